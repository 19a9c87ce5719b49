// Source steps through exceptions and interrupts on the simulated target, as gdb steps on QEMU, and faults told to the user.
#include "tests/device/GdbOnQemu.h"
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SourceLines.h"

#include "foundation/Log.h"
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>

namespace {

constexpr U32 kIcsr = 0xE000ED04, kPendStSet = 1u << 26;

// Where the first (or last) line that starts with the prefix is recorded; -1 when none.
qsizetype LineIndex(const QStringList &lines, const QString &prefix, bool last = false)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < lines.size() && (last || found < 0); i++)
        if (lines[i].startsWith(prefix))
            found = i;
    return found;
}

QString Source(const char *name)
{
    return QStringLiteral(TAVIX_SOURCE_DIR "/samples/exceptions/") + QLatin1String(name);
}

class ExceptionSteps : public ::testing::Test {
protected:
    // The firmware loaded and halted at its entry.
    void Start(const StepFirmware &fw)
    {
        m_fw = fw;
        const std::string why = t.Start(fw);
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
    }
    // The first address of the line of the sample source that holds the text.
    U32 LineAddr(const char *source, const QByteArray &text)
    {
        const int line = TestSupport::LineWithText(Source(source), text);
        EXPECT_GT(line, 0) << text.constData();
        return t.Prog().FirstAddr(source, line);
    }
    U32 Code(const char *name) { return DeviceTest::CodeAddr(t.Elf(), name, m_fw.arm, nullptr); }
    // The word at the index of a variable (of a word array or record).
    U32 Word(const char *name, U32 index = 0)
    {
        bool found = false;
        const U32 addr = t.Elf().Symbol(name, &found);
        U32 v = 0;
        EXPECT_TRUE(found && VEXLOARM_ReadMem(addr + 4 * index, 4, &v) == 0) << name;
        return v;
    }
    // Where gdb's next (or step) from a breakpoint at addr stops on QEMU.
    U32 GdbStopAfter(U32 addr, const QString &step)
    {
        QString log;
        const QStringList r = GdbReports(std::string(TAVIX_SAMPLES_DIR "/") + m_fw.file + ".elf", addr, {step},
                                         QStringLiteral("printf \"@@ %#x\\n\", $pc"), &log);
        EXPECT_EQ(2, r.size()) << log.toStdString();
        return r.size() == 2 ? U32(r[1].toUInt(nullptr, 16)) : 0;
    }

    StepFirmware m_fw {};
    CSteppingTarget t;
};

// The faults the program takes while it runs reach the log as warnings and,
// once the target has halted, the last one the status bar (after the halt's
// own status).
TEST_F(ExceptionSteps, FaultsTakenWhileRunningAreToldInTheLogAndTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::kFaultsFirmware[0]));
    if (IsSkipped())
        return;
    const U32 done = Code("Done");
    t.SetBreakpoint(done);
    t.Rec().Clear();
    ASSERT_EQ(0, t.Dev().ScheduleContinue(GO_USER));
    ASSERT_TRUE(DeviceTest::WaitForLine(t.Rec(), "OnDeviceHaltDone"));
    ASSERT_TRUE(DeviceTest::WaitForLine(t.Rec(), "OnDeviceSetStatusMsg text=Fault taken"));
    const QStringList &l = t.Rec().lines;
    const QStringList logged = l.filter(QStringLiteral("OnDeviceLogMsg"));
    const QStringList faults = logged.filter(QStringLiteral("text=Fault taken: "));
    ASSERT_EQ(12, faults.size()) << l.join('\n').toStdString();
    // The faulting store, as the firmware's handler found it in the stacked frame.
    const QString store = QStringLiteral("%1").arg(Word("g_faults", 7), 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_TRUE(faults[0].endsWith(
        QStringLiteral("text=Fault taken: BusFault (precise data bus error at 0x30000000) at PC 0x") + store))
        << faults[0].toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("flags=0x%1").arg(MSG_SRC_DEVICE | MSG_OUT_ALL | MSG_WARNING, 0, 16)))
        << faults[0].toStdString();
    const qsizetype halt = LineIndex(l, QStringLiteral("OnDeviceHaltDone"));
    const qsizetype status = LineIndex(l, QStringLiteral("OnDeviceSetStatusMsg text=Fault taken"), true);
    EXPECT_GT(status, halt) << "shown after the halt's own status";
    EXPECT_TRUE(l[status].endsWith(
        QStringLiteral("HardFault, escalated from BusFault (precise data bus error at 0x30000000) at PC 0x") + store))
        << l[status].toStdString();
}

