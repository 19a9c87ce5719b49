// Register access through the probe library's private register calls, found at run time.
#include "platform/coreplugins/common/ProbeRegs.h"

#include "platform/coreplugins/CorePluginApi.h"

#include <atomic>
#include <dlfcn.h>

namespace CoreSupport {

namespace {
// dlsym returns an untyped pointer, so neither compiler nor linker checks these signatures against
// the library; a mismatch shows up only as a bad call at run time.
typedef int (*ReadRegFunc)(uint32_t, uint64_t*);
typedef int (*WriteRegFunc)(uint32_t, uint64_t);
typedef int (*NumRegsFunc)(void);

// Resolved lazily and cached once found; a miss is retried on the next call
// because the library may be loaded after the plugin (tests, late binding).
template <typename F>
F Resolve(std::atomic<void*>& cache, const char* sName)
{
    // Two threads may both miss and look the name up; they store the same address, so no lock is
    // needed.
    void* p = cache.load(std::memory_order_acquire);
    if (p == nullptr) {
        // RTLD_DEFAULT searches the global scope, so a library opened with RTLD_LOCAL is not found
        // here.
        p = dlsym(RTLD_DEFAULT, sName);
        if (p != nullptr)
            cache.store(p, std::memory_order_release);
    }
    return reinterpret_cast<F>(p);
}

// One cache per library call. A cache must stay paired with the same name and function type
// wherever Resolve is used, because once it is filled the name is no longer looked at.
std::atomic<void*> s_readReg{nullptr};
std::atomic<void*> s_writeReg{nullptr};
std::atomic<void*> s_numRegs{nullptr};
}  // namespace

int ProbeReadReg(uint32_t probeIndex, uint64_t* pValue)
{
    ReadRegFunc f = Resolve<ReadRegFunc>(s_readReg, "VEXLO_PRIV_ReadReg");
    if (f == nullptr || pValue == nullptr)
        return -1;
    return f(probeIndex, pValue);
}

int ProbeWriteReg(uint32_t probeIndex, uint64_t value)
{
    WriteRegFunc f = Resolve<WriteRegFunc>(s_writeReg, "VEXLO_PRIV_WriteReg");
    // The library's own result is handed on as it is; WriteRegEntry is what folds a nonzero one
    // into -1.
    return f == nullptr ? -1 : f(probeIndex, value);
}

int ProbeNumRegs()
{
    NumRegsFunc f = Resolve<NumRegsFunc>(s_numRegs, "VEXLO_PRIV_GetNumRegs");
    return f == nullptr ? 0 : f();
}

bool ProbeRegsAvailable()
{
    return Resolve<ReadRegFunc>(s_readReg, "VEXLO_PRIV_ReadReg") != nullptr
        && Resolve<WriteRegFunc>(s_writeReg, "VEXLO_PRIV_WriteReg") != nullptr
        && Resolve<NumRegsFunc>(s_numRegs, "VEXLO_PRIV_GetNumRegs") != nullptr;
}

int ReadRegEntry(uint32_t numDeviceRegs, uint32_t probeIndex, uint32_t size, uint64_t* pValue)
{
    // size is the caller's buffer size in bytes and must hold a full 64-bit value even for a
    // 32-bit register. The index is checked before the probe is touched.
    if (pValue == nullptr || size < sizeof(uint64_t) || probeIndex >= numDeviceRegs)
        return -1;
    // Reads into a local, so *pValue keeps its old contents when the read fails.
    uint64_t v = 0;
    if (ProbeReadReg(probeIndex, &v) != 0)
        return -1;
    *pValue = v;
    return 0;
}

int ReadRegsEntry(uint32_t numDeviceRegs, uint32_t count, const uint32_t* paIndex,
                  uint32_t size, uint64_t* paValue, uint8_t* paStatus)
{
    if (count == 0 || paIndex == nullptr || paValue == nullptr || paStatus == nullptr)
        return -1;
    // Compared in 64 bits: a count of 0x20000000 needs 0x100000000 bytes, which would wrap to 0 in
    // 32 bits and pass any size.
    if (static_cast<uint64_t>(size) < static_cast<uint64_t>(count) * sizeof(uint64_t))
        return -1;
    int numFailed = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint64_t v = 0;
        // Going through ReadRegEntry applies the index check to each register, so one bad index
        // marks its own slot as failed and the rest are still read.
        bool ok = ReadRegEntry(numDeviceRegs, paIndex[i], sizeof(v), &v) == 0;
        paValue[i] = ok ? v : 0;
        paStatus[i] = ok ? CORE_REG_VALID : CORE_REG_FAILED;
        numFailed += ok ? 0 : 1;
    }
    // The status bytes tell which failed; the call fails only when none was read.
    return numFailed == static_cast<int>(count) ? -1 : 0;
}

int WriteRegEntry(uint32_t numDeviceRegs, uint32_t probeIndex, uint32_t size,
                  const uint64_t* pValue)
{
    if (pValue == nullptr || size < sizeof(uint64_t) || probeIndex >= numDeviceRegs)
        return -1;
    return ProbeWriteReg(probeIndex, *pValue) == 0 ? 0 : -1;
}

int ReadSemihostingArgs(uint32_t opIndex, uint32_t paramIndex, uint32_t* pOperation, uint64_t* pParam)
{
    uint64_t op = 0;
    uint64_t param = 0;
    if (pOperation == nullptr || pParam == nullptr)
        return 0;
    // Both reads must succeed before either output is written, so a caller never gets an operation
    // paired with a stale parameter.
    if (ProbeReadReg(opIndex, &op) != 0 || ProbeReadReg(paramIndex, &param) != 0)
        return 0;
    *pOperation = static_cast<uint32_t>(op);
    *pParam = param & 0xFFFFFFFFu;
    return 1;
}

}  // namespace CoreSupport
