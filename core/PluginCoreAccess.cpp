// The device engine's core access served by the loaded core support plugin.
#include "core/PluginCoreAccess.h"

#include "core/Core.h"

namespace {
// Turns the device engine's register, mode, decode and semihosting requests into calls through the
// plugin's function table, where a null entry yields a fixed result instead of a call. Registers
// are addressed by probe index, and MapRegIndex translates a core index into one. Values read
// singly or in bulk both pass through AlignIfPC, so the engine sees the same PC on either path.
// Register positions, register size and instruction alignment come from the core layer rather than
// the table.
CPluginCoreAccess g_access;
const CORE_PLUGIN_API &Api() { return Core::PluginApi(); }
} // namespace

ICoreAccess *Core::GetPluginCoreAccess() { return &g_access; }

U64 CPluginCoreAccess::AlignIfPC(U32 probeIdx, U64 value)
{
    const int pc = MapRegIndex(PCIndex());
    // Without a mapping for the PC no probe index can be recognised as it, so the value passes
    // unchanged.
    if (pc < 0 || static_cast<U32>(pc) != probeIdx || (value & 0xFFFFFFFFull) == 0xFFFFFFFFull)
        return value;
    return Core::AlignInst(value);
}

int CPluginCoreAccess::ReadReg(U32 probeIdx, U64 *value)
{
    if (!value || !Api().pfReadReg || Api().pfReadReg(probeIdx, sizeof(U64), value) != 0)
        return -1;
    *value = AlignIfPC(probeIdx, *value);
    return 0;
}

int CPluginCoreAccess::WriteReg(U32 probeIdx, U64 value)
{
    return Api().pfWriteReg && Api().pfWriteReg(probeIdx, sizeof(U64), &value) == 0 ? 0 : -1;
}

int CPluginCoreAccess::ReadRegs(U32 count, const U32 *probeIdx, U64 *values, U8 *status)
{
    // The byte size covers the whole batch: 17 registers give 136.
    if (!probeIdx || !values || !status || !Api().pfReadRegs
        || Api().pfReadRegs(count, probeIdx, count * static_cast<U32>(sizeof(U64)), values, status) != 0)
        return -1;
    // Runs for each entry whatever its status says, so callers must still check status before
    // using a value.
    for (U32 i = 0; i < count; ++i)
        values[i] = AlignIfPC(probeIdx[i], values[i]);
    return 0;
}

int CPluginCoreAccess::ReadCPReg(const char *name, U64 *value)
{
    // NOT_OFFERED means the table has no such entry, while -1 means the entry exists but the read
    // failed or value is null.
    if (!Api().pfReadCPReg)
        return NOT_OFFERED;
    return value && Api().pfReadCPReg(name, sizeof(U64), value) == 0 ? 0 : -1;
}

int CPluginCoreAccess::WriteCPReg(const char *name, U64 value)
{
    if (!Api().pfWriteCPReg)
        return NOT_OFFERED;
    return Api().pfWriteCPReg(name, sizeof(U64), &value) == 0 ? 0 : -1;
}

int CPluginCoreAccess::MapRegIndex(U32 coreIdx) { return Api().pfMapRegIndex ? Api().pfMapRegIndex(coreIdx) : -1; }
U32 CPluginCoreAccess::PCIndex() { return Core::StaticCoreInfo().PCIndex; }
U32 CPluginCoreAccess::SPIndex() { return Core::StaticCoreInfo().SPIndex; }
U32 CPluginCoreAccess::RegSize() { return Core::StaticCoreInfo().RegSize; }
U32 CPluginCoreAccess::InstAlign() { return Core::InstAlign(); }
U32 CPluginCoreAccess::GetBPModeFlags(U32 addr) { return Api().pfGetBPModeFlags ? Api().pfGetBPModeFlags(addr) : 0; }

int CPluginCoreAccess::GetCPUMode(U32 *mode)
{
    if (!Api().pfGetCPUMode)
        return NOT_OFFERED;
    return mode && Api().pfGetCPUMode(mode) == 0 ? 0 : -1;
}

int CPluginCoreAccess::GetExecMode(U32 *mode)
{
    if (!Api().pfGetExecMode)
        return NOT_OFFERED;
    return mode && Api().pfGetExecMode(mode) == 0 ? 0 : -1;
}

// Stepping asks here: the cache first, then the plugin.
int CPluginCoreAccess::AnalyzeInst(U64 addr, I32 *length, U64 *flags)
{
    CORE_INST_INFO info {};
    // Only a nonzero cache result leads to a decode, and only a negative decode result counts as
    // failure.
    if (Core::GetCachedInstr(&info, addr) != 0 && Core::AnalyzeInst(addr, &info) < 0)
        return -1;
    if (length)
        *length = info.Length;
    if (flags)
        *flags = info.Flags;
    return 0;
}

bool CPluginCoreAccess::HasNoBranchInRange(U64 start, U64 end)
{
    // An address the cache does not know as code proves nothing: without
    // the program analysis every range would pass, and a step could run away.
    return Core::IsCode(Core::AlignInst(start)) && Core::HasNoBranchInRange(start, end);
}

int CPluginCoreAccess::CheckSemihosting(U64 pc, U32 *operation, U64 *param)
{
    return Api().pfCheckSemihosting ? Api().pfCheckSemihosting(pc, operation, param) : 0;
}

void CPluginCoreAccess::CompleteSemihosting(U64 result)
{
    // Without the entry the result is dropped and the caller is not told.
    if (Api().pfCompleteSemihosting)
        Api().pfCompleteSemihosting(result);
}
