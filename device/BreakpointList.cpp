// The device's code breakpoint list, the hidden breakpoint and the hardware capability flags.
#include "device/BreakpointList_p.h"

#include "device/CoreAccess.h"
#include "device/Device.h"
#include "device/DeviceState_p.h"
#include "device/ProbeInfo_p.h"
#include "platform/vexlo/Vexlo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Keeps the breakpoint list and the probe in step: a set or clear goes to the probe first when one
// is connected, and the list changes once that call has succeeded. The list is packed from index
// 0, and the search, insert and remove helpers all rely on that. Helpers ending in Locked expect
// the caller to hold m_lock; it is not recursive, so it is released before a public method that
// takes it is called. The hidden breakpoint is normally held as an address in the device state, -1
// for none, and not as a list entry. Capability flags and their error texts are refreshed from the
// connected probe.
constexpr int kSwoCapability = 23;
constexpr U32 kStreamingTraceVersion = 61000;
constexpr U32 kRawTraceCapsCmd = 4;
constexpr U32 kRawTraceStreamingBit = 1u << 5;
constexpr int kSWD = 1;
}

CBreakpointList::CBreakpointList(CDevice &dev)
    : m_dev(dev)
{
    // Each capability counts as present until a connected probe has been asked.
    for (auto &f : m_capFlags)
        f = 1;
}

// Stops at the first unoccupied slot, which is correct only while entries stay packed without
// gaps.
int CBreakpointList::FindLocked(U32 addr)
{
    for (int i = 0; i < DEVICE_NUM_BPS && m_list[i].occupied; i++)
        if (m_list[i].address == addr)
            return i;
    return -1;
}

int CBreakpointList::Find(U32 addr)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FindLocked(addr);
}

// With packed entries the count is also the first free index: 3 entries fill 0 to 2, so the result
// is 3.
int CBreakpointList::GetInsertPos()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count < DEVICE_NUM_BPS ? m_count : -1;
}

// A listed address is updated in place and keeps its index, hit count and conditional flag, so an
// address never appears twice. A full list refuses only new addresses.
int CBreakpointList::InsertLocked(U32 addr, int state, int type)
{
    int idx = FindLocked(addr);
    if (idx < 0) {
        if (m_count >= DEVICE_NUM_BPS)
            return -1;
        idx = m_count++;
        // The mark may have been set before this entry existed, so a new entry takes its flag from
        // the marks.
        m_list[idx].conditional = IsMarkedConditional(addr) ? 1 : 0;
    }
    BP &e = m_list[idx];
    e.address = addr;
    e.state = state;
    e.type = type;
    e.implFlags = 1;
    e.occupied = 1;
    return idx;
}

int CBreakpointList::Insert(U32 addr, int state, int type)
{
    int idx;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        idx = InsertLocked(addr, state, type);
    }
    // Logged after the lock is released, so that m_lock is not held during the log call.
    if (idx < 0)
        CDeviceInternals::LogErrorMsg(QStringLiteral("breakpoint list full."));
    return idx;
}

// Closes the gap by moving later entries down: removing index 0 of A, B, C leaves B, C at 0 and 1
// with a count of 2. Indexes held by callers can therefore go stale. The -1 of a failed FindLocked
// is accepted and changes nothing.
int CBreakpointList::RemoveLocked(int idx)
{
    if (idx < 0 || idx >= DEVICE_NUM_BPS || !m_list[idx].occupied)
        return -1;
    memmove(&m_list[idx], &m_list[idx + 1], sizeof(BP) * size_t(DEVICE_NUM_BPS - idx - 1));
    // The move leaves the last slot as it was. Blanking it ends the search there and gives the
    // next entry in that slot a zero hit count.
    m_list[DEVICE_NUM_BPS - 1] = BP{};
    if (m_count > 0)
        m_count--;
    return 0;
}

int CBreakpointList::Remove(int idx)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return RemoveLocked(idx);
}

