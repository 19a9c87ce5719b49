// Core-specific behaviour: Cortex-M modes and IT context, RV32 encodings, data regions, threads.
#include "FakeProbeRegs.h"
#include "PluginHandle.h"
#include "TestMemory.h"

#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Loads a core plugin and calls its function table against simulated memory and probe registers.
// The plugin gets both through static hooks, so a test first loads the plugin, then fills memory
// or registers, then calls the API; tear-down clears the hooks again. The tests cover processor
// modes, register mapping, instruction decoding around IT and RISC-V edge cases, data regions and
// concurrent callers. With no probe registers set up, the plugin behaves as if no probe were
// connected, which several checks use.
class CoreSpecific : public testing::Test {
protected:
    void Load(const char* sPlugin)
    {
        std::string error;
        ASSERT_TRUE(m_plugin.Load(sPlugin, &error)) << error;
        PluginHandle::SetMemory(&m_memory);
    }
    // The static hook points at a member of this fixture and must be cleared before the fixture
    // goes away. Resetting to zero registers puts back the unconnected state that the next test
    // may start from.
    void TearDown() override
    {
        PluginHandle::SetMemory(nullptr);
        FakeProbeRegs::Reset(0);
    }
    const CORE_PLUGIN_API& Api() const { return m_plugin.Api(); }
    // Starts from a zeroed result, checks the return code against the expected one, and hands back
    // what the plugin filled in, so a test can check flags and length in one expression.
    CORE_INST_INFO Analyze(uint64_t addr, int expectedResult = 0)
    {
        CORE_INST_INFO info = {};
        EXPECT_EQ(Api().pfAnalyzeInst(addr, &info), expectedResult) << std::hex << addr;
        return info;
    }
    // Passes a length of 4 for 16-bit instructions too; the text expected back is still that of
    // the single instruction at the address.
    std::string Text(uint64_t addr)
    {
        char text[CORE_DISASM_TEXT_SIZE] = {};
        Api().pfDisasmInstView(addr, 4, text, sizeof(text));
        return text;
    }

    PluginHandle m_plugin;
    TestMemory m_memory;
};

TEST_F(CoreSpecific, CortexMModesFromXpsrAndControl)
{
    Load("CorePluginARM");
    FakeProbeRegs::Reset(VEXLO_ARM_NUM_REGS);
    struct Case {
        uint32_t xpsr, control, mode, execMode;
        const char* sText;
    };
    // A nonzero exception number in the low bits of XPSR gives mode 2 whatever CONTROL holds.
    // Otherwise bit 0 of CONTROL means unprivileged and bit 1 the process stack, giving modes 0,
    // 1, 3 and 4. The execution mode follows the T bit, bit 24: 0x00000003 has it clear and yields
    // 1.
    const Case cases[] = {
        {0x01000000, 0, 0, 0, "Thread"},
        {0x01000000, 1, 1, 0, "Thread (unprivileged)"},
        {0x0100000B, 1, 2, 0, "Handler"},         // SVCall
        {0x00000003, 0, 2, 1, "Handler"},         // HardFault with the T bit clear
        {0x01000000, 2, 3, 0, "Thread, PSP"},     // the thread runs on the process stack
        {0x01000000, 3, 4, 0, "Thread (unprivileged), PSP"},
        {0x0100000F, 2, 2, 0, "Handler"},         // handlers always use the main stack
    };
    for (const Case& c : cases) {
        FakeProbeRegs::Set(VEXLO_ARM_XPSR, c.xpsr);
        FakeProbeRegs::Set(VEXLO_ARM_CONTROL, c.control);
        // 99 appears in no row, so an output the plugin failed to set cannot pass.
        uint32_t mode = 99, execMode = 99;
        ASSERT_EQ(Api().pfGetCPUMode(&mode), 0);
        ASSERT_EQ(Api().pfGetExecMode(&execMode), 0);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(execMode, c.execMode);
        char text[CORE_SHORT_TEXT_SIZE] = {};
        EXPECT_EQ(Api().pfGetCPUModeText(mode, text, sizeof(text)), 0);
        EXPECT_STREQ(text, c.sText);
    }
    uint64_t v = 0;
    FakeProbeRegs::Set(VEXLO_ARM_BASEPRI, 0x40);
    // The lower-case name must find the register just as the upper-case one does below.
    EXPECT_EQ(Api().pfReadCPReg("basepri", 8, &v), 0);
    EXPECT_EQ(v, 0x40u);
    uint64_t w = 1;
    EXPECT_EQ(Api().pfWriteCPReg("PRIMASK", 8, &w), 0);
    EXPECT_EQ(FakeProbeRegs::Get(VEXLO_ARM_PRIMASK), 1u);
    EXPECT_NE(Api().pfReadCPReg("NOSUCH", 8, &v), 0);
    EXPECT_NE(Api().pfReadCPReg(nullptr, 8, &v), 0);
    FakeProbeRegs::Reset(0);
    uint32_t mode = 0;
    EXPECT_NE(Api().pfGetCPUMode(&mode), 0) << "no probe connection";
}

