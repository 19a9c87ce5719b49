// CPU and coprocessor registers and symbol data locations, through the core access.
#include "device/RegisterAccess_p.h"

#include "device/CoreAccess.h"
#include "device/Device.h"
#include "device/DeviceState_p.h"
#include "device/HaltHandler_p.h"
#include "device/MemoryAccess_p.h"
#include "platform/vexlo/Vexlo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
bool IsMemoryKind(int kind) { return kind == SYM_LOC_MEM || kind == SYM_LOC_MEM_OFF; }
bool IsRegisterKind(int kind) { return kind == SYM_LOC_REG || kind == SYM_LOC_REG_OFF; }
}

// Compares the resume counter with the value the caller took at its start. The halted state alone
// would not do: a target that resumed and halted again looks halted, but its counter has moved,
// say from 7 to 8. CRunControl::Resume sets the running state and counts before it starts the
// probe, which is what makes this test work.
void CRegisterAccess::LogCallFailed(const char *what, U32 resumesBefore)
{
    // Reads also come from the GUI thread, between the device thread's
    // halted check and its resume: a target resumed meanwhile is no fault.
    const QString text = QStringLiteral("%1: VEXLO API call failed").arg(QLatin1String(what));
    const CDeviceState &s = m_dev.State();
    if (s.Halted() && s.Resumes() == resumesBefore)
        CDeviceInternals::LogWarnMsg(text);
    else
        CDeviceInternals::LogDebugMsg(text + QStringLiteral(" (the target resumed meanwhile)"));
}

// Translates the core layer's own PC index to the probe's numbering. The signed 64-bit result
// keeps a -1 apart from the U32 index 0xFFFFFFFF.
I64 CRegisterAccess::PCProbeIndex()
{
    ICoreAccess *core = m_dev.Core();
    return core->MapRegIndex(core->PCIndex());
}

// The caller passes both messages so that the log names the refused operation. The connection is
// tested first, so the halt check is made just for a connected target.
bool CRegisterAccess::IsAccessible(const char *notConnected, const char *notHalted)
{
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QString::fromLatin1(notConnected));
        return false;
    }
    if (!m_dev.Halt().IsTargetHalted()) {
        CDeviceInternals::LogDebugMsg(QString::fromLatin1(notHalted));
        return false;
    }
    return true;
}

U64 CRegisterAccess::AlignPC(U32 probeIdx, U64 value)
{
    // Other registers pass unchanged, and so does a PC whose low 32 bits are all ones, which
    // masking would turn into a plausible address.
    if (I64(probeIdx) != PCProbeIndex() || U32(value) == 0xFFFFFFFFu)
        return value;
    // The mask needs a power of two. With an alignment of 2, 0x08000101 becomes 0x08000100; 0 or 1
    // leaves the value alone.
    const U32 align = m_dev.Core()->InstAlign();
    return align > 1 ? value & ~U64(align - 1) : value;
}

int CRegisterAccess::ReadReg(U32 probeIdx, U64 *value)
{
    // Taken before the halted check, so that a resume between that check and the read shows up as
    // a changed counter in LogCallFailed.
    const U32 resumes = m_dev.State().Resumes();
    *value = 0;
    if (!IsAccessible("ReadReg: not connected", "ReadReg: not halted"))
        return -1;
    // This is what an index of -1 becomes when cast to U32, so an unmapped register is stopped
    // before it reaches the core access.
    if (probeIdx == 0xFFFFFFFFu) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadReg: invalid register index"));
        return -1;
    }
    if (m_dev.Core()->ReadReg(probeIdx, value) != 0) {
        LogCallFailed("ReadReg", resumes);
        return -1;
    }
    *value = AlignPC(probeIdx, *value);
    return 0;
}

