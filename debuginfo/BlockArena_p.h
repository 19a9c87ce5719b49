// The symbol module's arena for arrays freed in about the order they were made: large blocks, each unmapped whole.
#pragma once

#include "foundation/Types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

// Arrays carved from blocks of a few megabytes mapped of their own, each
// block given back whole once every array in it is freed. Meant for many
// arrays made on several threads and freed in about the order they were made
// (the line programs' rows, unit by unit): freed on the threads' heaps, they
// leave pages scattered among live memory that a heap trim returns a range at
// a time, each a stall of every thread; here a block goes back with one call.
// Arrays larger than a quarter block get a mapping of their own. Thread: any
// (a mutex inside).
class CBlockArena {
public:
    static constexpr std::size_t kBlockBytes = std::size_t(4) << 20;

    CBlockArena() = default;
    ~CBlockArena();
    CBlockArena(const CBlockArena &) = delete;
    CBlockArena &operator=(const CBlockArena &) = delete;

    // Null when there is no memory.
    void *Allocate(std::size_t bytes);
    void Free(void *p);
    // Bytes of the blocks held now (what the arena keeps from the system).
    std::size_t HeldBytes() const;

private:
    struct BLOCK {
        std::size_t size = 0;   // bytes mapped
        std::size_t used = 0;   // bytes carved, from the start
        U32 live = 0;           // arrays not yet freed
    };
    using BLOCKS = std::map<std::uintptr_t, BLOCK>;   // by start address
    void Release(BLOCKS::iterator block);

    mutable std::mutex m_mutex;   // guards everything below
    BLOCKS m_blocks;
    BLOCKS::iterator m_open = m_blocks.end();   // the block carved from now
    bool m_mappedBefore = false;   // a block was mapped already: the program is not small
};

// Allocator of arrays in a shared arena; without one (a default-made
// allocator), the heap. The arena travels with the memory, and is kept alive
// by every array in it.
template <typename T>
struct ELF_ARENA_ALLOCATOR {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    std::shared_ptr<CBlockArena> arena;

    ELF_ARENA_ALLOCATOR() = default;
    explicit ELF_ARENA_ALLOCATOR(std::shared_ptr<CBlockArena> a) noexcept : arena(std::move(a)) {}
    template <typename U>
    ELF_ARENA_ALLOCATOR(const ELF_ARENA_ALLOCATOR<U> &o) noexcept : arena(o.arena)
    {
    }
    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (!arena)
            return static_cast<T *>(::operator new(n * sizeof(T)));
        void *p = arena->Allocate(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) noexcept
    {
        if (arena)
            arena->Free(p);
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const ELF_ARENA_ALLOCATOR<U> &o) const noexcept
    {
        return arena == o.arena;
    }
};
