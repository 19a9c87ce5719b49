// A program run on a pseudo terminal, as a user runs it in a terminal window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace TestSupport {

// Starts a program whose standard input, output and error are one pseudo
// terminal, collects what it prints and types into it. Reference tools that
// treat a terminal differently from a pipe (QEMU's semihosting console
// answers "is a terminal" from the host descriptor) behave as a user sees
// them. Thread: the test's. Owner: the test; the program is killed when destroyed.
class CPtyProcess {
public:
    ~CPtyProcess();
    // False when the program could not be started.
    bool Start(const QString &program, const QStringList &args, const QString &workDir);
    // Collects output until it holds the text or the time is up; true when it does.
    bool WaitFor(const QByteArray &text, int timeoutMs);
    // Collects output until the program ends or the time is up; true when it ended.
    bool WaitForExit(int timeoutMs);
    void Write(const QByteArray &bytes);
    const QByteArray &Output() const { return m_output; }

private:
    // Reads what is there, waiting up to waitMs for the first byte; false at the end of output.
    bool ReadSome(int waitMs);

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_exited = false;
    QByteArray m_output;
};

} // namespace TestSupport
