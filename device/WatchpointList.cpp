// The device's data breakpoint list and the probe's data events behind it.
#include "device/WatchpointList_p.h"

#include "device/Device.h"
#include "device/DeviceState_p.h"

#include <cstring>

namespace {

// A free slot: every field zero (not the default record, whose value mask is all ones).
WP FreeSlot()
{
    WP wp;
    memset(static_cast<void *>(&wp), 0, sizeof wp);   // padding too: a free slot is all zero
    return wp;
}

bool IsFree(const WP &wp)
{
    // All nine fields have to be zero, so a stored record can't pass for a free slot: Insert sets
    // IsValid to 1, which keeps even a record for address 0 with zero masks occupied.
    return wp.Addr == 0 && wp.AddrMask == 0 && wp.MatchValue == 0 && wp.ValueMask == 0 && wp.ErrorCode == 0
           && wp.IsValid == 0 && wp.State == 0 && wp.AccessType == 0 && wp.AccessSize == 0;
}

constexpr uint8_t kAccessWrite = 0x01;
constexpr uint8_t kMaskDirection = 0x01;   // either direction
constexpr uint8_t kMaskSize = 0x06;        // any access size
constexpr uint8_t kMaskPrivilege = 0x10;   // any privilege

} // namespace

CWatchpointList::CWatchpointList(CDevice &dev) : m_dev(dev)
{
    for (WP &slot : m_list)
        slot = FreeSlot();
}

VEXLOARM_DATA_EVENT CWatchpointList::ToDataEvent(const WP &wp)
{
    VEXLOARM_DATA_EVENT ev;
    memset(&ev, 0, sizeof ev);
    ev.SizeOfStruct = sizeof ev;
    ev.Type = VEXLO_EVENT_TYPE_DATA;
    ev.Addr = wp.Addr;
    ev.AddrMask = wp.AddrMask;
    ev.Data = wp.MatchValue;
    ev.DataMask = wp.ValueMask;
    // AW_HALF_WORD and AW_WORD go in by their own enum value; another size adds no bits here. For
    // AT_WRITE_ONLY with AW_AUTO, Access is 0x01 and AccessMask is 0x06 | 0x10 = 0x16.
    ev.Access = uint8_t((wp.AccessType == AT_WRITE_ONLY ? kAccessWrite : 0)
                        | (wp.AccessSize == AW_HALF_WORD || wp.AccessSize == AW_WORD ? wp.AccessSize : 0));
    ev.AccessMask = uint8_t((wp.AccessType == AT_READ_WRITE ? kMaskDirection : 0)
                            | (wp.AccessSize == AW_AUTO ? kMaskSize : 0) | kMaskPrivilege);
    return ev;
}

I64 CWatchpointList::FindDataEventOnProbe(const WP &wp)
{
    const VEXLOARM_DATA_EVENT want = ToDataEvent(wp);
    // Index -1 with no record asks for the number of events; a zero or negative answer skips the
    // loop and gives -1.
    const int n = VEXLOARM_GetWPInfoEx(-1, nullptr);
    for (int i = 0; i < n; i++) {
        VEXLOARM_WP_INFO info;
        memset(&info, 0, sizeof info);
        info.SizeOfStruct = sizeof info;
        if (VEXLOARM_GetWPInfoEx(i, &info) != 0)
            continue;
        // A probe may report a word's mask (3) for an exact address.
        const bool addrMask = info.AddrMask == wp.AddrMask || (info.AddrMask == 3 && wp.AddrMask == 0);
        if (info.Addr == wp.Addr && addrMask && info.Access == want.Access && info.AccessMask == want.AccessMask
            && info.Data == wp.MatchValue && info.DataMask == wp.ValueMask)
            return info.Handle;
    }
    return -1;
}

int CWatchpointList::SetWatchpoints(U32 count, const WP *wps)
{
    if (!wps)
        return 0;
    int handled = 0;
    for (U32 i = 0; i < count && i < U32(DEVICE_NUM_WPS); i++) {
        WP copy = wps[i];   // the job's records stay as they were; the list holds the outcome
        if (SetWatchpoint(copy) == 0)
            handled++;
    }
    return handled;
}

int CWatchpointList::SetWatchpoint(WP &wp)
{
    if (wp.State == BP_STATE_OFF)
        return wp.ErrorCode = ClearWatchpoint(wp);
    if (m_dev.State().Connected()) {
        const I64 handle = FindDataEventOnProbe(wp);
        // An event already on the probe is not set again, so applying the same record twice leaves
        // one event there.
        if (handle < 0 && (wp.State == BP_STATE_ON || wp.State == BP_STATE_ON_HIDDEN)) {
            const VEXLOARM_DATA_EVENT ev = ToDataEvent(wp);
            uint32_t h = 0;
            const int rc = VEXLOARM_SetDataEvent(&ev, &h);
            if (rc < 0) {
                // A refused event still reaches Insert below, so the list shows the record as
                // disabled, with the probe's code in ErrorCode.
                wp.State = BP_STATE_DISABLED;
                wp.ErrorCode = rc;
                CDeviceInternals::LogWarnMsg(
                    QStringLiteral("SetWatchpoint: VEXLO API call failed with error code %1").arg(rc));
            } else {
                wp.ErrorCode = 0;
            }
        } else if (handle >= 0 && wp.State == BP_STATE_DISABLED) {
            const int rc = VEXLOARM_ClrDataEvent(uint32_t(handle));
            if (rc != 0) {
                wp.ErrorCode = rc;
                CDeviceInternals::LogWarnMsg(QStringLiteral("SetWatchpoint: VEXLO API call failed"));
            }
        }
    }
    // Without a connection the record is only listed; it is set on the
    // probe when the data breakpoints are set again after a connect.
    if (Insert(wp) < 0 && wp.ErrorCode == 0)
        return -1;
    return wp.ErrorCode;
}

