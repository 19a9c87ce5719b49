// The register cache of the device registers and the ring of coprocessor registers read.
#include "device/RegCache.h"

#include <mutex>
#include <vector>

namespace {

// An entry keeps just the hash of the register name, so a lookup compares hashes and two names
// with equal hashes cannot be told apart.
struct CP_ENTRY {
    I32 hash = 0;
    U64 value = 0;
    U8 status = CACHE_UNKNOWN;
};

// The mutex guards everything below: the GUI thread fills and invalidates the
// cache while synchronous reads of other threads (script API, plugin host) look into it.
struct REG_CACHE {
    std::mutex lock;
    bool initialized = false;
    std::vector<U64> values;
    std::vector<U8> status;
    CP_ENTRY ring[REGCACHE_CP_RING_SIZE];
    // The slot the next store overwrites; once the ring is full, that is the oldest entry.
    int writePos = 0;
    // Filled slots, counted from slot 0; it stops growing at REGCACHE_CP_RING_SIZE.
    int used = 0;
};

REG_CACHE &Regs()
{
    static REG_CACHE cache;
    return cache;
}

// The caller must already hold the lock: std::mutex is not recursive, so locking again in here
// would hang. The arrays keep their size, so indices stay valid and read as unknown until the next
// fill.
void InvalidateLocked(REG_CACHE &c)
{
    if (!c.initialized)
        return;
    std::fill(c.values.begin(), c.values.end(), 0);
    std::fill(c.status.begin(), c.status.end(), U8(CACHE_UNKNOWN));
    for (CP_ENTRY &e : c.ring)
        e = CP_ENTRY {};
    c.writePos = 0;
    c.used = 0;
}

bool Valid(const REG_CACHE &c, U32 index) { return c.initialized && index < c.values.size(); }

} // namespace

I32 REGCACHE_HashName(const char *name)
{
    // Unsigned arithmetic makes the overflow a defined wrap. "A" gives 5381 * 33 + 65 = 177638; a
    // null name skips the loop and gives 5381.
    U32 hash = 5381;
    for (const char *p = name; p && *p; ++p)
        hash = hash * 33 + U32(I32(static_cast<signed char>(*p)));
    return I32(hash);
}

int REGCACHE_Init(U32 numRegs)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    c.values.assign(numRegs, 0);
    c.status.assign(numRegs, CACHE_UNKNOWN);
    // Must be set before the call below, which returns early on an uninitialised cache and would
    // leave ring entries of an earlier session in place.
    c.initialized = true;
    InvalidateLocked(c);
    return 0;
}

void REGCACHE_Free()
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    // The ring is not cleared here: with the flag down its entries can't be read, and the next
    // REGCACHE_Init wipes them.
    c.initialized = false;
    c.values.clear();
    c.status.clear();
}

bool REGCACHE_IsInitialized()
{
    std::lock_guard<std::mutex> lock(Regs().lock);
    return Regs().initialized;
}

U32 REGCACHE_GetNumRegs()
{
    std::lock_guard<std::mutex> lock(Regs().lock);
    return Regs().initialized ? U32(Regs().values.size()) : 0;
}

void REGCACHE_Invalidate()
{
    std::lock_guard<std::mutex> lock(Regs().lock);
    InvalidateLocked(Regs());
}

bool REGCACHE_SetReg(U32 index, U64 value, U8 status)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    if (!Valid(c, index))
        return false;
    c.values[index] = value;
    c.status[index] = status;
    return true;
}

bool REGCACHE_SetStatus(U32 index, U8 status)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    if (!Valid(c, index))
        return false;
    c.status[index] = status;
    return true;
}

U8 REGCACHE_GetReg(U32 index, U64 *value)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    if (value)
        *value = Valid(c, index) ? c.values[index] : 0;
    return Valid(c, index) ? c.status[index] : U8(CACHE_FAILED);
}

int REGCACHE_GetRegs(U32 count, const U32 *indices, U64 *values, U8 *status)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    if (!c.initialized || count == 0 || !indices || !values || !status)
        return CACHE_FAILED;
    // The lock is held over the whole loop, so the copied registers form one consistent snapshot.
    // A bad index doesn't end the loop; it marks its own entry as failed. Statuses 1 and 3 in one
    // list return 3, so unknown outranks failed.
    int highest = CACHE_VALID;
    for (U32 i = 0; i < count; ++i) {
        const bool ok = Valid(c, indices[i]);
        values[i] = ok ? c.values[indices[i]] : 0;
        status[i] = ok ? c.status[indices[i]] : U8(CACHE_FAILED);
        highest = status[i] > highest ? status[i] : highest;
    }
    return highest;
}

int REGCACHE_SetCPReg(const char *name, U64 value)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    if (!c.initialized)
        return -1;
    c.ring[c.writePos] = CP_ENTRY {REGCACHE_HashName(name), value, CACHE_VALID};
    // After slot 99 the position returns to 0, so the 101st store replaces the first one while the
    // used count stays at 100.
    c.writePos = (c.writePos + 1) % REGCACHE_CP_RING_SIZE;
    c.used = c.used < REGCACHE_CP_RING_SIZE ? c.used + 1 : c.used;
    return 0;
}

int REGCACHE_GetCPReg(const char *name, U64 *value)
{
    REG_CACHE &c = Regs();
    std::lock_guard<std::mutex> lock(c.lock);
    if (value)
        *value = 0;
    if (!c.initialized)
        return CACHE_FAILED;
    const I32 hash = REGCACHE_HashName(name);
    // Unfilled slots are left out because their hash of 0 is also a value a real name could
    // produce.
    for (int i = 0; i < c.used; ++i) {
        if (c.ring[i].hash == hash) {
            if (value)
                *value = c.ring[i].value;
            return c.ring[i].status;
        }
    }
    return CACHE_UNKNOWN;
}
