// Large arrays of the symbol module in mappings of their own, in huge pages where the system gives them.
#include "debuginfo/NoInitAllocator_p.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if TAVIX_OWN_MAPPINGS
constexpr std::size_t kHugePage = kLargeArrayHugePage;

std::size_t RoundUp(std::size_t value, std::size_t to)
{
    return (value + to - 1) / to * to;
}

std::size_t PageSize()
{
    static const std::size_t size = (std::size_t)sysconf(_SC_PAGESIZE);
    return size;
}

// Below one huge page an array comes from the heap: a mapping of its own
// would gain nothing and cost a system call each way.
bool HasMappingOfItsOwn(std::size_t bytes)
{
    return bytes >= kHugePage;
}
#endif

} // namespace

void *_AllocateLargeArray(std::size_t bytes)
{
#if TAVIX_OWN_MAPPINGS
    if (HasMappingOfItsOwn(bytes)) {
        const std::size_t size = RoundUp(bytes, PageSize());
        // Mapped with room to start on a huge page's boundary; the slack on either side goes back at once.
        const std::size_t span = size + kHugePage;
        void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t start = RoundUp(base, kHugePage);
        const std::uintptr_t end = start + size;
        if (start > base)
            munmap(raw, start - base);
        if (base + span > end)
            munmap(reinterpret_cast<void *>(end), base + span - end);
        // Whole huge pages only: the tail stays in small pages, so that
        // nothing past the array's end is made resident with it.
        if (const std::size_t huge = size / kHugePage * kHugePage)
            (void)madvise(reinterpret_cast<void *>(start), huge, MADV_HUGEPAGE);
        return reinterpret_cast<void *>(start);
    }
#endif
    return ::operator new(bytes, std::nothrow);
}

void _AdviseHugePages(const void *p, std::size_t bytes)
{
#if TAVIX_OWN_MAPPINGS
    const std::uintptr_t begin = RoundUp(reinterpret_cast<std::uintptr_t>(p), kHugePage);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / kHugePage * kHugePage;
    if (end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void _FreeLargeArray(void *p, std::size_t bytes)
{
    if (!p)
        return;
#if TAVIX_OWN_MAPPINGS
    if (HasMappingOfItsOwn(bytes)) {
        munmap(p, RoundUp(bytes, PageSize()));
        return;
    }
#endif
    ::operator delete(p);
}
