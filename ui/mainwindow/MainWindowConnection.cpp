// CMainWindow: the handler slots of the target connection and trace configuration commands.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/ConnectionCommands.h"

// Passes the commands for the host and target interface, trace, SWO, semihosting and related
// settings to the connection command object, which does the work. The slots take no parameters and
// hand none on, so they hold no checks or state of their own. That object is made in
// CreateCommandHandlers, and since the pointer is used untested, no slot may run earlier. A new
// command of this group needs only another forwarding line here and its logic in the handler.
void CMainWindow::OnActionSetHostIFTriggered() { m_connectionCommands->OnSetHostIF(); }
void CMainWindow::OnActionSetTargetIFTriggered() { m_connectionCommands->OnSetTargetIF(); }
void CMainWindow::OnActionSetVexloScriptTriggered() { m_connectionCommands->OnSetVexloScript(); }
void CMainWindow::OnActionSetVexloLogFileTriggered() { m_connectionCommands->OnSetVexloLogFile(); }
void CMainWindow::OnActionProjectSetBPTypeTriggered() { m_connectionCommands->OnSetBPType(); }
void CMainWindow::OnActionSetTIFSpeedTriggered() { m_connectionCommands->OnSetTIFSpeed(); }
void CMainWindow::OnActionSetJTAGConfigTriggered() { m_connectionCommands->OnSetJTAGConfig(); }
void CMainWindow::OnActionProjectSetTraceSourceTriggered() { m_connectionCommands->OnSetTraceSource(); }
void CMainWindow::OnActionProjectSetTracePortWidthTriggered() { m_connectionCommands->OnSetTracePortWidth(); }
void CMainWindow::OnActionProjectSetTraceTimingTriggered() { m_connectionCommands->OnSetTraceTiming(); }
void CMainWindow::OnActionProjectConfigSWOTriggered() { m_connectionCommands->OnConfigSWO(); }
void CMainWindow::OnActionProjectSetSWOTriggered() { m_connectionCommands->OnSetSWO(); }
void CMainWindow::OnActionSetSemihostingTriggered() { m_connectionCommands->OnSetSemihosting(); }
void CMainWindow::OnActionConfigSemihostingTriggered() { m_connectionCommands->OnConfigSemihosting(); }
void CMainWindow::OnActionSetMBXTriggered() { m_connectionCommands->OnSetMBX(); }
void CMainWindow::OnActionAddMBXSearchRangeTriggered() { m_connectionCommands->OnAddMBXSearchRange(); }
void CMainWindow::OnActionToolsVexloSettingsTriggered() { m_connectionCommands->OnToolsVexloSettings(); }
void CMainWindow::OnActionToolsTraceSettingsTriggered() { m_connectionCommands->OnToolsTraceSettings(); }

// Unlike the slots above, this is called for its result, which is returned exactly as the handler
// gives it.
QString CMainWindow::ChooseDevice()
{
    return m_connectionCommands->ChooseDevice();
}
