// A project script's steps, run by the program itself headless, land where
// gdb's finish, next and step land on the same program in QEMU.
#include "tests/app/ScriptLog.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using TestSupport::SampleFirmware;
using TestSupport::ScriptValues;

// Enough rounds that a step out which ran a whole pass of the main loop in
// about half of them shows in every run.
constexpr int kRounds = 60;

// The first line of demo.c that holds the text.
int DemoLine(const char *text)
{
    QFile f(QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo/demo.c"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (int line = 1; !f.atEnd(); ++line)
        if (f.readLine().contains(text))
            return line;
    return 0;
}

// The project as a user writes it: its DebugStart connects, resets, stops
// in MoveSensor again and again and steps out of it, then steps over and
// over a line; after each label the PC and the loop counter.
QString Project(const SampleFirmware &fw, const QString &elf, int line)
{
    return QStringLiteral("void OnProjectLoad (void) {\n"
                          "  Project.SetDevice (\"%1\");\n"
                          "  File.Open (\"%2\");\n"
                          "  Debug.Start ();\n"
                          "}\n"
                          "void Read (void) {\n"
                          "  Target.GetReg (\"PC\");\n"
                          "  Target.ReadU32 (Elf.GetExprValue (\"&g_counter\"));\n"
                          "}\n"
                          "void DebugStart (void) {\n"
                          "  int i;\n"
                          "  Debug.Connect ();\n"
                          "  Debug.Reset ();\n"
                          "  Break.SetOnSrc (\"demo.c:%3\");\n"
                          "  i = 0;\n"
                          "  while (i < %4) {\n"
                          "    Debug.Continue ();\n"
                          "    while (Target.GetReg (\"PC\") == -1) {\n"
                          "      Util.Sleep (1);\n"
                          "    }\n"
                          "    Util.Log (\"Steps: halt\");\n"
                          "    Read ();\n"
                          "    Debug.StepOut ();\n"
                          "    Util.Log (\"Steps: out\");\n"
                          "    Read ();\n"
                          "    i = i + 1;\n"
                          "  }\n"
                          "  Debug.StepInto ();\n"
                          "  Util.Log (\"Steps: step\");\n"
                          "  Read ();\n"
                          "  Debug.StepOver ();\n"
                          "  Util.Log (\"Steps: next\");\n"
                          "  Read ();\n"
                          "  Util.Log (\"Steps: done\");\n"
                          "  File.Exit ();\n"
                          "}\n")
        .arg(QLatin1String(fw.device), elf)
        .arg(line)
        .arg(kRounds);
}

// gdb's output of the commands on the program halted at reset in QEMU; empty when it did not start.
QString Gdb(const SampleFirmware &fw, const QString &elf, const QStringList &commands)
{
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    const QString binary = fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
    if (port <= 0 || !qemu.StartSampleBoard(binary, fw.arm, elf, port))
        return QString();
    return TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
}

// The hexadecimal values gdb printed ("$3 = 0x800021a"), in order.
QList<quint32> GdbValues(const QString &log)
{
    static const QRegularExpression value(QStringLiteral("^\\$\\d+ = (0x[0-9a-f]+)"),
                                          QRegularExpression::MultilineOption);
    QList<quint32> values;
    for (auto it = value.globalMatch(log); it.hasNext();)
        values.append(it.next().captured(1).toUInt(nullptr, 16));
    return values;
}

// Every step out of the script returns to MoveSensor's caller where gdb's
// finish does, with the counter of the same pass: none runs on through the
// rest of the loop to the breakpoint again. The steps into and over after it
// go by line, as gdb's step and next, although no window has the focus.
TEST(ScriptStepsGdb, AProjectsStepsLandWhereGdbsLand)
{
    const SampleFirmware fw = TestSupport::kCortexM_O0;
    const QString elfName = QLatin1String(fw.file) + QStringLiteral(".elf");
    const QString elfSample = QStringLiteral(TAVIX_SAMPLES_DIR "/") + elfName;
    if (!QFile::exists(elfSample))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    const QString qemu = fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
    if (!QFileInfo(qemu).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    const int line = DemoLine("s->position.x += dx;");
    ASSERT_GT(line, 0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString elf = dir.filePath(elfName);
    ASSERT_TRUE(QFile::copy(elfSample, elf));
    QFile project(dir.filePath(QStringLiteral("steps.vdebug")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    ASSERT_GT(project.write(Project(fw, elf, line).toUtf8()), 0);
    project.close();
    const QString logFile = dir.filePath(QStringLiteral("tavix.log"));
    QProcess tavix;
    ASSERT_TRUE(TestSupport::StartHeadless(tavix, dir.path(), {project.fileName(), QStringLiteral("-logfile"), logFile}));
    if (!tavix.waitForFinished(300000)) {
        tavix.kill();
        tavix.waitForFinished(30000);
        ADD_FAILURE() << "the project did not end";
    }
    QFile logText(logFile);
    ASSERT_TRUE(logText.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logText.readAll());
    const ScriptValues ours = TestSupport::ParseScriptLog(log, QStringLiteral("Steps: "));
    ASSERT_EQ(2 * kRounds + 3, ours.size()) << log.right(4000).toStdString();
    ASSERT_EQ(QStringLiteral("done"), ours.last().first) << log.right(4000).toStdString();

    const auto pc = [&](int at) { return ours[at].second.value(0); };
    const auto counter = [&](int at) { return ours[at].second.value(1); };
    const QString gdbLog = Gdb(fw, elf,
                               {QStringLiteral("break demo.c:%1").arg(line), QStringLiteral("continue"),
                                QStringLiteral("p/x $pc"), QStringLiteral("finish"), QStringLiteral("p/x $pc"),
                                QStringLiteral("step"), QStringLiteral("info symbol $pc"),
                                // Where our step into stopped, by gdb's reckoning.
                                QStringLiteral("info symbol 0x%1").arg(pc(2 * kRounds), 0, 16),
                                QStringLiteral("next"), QStringLiteral("p/x $pc")});
    const QList<quint32> gdb = GdbValues(gdbLog);
    ASSERT_EQ(3, gdb.size()) << gdbLog.toStdString();
    const quint32 breakpoint = gdb[0], finish = gdb[1], next = gdb[2];
    static const QRegularExpression symbol(QStringLiteral("^(\\w+)( \\+ \\d+)? in section"),
                                           QRegularExpression::MultilineOption);
    QStringList functions;
    for (auto it = symbol.globalMatch(gdbLog); it.hasNext();)
        functions << it.next().captured(1);

    for (int round = 0; round < kRounds; ++round) {
        const int halt = 2 * round, out = halt + 1;
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(QStringLiteral("halt"), ours[halt].first);
        ASSERT_EQ(QStringLiteral("out"), ours[out].first);
        EXPECT_EQ(breakpoint, pc(halt));
        EXPECT_EQ(finish, pc(out)) << "gdb's finish";
        EXPECT_EQ(counter(halt), counter(out)) << "the step out ran on through the loop";
        if (round > 0) {
            EXPECT_EQ(counter(halt - 1) + 1, counter(halt)) << "one pass between two stops";
        }
    }
    // gdb's step stops after the prologue, as the program's does; the
    // function is what must agree. Over the line's two calls, the same line.
    EXPECT_EQ(QStringLiteral("step"), ours[2 * kRounds].first);
    ASSERT_EQ(2, functions.size()) << gdbLog.toStdString();
    EXPECT_EQ(QStringLiteral("Distance2"), functions[0]) << "gdb's step";
    EXPECT_EQ(functions[0], functions[1]) << "our step into";
    EXPECT_EQ(QStringLiteral("next"), ours[2 * kRounds + 1].first);
    EXPECT_EQ(next, pc(2 * kRounds + 1)) << "gdb's next";
}

} // namespace
