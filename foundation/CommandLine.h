// The command-line options record, filled once at start-up.
#pragma once

#include <QString>
#include <QStringList>

// Options of the process command line. Thread: written once by the program
// entry in the GUI thread, only read afterwards.
struct CMDLINE_OPTIONS {
    QString Device;
    QString HostIF;        // "USB" or "IP"
    QString HostIFOption;  // USB serial number or IP host
    QString TargetIF;
    QString Speed;
    QString DataFile;      // normalised path
    QString Project;       // normalised path
    QString LogFile;       // normalised path
    QString LogInterval;   // batch size of the application log file, in bytes
    QString VexloScriptFile;
    QString JTAGConfig;
    bool Debug = false;    // log to standard output
};

// The process-wide options record and the defaults it starts from.
extern CMDLINE_OPTIONS CmdLineOptions;
extern const CMDLINE_OPTIONS CmdLineDefaults;

// Fills a fresh record from the application's arguments and copies it into
// CmdLineOptions. Called once by the program entry.
void ParseCommandLine();

// Resets the record to the defaults, then applies the arguments; args[0] is the
// program path.
void ReadCommandLineOptions(CMDLINE_OPTIONS &options, const QStringList &args);
void ReadCommandLineOptions(CMDLINE_OPTIONS &options);

// The process arguments without the program path, unchanged.
QStringList GetCommandLineArgs();

// Canonical program path followed by the other arguments, joined by blanks.
QString GetCommandLineText();

// The logfile option as 8-bit text, or null when none is set. The first
// non-empty answer is kept for the life of the process. A path that does not
// fit the 512-byte buffer is refused (null) with a message on stderr.
const char *GetLogFilePath();

// Tests only: forget the kept log-file path.
void ResetLogFilePathForTest();
