// Instruction trace, execution statistics, SWO and core-speed jobs of the device thread.
#include "device/TraceControl_p.h"

#include "device/BreakpointList_p.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceState_p.h"
#include "device/ProbeInfo_p.h"
#include "device/RunControl_p.h"
#include "platform/vexlo/Vexlo.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr U32 kMaxTraceRead = 100000;
constexpr U32 kMaxSWORead = 4000;
constexpr U32 kMaxStatRangeLen = 124999998;   // bytes; longer ranges would not fit the probe's reply
constexpr U32 kStatFlags = VEXLO_STAT_ALL;
constexpr int kMaxSWOSpeeds = 10;
// These are indices for GetCapabilityFlag, not bit masks. SourceFlagIndex gives 3 for ETM and 4
// for ETB, and kCapSourceOther for any other source.
constexpr int kCapSWO = 1;
constexpr int kCapStreaming = 2;
constexpr int kCapSourceOther = 5;
constexpr U32 kCmdAnswerLen = 128;

} // namespace

namespace TraceText {

QString TraceSourceErrorText(int source)
{
    switch (source) {
    case TRACE_SOURCE_ETM: return QStringLiteral("hardware does not support tracing via trace pins");
    case TRACE_SOURCE_ETB: return QStringLiteral("hardware does not support tracing via trace buffer");
    case TRACE_SOURCE_SWO: return QStringLiteral("hardware does not support tracing via SWO");
    default: return QString();
    }
}

// Judges just the pins the width uses, so with width 2 the values 2000, 2000, 2500, 2500 still
// count as default. Any width other than 1 and 2 is judged on all four values, so timing must then
// hold four.
bool IsDefaultTraceTiming(int portWidth, const int *timing)
{
    if (timing[0] != kDefaultTiming)
        return false;
    if (portWidth == 2)
        return timing[1] == kDefaultTiming;
    if (portWidth != 1)
        return timing[1] == kDefaultTiming && timing[2] == kDefaultTiming && timing[3] == kDefaultTiming;
    return true;
}

// One value for all pins gives the short TD form. As soon as one pin in use differs, each pin in
// use is written out: 2000, 2000, 2000, 2500 at width 4 gives TD0 to TD3, the equal ones included.
QByteArray BuildTraceSampleAdjustCmd(int portWidth, const int *timing)
{
    // The clamp keeps both loops inside the four timing values. A width of 0 is treated as one
    // pin, which leaves nothing to compare and so gives the short form.
    const int pins = std::clamp(portWidth, 1, kNumTimings);
    QByteArray cmd = QByteArray(CDevice::GetVexloCmdName(VEXLO_CMD_TRACE_SAMPLE_ADJUST)) + ' ';
    bool allEqual = true;
    for (int i = 1; i < pins; ++i)
        allEqual = allEqual && timing[i] == timing[0];
    if (allEqual)
        return cmd + "TD = " + QByteArray::number(timing[0]);
    for (int i = 0; i < pins; ++i) {
        cmd += "TD" + QByteArray::number(i) + " = " + QByteArray::number(timing[i]);
        // The separator is left out after the fourth pin alone, so with two pins the text ends in
        // a space. The trimmed() at the end removes it.
        if (i < 3)
            cmd += ' ';
    }
    return cmd.trimmed();
}

// Just the digits are made upper case, the 0x prefix stays as it is: address 0x2000abcd with size
// 256 ends in "0x2000ABCD 0x100".
QByteArray BuildReadIntoTraceCacheCmd(U32 addr, U32 size)
{
    return QByteArray(CDevice::GetVexloCmdName(VEXLO_CMD_READ_INTO_TRACE_CACHE)) + " 0x" + QByteArray::number(addr, 16).toUpper() + " 0x"
           + QByteArray::number(size, 16).toUpper();
}

} // namespace TraceText

// A refused width leaves the previous one in place. An accepted one is only stored here and
// reaches the probe with the next start, through ApplySimpleInstTraceConfig.
int CTraceControl::SetTracePortWidth(int width)
{
    if (width != 1 && width != 2 && width != 4)
        return -1;
    m_portWidth = width;
    return 0;
}

// The pin is checked because it indexes m_timing, while the value is stored as given. Like the
// port width, it is sent at the next start.
int CTraceControl::SetTraceTiming(int pin, int value)
{
    if (pin < 0 || pin >= TraceText::kNumTimings)
        return -1;
    m_timing[pin] = value;
    return 0;
}

