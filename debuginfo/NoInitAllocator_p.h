// The symbol module's allocator for large arrays that are filled right after they are sized.
#pragma once

#include <memory>
#include <utility>

// Allocator that leaves new elements uninitialised, for arrays that are
// filled right after they are sized (the file's image by one read, the
// per-entry tables on the loader's threads): zeroing tens of megabytes first
// is wasted time, and touches every page on one thread.
template <typename T>
struct ELF_NO_INIT_ALLOCATOR : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = ELF_NO_INIT_ALLOCATOR<U>;
    };
    ELF_NO_INIT_ALLOCATOR() = default;
    template <typename U>
    ELF_NO_INIT_ALLOCATOR(const ELF_NO_INIT_ALLOCATOR<U> &) noexcept {}
    template <typename U>
    void construct(U *p) noexcept { ::new ((void *)p) U; }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) { ::new ((void *)p) U(std::forward<Args>(args)...); }
};
