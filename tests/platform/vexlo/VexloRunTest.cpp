// Tests of the simulated probe running the demo firmware and code snippets.
#include "QemuReports.h"
#include "SampleTargetTest.h"

#include "tests/support/SampleFirmware.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestTarget::Pc;
using TestTarget::WaitHalted;

using Firmware = TestSupport::SampleFirmware;
using TestSupport::kDemoFirmware;

uint32_t Code(uint32_t symbol, bool arm)
{
    return arm ? symbol & ~1u : symbol;     // Thumb function symbols carry bit 0
}

class VexloFirmware : public ::testing::TestWithParam<Firmware> {
protected:
    void SetUp() override
    {
        const Firmware &fw = GetParam();
        if (!TestTarget::HaveSample(fw.file))
            TAVIX_SKIP_MISSING() << fw.file << " was not built (no cross compiler)";
        ASSERT_EQ(0, m_elf.Load(TestTarget::SamplePath(fw.file))) << m_elf.Error();
        bool found = false;
        m_main = Code(m_elf.Symbol("main", &found), fw.arm);
        ASSERT_TRUE(found);
        m_counter = m_elf.Symbol("g_counter", &found);
        ASSERT_TRUE(found);
        ASSERT_EQ(0, TestTarget::Connect(fw.device));
        ASSERT_EQ(0, TestTarget::Download(m_elf));
        ASSERT_EQ(0, VEXLOARM_Reset());
    }
    void TearDown() override { VEXLOARM_Close(); }

    // Runs to the breakpoint at main and leaves it set.
    void RunToMain()
    {
        int h = VEXLOARM_SetBPEx(m_main, VEXLO_BP_TYPE_ANY);
        ASSERT_NE(0, h);
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        ASSERT_EQ(1, WaitHalted());
        ASSERT_EQ(m_main, Pc(GetParam().arm));
    }

    TestElf m_elf;
    uint32_t m_main = 0, m_counter = 0;
};

TEST_P(VexloFirmware, ResetLoadsTheEntry)
{
    const bool arm = GetParam().arm;
    EXPECT_EQ(1, VEXLOARM_IsHalted());
    if (arm) {
        uint32_t vectors[2];
        ASSERT_EQ(0, VEXLOARM_ReadMem(0x08000000, 8, vectors));
        EXPECT_EQ(vectors[0], TestTarget::Reg(VEXLO_ARM_SP));
        EXPECT_EQ(vectors[0], TestTarget::Reg(VEXLO_ARM_MSP));
        // The architecture's reset value (QEMU's too): a stack dump shows no caller.
        EXPECT_EQ(0xFFFFFFFFu, TestTarget::Reg(VEXLO_ARM_LR));
        EXPECT_EQ(vectors[1] & ~1u, Pc(true));
        EXPECT_EQ(m_elf.Entry() & ~1u, Pc(true));
    } else {
        EXPECT_EQ(0x08000000u, Pc(false));
        EXPECT_EQ(m_elf.Entry(), Pc(false));
    }
    EXPECT_EQ(0u, VEXLO_SIM_GetCycleCount());
}

TEST_P(VexloFirmware, BreakpointStepAndRegisters)
{
    const bool arm = GetParam().arm;
    ASSERT_NO_FATAL_FAILURE(RunToMain());
    VEXLOARM_BP_INFO info = {sizeof info, uint32_t(VEXLOARM_FindBP(m_main)), 0, 0, 0, 0, 0};
    ASSERT_EQ(0, VEXLOARM_GetBPInfoEx(-1, &info));
    EXPECT_EQ(m_main, info.Addr);
    EXPECT_EQ(VEXLO_BP_IMP_HARD, info.ImpFlags);
    EXPECT_EQ(1u, info.UseCnt);

    // A step moves exactly one instruction (2 or 4 bytes on a straight line).
    const uint64_t cycles = VEXLO_SIM_GetCycleCount();
    ASSERT_EQ(0, VEXLOARM_Step());
    EXPECT_EQ(1, VEXLOARM_IsHalted());
    const uint32_t pc = Pc(arm);
    EXPECT_TRUE(pc == m_main + 2 || pc == m_main + 4) << std::hex << pc;
    EXPECT_EQ(cycles + 1, VEXLO_SIM_GetCycleCount());

    const uint32_t r = arm ? uint32_t(VEXLO_ARM_R0) + 7 : uint32_t(VEXLO_RV_X0) + 7;
    ASSERT_EQ(0, VEXLO_PRIV_WriteReg(r, 0x12345678));
    EXPECT_EQ(0x12345678u, TestTarget::Reg(r));
    uint64_t v;
    EXPECT_EQ(-3, VEXLO_PRIV_ReadReg(1000, &v));
    EXPECT_EQ(-4, VEXLO_PRIV_ReadReg(0, nullptr));
    EXPECT_EQ(arm ? int(VEXLO_ARM_NUM_REGS) : int(VEXLO_RV_NUM_REGS), VEXLO_PRIV_GetNumRegs());
    if (!arm) {
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_RV_X0, 5));
        EXPECT_EQ(0u, TestTarget::Reg(VEXLO_RV_X0)) << "x0 stays zero";
    }

    // Resuming without overstepping halts again at once on a breakpoint at
    // the PC; with it, the loop comes back to the breakpoint.
    ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(arm), m_main));
    VEXLOARM_GoEx(0, 0);
    ASSERT_EQ(1, WaitHalted());
    EXPECT_EQ(m_main, Pc(arm));
    EXPECT_EQ(0, VEXLOARM_ClrBPEx(-1));
    EXPECT_EQ(0, VEXLOARM_FindBP(m_main));
}