// out needs room for kNumTimings values. Each value is loaded atomically on its own, so a setter
// running on the GUI thread meanwhile can leave a mix of old and new pins.
void CTraceControl::GetTraceTiming(int *out) const
{
    for (int i = 0; i < TraceText::kNumTimings; ++i)
        out[i] = m_timing[i];
}

int CTraceControl::SourceFlagIndex() const
{
    // One load serves both comparisons, since the GUI thread may change the source between them.
    const int source = m_source;
    return source == TRACE_SOURCE_ETM ? 3 : source == TRACE_SOURCE_ETB ? 4 : kCapSourceOther;
}

bool CTraceControl::SourceSupported()
{
    return m_dev.Bps().GetCapabilityFlag(SourceFlagIndex());
}

void CTraceControl::Refuse(int msgKind, const QString &reason)
{
    m_dev.Bps().SetErrorMsg(msgKind, reason);   // logs it as a warning
}

// Callers get no result: a command that fails is logged and the set-up carries on with the next
// one.
void CTraceControl::ExecCmd(const QByteArray &cmd)
{
    char answer[kCmdAnswerLen];
    (void)m_dev.Run().ExecVexloCmd(cmd.constData(), sizeof answer, answer);   // logs success and failure
}

// m_enabled and the session's settings are kept, so a start after a reconnect needs no second
// enable.
void CTraceControl::OnConnect()
{
    m_started = false;
    m_swoRunning = false;
    m_cacheFilled = false;
}

void CTraceControl::OnDisconnect()
{
    // The probe stops both recordings when it is closed.
    m_started = false;
    m_swoRunning = false;
}

// Starts nothing itself: it records the wish and queues a start job if there is a connection. It
// returns 0 even when nothing was queued, because the flag alone lets a later start through.
int CTraceControl::EnableSimpleInstTrace()
{
    // Set before the job is queued, since StartSimpleInstTrace refuses while the flag is false.
    m_enabled = true;
    if (m_dev.State().Connected() && !m_started)
        (void)m_dev.Device().ScheduleStartSimpleInstTrace();   // a full queue is logged by the scheduler
    return 0;
}

int CTraceControl::DisableSimpleInstTrace()
{
    if (!m_enabled) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("DisableSimpleInstTrace: simple instruction trace already disabled"));
        return -1;
    }
    // Clearing the flag first does not hold up the queued stop: StopSimpleInstTrace looks at
    // m_started and not at m_enabled.
    m_enabled = false;
    if (m_dev.State().Connected())
        (void)m_dev.Device().ScheduleStopSimpleInstTrace();
    return 0;
}

// Sends port width, sample timing and trace source, in this order. It has to run before
// VEXLO_STRACE_Start, and StartSimpleInstTrace is its one caller.
void CTraceControl::ApplySimpleInstTraceConfig()
{
    const QByteArray config = QByteArray(CDevice::GetVexloCmdName(VEXLO_CMD_PORT_WIDTH)) + '='
                              + QByteArray::number(int(m_portWidth));
    (void)VEXLO_STRACE_Config(config.constData());
    int timing[TraceText::kNumTimings];
    GetTraceTiming(timing);
    const bool isDefault = TraceText::IsDefaultTraceTiming(m_portWidth, timing);
    // The timing command is left out only if the last timing sent was all default and this one is
    // too. The first start therefore sends it, and so does the change from 2500 back to 2000,
    // which would otherwise leave the old value in the probe.
    if (!m_defaultTimingApplied || !isDefault)
        ExecCmd(TraceText::BuildTraceSampleAdjustCmd(m_portWidth, timing));
    m_defaultTimingApplied = isDefault;
    // The start lets only ETM and ETB come this far, so 0 is what an ETB source sends.
    ExecCmd(QByteArray(CDevice::GetVexloCmdName(VEXLO_CMD_SELECT_TRACE_SOURCE)) + '='
            + QByteArray::number(m_source == TRACE_SOURCE_ETM ? 1 : 0));
}

