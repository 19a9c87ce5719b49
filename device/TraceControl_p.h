// The device's recording features: simple instruction trace, execution statistics, SWO and the core clock.
#pragma once

#include "device/DeviceInternals_p.h"
#include "device/DeviceTypes.h"

#include <QString>

#include <atomic>
#include <vector>

class CDevice;

// Texts and command texts of the trace set-up; pure functions, any thread.
namespace TraceText {
constexpr int kDefaultTiming = 2000;
constexpr int kNumTimings = 4;
// Why a source cannot trace ("" for a source without a text).
QString TraceSourceErrorText(int source);
// Whether the timing values of the pins in use are all the default.
bool IsDefaultTraceTiming(int portWidth, const int *timing);
// "TraceSampleAdjust TD = 2000" or per pin "TraceSampleAdjust TD0 = 2000 TD1 = 2500".
QByteArray BuildTraceSampleAdjustCmd(int portWidth, const int *timing);
// "ReadIntoTraceCache 0x<addr> 0x<size>".
QByteArray BuildReadIntoTraceCacheCmd(U32 addr, U32 size);
} // namespace TraceText

// Runs the trace, statistics, SWO and core-speed jobs against the probe and
// keeps their state. The session's trace settings are written by the GUI
// thread and read by the device thread (atomics); everything else is
// written by the device thread under the device mutex and read by any thread.
// Owner: CDevice.
//
//   instruction trace:  disabled --enable--> enabled --start--> started
//                          ^                    ^  <--stop--------'
//                          '------disable-------'  (a stop is queued while connected)
//   SWO:                stopped <--> running; never together with a started instruction trace
class CTraceControl {
public:
    explicit CTraceControl(CDevice &dev) : m_dev(dev) {}

    // Session trace settings (GUI thread writes, device thread reads).
    void SetTraceSource(int source) { m_source = source; }
    int TraceSource() const { return m_source; }
    // 1, 2 or 4 pins; other values are refused (-1).
    int SetTracePortWidth(int width);
    int TracePortWidth() const { return m_portWidth; }
    // Pin 0..3; -1 for another pin.
    int SetTraceTiming(int pin, int value);
    void GetTraceTiming(int *out) const;

    // Job bodies (device thread). 0 or positive success, -1 failure, unless noted.
    int EnableSimpleInstTrace();
    int DisableSimpleInstTrace();
    int StartSimpleInstTrace();   // the library's negative code on a failed start
    int StopSimpleInstTrace();
    int FlushSimpleInstTraceBuffer();
    // PCs read (0 none); *short: fewer than asked were read.
    int ReadSimpleInstTrace(U32 numInsts, U32 *pcs);
    // Slots written; the totals of the last range read.
    int ReadSimpleTraceInstStats(U32 nRanges, const U32 *ranges, U32 bufSize, U64 *fetch, U64 *skip,
                                 U64 *totalFetch, U64 *totalSkip);
    int StartSWOTrace(U32 cpuHz, U32 swoHz, U32 portMask);
    int StopSWOTrace(U32 portMask);
    int ReadSWOTrace(int port, U32 numBytes, U8 *data);   // bytes read
    int GetCompatibleSWOSpeeds(U32 cpuHz, U32 numItems, U32 *items);   // number of speeds
    int MeasureCoreSpeed();   // Hz

    // Connect and disconnect reset what the probe forgot (device thread).
    void OnConnect();
    void OnDisconnect();

    bool IsEnabled() const { return m_enabled; }
    bool IsStarted() const { return m_started; }
    bool WasEverStarted() const { return m_everStarted; }
    bool IsSWORunning() const { return m_swoRunning; }
    bool IsTraceCacheFilled() const { return m_cacheFilled; }
    void SetTraceCacheFilled() { m_cacheFilled = true; }
    U64 MeasuredCoreHz() const { return m_coreHz; }

private:
    void ApplySimpleInstTraceConfig();
    void OnStartSimpleInstTraceFailed();
    int SourceFlagIndex() const;
    // Why an SWO start (starting) or stop is refused; empty when it may go ahead.
    QString SWORefusal(bool starting);
    bool SourceSupported();
    // Writes the reason to the message of its kind and logs it as a warning.
    void Refuse(int msgKind, const QString &reason);
    void ExecCmd(const QByteArray &cmd);

    CDeviceInternals m_dev;
    std::atomic<int> m_source{TRACE_SOURCE_NONE};
    std::atomic<int> m_portWidth{4};
    std::atomic<int> m_timing[TraceText::kNumTimings] = {TraceText::kDefaultTiming, TraceText::kDefaultTiming,
                                                         TraceText::kDefaultTiming, TraceText::kDefaultTiming};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_everStarted{false};
    std::atomic<bool> m_swoRunning{false};
    std::atomic<bool> m_cacheFilled{false};
    std::atomic<U64> m_coreHz{0};
    bool m_defaultTimingApplied = false;   // the timing last sent was all default (device thread)
    std::vector<U64> m_statBuf;            // statistics scratch, only grown (device thread)
};
