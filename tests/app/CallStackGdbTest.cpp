// The unwound call stack, its locals and parameters checked against gdb's bt, info locals and info args in QEMU.
#include "tests/app/EngineTarget.h"
#include "tests/app/FrameValues.h"
#include "tests/app/GdbBacktrace.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TestSupport::SampleFirmware;
using GdbBacktrace::GdbFrame;
using GdbBacktrace::GdbStack;

class CallStackGdb : public testing::TestWithParam<SampleFirmware> {};

// The stack equals gdb's backtrace frame by frame: function, line, the
// address gdb prints (a caller's: where it goes on; a function that left by
// a tail call: the return address of its jump), and the locals and
// arguments of each frame.
void ExpectGdbStack(const CCallStack &stack, const GdbStack &ref, bool compareSP = false)
{
    ASSERT_EQ(int(ref.size()), stack.FrameCount()) << FrameValues::Describe(stack).toStdString();
    for (int k = 0; k < stack.FrameCount(); ++k) {
        const GdbFrame &g = ref[size_t(k)];
        const CCallFrame &f = stack.Frame(k);
        SCOPED_TRACE(testing::Message() << "frame " << k << " (" << g.func.toStdString() << ")");
        // Start-up code in assembly has no function in the debug information:
        // named by its symbol, its line from the assembler's line table, as gdb shows it.
        EXPECT_EQ(g.func, f.GetFuncText());
        EXPECT_EQ(g.line, f.GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line);
        if (g.hasAddr && k > 0) {
            EXPECT_EQ(g.addr, f.TailCall ? f.TailCallReturn() : stack.Frame(k - 1).RetAddr)
                << "the address the frame goes on at";
        }
        if (compareSP) {
            EXPECT_EQ(g.sp, f.SP());
        }
        FrameValues::ExpectGdbValues(f, g.vars);
    }
}

// gdb's stacks at the first hit of each function in turn (each a breakpoint
// of its own, after the commands `first`), and where gdb put the
// breakpoints (*addrs); empty stacks when QEMU or gdb failed.
std::vector<GdbStack> StacksAtFuncs(const SampleFirmware &fw, const QString &elf, const QStringList &funcs,
                                    const QStringList &first, bool timerDriven, QList<U32> *addrs, QString *log)
{
    QList<QStringList> stops;
    for (const QString &f : funcs)
        stops << QStringList {QStringLiteral("delete"), QStringLiteral("break ") + f, QStringLiteral("continue")};
    if (!stops.isEmpty())
        stops.front() = first + stops.front();
    const std::vector<GdbStack> ref = GdbBacktrace::RunStops(fw, elf, stops, log, timerDriven);
    static const QRegularExpression bp(QStringLiteral("Breakpoint \\d+ at 0x([0-9a-f]+)"));
    addrs->clear();
    for (auto it = bp.globalMatch(*log); it.hasNext();)
        *addrs << U32(it.next().captured(1).toULongLong(nullptr, 16));
    return ref;
}

TEST_P(CallStackGdb, FramesLocalsAndArgumentsEqualGdbsInQemu)
{
    const SampleFirmware fw = GetParam();
    if (!GdbBacktrace::Available(fw))
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, fw);
    const int line = CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/callstack/callstack.c", "leaf");
    ASSERT_GT(line, 0);

    QString log;
    const std::vector<GdbFrame> ref = GdbBacktrace::Run(fw, t.ElfPath(), line, &log);
    ASSERT_GE(ref.size(), 9u) << "gdb's backtrace: " << log.toStdString();

    // Halted where gdb halts: its breakpoint address for the line.
    static const QRegularExpression bp(QStringLiteral("Breakpoint 1 at 0x([0-9a-f]+)"));
    const QRegularExpressionMatch at = bp.match(log);
    ASSERT_TRUE(at.hasMatch()) << log.toStdString();
    t.RunTo(U32(at.captured(1).toULongLong(nullptr, 16)));
    ASSERT_FALSE(HasFatalFailure());
    ExpectGdbStack(*CCallStack::_GetSingleton(), ref);
}

INSTANTIATE_TEST_SUITE_P(CallStack, CallStackGdb, testing::ValuesIn(TestSupport::kCallStackFirmware));

// Stops at the first line of each function of the optimised-code sample, of
// which two are entered by tail calls at -O2, one of them by two paths, and
// after the call in a function a tail call from an inlined body entered: the
// whole stack equals gdb's, a function whose last act was such a jump a
// frame of its own (named after the inlined body that made it), with the
// stack pointer of its caller and its argument read through the call site
// of the caller that called it; the function it jumped to has the argument
// the jump's call site gives, also where that site gives it from the values
// on entry of the function the inlined body lies in. Of two paths only the
// part they share is shown.
class TailCallStackGdb : public testing::TestWithParam<SampleFirmware> {};

