// The script functions of the named commands: the native side of every `__api__` prototype.
#pragma once

#include "script/ScriptInterpreter.h"

// Each named command is also a function of the project script language with
// the command's prototype. Its entry checks the text parameters (they must be
// string literals of the running script), turns the arguments into the texts
// the command's handler reads (texts as they are, int in decimal, unsigned
// values as "0x" and hexadecimal digits), performs the command's action and
// returns the handler's result, or -1 when a text parameter is refused or the
// action could not run. Thread: GUI.
namespace ScriptApi {

// The entry of an action number (the command table gives it to the records
// that have a prototype); null for a number outside the table.
SCRIPT_NATIVE GetEntry(int actionId);

} // namespace ScriptApi
