// The memory cache: 64 KB pages of target bytes, each byte with its status.
#include "device/MemCache.h"

#include "device/DataProvider_p.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One page: the data bytes followed by one status byte per data byte.
struct PAGE {
    U8 data[MEMCACHE_PAGE_SIZE];
    U8 status[MEMCACHE_PAGE_SIZE];
};

// The pages and the byte order. The mutex guards the page table and every
// page's bytes: the GUI thread fills and invalidates them while the device
// thread's host reads of the core plugin and synchronous reads of other
// threads read and fill them. Pages are never freed, so a pointer taken under
// the lock stays valid, but its bytes are read only under it.
// The table is zero-filled static data, not half a megabyte allocated and
// cleared at every start: its memory is touched only where pages of the
// target are cached.
struct CACHE {
    std::mutex lock;
    std::unique_ptr<PAGE> pages[MEMCACHE_NUM_PAGES];
    // The pages made so far, which an invalidation visits instead of the table.
    std::vector<PAGE *> made;
    std::atomic<bool> bigEndian {false};
};

CACHE &Cache()
{
    static constinit CACHE cache;
    return cache;
}

// Status order of a range: 3 above 2 above 1 above 0.
int Rank(U8 s) { return s == CACHE_UNKNOWN ? 3 : s == CACHE_REQUESTED ? 2 : s == CACHE_FAILED ? 1 : 0; }
int Combine(int a, U8 s) { return Rank(s) > a ? Rank(s) : a; }

PAGE *AllocLocked(U32 page)
{
    if (page >= MEMCACHE_NUM_PAGES)
        return nullptr;
    std::unique_ptr<PAGE> &p = Cache().pages[page];
    if (!p) {
        p.reset(new PAGE);
        std::memset(p->data, 0, sizeof p->data);
        std::memset(p->status, CACHE_UNKNOWN, sizeof p->status);
        Cache().made.push_back(p.get());
    }
    return p.get();
}

PAGE *FindLocked(U32 page) { return page < MEMCACHE_NUM_PAGES ? Cache().pages[page].get() : nullptr; }

// Calls fn(page, offset, n, done) for each page piece of [addr, addr + count),
// visiting the page of the end address too (with n = 0) as the cache always
// has; fn returns false to stop.
template<typename Fn>
void ForEachPiece(U32 addr, U32 count, Fn fn)
{
    const U64 end = U64(addr) + count;
    U64 a = addr;
    for (U64 page = addr >> 16; page <= (end >> 16) && page < MEMCACHE_NUM_PAGES; ++page) {
        const U64 pageEnd = (page + 1) << 16;
        const U32 n = U32(std::min(pageEnd, end) - a);
        if (!fn(U32(page), U32(a & 0xFFFF), n, U32(a - addr)))
            return;
        a += n;
    }
}

int WritePageLocked(U32 page, U32 offset, U32 count, const U8 *data, const U8 *status)
{
    if (!data || U64(offset) + count > MEMCACHE_PAGE_SIZE)
        return -1;
    PAGE *p = AllocLocked(page);
    if (!p)
        return -1;
    std::memcpy(p->data + offset, data, count);
    if (status)
        std::memcpy(p->status + offset, status, count);
    else
        std::memset(p->status + offset, CACHE_VALID, count);
    return 0;
}

int ReadLocked(U32 addr, U32 count, U8 *data, U8 *status)
{
    if (count == 0 || WrapsAddressSpace(addr, count))
        return CACHE_FAILED;
    int combined = 0;
    ForEachPiece(addr, count, [&](U32 page, U32 offset, U32 n, U32 done) {
        if (n == 0)
            return true;
        PAGE *p = AllocLocked(page);
        if (data)
            std::memcpy(data + done, p->data + offset, n);
        if (status)
            std::memcpy(status + done, p->status + offset, n);
        for (U32 i = 0; i < n; ++i)
            combined = Combine(combined, p->status[offset + i]);
        return true;
    });
    return combined;
}

bool IsValueSize(U32 count) { return count == 2 || count == 4 || count == 8; }

} // namespace

void MEMCACHE_AllocPage(U32 page)
{
    std::lock_guard<std::mutex> lock(Cache().lock);
    AllocLocked(page);
}

