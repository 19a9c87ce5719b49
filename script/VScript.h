// The project script engine: the one project script of the process, its event functions and new project texts.
#pragma once

#include "foundation/Types.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The project event functions by the number the session control runs them
// with. The numbers are the session control's constants: append only.
enum USER_FUNCTIONS : int {
    UF_ON_PROJECT_LOAD = 1,
    UF_TARGET_RESET = 2,
    UF_BEFORE_TARGET_RESET = 3,
    UF_AFTER_TARGET_RESET = 4,
    UF_DEBUG_START = 5,
    UF_TARGET_CONNECT = 6,
    UF_BEFORE_TARGET_CONNECT = 7,
    UF_AFTER_TARGET_CONNECT = 8,
    UF_TARGET_DOWNLOAD = 9,
    UF_BEFORE_TARGET_DOWNLOAD = 10,
    UF_AFTER_TARGET_DOWNLOAD = 11,
    UF_BEFORE_TARGET_DISCONNECT = 12,
    UF_AFTER_TARGET_DISCONNECT = 13,
    UF_AFTER_TARGET_HALT = 14,
    UF_BEFORE_TARGET_RESUME = 15,
    UF_COUNT = 15,
};

// One project event function: its prototype ("void OnProjectLoad (void);"),
// the comment block written above it into new projects, and the commented-out
// template written in its place when nothing fills it.
struct USER_FUNCTION_INFO {
    int Id;
    QString Prototype;
    QString CommentHeader;
    QString Template;
};

// Results of VScript::CallFunction and CallUserFunction, in the order the
// checks are made. 0 is also the answer while the script is closing (nothing
// ran; the error text says so).
enum VSCRIPT_RESULT : int {
    VSCRIPT_OK = 0,
    VSCRIPT_FAILED = -1,            // no interpreter, or the function failed (see the error text)
    VSCRIPT_UNKNOWN_FUNCTION = -2,  // empty name, or the script defines no such function
    VSCRIPT_BAD_PROTOTYPE = -3,     // no name in the user function's prototype
    VSCRIPT_HAS_ERROR = -4,         // an earlier run failed; nothing runs until the next load
    VSCRIPT_MAX_LEVEL = -5,         // calls nest too deep
    VSCRIPT_TOO_MANY_PARAMS = -6,
};

// Owns the project file path, the project text (UTF-8, read in place by the
// interpreter), the interpreter's arena and instance, and the engine's error
// and call state. A text is never replaced while one of its functions runs:
// a load requested then is refused ("script is executing"), since the call
// below it on the stack would continue in the freed arena.
// Thread: GUI only, the native functions it calls included.
namespace VScript {

// Calls nest at most MAX_CALL_DEPTH + 1 deep (Script.Exec from a script).
constexpr int MAX_CALL_DEPTH = 10;
constexpr int MAX_PARAMS = 7;
// Statements and loop passes one outermost call may run before it is
// stopped with "Script step limit exceeded": a runaway loop in an event
// function would otherwise hang the GUI thread for good. A project that
// configures a session runs a few hundred; the interpreter runs about ten
// million a second, so the limit is a pause of two seconds at most. Time
// spent waiting inside commands does not count.
constexpr U64 DEFAULT_STEP_LIMIT = 20000000;
// Larger project files are refused: a project is a short script, and the
// whole text is held in memory.
constexpr qint64 MAX_PROJECT_FILE_SIZE = 16 * 1024 * 1024;

// Loading ----------------------------------------------------------------

// Loads a text into a new interpreter: 0, or -1 with the error text set.
int LoadText(const QString &text);
// Reads the file (line ends made LF) and loads it: 0 or -1.
int LoadFromDisk(const QString &path);
// Sets the project file path, loads the file and requires OnProjectLoad: 0 or -1.
int LoadFile(const QString &path);
// Whether the file would load as a project (readable, parses, every
// function body included, defines OnProjectLoad) without touching the
// loaded one: 0, or -1 with the reason in *error as GetErrorText words it.
// Runs nothing of the file.
int CheckFile(const QString &path, QString *error);
// 1 when the project file's content changed on disk and it was loaded again
// (whatever the outcome), else 0.
int ReloadIfModified();
bool IsModifiedOnDisk();
// Writes the project text to the path (CR LF line ends, through a temporary
// file that replaces the old one only when complete) and makes it the
// project file path. 0, or -1 when the file could not be written: the old
// file and the project file path are then unchanged.
int SaveAs(const QString &path);

QString GetFilePath();
void SetFilePath(const QString &path);
// The loaded project text; empty when none is loaded.
QString GetText();
// Marks the script as closing and asks a running function to stop at its next check.
void SetClosing();
bool IsExecuting();
// Who stops a running project function.
enum STOP_REASON : int {
    STOP_BY_USER,        // "Stopped by the user." (Esc)
    STOP_BY_TERMINATE,   // "Stopped by a terminate signal." (SIGINT, SIGTERM)
};
// The running project function ends at its next statement with the
// reason's error (its pauses end at once). False when no function runs.
bool StopRunningFunction(STOP_REASON reason = STOP_BY_USER);
// A stop was asked for the call that runs now.
bool IsStopRequested();

// Running -----------------------------------------------------------------

// Runs a script function. values null: without arguments (its value is lost);
// else count values (also for 0) and the value into *result (when given).
// id: the user function's id, or any other number naming the call.
int CallFunction(const QString &name, int id, int count, const I64 *values, I64 *result);
int CallUserFunction(int id);
bool HasUserFunction(int id);
// The name from the record's prototype; empty for an unknown id.
QString GetUserFunctionName(int id);
// The record of an id; null for an unknown one.
const USER_FUNCTION_INFO *GetUserFunctionInfo(int id);

// Errors ------------------------------------------------------------------

// The error for the user: white space simplified, every "." removed, and
// " at line N" when the error has a line.
QString GetErrorText();
bool HasError();

// New projects ------------------------------------------------------------

// The text of a new project whose OnProjectLoad holds the command lines.
QString CreateProjectText(const QStringList &commands);
// "  //\n  // Dialog-generated settings\n  //\n": where settings lines go.
QString GetDialogSettingsComment();

// Script API support ------------------------------------------------------

// True when the address lies inside the interpreter's arena (a string
// literal's text); otherwise "Invalid user function parameter" is logged.
bool CheckStringParam(I64 address);
// The text a text parameter addresses; null (and the error logged) for a
// value that is no string literal of the running script.
const char *GetStringParam(I64 address);

// Set-up -------------------------------------------------------------------

// Named constants of the layers above (the colour and font identifiers),
// registered into every interpreter after the script constants and system
// variables. The engine sets them once.
void SetExtraConstants(const QList<QPair<QByteArray, int>> &constants);
// The step limit of each outermost call (0: none). DEFAULT_STEP_LIMIT at start.
void SetStepLimit(U64 steps);
// Forgets the script, the path and every mark, as at program start. Refused
// (false) while a function runs.
bool Unload();

} // namespace VScript
