// Conditional breakpoints with skip counts stop where gdb's condition and ignore stop on the same program in QEMU.
#include "tests/ui/data/BreakpointBookTarget.h"

#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <map>

#include <gtest/gtest.h>

using TestSupport::SampleFirmware;

namespace {

QString QemuOf(const SampleFirmware &fw)
{
    return fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
}

// One way of stopping: our breakpoint's condition and skip count, and the gdb
// commands that stop at the same hits (set after "break" made breakpoint 1,
// and between the stops).
struct StopCase {
    const char *name;
    const char *condition;
    int skip;
    QStringList gdbSetup;
    QStringList gdbBetween;   // before each continue
};

// gdb's values of g_passes at the stops, and its breakpoint address.
QList<U32> GdbStops(const SampleFirmware &fw, const QString &elf, int line, const StopCase &c, int stops, U32 *bpAddr,
                    QString *log)
{
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    if (port <= 0 || !qemu.StartSampleBoard(QemuOf(fw), fw.arm, elf, port))
        return {};
    QStringList commands = {QStringLiteral("break callstack.c:%1").arg(line)};
    commands << c.gdbSetup;
    for (int i = 0; i < stops; ++i) {
        commands << c.gdbBetween << QStringLiteral("continue") << QStringLiteral("echo @@STOP\\n")
                 << QStringLiteral("print g_passes");
    }
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
    static const QRegularExpression bp(QStringLiteral("Breakpoint 1 at 0x([0-9a-f]+)"));
    const QRegularExpressionMatch at = bp.match(*log);
    *bpAddr = at.hasMatch() ? U32(at.captured(1).toULongLong(nullptr, 16)) : 0;
    static const QRegularExpression value(QStringLiteral("^\\$\\d+ = (\\d+)$"));
    QList<U32> out;
    bool afterStop = false;
    for (const QString &text : log->split(QLatin1Char('\n'))) {
        if (text == QLatin1String("@@STOP")) {
            afterStop = true;
            continue;
        }
        const QRegularExpressionMatch m = value.match(text.trimmed());
        if (afterStop && m.hasMatch()) {
            out << U32(m.captured(1).toULongLong());
            afterStop = false;
        }
    }
    return out;
}

class BreakpointGdb : public testing::TestWithParam<SampleFirmware> {};

TEST_P(BreakpointGdb, ConditionAndSkipCountStopWhereGdbStops)
{
    const SampleFirmware fw = GetParam();
    if (!QFileInfo(QemuOf(fw)).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    CBookTarget b;
    const std::string why = b.Start(fw);
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    const int line = CEngineTarget::LineHolding(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "g_passes++;");
    ASSERT_GT(line, 0);
    const U32 file = CBookTarget::FileIndex("callstack.c");
    const QList<U32> addrs = b.Book().GetBPAddrsAtSrcLoc(CSrcLoc(file, line, 0));
    ASSERT_FALSE(addrs.isEmpty());
    const U32 passes = CBookTarget::GlobalAddr("g_passes");
    ASSERT_NE(0u, passes);

    // Our skip count counts every hit, also those whose condition fails: gdb
    // counts them in a convenience variable of the condition, and gdb's ignore
    // count, re-armed after each stop, skips hits exactly as a skip count does.
    const StopCase cases[] = {
        {"condition", "g_passes == 7", 0, {QStringLiteral("condition 1 g_passes == 7")}, {}},
        {"skip", "", 2, {}, {QStringLiteral("ignore 1 2")}},
        {"condition and skip", "g_passes % 2 == 0", 2,
         {QStringLiteral("set $hits = 0"), QStringLiteral("condition 1 ($hits = $hits + 1) % 3 == 0 && g_passes % 2 == 0")},
         {}},
    };
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int stops = c.skip > 0 ? 3 : 1;
        QString log;
        U32 gdbAddr = 0;
        const QList<U32> expected = GdbStops(fw, b.T().ElfPath(), line, c, stops, &gdbAddr, &log);
        ASSERT_EQ(stops, expected.size()) << log.toStdString();
        EXPECT_EQ(addrs.first(), gdbAddr) << log.toStdString();

        // The first hit sees g_passes 0 on both: halted on the line, the
        // increment still to come wraps the counter round to 0.
        b.T().WriteU32(passes, b.Dev().GetPC() == addrs.first() ? 0xFFFFFFFFu : 0u);
        ASSERT_EQ(0, b.Book().SetBPState(addrs.first(), BP_STATE_ON, BP_TYPE_ANY));
        b.Settle();
        CBreakpoint props;
        props.Condition.Expression = QString::fromLatin1(c.condition);
        props.Condition.SkipCount = c.skip;
        b.Book().SetBPActions(addrs.first(), props);
        QList<U32> ours;
        for (int i = 0; i < stops; ++i) {
            ASSERT_EQ(U64(addrs.first()), b.ContinueToHalt()) << "no halt at the breakpoint";
            ours << b.ReadU32(passes);
        }
        EXPECT_EQ(expected, ours);
        (void)b.Book().ClearAllBPs();
        b.Settle();
    }
}

class LineBreakGdb : public testing::TestWithParam<SampleFirmware> {};

// A line breakpoint lands where gdb's "break file:line" does: on statement
// rows only, and in each inlined copy of the line (the kept difference is
// described at LineBreakDifferences).
TEST_P(LineBreakGdb, LineBreakpointsLandWhereGdbBreaksOnTheLine)
{
    const SampleFirmware fw = GetParam();
    if (!QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "gdb-multiarch is not installed";
    CBookTarget b;
    const std::string why = b.Start(fw);
    if (!why.empty())
        TAVIX_SKIP_MISSING() << why;
    // The sample's program is samples/<name>/<name>.c, named by the build's first word.
    const QString program = QString::fromLatin1(fw.file).section(QLatin1Char('_'), 0, 0);
    const QString name = program + QStringLiteral(".c");
    QFile source(QStringLiteral(TAVIX_SOURCE_DIR "/samples/%1/%2").arg(program, name));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const int lines = int(source.readAll().count('\n'));
    const std::map<int, QList<U32>> gdb = GdbLineBreaks(b.T().ElfPath(), name, lines);
    ASSERT_FALSE(gdb.empty());
    const QList<QList<ObjdumpLineRow>> rows = ObjdumpLineSequences(b.T().ElfPath(), name);
    const U32 file = CBookTarget::FileIndex(name.toLatin1().constData());
    for (const auto &[line, where] : gdb) {
        for (const QString &d : LineBreakDifferences(rows, line, where, b.Book().GetBPAddrsAtSrcLoc(CSrcLoc(file, line, 0))))
            ADD_FAILURE() << d.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, LineBreakGdb, testing::ValuesIn(TestSupport::kFramesFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });
// GCC -Og: optimised code whose variable locations hold from a function's
// entry, where gdb skips no prologue (a one-line function's breakpoint
// stays at its entry).
INSTANTIATE_TEST_SUITE_P(FramesOg, LineBreakGdb, testing::ValuesIn(TestSupport::kFramesOgFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });
// Statement rows of two or more lines at one address.
INSTANTIATE_TEST_SUITE_P(Rows, LineBreakGdb, testing::ValuesIn(TestSupport::kRowsFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });
INSTANTIATE_TEST_SUITE_P(Demo, LineBreakGdb, testing::ValuesIn(TestSupport::kDemoFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

INSTANTIATE_TEST_SUITE_P(CallStack, BreakpointGdb,
                         testing::Values(TestSupport::kCallStackCortexM_O0, TestSupport::kCallStackRv32_O0),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

} // namespace