bool CBreakpointList::IsOccupied(int idx)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return idx >= 0 && idx < DEVICE_NUM_BPS && m_list[idx].occupied;
}

int CBreakpointList::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

// A listed entry wins over the hidden breakpoint at the same address. An address that is neither
// yields a blank entry, so callers check occupied.
BP CBreakpointList::GetBPInfo(U32 addr)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int idx = FindLocked(addr);
        if (idx >= 0)
            return m_list[idx];
    }
    // The comparison is done in 64 bits, so address 0xFFFFFFFF becomes 4294967295 and cannot match
    // the -1 that means none.
    if (m_dev.State().hiddenBPAddr == I64(addr))
        return BP{addr, 0, 0, 1, BP_STATE_ON_HIDDEN, BP_TYPE_ANY, 1};
    return BP{};
}

// No size is passed, so out must have room for DEVICE_NUM_BPS entries.
int CBreakpointList::CopyList(BP *out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (const BP &e : m_list) {
        if (e.occupied)
            out[n++] = e;
    }
    return n;
}

// Updates both the live entry, if there is one, and the remembered mark. Marks outlive their
// entries: clearing a breakpoint leaves its mark in place, and only a call with false or eviction
// removes it.
void CBreakpointList::SetConditional(U32 addr, bool conditional)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int idx = FindLocked(addr);
    if (idx >= 0)
        m_list[idx].conditional = conditional ? 1 : 0;
    const auto it = std::find(m_conditionalMarks.begin(), m_conditionalMarks.end(), addr);
    if (!conditional) {
        if (it != m_conditionalMarks.end())
            m_conditionalMarks.erase(it);
        return;
    }
    if (it != m_conditionalMarks.end())
        return;
    // Marks are appended, so the first is the oldest. Marking an address again returned above and
    // does not renew its age.
    if (m_conditionalMarks.size() >= kMaxConditionalMarks)
        m_conditionalMarks.erase(m_conditionalMarks.begin());
    m_conditionalMarks.push_back(addr);
}

bool CBreakpointList::IsMarkedConditional(U32 addr) const
{
    return std::find(m_conditionalMarks.begin(), m_conditionalMarks.end(), addr) != m_conditionalMarks.end();
}

void CBreakpointList::CountHit(U32 addr)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int idx = FindLocked(addr);
    if (idx >= 0)
        m_list[idx].hitCount++;
}

U32 CBreakpointList::TypeWord(U32 addr, int type)
{
    const U32 word = type == BP_TYPE_HARD ? VEXLO_BP_TYPE_HARD : type == BP_TYPE_SOFT ? VEXLO_BP_TYPE_SOFT
                                                                                       : VEXLO_BP_TYPE_ANY;
    return word | m_dev.Core()->GetBPModeFlags(addr);
}

// Setting a state of OFF is a clear. Offline, only the list or the hidden address is updated. A
// listed soft breakpoint requested as hard is cleared from probe and list, set again with the new
// type word and then appended, so it moves to the end and its hit count restarts at 0.
int CBreakpointList::SetBreakpoint(U32 addr, int state, int type)
{
    if (state == BP_STATE_OFF)
        return ClearBreakpoint(addr);
    if (m_dev.State().Connected()) {
        bool removed = false;
        const bool onProbe = VEXLOARM_FindBP(addr) != 0;
        // Any probe breakpoint at the address already stops there for the hidden one.
        const bool unchanged = onProbe && (state == BP_STATE_ON_HIDDEN
                                           || (state != BP_STATE_DISABLED && type == GetBPInfo(addr).type));
        if (onProbe && !unchanged) {
            if (ClearBreakpoint(addr) != 0) {
                CDeviceInternals::LogErrorMsg(QStringLiteral("SetBreakpoint: VEXLO API call failed"));
                return -1;
            }
            removed = true;
        }
        if (!unchanged) {
            // States other than ON and hidden exist only in the list; any probe breakpoint at the
            // address was taken off above.
            if (state != BP_STATE_ON && state != BP_STATE_ON_HIDDEN)
                return Insert(addr, state, type) < 0 ? -1 : 0;
            if (VEXLOARM_SetBPEx(addr, TypeWord(addr, type)) == 0) {
                CDeviceInternals::LogErrorMsg(QStringLiteral("SetBreakpoint: VEXLO API call failed"));
                // A breakpoint whose type change failed stays listed as
                // disabled, and the job fails so the GUI re-reads its state.
                if (removed && state != BP_STATE_ON_HIDDEN)
                    (void)Insert(addr, BP_STATE_DISABLED, type);
                return -1;
            }
        }
    }
    // The hidden breakpoint is recorded by address alone, so Count and CopyList do not show it.
    if (state == BP_STATE_ON_HIDDEN) {
        m_dev.State().hiddenBPAddr = I64(addr);
        return 0;
    }
    return Insert(addr, state, type) < 0 ? -1 : 0;
}

