// The frames sample under the assembled program against gdb on QEMU at each stop: every frame's function and line,
// the Local Data window's locals and arguments of every frame, and where a source step over, into and out goes.
#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/ui/data/GdbValues.h"

#include "core/CallStack.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/SymbolsDataModel.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using GdbValues::NumberOf;
using TestSupport::SampleFirmware;

namespace {

const char *const kSource = TAVIX_SOURCE_DIR "/samples/frames/frames.c";
// Breakpoint hits compared per build and pass, from the program's start.
constexpr int kStops = 13;

// One frame of gdb's "bt full": function, line, and its arguments and locals
// (the text after "name = " or "name="), with the arguments gdb took from the
// caller's call site.
struct GdbFrame {
    QString func;
    U32 pc = 0;   // as gdb prints it for a caller; 0 where it prints none
    int line = 0;
    QMap<QString, QString> vars;
    QStringList fromEntry;
};

// What gdb says at one stop, or after one step: PC, SP and the frames.
struct GdbState {
    U32 pc = 0, sp = 0;
    std::vector<GdbFrame> frames;
};

// The reports of one gdb run: "@@ <pc> <sp>" opens a state, "bt full" fills it.
std::vector<GdbState> ParseStates(const QString &log)
{
    static const QRegularExpression head(QStringLiteral("^@@ (0x[0-9a-f]+) (0x[0-9a-f]+)$"));
    static const QRegularExpression frame(
        QStringLiteral("^#(\\d+)\\s+(?:(0x[0-9a-f]+) in )?(\\w+) \\((.*)\\) at \\S+:(\\d+)$"));
    static const QRegularExpression arg(QStringLiteral("(\\w+)=(.*?)(?=, \\w+=|$)"));
    static const QRegularExpression local(QStringLiteral("^        (\\w+) = (.*)$"));
    std::vector<GdbState> states;
    for (const QString &text : log.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = head.match(text); m.hasMatch()) {
            states.push_back({U32(m.captured(1).toULongLong(nullptr, 16)), U32(m.captured(2).toULongLong(nullptr, 16)), {}});
            continue;
        }
        if (states.empty())
            continue;
        std::vector<GdbFrame> &frames = states.back().frames;
        if (const QRegularExpressionMatch m = frame.match(text); m.hasMatch()) {
            if (m.captured(1).toInt() != int(frames.size()))
                continue;
            GdbFrame f;
            f.pc = U32(m.captured(2).toULongLong(nullptr, 16));
            f.func = m.captured(3);
            f.line = m.captured(5).toInt();
            for (auto it = arg.globalMatch(m.captured(4)); it.hasNext();) {
                const QRegularExpressionMatch a = it.next();
                QString value = a.captured(2);
                static const QRegularExpression entry(QStringLiteral("^\\w+@entry="));
                if (value.contains(entry) || value.contains(QLatin1String("@entry="))) {
                    f.fromEntry << a.captured(1);
                    value = value.mid(value.lastIndexOf(QLatin1Char('=')) + 1);
                }
                f.vars.insert(a.captured(1), value);
            }
            frames.push_back(f);
        } else if (const QRegularExpressionMatch m = local.match(text); m.hasMatch() && !frames.empty()) {
            frames.back().vars.insert(m.captured(1), m.captured(2));
        }
    }
    return states;
}

// How a pass moves on from a stop: no step, or a source step and gdb's command for it.
struct Pass {
    const char *name;
    int action;       // 0: the frames pass
    const char *gdb;
    int from = 0;     // the stops before this one are passed without a step
};
const Pass kFramesPass {"frames", 0, nullptr};
const Pass kStepPasses[] = {
    {"step over", ACTION_DEBUG_STEP_OVER, "next"},
    {"step into", ACTION_DEBUG_STEP_INTO, "step"},
    {"step out", ACTION_DEBUG_STEP_OUT, "finish"},
    // From the second hit of the recursion on: a step out of an inner call
    // whose deeper calls return to the same address first.
    {"step out of a recursion", ACTION_DEBUG_STEP_OUT, "finish", 2},
};