TEST_P(VexloFirmware, WatchpointOnCounter)
{
    const bool arm = GetParam().arm;
    ASSERT_NO_FATAL_FAILURE(RunToMain());
    ASSERT_EQ(0, VEXLOARM_ClrBPEx(-1));
    VEXLOARM_DATA_EVENT ev = {sizeof ev, VEXLO_EVENT_TYPE_DATA, m_counter, 0, 0, 0xFFFFFFFF,
                              VEXLO_ACCESS_WRITE | 4, 0x10, {0, 0}};
    uint32_t handle = 0;
    ASSERT_EQ(0, VEXLOARM_SetDataEvent(&ev, &handle));
    EXPECT_EQ(1, VEXLOARM_GetWPInfoEx(-1, nullptr));

    // Each write of g_counter halts on the storing instruction, once per
    // pass of the loop.
    uint32_t before = 0, after = 0;
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    ASSERT_EQ(1, WaitHalted());
    const uint32_t hitPc = Pc(arm);
    ASSERT_EQ(0, VEXLOARM_ReadMem(m_counter, 4, &before));
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    ASSERT_EQ(1, WaitHalted());
    EXPECT_EQ(hitPc, Pc(arm)) << "the same store, one loop later";
    ASSERT_EQ(0, VEXLOARM_ReadMem(m_counter, 4, &after));
    EXPECT_EQ(before + 1, after);

    VEXLOARM_WP_INFO wi = {sizeof wi, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, VEXLOARM_GetWPInfoEx(0, &wi));
    EXPECT_EQ(handle, wi.Handle);
    EXPECT_EQ(m_counter, wi.Addr);
    EXPECT_EQ(2u, wi.HitCnt);
    EXPECT_EQ(0, VEXLOARM_ClrDataEvent(handle));
    EXPECT_EQ(0, VEXLOARM_GetWPInfoEx(-1, nullptr));
    EXPECT_NE(0, VEXLOARM_ClrDataEvent(handle)) << "already cleared";
}

// Code translated before the breakpoint was set must not run past it.
TEST_P(VexloFirmware, BreakpointSetWhileRunning)
{
    const bool arm = GetParam().arm;
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    uint32_t c = 0;
    for (int i = 0; i < 1000000 && c < 100; i++)
        ASSERT_EQ(0, VEXLOARM_ReadMem(m_counter, 4, &c));
    ASSERT_GE(c, 100u) << "the loop has run (and been translated)";
    // After start-up only the endless loop runs, so any PC it halts on
    // comes round again.
    ASSERT_EQ(0, VEXLOARM_Halt());
    const uint32_t target = Pc(arm);
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(0, VEXLOARM_ReadMem(m_counter, 4, &c));
    ASSERT_NE(0, VEXLOARM_SetBPEx(target, VEXLO_BP_TYPE_ANY));
    ASSERT_EQ(1, WaitHalted());
    EXPECT_EQ(target, Pc(arm));
    EXPECT_EQ(0, VEXLOARM_ClrBPEx(-1));
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    EXPECT_EQ(0, VEXLOARM_IsHalted()) << "runs on once the breakpoint is gone";
    EXPECT_EQ(0, VEXLOARM_Halt());
}