TEST_P(TailCallStackGdb, TailCallFramesEqualGdbsBacktrace)
{
    const SampleFirmware fw = GetParam();
    if (!GdbBacktrace::Available(fw))
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, fw);
    const int deposit = CEngineTarget::MarkedLine(TAVIX_SOURCE_DIR "/samples/steps/lines.c", "deposit");
    ASSERT_GT(deposit, 0);
    const QStringList funcs = {QStringLiteral("Limit"), QStringLiteral("Forward"), QStringLiteral("Scale"),
                               QStringLiteral("Accumulate"), QStringLiteral("Settle"),
                               QStringLiteral("lines.c:%1").arg(deposit)};
    QString log;
    QList<U32> addrs;
    std::vector<GdbStack> ref =
        StacksAtFuncs(fw, t.ElfPath(), funcs, {QStringLiteral("set backtrace past-main on")}, false, &addrs, &log);
    ASSERT_EQ(size_t(funcs.size()), ref.size()) << log.toStdString();
    ASSERT_EQ(funcs.size(), addrs.size()) << log.toStdString();
    for (qsizetype i = 0; i < funcs.size(); ++i) {
        SCOPED_TRACE(funcs[i].toStdString());
        GdbStack &g = ref[size_t(i)];
        // Past main gdb takes the reset value of the link register for an exception return (see GdbBacktrace::Run).
        if (!g.empty() && g.back().IsExceptionEntry())
            g.pop_back();
        t.RunTo(addrs[i]);
        ASSERT_FALSE(HasFatalFailure());
        ExpectGdbStack(*CCallStack::_GetSingleton(), g, true);
    }
    // GCC's -O2 build makes the tail calls: their frames are there.
    if (QLatin1String(fw.file) == QLatin1String("lines_cortexm_O2")) {
        ASSERT_TRUE(ref[2].size() >= 3 && ref[4].size() >= 3 && ref[5].size() >= 3) << log.toStdString();
        EXPECT_EQ(QLatin1String("Forward"), ref[2][1].func);
        EXPECT_EQ(QLatin1String("Route"), ref[4][1].func);
        // The jump out of the inlined body; the callee's argument, and the
        // body's, known only through the call sites on the way to main.
        EXPECT_EQ(QLatin1String("Handoff"), ref[5][1].func);
        EXPECT_EQ(QStringList {QStringLiteral("v")}, ref[5][0].fromEntry);
        EXPECT_EQ(QStringLiteral("14"), ref[5][0].vars.value(QStringLiteral("v")));
        EXPECT_EQ(QStringLiteral("7"), ref[5][1].vars.value(QStringLiteral("v")));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, TailCallStackGdb, testing::ValuesIn(TestSupport::kLinesFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// A task's stack ends at the task's entry function: the task starts with its
// return address 0, and gdb's backtrace on QEMU ends there too (its frame at
// 0 is no frame). Each stop is the first call of a function from one task.
TEST(TaskStackGdb, TasksEndAtTheirEntryFunctionAsInGdb)
{
    const SampleFirmware fw = TestSupport::kTasksRv32Ram_O0;
    if (!GdbBacktrace::Available(fw))
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, fw);
    const QStringList funcs = {QStringLiteral("Crunch"), QStringLiteral("Fib"), QStringLiteral("Consume"),
                               QStringLiteral("Produce")};
    QString log;
    QList<U32> addrs;
    const std::vector<GdbStack> ref = StacksAtFuncs(fw, t.ElfPath(), funcs, {}, true, &addrs, &log);
    ASSERT_EQ(size_t(funcs.size()), ref.size()) << log.toStdString();
    ASSERT_EQ(funcs.size(), addrs.size()) << log.toStdString();

    const CCallStack &stack = *CCallStack::_GetSingleton();
    for (qsizetype i = 0; i < funcs.size(); ++i) {
        SCOPED_TRACE(funcs[i].toStdString());
        t.RunTo(addrs[i]);
        ASSERT_FALSE(HasFatalFailure());
        const GdbStack &g = ref[size_t(i)];
        const QString ours = FrameValues::Describe(stack);
        ASSERT_EQ(int(g.size()), stack.FrameCount()) << ours.toStdString() << log.toStdString();
        for (int k = 0; k < stack.FrameCount(); ++k) {
            SCOPED_TRACE(testing::Message() << "frame " << k << "\n" << ours.toStdString());
            EXPECT_EQ(g[size_t(k)].func, stack.Frame(k).GetFuncText());
            EXPECT_EQ(g[size_t(k)].line, stack.Frame(k).GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Clang, CallStackGdb, testing::ValuesIn(TestSupport::kCallStackClangFirmware));

} // namespace
