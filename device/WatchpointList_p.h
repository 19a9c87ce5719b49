// The device's data breakpoint list and the probe's data events behind it.
#pragma once

#include "device/DeviceInternals_p.h"
#include "device/DeviceTypes.h"
#include "platform/vexlo/Vexlo.h"

#include <mutex>

class CDevice;

// Keeps up to 256 data breakpoints, each in its slot until removed (a free
// slot has every field zero), sets them on the probe as data events and
// clears them. The probe's handles are never stored: a data event is found
// on the probe by its record each time, so the list stays right over a
// reconnect. Thread: written by the device thread under the device mutex;
// the GUI reads copies under m_lock. Owner: CDevice.
class CWatchpointList {
public:
    explicit CWatchpointList(CDevice &dev);

    // Number of records handled without failure (at most 256 are handled).
    int SetWatchpoints(U32 count, const WP *wps);
    // Applies one record in place (state and result code change); its result code afterwards.
    int SetWatchpoint(WP &wp);
    int ClearWatchpoint(const WP &wp);              // 0, or -1 when the probe refused
    int ClearWatchpoints(U32 count, const WP *wps); // number cleared
    int ClearAllWatchpoints();                      // 0, or -1 when the probe refused
    int ClearAllWatchpointsInState(int state);      // number cleared
    // Any thread: the used entries in slot order; their number.
    int GetWatchpoints(WP *out);

    int Find(const WP &wp);     // slot, -1 none
    int GetInsertPos();         // first free slot, -1 full
    int Insert(const WP &wp);   // slot written, -1 full
    int Remove(int idx);        // 0, -1 for a bad index or a free slot
    bool IsOccupied(int idx);

    // The probe's data event record of a data breakpoint.
    static VEXLOARM_DATA_EVENT ToDataEvent(const WP &wp);
    // Handle of the probe's data event that matches the record, -1 none.
    static I64 FindDataEventOnProbe(const WP &wp);

private:
    int FindLocked(const WP &wp);
    int RemoveLocked(int idx);

    CDeviceInternals m_dev;
    std::mutex m_lock;  // guards the list and the count (the GUI reads copies)
    WP m_list[DEVICE_NUM_WPS];
    int m_count = 0;
};
