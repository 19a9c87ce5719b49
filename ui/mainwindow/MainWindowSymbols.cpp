// CMainWindow: the commands that put symbols and expressions into the variable windows and the data graph (Window.Add, Window.Remove, Watch.Add, Trace.Add, the watch dialog).
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/WindowList.h"

#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/Pixmaps.h"
#include "ui/trace/DataGraphWindow.h"

#include <QLabel>

namespace {

// The window a Window.Add or Window.Remove names, when it takes symbols;
// null with the command's error set otherwise.
CModelViewWindow *FindSymbolTarget(const CWindowList &windows, int id)
{
    const QStringList args = GuiAction::GetArgs(id);
    const QString name = args.value(0);
    CWindow *window = windows.GetWindowByName(name, false, true);
    if (!window) {
        GuiAction::SetError(id, QStringLiteral("unknown window"), Util::QuoteIfNeeded(name));
        return nullptr;
    }
    auto *target = qobject_cast<CModelViewWindow *>(window);
    if (!target || !target->IsContentsModifiable()) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), Util::QuoteIfNeeded(name));
        return nullptr;
    }
    if (args.value(1).isEmpty()) {
        GuiAction::SetError(id, QStringLiteral("unknown symbol"));
        return nullptr;
    }
    return target;
}

const QString kWatchWindowName = QStringLiteral("Watched Data");

// Watch.Add and Trace.Add: the expression goes to its window through Window.Add.
void AddThroughWindowAdd(int id, const QString &windowName)
{
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString expression = GuiAction::GetArg(id);
    // The console echoes the Window.Add that follows, not this command.
    GuiAction::ClearArgs(id);
    (void)GuiAction::Perform(ACTION_WINDOW_ADD, windowName, expression);
}

} // namespace

void CMainWindow::OnActionWindowAddTriggered()
{
    const int id = ACTION_WINDOW_ADD;
    if (!GuiAction::CheckParamCount(id, 2))
        return;
    CModelViewWindow *window = FindSymbolTarget(*m_windowList, id);
    if (!window)
        return;
    window->Add(GuiAction::GetArgAt(id, 1));
    if (!window->IsOpen()) {
        GuiAction::SetArgs(ACTION_WINDOW_SHOW, window->GetName());
        GuiAction::Trigger(ACTION_WINDOW_SHOW);
    }
}

void CMainWindow::OnActionWindowRemoveTriggered()
{
    const int id = ACTION_WINDOW_REMOVE;
    if (!GuiAction::CheckParamCount(id, 2))
        return;
    if (CModelViewWindow *window = FindSymbolTarget(*m_windowList, id))
        window->Remove(GuiAction::GetArgAt(id, 1));
}

void CMainWindow::OnActionWatchTriggered()
{
    AddThroughWindowAdd(ACTION_WATCH_ADD, kWatchWindowName);
}

void CMainWindow::OnActionTraceTriggered()
{
    AddThroughWindowAdd(ACTION_TRACE_ADD, CDataGraphWindow::kName);
}

void CMainWindow::OnActionWatchDialogTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_WATCH_DIALOG, 0))
        return;
    QString text;
    {
        CInputDialog dialog(this);
        dialog.SetTitle(QStringLiteral("Watch"));
        dialog.labelText->setText(QStringLiteral("Expression"));
        dialog.setWindowIcon(GetIcon(QStringLiteral("eye--plus.png")));
        text = dialog.GetText();
    }
    if (!text.isEmpty())
        (void)GuiAction::Perform(ACTION_WINDOW_ADD, kWatchWindowName, text);
}
