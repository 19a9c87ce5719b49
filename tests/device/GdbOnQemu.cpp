// gdb-multiarch driving qemu-system-arm over its gdb port: the reference for the stepping tests and benchmark.
#include "tests/device/GdbOnQemu.h"

#include "tests/support/GdbQemu.h"

#include <QFileInfo>
#include <QRegularExpression>

// Drives a gdb batch against QEMU's gdb server and cuts the reported values out of gdb's text.
// GdbReports only turns an address into a location for GdbReportsFrom, which does the run. With no
// free port or no QEMU the result is empty and *log holds the reason, so check its size before
// indexing.
bool HaveGdbOnQemu()
{
    return QFileInfo(QStringLiteral(QEMU_SYSTEM_ARM)).isExecutable()
        && QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable();
}

QStringList GdbReports(const std::string &elf, U32 startAddr, const QStringList &commands, const QString &report,
                       QString *log, int timeoutMs)
{
    return GdbReportsFrom(elf, QStringLiteral("*0x%1").arg(startAddr, 0, 16), commands, report, log, nullptr,
                          timeoutMs);
}

QStringList GdbReportsFrom(const std::string &elf, const QString &location, const QStringList &commands,
                           const QString &report, QString *log, U32 *bpAddr, int timeoutMs)
{
    if (bpAddr)
        *bpAddr = 0;
    int port = TestSupport::FreeLoopbackPort();
    if (port <= 0) {
        *log = QStringLiteral("no free loopback port");
        return {};
    }
    TestSupport::CQemuGdbServer qemu;
    // Start may change port if another listener has taken it, so gdb must be given the variable as
    // Start leaves it.
    if (!qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), QString::fromStdString(elf),
                    port)) {
        *log = QStringLiteral("qemu-system-arm did not start");
        return {};
    }
    // The breakpoint is deleted once hit, or a later step through a loop could stop at it again.
    // One report follows the arrival and one each command, so 10 commands give 11 reports.
    QStringList all = {QStringLiteral("break ") + location, QStringLiteral("continue"),
                       QStringLiteral("delete"), report};
    for (const QString &c : commands)
        all << c << report;
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), QString::fromStdString(elf), port, all, timeoutMs);
    static const QRegularExpression bp(QStringLiteral("Breakpoint 1 at 0x([0-9a-f]+)"));
    if (const QRegularExpressionMatch at = bp.match(*log); bpAddr && at.hasMatch())
        *bpAddr = U32(at.captured(1).toULongLong(nullptr, 16));
    QStringList reports;
    static const QRegularExpression re(QStringLiteral("^@@ (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(*log); it.hasNext();)
        reports << it.next().captured(1).trimmed();
    return reports;
}