TEST_P(VexloFirmware, MemoryWhileRunning)
{
    ASSERT_NO_FATAL_FAILURE(RunToMain());
    ASSERT_EQ(0, VEXLOARM_ClrBPEx(-1));
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    ASSERT_EQ(0, VEXLOARM_IsHalted());
    uint64_t v;
    EXPECT_EQ(-2, VEXLO_PRIV_ReadReg(0, &v)) << "registers need a halted core";
    EXPECT_NE(0, VEXLOARM_Step()) << "running";

    // Two threads read the counter while it runs: it only grows.
    std::atomic<bool> monotonic{true};
    std::atomic<int> reads{0};
    auto reader = [&] {
        uint32_t last = 0;
        for (int i = 0; i < 200; i++) {
            uint32_t c = 0;
            uint8_t st = 1;
            if (VEXLOARM_ReadMemU32(m_counter, 1, &c, &st) != 1 || st != 0 || c < last)
                monotonic = false;
            last = c;
            reads++;
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(400, reads.load());
    uint32_t first = 0, second = 0;
    ASSERT_EQ(0, VEXLOARM_ReadMem(m_counter, 4, &first));
    while (second <= first)
        ASSERT_EQ(0, VEXLOARM_ReadMem(m_counter, 4, &second));

    // A word the firmware does not use: writing g_counter itself could
    // fall between the firmware's load and store of it.
    const uint32_t spare = 0x20010000;
    ASSERT_EQ(0, VEXLOARM_WriteU32(spare, 0x40000000));
    ASSERT_EQ(0, VEXLOARM_Halt());
    EXPECT_EQ(1, VEXLOARM_IsHalted());
    ASSERT_EQ(0, VEXLOARM_ReadMem(spare, 4, &second));
    EXPECT_EQ(0x40000000u, second) << "a write while running reaches the target";
}

INSTANTIATE_TEST_SUITE_P(Demo, VexloFirmware, ::testing::ValuesIn(kDemoFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

// The instruction counter against known counts: a loop of known length
// between two breakpoints (over several emulation slices, with IT blocks
// whose failing instructions count too), and a whole pass of the main loop
// against the number of single steps that pass takes.
class VexloCounter : public CSampleTargetTest {
protected:
    uint32_t Sym(const char *name) { return CodeSym(name); }
    // Runs to the breakpoint at addr (cleared again); the instructions it took.
    uint64_t RunTo(uint32_t addr)
    {
        uint64_t insts = 0;
        EXPECT_EQ(0, TestTarget::RunToBreakpoint(addr, GetParam().arm, &insts)) << std::hex << addr;
        return insts;
    }
    // Instructions per pass of CountLoop.
    uint32_t LoopInsts() const { return GetParam().arm ? 7 : 4; }
};

TEST_P(VexloCounter, LoopOfKnownLengthBetweenBreakpoints)
{
    ASSERT_GT(RunTo(Sym("main")), 0u);
    bool found = false;
    const uint32_t iterations = m_elf.Symbol("g_iterations", &found);
    ASSERT_TRUE(found);
    // Several slices of the run thread, each ended early by nothing but the
    // breakpoint at the end; and a short loop inside one slice.
    for (uint32_t n : {300000u, 3u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(0, VEXLOARM_WriteU32(iterations, n));
        RunTo(Sym("CountLoop"));
        EXPECT_EQ(1 + uint64_t(LoopInsts()) * n, RunTo(Sym("CountLoopEnd")));
    }
}

TEST_P(VexloCounter, RunCountsWhatSingleStepsCount)
{
    const bool arm = GetParam().arm;
    const uint32_t loop = Sym("CountLoop");
    RunTo(loop);
    const uint64_t pass = RunTo(loop);   // one pass of main, through ItSteps on ARM
    ASSERT_GT(pass, 20u);
    uint64_t steps = 0;
    const uint64_t before = VEXLO_SIM_GetCycleCount();
    do {
        ASSERT_EQ(0, VEXLOARM_Step());
        steps++;
    } while (Pc(arm) != loop && steps <= pass);
    EXPECT_EQ(pass, steps);
    EXPECT_EQ(steps, VEXLO_SIM_GetCycleCount() - before) << "one count per step";
}

INSTANTIATE_TEST_SUITE_P(Steps, VexloCounter, ::testing::ValuesIn(TestSupport::kStepsFirmware),
                         [](const auto &info) { return std::string(info.param.file); });

class VexloProbe : public ::testing::Test {
protected:
    void TearDown() override { VEXLOARM_Close(); }

    // Connects to the named device and reads its record.
    void ConnectTo(const char *device, VEXLOARM_DEVICE_INFO *info)
    {
        ASSERT_EQ(0, TestTarget::Connect(device));
        info->SizeOfStruct = sizeof *info;
        ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex(device), info));
    }
    // Writes the words (little-endian) to flash at addr, as a download does.
    void WriteFlash(uint32_t addr, const std::vector<uint32_t> &words)
    {
        ASSERT_EQ(0, VEXLOARM_BeginDownload(0));
        ASSERT_EQ(int(words.size() * 4), VEXLOARM_WriteMem(addr, uint32_t(words.size() * 4), words.data()));
        ASSERT_EQ(0, VEXLOARM_EndDownload());
    }
};

TEST_F(VexloProbe, MemoryWidthsAndUnmappedReads)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    const uint32_t ram = 0x20000000, ramEnd = ram + 128 * 1024;
    ASSERT_EQ(0, VEXLOARM_WriteU8(ram, 0x11));
    ASSERT_EQ(0, VEXLOARM_WriteU16(ram + 2, 0x3322));
    ASSERT_EQ(0, VEXLOARM_WriteU32(ram + 4, 0x77665544));
    ASSERT_EQ(0, VEXLOARM_WriteU64(ram + 8, 0xFFEEDDCCBBAA9988ull));
    uint8_t b;
    uint16_t h;
    uint32_t w;
    uint64_t d;
    uint8_t st[4] = {9, 9, 9, 9};
    EXPECT_EQ(1, VEXLOARM_ReadMemU8(ram, 1, &b, st));
    EXPECT_EQ(0x11, b);
    EXPECT_EQ(0, st[0]);
    EXPECT_EQ(1, VEXLOARM_ReadMemU16(ram + 2, 1, &h, st));
    EXPECT_EQ(0x3322, h);
    EXPECT_EQ(1, VEXLOARM_ReadMemU32(ram + 4, 1, &w, st));
    EXPECT_EQ(0x77665544u, w);
    EXPECT_EQ(1, VEXLOARM_ReadMemU64(ram + 8, 1, &d, st));
    EXPECT_EQ(0xFFEEDDCCBBAA9988ull, d);

    uint8_t buf[16];
    EXPECT_EQ(16, VEXLOARM_ReadMemEx(ram, 16, buf, 4));
    EXPECT_EQ(0x44, buf[4]);
    EXPECT_EQ(4, VEXLOARM_ReadMemEx(ramEnd - 4, 16, buf, 0)) << "the readable prefix";
    EXPECT_EQ(0, VEXLOARM_ReadMemEx(0x40000000, 4, buf, 0));
    EXPECT_LT(VEXLOARM_ReadMemEx(ram, 4, buf, 3), 0) << "no 3-byte accesses";
    EXPECT_NE(0, VEXLOARM_ReadMemHW(ramEnd - 2, 4, buf));
    EXPECT_EQ(0, VEXLOARM_ReadMemHW(ram, 4, buf));
    uint32_t words[3];
    EXPECT_EQ(2, VEXLOARM_ReadMemU32(ramEnd - 8, 3, words, st)) << "items up to the end of RAM";
    EXPECT_EQ(0, st[1]);
    EXPECT_EQ(1, st[2]);
    EXPECT_EQ(0, VEXLOARM_ReadMemU32(0xFFFFFFFE, 1, words, st)) << "no wrap past 4 GiB";
    EXPECT_LT(VEXLOARM_WriteMemEx(ramEnd - 2, 4, buf, 0), 0);
    EXPECT_EQ(0, VEXLOARM_ReadMemEx(ramEnd - 2, 2, &h, 0) == 2 ? 0 : 1);
    EXPECT_NE(0x4444, h) << "a refused write writes nothing";
    EXPECT_LT(VEXLOARM_WriteMem(0xFFFFFFF0, 0x20, buf), 0);
}

// Code snippets run from RAM: a semihosting request halts the target on its
// instruction, and so does a breakpoint instruction (BKPT; an RV32 ebreak
// where the debugger has a breakpoint: debug state, not a trap). An RV32
// ebreak elsewhere and an illegal instruction trap to mtvec; a Cortex-M
// fault with no handler to run (an erased vector table) locks the core up.
TEST_F(VexloProbe, SemihostingAndBreakpointsHaltFaultsTrap)
{
    struct Case {
        const char *name, *device;
        bool arm;
        std::vector<uint32_t> code;     // 32-bit words, little-endian
        uint32_t haltOffset;            // where the target halts (a trap: its handler at 0x40)
        bool breakpoint;                // a debugger's breakpoint at the halt
        uint32_t mcause;                // RV32 trap: the cause; else 0
        const char *notice;             // the last fault notice; null: none
    };
    const Case kCases[] = {
        // movs r0,#5; nop; bkpt 0xab; b .
        {"arm semihosting", "SIM-CM3", true, {0xBF002005, 0xE7FEBEAB}, 4, false, 0, nullptr},
        // movs r0,#5; bkpt 0x01
        {"arm breakpoint", "SIM-CM0", true, {0xBE012005}, 2, false, 0, nullptr},
        // movs r0,#5; ldr r0,[r1] (r1 = 0 after reset, unmapped); the erased
        // vector table sends HardFault to 0xFFFFFFFE, where no code can run
        {"arm fault with no handler", "SIM-CM7", true, {0x68082005}, 0, false, 0,
         "Lockup: MemManage (instruction fetch from an execute-never region at 0xFFFFFFFE) at PC 0xFFFFFFFE in the "
         "HardFault handler"},
        // addi a0,x0,5; slli x0,x0,31; ebreak; srai x0,x0,7
        {"riscv semihosting", "SIM-RV32", false, {0x00500513, 0x01F01013, 0x00100073, 0x40705013}, 8, false, 0, nullptr},
        // addi a0,x0,5; ebreak: at a breakpoint, executed on the resume from it
        {"riscv ebreak at a breakpoint", "SIM-RV32-HIRAM", false, {0x00500513, 0x00100073}, 4, true, 0, nullptr},
        // addi a0,x0,5; ebreak: a breakpoint exception
        {"riscv ebreak", "SIM-RV32-HIRAM", false, {0x00500513, 0x00100073}, 0x40, false, 3,
         "Trap taken: breakpoint, PC 0x80000104 (mcause 3)"},
        // addi a0,x0,5; an all-ones word is an illegal instruction
        {"riscv illegal", "SIM-RV32", false, {0x00500513, 0xFFFFFFFF}, 0x40, false, 2,
         "Trap taken: illegal instruction, PC 0x20000104 (mcause 2)"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        VEXLOARM_DEVICE_INFO info;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(c.device, &info));
        const uint32_t at = info.RAMAddr + 0x100;
        ASSERT_EQ(int(c.code.size() * 4), VEXLOARM_WriteMem(at, uint32_t(c.code.size() * 4), c.code.data()));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(c.arm), at));
        if (!c.arm) {
            const uint32_t loop = 0x0000006F;   // j .
            ASSERT_EQ(4, VEXLOARM_WriteMem(at + 0x40, 4, &loop));
            ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_RV_MTVEC, at + 0x40));
        }
        if (c.breakpoint || c.mcause) {
            ASSERT_NE(0, VEXLOARM_SetBPEx(at + c.haltOffset, VEXLO_BP_TYPE_ANY));
        }
        for (int pass = 0; pass < (c.breakpoint ? 2 : 1); pass++) {
            VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
            ASSERT_EQ(1, WaitHalted());
            if (c.haltOffset) {
                EXPECT_EQ(at + c.haltOffset, Pc(c.arm)) << "pass " << pass;
            }
        }
        EXPECT_EQ(5u, TestTarget::Reg(c.arm ? uint32_t(VEXLO_ARM_R0) : uint32_t(VEXLO_RV_X0) + 10));
        if (c.mcause) {
            EXPECT_EQ(c.mcause, TestTarget::Reg(VEXLO_RV_MCAUSE));
            EXPECT_EQ(at + 4, TestTarget::Reg(VEXLO_RV_MEPC));
        }
        std::string last;
        VEXLO_FAULT_NOTICE n {};
        n.SizeOfStruct = sizeof n;
        while (VEXLO_SIM_GetFaultNotice(&n) == 1)
            last = n.sText;
        if (c.notice) {
            EXPECT_EQ(0u, last.find(c.notice)) << last;
        } else {
            EXPECT_EQ("", last);
        }
        VEXLOARM_Close();
    }
}

