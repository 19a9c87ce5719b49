// The action registry: binds form QActions to the command table and runs actions by number.
#pragma once

#include "script/GuiActionTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAction;
class QObject;

// Every caller (console, script API, dialogs, handlers) runs an action the
// same way: attach the arguments, trigger the bound QAction, read back the
// result the handler stored. Handlers are the QAction's triggered slots.
// Per action the registry keeps: the arguments (the QAction's data: invalid =
// none, a text list, or the integer 0 = withdrawn), the error text (its
// whatsThis) and the command-enabled mark (a dynamic property), which is
// separate from the QAction's enabled state in menus and toolbars.
// Thread: GUI only, including every handler it triggers.
namespace GuiAction {

// Result of Trigger and Perform for a number that names no action, a disabled
// action, and a handler that reported an error without storing a result.
constexpr qint64 RESULT_FAILED = -1;

// Binding -----------------------------------------------------------------

// Binds every QAction below root whose object name matches a record (without
// case); names that match none are collected for ReportUnlinked, except the
// actions marked as a window's own.
void Link(QObject *root);
// Marks an action that a window keeps to itself, with no record in the
// command table by design: Link leaves it alone and reports nothing.
void MarkOwnAction(QAction *action);
// Binds one QAction: shortcut, status tip and tool tip ("Open document
// (Ctrl+O)") from the record; the record's earlier QAction takes the new
// one's enabled state. The last bound QAction wins. A destroyed QAction
// unbinds itself.
void Bind(int actionId, QAction *action);
void Unlink(QObject *root);
QStringList GetUnlinkedNames();
// One warning per collected name, sorted.
void ReportUnlinked();

// Creates one QAction per record below owner, named by its object name, with
// the tool tip as its text, and links them: the actions of the table before
// any form exists. Returns the number created (names already present below
// owner are skipped).
int CreateActions(QObject *owner);

// Lookups -----------------------------------------------------------------

QAction *GetAction(int actionId);
// The QAction bound to the record; when none is, one is made below owner
// (named by the record's object name, its tool tip as text), bound and
// enabled: what handlers connect to before the main window's form binds
// its own. Null for a number that names no action.
QAction *GetOrCreateAction(int actionId, QObject *owner);
// The number of a bound QAction; -1 when it was never bound or is unbound.
int GetId(const QAction *action);
// The record's shortcut while a QAction is bound, else empty.
QString GetShortcut(int actionId);
// The console text of the action with its current arguments.
QString GetCommandText(int actionId);

// Arguments ---------------------------------------------------------------

void SetArgList(int actionId, const QStringList &args);
// Stores the valid values as cleaned texts (CleanArg); always a list.
void SetArgs(int actionId, const QVariant &v0 = QVariant(), const QVariant &v1 = QVariant(),
             const QVariant &v2 = QVariant(), const QVariant &v3 = QVariant(),
             const QVariant &v4 = QVariant(), const QVariant &v5 = QVariant(),
             const QVariant &v6 = QVariant(), const QVariant &v7 = QVariant());
// Without digit-group separators (U+2008) and one enclosing pair of quotes.
QString CleanArg(const QString &text);
// The arguments as stored (a double quote inside a text is kept); empty
// without a list.
QStringList GetArgs(int actionId);
// The argument at index; empty when there are fewer.
QString GetArgAt(int actionId, int index);
// The one argument. Any other count sets "wrong parameter count" and returns
// a null text; no list at all gives an empty text and no error.
QString GetArg(int actionId);
// False (with "wrong parameter count" set) when the number of arguments is
// below minCount (-1: all declared parameters) or above the declared count;
// true when no QAction is bound.
bool CheckParamCount(int actionId, int minCount);
// Marks the run as withdrawn (the user cancelled): the console then echoes
// and prints nothing. Returns the bound QAction or null.
QAction *ClearArgs(int actionId);
bool IsWithdrawn(int actionId);
// Forgets arguments and error text; the console calls it after each run.
void Reset(int actionId);

// Errors and results ------------------------------------------------------

// "message: detail" when the action has two or more arguments and a detail,
// else the message. Also marks the run as failed: the result becomes -1
// unless the handler already stored a negative value.
void SetError(int actionId, const QString &message, const QString &detail = QString());
QString GetError(int actionId);
// The error of the action's last run, also after the console's echo of the
// run has cleared the action for the next one; empty until the run fails.
QString GetLastRunError(int actionId);
// A value stored while the run's error text is set stays a failure (-1).
void SetResult(int actionId, qint64 value);
// The result of the last run; 0 when its handler stored none.
qint64 GetResult(int actionId);
// Whether the last run's handler stored a result (or an error): what a
// command typed in the console has to show besides its echo.
bool HasResult(int actionId);

// Enabling and running ----------------------------------------------------

// gui true: the QAction's enabled state; false: the command-enabled mark.
// False when no QAction is bound.
bool IsEnabled(int actionId, bool gui);
void SetEnabled(int actionId, bool forCommands, bool inGui);
// The same for one QAction, bound or not: windows keep their own copies of
// the standard window actions, and only the last one is bound to the record.
void SetEnabled(QAction *action, bool forCommands, bool inGui);
void SetVisible(int actionId, bool visible);

// Runs the handlers of an action that is enabled for commands, whether or
// not it is enabled in its menu. 0 when triggered; -1 for a number that names
// no action (silently) or a disabled or unbound action ("<name>: Command
// disabled" goes to the notice handler). The result and error text of the
// previous run are cleared first.
int Trigger(int actionId);
// Attaches the valid values as arguments (when there is one), triggers and
// returns the handler's result; -1 when it could not run or failed. The
// argument slot is empty afterwards, whether or not a console reset it.
qint64 Perform(int actionId, const QVariant &v0 = QVariant(), const QVariant &v1 = QVariant(),
               const QVariant &v2 = QVariant(), const QVariant &v3 = QVariant(),
               const QVariant &v4 = QVariant(), const QVariant &v5 = QVariant(),
               const QVariant &v6 = QVariant(), const QVariant &v7 = QVariant());
// Performs each listed action that is enabled for commands, without
// arguments; the results of those that ran, in list order.
QList<qint64> PerformList(const QList<int> &actionIds);

// Where "Command disabled" notices go: the console installs its printer; the
// default writes to the log sink as an error. Null restores the default.
typedef void (*NOTICE_HANDLER)(const QString &text);
void SetNoticeHandler(NOTICE_HANDLER handler);

} // namespace GuiAction
