// gdb on QEMU as the probe tests' reference: the sample firmware run on QEMU's board, gdb's reports read back.
#include "QemuReports.h"

#include "TestTarget.h"
#include "tests/support/GdbQemu.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace TestTarget {

// Produces the same kind of state lines from two sides, QEMU under gdb and the connected target,
// so that a test can compare them entry by entry. GdbRunTo and QemuArmSteps only build gdb
// commands; QemuReports starts the server, runs them in one batch and picks out the marked lines.
// ArmSteps makes the same walk through the probe calls and needs a connected target.
bool HaveQemu(bool arm)
{
    return QFileInfo(arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32)).isExecutable()
           && QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable();
}

QStringList QemuReports(const std::string &sample, bool arm, const QStringList &commands, QString *log)
{
    int port = TestSupport::FreeLoopbackPort();
    const QString elf = QString::fromStdString(SamplePath(sample));
    TestSupport::CQemuGdbServer qemu;
    if (port <= 0 || !qemu.StartSampleBoard(arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32),
                                            arm, elf, port)) {
        *log = QStringLiteral("QEMU did not start");
        return {};
    }
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
    QStringList reports;
    // Multiline mode lets ^ and $ match at each line of the log, so gdb's own chatter between the
    // reports is passed over.
    static const QRegularExpression re(QStringLiteral("^@@ (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(*log); it.hasNext();)
        reports << it.next().captured(1).trimmed();
    return reports;
}

QStringList GdbRunTo(const QString &symbol)
{
    return {QStringLiteral("break %1").arg(symbol), QStringLiteral("continue"), QStringLiteral("delete")};
}

QStringList ArmSteps(uint32_t addr, int n)
{
    if (RunToBreakpoint(addr, true) != 0)
        return {};
    QStringList states;
    for (int i = 0; i < n; i++) {
        // Zero-padded to eight lowercase digits to equal the %08x in QemuArmSteps: 0x8000101
        // becomes "08000101".
        states << QStringLiteral("%1 %2 %3 %4")
                      .arg(Pc(true), 8, 16, QLatin1Char('0'))
                      .arg(Reg(VEXLO_ARM_SP), 8, 16, QLatin1Char('0'))
                      .arg(Reg(VEXLO_ARM_LR), 8, 16, QLatin1Char('0'))
                      .arg(Reg(VEXLO_ARM_XPSR), 8, 16, QLatin1Char('0'));
        if (VEXLOARM_Step() != 0)
            return {};
    }
    return states;
}

QStringList QemuArmSteps(const std::string &sample, uint32_t addr, int n, bool irqs, QString *log)
{
    QStringList commands = GdbRunTo(QStringLiteral("*0x%1").arg(addr, 0, 16));
    // QEMU by default masks interrupts and timers during a single step; this lifts the mask and
    // has to come before the first stepi.
    if (irqs)
        commands << QStringLiteral("maintenance packet Qqemu.sstep=0x1");
    for (int i = 0; i < n; i++)
        commands << QStringLiteral("printf \"@@ %08x %08x %08x %08x\\n\", $pc, $sp, $lr, $xpsr") << QStringLiteral("stepi");
    return QemuReports(sample, true, commands, log);
}

} // namespace TestTarget
