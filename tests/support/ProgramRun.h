// The built program run as a process of its own, as a user starts it: its own home (settings), its log file, its end.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// The environment of the program started as a user starts it on the Qt
// platform named ("xcb", "offscreen"), with home and configuration folder
// (settings, recent lists) in the given folder.
QProcessEnvironment ProgramEnvironment(const QString &platform, const QString &home);

// One run of the program with its home and configuration folder (settings
// and recent lists) in the given folder and its log written to a file, every
// message at once, so the log tells how far the program came. The process is
// killed if it still runs when the object goes. Thread: GUI (of the test).
class ProgramRun {
public:
    ProgramRun(const QString &executable, const QString &home, const QString &logPath);
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    bool Start(QStringList args);
    qint64 ProcessId() const { return m_process.processId(); }
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString Log() const;
    // Waits until the log holds every marker; false when the program ended
    // or the time ran out.
    bool WaitForLog(const QStringList &markers, int timeoutMs);
    // Waits for the program to end by itself (a user closed it); its exit
    // code, -1 when it crashed or did not end in time.
    int WaitForExit(int timeoutMs);
    // Ends the program as a terminate signal does; its exit code, -1 when it
    // crashed or did not end.
    int Terminate();
    // What the program wrote to standard output and error so far.
    QByteArray Output();
    // How it ended, for a failure message: "exit code 0", "crashed".
    QString EndText() const;

private:
    QString m_executable;
    QString m_logPath;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace TestSupport
