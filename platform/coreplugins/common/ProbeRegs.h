// Register access through the probe library's private register calls, found at run time.
#pragma once

#include <cstdint>

namespace CoreSupport {

// The probe library is loaded by the debugger executable, not by the plugin,
// so its calls are looked up in the global scope on first use. Each call
// answers -1 while the library (or the call) is absent.
int ProbeReadReg(uint32_t probeIndex, uint64_t* pValue);
int ProbeWriteReg(uint32_t probeIndex, uint64_t value);
// Number of probe registers of the connected core; 0 when unknown.
int ProbeNumRegs();
// True when all three calls resolve.
bool ProbeRegsAvailable();

// Plugin slots 3, 4 and 5 for a core with numDeviceRegs probe registers.
int ReadRegEntry(uint32_t numDeviceRegs, uint32_t probeIndex, uint32_t size, uint64_t* pValue);
int ReadRegsEntry(uint32_t numDeviceRegs, uint32_t count, const uint32_t* paIndex,
                  uint32_t size, uint64_t* paValue, uint8_t* paStatus);
int WriteRegEntry(uint32_t numDeviceRegs, uint32_t probeIndex, uint32_t size,
                  const uint64_t* pValue);

// Semihosting arguments from the probe registers of the operation and its
// parameter (32-bit cores): 1 with both read, 0 when a read fails.
int ReadSemihostingArgs(uint32_t opIndex, uint32_t paramIndex, uint32_t* pOperation, uint64_t* pParam);

// The same as table entries for a core with N probe registers.
template <uint32_t N>
int ReadRegFor(uint32_t probeIndex, uint32_t size, uint64_t* pValue)
{
    return ReadRegEntry(N, probeIndex, size, pValue);
}

template <uint32_t N>
int ReadRegsFor(uint32_t count, const uint32_t* paIndex, uint32_t size, uint64_t* paValue, uint8_t* paStatus)
{
    return ReadRegsEntry(N, count, paIndex, size, paValue, paStatus);
}

template <uint32_t N>
int WriteRegFor(uint32_t probeIndex, uint32_t size, const uint64_t* pValue)
{
    return WriteRegEntry(N, probeIndex, size, pValue);
}

}  // namespace CoreSupport