// Like gdb's next and step on QEMU, a step over or into a line whose
// instruction raises an exception (a store that faults, an svc) stops in
// the handler, which the status bar names for a fault.
TEST_F(ExceptionSteps, ALineThatFaultsOrCallsTheSupervisorStopsInTheHandler)
{
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::kFaultsFirmware[0]));
    if (IsSkipped())
        return;
    struct Case {
        const char *line, *handler;
        int job;
        bool fault;
    };
    const Case kCases[] = {
        {"REG(NO_MEMORY) = 0x1234;", "FaultHandler", JT_STEP_OVER, true},
        {"REG(NO_MEMORY) = 0x1234;", "FaultHandler", JT_STEP_INTO, true},
        {"__asm volatile(\"svc #7\"", "SvcHandler", JT_STEP_OVER, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.line) + (c.job == JT_STEP_OVER ? ", step over" : ", step into"));
        const U32 start = LineAddr("faults_cortexm.c", c.line);
        t.RunTo(start);
        t.Step(c.job);
        EXPECT_EQ(c.handler, t.Func());
        const QStringList &l = t.Rec().lines;
        const qsizetype stepped = LineIndex(l, QStringLiteral("OnDeviceStepped"));
        const qsizetype status = LineIndex(l, QStringLiteral("OnDeviceSetStatusMsg text=Fault taken"));
        if (c.fault) {
            EXPECT_GT(status, stepped) << l.join('\n').toStdString();
        } else {
            EXPECT_EQ(-1, status) << "an svc is no fault";
        }
        const U32 handlerPc = U32(t.PC());
        if (!HaveGdbOnQemu())
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        EXPECT_EQ(GdbStopAfter(start, c.job == JT_STEP_OVER ? QStringLiteral("next") : QStringLiteral("step")), handlerPc);
        // Back to main for the next case.
        t.RunTo(Code("Done"));
        ASSERT_NO_FATAL_FAILURE(Start(m_fw));
    }
}

// An interrupt pending when a step over begins (the tick, pended here by
// hand) is taken: its handler and the task switch it pends run, and the
// step goes on when the interrupted task resumes, to the next line, as gdb's
// next leaves a line. A step into still enters the line's call.
TEST_F(ExceptionSteps, AnInterruptDuringAStepRunsItsHandlerAndTheStepGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::kRtosFirmware[0]));
    if (IsSkipped())
        return;
    // Into the integer task with the tick running.
    t.RunTo(Code("SysTick_Handler"));
    const U32 check = LineAddr("rtos_cortexm.c", "if (IntSeries(g_intSeed, 600) != expected)");
    for (int job : {JT_STEP_OVER, JT_STEP_INTO}) {
        SCOPED_TRACE(job == JT_STEP_OVER ? "step over" : "step into");
        t.RunTo(check);
        const U64 sp = t.SP();
        const U32 ticks = Word("g_ticks"), switches = Word("g_switches");
        ASSERT_EQ(0, VEXLOARM_WriteU32(kIcsr, kPendStSet));
        t.Step(job);
        // The other tasks run their time slices before the interrupted one
        // resumes: more ticks come meanwhile.
        EXPECT_LT(ticks, Word("g_ticks")) << "the tick's handler ran";
        EXPECT_LT(switches, Word("g_switches")) << "and the switch it pended";
        if (job == JT_STEP_OVER) {
            EXPECT_EQ("IntTask", t.Func());
            EXPECT_EQ(sp, t.SP()) << "in the task that was interrupted";
            EXPECT_NE(t.Prog().LineAt(check, "rtos_cortexm.c"), t.Prog().LineAt(U32(t.PC()), "rtos_cortexm.c"));
        } else {
            EXPECT_EQ("IntSeries", t.Func());
        }
        t.Rec().Clear();
    }
}

// A step over (or into) the tick handler's last line, whose return
// tail-chains into the PendSV it pended, stops at PendSV's first line, as
// gdb's next and step do on QEMU: the return is no step out into the
// interrupted task, and PendSV no interrupt of the stepped line.
TEST_F(ExceptionSteps, AStepFromAHandlersLastLineStopsInTheTailChainedHandler)
{
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::kRtosFirmware[0]));
    if (IsSkipped())
        return;
    const int tickLine = TestSupport::LineWithText(Source("rtos_cortexm.c"), "g_ticks++;");
    ASSERT_GT(tickLine, 0);
    // The handler's closing brace, two lines below.
    const U32 last = t.Prog().FirstAddr("rtos_cortexm.c", tickLine + 2);
    ASSERT_NE(0u, last);
    for (int job : {JT_STEP_OVER, JT_STEP_INTO}) {
        SCOPED_TRACE(job == JT_STEP_OVER ? "step over" : "step into");
        t.RunTo(last);
        t.Step(job);
        EXPECT_EQ("PendSV_Handler", t.Func());
        EXPECT_EQ(Code("PendSV_Handler"), U32(t.PC()));
        if (!HaveGdbOnQemu())
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        EXPECT_EQ(GdbStopAfter(last, job == JT_STEP_OVER ? QStringLiteral("next") : QStringLiteral("step")), U32(t.PC()));
    }
}

// An RV32 ecall stops a step over its line in the trap handler.
TEST_F(ExceptionSteps, AnEcallStopsTheStepInTheTrapHandler)
{
    ASSERT_NO_FATAL_FAILURE(Start(TestSupport::kTrapsRv32));
    if (IsSkipped())
        return;
    t.RunTo(LineAddr("traps_rv32.c", "__asm volatile(\"ecall\""));
    t.Step(JT_STEP_OVER);
    EXPECT_EQ(Code("TrapEntry"), U32(t.PC()));
    EXPECT_EQ(11u, U32(t.ReadReg(VEXLO_RV_MCAUSE)));
}

} // namespace