// Each refusal sets a reason and falls through to the common Refuse at the end, while the branch
// that reaches the probe returns by itself. A start while already started returns 0 without
// touching the probe.
int CTraceControl::StartSimpleInstTrace()
{
    QString reason;
    const int source = m_source;
    if (!m_dev.State().Connected()) {
        reason = QStringLiteral("not connected");
    } else if (!SourceSupported()) {
        reason = TraceText::TraceSourceErrorText(source);
    } else if (m_enabled && (source == TRACE_SOURCE_ETM || source == TRACE_SOURCE_ETB)) {
        if (m_started) {
            CDeviceInternals::LogDebugMsg(QStringLiteral("StartSimpleInstTrace: trace already started"));
            return 0;
        }
        ApplySimpleInstTraceConfig();
        const int rc = VEXLO_STRACE_Start();
        if (rc >= 0) {
            m_started = true;
            // Never cleared again in this class: it lets FlushSimpleInstTraceBuffer work after the
            // trace was stopped.
            m_everStarted = true;
            return 0;
        }
        (void)VEXLO_STRACE_Stop(VEXLO_STRACE_STOP_PINS);
        OnStartSimpleInstTraceFailed();
        return rc;
    } else {
        // Also reached with tracing enabled when the source is neither ETM nor ETB.
        reason = QStringLiteral("instruction tracing disabled");
    }
    Refuse(DEVICE_ERR_INST_TRACE, reason);
    return -1;
}

// Takes a failed start as proof that the hardware cannot trace from this source. With the flag
// cleared, SourceSupported turns later starts, stops and flushes away before they reach the probe.
void CTraceControl::OnStartSimpleInstTraceFailed()
{
    const int idx = SourceFlagIndex();
    // With the flag already clear there is nothing new to report, so callbacks and message are
    // skipped.
    if (!m_dev.Bps().GetCapabilityFlag(idx))
        return;
    // Both flags are cleared before the callbacks run, so a listener that queries them sees the
    // new state.
    m_dev.Bps().ClearCapabilityFlag(idx);
    m_dev.Bps().ClearCapabilityFlag(kCapSourceOther);
    (void)DeviceCallbacks::InstTraceStartFailed(idx, 0);
    (void)DeviceCallbacks::InstTraceStartFailed(kCapSourceOther, 0);
    Refuse(DEVICE_ERR_INST_TRACE, TraceText::TraceSourceErrorText(m_source));
}

int CTraceControl::StopSimpleInstTrace()
{
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StopSimpleInstTrace: not connected"));
        return -1;
    }
    if (!SourceSupported()) {
        Refuse(DEVICE_ERR_INST_TRACE, TraceText::TraceSourceErrorText(m_source));
        return -1;
    }
    if (!m_started) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("StopSimpleInstTrace: instruction trace not started"));
        return -1;
    }
    // Returns before the probe is called and leaves m_started set; OnConnect and OnDisconnect
    // clear it.
    if (m_dev.State().ConnectionLost())
        return -1;
    const int rc = VEXLO_STRACE_Stop(m_source == TRACE_SOURCE_SWO ? VEXLO_STRACE_STOP_SWO : VEXLO_STRACE_STOP_PINS);
    // Cleared even when the library call failed, so a new start is not taken for a repeated one
    // and SWO is no longer blocked by m_started.
    m_started = false;
    return rc < 0 ? rc : 0;
}

// Empties the recording and leaves the trace running or stopped as it was found. It asks for a
// trace that was started at some time, not for one running now.
int CTraceControl::FlushSimpleInstTraceBuffer()
{
    if (!m_dev.State().Connected())
        return -1;
    if (!SourceSupported()) {
        Refuse(DEVICE_ERR_INST_TRACE, TraceText::TraceSourceErrorText(m_source));
        return -1;
    }
    if (m_source == TRACE_SOURCE_SWO) {
        Refuse(DEVICE_ERR_INST_TRACE, QStringLiteral("Instruction trace cannot be used while SWO trace is active"));
        return -1;
    }
    if (!m_everStarted)
        return -1;
    // A stop followed by a start discards what was recorded.
    int rc = VEXLO_STRACE_Stop(VEXLO_STRACE_STOP_PINS);
    const int startRc = VEXLO_STRACE_Start();
    if (m_started)
        return startRc < 0 ? -1 : 0;
    // The trace was stopped before the flush, so the start that discarded the data has to be
    // undone.
    rc = VEXLO_STRACE_Stop(VEXLO_STRACE_STOP_PINS);
    return rc < 0 ? -1 : 0;
}

