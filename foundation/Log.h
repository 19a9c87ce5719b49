// The one log sink of the program: levels, outputs and sources of a message.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

class QFile;

// Flags of every log call: one level, the outputs it is meant for and its source.
// Values are shared with plugins and the probe library; append only.
enum MSG_INFO_FLAGS_BITS {
    MSG_INFO = 0x1,             // prefix " i  "
    MSG_WARNING = 0x2,          // prefix "[W] "
    MSG_ERROR = 0x4,            // prefix "[E] "; console error colour
    MSG_OUT_STDOUT = 0x8,
    MSG_OUT_LOGFILE = 0x10,
    MSG_OUT_CONSOLE = 0x20,
    MSG_OUT_ALL = 0x40,
    MSG_SRC_QT = 0x80,
    MSG_SRC_ELFLIB = 0x100,     // prefix "ElfLib: "
    MSG_SRC_PROBE = 0x200,      // prefix "Vexlo: "; console dark blue
    MSG_SRC_APP = 0x400,
    MSG_SRC_DEVICE = 0x800,
    MSG_SRC_CORE_PLUGIN = 0x1000,
};
typedef int MSG_INFO_FLAGS;

// Longest message; longer texts are cut.
constexpr int LOG_MSG_MAX = 2048;

// A log callback handed to procedural modules and plugin loaders.
// Result: 0 written, -1 refused or no output active.
typedef int (*LOG_CALLBACK)(const char *text, MSG_INFO_FLAGS flags);

// Writes one message to every output its flags name and that exists.
// 0 when done, -1 for a null or empty text. Thread: any.
int LogMsg(const char *text, MSG_INFO_FLAGS flags);

// Wrappers of the program's own code. LogDebug needs a log file and
// LogWarning a log file or the debug option; else they return -1.
int LogDebug(const QString &text);    // 0x411
int LogInfo(const QString &text);     // 0x441
int LogWarning(const QString &text);  // 0x41A
int LogError(const QString &text);    // 0x444

// Whether any output named by the flags is active now.
bool IsLogOutputActive(MSG_INFO_FLAGS flags);

// Qt's message handler.
void LogQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);
void InstallLogQtMessageHandler();

// Callback of the ELF/DWARF module. Flags that select no output (plain
// warnings and summaries of that module) go to standard output and log file,
// so that no failure reason is lost.
void LogElfLibMsg(const char *text, MSG_INFO_FLAGS flags);

// Callback of the core-support plugin loader and the memory-map reader.
int LogCallback(const char *text, MSG_INFO_FLAGS flags);

// The process-wide callback of the plugin loader and the memory-map reader;
// null until the main window sets it, and then they report nothing.
void SetLoaderLogCallback(LOG_CALLBACK callback);
LOG_CALLBACK GetLoaderLogCallback();

// (Re)opens application log file 0 or the console's log file 1. Only a
// regular file (or a new one) is taken: a named pipe or a device node is
// refused without blocking. Log file 0 starts empty. The console log starts
// afresh too, with CONSOLE_LOG_FIRST_LINE as its first line, but only over a
// file that holds nothing or is itself a console log (its first line says
// so): any other file is refused and kept as it is, and so is the file that
// log file 0 writes. False for a null or empty path, another index, or a
// file refused or not opened; `reason` (when given) then says why.
bool OpenLogFile(int index, const char *path, QString *reason = nullptr);

// The start of a console log's first line (the time it started follows),
// by which a file is known as a console log that may be written anew.
extern const char *const CONSOLE_LOG_FIRST_LINE;

// Closes and deletes the file object of log file 0 or 1 (nothing when none).
void CloseLogFile(int index);

// The file object at the index (null when none). Only the console window
// writes to file 1 itself; file 0 belongs to the sink.
QFile *GetLogFile(int index);

// Writes the batch still held (at exit and before a fatal message).
void LogFlush();

// The console window as the sink sees it. The console window registers itself
// once constructed; until then console output is skipped. Both calls may come
// from any thread.
class ILogConsole {
public:
    virtual ~ILogConsole() = default;
    // colour: ARGB; 0 (transparent) means the console's default text colour.
    virtual void Print(const QString &text, quint32 colour, int flags) = 0;
    virtual void PrintError(const QString &text) = 0;
};
void SetLogConsole(ILogConsole *console);

constexpr quint32 LOG_COLOUR_DEFAULT = 0x00000000;  // Qt::transparent
constexpr quint32 LOG_COLOUR_PROBE = 0xFF00008B;    // opaque dark blue

// Tests only: redirect standard output, and forget batch size, batch and files.
void LogSetStdoutForTest(FILE *stream);
void LogResetForTest();