class FramesGdb : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const SampleFirmware fw = GetParam();
        if (!QFileInfo(QemuOf(fw)).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
            TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, fw);
        m_main = GdbValues::ShowMainWindow(m_t, &m_locals);
        ASSERT_FALSE(HasFailure());
        m_rows = std::make_unique<GdbValues::CLocalsRows>(m_locals);
        const U32 file = ElfApi::GetSrcFileIndex(QString::fromLatin1(kSource));
        for (const char *mark : {"square", "walk", "bottom", "apply", "blend"}) {
            const int line = CEngineTarget::MarkedLine(kSource, mark);
            ASSERT_GT(line, 0) << mark;
            m_locs << CSrcLoc(file, line, 0);
            m_lines << m_locs.last().ToString();
            m_gdbBreaks << QStringLiteral("break frames.c:%1").arg(line);
        }
        // Optimised code: a stop in the caller's own code between two pieces of an inlined body.
        m_gap = GapInInlinedBody();
        if (m_gap)
            m_gdbBreaks << QStringLiteral("break *0x%1").arg(m_gap, 0, 16);
    }
    void TearDown() override
    {
        delete m_main;
        qInstallMessageHandler(nullptr);
    }

    static QString QemuOf(const SampleFirmware &fw)
    {
        return fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
    }

    // The first address after a piece of an inlined body with several pieces
    // that lies before the next piece: the caller's code. 0 when none.
    static U32 GapInInlinedBody()
    {
        for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
            for (ELF_SYM_HANDLE x : ElfApi::GetInlineExpansions(f)) {
                const QAddrRanges pieces = ElfApi::GetSymAddrRanges(x);
                for (int i = 0; i + 1 < pieces.size(); ++i) {
                    if (pieces[i].GetEnd() < pieces[i + 1].Start)
                        return pieces[i].GetEnd();
                }
            }
        }
        return 0;
    }

    // Whether the address lies in the hull of an inlined body. gdb steps into
    // and over inlined code by its own rules (it first shows the call site
    // as the caller's line): steps from or into it are not compared.
    static bool InInlinedCode(U32 addr)
    {
        for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
            for (ELF_SYM_HANDLE x : ElfApi::GetInlineExpansions(f)) {
                const CAddrRange r = ElfApi::GetSymAddrRange(x);
                if (r.Start && addr >= r.Start && addr < r.GetEnd())
                    return true;
            }
        }
        return false;
    }

    // gdb's states at the stops: after each stop, and for a step pass also after its step.
    std::vector<GdbState> RunGdb(const Pass &pass, QString *log)
    {
        int port = TestSupport::FreeLoopbackPort();
        TestSupport::CQemuGdbServer qemu;
        if (port <= 0 || !qemu.StartSampleBoard(QemuOf(GetParam()), GetParam().arm, m_t.ElfPath(), port))
            return {};
        const QString report = QStringLiteral("printf \"@@ %#x %#x\\n\", $pc, $sp");
        QStringList commands = {QStringLiteral("set backtrace past-main on"), QStringLiteral("set print address on"),
                                // A pointer's symbol makes gdb warn in the middle of a frame's line on Clang builds.
                                QStringLiteral("set print symbol off")};
        commands << m_gdbBreaks;
        for (int i = 0; i < kStops; ++i) {
            commands << QStringLiteral("continue") << report << QStringLiteral("bt full");
            if (pass.gdb && i >= pass.from) {
                // The step runs without the stops' breakpoints, as ours does.
                commands << QStringLiteral("disable") << QString::fromLatin1(pass.gdb) << report
                         << QStringLiteral("bt") << QStringLiteral("enable");
            }
        }
        *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), m_t.ElfPath(), port, commands, 50000);
        static const QRegularExpression at(QStringLiteral("^Breakpoint \\d+ at 0x([0-9a-f]+)"), QRegularExpression::MultilineOption);
        for (auto it = at.globalMatch(*log); it.hasNext();)
            m_gdbBreakAddrs.insert(U32(it.next().captured(1).toULongLong(nullptr, 16)));
        return ParseStates(*log);
    }

    // Whether the address is one where a breakpoint on one of the stops' lines lies.
    bool IsOurLineBreak(U32 addr)
    {
        auto *bps = qobject_cast<CBreakpointWindow *>(m_main->GetToolWindow(TOOL_WINDOW_BREAKPOINTS));
        for (const CSrcLoc &loc : m_locs) {
            if (bps && bps->Book().GetBPAddrsAtSrcLoc(loc).contains(addr))
                return true;
        }
        return false;
    }

    void SetStops()
    {
        for (const QString &at : m_lines)
            ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_BREAK_SET_ON_SRC, at))
                << GuiAction::GetError(ACTION_BREAK_SET_ON_SRC).toStdString();
        if (m_gap) {
            ASSERT_NE(GuiAction::RESULT_FAILED,
                      GuiAction::Perform(ACTION_BREAK_SET, Util::FormatHex(m_gap, 8, true, false)));
        }
        (void)m_t.Dev().WaitForJob(JT_SET_BP, true, 10000);
    }

    // Waits until the target halted at a settled PC and the call stack of that halt is unwound.
    void WaitForHalt(U64 unwindsBefore) { ASSERT_TRUE(GdbValues::WaitForSettledHalt(m_t, unwindsBefore, 20000)); }

    void Continue()
    {
        const U64 before = m_t.Unwinds();
        ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_DEBUG_CONTINUE))
            << GuiAction::GetError(ACTION_DEBUG_CONTINUE).toStdString();
        WaitForHalt(before);
    }

    // The frames as gdb names them, and ours, one line each (for failure messages).
    static QString Describe(const std::vector<GdbFrame> &frames)
    {
        QStringList out;
        for (const GdbFrame &f : frames)
            out << QStringLiteral("%1:%2").arg(f.func).arg(f.line);
        return out.join(QLatin1Char(' '));
    }
    static QString DescribeOurs()
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        QStringList out;
        for (int k = 0; k < stack.FrameCount(); ++k)
            out << QStringLiteral("%1:%2").arg(stack.Frame(k).GetFuncText()).arg(OurLine(k));
        return out.join(QLatin1Char(' '));
    }
    static int OurLine(int k)
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        return stack.Frame(k).GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line;
    }
    // An argument of an inlined body known only by its value on entry, where
    // ours differs from gdb's: gdb reads the caller's argument in the frame
    // of the function the body lies in (the frame before the inlined one),
    // not in the caller, and shows what that frame's register holds (a value
    // of the function's own, or of nothing: the values it shows are not the
    // argument's). To be explained by gdb's own description of where it lies
    // at the frame's PC.
    struct InlinedEntryValue {
        int stop, frame;
        QString name;
        U32 pc;
    };
    void ExplainInlinedEntryValues();

    void CompareFrames(const GdbState &g, int stop);
    void CompareLocals(const GdbState &g, int stop);
    // Ours before a step: the depth, and the caller's PC and function.
    struct OurState {
        int depth = 0;
        U64 retAddr = 0;
        ELF_SYM_HANDLE caller = 0;
    };
    static OurState Ours()
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        OurState o;
        o.depth = stack.FrameCount();
        if (o.depth > 1) {
            o.retAddr = stack.Frame(0).RetAddr;
            o.caller = stack.Frame(1).Func;
        }
        return o;
    }
    void CompareStep(const Pass &pass, const GdbState &before, const OurState &ours, const GdbState &after, int stop);

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
    CLocalsWindow *m_locals = nullptr;
    std::unique_ptr<GdbValues::CLocalsRows> m_rows;
    QList<CSrcLoc> m_locs;     // the stops' source locations
    QStringList m_lines;       // the same, as the Break commands take them
    QStringList m_gdbBreaks;   // gdb's breakpoints at the same places
    U32 m_gap = 0;
    QSet<U32> m_gdbBreakAddrs;   // where gdb's breakpoints lie
    std::vector<InlinedEntryValue> m_inlinedEntryValues;
};

