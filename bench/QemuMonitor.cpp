// QEMU run as a reference target, its memory read through the monitor on standard input and output.
#include "QemuMonitor.h"

#include <cinttypes>
#include <cstdio>

bool QemuMonitor::Start(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-monitor", "stdio"});
    return m_qemu.Start(program, all);
}

bool QemuMonitor::ReadWord(uint32_t addr, uint32_t *value)
{
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "xp /1wx 0x%08x\n", addr);
    if (!m_qemu.Write(cmd))
        return false;
    // The answer: "<address>: 0x<value>"; the prompt and echo come around it.
    std::string line;
    while (m_qemu.ReadLine(&line, 2000)) {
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
