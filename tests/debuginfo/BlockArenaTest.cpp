// The arena of the line programs' rows: arrays kept intact, blocks given back once empty, tables in it
// moved and copied as any vector.
#include "debuginfo/BlockArena_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Arrays keep what was written to them while others are made and freed
// around them; every block goes back once the arrays in it are freed, in
// whatever order (the rows are freed unit by unit, from any thread).
TEST(BlockArenaConcurrency, ArraysKeepTheirBytesAndBlocksGoBackOnceEmpty)
{
    struct Case {
        const char *name;
        bool backwards;   // freed last made first
        std::size_t bytes;   // of each array
        int each;            // arrays made by each of the threads
    };
    for (const Case &c : {Case {"small, in order", false, 4000, 30}, Case {"small, backwards", true, 100000, 30},
                          Case {"odd sizes", false, 17, 30},
                          Case {"a mapping each", false, CBlockArena::kBlockBytes / 4 + 1, 4},
                          Case {"huge pages each", true, CBlockArena::kBlockBytes / 2 + 3, 3}}) {
        SCOPED_TRACE(c.name);
        CBlockArena arena;
        std::vector<std::pair<U8 *, std::size_t>> arrays;
        std::mutex mutex;
        std::vector<std::thread> makers;
        for (int t = 0; t < 4; ++t)
            makers.emplace_back([&, t] {
                for (int i = 0; i < c.each; ++i) {
                    const std::size_t n = c.bytes + (std::size_t)i;
                    U8 *p = static_cast<U8 *>(arena.Allocate(n));
                    ASSERT_NE(nullptr, p);
                    ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 16);
                    std::memset(p, t * 31 + i, n);
                    std::lock_guard<std::mutex> lock(mutex);
                    arrays.emplace_back(p, n);
                }
            });
        for (std::thread &t : makers)
            t.join();
        ASSERT_EQ((size_t)c.each * 4, arrays.size());
        std::sort(arrays.begin(), arrays.end());
        for (std::size_t a = 0; a < arrays.size(); ++a)
            for (std::size_t b = a + 1; b < arrays.size() && arrays[b].first < arrays[a].first + arrays[a].second; ++b)
                FAIL() << "arrays " << a << " and " << b << " overlap";
        if (c.backwards)
            std::reverse(arrays.begin(), arrays.end());
        std::size_t held = arena.HeldBytes();
        for (std::size_t k = 0; k < arrays.size(); ++k) {
            const auto [p, n] = arrays[k];
            for (std::size_t i = 1; i < n; ++i)
                ASSERT_EQ(p[0], p[i]) << "array " << k << " changed at byte " << i;
            arena.Free(p);
            const std::size_t now = arena.HeldBytes();
            EXPECT_LE(now, held) << "a free took memory";
            held = now;
        }
        EXPECT_EQ(0u, arena.HeldBytes()) << "blocks kept after their arrays were freed";
    }
}

// Row tables in the arena: moved, swapped and copied as any vector, the arena
// kept alive by the tables in it after its owner let it go.
TEST(BlockArena, VectorsInTheArenaOutliveItsOwner)
{
    using ROWS = std::vector<U32, ELF_ARENA_ALLOCATOR<U32>>;
    auto arena = std::make_shared<CBlockArena>();
    std::vector<ROWS> tables;
    for (U32 t = 0; t < 100; ++t) {
        ROWS rows {ELF_ARENA_ALLOCATOR<U32>(arena)};
        for (U32 i = 0; i < 1000 + t; ++i)
            rows.push_back(t * 7 + i);
        tables.push_back(std::move(rows));
    }
    std::weak_ptr<CBlockArena> alive = arena;
    arena.reset();
    ROWS heap {1, 2, 3};   // a default allocator: the heap's
    ROWS().swap(tables[3]);
    tables[4] = heap;
    tables[5] = std::move(tables[6]);
    ROWS copy = tables[7];
    for (U32 t = 7; t < 100; ++t) {
        ASSERT_EQ(1000 + t, tables[t].size());
        for (U32 i = 0; i < tables[t].size(); ++i)
            ASSERT_EQ(t * 7 + i, tables[t][i]);
    }
    EXPECT_TRUE(tables[3].empty());
    EXPECT_EQ(heap, tables[4]);
    EXPECT_EQ(1006u, tables[5].size());
    EXPECT_EQ(tables[7], copy);
    EXPECT_FALSE(alive.expired());
    tables.clear();
    copy = ROWS();
    EXPECT_TRUE(alive.expired()) << "the arena outlived its tables";
}
