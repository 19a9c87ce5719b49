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
        if (f.Func) {
            EXPECT_EQ(g.func, f.GetFuncText());
            EXPECT_EQ(g.line, f.GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line);
        } else {
            // Start-up code without debug information: shown by address; gdb names its ELF symbol.
            EXPECT_TRUE(f.GetFuncText().startsWith(QLatin1String("@ "))) << f.GetFuncText().toStdString();
            bool found = false;
            const U32 symAddr = t.Elf().Symbol(g.func.toStdString(), &found);
            EXPECT_TRUE(found && symAddr <= f.PC()) << "gdb's function starts at 0x" << std::hex << symAddr;
        }
        if (g.hasAddr && k > 0) {
            EXPECT_EQ(g.addr, stack.Frame(k - 1).RetAddr) << "the return address into this frame";
        }
        FrameValues::ExpectGdbValues(f, g.vars, g.fromEntry);
    }
}

INSTANTIATE_TEST_SUITE_P(CallStack, CallStackGdb, testing::ValuesIn(TestSupport::kCallStackFirmware));
INSTANTIATE_TEST_SUITE_P(Clang, CallStackGdb, testing::ValuesIn(TestSupport::kCallStackClangFirmware));

} // namespace
