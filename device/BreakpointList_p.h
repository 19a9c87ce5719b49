// The device's code breakpoint list, the hidden breakpoint and the hardware capability flags.
#pragma once

#include "device/DeviceInternals_p.h"
#include "device/DeviceTypes.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

class CDevice;

// Keeps up to 256 user breakpoints packed in insertion order, sets and
// clears them on the probe, and owns the hidden breakpoint's probe entry.
// Thread: written by the device thread under the device mutex; the GUI
// reads copies and sets the conditional flag under m_lock. Owner: CDevice.
class CBreakpointList {
public:
    explicit CBreakpointList(CDevice &dev);

    // 0 or -1 unless noted.
    int SetBreakpoint(U32 addr, int state, int type);
    int SetBreakpoints(U32 count, const U32 *addrs, int state, int type);  // number handled
    int ClearBreakpoint(U32 addr);
    int ClearBreakpoints(U32 count, const U32 *addrs);                     // number cleared
    int ClearAllBreakpoints();
    int ClearAllBreakpointsInState(int state);                            // number cleared
    int ResetBreakpoints();
    BP GetBPInfo(U32 addr);
    int Count();
    int CopyList(BP *out);   // used entries in order; their number
    // Marks the entry of the address and remembers the mark for the address:
    // an entry that a queued set job makes later (also after a queued clear
    // removed this one) starts with it, so a run job queued behind the set
    // already sees it at the first hit.
    void SetConditional(U32 addr, bool conditional);
    void CountHit(U32 addr);

    int Find(U32 addr);        // index, -1 none
    int GetInsertPos();        // first free index, -1 full
    int Insert(U32 addr, int state, int type);  // index, -1 full
    int Remove(int idx);
    bool IsOccupied(int idx);

    int UpdateBPImplTypes();
    int ClearBreakpointsBeforeFlashDL();
    int RestoreBreakpointsAfterFlashDL();
    // Takes the hidden breakpoint off the probe (a user breakpoint at the
    // same address is set again); 0, or -1 when removing failed.
    int RemoveHiddenBreakpoints();
    // The displaced user entry of a run-to, set again after the halt.
    void SaveEntry(const BP &entry);
    void RestoreSavedEntry();
    // Session default type of the hidden breakpoint (Project.SetBPType).
    int DefaultType() const { return m_defaultType; }
    void SetDefaultType(int type) { m_defaultType = type; }

    void UpdateHWCapabilityFlags();
    bool ReadSWOTraceCapability();
    bool ReadStreamingTraceCapability();
    bool GetCapabilityFlag(int idx);
    // A source that failed to start stays unusable until the next connect.
    void ClearCapabilityFlag(int idx);
    QString GetErrorMsg(int id);
    // Stores the message of its kind (DEVICE_ERR_MSGS) and logs a non-empty one as a warning.
    // Keeps the reason for a query; Log = false where it is no fault (a
    // feature the core does not have).
    void SetErrorMsg(int id, const QString &text, bool Log = true);

private:
    int FindLocked(U32 addr);
    int InsertLocked(U32 addr, int state, int type);
    int RemoveLocked(int idx);
    U32 TypeWord(U32 addr, int type);
    bool IsMarkedConditional(U32 addr) const;

    // The GUI takes back the marks of breakpoints it forgets; past this many
    // the oldest gives way.
    static constexpr size_t kMaxConditionalMarks = 4 * DEVICE_NUM_BPS;

    CDeviceInternals m_dev;
    std::mutex m_lock;  // guards the list, the count and the saved entries (GUI reads copies)
    BP m_list[DEVICE_NUM_BPS] = {};
    int m_count = 0;
    BP m_saved = {};                 // displaced user entry of a run-to
    bool m_hasSaved = false;
    int m_flashSavedCount = 0;       // list entries to restore after a flash download
    std::vector<U32> m_conditionalMarks;  // addresses the GUI marked conditional
    std::atomic<int> m_defaultType{BP_TYPE_ANY};
    std::atomic<U8> m_capFlags[6];
    QString m_errMsgs[3];            // guarded by m_lock
};
