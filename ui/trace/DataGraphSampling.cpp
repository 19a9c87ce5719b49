// CDataGraphWindow: the sampling engine: expressions coming and going, starting and stopping the probe's sampling, the read and update cycles and the device events.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "device/DeviceTypes.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QComboBox>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>

namespace {

// The update cycle's state; one data graph window exists, so it is kept
// once for the process.
struct SamplingClock {
    std::function<qint64()> now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    int emptyReadCount = 0;
    qint64 lastProcess = 0;
    qint64 lastRefresh = 0;
    qint64 lastColumnFit = 0;
    qint64 lastStatus = 0;
    bool dirty = false;
};
SamplingClock &Clock()
{
    static SamplingClock clock;
    return clock;
}

// Milliseconds between two processing passes, between column fits and status signals.
constexpr qint64 kProcessMs = 10;
constexpr qint64 kColumnFitMs = 2000;
constexpr qint64 kStatusMs = 200;
// Empty reads while halted after which reading stops until the target runs again.
constexpr int kMaxEmptyReads = 10;

// Refresh interval of the page shown: Setup, Graphs, Samples.
qint64 RefreshMs(int page) { return page == 0 ? 50 : page == 1 ? 33 : 100; }

CDevice *Dev() { return DEVEVENT_GetDevice(); }

} // namespace

void CDataGraphWindow::SetClock(std::function<qint64()> clock)
{
    Clock() = SamplingClock();
    if (clock)
        Clock().now = std::move(clock);
}

bool CDataGraphWindow::IsSamplingActive() const
{
    const CDevice *dev = Dev();
    return dev && dev->IsHSSStarted();
}

// --- Expressions ------------------------------------------------------------------------------

void CDataGraphWindow::Add(QString Text) { AddExpressions({Text}); }

void CDataGraphWindow::AddExpressions(const QStringList &texts)
{
    const CDevice *dev = Dev();
    if (dev && dev->IsConnected() && !const_cast<CDevice *>(dev)->IsBgMemAccessSupported())
        CConsoleModel::Print(
            QStringLiteral("Data Graph unavailable: hardware setup does not support background memory access."),
            ::GetColor(COLOR_LOGGING_ERROR));
    QStringList kept;
    for (const QString &text : texts)
        if (setupModel->FindExpression(text) < 0)
            kept << text;
    trialsFoundNone = false;
    WithSetupCurrent([&] {
        const int before = setupModel->GetExpressionCount();
        setupModel->AddExpressions(kept);
        SyncLayout();
        ResetData();
        ResizeColumns(true);
        SetDefaultDisplayFormats(setupModel->GetExpressionCount() - before);
        emit ContentChanged();
    });
    RestartSampling();
}

void CDataGraphWindow::Remove(QString Text)
{
    if (!setupModel)
        return;
    trialsFoundNone = false;
    WithSetupCurrent([&] {
        setupModel->RemoveExpression(Text);
        SyncLayout();
        ResetData();
        ResizeColumns(true);
        emit ContentChanged();
    });
    RestartSampling();
}

void CDataGraphWindow::SetDefaultDisplayFormats(int Count)
{
    const int n = setupModel->GetExpressionCount();
    for (int row = n - 1; row >= qMax(0, n - Count); row--) {
        if (setupModel->IsFloatingPoint(row) || !setupModel->HasValue(row))
            continue;
        const U8 format = setupModel->IsAddressLike(row) ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC;
        SetItemDisplayFormat(setupSortFilter->mapFromSource(setupModel->index(row, 0)), format, false);
    }
}

void CDataGraphWindow::SyncLayout()
{
    const QAddrRanges ranges = setupModel->GetLayout();
    if (hssBuffer.GetLayout().second == ranges && hssBuffer.GetRecordSize() != 0)
        return;
    hssBuffer.SetSize(CHSSBuffer::kDefaultSize);
    hssBuffer.Clear();
    hssBuffer.SetLayout(ranges);
}

void CDataGraphWindow::Clear()
{
    ClearCurrentItem();
    ResetCurrentItem();
    ResetView();
    ResetData();
    WithSetupCurrent([&] {
        setupModel->Clear();
        CDataGraphSetupDataModel::StopSampling();
    });
    startPending = 0;
    activeExpression = -1;
    UpdateActions();
    emit ContentChanged();
}

void CDataGraphWindow::ResetData()
{
    ResetCurrentItem();
    ClearCurrentItem();
    hssBuffer.Clear();
    WithSetupCurrent([&] {
        setupModel->ResetData();
        ResetView();
    });
    hssBuffer.Clear();
    plot.bufferStartTime = plot.bufferEndTime = 0;
}

void CDataGraphWindow::OnActionResetTriggered() { ResetData(); }

// --- Starting and stopping ----------------------------------------------------------------------------

void CDataGraphWindow::RestartSampling()
{
    const CDevice *dev = Dev();
    if (dev && dev->IsHalted()) {
        startPending = 1;   // the start follows the next resume
        return;
    }
    RestartSamplingNow();
}