int CWatchpointList::ClearWatchpoint(const WP &wp)
{
    // The probe comes first: if it refuses, the entry stays listed and can be cleared again later.
    // A record found neither on the probe nor in the list still gives 0.
    if (m_dev.State().Connected()) {
        const I64 handle = FindDataEventOnProbe(wp);
        if (handle >= 0 && VEXLOARM_ClrDataEvent(uint32_t(handle)) != 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("ClearWatchpoint: VEXLO API call failed"));
            return -1;
        }
    }
    // Locked only after the probe calls, so GUI readers don't wait for them. std::mutex is not
    // recursive, hence the Locked helpers instead of Find and Remove, which take m_lock
    // themselves.
    std::lock_guard<std::mutex> lock(m_lock);
    const int idx = FindLocked(wp);
    if (idx >= 0)
        (void)RemoveLocked(idx);
    return 0;
}

int CWatchpointList::ClearWatchpoints(U32 count, const WP *wps)
{
    int cleared = 0;
    for (U32 i = 0; wps && i < count; i++)
        cleared += ClearWatchpoint(wps[i]) == 0;
    return cleared;
}

int CWatchpointList::ClearAllWatchpoints()
{
    // A refusal leaves the list as it is. Without a connection only the list is emptied.
    if (m_dev.State().Connected() && VEXLOARM_ClrDataEvent(0xFFFFFFFFu) != 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ClearAllWatchpoints: VEXLO API call failed"));
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    for (WP &slot : m_list)
        slot = FreeSlot();
    m_count = 0;
    return 0;
}

int CWatchpointList::ClearAllWatchpointsInState(int state)
{
    int cleared = 0;
    for (int i = 0; i < DEVICE_NUM_WPS; i++) {
        WP slot;
        {
            // The slot is copied and the lock released before ClearWatchpoint, which takes m_lock
            // itself and would otherwise deadlock. Removal doesn't move other entries, so walking
            // by index skips none.
            std::lock_guard<std::mutex> lock(m_lock);
            slot = m_list[i];
        }
        if (!IsFree(slot) && slot.State == state)
            cleared += ClearWatchpoint(slot) == 0;
    }
    return cleared;
}

int CWatchpointList::GetWatchpoints(WP *out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    // The caller's array needs room for DEVICE_NUM_WPS records. Entries are packed: with slots 0
    // and 5 in use they land in out[0] and out[1] and the result is 2, so an index into out is not
    // a slot number.
    for (const WP &slot : m_list)
        if (!IsFree(slot))
            out[n++] = slot;
    return n;
}

// The caller holds m_lock. Free slots are skipped, so a zeroed one is not offered to
// SameBreakpoint as a match.
int CWatchpointList::FindLocked(const WP &wp)
{
    for (int i = 0; i < DEVICE_NUM_WPS; i++)
        if (!IsFree(m_list[i]) && m_list[i].SameBreakpoint(wp))
            return i;
    return -1;
}

int CWatchpointList::Find(const WP &wp)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FindLocked(wp);
}

int CWatchpointList::GetInsertPos()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (int i = 0; i < DEVICE_NUM_WPS; i++)
        if (IsFree(m_list[i]))
            return i;
    return -1;
}

int CWatchpointList::Insert(const WP &wp)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A breakpoint already listed has its slot overwritten and m_count left alone; a new one takes
    // the lowest free slot. With slots 0, 1 and 3 in use it goes to slot 2 and the count rises
    // from 3 to 4.
    int idx = FindLocked(wp);
    if (idx < 0) {
        for (int i = 0; i < DEVICE_NUM_WPS && idx < 0; i++)
            if (IsFree(m_list[i]))
                idx = i;
        if (idx < 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("data breakpoint list full"));
            return -1;
        }
        m_count++;
    }
    m_list[idx] = wp;
    m_list[idx].IsValid = 1;
    return idx;
}

int CWatchpointList::RemoveLocked(int idx)
{
    // The caller holds m_lock. Refusing a free slot keeps m_count equal to the number of used
    // slots when an index is removed twice.
    if (idx < 0 || idx >= DEVICE_NUM_WPS || IsFree(m_list[idx]))
        return -1;
    m_list[idx] = FreeSlot();
    m_count--;
    return 0;
}

int CWatchpointList::Remove(int idx)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return RemoveLocked(idx);
}

bool CWatchpointList::IsOccupied(int idx)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return idx >= 0 && idx < DEVICE_NUM_WPS && !IsFree(m_list[idx]);
}