I64 MEMCACHE_FindStatus(U32 addr, U32 count, U8 status)
{
    if (count == 0 || WrapsAddressSpace(addr, count))
        return -1;
    std::lock_guard<std::mutex> lock(Cache().lock);
    I64 found = -1;
    ForEachPiece(addr, count, [&](U32 page, U32 offset, U32 n, U32) {
        if (n == 0)
            return true;
        const PAGE *p = FindLocked(page);
        if (!p) {
            found = -2;
            return false;
        }
        const U8 *hit = std::find(p->status + offset, p->status + offset + n, status);
        if (hit != p->status + offset + n) {
            found = (I64(page) << 16) + (hit - p->status);
            return false;
        }
        return true;
    });
    return found;
}

U32 MEMCACHE_SetStatus(U32 addr, U32 count, U8 status)
{
    if (count == 0 || WrapsAddressSpace(addr, count))
        return 0;
    std::lock_guard<std::mutex> lock(Cache().lock);
    U32 covered = 0;
    ForEachPiece(addr, count, [&](U32 page, U32 offset, U32 n, U32) {
        if (n == 0)
            return true;
        PAGE *p = FindLocked(page);
        if (!p)
            return false;
        std::memset(p->status + offset, status, n);
        covered += n;
        return true;
    });
    return covered;
}

int MEMCACHE_WritePage(U32 page, U32 offset, U32 count, const U8 *data, const U8 *status)
{
    std::lock_guard<std::mutex> lock(Cache().lock);
    return WritePageLocked(page, offset, count, data, status);
}

I64 MEMCACHE_Write(U32 addr, U32 count, const U8 *data, const U8 *status)
{
    if (!data || count == 0 || WrapsAddressSpace(addr, count))
        return -1;
    std::lock_guard<std::mutex> lock(Cache().lock);
    I64 written = 0;
    ForEachPiece(addr, count, [&](U32 page, U32 offset, U32 n, U32 done) {
        if (n == 0)
            return true;
        if (WritePageLocked(page, offset, n, data + done, status ? status + done : nullptr) != 0)
            return false;
        written += n;
        return true;
    });
    return written;
}

int MEMCACHE_ReadPage(U32 page, U32 offset, U32 count, U8 *data, U8 *status)
{
    if (count == 0 || U64(offset) + count > MEMCACHE_PAGE_SIZE || page >= MEMCACHE_NUM_PAGES)
        return -1;
    std::lock_guard<std::mutex> lock(Cache().lock);
    return ReadLocked((page << 16) + offset, count, data, status);
}

int MEMCACHE_Read(U32 addr, U32 count, U8 *data, U8 *status)
{
    std::lock_guard<std::mutex> lock(Cache().lock);
    return ReadLocked(addr, count, data, status);
}

int MEMCACHE_WriteItem(U32 addr, U32 count, const U8 *value)
{
    if (!value || count == 0 || count > 8 || WrapsAddressSpace(addr, count))
        return -1;
    U8 bytes[8];
    std::memcpy(bytes, value, count);
    if (IsValueSize(count) && Cache().bigEndian)
        std::reverse(bytes, bytes + count);
    return MEMCACHE_Write(addr, count, bytes, nullptr) == I64(count) ? 0 : -1;
}

int MEMCACHE_ReadItem(U32 addr, U32 count, U8 *value)
{
    if (count == 0 || count > 8)
        return CACHE_FAILED;
    U8 bytes[8];
    const int status = MEMCACHE_Read(addr, count, bytes, nullptr);
    if (status != CACHE_VALID)
        return status;
    if (IsValueSize(count) && Cache().bigEndian)
        std::reverse(bytes, bytes + count);
    if (value)
        std::memcpy(value, bytes, count);
    return CACHE_VALID;
}

void MEMCACHE_Invalidate()
{
    std::lock_guard<std::mutex> lock(Cache().lock);
    for (PAGE *p : Cache().made) {
        std::memset(p->data, 0, sizeof p->data);
        std::memset(p->status, CACHE_UNKNOWN, sizeof p->status);
    }
}

void MEMCACHE_SetBigEndian(bool big) { Cache().bigEndian = big; }
bool MEMCACHE_IsBigEndian() { return Cache().bigEndian; }
