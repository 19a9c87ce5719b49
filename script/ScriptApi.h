// The script functions of the named commands: the native side of every `__api__` prototype.
#pragma once

#include "script/ScriptInterpreter.h"

#include <QStringList>

// Each named command is also a function of the project script language with
// the command's prototype. How a function passes its arguments, what it waits
// for and which procedure it follows is one row of a table generated from
// data/script_api.tsv. Its entry checks the text parameters (they must be
// string literals of the running script), turns the arguments into the texts
// the command's handler reads, performs the command's action and, when the
// handler posted device jobs, waits until they have run and their results
// reached the listeners: a script sees the effect of one call before it makes
// the next. It returns the handler's result (its low 32 bits), or -1 when a
// text parameter is refused, the action could not run, the handler failed or
// a wait timed out. Target.GetReg and the target reads and writes go to the
// target access primitives (VApi.h) instead. Every call is written to the log
// file with its arguments and result. Thread: GUI.
namespace ScriptApi {

// The entry of an action number (the command table gives it to the records
// that have a prototype); null for a number without script function.
SCRIPT_NATIVE GetEntry(int actionId);

// Calls the script function of an action as the interpreter would, with one
// 64-bit value per declared parameter (texts as addresses inside the running
// script's arena). The function's result.
int Call(int actionId, const I64 *values, U32 count);

// True while the innermost script call in progress is that command's: its
// handler runs because a project function asked, not because of a click or
// a key pressed while the function pauses.
bool IsCalling(int actionId);

// The function a script asks after a call whose value alone cannot tell a
// failure (a target read of 0, a register that holds -1):
//   int Util.LastCallFailed (void);
// 1 when the script's previous call of a named command failed (its error is
// in the log), else 0. Registered beside the commands' functions.
extern const char *const kLastCallFailedPrototype;
SCRIPT_NATIVE GetLastCallFailedEntry();

// The identifiers of the application's colours and fonts by id, which
// Edit.Color and Edit.Font pass on (the layers above own those tables; the
// engine sets them once).
void SetColorAndFontNames(const QStringList &colors, const QStringList &fonts);

} // namespace ScriptApi
