// CCodeProfileReader: polls the device for execution statistics or raw trace PCs and feeds the code profile counters.
#include "ui/trace/CodeProfileReader.h"

#include "core/CodeProfile.h"
#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "foundation/Format.h"

#include <QDebug>
#include <QTimer>

#include <vector>

namespace {
constexpr int kReadIntervalMs = 100;
constexpr int kIdleIntervalMs = 2147483646;   // effectively never while disconnected
constexpr int kUpdateIntervalMs = 200;
constexpr int kStreamingCapability = 2;
} // namespace

int CCodeProfileReader::s_idleTicks = 0;

CCodeProfileReader::CCodeProfileReader(const HOOKS &Hooks, QObject *pParent)
    : QObject(pParent)
    , m_hooks(Hooks)
{
    m_readTimer = new QTimer(this);
    m_readTimer->setSingleShot(true);
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(kUpdateIntervalMs);
    connect(m_readTimer, &QTimer::timeout, this, &CCodeProfileReader::OnReadTimerTimeout);
    connect(m_updateTimer, &QTimer::timeout, this, &CCodeProfileReader::OnUpdateTimerTimeout);
}

CCodeProfileReader::~CCodeProfileReader() = default;

bool CCodeProfileReader::IsActive() const
{
    return m_hooks.IsActive && m_hooks.IsActive();
}

bool CCodeProfileReader::SupportsStreaming() const
{
    CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->GetHWCapabilityFlag(kStreamingCapability);
}

bool CCodeProfileReader::IsReadTimerActive() const
{
    return m_readTimer->isActive();
}

bool CCodeProfileReader::IsUpdateTimerActive() const
{
    return m_updateTimer->isActive();
}

void CCodeProfileReader::StartReadTimer()
{
    m_dataPending = 1;
    const CDevice *dev = DEVEVENT_GetDevice();
    m_readTimer->setInterval(dev && dev->IsConnected() ? kReadIntervalMs : kIdleIntervalMs);
    m_readTimer->start();
}

void CCodeProfileReader::ReadData()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (!IsActive() || !dev || !dev->IsConnected() || !dev->IsSimpleTraceStarted())
        return;
    const QAddrRanges ranges = m_hooks.CodeRanges ? m_hooks.CodeRanges() : QAddrRanges();
    if (ranges.isEmpty())
        return;
    if (SupportsStreaming()) {
        std::vector<U32> pairs;
        pairs.reserve(size_t(ranges.size()) * 2);
        for (const CAddrRange &r : ranges) {
            pairs.push_back(r.Start);
            pairs.push_back(U32(std::min<U64>(U64(r.Start) + r.Size, 0xFFFFFFFFu)));
        }
        (void)dev->ScheduleReadSimpleTraceInstStats(U32(ranges.size()), pairs.data());
        return;
    }
    // At most one raw read is ever queued, and only a halted target has one to give.
    if (dev->IsHalted() && !dev->IsJobQueued(JT_READ_SIMPLE_TRACE))
        (void)dev->ScheduleReadSimpleInstTrace();
}

void CCodeProfileReader::OnReadTimerTimeout()
{
    ReadData();
    const CDevice *dev = DEVEVENT_GetDevice();
    if (m_dataPending == 0 && dev && dev->IsHalted()) {
        if (s_idleTicks == 3) {
            if (m_hooks.Resort)
                m_hooks.Resort();
            s_idleTicks = 1;
            m_readTimer->stop();
            return;
        }
        ++s_idleTicks;
    }
    m_readTimer->start();
}

void CCodeProfileReader::StartUpdateTimer()
{
    if (!m_updateTimer->isActive())
        m_updateTimer->start();
}

void CCodeProfileReader::OnDeviceReadInstStatsDone(U32 NumRanges, const U32 *paRanges, I32 NumEntries, U64 Total,
                                                   U64 Total2, const U64 *paExec, const U64 *paNotTaken)
{
    if (!IsActive() || !paRanges || !paExec || !paNotTaken)
        return;
    const bool isNew = Total != m_lastStatsTotal;
    m_dataPending = isNew ? 1 : 0;
    m_lastStatsTotal = Total;
    if (isNew && NumRanges > 0) {
        const U64 delivered = NumEntries > 0 ? U64(NumEntries) : 0;
        U64 offset = 0;
        for (U32 r = 0; r < NumRanges; ++r) {
            const U32 first = paRanges[2 * r], end = paRanges[2 * r + 1];
            const U32 n = end > first ? (end - first) / 2 : 0;
            if (delivered < offset + n) {
                qWarning() << "array index out of bounds ";
                break;
            }
            CodeProfile::SetInstStats(first, n, Total, Total2, paExec + offset, paNotTaken + offset);
            offset += n;
        }
    }
    StartUpdateTimer();
}