void FramesGdb::CompareFrames(const GdbState &g, int stop)
{
    const CCallStack &stack = *CCallStack::_GetSingleton();
    ASSERT_EQ(int(g.frames.size()), stack.FrameCount())
        << "stop " << stop << "\ngdb:  " << Describe(g.frames).toStdString() << "\nours: " << DescribeOurs().toStdString();
    for (int k = 0; k < stack.FrameCount(); ++k) {
        const GdbFrame &gf = g.frames[size_t(k)];
        const CCallFrame &f = stack.Frame(k);
        SCOPED_TRACE(testing::Message() << "stop " << stop << " frame " << k << " (" << gf.func.toStdString() << ")");
        // Start-up code in assembly has no function in the debug information:
        // named by its symbol, its line from the assembler's line table, as gdb shows it.
        EXPECT_EQ(gf.func, f.GetFuncText());
        EXPECT_EQ(gf.line, OurLine(k)) << "the frame's line";
    }
}

// The Local Data window at its first read after the halt, frame 0 first as it
// shows it unasked, then each frame as it is selected in the call stack.
void FramesGdb::CompareLocals(const GdbState &g, int stop)
{
    const CCallStack &stack = *CCallStack::_GetSingleton();
    for (int k = 0; k < stack.FrameCount() && k < int(g.frames.size()); ++k) {
        const GdbFrame &gf = g.frames[size_t(k)];
        const CCallFrame &f = stack.Frame(k);
        if (!f.Func || gf.vars.isEmpty())
            continue;
        SCOPED_TRACE(testing::Message() << "stop " << stop << " frame " << k << " (" << gf.func.toStdString() << ")");
        if (k > 0)
            m_main->OnCallSiteSelected(k);
        else
            ASSERT_TRUE(m_rows->WaitForUpdate());
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_locals->GetFrameIndex() == k && m_locals->GetFrameFunc() == f.Func; }));
        for (auto it = gf.vars.constBegin(); it != gf.vars.constEnd(); ++it) {
            U64 expected = 0;
            if (!NumberOf(it.value(), &expected))
                continue;   // <optimized out>, or not a number
            // Also an argument gdb takes from the caller's call site ("scale=scale@entry=4").
            const QString text = m_rows->ValueOf(it.key());
            U64 ours = 0;
            EXPECT_TRUE(NumberOf(text, &ours) && ours == expected)
                << it.key().toStdString() << ": gdb " << it.value().toStdString() << ", ours " << text.toStdString();
        }
    }
    // Frame 0 shown again, as a user leaves it before running on.
    m_main->OnCallSiteSelected(0);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_locals->GetFrameIndex() == 0; }));
}

