// The core layer's device seam served by the device engine.
#include "core/ProviderCoreDevice.h"

#include "debuginfo/Elf.h"
#include "device/Device.h"
#include "device/MemCache.h"
#include "device/RegCache.h"

// Passes the core layer's locking, byte order, memory and cache requests on to the device object
// and the global memory and register caches. Direct reads go to the device, cached reads only to
// what the cache already holds as valid. Addresses arrive as 64 bits but are narrowed to 32, so
// the memory methods check the range first.
void CProviderCoreDevice::Lock() { m_device.Mutex().lock(); }
void CProviderCoreDevice::Unlock() { m_device.Mutex().unlock(); }

// The simulated devices keep data and instructions in one byte order.
U32 CProviderCoreDevice::DataEndian() { return m_device.GetConfig().Endian == 1 ? 1 : 0; }
U32 CProviderCoreDevice::InstEndian() { return DataEndian(); }

bool CProviderCoreDevice::CanReadMemory()
{
    return m_device.IsConnected() && (m_device.IsHalted() || m_device.IsBgMemAccessSupported());
}

int CProviderCoreDevice::ReadMemDirect(U64 addr, U32 len, U8 *buffer)
{
    // The range may end exactly at 4 GiB: 0xFFFFFFF0 with length 0x10 passes, with 0x11 it is
    // refused.
    if (len == 0 || !buffer || addr + len > 0x100000000ull)
        return -1;
    ELF_SYM_LOC loc {};
    loc.kind = SYM_LOC_MEM;
    loc.address = U32(addr);
    return m_device.ReadLocDirect(loc, len, buffer) == 0 ? int(len) : -1;
}

int CProviderCoreDevice::ReadMemCache(U64 addr, U32 len, U8 *buffer)
{
    if (len == 0 || addr + len > 0x100000000ull)
        return -1;
    return MEMCACHE_Read(U32(addr), len, buffer, nullptr) == CACHE_VALID ? 0 : -1;
}

void CProviderCoreDevice::WriteMemCachePage(U64 addr, U32 len, const U8 *buffer)
{
    // The cache takes a page number and an offset: 0x20001234 becomes page 0x2000, offset 0x1234.
    if (addr + len <= 0x100000000ull)
        (void)MEMCACHE_WritePage(U32(addr >> 16), U32(addr & 0xFFFF), len, buffer, nullptr);   // a bad range stores nothing
}

void CProviderCoreDevice::InvalidateCaches()
{
    MEMCACHE_Invalidate();
    REGCACHE_Invalidate();
}

int CProviderCoreDevice::CreateRegCache(U32 numRegs) { return REGCACHE_Init(numRegs); }
void CProviderCoreDevice::FreeRegCache() { REGCACHE_Free(); }