// The instruction counter follows code rewritten in flash: the same 8 bytes
// before a breakpoint hold four instructions, then two, then four again.
TEST_F(VexloProbe, CountsFollowCodeRewrittenInFlash)
{
    struct Case {
        const char *name, *device;
        bool arm;
        std::vector<uint32_t> narrow, wide;    // 32-bit words, little-endian; a jump to itself at 8
    };
    const Case kCases[] = {
        // movs r0,#1; movs r1,#2; movs r2,#3; movs r3,#4 | mov.w r0,#1; mov.w r1,#2
        {"arm", "SIM-CM4", true, {0x21022001, 0x23042203, 0xE7FEE7FE}, {0x0001F04F, 0x0102F04F, 0xE7FEE7FE}},
        // c.li a0,1; c.li a1,2; c.li a2,3; c.li a3,4 | addi a0,x0,1; addi a1,x0,2
        {"riscv", "SIM-RV32", false, {0x45894505, 0x4691460D, 0xA001A001}, {0x00100513, 0x00200593, 0xA001A001}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        VEXLOARM_DEVICE_INFO info;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(c.device, &info));
        const uint32_t at = info.FlashAddr + 0x100;
        ASSERT_NE(0, VEXLOARM_SetBPEx(at + 8, VEXLO_BP_TYPE_HARD));
        for (const auto *code : {&c.narrow, &c.wide, &c.narrow}) {
            ASSERT_NO_FATAL_FAILURE(WriteFlash(at, *code));
            ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(c.arm), at));
            const uint64_t before = VEXLO_SIM_GetCycleCount();
            VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
            ASSERT_EQ(1, WaitHalted());
            EXPECT_EQ(at + 8, Pc(c.arm));
            EXPECT_EQ(code == &c.wide ? 2u : 4u, VEXLO_SIM_GetCycleCount() - before);
        }
        VEXLOARM_Close();
    }
}

