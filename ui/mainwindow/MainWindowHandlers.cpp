// CMainWindow: the command handlers of the shell's own actions (windows, toolbars, appearance, About, exit, project).
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/DisassemblyWindow.h"

#include "ui/mainwindow/CommandChecks_p.h"
#include "ui/mainwindow/MemoryCommands.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/mainwindow/ProjectSession.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/code/SourceWindow.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/Appearance.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolBar.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/ScriptApi.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
using CommandChecks::kInvalid;
} // namespace

void CMainWindow::OnActionFileExitTriggered()
{
    // From a project function (not a key pressed while one pauses): nobody
    // is there to answer what the close would ask, from here on.
    if (ScriptApi::IsCalling(ACTION_FILE_EXIT)) {
        m_exitByScript = true;
        SetClosingUnattended(true);
    }
    // The close runs after the handler has returned: closing tears down the
    // menus and the command layer that are still running this handler.
    QTimer::singleShot(0, this, &QWidget::close);
}

void CMainWindow::OnActionHelpAboutTriggered()
{
    auto *dialog = new CAboutDialog(this);
    dialog->Init();
    connect(dialog->buttonClose, &QPushButton::released, dialog, &QDialog::close);
    dialog->exec();
    delete dialog;
}

// --- Appearance: the session's colours and fonts ----------------------------------------

namespace {
// The message of a failed Edit.Color or Edit.Font; false when it did not fail.
bool ReportAppearanceFailure(int actionId, int rc, const QStringList &args, const QString &unknownIdText)
{
    if (rc == APPEARANCE_ERR_UNKNOWN_ID)
        GuiAction::SetError(actionId, unknownIdText, Util::QuoteIfNeeded(args.value(0)));
    else if (rc != APPEARANCE_OK)
        GuiAction::SetError(actionId, kInvalid, Util::QuoteIfNeeded(args.value(1)));
    return rc != APPEARANCE_OK;
}
} // namespace

void CMainWindow::OnActionEditColorTriggered()
{
    const int id = ACTION_EDIT_COLOR;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QStringList args = GuiAction::GetArgs(id);
    int colorId = -1;
    QColor color;
    const int rc = ApplyColorCommand(args.value(0), args.value(1), &colorId, &color);
    if (ReportAppearanceFailure(id, rc, args, QStringLiteral("unknown color")))
        return;
    for (CWindow *window : GetWindowList()) {
        window->SetColor(colorId, color);
        window->Repaint();
    }
}

void CMainWindow::OnActionEditFontTriggered()
{
    const int id = ACTION_EDIT_FONT;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QStringList args = GuiAction::GetArgs(id);
    const int rc = ApplyFontCommand(args.value(0), args.value(1), nullptr, nullptr);
    if (ReportAppearanceFailure(id, rc, args, QStringLiteral("unknown font")))
        return;
    // Kinds derive from each other (the monospace kinds from the
    // application font): every window hears every kind again.
    for (CWindow *window : GetWindowList())
        HandFontsTo(window, false);
}

// --- Windows --------------------------------------------------------------------------

void CMainWindow::OnActionWindowShowTriggered()
{
    m_windowList->OnActionWindowShowTriggered();
}

void CMainWindow::OnActionWindowShowOtherTriggered()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (CWindow *window = GetWindowOfShowAction(action))
        m_windowList->RaiseWindow(window);
}

void CMainWindow::OnActionWindowShowMemoryTriggered()
{
    CWindow *window = nullptr;
    if (m_memoryCommands)
        window = m_memoryCommands->GetActiveMemoryWindow();
    m_windowList->RaiseWindow(window ? window : m_toolWindows[TOOL_WINDOW_MEMORY1]);
}

void CMainWindow::OnActionWindowShowFullScreenTriggered()
{
    const int id = ACTION_WINDOW_SHOW_FULL_SCREEN;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    // The menu action and its shortcut pass no argument: they toggle.
    bool on = !isFullScreen();
    const QString arg = GuiAction::GetArgAt(id, 0);
    if (!arg.isEmpty()) {
        bool ok = false;
        on = Util::ParseBool(arg, &ok);
        if (!ok)
            GuiAction::SetError(id, kInvalid);   // and reads as off
    }
    if (on)
        showFullScreen();
    else
        showNormal();
    activateWindow();
    // The echoed command shows the state it set.
    GuiAction::SetArgs(id, on ? QStringLiteral("1") : QStringLiteral("0"));
    UpdateActionTextWindowShowFullScreen();
}

void CMainWindow::OnActionWindowCloseTriggered()
{
    m_windowList->OnActionWindowCloseTriggered();
}

