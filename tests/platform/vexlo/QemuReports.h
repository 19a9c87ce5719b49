// gdb on QEMU as the probe tests' reference: the sample firmware run on QEMU's board, gdb's reports read back.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace TestTarget {

// True when the QEMU of the core family and gdb-multiarch were found at configure time.
bool HaveQemu(bool arm);

// Runs the sample firmware (a base name, as SamplePath takes it) on QEMU's
// board for the core family (an STM32F405 for Cortex-M, the virt machine for
// RV32 RAM builds) under gdb, with the commands; returns what follows "@@ "
// on each line gdb printed, so a command reports with printf "@@ ...\n".
// *log gets gdb's whole output.
QStringList QemuReports(const std::string &sample, bool arm, const QStringList &commands, QString *log);

// gdb commands that run to a breakpoint at the symbol.
QStringList GdbRunTo(const QString &symbol);

// "pc sp lr xpsr" (hexadecimal) before each of n instruction steps from a
// breakpoint at addr: of the connected Cortex-M target (empty when the
// breakpoint is not reached or a step fails), and of gdb's stepi on QEMU's
// board (interrupts taken while stepping when irqs; else QEMU holds them).
QStringList ArmSteps(uint32_t addr, int n);
QStringList QemuArmSteps(const std::string &sample, uint32_t addr, int n, bool irqs, QString *log);

} // namespace TestTarget