void CDataGraphWindow::RestartSamplingNow()
{
    ResetData();
    readTimer->stop();
    updateTimer->stop();
    if (setupModel)
        CDataGraphSetupDataModel::StopSampling();
    ResetData();
    // A start made now leaves none for the next resume.
    if (setupModel && setupModel->StartSampling())
        startPending = 0;
}

// --- The read and update cycles -------------------------------------------------------------------------

void CDataGraphWindow::OnReadTimerTimeout()
{
    // Read also while the window is behind another: the probe's buffer
    // would otherwise overflow, and what a session records would depend
    // on which tab is in front.
    CDevice *dev = Dev();
    // A trial's records have another layout than the ring's.
    if (IsTryingExpressions())
        return;
    // Each read's answer starts the next pass; a read the queue refuses has
    // none, so the pass comes again.
    if (IsEnabled() && dev && dev->IsConnected() && dev->IsHSSStarted() && dev->AreHaltEventsEnabled()
        && dev->ScheduleReadHSS() < 0)
        readTimer->start();
}

void CDataGraphWindow::OnDeviceReadHSSDone(U32 BufferSize, U32 BytesRead, const U8 *pData)
{
    SamplingClock &clock = Clock();
    const U32 n = qMin(BufferSize, BytesRead);
    if (n == 0)
        clock.emptyReadCount++;
    (void)hssBuffer.Insert(pData, n);
    const CDevice *dev = Dev();
    const bool halted = dev && dev->IsHalted();
    if ((clearEventIndex == 0 || clearEventIndex == 1) && halted && dev->GetPC() == resetPc)
        ResetData();
    if (clock.emptyReadCount > kMaxEmptyReads) {
        clock.emptyReadCount = 0;
        if (halted) {
            readTimer->stop();
            return;
        }
    }
    readTimer->start();
}

void CDataGraphWindow::OnUpdateTimerTimeout()
{
    if (!IsEnabled())
        return;
    SamplingClock &clock = Clock();
    const qint64 now = clock.now();
    // The samples go into the series while the window is hidden as well
    // (the ring would overwrite them unread); only the views wait until it
    // is shown again, with the dirty flag kept for them.
    if (now - clock.lastProcess > kProcessMs) {
        if (setupModel->ProcessSamples() > 0)
            clock.dirty = true;
        plot.bufferStartTime = setupModel->GetRecordTime(0);
        plot.bufferEndTime = GetLastRecordTime();
        clock.lastProcess = now;
    }
    if (!IsVisible())
        return;
    const int page = stackedWidget->currentIndex();
    if (now - clock.lastRefresh > RefreshMs(page)) {
        const CDevice *dev = Dev();
        if (clock.dirty || !(dev && dev->IsHalted())) {
            if (page == 1)
                RefreshPlot();   // new samples off screen move only the scroll bar
            else
                RefreshTab(page);
        }
        clock.lastRefresh = now;
        clock.dirty = false;
    }
    if (now - clock.lastColumnFit > kColumnFitMs) {
        for (int col = 1; col < GetColumnCount(); col++)
            ResizeColumn(col, false);
        clock.lastColumnFit = now;
    }
    if (now - clock.lastStatus > kStatusMs) {
        emit StatusTextChanged();
        clock.lastStatus = now;
    }
}

U64 CDataGraphWindow::GetLastRecordTime() { return setupModel->GetRecordTime(hssBuffer.GetLastIndex()); }

double CDataGraphWindow::GetSampleTime(U64 i) { return double(setupModel->GetRecordTime(i)); }

I64 CDataGraphWindow::GetSampleIndexAt(double t)
{
    if (!setupModel)
        return -1;
    U64 key = U64(qMax(0.0, t)) + setupModel->GetTimeOrigin();
    return I64(hssBuffer.FindIndex(key));
}

void CDataGraphWindow::OnComboBoxSamplingRateValueChanged(int Index)
{
    if (Index < 0 || Index >= comboBoxSampleRate->count())
        return;
    (void)GuiAction::Perform(ACTION_EDIT_SYS_VAR, QStringLiteral("VAR_HSS_SPEED"), comboBoxSampleRate->currentText());
}

// --- Device events ---------------------------------------------------------------------------------------

void CDataGraphWindow::OnDeviceConnectDone(int Mode)
{
    // The sampling of a new connection starts with its first resume, also
    // for expressions graphed while there was none.
    startPending = 1;
    CModelViewWindow::OnDeviceConnectDone(Mode);
    Repaint();
    UpdateActions();
}

void CDataGraphWindow::OnDeviceAboutToDisconnect()
{
    readTimer->stop();
    updateTimer->stop();
    CDataGraphSetupDataModel::StopSampling();
    Invalidate();
    CModelViewWindow::OnDeviceAboutToDisconnect();
}

