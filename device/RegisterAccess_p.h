// CPU and coprocessor registers and symbol data locations, through the core access.
#pragma once

#include "device/DeviceInternals_p.h"
#include "device/ProgramInfo.h"

class CDevice;

// Register jobs use probe register indices; the core access (the core
// support plugin) reaches the probe. Thread: device (under the device
// mutex), or a ReadLocDirect caller. Owner: CDevice.
class CRegisterAccess {
public:
    explicit CRegisterAccess(CDevice &dev) : m_dev(dev) {}

    // 0 or -1.
    int ReadReg(U32 probeIdx, U64 *value);
    int WriteReg(U32 probeIdx, U64 value);
    int ReadRegs(U32 count, const U32 *probeIdxs, U64 *values, U8 *status);
    int ReadCPReg(const char *name, U64 *value);
    int WriteCPReg(const char *name, U64 value);
    int ReadLoc(const ELF_SYM_LOC &loc, U32 nBytes, U8 *out);
    // Number of locations read; -1 for bad arguments.
    int ReadLocs(U32 count, const ELF_SYM_LOC *locs, U64 *values, U8 *status);
    int WriteLoc(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data);

    // Probe index of the PC; -1 when the core access has none.
    I64 PCProbeIndex();

private:
    // Registers need a connected, halted target; a refusal is logged.
    bool IsAccessible(const char *notConnected, const char *notHalted);
    // A failure is a warning unless the target resumed since the access began.
    void LogCallFailed(const char *what, U32 resumesBefore);
    U64 AlignPC(U32 probeIdx, U64 value);

    CDeviceInternals m_dev;
};