// R13 is the banked stack pointer in use, so that a mode-dependent register
// group shows the process stack pointer while the thread runs on it.
TEST_F(CoreSpecific, CortexMStackPointerFollowsTheStackInUse)
{
    Load("CorePluginARM");
    const uint32_t sp = 13;
    // This check has to run before registers are set up, since it relies on the unconnected state.
    EXPECT_EQ(Api().pfMapRegIndex(sp), VEXLO_ARM_SP) << "no probe connection: the active stack pointer";
    FakeProbeRegs::Reset(VEXLO_ARM_NUM_REGS);
    struct Case {
        uint32_t xpsr, control;
        int probe;
    } const cases[] = {
        {0x01000000, 0, VEXLO_ARM_SP},
        {0x01000000, 2, VEXLO_ARM_PSP},
        {0x01000000, 3, VEXLO_ARM_PSP},
        {0x0100000F, 2, VEXLO_ARM_SP},
    };
    for (const Case& c : cases) {
        FakeProbeRegs::Set(VEXLO_ARM_XPSR, c.xpsr);
        FakeProbeRegs::Set(VEXLO_ARM_CONTROL, c.control);
        EXPECT_EQ(Api().pfMapRegIndex(sp), c.probe) << std::hex << c.xpsr << " " << c.control;
        EXPECT_EQ(Api().pfMapRegIndex(15), VEXLO_ARM_PC) << "other registers do not move";
    }
}