// Values of an inlined body that differ from gdb's are only those whose
// location at the PC is an expression that reads the value a register had
// at the function's entry. gdb's "info address" in the same frame at the
// same stop says whether it is one.
void FramesGdb::ExplainInlinedEntryValues()
{
    if (m_inlinedEntryValues.empty())
        return;
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    ASSERT_TRUE(port > 0 && qemu.StartSampleBoard(QemuOf(GetParam()), GetParam().arm, m_t.ElfPath(), port));
    QStringList commands = m_gdbBreaks;
    for (int i = 0; i < kStops; ++i) {
        commands << QStringLiteral("continue");
        for (size_t n = 0; n < m_inlinedEntryValues.size(); ++n) {
            const InlinedEntryValue &u = m_inlinedEntryValues[n];
            if (u.stop == i)
                commands << QStringLiteral("frame %1").arg(u.frame) << QStringLiteral("echo @@V %1\\n").arg(n)
                         << QStringLiteral("info address %1").arg(u.name) << QStringLiteral("echo @@E\\n");
        }
    }
    const QString log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), m_t.ElfPath(), port, commands, 50000);
    static const QRegularExpression block(QStringLiteral("^@@V (\\d+)\\n(.*?)^@@E$"),
                                          QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    std::map<size_t, QString> said;
    for (auto it = block.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        said[m.captured(1).toULongLong()] = m.captured(2);
    }
    static const QRegularExpression range(QStringLiteral("Range (0x[0-9a-f]+)-(0x[0-9a-f]+): "));
    for (size_t n = 0; n < m_inlinedEntryValues.size(); ++n) {
        const InlinedEntryValue &u = m_inlinedEntryValues[n];
        const QString text = said[n];
        // The description in effect at the PC (a caller's: at its call, one before its return address).
        QString at = text;
        if (text.contains(QLatin1String("multi-location"))) {
            at.clear();
            const QStringList parts = text.split(range);
            QList<QRegularExpressionMatch> heads;
            for (auto it = range.globalMatch(text); it.hasNext();)
                heads << it.next();
            for (qsizetype r = 0; r < heads.size() && r + 1 < parts.size(); ++r) {
                const U32 lo = U32(heads[r].captured(1).toULongLong(nullptr, 16));
                const U32 hi = U32(heads[r].captured(2).toULongLong(nullptr, 16));
                const U32 pc = u.frame > 0 ? u.pc - 1 : u.pc;
                if (pc >= lo && pc < hi)
                    at = parts[r + 1];
            }
        }
        EXPECT_TRUE(at.contains(QLatin1String("DW_OP_entry_value")))
            << "stop " << u.stop << " frame " << u.frame << ": " << u.name.toStdString()
            << " differs from gdb's; gdb: " << text.toStdString();
    }
    m_inlinedEntryValues.clear();
}

