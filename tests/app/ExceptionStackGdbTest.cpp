// The call stack in interrupt handlers, through exception and trap entries, checked against gdb in QEMU and the stacked registers.
#include "tests/app/EngineTarget.h"
#include "tests/app/FrameValues.h"
#include "tests/app/GdbBacktrace.h"
#include "tests/support/MissingTool.h"

#include "core/Core.h"
#include "device/Device.h"
#include "platform/vexlo/VexloRegs.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

using GdbBacktrace::GdbFrame;
using GdbBacktrace::GdbStack;
using TestSupport::SampleFirmware;

const char *const kShared = TAVIX_SOURCE_DIR "/samples/irqstack/irqstack.c";
const char *const kCortexM = TAVIX_SOURCE_DIR "/samples/irqstack/irqstack_cortexm.c";
const char *const kRvTrapHandler = "MachineTimer_Handler";

// One stop of the program in a handler: first the interrupted code reaches
// the line where it waits, then the handler is stopped at its line, by a
// breakpoint or (a handler that hangs, as a fault handler does) by a halt.
struct HandlerStop {
    const char *name;
    const char *waitFile;   // null: the code waits where the last stop left it
    const char *waitMark;
    const char *file;
    const char *mark;
    bool byHalt;
    // gdb unwinds through the entry by itself; it cannot on RV32 (it follows
    // ra) nor from the process stack (QEMU does not show PSP): there the
    // interrupted code's frames are gdb's at the line where it waits.
    bool gdbUnwindsEntry;
};

const HandlerStop kCortexMStops[] = {
    {"SysTick over thread code on the main stack", kShared, "cpu wait", kShared, "tick leaf", false, true},
    {"PendSV pended by SysTick", nullptr, nullptr, kCortexM, "pendsv work", false, true},
    {"SysTick over a task on the process stack", kCortexM, "task wait", kShared, "tick leaf", false, false},
    {"a handler that hangs, halted", kShared, "idle", kShared, "hang", true, true},
};
const HandlerStop kRv32Stops[] = {
    {"the machine timer over thread code", kShared, "cpu wait", kShared, "tick leaf", false, false},
    {"a handler that hangs, halted", kShared, "idle", kShared, "hang", true, false},
};

QString GdbBreak(const char *file, const char *mark)
{
    return QStringLiteral("break %1:%2")
        .arg(QString::fromLatin1(file).section(QLatin1Char('/'), -1))
        .arg(CEngineTarget::MarkedLine(file, mark));
}

// The frames the stack must show at a handler stop, gdb's: the handler's up
// to gdb's exception entry (Cortex-M) or to the trap handler (RV32), then
// the interrupted code's, from gdb's own unwind or from the stop where the
// code waited. *interrupted: the index of the interrupted code's frame.
GdbStack ExpectedFrames(const GdbStack &atHandler, const GdbStack &atWait, const HandlerStop &stop, bool arm,
                        int *interrupted)
{
    int last = -1;
    for (int k = 0; k < int(atHandler.size()) && last < 0; ++k)
        if (arm ? atHandler[size_t(k)].IsExceptionEntry() : atHandler[size_t(k)].func == QLatin1String(kRvTrapHandler))
            last = k;
    if (last < 0)
        return {};
    *interrupted = last + 1;
    if (stop.gdbUnwindsEntry)
        return atHandler;
    GdbStack frames(atHandler.begin(), atHandler.begin() + last + 1);
    frames.insert(frames.end(), atWait.begin(), atWait.end());
    return frames;
}

U32 ProbeReg(U32 index)
{
    uint64_t v = 0;
    EXPECT_EQ(0, VEXLO_PRIV_ReadReg(index, &v));
    return U32(v);
}

// The interrupted code's PC and SP as the core left them, read by hand: on
// Cortex-M from the frame the exception entry stacked (on the main stack at
// the entry frame's SP, or on the process stack at PSP; 8 words and the
// alignment word xPSR bit 9 tells of); on RV32 mepc, the SP gdb showed.
void ExpectInterruptedAsStacked(CEngineTarget &t, const CCallFrame &interrupted, const CCallFrame &entry, bool arm)
{
    if (!arm) {
        EXPECT_EQ(ProbeReg(VEXLO_RV_MEPC), interrupted.PC()) << "the trap's mepc";
        return;
    }
    const U32 excReturn = U32(entry.PC());
    const bool processStack = (excReturn & 0xC) == 0xC;
    const U32 frame = processStack ? ProbeReg(VEXLO_ARM_PSP) : U32(entry.SP());
    EXPECT_EQ(t.ReadU32(frame + 24) & ~1u, interrupted.PC()) << "the stacked PC";
    const U32 pad = (t.ReadU32(frame + 28) & (1u << 9)) ? 4 : 0;
    EXPECT_EQ(frame + 32 + pad, interrupted.SP()) << "past the stacked frame";
    EXPECT_EQ(0xFFFFFFF0u, excReturn & 0xFFFFFFF0u) << "a basic frame's EXC_RETURN";
}

