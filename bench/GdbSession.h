// One live gdb-multiarch session fed commands one at a time: the reference
// of the benchmarks whose user types commands into a gdb that has the
// program open.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Each command runs as typed (gdb.execute) and is timed by gdb's own clock;
// its output is kept in a string inside gdb, so no terminal or pipe cost is
// counted on gdb's side. Thread: the benchmark's. Owner: the benchmark.
class CGdbSession {
public:
    ~CGdbSession();
    // Starts gdb (-nx -q) with the arguments and waits until it takes
    // commands (it has read the program its arguments name); false when gdb
    // is missing or did not start.
    bool Start(const QString &gdb, const QStringList &args = {});
    // Runs one command; its milliseconds by gdb's clock, -1 when it failed.
    // *text gets what it printed.
    double Run(const QString &command, QString *text = nullptr);
    // gdb's text of the last failure.
    QString LastError() const { return m_error; }

private:
    // Reads gdb's output up to a line starting with "@@"; that line without the marker.
    bool ReadReport(QByteArray *report, QByteArray *before);

    QProcess m_gdb;
    QByteArray m_pending;
    QString m_error;
};

// The path of gdb-multiarch when it is installed, else empty.
QString GdbPathOrEmpty(const char *configured);
