// Every line of a firmware-shaped program stepped from, in the assembled program and in gdb on QEMU: a breakpoint on
// every line that has code, and at each line's first hit its breakpoint removed and one next, step or finish. Each
// stop's PC, the whole call stack (functions, inlined bodies, exception entries, lines; on RV32 down to a trap
// handler's frame, below which gdb's unwind goes wrong) and every argument and local of every frame in the Local Data
// window, leaf by leaf, equal gdb's, save the differences named below.
#include "tests/app/EngineTarget.h"
#include "tests/app/GdbBacktrace.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/ui/data/GdbValues.h"

#include "core/CallStack.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/SymbolsDataModel.h"
#include "ui/mainwindow/MainWindow.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

using TestSupport::SampleFirmware;

namespace {

const char *const kSource = TAVIX_SOURCE_DIR "/samples/firmware/firmware.c";
const char *const kWalkScript = TAVIX_SOURCE_DIR "/tests/ui/data/every_line_walk.py";

// One frame as gdb shows it: "<signal handler called>" for an exception entry.
struct WalkFrame {
    QString func;
    int line = 0;
    bool inlined = false;
    QList<QPair<QString, QString>> vars;   // innermost block first, as gdb lists them
    bool IsExceptionEntry() const { return func.startsWith(QLatin1Char('<')); }
};

// One state of gdb's walk: a line's first hit or the stop after a command.
struct WalkStop {
    bool hit = false;          // a line's first hit; else the stop after the command
    bool atStepEnd = false;    // a hit where the command before ended, not reached by continue
    QString lines;             // the lines hit ("12,13")
    QString command;           // after a command: which
    bool skipped = false;      // no command followed this hit (finish from main)
    U32 pc = 0, sp = 0;
    std::vector<WalkFrame> frames;
};

struct Walk {
    QMap<int, QList<U32>> lineAddrs;
    std::vector<WalkStop> stops;
    QString end;   // "@@E ..." when the walk reached the end line, else why it ended
};

Walk ParseWalk(const QString &log)
{
    static const QRegularExpression lineRe(QStringLiteral("^@@L (\\d+) (.*)$"));
    static const QRegularExpression hitRe(QStringLiteral("^@@B ([cs]) (\\S+) (0x[0-9a-f]+) (0x[0-9a-f]+)$"));
    static const QRegularExpression stepRe(QStringLiteral("^@@S (\\w+) (0x[0-9a-f]+) (0x[0-9a-f]+)$"));
    static const QRegularExpression frameRe(QStringLiteral("^@@F (\\w+)\\|(\\d+)\\|0x[0-9a-f]+\\|(i?)$"));
    static const QRegularExpression varRe(QStringLiteral("^@@V [al] (\\w+) = (.*)$"));
    Walk walk;
    for (const QString &text : log.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = lineRe.match(text); m.hasMatch()) {
            QList<U32> addrs;
            for (const QString &a : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                addrs << U32(a.toULongLong(nullptr, 16));
            walk.lineAddrs.insert(m.captured(1).toInt(), addrs);
        } else if (const QRegularExpressionMatch b = hitRe.match(text); b.hasMatch()) {
            WalkStop s;
            s.hit = true;
            s.atStepEnd = b.captured(1) == QLatin1String("s");
            s.lines = b.captured(2);
            s.pc = U32(b.captured(3).toULongLong(nullptr, 16));
            s.sp = U32(b.captured(4).toULongLong(nullptr, 16));
            walk.stops.push_back(s);
        } else if (const QRegularExpressionMatch c = stepRe.match(text); c.hasMatch()) {
            WalkStop s;
            s.command = c.captured(1);
            s.pc = U32(c.captured(2).toULongLong(nullptr, 16));
            s.sp = U32(c.captured(3).toULongLong(nullptr, 16));
            walk.stops.push_back(s);
        } else if (text == QLatin1String("@@K") && !walk.stops.empty()) {
            walk.stops.back().skipped = true;
        } else if (text == QLatin1String("@@F <signal handler called>") && !walk.stops.empty()) {
            walk.stops.back().frames.push_back({QStringLiteral("<signal handler called>"), 0, false, {}});
        } else if (const QRegularExpressionMatch f = frameRe.match(text); f.hasMatch() && !walk.stops.empty()) {
            walk.stops.back().frames.push_back({f.captured(1), f.captured(2).toInt(), !f.captured(3).isEmpty(), {}});
        } else if (const QRegularExpressionMatch v = varRe.match(text);
                   v.hasMatch() && !walk.stops.empty() && !walk.stops.back().frames.empty()) {
            walk.stops.back().frames.back().vars.append({v.captured(1), v.captured(2)});
        } else if (text.startsWith(QLatin1String("@@E ")) || text.startsWith(QLatin1String("@@X "))) {
            walk.end = text;
        }
    }
    return walk;
}

// A difference with gdb, pinned: the build, the command ("" any), the line
// (by its "stop:" mark) whose first hit the command was given at, what
// differs ("stop" or a variable's name), whose fault it is, and why. A stop
// of ours that lies on the way gdb's command went (runsOn) is run on from
// when gdb's command ended at a breakpoint: the walk goes on from there.
enum FAULT { GDB_FAULT, OPEN_FAULT_OF_OURS, TARGETS_DIFFER };
struct KnownDifference {
    const char *build;
    const char *command;
    const char *fromMark;
    const char *what;
    FAULT fault;
    const char *why;
    bool runsOn = false;
};
const char *const kHandlerEntry =
    "gdb stops at the interrupt handler's first instruction, in its prologue: it takes the exception entry for no call "
    "(the handler's caller is the exception frame, not the stepped one), so its rule for a function stepped into "
    "(on to the end of the prologue) is not applied; ours stops where a step into any function stops";
const char *const kItBlockBreak =
    "gdb moves the breakpoint of the line after the IT instruction into the IT instruction, which belongs to the line "
    "stepped from, and its step stops there, amid that line; ours passes a breakpoint on the line it steps from";
const char *const kClangPrologue =
    "gdb's step into a function built by Clang stops at its first instruction, in the prologue, before the line "
    "table's prologue_end mark (which its breakpoint on the function honours); ours stops at that mark";
const char *const kTrapReturn =
    "gdb unwinds a machine-mode trap handler as if ra had called it, not from mepc: its next, step or finish out of "
    "the handler goes on to where ra returns (past the interrupted leaf's return, into its caller); ours stops where "
    "the interrupted code resumes, at mepc";
const char *const kTimerGarbage =
    "PutNumber's digits are uninitialised: their bytes are what the interrupt handler saved on the stack before, "
    "among them the time ClintTime read, and the machine timer counts at another rate on QEMU (10 MHz) than on the "
    "simulated core (one per instruction)";
const KnownDifference kKnownDifferences[] = {
    {"firmware_cortexm_O0", "next", "pended", "stop", GDB_FAULT, kHandlerEntry},
    {"firmware_cortexm_O0", "step", "pended", "stop", GDB_FAULT, kHandlerEntry},
    {"firmware_clang_cortexm_O2", "next", "pended", "stop", GDB_FAULT, kHandlerEntry},
    {"firmware_clang_cortexm_O2", "step", "pended", "stop", GDB_FAULT, kHandlerEntry},
    {"firmware_clang_cortexm_O2", "step", "poll", "stop", GDB_FAULT, kClangPrologue},
    {"firmware_clang_cortexm_O2", "step", "pend receive", "stop", GDB_FAULT, kClangPrologue},
    {"firmware_clang_cortexm_O2", "next", "body more", "stop", GDB_FAULT, kItBlockBreak},
    {"firmware_clang_cortexm_O2", "step", "body more", "stop", GDB_FAULT, kItBlockBreak},
    {"firmware_rv32ram_O0", "", "handler end", "stop", GDB_FAULT, kTrapReturn, true},
    {"firmware_clang_rv32ram_O2", "", "handler end", "stop", GDB_FAULT, kTrapReturn, true},
    {"firmware_rv32ram_Og", "", "", "digits", TARGETS_DIFFER, kTimerGarbage},
};

const KnownDifference *Known(const QString &build, const QString &command, int fromLine, const QString &what)
{
    for (const KnownDifference &k : kKnownDifferences) {
        if (build == QLatin1String(k.build) && (!*k.command || command == QLatin1String(k.command))
            && (!*k.fromMark || CEngineTarget::MarkedLine(kSource, k.fromMark) == fromLine) && what == QLatin1String(k.what))
            return &k;
    }
    return nullptr;
}
QString KnownText(const KnownDifference *k)
{
    if (!k)
        return {};
    return QStringLiteral(" (known, %1: %2)")
        .arg(k->fault == GDB_FAULT            ? QStringLiteral("gdb's fault")
             : k->fault == OPEN_FAULT_OF_OURS ? QStringLiteral("open fault of ours")
                                              : QStringLiteral("no one's fault, the targets differ"),
             QString::fromLatin1(k->why));
}

int JobAction(const QString &command)
{
    return command == QLatin1String("next")   ? ACTION_DEBUG_STEP_OVER
           : command == QLatin1String("step") ? ACTION_DEBUG_STEP_INTO
                                              : ACTION_DEBUG_STEP_OUT;
}

// Agreements of one command kind on one build, for the table.
struct Tally {
    int stops = 0, stopsAgree = 0;
    int values = 0, valuesAgree = 0;
    int known = 0;
    QStringList rows;
};

class FirmwareGdb : public testing::TestWithParam<std::tuple<SampleFirmware, const char *>> {
protected:
    static SampleFirmware Firmware() { return std::get<0>(GetParam()); }
    void SetUp() override
    {
        const SampleFirmware fw = Firmware();
        if (!GdbBacktrace::Available(fw))
            TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(m_t, fw);
        m_main = GdbValues::ShowMainWindow(m_t, &m_locals);
        ASSERT_FALSE(HasFailure());
        m_rows = std::make_unique<GdbValues::CLocalsRows>(m_locals);
    }
    void TearDown() override
    {
        delete m_main;
        qInstallMessageHandler(nullptr);
    }

