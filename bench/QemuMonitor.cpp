// QEMU run as a reference target, its memory read through the monitor on standard input and output.
#include "QemuMonitor.h"

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

QemuMonitor::~QemuMonitor()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
}

bool QemuMonitor::Start(const std::string &program, const std::vector<std::string> &args)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0)
        return false;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-monitor", "stdio"});
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    return m_pid > 0;
}

bool QemuMonitor::ReadLine(std::string *line, int timeoutMs)
{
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
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            return false;
        char buf[512];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_buffer.append(buf, size_t(n));
    }
}

bool QemuMonitor::ReadWord(uint32_t addr, uint32_t *value)
{
    if (m_in < 0)
        return false;
    char cmd[64];
    const int len = std::snprintf(cmd, sizeof cmd, "xp /1wx 0x%08x\n", addr);
    if (write(m_in, cmd, size_t(len)) != len)
        return false;
    // The answer: "<address>: 0x<value>"; the prompt and echo come around it.
    std::string line;
    while (ReadLine(&line, 2000)) {
        uint64_t at = 0;
        unsigned v = 0;
        const size_t colon = line.find(": 0x");
        if (colon != std::string::npos && std::sscanf(line.c_str() + (colon < 16 ? 0 : colon - 16), "%" SCNx64 ": 0x%x", &at, &v) == 2
            && at == addr) {
            *value = v;
            return true;
        }
    }
    return false;
}
