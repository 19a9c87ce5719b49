// The simulated cores' timer interrupts and exception entry and return, driven by the task switcher sample.
#include "SampleTargetTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Firmware = TestSupport::SampleFirmware;
using TestTarget::Pc;
using TestTarget::Reg;
using TestTarget::WaitHalted;

// Cycles between two scheduler ticks (TICK_CYCLES of the sample).
constexpr uint64_t kTick = 20000;

// The task switcher sample loaded, connected and reset.
class VexloInterrupts : public CSampleTargetTest {
protected:
    bool Arm() const { return GetParam().arm; }
    uint32_t Sym(const char *name) { return CodeSym(name); }
    uint32_t Word(const char *name)
    {
        uint32_t v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(Sym(name), 4, &v));
        return v;
    }
    uint32_t WordAt(uint32_t addr)
    {
        uint32_t v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &v));
        return v;
    }
    // Runs until the breakpoint at addr halts the target; the cycle count then.
    uint64_t RunTo(uint32_t addr)
    {
        const int h = VEXLOARM_SetBPEx(addr, VEXLO_BP_TYPE_ANY);
        EXPECT_NE(0, h);
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        EXPECT_EQ(1, WaitHalted());
        EXPECT_EQ(addr, Pc(Arm()));
        EXPECT_EQ(0, VEXLOARM_ClrBPEx(h));
        return VEXLO_SIM_GetCycleCount();
    }
    // The function symbol that holds addr, "" when none.
    std::string FuncAt(uint32_t addr)
    {
        for (const char *f : {"IdleTask", "ProducerTask", "ConsumerTask", "WorkerTask", "Produce", "Consume", "Fib",
                              "Crunch", "TaskDelay", "TaskYield", "SetTimerCompare", "ClintSetCompare", "ClintTime", "SchedulerSwitch",
                              "StartScheduler"}) {
            bool found = false;
            uint32_t size = 0;
            const uint32_t start = (m_elf.Symbol(f, &found, &size)) & ~1u;
            if (found && addr >= start && addr < start + size)
                return f;
        }
        return {};
    }
    // Runs for at least the cycles (or ten seconds) and halts.
    void RunFor(uint64_t cycles)
    {
        const uint64_t until = VEXLO_SIM_GetCycleCount() + cycles;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        while (VEXLO_SIM_GetCycleCount() < until && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_EQ(0, VEXLOARM_IsHalted()) << "halted on its own";
        ASSERT_EQ(0, VEXLOARM_Halt());
    }
};

TEST_P(VexloInterrupts, TasksRunAndSwitchOnTheTimer)
{
    // Until 50 ticks have passed.
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    uint32_t ticks = 0;
    for (int i = 0; i < 2000000 && ticks < 50; i++)
        ASSERT_EQ(0, VEXLOARM_ReadMem(Sym("g_tickCount"), 4, &ticks));
    ASSERT_EQ(0, VEXLOARM_Halt());
    ASSERT_GE(ticks, 50u);
    // Time is the cycle clock: one tick per period.
    EXPECT_NEAR(double(VEXLO_SIM_GetCycleCount() / kTick), double(Word("g_tickCount")), 1.0);
    EXPECT_GT(Word("g_produced"), 0u);
    EXPECT_GT(Word("g_consumed"), 0u);
    EXPECT_GT(Word("g_crunched"), 0u);
    EXPECT_GT(Word("g_switchCount"), 20u);
    // Every task but the idle one (the busy worker is always ready) has been switched in.
    const uint32_t tasks = Sym("g_tasks");
    bool found = false;
    uint32_t size = 0;
    m_elf.Symbol("g_tasks", &found, &size);
    const uint32_t runCount = 24;   // offset in struct Task
    EXPECT_EQ(0u, WordAt(tasks + runCount));
    for (uint32_t t = 1; t < 4; t++)
        EXPECT_GT(WordAt(tasks + t * (size / 4) + runCount), 0u) << "task " << t;
}

TEST_P(VexloInterrupts, TimerInterruptsAreTakenWhenDue)
{
    if (Arm()) {
        // Between two ticks: exactly one period, whatever ran in between.
        const uint32_t entry = Sym("SysTick_Handler");
        const uint64_t first = RunTo(entry);
        EXPECT_EQ(kTick, RunTo(entry) - first);
        EXPECT_EQ(kTick, RunTo(entry) - first - kTick);
        return;
    }
    // The trap is taken as soon as mtime reaches mtimecmp: the handler sees
    // it only the trap entry's instructions later. (A task that waits moves
    // mtimecmp to 0; those traps are not timed.)
    int timed = 0;
    for (int i = 0; i < 20 && timed < 5; i++) {
        RunTo(Sym("TrapHandler"));
        uint64_t mtime = 0, mtimecmp = 0;
        ASSERT_EQ(0, VEXLOARM_ReadMem(0x0200BFF8, 8, &mtime));
        ASSERT_EQ(0, VEXLOARM_ReadMem(0x02004000, 8, &mtimecmp));
        if (mtimecmp == 0)
            continue;
        EXPECT_GE(mtime, mtimecmp);
        EXPECT_LT(mtime - mtimecmp, 40u);
        EXPECT_EQ(VEXLO_SIM_GetCycleCount(), mtime) << "mtime counts the cycles since reset";
        timed++;
    }
    EXPECT_EQ(5, timed);
}