void FramesGdb::CompareStep(const Pass &pass, const GdbState &before, const OurState &ours, const GdbState &after,
                            int stop)
{
    const CCallStack &stack = *CCallStack::_GetSingleton();
    const CDevice &dev = m_t.Dev();
    const U32 pc = U32(dev.GetPC());
    SCOPED_TRACE(testing::Message() << pass.name << " from stop " << stop << " at 0x" << std::hex << before.pc
                                    << "\ngdb:  " << Describe(after.frames).toStdString()
                                    << "\nours: " << DescribeOurs().toStdString());
    ASSERT_FALSE(after.frames.empty());
    ASSERT_GT(stack.FrameCount(), 0);
    if (InInlinedCode(before.pc) || InInlinedCode(pc) || InInlinedCode(after.pc))
        return;
    const bool returned = after.frames.size() < before.frames.size();
    if (returned && std::string(pass.gdb) != "finish" && pc != after.pc) {
        // A step that returns stops at the return address, in the middle of
        // the caller's line; gdb goes on to the start of a line (through
        // the rest of the caller when the call was its last line).
        EXPECT_EQ(ours.retAddr, pc) << "not at the return address";
        EXPECT_EQ(ours.depth - 1, stack.FrameCount());
        EXPECT_EQ(ours.caller, stack.Frame(0).Func);
        return;
    }
    EXPECT_EQ(int(after.frames.size()), stack.FrameCount()) << "depth";
    EXPECT_EQ(after.frames[0].func, ElfApi::GetSymName(stack.Frame(0).Func));
    EXPECT_EQ(after.pc, pc) << "PC: gdb 0x" << std::hex << after.pc << ", ours 0x" << pc;
    EXPECT_EQ(after.sp, U32(dev.GetSP())) << "SP";
    EXPECT_EQ(after.frames[0].line, OurLine(0)) << "the line after the step";
}

TEST_P(FramesGdb, FramesLocalsAndStepsEqualGdbsAtEveryStop)
{
    CSourceWindow *source = m_main->GetSourceWindow();
    ASSERT_NE(nullptr, source);
    for (const Pass &pass : {kFramesPass, kStepPasses[0], kStepPasses[1], kStepPasses[2], kStepPasses[3]}) {
        SCOPED_TRACE(pass.name);
        QString log;
        const std::vector<GdbState> gdb = RunGdb(pass, &log);
        // gdb's state at stop i, and after its step from there.
        const auto stateAt = [&](int i) { return size_t(pass.gdb && i > pass.from ? pass.from + 2 * (i - pass.from) : i); };
        ASSERT_EQ(pass.gdb ? stateAt(kStops - 1) + 2 : size_t(kStops), gdb.size()) << log.toStdString();
        if (pass.from > 0) {
            const std::vector<GdbFrame> &frames = gdb[stateAt(pass.from)].frames;
            ASSERT_TRUE(frames.size() > 1 && frames[0].func == QLatin1String("Walk") && frames[1].func == QLatin1String("Walk"))
                << "stop " << pass.from << " is no inner call of the recursion: " << Describe(frames).toStdString();
        }
        // From the program's start, as gdb runs it.
        if (&pass != &kFramesPass) {
            const CSrcLoc none;
            ASSERT_EQ(0, m_t.Dev().ScheduleReset(0));
            ASSERT_GT(m_t.Dev().WaitForJob(JT_RESET, true, 10000), 0);
            DeviceTest::DrainEvents();
            if (!GetParam().arm) {
                const U32 pcIdx = U32(m_t.Dev().GetPCProbeIndex());
                ASSERT_EQ(0, m_t.Dev().ScheduleWriteReg(pcIdx, m_t.Elf().Entry()));
                ASSERT_GT(m_t.Dev().WaitForJob(JT_WRITE_REG, true, 10000), 0);
                DeviceTest::DrainEvents();
            }
        }
        ASSERT_NO_FATAL_FAILURE(SetStops());
        for (int i = 0; i < kStops; ++i) {
            const GdbState &g = gdb[stateAt(i)];
            ASSERT_NO_FATAL_FAILURE(Continue());
            // Kept: a line breakpoint also stops where a statement of the line
            // starts again further on in its function; gdb stops at the first only.
            for (int n = 0; n < 8 && !m_gdbBreakAddrs.contains(U32(m_t.Dev().GetPC())) && IsOurLineBreak(U32(m_t.Dev().GetPC())); ++n)
                ASSERT_NO_FATAL_FAILURE(Continue());
            // After a step that went elsewhere than gdb's, on to gdb's stop, so
            // that each step starts from the same PC and SP as gdb's.
            for (int n = 0; pass.gdb && n < 64 && (g.pc != U32(m_t.Dev().GetPC()) || g.sp != U32(m_t.Dev().GetSP())); ++n)
                ASSERT_NO_FATAL_FAILURE(Continue());
            // Both stopped at the same hit, with the same stack.
            ASSERT_EQ(g.pc, U32(m_t.Dev().GetPC())) << "stop " << i << "\n" << log.toStdString();
            ASSERT_EQ(g.sp, U32(m_t.Dev().GetSP())) << "stop " << i;
            if (!pass.gdb) {
                CompareFrames(g, i);
                CompareLocals(g, i);
                continue;
            }
            if (i < pass.from)
                continue;
            // The step starts from gdb's PC and SP and runs without the stops' breakpoints.
            (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL);
            (void)m_t.Dev().WaitForJob(JT_CLEAR_BP, true, 10000);
            const U32 pc = U32(m_t.Dev().GetPC());
            // The source window follows the halt (at an address of several rows, on one of their lines).
            const auto shown = [&] {
                QList<CSrcLoc> lines = ElfApi::GetSrcLocsAtAddr(pc);
                lines << ElfApi::GetSrcLocAtAddr(pc);
                return std::any_of(lines.begin(), lines.end(), [&](const CSrcLoc &l) { return source->GetPcLoc().Line == l.Line; });
            };
            ASSERT_TRUE(DeviceTest::PumpUntil(shown))
                << "stop " << i << " at 0x" << std::hex << pc << std::dec << ": the source window shows line "
                << source->GetPcLoc().Line << ", the PC's line is " << ElfApi::GetSrcLocAtAddr(pc).Line;
            m_main->SetActiveCodeWindow(source);
            const OurState ours = Ours();
            const U64 unwinds = m_t.Unwinds();
            ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(pass.action)) << GuiAction::GetError(pass.action).toStdString();
            ASSERT_NO_FATAL_FAILURE(WaitForHalt(unwinds));
            CompareStep(pass, g, ours, gdb[stateAt(i) + 1], i);
            ASSERT_NO_FATAL_FAILURE(SetStops());
        }
        (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL);
        (void)m_t.Dev().WaitForJob(JT_CLEAR_BP, true, 10000);
    }
}