    // gdb's walk with one command kind, from reset. QEMU takes interrupts
    // while gdb single-steps, as the core does (by default it holds them
    // until the target runs freely, and a step never meets them).
    Walk RunGdb(const QString &command, QString *log)
    {
        int port = TestSupport::FreeLoopbackPort();
        TestSupport::CQemuGdbServer qemu;
        if (port <= 0 || !qemu.StartSampleBoard(GdbBacktrace::QemuOf(Firmware()), Firmware().arm, m_t.ElfPath(), port))
            return {};
        QFile source(QString::fromLatin1(kSource));
        const int lines = source.open(QIODevice::ReadOnly) ? int(source.readAll().count('\n')) + 1 : 0;
        const int end = CEngineTarget::MarkedLine(kSource, "done");
        const QStringList commands = {
            QStringLiteral("set print symbol off"), QStringLiteral("maint packet qqemu.sstep=0x1"),
            QStringLiteral("source %1").arg(QString::fromLatin1(kWalkScript)),
            QStringLiteral("python walk('%1', 'firmware.c', %2, %3)").arg(command).arg(lines).arg(end)};
        *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), m_t.ElfPath(), port, commands, 300000);
        return ParseWalk(*log);
    }

    void Perform(int action, const QString &arg = QString())
    {
        ASSERT_NE(GuiAction::RESULT_FAILED, arg.isEmpty() ? GuiAction::Perform(action) : GuiAction::Perform(action, arg))
            << GuiAction::GetError(action).toStdString();
    }

    // Waits until the target halted at a settled PC and the call stack of that halt is unwound.
    void WaitForHalt(U64 unwindsBefore) { ASSERT_TRUE(GdbValues::WaitForSettledHalt(m_t, unwindsBefore, 30000)); }
    void Run(int action)
    {
        const U64 before = m_t.Unwinds();
        ASSERT_NO_FATAL_FAILURE(Perform(action));
        ASSERT_NO_FATAL_FAILURE(WaitForHalt(before));
    }

    static int OurLine(int k)
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        return stack.Frame(k).GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line;
    }
    // Our frames up to main, as the walk lists gdb's.
    static int OurDepth()
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        int k = 0;
        while (k < stack.FrameCount() && stack.Frame(k).GetFuncText() != QLatin1String("main"))
            ++k;
        return std::min(k + 1, stack.FrameCount());
    }
    // The indexes of our frames that gdb's can be held against: up to main,
    // and on RV32 up to a trap handler's. gdb unwinds a machine-mode trap
    // handler as if ra had called it, not from mepc: below the handler it
    // leaves out the interrupted function (a leaf's ra is its caller's) or
    // shows the function ra returns into with a frame of no caller.
    static std::vector<int> OurShown()
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        std::vector<int> shown;
        for (int k = 0; k < OurDepth(); ++k) {
            shown.push_back(k);
            if (!Firmware().arm && stack.Frame(k).CallerInterrupted)
                break;
        }
        return shown;
    }
    // gdb's frames that stand against ours: all, or on RV32 those down to
    // the trap handler our frames stop at.
    static size_t GdbShown(const WalkStop &g, const std::vector<int> &shown)
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        const bool atTrap = !Firmware().arm && !shown.empty() && stack.Frame(shown.back()).CallerInterrupted;
        return atTrap ? std::min(g.frames.size(), shown.size()) : g.frames.size();
    }
    static QString Describe(const WalkStop &s)
    {
        QStringList frames;
        for (const WalkFrame &f : s.frames)
            frames << (f.IsExceptionEntry() ? QStringLiteral("<entry>")
                                            : QStringLiteral("%1%2:%3").arg(f.inlined ? QStringLiteral("~") : QString(), f.func).arg(f.line));
        return QStringLiteral("%1 %2").arg(s.pc, 0, 16).arg(frames.join(QLatin1Char(' ')));
    }
    QString DescribeOurs()
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        QStringList frames;
        for (const int k : OurShown()) {
            const CCallFrame &f = stack.Frame(k);
            frames << (f.GetFuncText().startsWith(QLatin1Char('<'))
                           ? QStringLiteral("<entry>")
                           : QStringLiteral("%1%2:%3").arg(f.Inline ? QStringLiteral("~") : QString(), f.GetFuncText()).arg(OurLine(k)));
        }
        return QStringLiteral("%1 %2").arg(m_t.Dev().GetPC(), 0, 16).arg(frames.join(QLatin1Char(' ')));
    }

    // The stop here against gdb's: PC, SP and every frame's function,
    // inlining and line.
    bool SameStop(const WalkStop &g)
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        const std::vector<int> shown = OurShown();
        if (g.pc != U32(m_t.Dev().GetPC()) || g.sp != U32(m_t.Dev().GetSP()) || GdbShown(g, shown) != shown.size())
            return false;
        for (size_t n = 0; n < shown.size(); ++n) {
            const int k = shown[n];
            const WalkFrame &gf = g.frames[n];
            const CCallFrame &f = stack.Frame(k);
            if (gf.IsExceptionEntry() != f.GetFuncText().startsWith(QLatin1Char('<')))
                return false;
            if (!gf.IsExceptionEntry() && (gf.func != f.GetFuncText() || gf.inlined != f.Inline || gf.line != OurLine(k)))
                return false;
        }
        return true;
    }

    // Every frame's arguments and locals in the Local Data window against
    // gdb's, frame 0 as the window shows it unasked, the callers as a user
    // selects them in the call stack. Differences go to the tally.
    void CompareValues(const WalkStop &g, const QString &command, int fromLine, Tally *tally)
    {
        const CCallStack &stack = *CCallStack::_GetSingleton();
        const std::vector<int> shown = OurShown();
        for (size_t n = 0; n < shown.size() && n < g.frames.size(); ++n) {
            const int k = shown[n];
            const WalkFrame &gf = g.frames[n];
            const CCallFrame &f = stack.Frame(k);
            if (!f.Func || gf.IsExceptionEntry())
                continue;
            if (k > 0)
                m_main->OnCallSiteSelected(k);
            else
                ASSERT_TRUE(m_rows->WaitForUpdate());
            ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_locals->GetFrameIndex() == k && m_locals->GetFrameFunc() == f.Func; }));
            const QStringList rows = m_locals->GetSymbolsModel()->GetSymbolNames();
            QMap<QString, int> seen;   // how often gdb listed each name so far
            for (const auto &[name, expected] : gf.vars) {
                // A shadowed name: gdb's n-th value of it against the window's n-th row of it.
                const int nth = seen[name]++;
                int r = -1;
                for (int at = 0, n = 0; at < int(rows.size()) && r < 0; ++at)
                    if (rows[at] == name && n++ == nth)
                        r = at;
                // GCC gives an inlined body's block no link to the abstract one:
                // gdb then lists the abstract block's variables again, without a
                // value. Such a second copy is no row of ours.
                if (r < 0 && nth > 0 && expected.contains(QLatin1String("<optimized out>")))
                    continue;
                ++tally->values;
                const KnownDifference *known = Known(QString::fromLatin1(Firmware().file), command, fromLine, name);
                if (r < 0) {
                    tally->rows << QStringLiteral("  %1 from %2 #%3 %4: %5 = %6 in gdb, no row here%7")
                                       .arg(command).arg(fromLine).arg(k).arg(gf.func, name, expected)
                                       .arg(KnownText(known));
                    EXPECT_TRUE(known) << Describe(g).toStdString() << " frame " << k << ": no row for " << name.toStdString();
                    tally->known += known ? 1 : 0;
                    continue;
                }
                const QModelIndex row = m_locals->GetSymbolsModel()->IndexOfRow(r);
                const GdbValues::CLocalsRows::Verdict v = m_rows->Compare(row, expected, m_rows->ValueAt(row), ~0ull);
                if (v.same) {
                    ++tally->valuesAgree;
                    continue;
                }
                tally->known += known ? 1 : 0;
                tally->rows << QStringLiteral("  %1 from %2 at %3 #%4 %5: %6 %7%8")
                                   .arg(command).arg(fromLine).arg(g.pc, 0, 16).arg(k).arg(gf.func, name, v.why)
                                   .arg(KnownText(known));
                EXPECT_TRUE(known) << command.toStdString() << " from line " << fromLine << ", " << Describe(g).toStdString()
                                   << " frame " << k << " " << name.toStdString() << ": " << v.why.toStdString();
            }
        }
        m_main->OnCallSiteSelected(0);
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_locals->GetFrameIndex() == 0; }));
    }

    void SetBreak(U32 addr) { ASSERT_NO_FATAL_FAILURE(Perform(ACTION_BREAK_SET, Util::FormatHex(addr, 8, true, false))); }
    void ClearBreak(U32 addr) { ASSERT_NO_FATAL_FAILURE(Perform(ACTION_BREAK_CLEAR, Util::FormatHex(addr, 8, true, false))); }

    bool AtState(const WalkStop &g) { return g.pc == U32(m_t.Dev().GetPC()) && g.sp == U32(m_t.Dev().GetSP()); }

    void WalkWith(const QString &command, Tally *tally);

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
    CLocalsWindow *m_locals = nullptr;
    std::unique_ptr<GdbValues::CLocalsRows> m_rows;
};

