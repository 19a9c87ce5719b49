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
    const CCallStack &stack = *CCallStack::_GetSingleton();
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
            EXPECT_EQ(g.addr, stack.Frame(k - 1).RetAddr) << "the return address into this frame";
        }
        FrameValues::ExpectGdbValues(f, g.vars);
    }
}

INSTANTIATE_TEST_SUITE_P(CallStack, CallStackGdb, testing::ValuesIn(TestSupport::kCallStackFirmware));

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
    const char *const funcs[] = {"Crunch", "Fib", "Consume", "Produce"};
    QList<QStringList> stops;
    for (const char *f : funcs)
        stops << QStringList {QStringLiteral("delete"), QStringLiteral("break %1").arg(QLatin1String(f)),
                              QStringLiteral("continue")};
    QString log;
    const std::vector<GdbBacktrace::GdbStack> ref = GdbBacktrace::RunStops(fw, t.ElfPath(), stops, &log, true);
    ASSERT_EQ(std::size(funcs), ref.size()) << log.toStdString();
    static const QRegularExpression bp(QStringLiteral("Breakpoint \\d+ at 0x([0-9a-f]+)"));
    QList<U32> addrs;
    for (auto it = bp.globalMatch(log); it.hasNext();)
        addrs << U32(it.next().captured(1).toULongLong(nullptr, 16));
    ASSERT_EQ(qsizetype(std::size(funcs)), addrs.size()) << log.toStdString();

    const CCallStack &stack = *CCallStack::_GetSingleton();
    for (size_t i = 0; i < std::size(funcs); ++i) {
        SCOPED_TRACE(funcs[i]);
        t.RunTo(addrs[qsizetype(i)]);
        ASSERT_FALSE(HasFatalFailure());
        const GdbStack &g = ref[i];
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