// The flash shows at address 0 as well on the parts that boot through that
// alias (STM32 F0, F1, F4 and G0 and the GD32VF103 of RISC-V; here the SIM
// parts of the M0, M3 and M4 cores, which have those STM32s' map): the same
// bytes read at either address, for the flash's size. Other parts have no
// memory at 0. Code there runs, and follows a rewrite of the flash at its
// own address as the code at that address does.
TEST_F(VexloProbe, TheFlashShowsAtItsBootAliasToReadsAndFetches)
{
    const std::set<std::string> kAliased = {"SIM-CM0",     "SIM-CM3",     "SIM-CM4",     "SIM-CM4-1M",
                                            "NWM32F103C8", "NWM32F103RE", "NWM32F405RG", "NWM32F407VG",
                                            "NWM32F407ZG", "NWM32G071RB", "LUM-RV32-GD103"};
    const uint32_t words[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    const int count = VEXLOARM_DEVICE_GetInfo(-1, nullptr);
    std::set<std::string> seen;
    for (int i = 1; i < count; i++) {
        VEXLOARM_DEVICE_INFO info {};
        info.SizeOfStruct = sizeof info;
        ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(i, &info));
        const std::string name = info.sName;
        SCOPED_TRACE(name);
        const bool aliased = kAliased.count(name) != 0;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(info.sName, &info));
        const uint32_t end = info.FlashSize - sizeof words;
        ASSERT_NO_FATAL_FAILURE(WriteFlash(info.FlashAddr, {words[0], words[1], words[2], words[3]}));
        ASSERT_NO_FATAL_FAILURE(WriteFlash(info.FlashAddr + end, {words[3], words[2], words[1], words[0]}));
        for (const uint32_t at : {0u, end}) {
            uint32_t flash[4] = {}, alias[4] = {};
            ASSERT_EQ(0, VEXLOARM_ReadMem(info.FlashAddr + at, sizeof flash, flash));
            EXPECT_EQ(aliased, VEXLOARM_ReadMem(at, sizeof alias, alias) == 0) << "at " << at;
            if (aliased) {
                EXPECT_EQ(0, memcmp(flash, alias, sizeof flash)) << "at " << at;
            }
        }
        if (aliased) {
            uint32_t past = 0;
            EXPECT_NE(0, VEXLOARM_ReadMem(info.FlashSize, 4, &past)) << "the alias ends with the flash";
            seen.insert(name);
        }
        VEXLOARM_Close();
    }
    EXPECT_EQ(kAliased, seen);

    struct Case {
        const char *name, *device;
        bool arm;
        std::vector<uint32_t> one, other;   // 32-bit words, little-endian; a jump to itself at 8
        uint32_t reg;                       // the register the code loads last
        uint32_t oneValue, otherValue;
    };
    const Case kCases[] = {
        // movs r0,#1; movs r1,#2; movs r2,#3; movs r3,#4 | mov.w r0,#1; mov.w r3,#9
        {"arm", "SIM-CM4", true, {0x21022001, 0x23042203, 0xE7FEE7FE}, {0x0001F04F, 0x0309F04F, 0xE7FEE7FE},
         VEXLO_ARM_R0 + 3, 4, 9},
        // c.li a0,1; c.li a1,2; c.li a2,3; c.li a3,4 | addi a0,x0,1; addi a3,x0,9
        {"riscv", "LUM-RV32-GD103", false, {0x45894505, 0x4691460D, 0xA001A001}, {0x00100513, 0x00900693, 0xA001A001},
         VEXLO_RV_X0 + 13, 4, 9},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        VEXLOARM_DEVICE_INFO info;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(c.device, &info));
        const uint32_t at = 0x100;
        ASSERT_NE(0, VEXLOARM_SetBPEx(at + 8, VEXLO_BP_TYPE_HARD));
        for (const auto *code : {&c.one, &c.other, &c.one}) {
            ASSERT_NO_FATAL_FAILURE(WriteFlash(info.FlashAddr + at, *code));
            ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(c.arm), at));
            ASSERT_EQ(0, VEXLO_PRIV_WriteReg(c.reg, 0));
            const uint64_t before = VEXLO_SIM_GetCycleCount();
            VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
            ASSERT_EQ(1, WaitHalted());
            EXPECT_EQ(at + 8, Pc(c.arm)) << "ran at the alias";
            EXPECT_EQ(code == &c.other ? c.otherValue : c.oneValue, TestTarget::Reg(c.reg));
            EXPECT_EQ(code == &c.other ? 2u : 4u, VEXLO_SIM_GetCycleCount() - before);
        }
        // One instruction stepped at the alias.
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(c.arm), at));
        ASSERT_EQ(0, VEXLOARM_Step());
        EXPECT_EQ(at + 2, Pc(c.arm));
        VEXLOARM_Close();
    }
}

// After a reset of the demo firmware, VTOR and the first words at 0 and at
// the flash are what gdb reads on QEMU's STM32F405 board: VTOR 0, the reset
// having taken SP and PC from the table at the alias.
TEST(VexloBootAlias, ResetStateAsOnQemu)
{
    const std::string sample = "demo_cortexm_O0";
    if (!TestTarget::HaveSample(sample))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    if (!TestTarget::HaveQemu(true))
        TAVIX_SKIP_MISSING() << "qemu-system-arm or gdb-multiarch is not installed";
    TestElf elf;
    const std::string why = TestTarget::Start(&elf, sample, "SIM-CM4");
    ASSERT_TRUE(why.empty()) << why;
    uint32_t vtor = 0, alias[2] = {}, flash[2] = {};
    ASSERT_EQ(0, VEXLOARM_ReadMem(0xE000ED08, 4, &vtor));
    ASSERT_EQ(0, VEXLOARM_ReadMem(0, sizeof alias, alias));
    ASSERT_EQ(0, VEXLOARM_ReadMem(0x08000000, sizeof flash, flash));
    const QString ours = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                             .arg(vtor, 0, 16).arg(alias[0], 0, 16).arg(alias[1], 0, 16).arg(flash[0], 0, 16)
                             .arg(flash[1], 0, 16).arg(TestTarget::Reg(VEXLO_ARM_SP), 0, 16).arg(Pc(true), 0, 16);
    VEXLOARM_Close();
    QString log;
    const QStringList qemu = TestTarget::QemuReports(
        sample, true,
        {QStringLiteral("printf \"@@ %x %x %x %x %x %x %x\\n\", *(unsigned *)0xE000ED08, *(unsigned *)0, "
                        "*(unsigned *)4, *(unsigned *)0x08000000, *(unsigned *)0x08000004, $sp, $pc")},
        &log);
    ASSERT_EQ(1, qemu.size()) << log.toStdString();
    EXPECT_EQ(qemu[0].toStdString(), ours.toStdString());
}