void CMainWindow::OnActionWindowSetDisplayFormatTriggered()
{
    m_windowList->OnActionWindowSetDisplayFormatTriggered();
}

void CMainWindow::OnActionWindowClearTriggered()
{
    m_windowList->OnActionWindowClearTriggered();
}

// --- The source window's View commands -------------------------------------------------

CSourceWindow *CMainWindow::GetSourceWindow() const
{
    return qobject_cast<CSourceWindow *>(m_toolWindows[TOOL_WINDOW_SOURCE]);
}

void CMainWindow::OnActionViewLineTriggered()
{
    const int id = ACTION_VIEW_LINE;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString text = GuiAction::GetArg(id);
    bool ok = false;
    I64 line = Util::ParseInt(text, 0, &ok);
    if (!ok || line < 0) {
        GuiAction::SetError(id, QStringLiteral("not a number"), Util::QuoteIfNeeded(text));
        return;
    }
    CSourceWindow *source = GetSourceWindow();
    if (!source)
        return;
    // A text ending with a line feed has an empty last row: the line
    // before it is the file's last.
    const int count = source->GetTextEditor()->GetLineCount();
    line = std::max<I64>(line, 1);
    if (line >= count)
        line = count - 1;
    activateWindow();
    source->setFocus();
    source->SelectText(int(line), 0, 0, false);
}

void CMainWindow::OnActionViewPCLineTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_VIEW_PC_LINE, 0))
        return;
    CSourceWindow *source = GetSourceWindow();
    if (!source)
        return;
    activateWindow();
    source->SelectPcLine();
}

void CMainWindow::ShowProgramEntryPointInSrcWindows()
{
    if (CSourceWindow *source = GetSourceWindow())
        source->ShowProgramEntryPoint();
    if (CDisassemblyWindow *disassembly = GetDisassemblyWindow())
        disassembly->ShowProgramEntryPoint();
}

// --- Toolbars -------------------------------------------------------------------------

void CMainWindow::OnActionToolbarShowTriggered()
{
    m_windowList->OnActionToolbarShowTriggered();
    OnTabBarUpdateTimerTimeout();
}

void CMainWindow::OnActionToolbarCloseTriggered()
{
    m_windowList->OnActionToolbarCloseTriggered();
    OnTabBarUpdateTimerTimeout();
}

void CMainWindow::ShowToolbarOfAction(QAction *pAction)
{
    // Through the commands, so that the console shows what the menu did.
    const QString title = pAction->text().remove(QLatin1Char('&'));
    (void)GuiAction::Perform(pAction->isChecked() ? ACTION_TOOLBAR_SHOW : ACTION_TOOLBAR_CLOSE, title);
}

void CMainWindow::OnActionToolbarShowFileTriggered()
{
    ShowToolbarOfAction(form.actionToolbarShowFile);
}

void CMainWindow::OnActionToolbarShowViewsTriggered()
{
    ShowToolbarOfAction(form.actionToolbarShowViews);
}

void CMainWindow::OnActionToolbarShowDebugTriggered()
{
    ShowToolbarOfAction(form.actionToolbarShowDebug);
}

void CMainWindow::OnActionToolbarShowBreakpointsTriggered()
{
    ShowToolbarOfAction(form.actionToolbarShowBreakpoints);
}

// --- Project: the project session runs these commands ------------------------------------

void CMainWindow::OnActionSetDeviceTriggered()
{
    m_projectSession->OnActionProjectSetDeviceTriggered();
}

void CMainWindow::OnActionProjectAddSvdFileTriggered()
{
    m_projectSession->OnActionProjectAddSvdFileTriggered();
}

void CMainWindow::OnActionProjectSetCorePluginTriggered()
{
    m_projectSession->OnActionProjectSetCorePluginTriggered();
}

void CMainWindow::OnActionProjectSetOSPluginTriggered()
{
    m_projectSession->OnActionProjectSetOSPluginTriggered();
}

void CMainWindow::OnActionProjSetConsoleLogFileTriggered()
{
    m_projectSession->OnActionProjectSetConsoleLogFileTriggered();
}

void CMainWindow::OnActionUtilLogTriggered()
{
    m_projectSession->OnActionUtilLogTriggered();
}

void CMainWindow::OnActionScriptExecTriggered()
{
    m_projectSession->OnActionScriptExecTriggered();
}

void CMainWindow::OnActionHelpCommandsTriggered()
{
    // The help is printed into the console: bring it to the front first.
    if (CWindow *console = GetToolWindow(TOOL_WINDOW_CONSOLE)) {
        if (CDockWindow *dock = console->GetDock()) {
            dock->show();
            dock->raise();
        }
    }
    m_projectSession->OnActionHelpCommandsTriggered();
}