// pcs needs room for numInsts entries. Besides a started and enabled trace the read needs a halted
// target. Nothing recorded is a success with 0, not a failure.
int CTraceControl::ReadSimpleInstTrace(U32 numInsts, U32 *pcs)
{
    if (!pcs)
        return -1;
    if (numInsts < 1 || numInsts > kMaxTraceRead) {
        Refuse(DEVICE_ERR_INST_TRACE, QStringLiteral("Invalid read size"));
        return -1;
    }
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return -1;
    if (!m_started) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSimpleInstTrace: instruction trace not started"));
        return -1;
    }
    if (!SourceSupported()) {
        m_dev.Bps().SetErrorMsg(DEVICE_ERR_INST_TRACE, TraceText::TraceSourceErrorText(m_source));
        return -1;
    }
    if (!m_enabled) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSimpleInstTrace: instruction trace disabled"));
        return -1;
    }
    if (!s.Halted()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSimpleInstTrace: target not halted"));
        return -1;
    }
    const int n = VEXLO_STRACE_Read(pcs, numInsts);
    if (n == 0)
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSimpleInstTrace: 0 instructions read"));
    if (n < 0) {
        Refuse(DEVICE_ERR_INST_TRACE, QStringLiteral("VEXLO API call failed"));
        return -1;
    }
    // Keeps the count within the caller's buffer should the library report more than was asked
    // for. numInsts is at most 100000 here, so it fits an int.
    return std::min(n, int(numInsts));
}

// ranges holds nRanges pairs of start and exclusive end. Results are packed one after another into
// fetch and skip, and a range that is passed over leaves no gap, so slots match the ranges by
// position only if none was passed over. The totals are optional and zeroed first, so they read 0
// after a refusal too.
int CTraceControl::ReadSimpleTraceInstStats(U32 nRanges, const U32 *ranges, U32 bufSize, U64 *fetch, U64 *skip,
                                            U64 *totalFetch, U64 *totalSkip)
{
    if (totalFetch)
        *totalFetch = 0;
    if (totalSkip)
        *totalSkip = 0;
    if (!ranges || !fetch || !skip)
        return -1;
    if (nRanges == 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadSimpleInstTraceInstStats: invalid request size"));
        return -1;
    }
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSimpleInstTraceInstStats: not connected"));
        return -1;
    }
    if (!m_started) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSimpleInstTraceInstStats: instruction trace not started"));
        return -1;
    }
    if (!m_dev.Bps().GetCapabilityFlag(kCapStreaming)) {
        Refuse(DEVICE_ERR_STREAMING_TRACE, QStringLiteral("hardware does not support streaming trace"));
        return -1;
    }
    U32 written = 0;
    U64 lastFetch = 0, lastSkip = 0;
    for (U32 r = 0; r < nRanges; ++r) {
        const U32 start = ranges[2 * r], end = ranges[2 * r + 1];
        // An inverted range wraps to a huge length and is refused by the limit below.
        const U32 len = end - start;
        // A range needs at least two bytes to yield one slot, so empty and one-byte ranges are
        // passed over without a message.
        if (start == 0xFFFFFFFFu || end <= start || len <= 1)
            continue;
        if (len >= kMaxStatRangeLen) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("LTRACE read request exceeds buffer size limit @ %1 to %2")
                                             .arg(start, 0, 16).arg(QString::number(end, 16).toUpper()));
            continue;
        }
        // One slot covers two bytes. The reply holds n fetch counts, their total, n skip counts
        // and their total. For 0x08000000 to 0x08000010 that is n = 8 and 18 items: fetches at 0
        // to 7, their total at 8, skips at 9 to 16, their total at 17.
        U32 n = len >> 1;
        const size_t items = 2 * size_t(n) + 2;
        if (m_statBuf.size() < items)
            m_statBuf.resize(items);
        // The buffer is reused between ranges and calls, so counts of an earlier range would show
        // wherever the reply leaves items unwritten.
        std::fill(m_statBuf.begin(), m_statBuf.begin() + items, 0);
        const int f = VEXLO_STRACE_GetInstStats(m_statBuf.data(), start, U32(items), 8, kStatFlags);
        if (f < 0) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("ReadSimpleInstTraceInstStats: statistics of 0x%1 not read")
                                             .arg(start, 8, 16, QLatin1Char('0')));
            continue;
        }
        // A shorter reply is laid out for the number of slots it holds.
        if (f > 0)
            n = std::min(n, U32(std::max(f / 2 - 1, 0)));
        const U32 itemsN = n;
        // Added in 64 bits so the sum cannot wrap. Running out of room ends the whole loop, but
        // what earlier ranges wrote is kept and returned.
        if (U64(written) + n >= bufSize) {
            CDeviceInternals::LogWarnMsg(QStringLiteral("request exceeds output buffer size"));
            break;
        }
        memcpy(fetch + written, m_statBuf.data(), size_t(n) * 8);
        memcpy(skip + written, m_statBuf.data() + itemsN + 1, size_t(n) * 8);
        lastFetch = m_statBuf[itemsN];
        lastSkip = m_statBuf[2 * size_t(itemsN) + 1];
        written += n;
    }
    if (totalFetch)
        *totalFetch = lastFetch;
    if (totalSkip)
        *totalSkip = lastSkip;
    return int(written);
}