TEST_P(VexloInterrupts, ExceptionEntryAndReturn)
{
    if (!Arm()) {
        // The trap saved the interrupted task's PC first in its frame: inside a task.
        RunTo(Sym("TrapHandler"));
        const uint32_t frame = Reg(VEXLO_RV_X0 + 10);   // a0
        EXPECT_NE("", FuncAt(WordAt(frame))) << std::hex << WordAt(frame);
        EXPECT_EQ(Reg(VEXLO_RV_X0 + 2), frame) << "on the task's own stack";
        return;
    }
    RunTo(Sym("SysTick_Handler"));
    // Handler mode on the main stack, entered from a task on its process stack.
    EXPECT_EQ(15u, Reg(VEXLO_ARM_XPSR) & 0x1FF);
    EXPECT_EQ(0xFFFFFFFDu, Reg(VEXLO_ARM_LR));
    EXPECT_EQ(Reg(VEXLO_ARM_MSP), Reg(VEXLO_ARM_SP));
    const uint32_t psp = Reg(VEXLO_ARM_PSP);
    const uint32_t stackedPc = WordAt(psp + 24), stackedXpsr = WordAt(psp + 28);
    EXPECT_NE("", FuncAt(stackedPc)) << std::hex << stackedPc;
    EXPECT_TRUE(stackedXpsr & 0x01000000u) << "Thumb bit";
    EXPECT_EQ(0u, stackedXpsr & 0x1FF) << "interrupted in thread mode";
    // PendSV follows at once (same priority: after SysTick returns).
    const uint64_t sysTick = VEXLO_SIM_GetCycleCount();
    RunTo(Sym("PendSV_Handler"));
    EXPECT_LT(VEXLO_SIM_GetCycleCount() - sysTick, 50u);
    EXPECT_EQ(14u, Reg(VEXLO_ARM_XPSR) & 0x1FF);
    EXPECT_EQ(0xFFFFFFFDu, Reg(VEXLO_ARM_LR));
    EXPECT_EQ(psp, Reg(VEXLO_ARM_PSP)) << "the same frame, popped only by the return";
    // The return from PendSV lands in thread mode on the process stack of the chosen task.
    for (int i = 0; i < 5000 && (Reg(VEXLO_ARM_XPSR) & 0x1FF) != 0; i++)
        ASSERT_EQ(0, VEXLOARM_Step());
    EXPECT_EQ(0u, Reg(VEXLO_ARM_XPSR) & 0x1FF);
    EXPECT_EQ(2u, Reg(VEXLO_ARM_CONTROL) & 2);
    EXPECT_EQ(Reg(VEXLO_ARM_PSP), Reg(VEXLO_ARM_SP));
    EXPECT_NE("", FuncAt(Pc(true)));
}

TEST_P(VexloInterrupts, MaskedInterruptsWaitAndStepsTakeThemWhenDue)
{
    if (Arm()) {
        // Masked, the ticks fall due but are not taken; unmasked, they are.
        RunFor(10 * kTick);
        const uint32_t before = Word("g_tickCount");
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_PRIMASK, 1));
        RunFor(10 * kTick);
        EXPECT_EQ(before, Word("g_tickCount"));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_PRIMASK, 0));
        RunFor(10 * kTick);
        EXPECT_GT(Word("g_tickCount"), before);
    }
    // In a task, the step that finds the tick due takes it as the chip does:
    // it ends at the handler's first instruction, and the probe tells where
    // the task resumes (the instruction that step did not run, on the
    // task's stack).
    RunTo(Sym("Fib"));
    const uint32_t before = Word("g_tickCount");
    const uint32_t handler = Arm() ? Sym("SysTick_Handler") : Sym("TrapEntry");
    const uint32_t spIndex = Arm() ? uint32_t(VEXLO_ARM_SP) : uint32_t(VEXLO_RV_X0 + 2);
    bool entered = false;
    for (uint64_t i = 0; i < kTick + 100 && !entered; i++) {
        const uint32_t pc = Pc(Arm()), sp = Reg(spIndex);
        ASSERT_EQ(0, VEXLOARM_Step());
        VEXLO_STEP_INFO info {};
        info.SizeOfStruct = sizeof info;
        ASSERT_EQ(0, VEXLO_SIM_GetStepInfo(&info));
        entered = info.Flags & VEXLO_STEP_ENTERED_EXCEPTION;
        if (entered) {
            EXPECT_EQ(handler, Pc(Arm()));
            EXPECT_EQ(pc, info.ReturnAddr);
            EXPECT_EQ(sp, info.ReturnSP);
        } else {
            ASSERT_NE(handler, Pc(Arm())) << "entered without telling, after " << i;
        }
    }
    EXPECT_TRUE(entered);
    EXPECT_EQ(before, Word("g_tickCount")) << "the handler has not run yet";
}

INSTANTIATE_TEST_SUITE_P(Tasks, VexloInterrupts, ::testing::ValuesIn(TestSupport::kTasksFirmware),
                         [](const ::testing::TestParamInfo<Firmware> &p) { return std::string(p.param.file); });

} // namespace