// A breakpoint set while a loop runs, inside the block the loop has run
// whole so far, halts before its instruction with the count exact: five
// instructions a pass, two of them before the breakpoint; from there to the
// branch at the block's end, two more.
TEST_F(VexloProbe, BreakpointSetInsideARunningBlockCountsExactly)
{
    struct Case {
        const char *name, *device;
        bool arm;
        std::vector<uint32_t> code;    // 32-bit words, little-endian
    };
    const Case kCases[] = {
        // 1: movs r0,#1; movs r1,#2; movs r2,#3; movs r3,#4; b 1b
        {"arm", "SIM-CM4", true, {0x21022001, 0x23042203, 0xE7FEE7FA}},
        // 1: c.li a0,1; c.li a1,2; c.li a2,3; c.li a3,4; c.j 1b
        {"riscv", "SIM-RV32", false, {0x45894505, 0x4691460D, 0xA001BFE5}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        VEXLOARM_DEVICE_INFO info;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(c.device, &info));
        const uint32_t at = info.FlashAddr + 0x100;
        ASSERT_NO_FATAL_FAILURE(WriteFlash(at, c.code));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(c.arm), at));
        const uint64_t start = VEXLO_SIM_GetCycleCount();
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        // Several slices of the whole loop first.
        while (VEXLO_SIM_GetCycleCount() - start < 1000000)
            ASSERT_EQ(0, VEXLOARM_IsHalted());
        ASSERT_NE(0, VEXLOARM_SetBPEx(at + 4, VEXLO_BP_TYPE_HARD));
        ASSERT_EQ(1, WaitHalted());
        EXPECT_EQ(at + 4, Pc(c.arm));
        const uint64_t ran = VEXLO_SIM_GetCycleCount() - start;
        EXPECT_EQ(2u, ran % 5) << ran;
        EXPECT_EQ(0, VEXLOARM_ClrBPEx(-1));
        ASSERT_NE(0, VEXLOARM_SetBPEx(at + 8, VEXLO_BP_TYPE_HARD));
        const uint64_t before = VEXLO_SIM_GetCycleCount();
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        ASSERT_EQ(1, WaitHalted());
        EXPECT_EQ(at + 8, Pc(c.arm));
        EXPECT_EQ(2u, VEXLO_SIM_GetCycleCount() - before);
        VEXLOARM_Close();
    }
}

// A loop of one long straight block: kIncs instructions that each count
// one in a register, then a branch back to the first. Breakpoints inside it
// halt before their instruction, with exactly the instructions before them
// run, whatever the engine made of the block before (a run through it, a
// halt in it, a step from a breakpoint, a breakpoint set or taken away).
TEST_F(VexloProbe, BreakpointsInsideALongBlockHaltBeforeTheirInstruction)
{
    constexpr uint32_t kIncs = 64;
    struct Core {
        const char *device;
        bool arm;
        uint16_t inc;           // adds r0,#1 | c.addi a0,1
        uint32_t counter;       // the register it counts in
    };
    const Core kCores[] = {
        {"SIM-CM4", true, 0x3001, VEXLO_ARM_R0},
        {"SIM-RV32", false, 0x0505, VEXLO_RV_X0 + 10},
    };
    // b <first> | c.j <first>, from the branch behind the last increment.
    auto branchBack = [](bool arm) -> uint16_t {
        const int32_t off = -int32_t(2 * kIncs);
        if (arm)
            return uint16_t(0xE000 | (uint32_t((off - 4) / 2) & 0x7FF));
        const uint32_t i = uint32_t(off) & 0xFFF;
        auto bit = [i](int n, int to) { return uint16_t(((i >> n) & 1) << to); };
        return uint16_t(0xA001 | bit(11, 12) | bit(4, 11) | bit(9, 10) | bit(8, 9) | bit(10, 8) | bit(6, 7)
                        | bit(7, 6) | bit(3, 5) | bit(2, 4) | bit(1, 3) | bit(5, 2));
    };
    // What the user does from a halt: run on (over a breakpoint at the PC),
    // step one instruction, set or take away a breakpoint. Positions count
    // instructions from the loop's start; kIncs is the branch.
    enum Op { Go, StepOne, Set, Clear };
    struct Action {
        Op op;
        uint32_t at;    // Set, Clear: the breakpoint's position
    };
    struct Case {
        const char *name;
        std::vector<uint32_t> bps;
        uint32_t start;
        std::vector<Action> actions;
    };
    const Case kCases[] = {
        {"in the middle of the block", {37}, 0, {{Go, 0}, {Go, 0}, {Go, 0}}},
        {"at the block's first instruction, entered by the branch", {0}, 5, {{Go, 0}, {Go, 0}}},
        {"at the branch that ends the block", {kIncs}, 0, {{Go, 0}, {Go, 0}}},
        {"two in one block", {10, 50}, 0, {{Go, 0}, {Go, 0}, {Go, 0}, {Go, 0}}},
        {"a step from a breakpoint, then on round the loop", {37}, 0,
         {{Go, 0}, {StepOne, 0}, {Go, 0}, {StepOne, 0}, {StepOne, 0}, {Go, 0}}},
        {"one set at a halt, further on in the block run before", {10}, 0,
         {{Go, 0}, {Go, 0}, {Set, 30}, {Go, 0}, {Go, 0}}},
        {"one of two taken away at a halt", {10, 50}, 0, {{Go, 0}, {Go, 0}, {Clear, 50}, {Go, 0}, {Go, 0}}},
        {"the one halted at taken away", {10, 50}, 0, {{Go, 0}, {Clear, 10}, {Go, 0}, {Go, 0}}},
    };
    for (const Core &core : kCores) {
        std::vector<uint16_t> code(kIncs, core.inc);
        code.push_back(branchBack(core.arm));
        code.push_back(core.arm ? 0xBF00 : 0x0001);     // nop: whole words
        std::vector<uint32_t> words;
        for (size_t i = 0; i + 1 < code.size(); i += 2)
            words.push_back(code[i] | uint32_t(code[i + 1]) << 16);
        for (const Case &c : kCases) {
            SCOPED_TRACE(std::string(core.device) + ": " + c.name);
            VEXLOARM_DEVICE_INFO info;
            ASSERT_NO_FATAL_FAILURE(ConnectTo(core.device, &info));
            const uint32_t at = info.FlashAddr + 0x100;
            ASSERT_NO_FATAL_FAILURE(WriteFlash(at, words));
            ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(core.arm), at + 2 * c.start));
            ASSERT_EQ(0, VEXLO_PRIV_WriteReg(core.counter, 0));
            std::map<uint32_t, int> handles;
            auto set = [&](uint32_t b) {
                handles[b] = VEXLOARM_SetBPEx(at + 2 * b, VEXLO_BP_TYPE_HARD);
                ASSERT_GT(handles[b], 0);
            };
            for (uint32_t b : c.bps)
                ASSERT_NO_FATAL_FAILURE(set(b));
            // The loop as it should run: where the PC is and what it counted.
            uint32_t pos = c.start, counted = 0;
            auto advance = [&] {
                counted += pos < kIncs;
                pos = pos < kIncs ? pos + 1 : 0;
            };
            for (size_t i = 0; i < c.actions.size(); i++) {
                const Action &a = c.actions[i];
                SCOPED_TRACE(i);
                if (a.op == Set) {
                    ASSERT_NO_FATAL_FAILURE(set(a.at));
                    continue;
                }
                if (a.op == Clear) {
                    ASSERT_EQ(0, VEXLOARM_ClrBPEx(handles[a.at]));
                    handles.erase(a.at);
                    continue;
                }
                const uint64_t before = VEXLO_SIM_GetCycleCount();
                uint64_t expected = 0;
                if (a.op == StepOne) {
                    advance();
                    expected = 1;
                    ASSERT_EQ(0, VEXLOARM_Step());
                } else {
                    do {
                        advance();
                        expected++;
                    } while (!handles.count(pos));
                    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
                    ASSERT_EQ(1, WaitHalted());
                }
                EXPECT_EQ(at + 2 * pos, Pc(core.arm));
                EXPECT_EQ(expected, VEXLO_SIM_GetCycleCount() - before);
                EXPECT_EQ(counted, TestTarget::Reg(core.counter)) << "the instruction at the halt has not run";
            }
            VEXLOARM_Close();
        }
    }
}

