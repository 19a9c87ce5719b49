// A child process whose standard input and output are pipes to the benchmark.
#include "PipedProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

PipedProcess::~PipedProcess()
{
    // The check matters because kill with a pid of -1 would signal every process it may. waitpid
    // then reaps the child so that no zombie remains.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
}

bool PipedProcess::Start(const std::string &program, const std::vector<std::string> &args)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0)
        return false;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    // execv takes pointers to non-const characters, so argv points into these copies, which must
    // not change or go away before the call.
    std::vector<std::string> copies = args;
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // With the writing end of its own input still open, the child would never see the end of
        // that input.
        close(toChild[1]);
        close(fromChild[0]);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    close(toChild[0]);
    // While the parent held this writing end, read would not report the end of the output once the
    // child is gone.
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    return m_pid > 0;
}

bool PipedProcess::Write(const std::string &text)
{
    // A partial write counts as a failure.
    return m_in >= 0 && write(m_in, text.data(), text.size()) == ssize_t(text.size());
}

bool PipedProcess::ReadLine(std::string *line, int timeoutMs)
{
    // One deadline covers the whole call, so output arriving in pieces without a line end does not
    // extend the wait. Bytes after a line end stay in m_buffer for the next call.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            *line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p = {m_out, POLLIN, 0};
        if (m_out < 0 || left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            return false;
        char buf[512];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_buffer.append(buf, size_t(n));
    }
}
