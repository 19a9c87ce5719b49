// An RTOS starts through svc and switches tasks in PendSV on the basic and the floating-point frame, as on QEMU.
#include "QemuReports.h"
#include "SampleTargetTest.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using TestTarget::Pc;
using TestTarget::Reg;

constexpr uint32_t kFpccr = 0xE000EF34, kFpcar = 0xE000EF38;
constexpr uint32_t kTcbWords = 4;   // struct Tcb of the sample: sp, name, rounds, errors
constexpr uint32_t kDoneRounds = 6;

std::string Hex8(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

class RtosProgram : public CSampleTargetTest {
protected:
    bool Fpu() const { return std::string(GetParam().file).find("rtos_cortexm") != 0; }
    uint32_t Word(uint32_t addr)
    {
        uint32_t v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &v));
        return v;
    }
    // The address of the first instruction in the function whose halfwords match.
    uint32_t FindInFunction(const char *function, uint16_t halfword)
    {
        bool found = false;
        uint32_t size = 0;
        const uint32_t start = m_elf.Symbol(function, &found, &size) & ~1u;
        for (uint32_t a = start; found && a < start + size; a += 2) {
            uint16_t hw = 0;
            if (VEXLOARM_ReadMem(a, 2, &hw) == 0 && hw == halfword)
                return a;
        }
        ADD_FAILURE() << function << " holds no " << std::hex << halfword;
        return 0;
    }
    // Our states over n instruction steps from a breakpoint at addr, and
    // gdb's on QEMU (with interrupts taken while stepping when irqs).
    void CompareSteps(uint32_t addr, int n, bool irqs)
    {
        const QStringList ours = TestTarget::ArmSteps(addr, n);
        ASSERT_EQ(n, ours.size());
        if (!TestTarget::HaveQemu(true))
            TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
        QString log;
        const QStringList qemu = TestTarget::QemuArmSteps(GetParam().file, addr, n, irqs, &log);
        ASSERT_EQ(n, qemu.size()) << log.toStdString();
        for (int i = 0; i < n; i++)
            EXPECT_EQ(qemu[i].toStdString(), ours[i].toStdString()) << "step " << i;
    }
};

using RtosOnQemusBoard = RtosProgram;
using RtosWithFpu = RtosProgram;

// Every task has run its rounds when Done is reached; none found a result
// changed by a switch (the float tasks' FPU registers among them), the tick
// drove switches, and QEMU's board runs the same program to the same end.
TEST_P(RtosProgram, TasksStartThroughSvcAndSurviveTheirSwitches)
{
    ASSERT_EQ(0, TestTarget::RunToBreakpoint(CodeSym("Done"), true));
    const uint32_t tcbs = DataSym("g_tcbs");
    for (uint32_t t = 0; t < 3; t++) {
        EXPECT_GE(Word(tcbs + 4 * (kTcbWords * t + 2)), kDoneRounds) << "task " << t;
        EXPECT_EQ(0u, Word(tcbs + 4 * (kTcbWords * t + 3))) << "task " << t;
    }
    EXPECT_GT(Word(DataSym("g_ticks")), 0u);
    EXPECT_GT(Word(DataSym("g_switches")), 4u);
    // Thread mode on the process stack; a float task's context is an FP one.
    EXPECT_EQ(0u, Reg(VEXLO_ARM_XPSR) & 0x1FF);
    const bool floatTask = Word(DataSym("g_current")) != tcbs + 4 * kTcbWords;
    EXPECT_EQ(Fpu() && floatTask ? 6u : 2u, Reg(VEXLO_ARM_CONTROL) & 6);

    if (std::string(GetParam().device) != "SIM-CM4")
        return;   // QEMU's board has a Cortex-M4
    if (!TestTarget::HaveQemu(true))
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    QStringList commands = TestTarget::GdbRunTo(QStringLiteral("Done"));
    commands << QStringLiteral("printf \"@@ %u %u %u %u %u %u\\n\", g_tcbs[0].rounds >= 6, g_tcbs[1].rounds >= 6, "
                               "g_tcbs[2].rounds >= 6, g_tcbs[0].errors, g_tcbs[1].errors, g_tcbs[2].errors");
    QString log;
    EXPECT_EQ(QStringList {QStringLiteral("1 1 1 0 0 0")},
              TestTarget::QemuReports(GetParam().file, true, commands, &log))
        << log.toStdString();
}