// A breakpoint taken away while the target runs no longer halts it, though
// the code at it was translated with the breakpoint in place; one set
// while it runs does. The loop goes past both only while a flag in RAM is
// set, which is written while the target runs.
TEST_F(VexloProbe, ABreakpointTakenAwayWhileRunningNoLongerHalts)
{
    struct Core {
        const char *device;
        bool arm;
        std::vector<uint32_t> code;     // 32-bit words, little-endian
        uint32_t flagReg, counter;      // the register with the flag's address; the one counted in
    };
    const Core kCores[] = {
        // 1: ldr r1,[r2]; cbz r1,2f; adds r3,#1; adds r0,#1; adds r3,#1; 2: b 1b
        {"SIM-CM4", true, {0xB1116811, 0x30013301, 0xE7F93301}, VEXLO_ARM_R0 + 2, VEXLO_ARM_R0},
        // 1: c.lw a1,0(a2); c.beqz a1,2f; c.addi a3,1; c.addi a0,1; c.addi a3,1; 2: c.j 1b
        {"SIM-RV32", false, {0xC581420C, 0x05050685, 0xBFDD0685}, VEXLO_RV_X0 + 12, VEXLO_RV_X0 + 10},
    };
    for (const Core &c : kCores) {
        SCOPED_TRACE(c.device);
        VEXLOARM_DEVICE_INFO info;
        ASSERT_NO_FATAL_FAILURE(ConnectTo(c.device, &info));
        const uint32_t at = info.FlashAddr + 0x100, counting = at + 6, behind = at + 8;
        const uint32_t flag = info.RAMAddr + 0x800;
        ASSERT_NO_FATAL_FAILURE(WriteFlash(at, c.code));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(TestTarget::PcIndex(c.arm), at));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(c.flagReg, flag));
        ASSERT_EQ(0, VEXLO_PRIV_WriteReg(c.counter, 0));
        ASSERT_EQ(0, VEXLOARM_WriteU32(flag, 1));
        const int h = VEXLOARM_SetBPEx(counting, VEXLO_BP_TYPE_HARD);
        ASSERT_GT(h, 0);
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        ASSERT_EQ(1, WaitHalted());
        ASSERT_EQ(counting, Pc(c.arm));

        // Over the breakpoint once, then round the short way for a while.
        ASSERT_EQ(0, VEXLOARM_WriteU32(flag, 0));
        const uint64_t start = VEXLO_SIM_GetCycleCount();
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        while (VEXLO_SIM_GetCycleCount() - start < 1000000)
            ASSERT_EQ(0, VEXLOARM_IsHalted());
        ASSERT_EQ(0, VEXLOARM_ClrBPEx(h));
        ASSERT_GT(VEXLOARM_SetBPEx(behind, VEXLO_BP_TYPE_HARD), 0);
        ASSERT_EQ(0, VEXLOARM_IsHalted());
        ASSERT_EQ(0, VEXLOARM_WriteU32(flag, 1));
        ASSERT_EQ(1, WaitHalted());
        EXPECT_EQ(behind, Pc(c.arm));
        EXPECT_EQ(2u, TestTarget::Reg(c.counter)) << "counted once on the way to each halt";
        VEXLOARM_Close();
    }
}

