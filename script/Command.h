// Command texts: names and arguments of typed commands, prototypes and echoes.
#pragma once

#include "script/GuiActionTable.h"

#include <QString>
#include <QStringList>

// Shared by the console, the registry and the project script: a command name
// followed by its arguments, either "Name (a, b);" or "Name a b". No state.
// Thread: GUI (Resolve and FormatInvocation read the bound QActions); the
// pure text functions may run anywhere.
namespace Command {

// The name before the first "(" (blanks before it skipped), or the first word
// of a text without "(". Fails (ok false, empty text) when the parenthesis
// form has no name of at least two characters.
QString GetFunctionName(const QString &text, bool *ok = nullptr);

// The arguments: between the first "(" and the last ")" split at commas, or
// after the first blank split at blanks, each trimmed. A double quote opens a
// string literal of the script language (escapes as in project scripts):
// separators inside it belong to the argument, and the quotes are removed.
// Every other character stands for itself. A lone unquoted "void" is no
// argument. ok is always true.
QStringList SplitArgs(const QString &text, bool *ok = nullptr);

// "Name (a, "b");" for the action's current arguments: text parameters as
// string literals of the script language (escaped, so that SplitArgs and the
// script lexer read the same text back), source locations as "file.c:12",
// values that name a constant by its name, frequencies in Hz; "Name();"
// without arguments; empty for an action without command name.
QString FormatInvocation(const GUI_ACTION &record);
// The same text for a prototype and the given arguments, whether or not a
// QAction is bound: what the project writes into its files.
QString FormatCommand(const QString &prototype, const QStringList &arguments);

// The action a typed command names (by command name or alias, without case),
// with the typed arguments attached to its QAction; of several actions of that
// name the one whose parameter count matches, else the one with the most
// parameters. ok false and the fallback record when no action has the name.
GUI_ACTION Resolve(const QString &text, bool *ok);

// The console's command help: a rule, an empty line, the header, a rule, then
// one row per console command bound to a QAction, sorted by name (character
// code): name, parameter names, shortcut and help text in columns at 0, 29,
// 52 and 68 (a longer text pushes the next column right).
QStringList GetHelpLines();

} // namespace Command
