// Against gdb on the same program in QEMU: source steps from the source window (next, step), and breakpoints with a condition or skip count set by the Break commands (condition, ignore).
#include "MainWindowFixture.h"

#include "tests/support/EventPump.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/SourceLines.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "expression/Expression.h"
#include "foundation/AppEnvironment.h"
#include "script/GuiAction.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

namespace {

using namespace TestSupport;

// A step command; a step into a call stops after the callee's prologue, as gdb's does.
struct StepCase {
    const char *gdb;
    int action;
};
const StepCase kSteps[] = {
    {"next", ACTION_DEBUG_STEP_OVER}, {"next", ACTION_DEBUG_STEP_OVER}, {"next", ACTION_DEBUG_STEP_OVER},
    {"next", ACTION_DEBUG_STEP_OVER}, {"next", ACTION_DEBUG_STEP_OVER}, {"step", ACTION_DEBUG_STEP_INTO},
    {"next", ACTION_DEBUG_STEP_OVER}, {"next", ACTION_DEBUG_STEP_OVER}, {"step", ACTION_DEBUG_STEP_INTO},
    {"next", ACTION_DEBUG_STEP_OVER},
};

QString ElfOf(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
}

QString QemuOf(const SampleFirmware &fw)
{
    return fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
}

// gdb's PC after the run to the line and after each step.
QList<U32> GdbPcs(const SampleFirmware &fw, int line, QString *log)
{
    int port = FreeLoopbackPort();
    CQemuGdbServer qemu;
    if (port <= 0 || !qemu.StartSampleBoard(QemuOf(fw), fw.arm, ElfOf(fw), port))
        return {};
    QStringList commands = {QStringLiteral("break demo.c:%1").arg(line), QStringLiteral("continue"),
                            QStringLiteral("printf \"@@ %#x\\n\", $pc")};
    for (const StepCase &s : kSteps)
        commands << QString::fromLatin1(s.gdb) << QStringLiteral("printf \"@@ %#x\\n\", $pc");
    *log = RunGdbBatch(QStringLiteral(GDB_MULTIARCH), ElfOf(fw), port, commands);
    QList<U32> pcs;
    static const QRegularExpression report(QStringLiteral("^@@ (0x[0-9a-f]+)$"));
    for (const QString &text : log->split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = report.match(text.trimmed());
        if (m.hasMatch())
            pcs << U32(m.captured(1).toULongLong(nullptr, 16));
    }
    return pcs;
}

class SourceStepGdb : public MainWindowFixture, public testing::WithParamInterface<SampleFirmware> {
protected:
    void SetUp() override
    {
        if (!QFileInfo(QemuOf(GetParam())).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
            TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        ASSERT_EQ(0, m_main->OpenDataFile(ElfOf(GetParam())));
        m_demo = DemoSourcePath();
        ASSERT_FALSE(m_demo.isEmpty());
    }
    // The session as Debug.Start leaves it: halted at the program's entry.
    void StartTheSession()
    {
        const QString error = StartSession(m_engine->Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        (void)m_main->AnalyzeProgram();
    }

    void StopAtConditionalLine(bool atOnce);

    QString m_demo;
};

} // namespace

TEST_P(SourceStepGdb, StepsStopOnTheLinesGdbStopsOn)
{
    const SampleFirmware fw = GetParam();
    const int line = LineWithText(m_demo, "int16_t dx = ");
    ASSERT_GT(line, 0);
    QString log;
    const QList<U32> gdb = GdbPcs(fw, line, &log);
    ASSERT_EQ(qsizetype(std::size(kSteps)) + 1, gdb.size()) << log.toStdString();

    CDevice &device = m_engine->Device();
    StartTheSession();
    CSourceWindow *source = m_main->GetSourceWindow();
    ASSERT_NE(nullptr, source);
    const auto haltedAt = [&](U32 pc) {
        const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(pc);
        return PumpUntil([&] {
            return device.IsHalted() && !device.IsJobQueued(JT_ANY_STEP) && U32(device.GetPC()) == pc
                   && source->GetPcLoc().Line == loc.Line;
        });
    };
    ASSERT_EQ(0, device.ScheduleSetBreakpoint(gdb[0], BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, device.ScheduleContinue(0));
    ASSERT_TRUE(haltedAt(gdb[0]));
    ASSERT_EQ(0, device.ScheduleClearBreakpoint(gdb[0]));
    (void)device.WaitForJob(JT_CLEAR_BP, true, -1);

    // The source window is the active code window: the commands step source lines.
    m_main->SetActiveCodeWindow(source);
    ASSERT_TRUE(source->IsActive());
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const StepCase &s = kSteps[i];
        const U32 reference = gdb[qsizetype(i) + 1];
        const U32 before = U32(device.GetPC());
        ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(s.action)) << GuiAction::GetError(s.action).toStdString();
        // A step over a call halts on its way (between the instruction steps
        // and the run to the return): only the device knows when it is over.
        ASSERT_TRUE(PumpUntil([&] {
            return device.IsHalted() && !device.IsJobQueued(JT_ANY_STEP) && !device.IsSourceStepInProgress()
                   && U32(device.GetPC()) != before;
        }))
            << "step " << i << " did not stop";
        const U32 pc = U32(device.GetPC());
        ASSERT_TRUE(PumpUntil([&] { return source->GetPcLoc().Line == ElfApi::GetSrcLocAtAddr(pc).Line; }));
        EXPECT_EQ(reference, pc) << "step " << i << " " << s.gdb << ": ours 0x" << std::hex << pc << ", gdb's 0x"
                                 << reference;
        EXPECT_EQ(ElfApi::GetSrcLocAtAddr(reference).Line, ElfApi::GetSrcLocAtAddr(pc).Line) << "step " << i;
    }
}

// The RV32 demo is linked for flash, which QEMU's virt board does not have.
INSTANTIATE_TEST_SUITE_P(Demo, SourceStepGdb, testing::Values(kCortexM_O0),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

namespace {

// How a breakpoint is made to stop: the Break.Edit condition and skip count,
// and the gdb commands that stop at the same hits (after "break" made
// breakpoint 1; between gdb's stops the ignore count is armed again).
struct ConditionCase {
    const char *name;
    const char *condition;
    const char *skip;
    QStringList gdbSetup;
    QStringList gdbBetween;
};

// g_counter at gdb's stops.
QList<U32> GdbCounterStops(const SampleFirmware &fw, int line, const ConditionCase &c, int stops, QString *log)
{
    int port = FreeLoopbackPort();
    CQemuGdbServer qemu;
    if (port <= 0 || !qemu.StartSampleBoard(QemuOf(fw), fw.arm, ElfOf(fw), port))
        return {};
    QStringList commands = {QStringLiteral("break demo.c:%1").arg(line)};
    commands << c.gdbSetup;
    for (int i = 0; i < stops; ++i)
        commands << c.gdbBetween << QStringLiteral("continue") << QStringLiteral("printf \"@@ %u\\n\", g_counter");
    *log = RunGdbBatch(QStringLiteral(GDB_MULTIARCH), ElfOf(fw), port, commands);
    QList<U32> values;
    static const QRegularExpression report(QStringLiteral("^@@ (\\d+)$"));
    for (const QString &text : log->split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = report.match(text.trimmed());
        if (m.hasMatch())
            values << U32(m.captured(1).toULongLong());
    }
    return values;
}

} // namespace

// Each case from the program's start: the line breakpoint set and edited by
// the commands, then continued. With `atOnce` the first continue follows the
// edit straight away, as a script gives them, before the set job has run.
void SourceStepGdb::StopAtConditionalLine(bool atOnce)
{
    const SampleFirmware fw = GetParam();
    const int line = LineWithText(m_demo, "g_counter++;");
    ASSERT_GT(line, 0);
    CDevice &device = m_engine->Device();
    StartTheSession();
    ELF_SYM_LOC counter;
    std::memset(&counter, 0, sizeof counter);
    counter.kind = SYM_LOC_MEM;
    bool ok = false;
    counter.address = U32(CExpression::EvaluateText(QStringLiteral("g_counter")).GetAddress(&ok));
    ASSERT_TRUE(ok && counter.address != 0);
    const auto readCounter = [&] {
        U32 v = 0;
        EXPECT_EQ(0, device.ReadLocDirect(counter, 4, reinterpret_cast<U8 *>(&v)));
        return v;
    };
    const QString at = CSrcLoc(ElfApi::GetSrcFileIndex(m_demo), line, 0).ToString();

    // The skip count counts every hit, also those whose condition fails: gdb
    // counts them in a convenience variable of its condition.
    const ConditionCase cases[] = {
        {"condition", "g_counter == 4", "0", {QStringLiteral("condition 1 g_counter == 4")}, {}},
        {"skip count", "", "2", {}, {QStringLiteral("ignore 1 2")}},
        {"both", "g_counter % 2 == 1", "0x2",
         {QStringLiteral("set $hits = 0"), QStringLiteral("condition 1 ($hits = $hits + 1) % 3 == 0 && g_counter % 2 == 1")},
         {}},
    };
    for (const ConditionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int stops = QString::fromLatin1(c.skip) == QLatin1String("0") ? 1 : 3;
        QString log;
        const QList<U32> expected = GdbCounterStops(fw, line, c, stops, &log);
        ASSERT_EQ(stops, expected.size()) << log.toStdString();

        // From the program's start, as gdb runs it.
        CRecordingListener rec;
        ASSERT_EQ(0, device.ScheduleReset(0));
        // Not waited for beyond the reset itself: the hit counts are zeroed
        // with it, and the session's reading of PC and SP after it (another
        // reset notice) must not zero the hits of the run queued behind.
        ASSERT_TRUE(PumpUntil([&] { return !rec.Matching(QStringLiteral("OnDeviceResetDone")).isEmpty(); }));
        (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL);
        ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_BREAK_SET_ON_SRC, at));
        GuiAction::SetArgList(ACTION_BREAK_EDIT, {at, QString::fromLatin1(c.condition), QStringLiteral("0"),
                                                  QString::fromLatin1(c.skip), QString(), QString(), QString()});
        // Right after the set, as a script does it: the line has no row yet.
        ASSERT_EQ(0, GuiAction::Trigger(ACTION_BREAK_EDIT));
        EXPECT_FALSE(ConsoleLines().last().endsWith(QLatin1String("invalid parameter"))) << ConsoleLines().last().toStdString();
        if (atOnce) {
            rec.Clear();
            ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_DEBUG_CONTINUE))
                << GuiAction::GetError(ACTION_DEBUG_CONTINUE).toStdString();
        }
        (void)device.WaitForJob(JT_SET_BP, true, -1);
        const QList<U32> lineAddrs = CBreakpointWindow::_GetSingleton()->Book().GetBPAddrsAtSrcLoc(CSrcLoc::FromString(at, false));
        ASSERT_FALSE(lineAddrs.isEmpty());
        QList<U32> ours;
        QStringList hits, firstLines;
        for (int i = 0; i < stops; ++i) {
            if (!atOnce || i > 0) {
                rec.Clear();
                ASSERT_EQ(0, device.ScheduleContinue(0));
            }
            ASSERT_TRUE(PumpUntil([&] {
                return !rec.Matching(QStringLiteral("OnDeviceHaltDone")).isEmpty() && device.IsHalted()
                       && lineAddrs.contains(U32(device.GetPC()));
            })) << "no halt " << i;
            ours << readCounter();
            const BP e = device.GetBPInfo(U32(device.GetPC()));
            hits << QStringLiteral("%1/%2").arg(e.hitCount).arg(e.conditional);
            if (i == 0)
                firstLines = rec.lines;
        }
        EXPECT_EQ(expected, ours) << "hit counts/conditional at the stops: " << hits.join(' ').toStdString() << "\n"
                                  << firstLines.join('\n').toStdString() << "\ngdb:\n" << log.toStdString();
    }
}

TEST_P(SourceStepGdb, ConditionsAndSkipCountsOfTheBreakCommandsStopWhereGdbStops)
{
    StopAtConditionalLine(false);
}

TEST_P(SourceStepGdb, ConditionEditedAndContinuedRightAfterTheSetStopsWhereGdbStops)
{
    StopAtConditionalLine(true);
}