TEST_F(VexloProbe, BreakpointResources)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM0"));   // four comparators
    VEXLOARM_DEVICE_INFO info;
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(0, VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex("SIM-CM0"), &info));
    ASSERT_EQ(4u, info.NumHWBPs);
    std::vector<int> handles;
    for (uint32_t i = 0; i < 4; i++)
        handles.push_back(VEXLOARM_SetBPEx(0x08000100 + 2 * i, VEXLO_BP_TYPE_HARD));
    for (int h : handles)
        EXPECT_GT(h, 0);
    EXPECT_EQ(handles[1], VEXLOARM_SetBPEx(0x08000102, VEXLO_BP_TYPE_ANY)) << "same address, same handle";
    EXPECT_EQ(0, VEXLOARM_SetBPEx(0x08000200, VEXLO_BP_TYPE_HARD)) << "comparators used up";
    EXPECT_EQ(0, VEXLOARM_SetBPEx(0x08000200, VEXLO_BP_TYPE_SOFT)) << "soft breakpoints not enabled";
    VEXLOARM_EnableSoftBPs(1);

    struct Case { uint32_t addr, type, imp; };
    const Case kCases[] = {
        {0x08000200, VEXLO_BP_TYPE_ANY, VEXLO_BP_IMP_SOFT_FLASH},
        {0x20000200, VEXLO_BP_TYPE_SOFT, VEXLO_BP_IMP_SOFT_RAM},
        {0x60000000, VEXLO_BP_TYPE_ANY, 0},     // no memory there
        {0x20000300, VEXLO_BP_TYPE_HARD, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.addr);
        int h = VEXLOARM_SetBPEx(c.addr, c.type);
        if (!c.imp) {
            EXPECT_EQ(0, h);
            continue;
        }
        ASSERT_GT(h, 0);
        VEXLOARM_BP_INFO bi = {sizeof bi, uint32_t(h), 0, 0, 0, 0, 0};
        ASSERT_EQ(0, VEXLOARM_GetBPInfoEx(-1, &bi));
        EXPECT_EQ(c.imp, bi.ImpFlags);
        EXPECT_EQ(c.type, bi.Type);
    }
    EXPECT_EQ(6, VEXLOARM_GetBPInfoEx(-1, nullptr));
    EXPECT_EQ(0, VEXLOARM_ClrBPEx(handles[0]));
    EXPECT_NE(0, VEXLOARM_ClrBPEx(handles[0])) << "already cleared";
    EXPECT_GT(VEXLOARM_SetBPEx(0x20000300, VEXLO_BP_TYPE_HARD), 0) << "a comparator is free again";
    EXPECT_EQ(0, VEXLOARM_ClrBPEx(-1));
    EXPECT_EQ(0, VEXLOARM_GetBPInfoEx(-1, nullptr));
}

TEST_F(VexloProbe, DataEventErrors)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM3"));   // 4 address, 1 data comparators
    const VEXLOARM_DATA_EVENT ok = {sizeof ok, VEXLO_EVENT_TYPE_DATA, 0x20000000, 0, 0, 0xFFFFFFFF, 0, 0x11, {0, 0}};
    struct Case { const char *name; VEXLOARM_DATA_EVENT ev; int rc; };
    auto with = [&](auto change) { VEXLOARM_DATA_EVENT e = ok; change(e); return e; };
    const Case kCases[] = {
        {"wrong size", with([](auto &e) { e.SizeOfStruct = 24; }), VEXLO_EVENT_ERR_UNKNOWN},
        {"wrong type", with([](auto &e) { e.Type = 2; }), VEXLO_EVENT_ERR_UNKNOWN},
        {"holes in the address mask", with([](auto &e) { e.AddrMask = 5; }), VEXLO_EVENT_ERR_INVALID_ADDR_MASK},
        {"address mask too large", with([](auto &e) { e.AddrMask = 0xFFFF; }), VEXLO_EVENT_ERR_INVALID_ADDR_MASK},
        {"unknown access bits", with([](auto &e) { e.AccessMask = 0x80; }), VEXLO_EVENT_ERR_INVALID_ACC_MASK},
        {"partial value byte", with([](auto &e) { e.DataMask = 0xFFFFFF0F; }), VEXLO_EVENT_ERR_INVALID_DATA_MASK},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t h = 0;
        EXPECT_EQ(c.rc, VEXLOARM_SetDataEvent(&c.ev, &h));
    }
    EXPECT_EQ(0, VEXLOARM_GetWPInfoEx(-1, nullptr));

    uint32_t h = 0;
    VEXLOARM_DATA_EVENT value = with([](auto &e) { e.DataMask = 0xFFFFFF00; e.Data = 7; });
    ASSERT_EQ(0, VEXLOARM_SetDataEvent(&value, &h)) << "value match: two address and one data comparator";
    EXPECT_EQ(VEXLO_EVENT_ERR_NO_MORE_DATA_COMP, VEXLOARM_SetDataEvent(&value, &h));
    ASSERT_EQ(0, VEXLOARM_SetDataEvent(&ok, &h));
    EXPECT_EQ(VEXLO_EVENT_ERR_NO_MORE_ADDR_COMP, VEXLOARM_SetDataEvent(&value, &h));
    ASSERT_EQ(0, VEXLOARM_SetDataEvent(&ok, &h));
    EXPECT_EQ(VEXLO_EVENT_ERR_NO_MORE_EVENTS, VEXLOARM_SetDataEvent(&ok, &h));
    EXPECT_EQ(3, VEXLOARM_GetWPInfoEx(-1, nullptr));
    EXPECT_EQ(0, VEXLOARM_ClrDataEvent(0xFFFFFFFF));
    EXPECT_EQ(0, VEXLOARM_GetWPInfoEx(-1, nullptr));
}

// A value-matching read watch on RAM: only the matching load halts.
TEST_F(VexloProbe, DataEventMatchesValueAndDirection)
{
    ASSERT_EQ(0, TestTarget::Connect("SIM-CM4"));
    const uint32_t data = 0x20000400, code = 0x20000100;
    ASSERT_EQ(0, VEXLOARM_WriteU32(data, 1));
    // loop: ldr r2,[r1]; adds r2,#1; str r2,[r1]; b loop  (r1 = data)
    const uint16_t loop[] = {0x680A, 0x3201, 0x600A, 0xE7FB};
    ASSERT_EQ(8, VEXLOARM_WriteMem(code, sizeof loop, loop));
    ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_R0 + 1, data));
    ASSERT_EQ(0, VEXLO_PRIV_WriteReg(VEXLO_ARM_PC, code));
    VEXLOARM_DATA_EVENT ev = {sizeof ev, VEXLO_EVENT_TYPE_DATA, data, 0, 50, 0, 0 /* read */ | 4, 0x10, {0, 0}};
    uint32_t h;
    ASSERT_EQ(0, VEXLOARM_SetDataEvent(&ev, &h));
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    ASSERT_EQ(1, WaitHalted());
    EXPECT_EQ(code, Pc(true)) << "halted on the load";
    uint32_t v = 0;
    ASSERT_EQ(0, VEXLOARM_ReadMem(data, 4, &v));
    EXPECT_EQ(50u, v);
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    for (int i = 0; i < 1000000 && v <= 50; i++)
        ASSERT_EQ(0, VEXLOARM_ReadMem(data, 4, &v));
    EXPECT_GT(v, 50u) << "runs on past the value";
    EXPECT_EQ(0, VEXLOARM_IsHalted());
    EXPECT_EQ(0, VEXLOARM_Halt());
}

} // namespace