int CRegisterAccess::WriteReg(U32 probeIdx, U64 value)
{
    const U32 resumes = m_dev.State().Resumes();
    if (!IsAccessible("WriteReg: Not connected", "WriteReg: Not halted"))
        return -1;
    if (probeIdx == 0xFFFFFFFFu) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("WriteReg: invalid register index"));
        return -1;
    }
    // The value goes out as given: AlignPC is applied to reads, not to a PC written here.
    if (m_dev.Core()->WriteReg(probeIdx, value) != 0) {
        LogCallFailed("WriteReg", resumes);
        return -1;
    }
    return 0;
}

int CRegisterAccess::ReadRegs(U32 count, const U32 *probeIdxs, U64 *values, U8 *status)
{
    const U32 resumes = m_dev.State().Resumes();
    if (count == 0 || !probeIdxs || !values || !status)
        return -1;
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadRegs: not connected"));
        return -1;
    }
    // One invalid index refuses the whole list, before the output arrays are touched.
    if (std::find(probeIdxs, probeIdxs + count, 0xFFFFFFFFu) != probeIdxs + count) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadRegs: Invalid register index"));
        return -1;
    }
    // Asks the probe directly instead of using IsAccessible. The cast keeps the low byte as a
    // signed number, so 0xFF reads as -1 and lands in the error branch rather than counting as
    // halted.
    const int h = static_cast<signed char>(VEXLOARM_IsHalted());
    if (h < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadRegs: invalid halt status"));
        return -1;
    }
    if (h == 0) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadRegs: not halted"));
        return -1;
    }
    // Preset to failed: a register whose status the core access leaves unwritten is then treated
    // as unread by the loop below, not as a valid 0.
    memset(status, 0xFF, count);
    memset(values, 0, size_t(count) * 8);
    if (m_dev.Core()->ReadRegs(count, probeIdxs, values, status) != 0) {
        LogCallFailed("ReadRegs", resumes);
        return -1;
    }
    // Reduces each status to 0 or 1 and gives failed registers all ones. The call still returns 0
    // when single registers failed, so callers must look at the status of each one.
    for (U32 i = 0; i < count; i++) {
        if (status[i] != 0) {
            status[i] = 1;
            values[i] = ~0ull;
        } else {
            values[i] = AlignPC(probeIdxs[i], values[i]);
        }
    }
    return 0;
}

// The value left behind tells the failures apart: 0 when the access was refused beforehand, all
// ones when the core access was asked and could not deliver.
int CRegisterAccess::ReadCPReg(const char *name, U64 *value)
{
    const U32 resumes = m_dev.State().Resumes();
    if (!value)
        return -1;
    *value = 0;
    if (!name) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadCPReg: invalid register identifier"));
        return -1;
    }
    if (!IsAccessible("ReadCPReg: not connected", "ReadCPReg: not halted"))
        return -1;
    const int rc = m_dev.Core()->ReadCPReg(name, value);
    if (rc == ICoreAccess::NOT_OFFERED) {
        // A register the core layer cannot read is no value of 0.
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadCPReg: not supported by core plugin"));
        *value = ~0ull;
        return -1;
    }
    if (rc != 0) {
        *value = ~0ull;
        LogCallFailed("ReadCPReg", resumes);
        return -1;
    }
    return 0;
}

int CRegisterAccess::WriteCPReg(const char *name, U64 value)
{
    const U32 resumes = m_dev.State().Resumes();
    if (!name)
        return -1;
    if (!IsAccessible("WriteCPReg: not connected", "WriteCPReg: not halted"))
        return -1;
    const int rc = m_dev.Core()->WriteCPReg(name, value);
    // Handled before the general failure, since a missing capability has nothing to do with a
    // resume and is a warning in either case.
    if (rc == ICoreAccess::NOT_OFFERED) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("WriteCPReg: not supported by core plugin"));
        return -1;
    }
    if (rc != 0) {
        LogCallFailed("WriteCPReg", resumes);
        return -1;
    }
    return 0;
}