void FirmwareGdb::WalkWith(const QString &command, Tally *tally)
{
    QString log;
    const Walk gdb = RunGdb(command, &log);
    ASSERT_TRUE(gdb.end.startsWith(QLatin1String("@@E"))) << "gdb's walk did not reach the end: " << gdb.end.toStdString()
                                                         << "\n" << log.toStdString();
    ASSERT_FALSE(gdb.stops.empty());
    // From reset, as gdb runs it.
    ASSERT_EQ(0, m_t.Dev().ScheduleReset(0));
    ASSERT_GT(m_t.Dev().WaitForJob(JT_RESET, true, 10000), 0);
    DeviceTest::DrainEvents();
    if (!Firmware().arm) {
        ASSERT_EQ(0, m_t.Dev().ScheduleWriteReg(U32(m_t.Dev().GetPCProbeIndex()), m_t.Elf().Entry()));
        ASSERT_GT(m_t.Dev().WaitForJob(JT_WRITE_REG, true, 10000), 0);
        DeviceTest::DrainEvents();
    }
    // The same breakpoints, by address as gdb put them.
    QMap<U32, QSet<int>> linesAt;   // live breakpoint address -> its lines
    for (auto it = gdb.lineAddrs.cbegin(); it != gdb.lineAddrs.cend(); ++it)
        for (U32 a : it.value())
            linesAt[a].insert(it.key());
    for (auto it = linesAt.cbegin(); it != linesAt.cend(); ++it)
        ASSERT_NO_FATAL_FAILURE(SetBreak(it.key()));
    (void)m_t.Dev().WaitForJob(JT_SET_BP, true, 10000);

    bool inStep = false;      // the last command's stop is where this hit lies
    bool lastKnown = false;   // the last stop differed as a known difference says
    bool runOn = false;       // ... and ours lies on the way to gdb's
    int fromLine = 0;
    for (size_t i = 0; i < gdb.stops.size(); ++i) {
        const WalkStop &g = gdb.stops[i];
        if (g.hit) {
            // A command of ours that ended where gdb's continue after its own
            // command stops: the state gdb reached, without running on.
            if ((!g.atStepEnd && !(inStep && AtState(g))) || (g.atStepEnd && runOn && !AtState(g)))
                ASSERT_NO_FATAL_FAILURE(Run(ACTION_DEBUG_CONTINUE));
            else
                EXPECT_TRUE(inStep);
            if (!AtState(g)) {
                // A hit gdb reached and we did not: the difference is in the stop before. Past
                // it the two runs are in other states (a later pass of a loop, say): the walk
                // ends there, and must only where a known difference caused it.
                ASSERT_TRUE(lastKnown) << "the walk with " << command.toStdString() << " lost gdb's hit "
                                       << Describe(g).toStdString() << ", here " << DescribeOurs().toStdString();
                tally->rows << QStringLiteral("  the walk ends after that: it is at %1, not at gdb's hit %2; %3 of gdb's "
                                              "states not compared")
                                   .arg(DescribeOurs(), Describe(g))
                                   .arg(gdb.stops.size() - i);
                return;
            }
            fromLine = g.lines.section(QLatin1Char(','), 0, 0).toInt();
            // The lines hit lose their breakpoints; an address another line shares keeps its.
            for (const QString &l : g.lines.split(QLatin1Char(','))) {
                for (U32 a : gdb.lineAddrs.value(l.toInt())) {
                    linesAt[a].remove(l.toInt());
                    if (linesAt[a].isEmpty()) {
                        linesAt.remove(a);
                        ASSERT_NO_FATAL_FAILURE(ClearBreak(a));
                    }
                }
            }
            (void)m_t.Dev().WaitForJob(JT_CLEAR_BP, true, 10000);
        }
        ++tally->stops;
        const bool same = SameStop(g);
        const KnownDifference *known = same ? nullptr : Known(QString::fromLatin1(Firmware().file), command, fromLine, QStringLiteral("stop"));
        lastKnown = known != nullptr;
        runOn = known && known->runsOn;
        tally->stopsAgree += same ? 1 : 0;
        tally->known += known ? 1 : 0;
        if (!same) {
            tally->rows << QStringLiteral("  %1 from %2%3: gdb %4 | here %5%6")
                               .arg(command).arg(fromLine).arg(g.hit ? QStringLiteral(" (hit)") : QString())
                               .arg(Describe(g), DescribeOurs())
                               .arg(KnownText(known));
            EXPECT_TRUE(known) << command.toStdString() << " from line " << fromLine << ": gdb " << Describe(g).toStdString()
                               << ", here " << DescribeOurs().toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(CompareValues(g, command, fromLine, tally));
        }
        if (!g.hit)
            continue;
        inStep = false;
        if (g.skipped)
            continue;
        ASSERT_LT(i + 1, gdb.stops.size());
        ASSERT_FALSE(gdb.stops[i + 1].hit);
        ASSERT_NO_FATAL_FAILURE(Run(JobAction(command)));
        inStep = true;
    }
}

