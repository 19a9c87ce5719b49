// CMainWindow: the command actions and both panels follow the debug state.
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/SourceWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/data/breakpoints/WatchpointWindow.h"

#include "core/Core.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/framework/Engine.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

namespace {

// An action holds an argument list once a selection or a dialog stored one,
// until GuiAction::Reset clears it.
bool HasArgList(int actionId)
{
    const QAction *action = GuiAction::GetAction(actionId);
    return action && action->data().typeId() == QMetaType::QStringList;
}

void ApplyRule(const ACTION_RULE &rule)
{
    QAction *action = GuiAction::GetAction(rule.ActionId);
    if (!action)
        return;
    if (rule.Mark != RULE_KEEP || rule.Enabled != RULE_KEEP) {
        const bool mark = rule.Mark == RULE_KEEP ? GuiAction::IsEnabled(rule.ActionId, false) : rule.Mark == RULE_ON;
        const bool enabled = rule.Enabled == RULE_KEEP ? action->isEnabled() : rule.Enabled == RULE_ON;
        GuiAction::SetEnabled(rule.ActionId, mark, enabled);
    }
    if (rule.Visible != RULE_KEEP)
        GuiAction::SetVisible(rule.ActionId, rule.Visible == RULE_ON);
}

// Command mark and enabled state of an action, when it is bound.
void EnableBound(QAction *action, bool enable)
{
    if (action && GuiAction::GetId(action) >= 0)
        GuiAction::SetEnabled(action, enable, enable);
}

// The panel's main button shows the mode's action: its icon, its status tip,
// and its tool tip with the shortcut of the panel's own command.
void ShowModeOnButton(QToolButton *button, const QAction *modeAction, int commandId)
{
    button->setIcon(modeAction->icon());
    button->setStatusTip(modeAction->statusTip());
    QString tip = modeAction->toolTip();
    const QString shortcut = GuiAction::GetShortcut(commandId);
    if (!shortcut.isEmpty())
        tip += QLatin1Char(' ')
               + Util::Parenthesize(QKeySequence(shortcut, QKeySequence::PortableText).toString(QKeySequence::PortableText));
    button->setToolTip(tip);
}

} // namespace

ACTION_STATE_INPUTS CMainWindow::ReadActionStateInputs() const
{
    ACTION_STATE_INPUTS in;
    CDevice &device = m_engine.Device();
    in.PluginLoaded = Core::IsPluginReady();
    in.Connected = device.IsConnected();
    in.Halted = in.Connected && device.IsHalted();
    if (const CSourceWindow *source = GetSourceWindow()) {
        in.HasDocuments = source->GetFileCount() > 0;
        in.ActiveDocModified = source->GetActiveFile().HasUnsavedChanges;
        for (const QString &path : source->GetFilePaths())
            in.AnyDocModified = in.AnyDocModified || source->GetFile(path).HasUnsavedChanges;
    }
    const CProject *project = CProject::GetInstance();
    in.ProjectPresent = project->IsLoaded();
    in.ProjectModified = project->IsModified();
    // Either side may hold breakpoints the other does not list: Break.ClearAll clears both.
    const CBreakpointWindow *breakpoints = CBreakpointWindow::Existing();
    in.HasBreakpoints = (breakpoints && breakpoints->GetBreakpointsModel()->rowCount() > 0) || device.GetBPCount() > 0;
    const CWatchpointWindow *watchpoints = CWatchpointWindow::Existing();
    in.HasDataBreakpoints = watchpoints && watchpoints->GetWatchpointsModel()->rowCount() > 0;
    I64 file = 0, line = 0;
    in.HasPCSrcLoc = in.Connected && device.GetSrcLocOfPC(&file, &line) && (file > 0 || line != 0);
    in.HasRecentProjects = !m_recentProjects.isEmpty();
    in.HasRecentPrograms = !m_recentPrograms.isEmpty();
    in.HasArgs = &HasArgList;
    return in;
}

void CMainWindow::UpdateActions()
{
    // The base class's constructor calls this before the form exists.
    if (!form.actionFileExit)
        return;
    if (m_resumeActionsTimer)
        m_resumeActionsTimer->stop();   // this update shows the state it waited for
    const ACTION_RULES rules = ComputeActionRules(ReadActionStateInputs());
    form.menuFileRecentProjects->setEnabled(rules.RecentProjectsMenu);
    form.menuFileRecentPrograms->setEnabled(rules.RecentProgramsMenu);
    EnableConnectControls(rules.ConnectControls);
    EnableResetControls(rules.ResetControls);
    for (const ACTION_RULE &rule : rules.Rules)
        ApplyRule(rule);
    connectPanel.buttonConnect->setVisible(rules.ConnectPanelVisible);
    connectPanel.buttonConnectMenu->setVisible(rules.ConnectPanelVisible);
    connectPanel.buttonConnect->setDown(false);
    form.menuConnect->menuAction()->setVisible(rules.ConnectPanelVisible);
    UpdateActionTextFileSave();
    UpdateActionTextWindowShowFullScreen();
}

void CMainWindow::UpdateActionTextFileSave()
{
    const CSourceWindow *source = GetSourceWindow();
    if (!source || !form.actionFileSave)
        return;
    QString text = tr("&Save");   // the form's mnemonic stays
    if (GuiAction::IsEnabled(ACTION_FILE_SAVE, false)) {
        QString name = source->GetActiveFile().FileName;
        text += QLatin1Char(' ') + name.replace(QLatin1Char('&'), QLatin1String("&&"));   // no accelerator from the name
    }
    if (form.actionFileSave->text() != text)
        form.actionFileSave->setText(text);
}

