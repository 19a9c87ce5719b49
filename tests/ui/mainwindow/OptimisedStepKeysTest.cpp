// F10, F11 and Shift+F11 on the shipped project of optimised code: each stop is where gdb's next, step and finish
// stop on the same program in QEMU, shown at an inlined call as gdb shows it; the Local Data window there shows an
// argument as gdb does.
#include "ShippedProject.h"

#include "tests/device/GdbOnQemu.h"

#include "core/CallStack.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/mainwindow/WindowList.h"

#include <QComboBox>
#include <QFileInfo>

#include <vector>

namespace {

using namespace TestSupport;

const QString kLines = QStringLiteral(TAVIX_SOURCE_DIR "/samples/steps/lines.c");

// A step key and the gdb command that makes the same step.
struct Key {
    int key;
    Qt::KeyboardModifiers mods;
    const char *gdb;
};
const Key kF10 {Qt::Key_F10, Qt::NoModifier, "next"}, kF11 {Qt::Key_F11, Qt::NoModifier, "step"},
    kOut {Qt::Key_F11, Qt::ShiftModifier, "finish"};

class OptimisedStepKeys : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!HaveGdbOnQemu())
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        if (!QFileInfo::exists(SamplePath(QStringLiteral("lines.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("lines.vdebug"));
    }
    // Halted with the PC satisfying where, no step pending, and the source
    // window's PC mark on a line (of several lines at one address, the window
    // marks the one that runs there).
    bool Stopped(const std::function<bool(U32)> &where)
    {
        return PumpUntil([&] {
            if (!Dev().IsHalted() || Dev().IsJobQueued(JT_ANY_STEP) || StatusText() != QLatin1String("CPU halted"))
                return false;
            // A person's next key comes after the call stack is unwound (a step
            // out then has the unwinder's return address).
            const CCallStack *stack = CCallStack::_GetSingleton();
            const U32 pc = U32(Dev().GetPC());
            return where(pc) && m_source->GetPcLoc().Line > 0 && stack->FrameCount() > 0 && stack->Frame(0).PC() == pc;
        }, kSessionWaitMs);
    }
    // A breakpoint by a margin click on the line holding the text, then for
    // each walk F5 to it and the walk's keys with the Call Stack window shown.
    // At each stop the PC, the call stack's innermost function and the
    // source window's PC line are gdb's after the same commands from the
    // same breakpoint, and the function box of the source window's header
    // names gdb's function. *enteredInPlace is set when a key moved the
    // stop without moving the PC.
    void WalkAsGdbWalks(const char *text, const std::vector<std::vector<Key>> &walks, bool *enteredInPlace)
    {
        const int line = LineWithText(kLines, text);
        ASSERT_GT(line, 0) << text;
        StartAtMain();
        ASSERT_FALSE(HasFatalFailure());
        ClickMargin(line);
        auto *stackWindow = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(TOOL_WINDOW_CALL_STACK));
        ASSERT_NE(nullptr, stackWindow);
        m_main->Windows().RaiseWindow(stackWindow);
        // Every stop is unwound again, also one that ran nothing.
        int unwinds = 0;
        QObject::connect(CCallStack::_GetSingleton(), &CCallStack::UnwindComplete, m_main, [&] { ++unwinds; });
        const auto shown = [&] {
            const QStringList funcs = FirstColumn(stackWindow);
            return QStringLiteral("%1 %2 %3").arg(U32(Dev().GetPC()), 0, 16).arg(funcs.value(0)).arg(m_source->GetPcLoc().Line);
        };
        const auto boxShown = [&] { return m_source->GetSymbolComboBox()->currentText(); };
        const auto funcOf = [](const QString &stop) { return stop.section(QLatin1Char(' '), 1, 1); };
        const auto settled = [&](int since) {
            return PumpUntil([&] {
                return SettledHalt() && unwinds > since && CCallStack::_GetSingleton()->Frame(0).PC() == Dev().GetPC()
                       && m_source->GetPcLoc().Line > 0 && !FirstColumn(stackWindow).isEmpty();
            }, kSessionWaitMs);
        };
        for (const std::vector<Key> &keys : walks) {
            const int before = unwinds;
            Press(Qt::Key_F5);
            ASSERT_TRUE(settled(before) && Dev().GetBPInfo(U32(Dev().GetPC())).state == BP_STATE_ON)
                << BreakpointsSeen(line);
            QStringList commands;
            for (const Key &k : keys)
                commands << QLatin1String(k.gdb);
            QString log;
            const QStringList gdb = GdbReportsFrom(
                QStringLiteral(TAVIX_SAMPLES_DIR "/lines_cortexm_O2.elf").toStdString(),
                QStringLiteral("*0x%1").arg(U32(Dev().GetPC()), 0, 16), commands,
                QStringLiteral("python f = gdb.selected_frame(); print('@@ %x %s %d' % (f.pc(), f.name(), f.find_sal().line))"),
                &log);
            ASSERT_EQ(qsizetype(keys.size()) + 1, gdb.size()) << log.toStdString();
            EXPECT_EQ(gdb[0], shown());
            EXPECT_EQ(funcOf(gdb[0]), boxShown());
            for (size_t i = 0; i < keys.size(); ++i) {
                const int since = unwinds;
                Press(keys[i].key, keys[i].mods);
                ASSERT_TRUE(settled(since)) << "key " << i << " (" << keys[i].gdb << "): gdb went to "
                                            << qPrintable(gdb[qsizetype(i) + 1]);
                EXPECT_EQ(gdb[qsizetype(i) + 1], shown()) << "key " << i << " (" << keys[i].gdb << ")";
                EXPECT_EQ(funcOf(gdb[qsizetype(i) + 1]), boxShown()) << "key " << i << " (" << keys[i].gdb << ")";
                const auto pcOf = [&](size_t stop) { return gdb[qsizetype(stop)].section(QLatin1Char(' '), 0, 0); };
                *enteredInPlace = *enteredInPlace || pcOf(i + 1) == pcOf(i);
            }
        }
    }
    // F5, Reset & Break At Symbol (main), a breakpoint by a margin click on
    // the line, F5 to it.
    void RunToMarginBreakpoint(int line)
    {
        Press(Qt::Key_F5);
        ASSERT_TRUE(Halted());
        ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
        const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
        ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
        const U32 mainPC = U32(Dev().GetPC());
        ClickMargin(line);
        Press(Qt::Key_F5);
        ASSERT_TRUE(Stopped([&](U32 pc) { return pc != mainPC && Dev().GetBPInfo(pc).state == BP_STATE_ON; }))
            << BreakpointsSeen(line);
    }
};

} // namespace