class ExceptionStackGdb : public testing::TestWithParam<SampleFirmware> {};

TEST_P(ExceptionStackGdb, HandlerStacksGoOnThroughTheEntryIntoTheInterruptedCodeAsGdbShows)
{
    const SampleFirmware fw = GetParam();
    if (!GdbBacktrace::Available(fw))
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
    CEngineTarget t;
    ENGINE_START_OR_SKIP(t, fw);
    const std::vector<HandlerStop> stops = fw.arm ? std::vector<HandlerStop>(std::begin(kCortexMStops), std::end(kCortexMStops))
                                                  : std::vector<HandlerStop>(std::begin(kRv32Stops), std::end(kRv32Stops));
    // gdb's stops, in order: for each handler stop the wait (when it has one), then the handler.
    QList<QStringList> gdbStops;
    for (const HandlerStop &s : stops) {
        if (s.waitFile)
            gdbStops << QStringList {QStringLiteral("delete"), GdbBreak(s.waitFile, s.waitMark), QStringLiteral("continue")};
        gdbStops << QStringList {QStringLiteral("delete"), GdbBreak(s.file, s.mark), QStringLiteral("continue")};
    }
    QString log;
    const std::vector<GdbStack> ref = GdbBacktrace::RunStops(fw, t.ElfPath(), gdbStops, &log, true);
    ASSERT_EQ(size_t(gdbStops.size()), ref.size()) << log.toStdString();
    // Halted where gdb halts: its breakpoint addresses, in the order set.
    static const QRegularExpression bp(QStringLiteral("Breakpoint \\d+ at 0x([0-9a-f]+)"));
    QList<U32> addrs;
    for (auto it = bp.globalMatch(log); it.hasNext();)
        addrs << U32(it.next().captured(1).toULongLong(nullptr, 16));
    ASSERT_EQ(gdbStops.size(), addrs.size()) << log.toStdString();

    const CCallStack &stack = *CCallStack::_GetSingleton();
    int g = 0;
    GdbStack atWait;
    for (const HandlerStop &s : stops) {
        SCOPED_TRACE(s.name);
        if (s.waitFile) {
            t.RunTo(addrs[g]);
            ASSERT_FALSE(HasFatalFailure());
            atWait = ref[size_t(g++)];
        }
        if (s.byHalt) {
            bool found = false;
            t.RunUntilCounted(t.Elf().Symbol("g_hangSpins", &found), 100);
            ASSERT_TRUE(found);
        } else {
            t.RunTo(addrs[g]);
        }
        ASSERT_FALSE(HasFatalFailure());
        int interrupted = -1;
        const GdbStack expected = ExpectedFrames(ref[size_t(g++)], atWait, s, fw.arm, &interrupted);
        ASSERT_GT(interrupted, 0) << "gdb's stack has no entry: " << log.toStdString();
        ASSERT_EQ(QStringLiteral("main"), expected.back().func);
        const QString ours = FrameValues::Describe(stack);
        // gdb's stack ends at main; ours goes on into the start-up code.
        ASSERT_GT(stack.FrameCount(), int(expected.size()) - 1) << ours.toStdString();
        for (int k = 0; k < int(expected.size()); ++k) {
            const GdbFrame &e = expected[size_t(k)];
            const CCallFrame &f = stack.Frame(k);
            SCOPED_TRACE(testing::Message() << "frame " << k << " (" << e.func.toStdString() << ")\n" << ours.toStdString());
            EXPECT_EQ(e.sp, f.SP()) << "the frame's SP";
            if (e.IsExceptionEntry()) {
                EXPECT_EQ(QStringLiteral("<exception entry>"), f.GetFuncText());
                continue;
            }
            EXPECT_EQ(e.func, f.GetFuncText());
            const int line = f.GetSrcLoc(k > 0 ? &stack.Frame(k - 1) : nullptr).Line;
            if (k == interrupted || (k == 0 && s.byHalt)) {
                // Where the interrupt hit, and where a halt stops, depend on
                // the timing, which differs from QEMU's: a line of the PC
                // itself (several may start at its address), not of the
                // instruction before it.
                const QList<int> lines = GdbBacktrace::LinesAt(t.ElfPath(), f.PC());
                EXPECT_TRUE(lines.contains(line)) << "line " << line << " at 0x" << std::hex << f.PC();
                if (k == interrupted)
                    ExpectInterruptedAsStacked(t, f, stack.Frame(k - 1), fw.arm);
            } else {
                EXPECT_EQ(e.line, line);
                if (e.hasAddr && k > 0) {
                    EXPECT_EQ(e.addr, stack.Frame(k - 1).RetAddr) << "the return address into this frame";
                }
            }
            FrameValues::ExpectGdbValues(f, e.vars);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(IrqStack, ExceptionStackGdb, testing::ValuesIn(TestSupport::kIrqStackFirmware));

} // namespace
