// Command handler sets: the handlers of named commands, echoed in the console, and the "not supported" answers.
#include "script/CommandHandlers.h"

#include "script/ConsoleModel.h"
#include "script/GuiAction.h"

// Runs each command's body between two signals that the console listens to, and gives commands
// without a handler a body that only sets an error.
CCommandHandlers::CCommandHandlers(QObject *parent)
    : QObject(parent)
{
    (void)CConsoleModel::_GetSingleton()->AddCommandListener(this);   // the set has both signals
}

void CCommandHandlers::Connect(int actionId, const std::function<void()> &body, bool fallback)
{
    (void)GuiAction::ConnectHandler(actionId, this, [this, actionId, body] {
        emit ActionTriggered(GuiAction::GetAction(actionId));
        body();
        // Must follow the body: for a command not typed in the console, this signal makes the
        // console print the error the body set and then reset the action.
        emit ActionPerformed(GuiAction::GetAction(actionId));
    }, fallback);
}

CUnsupportedCommands::CUnsupportedCommands(QObject *parent)
    : CCommandHandlers(parent)
{
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        if (GuiAction::GetPrototype(id).isEmpty() || GuiAction::HasHandler(id))
            continue;
        Connect(id, [id] { GuiAction::SetError(id, QStringLiteral("not supported")); }, true);
    }
}

// Repeats the constructor's test on each call instead of keeping a list, so a command drops out
// once a real handler is connected.
QList<int> CUnsupportedCommands::Unsupported() const
{
    QList<int> ids;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        if (!GuiAction::GetPrototype(id).isEmpty() && !GuiAction::HasHandler(id))
            ids.append(id);
    }
    return ids;
}