// A failing address is logged and skipped, and the rest are still tried; the result can be less
// than count.
int CBreakpointList::SetBreakpoints(U32 count, const U32 *addrs, int state, int type)
{
    if (count == 0 || !addrs)
        return 0;
    int n = 0;
    for (U32 i = 0; i < count; i++) {
        if (SetBreakpoint(addrs[i], state, type) == 0)
            n++;
        else
            CDeviceInternals::LogWarnMsg(QStringLiteral("SetBreakpoints: failed at address 0x%1").arg(addrs[i], 8, 16, QChar('0')));
    }
    return n;
}

// Also succeeds when the probe or the list has nothing at the address. If the probe refuses, the
// list entry and hidden address stay, since the breakpoint may still be active.
int CBreakpointList::ClearBreakpoint(U32 addr)
{
    if (m_dev.State().Connected()) {
        const int handle = VEXLOARM_FindBP(addr);
        if (handle != 0 && VEXLOARM_ClrBPEx(handle) != 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("ClearBreakpoint: VEXLO API call failed"));
            return -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        (void)RemoveLocked(FindLocked(addr));  // -1 when the address is not listed
    }
    if (m_dev.State().hiddenBPAddr == I64(addr))
        m_dev.State().hiddenBPAddr = -1;
    return 0;
}

int CBreakpointList::ClearBreakpoints(U32 count, const U32 *addrs)
{
    int n = 0;
    for (U32 i = 0; addrs && i < count; i++)
        if (ClearBreakpoint(addrs[i]) == 0)
            n++;
    return n;
}

// One probe call with -1 stands for all handles. The local state is wiped only after it succeeds;
// conditional marks are kept.
int CBreakpointList::ClearAllBreakpoints()
{
    if (m_dev.State().Connected() && VEXLOARM_ClrBPEx(-1) != 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ClearAllBreakpoints: VEXLO API call failed"));
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_count = 0;
        for (BP &e : m_list)
            e = BP{};
    }
    m_dev.State().hiddenBPAddr = -1;
    return 0;
}

int CBreakpointList::ClearAllBreakpointsInState(int state)
{
    if (state == BP_STATE_ON_HIDDEN && m_dev.State().hiddenBPAddr != -1) {
        (void)ClearBreakpoint(U32(m_dev.State().hiddenBPAddr));  // logged there
        m_dev.State().hiddenBPAddr = -1;
        return 1;
    }
    // Addresses are collected first because ClearBreakpoint takes the lock itself and shifts the
    // entries, which would upset a loop over the list.
    std::vector<U32> addrs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_count; i++)
            if (m_list[i].state == state)
                addrs.push_back(m_list[i].address);
    }
    return ClearBreakpoints(U32(addrs.size()), addrs.data());
}

