// The host table as the plugin sees it: copied once at load, read from any thread.
#include "platform/coreplugins/common/HostAccess.h"

#include <atomic>
#include <cstring>

namespace CoreSupport {

namespace {
// Written only by SetHostApi, which the host serialises against every other
// entry; the flag publishes the copy to the threads that call later.
CORE_HOST_API s_host;
// The release store after the copy pairs with the acquire load in Host(): a thread that sees true
// also sees the table contents written before it.
std::atomic<bool> s_hostSet{false};

// Callers fetch the pointer once per call and test it for null, then test the slot they need,
// since a table may be set while a single entry in it is null.
const CORE_HOST_API* Host()
{
    return s_hostSet.load(std::memory_order_acquire) ? &s_host : nullptr;
}
}  // namespace

int SetHostApi(const CORE_HOST_API* pApi, uint32_t size)
{
    // The size must match exactly, because the copy below takes sizeof(s_host) bytes whatever the
    // caller passed.
    if (pApi == nullptr || size != CORE_HOST_API_SIZE)
        return -1;
    // Lowered before the copy, so a call that starts while a second table is being copied finds no
    // host instead of a half-written one.
    s_hostSet.store(false, std::memory_order_release);
    std::memcpy(&s_host, pApi, sizeof(s_host));
    s_hostSet.store(true, std::memory_order_release);
    return 0;
}

void ClearHostApi()
{
    s_hostSet.store(false, std::memory_order_release);
}

int ReadMem(uint64_t addr, uint32_t numBytes, void* pData)
{
    const CORE_HOST_API* host = Host();
    if (host == nullptr || host->pfReadMem == nullptr || pData == nullptr || numBytes == 0)
        return -1;
    // Folds every nonzero host result into -1, so callers need to test for 0 alone.
    return host->pfReadMem(addr, numBytes, pData) == 0 ? 0 : -1;
}

int ReadBytes(uint64_t addr, uint32_t numBytes, uint8_t* pData)
{
    if (pData == nullptr || numBytes == 0)
        return -1;
    for (uint32_t i = 0; i < numBytes; i++) {
        // Stops at the first unreadable byte; the bytes before it have already been stored in
        // pData.
        if (ReadMem(addr + i, 1, &pData[i]) != 0)
            return -1;
    }
    return 0;
}

int ReadParcel(uint64_t addr, uint16_t* pValue)
{
    // Instruction parcels of both cores are little-endian.
    uint8_t b[2];
    if (ReadBytes(addr, 2, b) != 0)
        return -1;
    *pValue = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return 0;
}

int GetMapSymAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd)
{
    const CORE_HOST_API* host = Host();
    if (host == nullptr || host->pfGetMapSymAt == nullptr)
        return -1;
    return host->pfGetMapSymAt(addr, ppName, pStart, pEnd);
}

int GetImageBase(uint64_t* pAddr)
{
    const CORE_HOST_API* host = Host();
    // All ones in info[2] counts as "no program". Presetting it means a host that returns 0
    // without filling the field is treated the same way.
    uint64_t info[3] = {0, 0, ~0ull};
    if (host == nullptr || host->pfGetImageInfo == nullptr || pAddr == nullptr || host->pfGetImageInfo(info) != 0
        || info[2] == ~0ull)
        return -1;
    *pAddr = info[0];
    return 0;
}

int GetSymbolAt(uint64_t addr, const char** ppName, uint64_t* pStart, uint64_t* pEnd)
{
    const CORE_HOST_API* host = Host();
    if (host == nullptr || host->pfGetSymbolAt == nullptr)
        return -1;
    // The result passes through unchanged because 0 and 1 are both answers here; folding it as
    // ReadMem does would turn "found" into a failure.
    return host->pfGetSymbolAt(addr, ppName, pStart, pEnd);
}

void Log(const char* sText, int level)
{
    const CORE_HOST_API* host = Host();
    if (host != nullptr && host->pfLog != nullptr && sText != nullptr)
        host->pfLog(sText, level);
}

}  // namespace CoreSupport
