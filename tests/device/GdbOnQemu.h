// gdb-multiarch driving qemu-system-arm over its gdb port: the reference for the stepping tests and benchmark.
#pragma once

#include "foundation/Types.h"

#include <QString>
#include <QStringList>

#include <string>

// True when qemu-system-arm and gdb-multiarch were found at configure time.
bool HaveGdbOnQemu();

// Runs the Cortex-M firmware in QEMU on an STM32F405 board (whose flash and
// RAM lie where the sample firmware is linked) under gdb: to a breakpoint at
// startAddr, then each command. The report command runs after the run to
// the start and after each command; the result holds what follows "@@ " on
// each line gdb printed, so a report prints "@@ <values>". *log gets gdb's
// whole output. QEMU and gdb end before the call returns. Thread: any one.
QStringList GdbReports(const std::string &elf, U32 startAddr, const QStringList &commands, const QString &report,
                       QString *log, int timeoutMs = 40000);
// The same from a breakpoint at a location as gdb's break command takes it
// ("file.c:12", "*0x8000100"); where gdb put it goes to *bpAddr (0 unknown).
QStringList GdbReportsFrom(const std::string &elf, const QString &location, const QStringList &commands,
                           const QString &report, QString *log, U32 *bpAddr = nullptr, int timeoutMs = 40000);