int CBreakpointList::RemoveHiddenBreakpoints()
{
    CDeviceState &s = m_dev.State();
    const I64 hidden = s.hiddenBPAddr;
    if (hidden < 0)
        return ClearAllBreakpointsInState(BP_STATE_ON_HIDDEN) >= 0 ? 0 : -1;
    // Stays unoccupied if no list entry shares the address, in which case a plain clear is enough.
    BP user{};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int idx = FindLocked(U32(hidden));
        if (idx >= 0)
            user = m_list[idx];
    }
    if (!user.occupied)
        return ClearBreakpoint(U32(hidden));
    // A user breakpoint at the same address keeps its list entry: an ON one
    // owns the probe breakpoint, any other is only taken off the probe.
    s.hiddenBPAddr = -1;
    if (user.state == BP_STATE_ON || !s.Connected())
        return 0;
    const int handle = VEXLOARM_FindBP(U32(hidden));
    if (handle != 0 && VEXLOARM_ClrBPEx(handle) != 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ClearBreakpoint: VEXLO API call failed"));
        return -1;
    }
    return 0;
}

// There is a single slot: a second save before the restore replaces the first.
void CBreakpointList::SaveEntry(const BP &entry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_saved = entry;
    m_hasSaved = true;
}

void CBreakpointList::RestoreSavedEntry()
{
    BP saved;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_hasSaved)
            return;
        saved = m_saved;
        // The slot is emptied before the attempt, so a failed restore is logged but not repeated.
        m_hasSaved = false;
    }
    if (SetBreakpoint(saved.address, saved.state, saved.type) != 0)
        CDeviceInternals::LogWarnMsg(QStringLiteral("Could not restore the breakpoint at 0x%1").arg(saved.address, 8, 16, QChar('0')));
}

// Only zeroes the hit counts; entries and probe breakpoints are untouched.
int CBreakpointList::ResetBreakpoints()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (BP &e : m_list)
        e.hitCount = 0;
    return 0;
}

// Flags are zeroed first, so an entry the probe does not hold, or cannot describe, ends with 0.
// Offline that applies to all entries.
int CBreakpointList::UpdateBPImplTypes()
{
    std::vector<U32> addrs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_count; i++) {
            m_list[i].implFlags = 0;
            addrs.push_back(m_list[i].address);
        }
    }
    if (!m_dev.State().Connected())
        return 0;
    for (U32 addr : addrs) {
        const int handle = VEXLOARM_FindBP(addr);
        if (handle == 0)
            continue;
        VEXLOARM_BP_INFO info{};
        info.SizeOfStruct = sizeof info;
        info.Handle = U32(handle);
        if (VEXLOARM_GetBPInfoEx(-1, &info) != 0)
            continue;
        std::lock_guard<std::mutex> lock(m_lock);
        // The lock was free during the probe calls, so the entry is looked up again by address
        // instead of trusting its old index.
        const int idx = FindLocked(addr);
        if (idx >= 0)
            m_list[idx].implFlags = info.ImpFlags;
    }
    return 0;
}

// Takes the breakpoints off the probe but keeps them listed, and notes how many
// RestoreBreakpointsAfterFlashDL must set again.
int CBreakpointList::ClearBreakpointsBeforeFlashDL()
{
    std::vector<BP> saved;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_flashSavedCount = m_count;
        if (m_count <= 0)
            return 0;
        saved.assign(m_list, m_list + m_count);
    }
    (void)ClearAllBreakpoints();  // logged there; the list is put back below either way
    // ClearAllBreakpoints emptied the list if it succeeded; the copy brings back every field,
    // including hit counts and conditional flags.
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < saved.size(); i++)
        m_list[i] = saved[i];
    m_count = int(saved.size());
    return 0;
}

int CBreakpointList::RestoreBreakpointsAfterFlashDL()
{
    std::vector<BP> entries;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The list may have shrunk since the save: with 5 saved and 3 now listed, 3 are set again.
        const int n = std::min(m_flashSavedCount, m_count);
        entries.assign(m_list, m_list + std::max(n, 0));
        m_flashSavedCount = 0;
    }
    // Works on a copy because SetBreakpoint takes the lock and may reorder the list.
    for (const BP &e : entries) {
        if (SetBreakpoint(e.address, e.state, e.type) < 0)
            CDeviceInternals::LogWarnMsg(QStringLiteral("Failed to restore breakpoint following flash download at address %1")
                                    .arg(e.address, 0, 16).toUpper());
    }
    return 0;
}

