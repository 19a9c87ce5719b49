// gdb on a program halted in QEMU: the reference debugger of the target tests.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A loopback port that was free a moment ago; -1 when none could be had.
int FreeLoopbackPort();

// QEMU halted at reset with its gdb server on a loopback port; killed when destroyed.
class CQemuGdbServer {
public:
    ~CQemuGdbServer();
    // Starts qemu (its path) on the machine with the ELF loaded and waits
    // until its gdb server listens on the port; false when it did not start
    // or never listened (within a minute, however loaded the machine is).
    // When the port was taken meanwhile, another one is chosen into `port`.
    bool Start(const QString &qemu, const QString &machine, const QString &elf, int &port,
               const QStringList &extraArgs = {});
    // The board the sample firmware of a core is built for: an STM32F4 board
    // for Cortex-M, the virt machine without firmware for RV32 (RAM builds).
    bool StartSampleBoard(const QString &qemu, bool arm, const QString &elf, int &port, const QStringList &extraArgs = {});

private:
    QProcess m_process;
};

// Runs gdb in batch mode on the ELF connected to the port, then the
// commands, then kills the program; gdb's whole output.
QString RunGdbBatch(const QString &gdb, const QString &elf, int port, const QStringList &commands,
                    int timeoutMs = 180000);

// Whether a socket listens on the loopback port (read from the kernel's
// table, without connecting: a connection would be QEMU's one gdb client);
// with a process id, a socket of that process.
bool IsLoopbackPortListening(int port, qint64 pid = 0);

} // namespace TestSupport
