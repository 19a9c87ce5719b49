/*
 * Starts QEMU with the firmware on a free loopback port, opens the same file in gdb, then connects
 * the two and runs to main. Later commands go through Run, which prints failures.
 */
#include "QemuGdbReference.h"

#include <cstdio>

bool CQemuGdbReference::Start(const std::string &elf)
{
    int port = TestSupport::FreeLoopbackPort();
    const QString file = QString::fromStdString(elf);
    if (port <= 0 || !m_qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), file, port)
        || !m_gdb.Start(QStringLiteral(GDB_MULTIARCH), {file})) {
        std::fprintf(stderr, "gdb on QEMU did not start\n");
        return false;
    }
    // The order matters: connect, set the breakpoint, run to it, then delete it so that later
    // commands do not stop at main again.
    for (const QString &c : {QStringLiteral("target remote localhost:%1").arg(port), QStringLiteral("break main"),
                             QStringLiteral("continue"), QStringLiteral("delete")})
        if (Run(c) < 0)
            return false;
    return true;
}

double CQemuGdbReference::Run(const QString &command)
{
    const double ms = m_gdb.Run(command);
    if (ms < 0)
        std::fprintf(stderr, "gdb: %s: %s\n", qPrintable(command), qPrintable(m_gdb.LastError()));
    return ms;
}
