// The command table: one record per action, the alias and alternative-shortcut tables.
#pragma once

#include "foundation/Types.h"
#include "script/ActionIds.h"   // generated: ACTION_* numbers, GUI_ACTION_COUNT
#include "script/ScriptInterpreter.h"

#include <QList>
#include <QKeySequence>
#include <QString>

class QAction;

// Called by the script interpreter for a named command's prototype: the
// native function of an __api__ prototype.
typedef SCRIPT_NATIVE GUI_SCRIPT_ENTRY;

// One action of the command table. Everything but Action is constant; Action
// is set and cleared only by the GuiAction binding functions.
// Thread: GUI. Owner: the table (the QAction belongs to its form).
struct GUI_ACTION {
    int ActionID = ACTION_FALLBACK;
    U8 IsCommand = 0;           // the console echoes it and lists it in its help
    U8 EchoAfterRun = 0;        // the console echoes it after the handler ran
    GUI_SCRIPT_ENTRY ScriptEntry = nullptr;
    QString Shortcut;           // portable key-sequence text; one record holds " "
    QString Prototype;          // "__api__ int File.Open (const char* sFileName);"
    QString ParamNames;         // display text of the console help, not parsed
    QString HelpText;
    QString ToolTip;
    QString ObjectName;         // objectName of the QAction that binds to the record
    QAction *Action = nullptr;
    // Shortcut parsed, and the tool tip with it, made at the record's first
    // bind: a window's form binds its actions again at each constructor level.
    bool BindTextsMade = false;
    QKeySequence Key;
    QString ToolTipWithKey;
};

namespace GuiAction {

// The record of an action number: by position, falling back to a scan by
// number; the fallback record (number 341, null texts) for any number that
// names no action, negative numbers included.
const GUI_ACTION &GetRecord(int actionId);
GUI_ACTION GetInfo(int actionId);

// The number of the record with this object name, compared without case;
// -1 when there is none.
int FindByObjectName(const QString &objectName);

QString GetPrototype(int actionId);
// "File.Open" from the prototype; empty for an action without prototype.
QString GetCommandName(int actionId);
// The other name of the command from the alias table ("Watch" for Watch.Add
// and the reverse), compared without case; a null text when it has none.
QString GetAliasName(int actionId);
// The prototype with the command name replaced by the alias; null when none.
QString GetAliasPrototype(int actionId);
int GetParamCount(int actionId);
// Whether parameter index (from 0) is a text: its declaration holds "char"
// and "*". True for a number that names no action and for an unbound action,
// false beyond the declared parameters.
bool IsStringParam(int actionId, int index);

// The alternative key text of a stored shortcut ("F6" for "Ctrl+F5"); null
// when it has none. One direction only.
QString GetAltShortcut(const QString &keyText);
// Copies of the records, in number order, whose shortcut has keyText as its
// alternative: a key press of "F6" finds Debug.Halt.
QList<GUI_ACTION> FindByAltShortcut(const QString &keyText);

// The breakpoint state a Break action sets, in the device's numbering
// (0 off, 1 on, 3 disabled); 4 (unknown) for any other action.
int GetBPState(int actionId);

} // namespace GuiAction
