// Source steps over, into and out of optimised code (inlined functions, a tail call, a return decided in an IT
// block, a function's first line) land where gdb's next, step and finish land on the same program in QEMU.
#include "tests/app/EngineTarget.h"
#include "tests/device/GdbOnQemu.h"
#include "tests/support/MissingTool.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <vector>

namespace {

using TestSupport::SampleFirmware;

const char *const kSource = TAVIX_SOURCE_DIR "/samples/steps/lines.c";

// A walk of steps from the line marked "stop: <mark>" (or holding the
// text), each a gdb command and the step job that matches it.
struct Walk {
    const char *mark;
    std::vector<const char *> gdb;
};
const Walk kWalks[] = {
    // A function's first line: its lines one by one, then back in the caller.
    {"scale", {"next", "next", "next", "next", "next"}},
    // The return decided in an IT block: into the caller.
    {"limit return", {"next", "next"}},
    {"limit", {"step", "step", "step"}},
    // A tail call: the called function's lines, below the function that made it.
    {"forward", {"next", "next", "next"}},
    {"forward", {"step", "next", "next"}},
    // Into a function tail calls reach by two paths.
    {"settle", {"next", "next"}},
    // A line that calls an inlined function: over it, into it and out of it.
    {"scale twice", {"next", "next"}},
    {"scale twice", {"step", "step", "finish"}},
    // A breakpoint on a line whose code starts with an inlined body stops in
    // the body (it is not shown at the call, as a step's stop there is).
    {"int32_t b = Twice(a);", {"step", "next", "next"}},
    // Inline expansions nested at one address: over them, then into them
    // one level per step without running, on through the innermost body and
    // out of it.
    {"outer", {"next", "next", "next"}},
    {"outer", {"next", "step", "step", "step", "step", "step"}},
    {"outer", {"next", "step", "step", "finish", "next"}},
    // Calls, inlined calls and a loop with an inlined call in the caller.
    {"main", {"next", "next", "next", "next", "next", "next", "next"}},
    {"accumulate", {"next", "next", "next", "next", "next"}},
};

int JobOf(const QString &gdb)
{
    return gdb == QLatin1String("next") ? JT_STEP_OVER : gdb == QLatin1String("step") ? JT_STEP_INTO : JT_STEP_OUT;
}

// A stop as a person sees it: the PC, the innermost frame's function and its
// line (at a stop shown at an inlined call the PC is the body's, the function
// and line the caller's), and the callers' functions and lines up to main
// (the functions that left by a tail call among them).
struct Stop {
    U32 pc = 0;
    QString func;
    int line = 0;
    QString callers;
    bool operator==(const Stop &o) const { return pc == o.pc && func == o.func && line == o.line && callers == o.callers; }
    QString Text() const { return QStringLiteral("%1 %2:%3 <- %4").arg(pc, 0, 16).arg(func).arg(line).arg(callers); }
};
void PrintTo(const Stop &s, std::ostream *out) { *out << qPrintable(s.Text()); }

// gdb's selected frame after each command, and its callers up to main or an exception entry (no name).
const char *const kGdbStop =
    "python exec(\"f = gdb.selected_frame()\\nc = []\\no = f.older()\\nwhile o is not None and o.name() is not None:\\n"
    "    c.append('%s:%d' % (o.name(), o.find_sal().line))\\n    o = o.older()\\n"
    "print('@@ %#x %s %d %s' % (f.pc(), f.name(), f.find_sal().line, ','.join(c)))\")";

Stop GdbStop(const QString &report)
{
    const QStringList parts = report.split(QLatin1Char(' '));
    return parts.size() >= 3 ? Stop {parts[0].toUInt(nullptr, 16), parts[1], parts[2].toInt(), parts.value(3)} : Stop {};
}

// The stop here: the call stack's innermost frame and its callers to main
// or an exception entry, as the windows show them.
Stop OurStop(CEngineTarget &t)
{
    const CCallStack &stack = *CCallStack::_GetSingleton();
    const CCallFrame &top = stack.Frame(0);
    QStringList callers;
    for (int k = 1; k < stack.FrameCount() && top.GetFuncText() != QLatin1String("main"); ++k) {
        const CCallFrame &f = stack.Frame(k);
        if (f.GetFuncText().startsWith(QLatin1Char('<')))
            break;
        callers << QStringLiteral("%1:%2").arg(f.GetFuncText()).arg(f.GetSrcLoc(&stack.Frame(k - 1)).Line);
        if (f.GetFuncText() == QLatin1String("main"))
            break;
    }
    return {U32(t.Dev().GetPC()), top.GetFuncText(), top.GetSrcLoc(nullptr).Line, callers.join(QLatin1Char(','))};
}

// Every walk from its line in gdb on QEMU and here, stop by stop: the PCs,
// functions and lines agree. The table of both goes to the output.
void CompareWalks(CEngineTarget &t, const SampleFirmware &fw, const char *source, const Walk *walks, size_t count)
{
    const QString file = QString::fromLatin1(source).section(QLatin1Char('/'), -1);
    std::printf("%s\n%-14s %-7s %-44s %-44s %s\n", fw.file, "from", "step", "gdb", "here", "");
    int agreed = 0, stops = 0;
    for (const Walk &w : std::vector<Walk>(walks, walks + count)) {
        int line = CEngineTarget::MarkedLine(source, w.mark);
        if (line <= 0)
            line = CEngineTarget::LineHolding(source, w.mark);
        ASSERT_GT(line, 0) << w.mark;
        QStringList commands;
        for (const char *c : w.gdb)
            commands << QString::fromLatin1(c);
        QString log;
        U32 start = 0;
        const QStringList ref = GdbReportsFrom(t.ElfPath().toStdString(), QStringLiteral("%1:%2").arg(file).arg(line),
                                               commands, QString::fromLatin1(kGdbStop), &log, &start);
        ASSERT_EQ(qsizetype(w.gdb.size()) + 1, ref.size()) << log.toStdString();
        ASSERT_EQ(start, GdbStop(ref[0]).pc) << log.toStdString();
        // Every pass of the program's loop makes the same calls with the same values.
        t.RunTo(start);
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << w.mark;
        EXPECT_EQ(GdbStop(ref[0]), OurStop(t)) << w.mark << ": gdb starts at " << qPrintable(ref[0]) << ", here at "
                                               << qPrintable(OurStop(t).Text());
        for (size_t i = 0; i < w.gdb.size(); i++) {
            const Stop gdb = GdbStop(ref[qsizetype(i) + 1]);
            (void)t.Step(JobOf(QString::fromLatin1(w.gdb[i])));
            const Stop here = OurStop(t);
            ++stops;
            const bool same = here == gdb;
            agreed += same;
            std::printf("%-14s %-7s %-44s %-44s %s\n", w.mark, w.gdb[i], qPrintable(gdb.Text()),
                        qPrintable(here.Text()), same ? "" : "DIFFERS");
            EXPECT_EQ(gdb, here) << w.mark << " step " << i << " (" << w.gdb[i] << ") gdb at "
                                 << qPrintable(gdb.Text()) << ", here at " << qPrintable(here.Text());
            if (!same)
                break;
        }
    }
    std::printf("%s: %d of %d stops agree with gdb\n", fw.file, agreed, stops);
}

// The walks of one build, in gdb on QEMU and here.
class StepGdb : public testing::TestWithParam<SampleFirmware> {
protected:
    void WalkAll(const char *source, const Walk *walks, size_t count)
    {
        if (!HaveGdbOnQemu())
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        CEngineTarget t;
        ENGINE_START_OR_SKIP(t, GetParam());
        CompareWalks(t, GetParam(), source, walks, count);
    }
};

class OptimisedStepGdb : public StepGdb {};

TEST_P(OptimisedStepGdb, StepsStopWhereGdbsStop)
{
    WalkAll(kSource, kWalks, std::size(kWalks));
}

INSTANTIATE_TEST_SUITE_P(Lines, OptimisedStepGdb, testing::ValuesIn(TestSupport::kLinesFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// Line steps through the tick handler, which calls a function and pends
// PendSV: over the call, on through the return that tail-chains into PendSV
// and into its lines. None runs away or skips the handler's last lines for
// the interrupted code. (The walks end before PendSV returns: whether the
// tick is due again then depends on QEMU's clock, which follows the host's.)
const Walk kHandlerWalks[] = {
    {"tick_update();", {"next", "next", "next"}},
    {"tick_update();", {"step", "finish", "next", "next"}},
};

class HandlerStepGdb : public StepGdb {};

TEST_P(HandlerStepGdb, StepsThroughTheTickHandlerStopWhereGdbsStop)
{
    WalkAll(TAVIX_SOURCE_DIR "/samples/irqstack/irqstack_cortexm.c", kHandlerWalks, std::size(kHandlerWalks));
}

// The Cortex-M builds (QEMU's board is one).
INSTANTIATE_TEST_SUITE_P(IrqStack, HandlerStepGdb,
                         testing::Values(TestSupport::kIrqStackFirmware[0], TestSupport::kIrqStackFirmware[1],
                                         TestSupport::kIrqStackFirmware[2], TestSupport::kIrqStackFirmware[3]),
                         [](const auto &info) { return std::string(info.param.file); });

} // namespace
