// The probe's channels that move data while the target runs: the mailbox terminal and high-speed sampling.
#pragma once

#include "device/DeviceInternals_p.h"
#include "foundation/Types.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

class CDevice;

// The bodies of the mailbox (MBX) and high-speed sampling (HSS) jobs: start,
// stop, read and write through the probe library while the target runs,
// and the mailbox search ranges the project adds. Thread: device (the job
// bodies, under the device mutex); the ranges and the enabled flag from any
// thread. Owner: CDevice.
class CProbeChannels {
public:
    // Most mailbox search ranges the probe is given.
    static constexpr int MAX_MBX_SEARCH_RANGES = 100;
    // Most ranges one sampling request holds.
    static constexpr U32 MAX_HSS_RANGES = 511;

    explicit CProbeChannels(CDevice &dev) : m_dev(dev) {}

    // Job bodies. Start and stop: 0, or -1 (the listeners' failed operation).
    int StartMBX();
    int StopMBX();
    int InitMBXSearchRanges();
    int InitMBXCtrlBlockAddr();
    // Bytes read, -1 on failure.
    int ReadMBX(U32 bufferIndex, U32 numBytes, U8 *data);
    // Bytes written, 0 on failure (or when refused).
    int WriteMBX(U32 bufferIndex, U32 numBytes, const U8 *data);
    // ranges: count pairs {start, end}. 0, or -1 for every failure with the
    // library's code in *code (for the text).
    int StartHSS(U32 count, const U32 *ranges, int intervalUs, int flags, int *code);
    int StopHSS();
    // Bytes read, 0 on failure (or when refused).
    int ReadHSS(U32 numBytes, U8 *data);
    // The text of a sampling start code.
    static const char *HSSErrorText(int code);

    // Mailbox search ranges (start, size): 0, or -1 when 100 are set. Thread: any.
    int AddMBXSearchRange(U32 start, U32 size);
    void ClearMBXSearchRanges();
    // Mailbox transfers need the session's switch (VAR_MBX_ENABLED). Thread: any.
    void SetMBXEnabled(bool on) { m_mbxEnabled = on; }
    bool IsMBXEnabled() const { return m_mbxEnabled; }

private:
    // Runs a probe command of the channels: 0, or -1 when the library refused it.
    int ExecChannelCmd(const QByteArray &cmd);

    CDeviceInternals m_dev;
    std::mutex m_rangeLock;   // the search ranges: added by the GUI, read by the device thread
    std::vector<std::pair<U32, U32>> m_ranges;
    std::atomic<bool> m_mbxEnabled{false};
};
