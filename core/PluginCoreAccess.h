// The device engine's core access served by the loaded core support plugin.
#pragma once

#include "device/CoreAccess.h"

// Forwards the device engine's register, breakpoint-mode, decode and
// semihosting calls to the plugin table with the table's null defaults. The
// main window installs it with CDevice::SetCoreAccess once the core layer
// exists. Thread: the device thread and callers of CDevice::ReadLocDirect;
// stateless, so reentrant. Owner: the core layer (Core::GetPluginCoreAccess).
class CPluginCoreAccess : public ICoreAccess {
public:
    int ReadReg(U32 probeIdx, U64 *value) override;
    int WriteReg(U32 probeIdx, U64 value) override;
    int ReadRegs(U32 count, const U32 *probeIdx, U64 *values, U8 *status) override;
    int ReadCPReg(const char *name, U64 *value) override;
    int WriteCPReg(const char *name, U64 value) override;
    int MapRegIndex(U32 coreIdx) override;
    U32 PCIndex() override;
    U32 SPIndex() override;
    U32 RegSize() override;
    U32 InstAlign() override;
    U32 GetBPModeFlags(U32 addr) override;
    int GetCPUMode(U32 *mode) override;
    int GetExecMode(U32 *mode) override;
    int AnalyzeInst(U64 addr, I32 *length, U64 *flags) override;
    bool HasNoBranchInRange(U64 start, U64 end) override;
    int CheckSemihosting(U64 pc, U32 *operation, U64 *param) override;
    void CompleteSemihosting(U64 result) override;

private:
    // A PC value is aligned down unless its low 32 bits are all ones (the "no value" mark).
    U64 AlignIfPC(U32 probeIdx, U64 value);
};

namespace Core {
// The one instance, valid for the process.
ICoreAccess *GetPluginCoreAccess();
}