// The mode is known without any probe registers, whereas reading mstatus needs them and fails
// here.
TEST_F(CoreSpecific, Rv32RunsInMachineMode)
{
    Load("CorePluginRISCV");
    uint32_t mode = 0;
    char text[CORE_SHORT_TEXT_SIZE] = {};
    ASSERT_EQ(Api().pfGetCPUMode(&mode), 0);
    EXPECT_EQ(Api().pfGetCPUModeText(mode, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "Machine");
    uint64_t v = 0;
    EXPECT_NE(Api().pfReadCPReg("mstatus", 8, &v), 0);
    EXPECT_EQ(Api().pfGetBPModeFlags(0x08000000), 0u);
}

// A halfword that looks like IT but is the second half of a 32-bit
// instruction must not make the next instruction conditional.
TEST_F(CoreSpecific, ItLookalikeInsideA32BitInstruction)
{
    Load("CorePluginARM");
    m_memory.AddBytes(0x1000, {
        0xd0, 0xf8, 0x08, 0xbf,   // ldr.w fp, [r0, #0xf08]   (second half 0xbf08)
        0x01, 0x20,               // movs r0, #1
        0x08, 0xbf,               // it eq
        0x01, 0x20,               // moveq r0, #1
        0x01, 0x20,               // movs r0, #1
    });
    // The halfword just before 0x1004 is 0xbf08, the encoding of "it eq", but it belongs to the
    // 4-byte load at 0x1000. Looking back by one halfword alone would give the wrong answer.
    EXPECT_FALSE(Analyze(0x1004).Flags & CORE_INST_CONDITIONAL);
    EXPECT_TRUE(Analyze(0x1008).Flags & CORE_INST_CONDITIONAL);
    // The real IT at 0x1006 covers one instruction, the one at 0x1008, so the next is
    // unconditional again.
    EXPECT_FALSE(Analyze(0x100A).Flags & CORE_INST_CONDITIONAL);
    EXPECT_EQ(Text(0x1008), "moveq\tr0, #1");
    EXPECT_EQ(Text(0x100A), "movs\tr0, #1");
}

TEST_F(CoreSpecific, LiteralPoolsAreDataRegions)
{
    Load("CorePluginARM");
    std::string error;
    ASSERT_TRUE(m_memory.LoadElf(std::string(TAVIX_SAMPLES_DIR) + "/demo_cortexm_O2.elf", &error)) << error;
    const char* sName = nullptr;
    uint64_t start = 0, end = 0;
    int numData = 0;
    for (uint64_t a = m_memory.TextStart(); a < m_memory.TextEnd(); a += 2) {
        // "$d" is the ELF mapping symbol that marks data inside ARM code; addresses under another
        // symbol are skipped.
        if (m_memory.MapSymAt(a, &sName, &start, &end) != 0 || std::string(sName) != "$d")
            continue;
        numData++;
        CORE_INST_INFO info = {};
        EXPECT_LT(Api().pfAnalyzeInst(a, &info), 0) << std::hex << a;
    }
    // Without this check the test would also pass if the sample had no data region and the loop
    // checked nothing.
    EXPECT_GT(numData, 0);
    EXPECT_EQ(Api().pfGetBPModeFlags(0x08000048), CORE_BP_MODE_THUMB);
}

TEST_F(CoreSpecific, Rv32EncodingEdges)
{
    Load("CorePluginRISCV");
    // The low six bits of 0x001f announce an instruction of 48 bits, which the plugin must refuse
    // with -1 at 0x1002. The zero halfword before it still decodes, with length 2.
    m_memory.AddBytes(0x1000, {
        0x00, 0x00,                 // unimp (illegal all-zero parcel)
        0x1f, 0x00, 0x00, 0x00,     // start of a 48-bit encoding
    });
    // The shifts before and after are the ones that frame a RISC-V semihosting call, but that
    // sequence needs the 4-byte ebreak. With the 2-byte form at 0x2004 the check must return 0.
    m_memory.AddBytes(0x2000, {
        0x13, 0x10, 0xf0, 0x01,     // slli x0, x0, 0x1f
        0x02, 0x90,                 // c.ebreak: not the semihosting form
        0x13, 0x50, 0x70, 0x40,     // srai x0, x0, 7
    });
    CORE_INST_INFO info = Analyze(0x1000);
    EXPECT_EQ(info.Length, 2);
    EXPECT_TRUE(info.Flags & CORE_INST_ENDS_RANGE);
    EXPECT_EQ(Text(0x1000), "unimp");
    Analyze(0x1002, -1);
    info = Analyze(0x2004);
    EXPECT_EQ(info.Length, 2);
    EXPECT_EQ(info.Flags, CORE_INST_ENDS_RANGE);
    uint32_t op = 0;
    uint64_t param = 0;
    EXPECT_EQ(Api().pfCheckSemihosting(0x2004, &op, &param), 0);
    EXPECT_EQ(Text(0x2000), "slli\tzero,zero,0x1f");
}

// Both threads of the debugger call the plugin at once: results must not
// depend on what the other thread does.
TEST_F(CoreSpecific, ConcurrentCallersGetTheSameAnswers)
{
    for (const char* sPlugin : {"CorePluginARM", "CorePluginRISCV"}) {
        PluginHandle plugin;
        TestMemory memory;
        std::string error;
        // Index 10 is the first character after "CorePlugin": A for ARM, R for RISCV.
        std::string file = std::string(TAVIX_SAMPLES_DIR) + (sPlugin[10] == 'A' ? "/isa_cortexm_O0.elf" : "/isa_rv32_O0.elf");
        ASSERT_TRUE(memory.LoadElf(file, &error)) << error;
        ASSERT_TRUE(plugin.Load(sPlugin, &error)) << error;
        PluginHandle::SetMemory(&memory);
        // Writes one line per address with the return code, length, flags, target and text, so
        // that a difference in any of them shows. Stepping by 2 also lands inside 4-byte
        // instructions and on data, which exercises the failing paths as well.
        auto run = [&](std::string* pOut) {
            for (uint64_t a = memory.TextStart(); a < memory.TextEnd(); a += 2) {
                CORE_INST_INFO info = {};
                char text[CORE_DISASM_TEXT_SIZE] = {};
                int r = plugin.Api().pfAnalyzeInst(a, &info);
                plugin.Api().pfDisasmInstAnalysis(a, info.Length, text, sizeof(text));
                *pOut += std::to_string(r) + ":" + std::to_string(info.Length) + ":" + std::to_string(info.Flags)
                       + ":" + std::to_string(info.Target) + ":" + text + "\n";
            }
        };
        std::string expected;
        // The reference comes from a run on a single thread, before the others start.
        run(&expected);
        // Sized in advance because the threads keep pointers to the elements; growing the vector
        // later would move them.
        std::vector<std::string> results(4);
        std::vector<std::thread> threads;
        for (std::string& r : results)
            threads.emplace_back(run, &r);
        for (std::thread& t : threads)
            t.join();
        for (const std::string& r : results)
            EXPECT_EQ(r, expected) << sPlugin;
        // The memory object is local to this loop pass, so the hook is cleared before it is
        // destroyed.
        PluginHandle::SetMemory(nullptr);
    }
}

}  // namespace
