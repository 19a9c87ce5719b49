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
    // A tail call: the called function's lines.
    {"forward", {"next", "next", "next"}},
    // A line that calls an inlined function: over it, into it and out of it.
    {"scale twice", {"next", "next"}},
    {"scale twice", {"step", "step", "finish"}},
    // Calls, inlined calls and a loop with an inlined call in the caller.
    {"main", {"next", "next", "next", "next", "next", "next", "next"}},
    {"accumulate", {"next", "next", "next", "next", "next"}},
};

int JobOf(const QString &gdb)
{
    return gdb == QLatin1String("next") ? JT_STEP_OVER : gdb == QLatin1String("step") ? JT_STEP_INTO : JT_STEP_OUT;
}

// A stop where gdb's and ours are known to differ, and why.
struct Known {
    const char *file;
    const char *mark;
    int step;   // index of the step in the walk
    const char *why;
};
const Known kKnown[] = {
    // Twice is inlined into main in two pieces with main's code between them.
    // gdb stops again inside the second piece (at its entry, or at its next
    // row, which is no statement) although the call is on the line stepped;
    // here the step over runs through the inlined body as through a call.
    {"lines_cortexm_O2", "limit return", 1, "gdb stops inside the inlined body"},
    {"lines_cortexm_O2", "main", 1, "gdb stops inside the inlined body"},
    // At an inlined call gdb's step runs nothing: it only moves its view from
    // the call into the body. Here the stop already shows the body's line, so
    // the step goes on to the body's next line.
    {"lines_cortexm_Og", "limit", 2, "gdb's step runs nothing at an inlined call"},
    {"lines_clang_cortexm_O2", "limit", 2, "gdb's step runs nothing at an inlined call"},
};

const Known *KnownDifference(const char *file, const char *mark, int step)
{
    for (const Known &k : kKnown)
        if (QLatin1String(k.file) == QLatin1String(file) && QLatin1String(k.mark) == QLatin1String(mark) && k.step == step)
            return &k;
    return nullptr;
}

QString LineText(U32 pc)
{
    const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(pc);
    const ELF_SYM_HANDLE f = ElfApi::GetFuncAtAddr(pc, false);
    return QStringLiteral("%1:%2").arg(f ? ElfApi::GetSymName(f) : QStringLiteral("?")).arg(loc.Line);
}

// Every walk from its line in gdb on QEMU and here, stop by stop: the PCs
// agree, but for the known differences. The table of both goes to the output.
void CompareWalks(CEngineTarget &t, const SampleFirmware &fw, const char *source, const Walk *walks, size_t count)
{
    const QString file = QString::fromLatin1(source).section(QLatin1Char('/'), -1);
    std::printf("%s\n%-14s %-7s %-22s %-22s %s\n", fw.file, "from", "step", "gdb", "here", "");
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
                                               commands, QStringLiteral("printf \"@@ %#x\\n\", $pc"), &log, &start);
        ASSERT_EQ(qsizetype(w.gdb.size()) + 1, ref.size()) << log.toStdString();
        ASSERT_EQ(start, ref[0].toUInt(nullptr, 16)) << log.toStdString();
        // Every pass of the program's loop makes the same calls with the same values.
        t.RunTo(start);
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << w.mark;
        for (size_t i = 0; i < w.gdb.size(); i++) {
            const U32 gdbPC = ref[qsizetype(i) + 1].toUInt(nullptr, 16);
            const U32 pc = U32(t.Step(JobOf(QString::fromLatin1(w.gdb[i]))));
            ++stops;
            const Known *known = KnownDifference(fw.file, w.mark, int(i));
            const bool same = pc == gdbPC;
            agreed += same;
            std::printf("%-14s %-7s %#-10x %-11s %#-10x %-11s %s\n", w.mark, w.gdb[i], gdbPC,
                        qPrintable(LineText(gdbPC)), pc, qPrintable(LineText(pc)),
                        same ? "" : known ? known->why : "DIFFERS");
            if (known) {
                EXPECT_NE(gdbPC, pc) << w.mark << " step " << i << ": the known difference is gone";
                break;   // later steps start elsewhere than gdb's
            }
            EXPECT_EQ(gdbPC, pc) << w.mark << " step " << i << " (" << w.gdb[i] << ") gdb at "
                                 << qPrintable(LineText(gdbPC)) << ", here at " << qPrintable(LineText(pc));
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
