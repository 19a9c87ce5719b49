// gdb-multiarch in one live session on QEMU: the reference of the benchmarks that step and halt.
#pragma once

#include "GdbSession.h"
#include "tests/support/GdbQemu.h"

#include <string>

// The firmware in QEMU's STM32F405 board (the sample firmware's flash and
// RAM addresses) under a gdb that has it open and is halted at main; each
// command timed by gdb's own clock, its printed stop included (what gdb's
// user waits for). Thread: the benchmark's. Owner: the benchmark.
class CQemuGdbReference {
public:
    // False (the reason printed) when QEMU or gdb did not start or did not halt at main.
    bool Start(const std::string &elf);
    // The command's milliseconds; -1 (printed) when it failed.
    double Run(const QString &command);

private:
    TestSupport::CQemuGdbServer m_qemu;
    CGdbSession m_gdb;
};