void CDataGraphWindow::OnDeviceAboutToResume()
{
    if (!startPending)
        return;
    startPending = 0;
    // Nothing to stop and nothing to sample: the restart would do nothing
    // but reset the view. So a start put off before there were expressions
    // (halts, stops, rate changes) never matters, and a window built late,
    // which heard none of them, behaves as one built at start-up.
    if (!IsSamplingActive() && setupModel->GetLayout().isEmpty())
        return;
    ResetData();
    RestartSamplingNow();
}

void CDataGraphWindow::OnDeviceResumeDone(int ResumeMode)
{
    if (clearEventIndex == 0 && ResumeMode == 0)
        ResetData();
    if (IsSamplingActive())
        readTimer->start();
    horizontalScrollBar->setValue(horizontalScrollBar->maximum());
    CModelViewWindow::OnDeviceResumeDone(ResumeMode);
}

void CDataGraphWindow::OnDeviceStepped(U32 NewPC)
{
    if (IsSamplingActive())
        readTimer->start();
    CModelViewWindow::OnDeviceStepped(NewPC);
}

void CDataGraphWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    if (ResetMode == 3 || ResetMode == 5)
        return;   // these resets leave the data and the reset location alone
    if (ResetMode == 0)
        resetPc = NewPC;
    if (clearEventIndex == 0 || clearEventIndex == 1)
        ResetData();
    CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CDataGraphWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    // The halt drops a read still queued, and with it the answer that would
    // start the next pass: the records of the last periods before the halt
    // are read now, until the probe has none.
    if (IsSamplingActive()) {
        Clock().emptyReadCount = 0;
        readTimer->start();
    } else {
        startPending = 1;
    }
    CModelViewWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CDataGraphWindow::OnDeviceRunToSymbolDone(U32 NewPC)
{
    resetPc = NewPC;
    if (!IsSamplingActive())
        startPending = 1;
    if (clearEventIndex == 0 || clearEventIndex == 1)
        ResetData();
}

void CDataGraphWindow::OnDeviceStartHSSDone(U32, const U32 *, int, int)
{
    if (IsTryingExpressions()) {
        OnTrialAnswered(true);
        return;
    }
    trialsFoundNone = false;
    readTimer->start();
    updateTimer->start();
}

void CDataGraphWindow::OnDeviceStartHSSFailed(U32, const U32 *, int, int)
{
    if (IsTryingExpressions()) {
        OnTrialAnswered(false);
        return;
    }
    StartTrials();
}

// The probe refuses a start as a whole, without naming the range it cannot
// read; one unmapped expression must not keep the others from sampling.
void CDataGraphWindow::StartTrials()
{
    CDevice *dev = Dev();
    QList<int> rows;
    for (int i = 0; i < setupModel->GetExpressionCount(); i++)
        if (!setupModel->IsRefused(i))
            rows << i;
    if (!dev || !dev->IsConnected())
        return;   // the connection went: nothing was refused
    if (rows.size() == 1) {
        MarkRefused(rows.first());
        return;
    }
    if (rows.isEmpty() || trialsFoundNone) {
        qWarning("The probe refused to start sampling");
        return;
    }
    trialRefusals = 0;
    const int interval = CDataGraphSetupDataModel::PeriodForRate(*SysVars[VAR_HSS_SPEED].Value);
    for (int row : std::as_const(rows)) {
        QList<U32> entries;
        for (const CAddrRange &r : setupModel->GetRangesOf(row))
            entries << r.Start << r.GetEnd();
        if (entries.isEmpty() || dev->ScheduleStartHSS(U32(entries.size() / 2), entries.constData(), interval, 1) < 0)
            continue;
        startTrials << setupModel->GetExpression(row).GetText();
    }
}

void CDataGraphWindow::OnTrialAnswered(bool Accepted)
{
    const QString text = startTrials.takeFirst();
    if (!Accepted) {
        trialRefusals++;
        MarkRefused(setupModel->FindExpression(text));
    }
    if (IsTryingExpressions())
        return;
    // Each accepted alone and all refused together: trying again would loop.
    trialsFoundNone = trialRefusals == 0;
    SyncLayout();
    RestartSampling();
}

void CDataGraphWindow::MarkRefused(int Row)
{
    QStringList ranges;
    for (const CAddrRange &r : setupModel->GetRangesOf(Row))
        ranges << QStringLiteral("0x%1 (%2 bytes)").arg(r.Start, 8, 16, QLatin1Char('0')).arg(r.Size);
    const QString why = QStringLiteral("the probe cannot sample ") + ranges.join(QStringLiteral(", "));
    setupModel->SetRefused(Row, why);
    CConsoleModel::Print(QStringLiteral("Data Graph: ") + Util::QuoteText(setupModel->GetExpression(Row).GetText())
                             + QStringLiteral(" is not sampled: ") + why,
                         ::GetColor(COLOR_LOGGING_ERROR));
    emit StatusTextChanged();
}