// The first task starts as the ports start it: svc 0 enters SVCall, whose
// handler restores the task's context by hand and returns into thread mode
// on the process stack; each instruction step as gdb's stepi on QEMU.
TEST_P(RtosOnQemusBoard, StepsThroughTheFirstTasksStartAsOnQemu)
{
    CompareSteps(FindInFunction("StartFirstTask", 0xDF00), 14, false);
}

// A task that yields pends PendSV with a store to ICSR; the next step takes
// it, the handler saves the context, switches, and returns into the next
// task. With interrupts taken while stepping, QEMU steps alike.
TEST_P(RtosOnQemusBoard, StepsThroughAYieldsSwitchAsOnQemu)
{
    // The first PendSV comes from a yield (the tick starts later): its
    // stacked PC is the instruction behind the store.
    ASSERT_EQ(0, TestTarget::RunToBreakpoint(CodeSym("PendSV_Handler"), true));
    const uint32_t resume = Word(Reg(VEXLO_ARM_PSP) + 24);
    uint32_t start = 0, size = 0;
    ASSERT_TRUE(m_elf.Enclosing(resume, &start, &size));
    uint32_t store = start;
    for (uint32_t a = start; a < resume;) {
        store = a;
        uint16_t hw = 0;
        ASSERT_EQ(0, VEXLOARM_ReadMem(a, 2, &hw));
        a += (hw >> 11) >= 0x1D ? 4 : 2;
    }
    VEXLOARM_Close();
    const std::string why = TestTarget::Start(&m_elf, GetParam().file, GetParam().device);
    ASSERT_TRUE(why.empty()) << why;
    CompareSteps(store, 40, true);
}

// With a task whose context holds FP state, PendSV's frame is the extended
// one (EXC_RETURN 0xFFFFFFED) with lazy stacking: FPCCR.LSPACT set and FPCAR
// at the FP part of the frame, until PendSV's first FP instruction (its
// vstmdb) writes s0-s15 and FPSCR there; as on QEMU.
TEST_P(RtosWithFpu, FloatingPointFrameIsStackedLazily)
{
    const uint32_t pendSv = CodeSym("PendSV_Handler");
    ASSERT_EQ(0, TestTarget::RunToBreakpoint(pendSv, true));
    const uint32_t psp = Reg(VEXLO_ARM_PSP);
    EXPECT_EQ(0xFFFFFFEDu, Reg(VEXLO_ARM_LR));
    EXPECT_EQ(0xC0000019u, Word(kFpccr)) << "ASPEN, LSPEN, HFRDY, THREAD, LSPACT";
    EXPECT_EQ(psp + 0x20, Word(kFpcar));
    std::vector<uint32_t> regs;
    for (uint32_t i = 0; i < 16; i++)
        regs.push_back(Reg(VEXLO_ARM_S0 + i));
    regs.push_back(Reg(VEXLO_ARM_FPSCR));
    // To the instruction behind the vstmdb.
    const uint32_t vstm = FindInFunction("PendSV_Handler", 0xED20);
    ASSERT_NE(0u, vstm);
    while (Pc(true) != vstm + 4)
        ASSERT_EQ(0, VEXLOARM_Step());
    EXPECT_EQ(0xC0000018u, Word(kFpccr)) << "the lazy state was preserved";
    std::vector<uint32_t> stacked(17);
    ASSERT_EQ(0, VEXLOARM_ReadMem(psp + 0x20, 17 * 4, stacked.data()));
    EXPECT_EQ(regs, stacked);

    if (std::string(GetParam().device) != "SIM-CM4")
        return;
    if (!TestTarget::HaveQemu(true))
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    // QEMU 7.2 leaves FPCCR's HFRDY clear, where the architecture sets it
    // (HardFault could preempt the code the frame was stacked for).
    QStringList commands = TestTarget::GdbRunTo(QStringLiteral("PendSV_Handler"));
    const QString report = QStringLiteral("printf \"@@ %08x %08x %08x\\n\", $lr, *(unsigned *)0xE000EF34 & ~0x10, "
                                          "*(unsigned *)0xE000EF38");
    commands << report << QStringLiteral("until *0x%1").arg(vstm + 4, 0, 16) << report;
    QString words = QStringLiteral("printf \"@@");
    QString args;
    for (int i = 0; i < 17; i++) {
        words += QStringLiteral(" %08x");
        args += QStringLiteral(", *(unsigned *)(%1 + %2)").arg(psp + 0x20).arg(4 * i);
    }
    commands << words + QStringLiteral("\\n\"") + args;
    QString log;
    const QStringList qemu = TestTarget::QemuReports(GetParam().file, true, commands, &log);
    ASSERT_EQ(3, qemu.size()) << log.toStdString();
    EXPECT_EQ(QStringLiteral("ffffffed c0000009 %1").arg(Hex8(psp + 0x20).c_str()), qemu[0]);
    EXPECT_EQ(QStringLiteral("ffffffed c0000008 %1").arg(Hex8(psp + 0x20).c_str()), qemu[1]);
    QStringList ours;
    for (uint32_t w : stacked)
        ours << QString::fromStdString(Hex8(w));
    EXPECT_EQ(ours.join(' ').toStdString(), qemu[2].toStdString());
}

