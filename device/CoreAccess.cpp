// The default core register access through the probe library's private calls.
#include "device/CoreAccess.h"

#include "platform/vexlo/VexloRegs.h"

namespace {
// A probe with this many registers is an RV32 core (x0-x31 and the PC).
constexpr int kRiscvNumRegs = VEXLO_RV_NUM_REGS;
} // namespace

bool CDirectCoreAccess::IsRiscv()
{
    return VEXLO_PRIV_GetNumRegs() == kRiscvNumRegs;
}

int CDirectCoreAccess::ReadReg(U32 probeIdx, U64 *value)
{
    return VEXLO_PRIV_ReadReg(probeIdx, value) == 0 ? 0 : -1;
}

int CDirectCoreAccess::WriteReg(U32 probeIdx, U64 value)
{
    return VEXLO_PRIV_WriteReg(probeIdx, value) == 0 ? 0 : -1;
}

int CDirectCoreAccess::ReadRegs(U32 count, const U32 *probeIdx, U64 *values, U8 *status)
{
    for (U32 i = 0; i < count; i++) {
        const bool ok = VEXLO_PRIV_ReadReg(probeIdx[i], &values[i]) == 0;
        if (status)
            status[i] = ok ? 0 : 1;
    }
    return 0;
}

int CDirectCoreAccess::ReadCPReg(const char *, U64 *)
{
    return NOT_OFFERED;
}

int CDirectCoreAccess::WriteCPReg(const char *, U64)
{
    return NOT_OFFERED;
}

int CDirectCoreAccess::MapRegIndex(U32 coreIdx)
{
    const int n = VEXLO_PRIV_GetNumRegs();
    return int(coreIdx) < n ? int(coreIdx) : -1;
}

U32 CDirectCoreAccess::PCIndex()
{
    return IsRiscv() ? U32(VEXLO_RV_PC) : U32(VEXLO_ARM_PC);
}

U32 CDirectCoreAccess::SPIndex()
{
    return IsRiscv() ? 2u : U32(VEXLO_ARM_SP);
}