// Start and stop share their checks but for the second: a start needs the
// SWD interface, a stop a connection that still stands.
QString CTraceControl::SWORefusal(bool starting)
{
    CDeviceState &s = m_dev.State();
    if (!s.Connected())
        return QStringLiteral("not connected");
    if (starting && m_dev.Config().TargetIF != TIF_SWD)
        return QStringLiteral("target interface not set to SWD");
    if (!starting && s.ConnectionLost())
        return QStringLiteral("connection lost");
    if (!m_dev.Bps().GetCapabilityFlag(kCapSWO))
        return QStringLiteral("SWO trace not supported");
    if (m_started)
        return QStringLiteral("SWO trace cannot be used in conjunction with instruction trace");
    return {};
}

// Turns all ports off and flushes first, then settles the clock, then the speed that depends on
// it, and enables the target last. Zero for cpuHz means the measured clock, zero for swoHz the
// first compatible speed.
int CTraceControl::StartSWOTrace(U32 cpuHz, U32 swoHz, U32 portMask)
{
    if (const QString reason = SWORefusal(true); !reason.isEmpty()) {
        Refuse(DEVICE_ERR_SWO, reason);
        return -1;
    }
    if (VEXLOARM_SWO_DisableTarget(0xFFFFFFFFu) < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("VEXLOARM_SWO_DisableTarget: Vexlo API call failed"));
        return -1;
    }
    if (VEXLOARM_SWO_Control(VEXLO_SWO_CMD_FLUSH, nullptr) < 0)
        return -1;
    // A start can overtake the background measurement that was to give it the
    // clock: it measures for itself rather than fail.
    if (cpuHz == 0 && m_coreHz.load() == 0 && m_dev.State().Halted())
        (void)MeasureCoreSpeed();
    // Held in 64 bits so that a measured value too large for the library is refused below, not cut
    // off by the cast. It is still 0 if nothing was measured, for example because the target was
    // running.
    const U64 clock = cpuHz ? cpuHz : m_coreHz.load();
    if (clock == 0 || clock > 0xFFFFFFFFu) {
        Refuse(DEVICE_ERR_SWO, QStringLiteral("SWO trace cannot be started: invalid core frequency"));
        return -1;
    }
    U32 speed = swoHz;
    if (speed == 0) {
        U32 speeds[kMaxSWOSpeeds] = {};
        if (GetCompatibleSWOSpeeds(U32(clock), kMaxSWOSpeeds, speeds) < 1)
            return -1;   // logged there
        speed = speeds[0];
    }
    if (VEXLOARM_SWO_EnableTarget(U32(clock), speed, VEXLO_SWO_MODE_UART, portMask) < 0) {
        Refuse(DEVICE_ERR_SWO, QStringLiteral("Vexlo API call failed"));
        return -1;
    }
    m_swoRunning = true;
    return 0;
}

// Does not ask whether SWO is running, so a stop without a start still reaches the probe. If the
// probe call fails, m_swoRunning keeps its value.
int CTraceControl::StopSWOTrace(U32 portMask)
{
    if (const QString reason = SWORefusal(false); !reason.isEmpty()) {
        Refuse(DEVICE_ERR_SWO, reason);
        return -1;
    }
    if (VEXLOARM_SWO_DisableTarget(portMask) < 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("VEXLOARM_SWO_DisableTarget: Vexlo API call failed."));
        return -1;
    }
    m_swoRunning = false;
    return 0;
}