// gdb's frames at a stop with each frame's arguments and locals in the order
// "info args" and "info locals" list them: a shadowed name twice, the
// innermost block's first.
struct ScopeFrame {
    QString func;
    U32 pc = 0;   // as gdb prints it for a caller; 0 where it prints none
    int line = 0;
    QStringList fromEntry;
    QList<QPair<QString, QString>> vars;   // arguments, then locals
    int args = 0;
};
struct ScopeStop {
    U32 pc = 0, sp = 0;
    std::vector<ScopeFrame> frames;
};
constexpr int kScopeDepth = 8;

std::vector<ScopeStop> ParseScopeStops(const QString &log)
{
    const std::vector<GdbState> states = ParseStates(log);
    static const QRegularExpression head(QStringLiteral("^@@ (0x[0-9a-f]+) (0x[0-9a-f]+)$"));
    static const QRegularExpression mark(QStringLiteral("^@@([FAL]) ?(\\d*)$"));
    static const QRegularExpression var(QStringLiteral("^(\\w+) = (.*)$"));
    std::vector<ScopeStop> stops;
    ScopeFrame *at = nullptr;
    bool inArgs = false;
    for (const QString &text : log.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = head.match(text); m.hasMatch()) {
            stops.push_back({});
            const GdbState &g = states[stops.size() - 1];
            stops.back().pc = g.pc;
            stops.back().sp = g.sp;
            for (const GdbFrame &f : g.frames)
                stops.back().frames.push_back({f.func, f.pc, f.line, f.fromEntry, {}, 0});
            at = nullptr;
            continue;
        }
        if (stops.empty())
            continue;
        if (const QRegularExpressionMatch m = mark.match(text); m.hasMatch()) {
            if (m.captured(1) == QLatin1String("F")) {
                const size_t k = m.captured(2).toULongLong();
                at = k < stops.back().frames.size() ? &stops.back().frames[k] : nullptr;
            }
            inArgs = m.captured(1) == QLatin1String("A");
            continue;
        }
        if (const QRegularExpressionMatch v = var.match(text); v.hasMatch() && at) {
            at->vars.append({v.captured(1), v.captured(2)});
            at->args += inArgs ? 1 : 0;
        }
    }
    return stops;
}