void CCodeProfileReader::OnDeviceReadInstStatsFailed(U32, const U32 *)
{
    m_dataPending = 0;
}

void CCodeProfileReader::OnDeviceReadInstTraceDone(U32 Requested, U32 Count, U32, I32, const U32 *paPCs)
{
    if (!IsActive() || SupportsStreaming())
        return;
    const U32 n = std::min(Requested, Count);
    m_dataPending = int(n);
    if (n > 0 && paPCs)
        CodeProfile::AddTracePCs(n, paPCs);
    StartUpdateTimer();
}

void CCodeProfileReader::OnDeviceReadInstTraceFailed(U32)
{
    m_dataPending = 0;
}

void CCodeProfileReader::OnUpdateTimerTimeout()
{
    if ((m_hooks.IsShown && !m_hooks.IsShown()) || CodeProfile::TotalInstCount == m_totalShown)
        return;
    QElapsedTimer took;
    took.start();
    if (m_hooks.StatusTextChanged)
        m_hooks.StatusTextChanged();
    // Fewer fetches than before only mean the counters were cleared.
    const U64 fetched = m_hooks.DataFetchCount ? m_hooks.DataFetchCount() : 0;
    if (fetched > m_dataFetchSeen)
        qWarning().noquote() << "Code profile: data address(es) were fetched.";
    if (m_hooks.UpdateCounts)
        m_hooks.UpdateCounts();
    m_dataFetchSeen = fetched;
    if (m_hooks.Resort)
        m_hooks.Resort();
    m_totalShown = CodeProfile::TotalInstCount;
    const qint64 us = took.nsecsElapsed() / 1000;
    qDebug().noquote() << "Updated code profile window in"
                       << QString::asprintf("%d:%03d ms", int(us / 1000), int(us % 1000));
    m_updateTimer->start();
}

void CCodeProfileReader::FoldRunTime()
{
    if (m_stopwatch.isValid())
        m_runTimeMs += U64(m_stopwatch.elapsed());
    m_stopwatch.invalidate();
}

U64 CCodeProfileReader::GetRunTimeMs() const
{
    return m_runTimeMs + (m_stopwatch.isValid() ? U64(m_stopwatch.elapsed()) : 0);
}

void CCodeProfileReader::OnDeviceHaltDone(U32, int)
{
    FoldRunTime();
    StartReadTimer();
}

void CCodeProfileReader::OnDeviceStepped(U32)
{
    FoldRunTime();
    StartReadTimer();
}

void CCodeProfileReader::OnDeviceResetDone(U32, int ResetMode)
{
    if (ResetMode == 3 || ResetMode == 5)
        return;
    StartReadTimer();
}

void CCodeProfileReader::OnDeviceAboutToResume()
{
    if (SupportsStreaming())
        StartReadTimer();
}

void CCodeProfileReader::OnDeviceResumeDone(int)
{
    m_stopwatch.start();
}

void CCodeProfileReader::ClearData()
{
    CDevice *dev = DEVEVENT_GetDevice();
    if (dev && dev->IsConnected())
        (void)dev->ScheduleFlushSimpleInstTraceBuffer();
    CodeProfile::Reset();
    if (m_hooks.UpdateCounts)
        m_hooks.UpdateCounts();
    m_stopwatch.invalidate();
    m_runTimeMs = 0;
    m_lastStatsTotal = 0;
    m_totalShown = 0;
    if (dev && dev->IsConnected() && !dev->IsHalted())
        m_stopwatch.start();
    StartReadTimer();
}

QString CCodeProfileReader::GetStatusText() const
{
    const U64 count = CodeProfile::TotalInstCount;
    const U64 ms = GetRunTimeMs() / 100 * 100;
    const float seconds = float(ms) / 1000.0f;
    const QString rate = seconds > 0 ? Util::FormatDec(U64(float(count) / seconds), true) : QStringLiteral("0");
    return QStringLiteral("Code Profile Instruction Count: ") + Util::FormatDec(count, true) + QStringLiteral(" in ")
         + Util::FormatDoubleGrouped(double(seconds)) + QStringLiteral("s (") + rate + QStringLiteral("/s)");
}