// A breakpoint by a margin click on the first line of a function that every
// pass of main calls, F5 to it, then the step keys: F10 walks the function's
// lines (it does not run the function to the breakpoint's next hit), stops
// at the inlined call and steps over it as over a call; Shift+F11 returns to
// main. gdb makes the same steps from the same breakpoint.
TEST_F(OptimisedStepKeys, StepKeysStopWhereGdbStops)
{
    const Key keys[] = {kF10, kF10, kF10, kF10, kOut};
    const int line = LineWithText(kLines, "stop: scale */");
    ASSERT_GT(line, 0);
    ASSERT_NO_FATAL_FAILURE(RunToMarginBreakpoint(line));
    // gdb makes the same steps from the breakpoint's address.
    const U32 bp = U32(Dev().GetPC());
    QStringList commands;
    for (const Key &k : keys)
        commands << QLatin1String(k.gdb);
    QString log;
    const QStringList gdb = GdbReportsFrom(QStringLiteral(TAVIX_SAMPLES_DIR "/lines_cortexm_O2.elf").toStdString(),
                                           QStringLiteral("*0x%1").arg(bp, 0, 16), commands,
                                           QStringLiteral("printf \"@@ %#x\\n\", $pc"), &log);
    ASSERT_EQ(qsizetype(std::size(keys)) + 1, gdb.size()) << log.toStdString();
    for (size_t i = 0; i < std::size(keys); ++i) {
        const U32 before = U32(Dev().GetPC());
        Press(keys[i].key, keys[i].mods);
        const U32 expected = gdb[qsizetype(i) + 1].toUInt(nullptr, 16);
        ASSERT_TRUE(Stopped([&](U32 pc) { return pc != before; }))
            << "key " << i << " (" << keys[i].gdb << "): gdb went to 0x" << std::hex << expected;
        EXPECT_EQ(expected, U32(Dev().GetPC())) << "key " << i << " (" << keys[i].gdb << ")";
    }
}