// One build and one command kind: its row of the table of agreements and every difference below it.
TEST_P(FirmwareGdb, EveryLinesStepStopsWhereGdbsDoWithTheSameFramesAndValues)
{
    const QString command = QString::fromLatin1(std::get<1>(GetParam()));
    Tally tally;
    WalkWith(command, &tally);
    std::printf("Every line against gdb:\n%-26s %-6s: %d of %d stops and %d of %d values agree (%d known differences)\n%s\n",
                Firmware().file, qPrintable(command), tally.stopsAgree, tally.stops, tally.valuesAgree, tally.values,
                tally.known, qPrintable(tally.rows.join(QLatin1Char('\n'))));
}

// The Cortex-M builds (QEMU's board is one): GCC -O0, -Og, -O2 and Clang -O2.
INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareGdb,
                         testing::Combine(testing::ValuesIn(TestSupport::kFirmwareCortexM), testing::Values("next", "step", "finish")),
                         [](const testing::TestParamInfo<FirmwareGdb::ParamType> &i) {
                             return std::string(std::get<0>(i.param).file) + "_" + std::get<1>(i.param);
                         });
// The RV32 builds on QEMU's virt board, whose machine timer (at the address
// the simulated core has it) raises the receive interrupt.
INSTANTIATE_TEST_SUITE_P(FirmwareRv32, FirmwareGdb,
                         testing::Combine(testing::ValuesIn(TestSupport::kFirmwareRv32), testing::Values("next", "step", "finish")),
                         [](const testing::TestParamInfo<FirmwareGdb::ParamType> &i) {
                             return std::string(std::get<0>(i.param).file) + "_" + std::get<1>(i.param);
                         });

} // namespace
