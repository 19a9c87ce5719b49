// CMainWindow: the instruction trace window's View command.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/WindowList.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"
#include "ui/trace/InstrTraceWindow.h"

// Takes one argument, the index of a traced instruction, and brings the trace window forward with
// that entry selected; text that is not a number sets the command's error and leaves the windows
// as they are.
void CMainWindow::OnActionViewInstrTraceTriggered()
{
    const int id = ACTION_VIEW_INSTR_TRACE;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString text = GuiAction::GetArg(id);
    bool ok = false;
    const I64 index = Util::ParseInt(text, 0, &ok);
    if (!ok) {
        GuiAction::SetError(id, QStringLiteral("not a number"), Util::QuoteIfNeeded(text));
        return;
    }
    // Read straight from the array, not through GetToolWindow, so the command never builds the
    // window: before the start-up slot or a layout has made it, the command ends without an error.
    auto *trace = qobject_cast<CInstrTraceWindow *>(m_toolWindows[TOOL_WINDOW_INSTR_TRACE]);
    if (!trace)
        return;
    activateWindow();
    m_windowList->RaiseWindow(trace);
    trace->SelectInst(index);
}