// A breakpoint by a margin click on a line after a loop whose argument the
// optimised code no longer holds (its location there is the value it had
// on entry), F5 to it: the Local Data window shows the argument's value as
// gdb does at the same stop, which takes it from what the caller passed.
TEST_F(OptimisedStepKeys, LocalDataShowsAnArgumentByWhatItsCallerPassed)
{
    const int line = LineWithText(kLines, "g_sink = sum;");
    ASSERT_GT(line, 0);
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Local Data")}));
    CWindow *locals = Tool(TOOL_WINDOW_LOCAL_DATA);
    ASSERT_NE(nullptr, locals);
    ASSERT_NO_FATAL_FAILURE(RunToMarginBreakpoint(line));
    const U32 bp = U32(Dev().GetPC());
    // The argument's location at the stop is its value on entry.
    QString log;
    const QStringList gdb = GdbReportsFrom(QStringLiteral(TAVIX_SAMPLES_DIR "/lines_cortexm_O2.elf").toStdString(),
                                           QStringLiteral("*0x%1").arg(bp, 0, 16), {QStringLiteral("info address n")},
                                           QStringLiteral("printf \"@@ %d\\n\", n"), &log);
    ASSERT_FALSE(gdb.isEmpty()) << log.toStdString();
    ASSERT_TRUE(log.contains(QLatin1String("DW_OP_entry_value"))) << log.toStdString();
    bool ok = false;
    const int want = gdb.first().toInt(&ok);
    ASSERT_TRUE(ok) << log.toStdString();
    QString shown;
    EXPECT_TRUE(PumpUntil([&] {
        shown = CellText(locals, QRegularExpression(QStringLiteral("^n$")), QStringLiteral("Value"));
        return shown.toInt() == want;
    }, kSessionWaitMs)) << "gdb: n = " << want << ", the window: \"" << shown.toStdString() << "\"";
}

// At an inlined call the source window marks the call's line and the call
// stack's innermost frame is the caller, as gdb shows that stop; F11 there
// runs nothing and shows the inlined body's first line; F11 or Shift+F11 out
// of the body stops where the body goes on after the caller's code, shown
// at the call again; F10 and Shift+F11 go on from there. Each key's stop (PC,
// function, line) is gdb's after the same commands from the same breakpoint,
// and the function box of the source window's header names gdb's function.
TEST_F(OptimisedStepKeys, AnInlinedCallShowsTheCallThenTheBodyAsGdbShowsThem)
{
    const std::vector<std::vector<Key>> walks = {{kF10, kF10, kF11, kF11, kOut}, {kF10, kF10, kF11, kOut, kF10, kF10}};
    bool enteredInPlace = false;
    WalkAsGdbWalks("stop: scale */", walks, &enteredInPlace);
    // The walks reach a step into that only moves from the call into the body.
    EXPECT_TRUE(enteredInPlace);
}

// Inline expansions nested in one another that begin at one address: F10 to
// the call shows the outer function; each F11 enters one level, running
// nothing, as gdb's step does, and the header's function box follows each
// level though it has no entry of its own for an inlined function.
TEST_F(OptimisedStepKeys, NestedInlinedCallsAreEnteredOneLevelPerKeyAsGdbEntersThem)
{
    bool enteredInPlace = false;
    WalkAsGdbWalks("stop: outer */", {{kF10, kF11, kF11, kF11, kF11}}, &enteredInPlace);
    EXPECT_TRUE(enteredInPlace);
}