// Offline, the flags keep their last values. A connected refresh sets the last three back to 1,
// which undoes an earlier ClearCapabilityFlag on them.
void CBreakpointList::UpdateHWCapabilityFlags()
{
    if (!m_dev.State().Connected())
        return;
    auto *bma = reinterpret_cast<VEXLO_FUNC_BMA *>(m_dev.Info().ProbeFunction(VEXLO_PFUNC_BMA));
    // A probe library without this function leaves the flag at 1.
    m_capFlags[0] = bma ? (bma() != 0 ? 1 : 0) : 1;
    m_capFlags[1] = ReadSWOTraceCapability() ? 1 : 0;
    m_capFlags[2] = ReadStreamingTraceCapability() ? 1 : 0;
    m_capFlags[3] = m_capFlags[4] = m_capFlags[5] = 1;
}

// Needs both the probe capability and the SWD interface. The old message is cleared first, so a
// stored text always belongs to the latest check.
bool CBreakpointList::ReadSWOTraceCapability()
{
    SetErrorMsg(DEVICE_ERR_SWO, QString());
    if (!m_dev.State().Connected())
        return true;
    const U32 family = m_dev.Info().CoreFamily();
    if (family != 1 && family != 3 && family != 6 && family != 14) {
        // Other cores have no SWO at all: nothing is wrong, so nothing is
        // logged, but the reason is there for whoever asks.
        SetErrorMsg(DEVICE_ERR_SWO, QStringLiteral("SWO trace: not a Cortex-M target device"), false);
        return false;
    }
    if (VEXLOARM_EMU_HasCapEx(kSwoCapability) != 0 && m_dev.Config().TargetIF == kSWD)
        return true;
    // When both conditions fail, the interface is the reason reported.
    SetErrorMsg(DEVICE_ERR_SWO, m_dev.Config().TargetIF != kSWD
                                    ? QStringLiteral("SWO trace: target interface not set to SWD")
                                    : QStringLiteral("Vexlo emulator does not support SWO."));
    return false;
}

bool CBreakpointList::ReadStreamingTraceCapability()
{
    SetErrorMsg(DEVICE_ERR_STREAMING_TRACE, QString());
    if (!m_dev.State().Connected())
        return true;
    // Older library versions are ruled out before the raw trace call is made.
    if (m_dev.Info().Version() < kStreamingTraceVersion)
        return false;
    U32 buf[64] = {};
    if (VEXLOARM_RAWTRACE_Control(kRawTraceCapsCmd, buf) < 0)
        return false;
    // The bit has the value 0x20, so a first word of 0x21 gives true and 0x1F gives false.
    return (buf[0] & kRawTraceStreamingBit) != 0;
}

// The flags are atomic, so they are read without m_lock; an index outside 0 to 5 reads as not
// available.
bool CBreakpointList::GetCapabilityFlag(int idx)
{
    return idx >= 0 && idx < 6 && m_capFlags[idx] != 0;
}

void CBreakpointList::ClearCapabilityFlag(int idx)
{
    if (idx >= 0 && idx < 6)
        m_capFlags[idx] = 0;
}

void CBreakpointList::SetErrorMsg(int id, const QString &text, bool Log)
{
    if (id < 0 || id > 2)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The stored text is cut to 2048 characters, while the log line below gets it in full.
        m_errMsgs[id] = text.left(2048);
    }
    if (Log && !text.isEmpty())
        CDeviceInternals::LogWarnMsg(text);
}

QString CBreakpointList::GetErrorMsg(int id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return id >= 0 && id <= 2 ? m_errMsgs[id] : QString();
}
