// Arrays carved from large blocks of their own, each block given back whole once it holds none.
#include "debuginfo/BlockArena_p.h"

#include "debuginfo/NoInitAllocator_p.h"

#include <algorithm>

#if TAVIX_OWN_MAPPINGS
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if TAVIX_OWN_MAPPINGS
// The first block in small pages: it is resident as far as it is filled,
// which for a small program is a fraction of it. Later ones (a large
// program's) in huge pages where the system gives them, as large arrays get
// them: each small page was a fault at its first touch, tens of thousands of
// them for a large program's line rows.
void *MapBlock(std::size_t bytes, bool huge)
{
    // Below a huge page the large arrays' allocator takes the heap, which a block must not.
    if (huge && bytes >= kLargeArrayHugePage)
        return _AllocateLargeArray(bytes);
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void UnmapBlock(void *p, std::size_t bytes)
{
    munmap(p, bytes);
}

std::size_t PageRounded(std::size_t bytes)
{
    static const std::size_t page = (std::size_t)sysconf(_SC_PAGESIZE);
    return (bytes + page - 1) / page * page;
}
#endif

} // namespace

CBlockArena::~CBlockArena()
{
#if TAVIX_OWN_MAPPINGS
    for (const auto &[start, block] : m_blocks)
        UnmapBlock(reinterpret_cast<void *>(start), block.size);
#endif
}

void *CBlockArena::Allocate(std::size_t bytes)
{
#if !TAVIX_OWN_MAPPINGS
    // Each array on the heap: the address sanitizer then sees reads past its
    // end, which an array carved from a block would hide.
    return ::operator new(bytes, std::nothrow);
#else
    constexpr std::size_t kArrayAlign = 16;   // as operator new aligns
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + kArrayAlign - 1) / kArrayAlign * kArrayAlign;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size > kBlockBytes / 4) {
        const std::size_t mapped = PageRounded(size);
        void *p = MapBlock(mapped, m_mappedBefore);
        m_mappedBefore = m_mappedBefore || p;
        if (p)
            m_blocks.emplace(reinterpret_cast<std::uintptr_t>(p), BLOCK {mapped, size, 1});
        return p;
    }
    if (m_open == m_blocks.end() || m_open->second.size - m_open->second.used < size) {
        // The full block stays until its arrays are freed; an empty one goes now.
        if (m_open != m_blocks.end() && m_open->second.live == 0)
            Release(m_open);
        m_open = m_blocks.end();
        void *p = MapBlock(kBlockBytes, m_mappedBefore);
        if (!p)
            return nullptr;
        m_mappedBefore = true;
        m_open = m_blocks.emplace(reinterpret_cast<std::uintptr_t>(p), BLOCK {kBlockBytes, 0, 0}).first;
    }
    BLOCK &b = m_open->second;
    void *p = reinterpret_cast<void *>(m_open->first + b.used);
    b.used += size;
    ++b.live;
    return p;
#endif
}

void CBlockArena::Free(void *p)
{
    if (!p)
        return;
#if !TAVIX_OWN_MAPPINGS
    ::operator delete(p);
#else
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.upper_bound(reinterpret_cast<std::uintptr_t>(p));
    if (it == m_blocks.begin())
        return;   // not the arena's: nothing it could free
    --it;
    if (--it->second.live > 0)
        return;
    // Empty: it goes, the open one too (the next array opens another).
    if (it == m_open)
        m_open = m_blocks.end();
    Release(it);
#endif
}

std::size_t CBlockArena::HeldBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t held = 0;
    for (const auto &[start, block] : m_blocks)
        held += block.size;
    return held;
}

void CBlockArena::Release(BLOCKS::iterator block)
{
#if TAVIX_OWN_MAPPINGS
    UnmapBlock(reinterpret_cast<void *>(block->first), block->second.size);
#endif
    m_blocks.erase(block);
}