// Stops in a callee of blocks and switch cases with locals of their own,
// in one of those blocks, and in a callee reached through an inlined body:
// the whole stack (function and line of every frame) and every frame's
// Local Data rows equal gdb's bt and, in each frame, "info args" and "info
// locals": only the blocks that hold the frame's PC (a caller's: its
// return address - 1), a shadowed name as often as gdb lists it with the
// innermost value first, and a caller's value the callee overwrote
// unavailable where gdb says <optimized out>. A float and a double read as
// gdb prints them; a char array's text (also of bytes that are no text)
// as gdb prints it up to the terminator, and each of its bytes as an
// element; an argument that only an entry value describes at the PC has
// the value gdb reads at the caller's call site ("scale=scale@entry=4"),
// except in an inlined body, where gdb reads it in the wrong frame.
TEST_P(FramesGdb, BlockLocalsAndCallerLinesEqualGdbsInEveryFrame)
{
    constexpr int kScopeStops = 10;
    const U32 file = ElfApi::GetSrcFileIndex(QString::fromLatin1(kSource));
    m_locs.clear();
    m_lines.clear();
    m_gdbBreaks.clear();
    m_gap = 0;
    for (const char *mark : {"scramble", "inner"}) {
        const int line = CEngineTarget::MarkedLine(kSource, mark);
        ASSERT_GT(line, 0) << mark;
        m_locs << CSrcLoc(file, line, 0);
        m_lines << m_locs.last().ToString();
        m_gdbBreaks << QStringLiteral("break frames.c:%1").arg(line);
    }
    int port = TestSupport::FreeLoopbackPort();
    std::vector<ScopeStop> gdb;
    QString log;
    {
        TestSupport::CQemuGdbServer qemu;
        ASSERT_TRUE(port > 0 && qemu.StartSampleBoard(QemuOf(GetParam()), GetParam().arm, m_t.ElfPath(), port));
        QStringList commands = {QStringLiteral("set backtrace past-main on"), QStringLiteral("set print symbol off")};
        commands << m_gdbBreaks;
        for (int i = 0; i < kScopeStops; ++i) {
            commands << QStringLiteral("continue") << QStringLiteral("printf \"@@ %#x %#x\\n\", $pc, $sp")
                     << QStringLiteral("bt");
            for (int k = 0; k < kScopeDepth; ++k)
                commands << QStringLiteral("echo @@F %1\\n").arg(k) << QStringLiteral("frame %1").arg(k)
                         << QStringLiteral("echo @@A\\n") << QStringLiteral("info args") << QStringLiteral("echo @@L\\n")
                         << QStringLiteral("info locals");
        }
        log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), m_t.ElfPath(), port, commands, 50000);
        gdb = ParseScopeStops(log);
    }
    ASSERT_EQ(size_t(kScopeStops), gdb.size()) << log.toStdString();
    static const QRegularExpression at(QStringLiteral("^Breakpoint \\d+ at 0x([0-9a-f]+)"), QRegularExpression::MultilineOption);
    for (auto it = at.globalMatch(log); it.hasNext();)
        m_gdbBreakAddrs.insert(U32(it.next().captured(1).toULongLong(nullptr, 16)));

    ASSERT_NO_FATAL_FAILURE(SetStops());
    QStringList table;
    int disagreements = 0;
    int leaves = 0, leavesAgree = 0;   // values compared, members and elements one by one
    for (int i = 0; i < kScopeStops; ++i) {
        const ScopeStop &g = gdb[size_t(i)];
        ASSERT_NO_FATAL_FAILURE(Continue());
        for (int n = 0; n < 8 && !m_gdbBreakAddrs.contains(U32(m_t.Dev().GetPC())) && IsOurLineBreak(U32(m_t.Dev().GetPC())); ++n)
            ASSERT_NO_FATAL_FAILURE(Continue());
        ASSERT_EQ(g.pc, U32(m_t.Dev().GetPC())) << "stop " << i << "\n" << log.toStdString();
        ASSERT_EQ(g.sp, U32(m_t.Dev().GetSP())) << "stop " << i;
        const CCallStack &stack = *CCallStack::_GetSingleton();
        std::vector<GdbFrame> named;
        for (const ScopeFrame &f : g.frames)
            named.push_back({f.func, 0, f.line, {}, {}});
        ASSERT_EQ(int(g.frames.size()), stack.FrameCount())
            << "stop " << i << "\ngdb:  " << Describe(named).toStdString() << "\nours: " << DescribeOurs().toStdString();
        for (int k = 0; k < stack.FrameCount(); ++k) {
            const ScopeFrame &gf = g.frames[size_t(k)];
            const CCallFrame &f = stack.Frame(k);
            SCOPED_TRACE(testing::Message() << "stop " << i << " frame " << k << " (" << gf.func.toStdString() << ")");
            if (!f.Func)
                continue;   // start-up code without debug information
            const bool sameFrame = gf.func == ElfApi::GetSymName(f.Func) && gf.line == OurLine(k);
            EXPECT_EQ(gf.func, ElfApi::GetSymName(f.Func));
            EXPECT_EQ(gf.line, OurLine(k));
            if (k > 0)
                m_main->OnCallSiteSelected(k);
            else
                ASSERT_TRUE(m_rows->WaitForUpdate());
            ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_locals->GetFrameIndex() == k && m_locals->GetFrameFunc() == f.Func; }));
            const QStringList rows = m_locals->GetSymbolsModel()->GetSymbolNames();
            QStringList gdbNames;
            for (const auto &v : gf.vars)
                gdbNames << v.first;
            // GCC gives an inlined body's block no link to the abstract one:
            // gdb then lists the abstract block's variables again, without a
            // value. Such a second <optimized out> copy is no row of ours.
            for (const auto &v : gf.vars)
                if (v.second == QLatin1String("<optimized out>") && gdbNames.count(v.first) > rows.count(v.first)
                    && rows.contains(v.first))
                    gdbNames.removeAt(gdbNames.lastIndexOf(v.first));
            QStringList sortedRows = rows, sortedGdb = gdbNames;
            sortedRows.sort();
            sortedGdb.sort();
            EXPECT_EQ(sortedGdb, sortedRows) << "the rows of the frame's locals and arguments";
            // The arguments come first.
            for (int a = 0; a < gf.args && a < rows.size(); ++a)
                EXPECT_TRUE(gdbNames.mid(0, gf.args).contains(rows[a])) << rows[a].toStdString() << " is no argument";
            // Each name's rows in order against gdb's lines of it (shadowing: the innermost first).
            QStringList ours;
            bool valuesAgree = true;
            for (int r = 0; r < rows.size(); ++r) {
                const QString &name = rows[r];
                const int nth = int(rows.mid(0, r).count(name));
                int seen = 0;
                QString expected;
                bool found = false;
                for (const auto &v : gf.vars)
                    if (v.first == name && seen++ == nth) {
                        expected = v.second;
                        found = true;
                        break;
                    }
                const QModelIndex row = m_locals->GetSymbolsModel()->IndexOfRow(r);
                const QString text = m_rows->ValueAt(row);
                ours << QStringLiteral("%1=%2").arg(name, text.isEmpty() ? QStringLiteral("-") : text);
                if (!found)
                    continue;
                U64 want = 0, got = 0;
                if (NumberOf(expected, &want) && NumberOf(text, &got) && got != want && f.Inline) {
                    // Kept: gdb reads an inlined body's argument on entry in the wrong frame (above).
                    U32 pc = k == 0 ? g.pc : 0;
                    for (int j = k; j > 0 && !pc; --j)   // an inlined body's caller has its callee's PC
                        pc = g.frames[size_t(j)].pc;
                    m_inlinedEntryValues.push_back({i, k, name, pc ? pc : g.pc});
                    ours.last() += QStringLiteral("(gdb reads it in the wrong frame)");
                    continue;
                }
                const GdbValues::CLocalsRows::Verdict v = m_rows->Compare(row, expected, text);
                if (v.ours.startsWith(QLatin1Char('{')))
                    ours.last() = QStringLiteral("%1=%2").arg(name, v.ours);
                leaves += v.leaves;
                leavesAgree += v.leavesAgree;
                valuesAgree = valuesAgree && v.same;
                EXPECT_TRUE(v.same) << name.toStdString() << " (" << nth + 1 << "): " << v.why.toStdString();
            }
            QStringList theirs;
            for (const auto &v : gf.vars)
                theirs << QStringLiteral("%1=%2").arg(v.first, v.second);
            const bool agree = sameFrame && sortedGdb == sortedRows && valuesAgree;
            disagreements += agree ? 0 : 1;
            table << QStringLiteral("%1 #%2 %3 %4:%5 %6 | gdb: %7 | ours: %8")
                         .arg(i, 2)
                         .arg(k)
                         .arg(agree ? QStringLiteral("==") : QStringLiteral("!="))
                         .arg(gf.func)
                         .arg(gf.line)
                         .arg(OurLine(k) == gf.line ? QString() : QStringLiteral("(ours %1)").arg(OurLine(k)))
                         .arg(theirs.join(QLatin1Char(' ')), ours.join(QLatin1Char(' ')));
        }
        m_main->OnCallSiteSelected(0);
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_locals->GetFrameIndex() == 0; }));
    }
    std::printf("Frames against gdb, %s (%d of %d frames differ; %d of %d values agree):\n%s\n", GetParam().file,
                disagreements, int(table.size()), leavesAgree, leaves, qPrintable(table.join(QLatin1Char('\n'))));
    (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL);
    (void)m_t.Dev().WaitForJob(JT_CLEAR_BP, true, 10000);
    ExplainInlinedEntryValues();
}

// GCC and Clang, -O0 and -O2, and GCC -Og, both cores. Steps from or into
// inlined code are not compared (gdb first stops at an inlined body's call site).
INSTANTIATE_TEST_SUITE_P(Frames, FramesGdb, testing::ValuesIn(TestSupport::kFramesFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });
INSTANTIATE_TEST_SUITE_P(FramesOg, FramesGdb, testing::ValuesIn(TestSupport::kFramesOgFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

} // namespace
