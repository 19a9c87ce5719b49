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

void CMainWindow::OnSemihostingOperationStarted(U32 OpCode, U64, U64)
{
    char name[64] = {};
    (void)CSemiHost::PrintOperationName(OpCode, name, sizeof(name));
    m_statusBar->SetStatusMessage(QStringLiteral("Processing Semihosting Request ") + QString::fromLatin1(name));
}

// Every request of a target passes here: logged for debugging only. The
// handler itself reports each failure at error level, where its cause is known.
void CMainWindow::OnSemihostingOperationCompleted(U64 ResultCode)
{
    const QString text = QStringLiteral("Semihosting operation completed");
    (void)LogDebug(text + QStringLiteral(" (result 0x%1)").arg(ResultCode, 0, 16));
    m_statusBar->SetStatusMessage(text);
}

void CMainWindow::OnSemihostingOperationCanceled()
{
    const QString text = QStringLiteral("Semihosting operation canceled");
    (void)LogInfo(text);
    m_statusBar->SetStatusMessage(text);
}
