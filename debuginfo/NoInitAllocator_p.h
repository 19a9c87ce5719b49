// The symbol module's allocator for large arrays: mappings of their own, elements left unset until filled.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// Under the address sanitizer every array comes from the heap, where the
// sanitizer sees reads past its end (a mapping of its own hides them).
#if defined(__SANITIZE_ADDRESS__)
#define TAVIX_OWN_MAPPINGS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_OWN_MAPPINGS 0
#endif
#endif
#ifndef TAVIX_OWN_MAPPINGS
#ifdef __linux__
#define TAVIX_OWN_MAPPINGS 1
#else
#define TAVIX_OWN_MAPPINGS 0
#endif
#endif

// Memory of its own for an array of megabytes, in huge pages where the system
// gives them (whole 2 MB pieces only, so nothing beyond the array is made
// resident): a large program's per-entry tables and file image are tens of
// megabytes, and each small page is a fault when first touched. Smaller
// arrays come from the heap. Null when there is no memory.
void *_AllocateLargeArray(std::size_t bytes);
// The huge page's size the module asks for (x86-64 and AArch64 with 4 KB pages).
constexpr std::size_t kLargeArrayHugePage = std::size_t(2) << 20;
void _FreeLargeArray(void *p, std::size_t bytes);
// Asks for huge pages over the whole ones inside [p, p + bytes), before an
// array of the heap's (a Qt list, a byte array) is first written: each small
// page would be a fault. Nothing where the system gives none.
void _AdviseHugePages(const void *p, std::size_t bytes);

// Allocator of the module's large arrays: their memory comes from
// _AllocateLargeArray, and new elements are left uninitialised for arrays
// that are filled right after they are sized (the file's image by one read,
// the per-entry tables on the loader's threads): zeroing tens of megabytes
// first is wasted time, and touches every page on one thread.
template <typename T>
struct ELF_NO_INIT_ALLOCATOR : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = ELF_NO_INIT_ALLOCATOR<U>;
    };
    ELF_NO_INIT_ALLOCATOR() = default;
    template <typename U>
    ELF_NO_INIT_ALLOCATOR(const ELF_NO_INIT_ALLOCATOR<U> &) noexcept {}
    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void *p = _AllocateLargeArray(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t n) noexcept { _FreeLargeArray(p, n * sizeof(T)); }
    template <typename U>
    void construct(U *p) noexcept { ::new ((void *)p) U; }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) { ::new ((void *)p) U(std::forward<Args>(args)...); }
};
