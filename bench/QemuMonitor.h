// QEMU run as a reference target, its memory read through the monitor on standard input and output.
#pragma once

#include "PipedProcess.h"

#include <cstdint>
#include <string>
#include <vector>

// One QEMU process with its human monitor on pipes; killed when destroyed.
// Thread: the benchmark's.
class QemuMonitor {
public:
    // Starts the program with the arguments plus "-monitor stdio"; false when it cannot start.
    bool Start(const std::string &program, const std::vector<std::string> &args);
    // Reads a 32-bit word of the guest's physical memory; false on no answer within 2 s.
    bool ReadWord(uint32_t addr, uint32_t *value);

private:
    PipedProcess m_qemu;
};
