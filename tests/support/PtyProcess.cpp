// A program run on a pseudo terminal, as a user runs it in a terminal window.
#include "tests/support/PtyProcess.h"
#include "tests/support/ArgvList.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

CPtyProcess::~CPtyProcess()
{
    if (m_pid > 0 && !m_exited) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CPtyProcess::Start(const QString &program, const QStringList &args, const QString &workDir)
{
    // Everything the child needs is prepared before the fork.
    const QByteArray dir = QFile::encodeName(workDir);
    CArgvList argv(QFile::encodeName(program), args);
    m_pid = ::forkpty(&m_fd, nullptr, nullptr, nullptr);
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        if (::chdir(dir.constData()) != 0)
            ::_exit(126);
        ::execvp(argv.Data()[0], argv.Data());
        ::_exit(127);
    }
    return true;
}

bool CPtyProcess::ReadSome(int waitMs)
{
    pollfd p {m_fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return true;
    char buf[4096];
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n <= 0)
        return false;   // the terminal closed: the program ended
    m_output.append(buf, int(n));
    return true;
}

bool CPtyProcess::WaitFor(const QByteArray &text, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!m_output.contains(text)) {
        if (t.elapsed() > timeoutMs || !ReadSome(20))
            return m_output.contains(text);
    }
    return true;
}

bool CPtyProcess::WaitForExit(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!m_exited && t.elapsed() <= timeoutMs) {
        const bool open = ReadSome(20);
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_exited = true;
        if (!open && m_exited)
            break;
    }
    // What it printed last may still wait in the terminal.
    for (pollfd p {m_fd, POLLIN, 0}; m_exited && ::poll(&p, 1, 0) > 0 && ReadSome(0);) {
    }
    return m_exited;
}

void CPtyProcess::Write(const QByteArray &bytes)
{
    if (m_fd >= 0)
        (void)!::write(m_fd, bytes.constData(), size_t(bytes.size()));
}

} // namespace TestSupport