int CTraceControl::ReadSWOTrace(int port, U32 numBytes, U8 *data)
{
    if (!data) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadSWOTrace: invalid data buffer"));
        return -1;
    }
    if (numBytes == 0 || numBytes > kMaxSWORead) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("ReadSWOTrace: invalid read request size"));
        return -1;
    }
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSWOTrace: not connected."));
        return -1;
    }
    if (!m_dev.Bps().GetCapabilityFlag(kCapSWO)) {
        Refuse(DEVICE_ERR_SWO, QStringLiteral("SWO trace not supported"));
        return -1;
    }
    if (!m_swoRunning) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSWOTrace: SWO trace not started"));
        return -1;
    }
    if (m_started) {
        Refuse(DEVICE_ERR_SWO, QStringLiteral("SWO trace cannot be used in conjunction with instruction trace"));
        return -1;
    }
    int n = VEXLOARM_SWO_ReadStimulus(port, data, numBytes);
    if (n < 0)
        return -1;
    // Limited before the flush, so that no more bytes are dropped from the probe than the caller
    // was given.
    n = std::min(n, int(numBytes));
    if (n != 0) {
        U32 count = U32(n);
        (void)VEXLOARM_SWO_Control(VEXLO_SWO_CMD_FLUSH, &count);   // what was read leaves the probe
    } else {
        CDeviceInternals::LogDebugMsg(QStringLiteral("ReadSWOTrace: 0 bytes read"));
    }
    return n;
}

// Zero for cpuHz means the last measured clock. The result is the number of entries filled in
// items, at least 1 on success.
int CTraceControl::GetCompatibleSWOSpeeds(U32 cpuHz, U32 numItems, U32 *items)
{
    const U64 clock = cpuHz ? cpuHz : m_coreHz.load();
    if (!items || numItems == 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("GetCompatibleSWOFreqs: invalid input buffer"));
        return -1;
    }
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("GetCompatibleSWOFreqs: not connected"));
        return -1;
    }
    if (!m_dev.Bps().GetCapabilityFlag(kCapSWO)) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("GetCompatibleSWOFreqs: SWO not supported"));
        return -1;
    }
    // A clock that is 0 or beyond 32 bits skips the library call and ends in the same warning as
    // an empty answer.
    const int n = clock == 0 || clock > 0xFFFFFFFFu ? 0 : VEXLOARM_SWO_GetCompatibleSpeeds(U32(clock), 0, items, numItems);
    if (n <= 0) {
        CDeviceInternals::LogWarnMsg(QStringLiteral("Could not find compatible SWO frequencies for CPU clock given."));
        return -1;
    }
    return std::min(n, int(numItems));
}

// Keeps the result in m_coreHz, where StartSWOTrace and GetCompatibleSWOSpeeds find it when they
// are given no clock. A failed measurement leaves the previous value there.
int CTraceControl::MeasureCoreSpeed()
{
    // Signed and 64 bits wide, so a negative value can mark a missing address beside the full
    // 32-bit range.
    const I64 ram = m_dev.Info().RamAddr();
    if (ram < 0) {
        Refuse(DEVICE_ERR_SWO, QStringLiteral("MeasureCoreSpeed: invalid RAM address"));
        return -1;
    }
    if (!m_dev.State().Connected()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("MeasureCoreSpeed: not connected"));
        return -1;
    }
    if (!m_dev.State().Halted()) {
        CDeviceInternals::LogDebugMsg(QStringLiteral("MeasureCoreSpeed: not halted"));
        return -1;
    }
    // RAM address 0 is not measured with: it gives 0 Hz and is reported as an undetermined
    // frequency, not as an invalid address.
    const int hz = ram != 0 ? VEXLOARM_MeasureCPUSpeedEx(U32(ram), 1, 1) : 0;
    if (hz <= 0) {
        Refuse(DEVICE_ERR_SWO, QStringLiteral("could not determine core frequency"));
        return -1;
    }
    CDeviceInternals::LogDebugMsg(QStringLiteral("Core speed measured at %1 Hz").arg(hz));
    m_coreHz = U64(hz);
    return hz;
}
