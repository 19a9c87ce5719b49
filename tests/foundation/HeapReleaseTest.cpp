// Freed heap memory handed back to the system on the releaser's own thread.
#include "foundation/HeapRelease.h"

#include "tests/support/ResidentMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using TestSupport::ResidentKb;

// The sanitizers' allocators keep freed blocks themselves: the C library's heap is not theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLibraryHeap = false;
#else
constexpr bool kLibraryHeap = true;
#endif

// Many small blocks, as a build's working tables leave them: all but every
// 64th freed, the survivors (the last among them) keeping the heap from
// shrinking at its top, so the freed pages stay resident until released.
struct SCATTERED {
    static constexpr size_t kBlock = 2048;
    static constexpr size_t kBlocks = 48 * 1024;   // 96 MB
    std::vector<std::unique_ptr<char[]>> kept;

    void Make()
    {
        std::vector<std::unique_ptr<char[]>> all(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i) {
            all[i].reset(new char[kBlock]);
            std::fill_n(all[i].get(), kBlock, char(i));   // resident
        }
        for (size_t i = 0; i < kBlocks; ++i)
            if (i % 64 == 63)
                kept.push_back(std::move(all[i]));
    }
};

TEST(HeapRelease, FreedPagesOfEveryThreadsHeapGoBackWithoutBlockingTheCaller)
{
    // One heap filled on this thread, one on another (another arena of the
    // library), both left with freed pages in their middles.
    SCATTERED here, there;
    here.Make();
    std::thread([&there] { there.Make(); }).join();
    const long before = ResidentKb();
    ASSERT_GT(before, 0);

    HeapRelease::ReleaseFreePagesLater();
    HeapRelease::ReleaseFreePagesLater();   // while the first may run: taken by it or after it
    HeapRelease::WaitForRelease();
    const long after = ResidentKb();
    if (kLibraryHeap) {
        // About 2 x 94 MB were freed; most of it is handed back.
        EXPECT_LT(after, before - 150 * 1024) << "before " << before << " KB, after " << after << " KB";
    }
    // The survivors are still there, whole.
    for (const SCATTERED *s : {&here, &there})
        for (size_t i = 0; i < s->kept.size(); ++i)
            ASSERT_EQ(s->kept[i][SCATTERED::kBlock - 1], char(i * 64 + 63)) << i;
}

TEST(HeapRelease, RequestsFromSeveralThreadsAreAllServed)
{
    // Each waiter returns once a release that began after its request ended.
    std::vector<std::thread> askers;
    std::atomic<int> served {0};
    for (int t = 0; t < 4; ++t)
        askers.emplace_back([&served] {
            for (int i = 0; i < 20; ++i) {
                HeapRelease::ReleaseFreePagesLater();
                HeapRelease::WaitForRelease();
                ++served;
            }
        });
    for (std::thread &t : askers)
        t.join();
    EXPECT_EQ(served.load(), 80);
}

} // namespace