int CRegisterAccess::ReadLoc(const ELF_SYM_LOC &loc, U32 nBytes, U8 *out)
{
    // Relies on the enumerators' order, with SYM_LOC_CONST lowest and SYM_LOC_REG_OFF highest; a
    // kind added outside that range is refused here.
    if (loc.kind < SYM_LOC_CONST || loc.kind > SYM_LOC_REG_OFF)
        return -1;
    // Cleared up front so that the failure paths below leave zeros, and so that bytes past the
    // eighth are defined: a 12-byte read of a constant gets 8 bytes of value and 4 of zero.
    if (out)
        memset(out, 0, nBytes);
    if (!out || nBytes == 0)
        return -1;
    if (loc.kind == SYM_LOC_CONST) {
        memcpy(out, &loc.value, std::min<U32>(nBytes, 8));
        return 0;
    }
    if (IsMemoryKind(loc.kind)) {
        // A per-call status buffer: this runs in several threads.
        std::vector<U8> status(nBytes, 1);
        const int got = m_dev.Mem().ReadMem(loc.address, nBytes, 0, AW_DEFAULT, 0, out, status.data());
        if (U32(got) < nBytes) {
            memset(out, 0, nBytes);
            return -1;
        }
        return 0;
    }
    // Register kinds. The frame-0 register set of the call stack comes with
    // the core layer; until then the register is read from the target.
    const int idx = m_dev.Core()->MapRegIndex(loc.reg);
    U64 value = 0;
    // The sign is tested before the cast, as a negative index would turn into a large register
    // number. ReadReg brings the connected and halted checks and the PC alignment with it.
    if (idx < 0 || ReadReg(U32(idx), &value) != 0)
        return -1;
    memcpy(out, &value, std::min<U32>(nBytes, 8));
    return 0;
}

int CRegisterAccess::ReadLocs(U32 count, const ELF_SYM_LOC *locs, U64 *values, U8 *status)
{
    if (count == 0 || !locs || !values)
        return -1;
    // Each location is read at register width, capped at 8 because the bytes go into a U64. With
    // 4-byte registers the other 4 bytes of v stay zero. A register size of 0 fails every location
    // and returns 0, not -1.
    const U32 regSize = std::min<U32>(m_dev.Core()->RegSize(), 8);
    int n = 0;
    for (U32 i = 0; i < count; i++) {
        U64 v = 0;
        const bool ok = regSize > 0 && ReadLoc(locs[i], regSize, reinterpret_cast<U8 *>(&v)) == 0;
        // A failed location gets all ones and does not stop the loop, so the result can be lower
        // than count. Without a status array, that value can't be told from a real all-ones one.
        values[i] = ok ? v : ~0ull;
        if (status)
            status[i] = ok ? 0 : 1;
        n += ok ? 1 : 0;
    }
    return n;
}

int CRegisterAccess::WriteLoc(const ELF_SYM_LOC &loc, U32 nBytes, const U8 *data)
{
    // The limit of 8 protects the copy into the U64 below and holds for memory locations too.
    if (nBytes > 8 || nBytes == 0 || !data)
        return -1;
    if (IsMemoryKind(loc.kind)) {
        const int put = m_dev.Mem().WriteMem(loc.address, nBytes, 0, AW_DEFAULT, MEM_FLAG_DOWNLOAD, data);
        // A partial write counts as a failure, though the bytes already written are not restored.
        return U32(put) == nBytes ? 0 : -1;
    }
    if (IsRegisterKind(loc.kind)) {
        // Starts at zero because fewer bytes than the register holds may come in: the bytes 34 12
        // on a little-endian host write 0x1234 and clear the upper part instead of keeping it.
        U64 value = 0;
        memcpy(&value, data, nBytes);
        const int idx = m_dev.Core()->MapRegIndex(loc.reg);
        return idx < 0 ? -1 : WriteReg(U32(idx), value);
    }
    // Constants end here, having no place to write to, as does an unknown kind.
    return -1;
}
