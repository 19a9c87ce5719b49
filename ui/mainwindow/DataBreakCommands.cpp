// The handlers of the data breakpoint commands (Break.*OnData, Break.*OnSymbol, ClearAllOnData, Edit*).
#include "DataBreakCommands.h"

#include "CommandChecks_p.h"

#include "device/Device.h"
#include "script/GuiAction.h"
#include "ui/data/breakpoints/WatchpointArgs.h"
#include "ui/data/breakpoints/WatchpointWindow.h"
#include "ui/framework/WidgetStyle.h"
#include "ui/framework/WindowHost.h"

#include <QAction>

using CommandChecks::IsToolbarMarker;
using CommandChecks::kInvalid;

namespace {

// Turns the text arguments of the data breakpoint commands into WP records and passes them on as
// jobs. OnSetOnData is the common path: it parses the arguments, gathers the records to change and
// posts them in parts. The edit handlers fill in the arguments of a clear and a set command and
// run that path twice, while clearing all goes straight to the device. Arguments and errors are
// kept in GuiAction under the action id, so each step reads its input there and leaves its refusal
// there.
const QString kNoMatch = QStringLiteral("No breakpoint matches the given parameters.");
const QString kWrongCount = QStringLiteral("wrong parameter count");

} // namespace

CDataBreakCommands::CDataBreakCommands(QObject *parent, CDevice &device)
    : QObject(parent)
    , m_device(device)
{
}

// The edit command's id is not in the list, because OnEditOnSymbol calls OnSetOnData with the ids
// of the clear and set commands.
bool CDataBreakCommands::IsSymbolCommand(int actionId)
{
    return actionId == ACTION_BREAK_SET_ON_SYMBOL || actionId == ACTION_BREAK_CLEAR_ON_SYMBOL
           || actionId == ACTION_BREAK_ENABLE_ON_SYMBOL || actionId == ACTION_BREAK_DISABLE_ON_SYMBOL;
}

void CDataBreakCommands::OnSetOnData(int actionId)
{
    const QStringList args = GuiAction::GetArgs(actionId);
    const int state = GuiAction::GetBPState(actionId);
    // Only a set command opens the dialog; a marker that comes with another state goes on to the
    // parser like an ordinary argument.
    if (state == BP_STATE_ON && !args.isEmpty() && IsToolbarMarker(args.first())) {
        GuiAction::Reset(actionId);
        CWatchpointWindow::OpenWatchpointDialog(GetMainWindowWidget(), QString(), -1, false);
        return;
    }
    if (args.isEmpty()) {
        GuiAction::SetError(actionId, kWrongCount);
        return;
    }
    // A symbol command names a symbol, whatever its name looks like.
    const int form = IsSymbolCommand(actionId) ? WP_ARGS_SYMBOL : WP_ARGS_ANY;
    WP wp;
    const int r = ParseWPArgs(wp, args, form);
    if (r < 0) {
        // A negative result gives the position of the bad argument counted from one: -2 becomes
        // index 1, the second argument. An index past the end yields an empty string.
        GuiAction::SetError(actionId, kInvalid, args.value(-r - 1));
        return;
    }
    QList<WP> change;
    if (state == BP_STATE_ON) {
        wp.State = BP_STATE_ON;
        change.append(wp);
    } else {
        // Here the parsed record served only to check the arguments. The same form goes to the
        // search, so a symbol is not matched as an address.
        change = CWatchpointWindow::FindWatchpoints(args, form);
        for (WP &w : change)
            w.State = state;
    }
    if (change.isEmpty()) {
        GuiAction::SetError(actionId, kNoMatch);
        return;
    }
    // The device keeps 256: a longer match list goes in several jobs.
    for (qsizetype i = 0; i < change.size(); i += DEVICE_NUM_WPS) {
        // With 600 matches the parts hold 256, 256 and 88 records, as mid() stops at the end of
        // the list.
        const QList<WP> part = change.mid(i, DEVICE_NUM_WPS);
        // Only BP_STATE_OFF removes records; any other state is written with the record.
        const int rc = state == BP_STATE_OFF ? CWatchpointWindow::ClearWatchpointsAsync(part)
                                             : CWatchpointWindow::SetWatchpointsAsync(part);
        if (rc < 0) {
            GuiAction::SetError(actionId, CommandChecks::kNotConnected);
            return;
        }
    }
}

void CDataBreakCommands::OnClearAllOnData()
{
    const QString arg = GuiAction::GetArg(ACTION_BREAK_CLEAR_ALL_ON_DATA);
    if (IsToolbarMarker(arg)) {
        // Reset comes before the question: Trigger runs this command again, and a marker still in
        // place would ask a second time.
        GuiAction::Reset(ACTION_BREAK_CLEAR_ALL_ON_DATA);
        CWatchpointWindow *window = CWatchpointWindow::Existing();
        IWindowHost *host = window ? IWindowHost::Of(window) : nullptr;
        QAction *ask = window ? window->actionWpClearAll : GuiAction::GetAction(ACTION_BREAK_CLEAR_ALL_ON_DATA);
        if (host && host->AskClearConfirmation(ask) == IWindowHost::ANSWER_YES)
            (void)GuiAction::Trigger(ACTION_BREAK_CLEAR_ALL_ON_DATA);
        return;
    }
    if (!GuiAction::CheckParamCount(ACTION_BREAK_CLEAR_ALL_ON_DATA, -1))
        return;
    if (m_device.ScheduleClearAllWatchpoints() < 0)
        GuiAction::SetError(ACTION_BREAK_CLEAR_ALL_ON_DATA, CommandChecks::kNotConnected);
}

void CDataBreakCommands::OnEditOnData()
{
    const QStringList args = GuiAction::GetArgs(ACTION_BREAK_EDIT_ON_DATA);
    // Address and mask are enough to find the old record; the set command gets the full list.
    GuiAction::SetArgList(ACTION_BREAK_CLEAR_ON_DATA, args.mid(0, 2));
    GuiAction::SetArgList(ACTION_BREAK_SET_ON_DATA, args);
    // A missing match does not stop the set step; each command reports its own refusal.
    OnSetOnData(ACTION_BREAK_CLEAR_ON_DATA);
    // Clearing comes first, since a clear after the set could match the new record as well.
    OnSetOnData(ACTION_BREAK_SET_ON_DATA);
}

void CDataBreakCommands::OnEditOnSymbol()
{
    const QStringList args = GuiAction::GetArgs(ACTION_BREAK_EDIT_ON_SYMBOL);
    // The symbol alone finds the old record, so only the first argument goes to the clear command.
    GuiAction::SetArgList(ACTION_BREAK_CLEAR_ON_SYMBOL, args.mid(0, 1));
    GuiAction::SetArgList(ACTION_BREAK_SET_ON_SYMBOL, args);
    OnSetOnData(ACTION_BREAK_CLEAR_ON_SYMBOL);
    OnSetOnData(ACTION_BREAK_SET_ON_SYMBOL);
}