// A PendSV pended in the SysTick handler is tail-chained when that handler
// returns: the step of its return lands on PendSV's first instruction, on
// the same frame, and no instruction of the interrupted task runs between.
TEST_P(RtosProgram, PendSvTailChainsAtTheTickHandlersReturn)
{
    const uint32_t tick = CodeSym("SysTick_Handler");
    ASSERT_EQ(0, TestTarget::RunToBreakpoint(tick, true));
    const uint32_t psp = Reg(VEXLO_ARM_PSP), excReturn = Reg(VEXLO_ARM_LR);
    const uint32_t ret = FindInFunction("SysTick_Handler", 0x4770);   // bx lr
    ASSERT_EQ(0, TestTarget::RunToBreakpoint(ret, true));
    const uint64_t cycles = VEXLO_SIM_GetCycleCount();
    ASSERT_EQ(0, VEXLOARM_Step());
    EXPECT_EQ(CodeSym("PendSV_Handler"), Pc(true));
    EXPECT_EQ(14u, Reg(VEXLO_ARM_XPSR) & 0x1FF);
    EXPECT_EQ(excReturn, Reg(VEXLO_ARM_LR));
    EXPECT_EQ(psp, Reg(VEXLO_ARM_PSP)) << "the frame stays";
    EXPECT_EQ(cycles + 1, VEXLO_SIM_GetCycleCount()) << "only the return ran";
    VEXLO_STEP_INFO info {};
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(0, VEXLO_SIM_GetStepInfo(&info));
    EXPECT_EQ(VEXLO_STEP_ENTERED_EXCEPTION | VEXLO_STEP_RETURNED_FROM_EXCEPTION, info.Flags);
    EXPECT_EQ(Word(psp + 24), info.ReturnAddr) << "the interrupted task resumes at its stacked PC";
}

std::string Name(const ::testing::TestParamInfo<TestSupport::SampleFirmware> &p)
{
    return p.param.file;
}

INSTANTIATE_TEST_SUITE_P(Rtos, RtosProgram, ::testing::ValuesIn(TestSupport::kRtosFirmware), Name);
// The builds for the Cortex-M4 of QEMU's board.
INSTANTIATE_TEST_SUITE_P(Rtos, RtosOnQemusBoard,
                         ::testing::Values(TestSupport::kRtosFirmware[0], TestSupport::kRtosFirmware[1],
                                           TestSupport::kRtosFirmware[2], TestSupport::kRtosFirmware[3]),
                         Name);
INSTANTIATE_TEST_SUITE_P(Rtos, RtosWithFpu,
                         ::testing::Values(TestSupport::kRtosFirmware[2], TestSupport::kRtosFirmware[3],
                                           TestSupport::kRtosFirmware[4]),
                         Name);

} // namespace
