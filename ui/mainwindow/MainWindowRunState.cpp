// CMainWindow: what follows a halt, the Halt/Continue swap while the target runs, and the semihosting notices.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/SessionControl.h"

#include "ui/framework/Appearance.h"
#include "ui/framework/Engine.h"
#include "ui/framework/StatusBar.h"

#include "core/OSPlugin.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "script/Project.h"

#include <QAction>
#include <QTimer>

void CMainWindow::ConnectRunStateNotices()
{
    CSemiHost &semihost = m_engine.Device().SemiHost();
    connect(&semihost, &CSemiHost::OperationStarted, this, &CMainWindow::OnSemihostingOperationStarted);
    connect(&semihost, &CSemiHost::OperationCompleted, this, &CMainWindow::OnSemihostingOperationCompleted);
    connect(&semihost, &CSemiHost::OperationCanceled, this, &CMainWindow::OnSemihostingOperationCanceled);
    connect(CProject::GetInstance(), &CProject::ModifiedChanged, this, &CMainWindow::OnProjectModifiedChanged);
}

void CMainWindow::OnTargetHaltedAndTOElapsed()
{
    // A halt of the initial program operation (halt events still off) is no halt of the user's.
    if (!m_engine.Device().AreHaltEventsEnabled())
        return;
    m_sessionControl->OnTargetHaltedAndTOElapsed();
    CWindow *tasks = GetPluginWindow(0);
    if (tasks && tasks->IsVisible())
        (void)OSPlugin::OnUpdate(0);
}

void CMainWindow::UpdateActionDebugHaltResume()
{
    CDevice &device = m_engine.Device();
    if (!device.isRunning() || device.IsHalted())
        return;   // halted: the general action update decides
    QAction *resume = form.actionDebugContinue;
    QAction *halt = form.actionDebugHalt;
    if (!resume || !halt)
        return;
    resume->setVisible(false);
    halt->setVisible(true);
    GuiAction::SetEnabled(resume, true, false);
    GuiAction::SetEnabled(halt, true, device.IsConnected());
}

void CMainWindow::SetBacktraceMode(bool Active)
{
    ::SetBacktraceMode(Active);
}

bool CMainWindow::IsBacktraceMode()
{
    return ::IsBacktraceMode();
}

void CMainWindow::OnToolbarUpdateTimerTimeout()
{
    UpdateActionDebugHaltResume();
    const bool backtrace = IsBacktraceMode();
    if (backtrace != m_backtraceModeSeen) {
        m_backtraceModeSeen = backtrace;
        OnBacktraceModeChanged(backtrace);
    }
}

// A request's notices come their own way, apart from the device's events: those
// of a running target's last request may arrive after its halt was shown,
// which then stays.
namespace {
bool IsHaltShown(CDevice &device, const CStatusBar *statusBar)
{
    return device.IsConnected() && device.IsHalted() && statusBar->GetStatusMessage() == QLatin1String("CPU halted");
}
} // namespace

void CMainWindow::OnSemihostingOperationStarted(U32 OpCode, U64, U64)
{
    if (IsHaltShown(m_engine.Device(), m_statusBar))
        return;
    char name[64] = {};
    (void)CSemiHost::PrintOperationName(OpCode, name, sizeof(name));
    m_statusBar->SetStatusMessage(QStringLiteral("Processing Semihosting Request ") + QString::fromLatin1(name));
}

// Every request of a target passes here, as often as the target asks: not
// logged. The handler itself reports each failure, where its cause is known.
// A target that runs on after the request is shown running again.
void CMainWindow::OnSemihostingOperationCompleted(U64)
{
    CDevice &device = m_engine.Device();
    if (IsHaltShown(device, m_statusBar))
        return;
    if (device.IsConnected() && !device.IsHalted())
        m_sessionControl->ShowRunning();
    else
        m_statusBar->SetStatusMessage(QStringLiteral("Semihosting operation completed"));
}

void CMainWindow::OnSemihostingOperationCanceled()
{
    const QString text = QStringLiteral("Semihosting operation canceled");
    (void)LogInfo(text);
    m_statusBar->SetStatusMessage(text);
}