void CMainWindow::UpdateActionTextWindowShowFullScreen()
{
    const QString text = isFullScreen() ? tr("Exit Full Screen") : tr("Enter Full Screen");
    if (form.actionWindowShowFullScreen->text() != text)
        form.actionWindowShowFullScreen->setText(text);
}

void CMainWindow::EnableConnectControls(bool Enable)
{
    connectPanel.buttonConnect->setEnabled(Enable);
    connectPanel.buttonConnectMenu->setEnabled(Enable);
    // A press that started the session leaves the button drawn pressed.
    if (connectPanel.buttonConnect->isDown())
        connectPanel.buttonConnect->setDown(false);
    EnableBound(form.menuConnect->menuAction(), Enable);
    for (QAction *action : ConnectModeActions())
        EnableBound(action, Enable);
}

void CMainWindow::EnableResetControls(bool Enable)
{
    resetPanel.buttonReset->setEnabled(Enable);
    resetPanel.buttonResetMenu->setEnabled(Enable);
    EnableBound(form.menuReset->menuAction(), Enable);
    for (QAction *action : ResetModeActions())
        EnableBound(action, Enable);
}

QList<QAction *> CMainWindow::ConnectModeActions() const
{
    return {form.actionDebugDownloadReset, form.actionDebugAttach, form.actionDebugAttachHalt};
}

QList<QAction *> CMainWindow::ResetModeActions() const
{
    return {form.actionDebugResetHalt, form.actionDebugResetBreakAtSymbol, form.actionDebugResetRun};
}

bool CMainWindow::OnSysVarConnectModeChanged(int, int Value)
{
    const QList<QAction *> modes = ConnectModeActions();
    if (Value < 0 || Value >= modes.size())
        return false;
    m_connectMode = Value;
    ShowModeOnButton(connectPanel.buttonConnect, modes[Value], ACTION_DEBUG_START);
    return true;
}

bool CMainWindow::OnSysVarResetModeChanged(int, int Value)
{
    const QList<QAction *> modes = ResetModeActions();
    if (Value < 0 || Value >= modes.size())
        return false;
    m_resetMode = Value;
    ShowModeOnButton(resetPanel.buttonReset, modes[Value], ACTION_DEBUG_RESET);
    return true;
}

// --- Device events: the actions follow the debug state ---------------------------------

void CMainWindow::OnDeviceConnectDone(int Mode)
{
    CWindow::OnDeviceConnectDone(Mode);
    UpdateActions();
    UpdateWindowTitle();
    m_toolbarTimer->start();
}

void CMainWindow::OnDeviceAboutToDisconnect()
{
    CWindow::OnDeviceAboutToDisconnect();
    m_toolbarTimer->stop();
}

void CMainWindow::OnDeviceDisconnectDone()
{
    // Also a connection that went without the notice (lost, or ended by a script).
    m_toolbarTimer->stop();
    CWindow::OnDeviceDisconnectDone();
    UpdateActions();
    UpdateWindowTitle();
}

void CMainWindow::OnDeviceResumeDone(int)
{
    // The actions show the running target once it has run for a moment: a
    // halt that comes first (a step, a breakpoint close by) leaves them as
    // they were, instead of swapping Continue and Halt twice and laying out
    // the whole window each time.
    if (IsEmpty())
        Repaint();
    if (m_resumeActionsTimer)
        m_resumeActionsTimer->start();
}

void CMainWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    CWindow::OnDeviceHaltDone(NewPC, HaltReason);
    UpdateActions();
    // The code window that can show the new PC comes to the front.
    ShowHaltLocation(NewPC);
    // A breakpoint's extra actions run once the halt is shown, before anything else reacts to it.
    if (CBreakpointWindow *breakpoints = CBreakpointWindow::Existing())
        breakpoints->Book().ExecuteBPActions(NewPC);
}

void CMainWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    if (ResetMode == RM_RESET_HALT)
        m_resetPc = NewPC;
    CWindow::OnDeviceResetDone(NewPC, ResetMode);
    UpdateActions();
    // The code window that can show the new PC comes to the front.
    ShowHaltLocation(NewPC);
}

void CMainWindow::OnDeviceRunToSymbolDone(U32 NewPC)
{
    m_resetPc = NewPC;
    CWindow::OnDeviceRunToSymbolDone(NewPC);
}

void CMainWindow::OnDeviceStepped(U32 NewPC)
{
    CWindow::OnDeviceStepped(NewPC);
    UpdateActions();
    // The code window that can show the new PC comes to the front.
    ShowHaltLocation(NewPC);
}

void CMainWindow::OnDeviceSetBPsDone(U32, const U32 *)
{
    UpdateActions();
}

void CMainWindow::OnDeviceBPStateChanged()
{
    CWindow::OnDeviceBPStateChanged();
    UpdateActions();
}

void CMainWindow::OnDeviceWPStateChanged()
{
    CWindow::OnDeviceWPStateChanged();
    UpdateActions();
}

void CMainWindow::OnDeviceClearBPsDone(U32, const U32 *)
{
    UpdateActions();
}
