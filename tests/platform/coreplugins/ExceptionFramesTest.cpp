// The plugins' rules for frames that an exception or trap entered, from a frame's registers and a hand-placed stack.
#include "FakeProbeRegs.h"
#include "PluginHandle.h"
#include "TestMemory.h"

#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A register set as the host hands one to GetUnwindRules, with its rule array.
struct RegSet {
    explicit RegSet(uint32_t n) : values(n), status(n, CORE_REG_FAILED), rules(n)
    {
        set.NumRegs = n;
        set.ValueSize = 8;
        set.pValues = reinterpret_cast<CP_U8*>(values.data());
        set.pStatus = status.data();
        set.pRules = rules.data();
    }
    void Set(uint32_t reg, uint64_t value)
    {
        values[reg] = value;
        status[reg] = CORE_REG_VALID;
    }
    CORE_UNWIND_REQUEST Request(uint32_t raIndex, uint64_t flags)
    {
        return CORE_UNWIND_REQUEST{raIndex, set.NumRegs, flags, rules.data()};
    }
    std::vector<uint64_t> values;
    std::vector<CP_U8> status;
    std::vector<CORE_UNWIND_RULE> rules;
    CORE_REGSET set = {};
};

// Cortex-M core register indices (the plugin's: R0-R15, then the CFA).
constexpr uint32_t kArmSP = 13, kArmLR = 14, kArmPC = 15, kArmCFA = 16;

// One plugin loaded as the host loads it, over a hand-placed memory and a
// probe register file of the given size.
class PluginFixture : public testing::Test {
protected:
    PluginFixture(const char* sPlugin, uint32_t numProbeRegs) : m_sPlugin(sPlugin), m_numProbeRegs(numProbeRegs) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_plugin.Load(m_sPlugin, &error)) << error;
        ASSERT_EQ(0, m_plugin.Api().pfGetStaticInfo(&m_info, sizeof m_info));
        FakeProbeRegs::Reset(m_numProbeRegs);
        PluginHandle::SetMemory(&m_memory);
    }
    void TearDown() override
    {
        PluginHandle::SetMemory(nullptr);
        FakeProbeRegs::Reset(0);
    }
    const char* m_sPlugin;
    uint32_t m_numProbeRegs;
    PluginHandle m_plugin;
    TestMemory m_memory;
    CORE_STATIC_INFO m_info = {};
};

class ArmExceptionFrames : public PluginFixture {
protected:
    ArmExceptionFrames() : PluginFixture("CorePluginARM", VEXLO_ARM_NUM_REGS) {}
};

// Where the interrupted code's registers are after each kind of exception
// entry: the frame on the stack EXC_RETURN names, basic or extended, and the
// word the core skipped to align it (stacked xPSR bit 9).
TEST_F(ArmExceptionFrames, TheStackedFrameGivesTheInterruptedCodesRegistersAndStackPointer)
{
    struct Case {
        const char* name;
        uint32_t excReturn;
        bool alignWord;
        uint32_t frame;      // where the frame must be read: the set's SP (main stack) or PSP
        uint32_t callerSp;   // 0: the stacked xPSR does not read, the SP stays unknown
    };
    constexpr uint32_t kMsp = 0x20001000, kPsp = 0x20000800;
    const Case cases[] = {
        {"thread mode on the main stack", 0xFFFFFFF9, false, kMsp, kMsp + 32},
        {"aligned: a word above the frame", 0xFFFFFFF9, true, kMsp, kMsp + 36},
        {"a handler interrupted (nested)", 0xFFFFFFF1, false, kMsp, kMsp + 32},
        {"thread mode on the process stack", 0xFFFFFFFD, false, kPsp, kPsp + 32},
        {"floating-point frame on the process stack", 0xFFFFFFED, false, kPsp, kPsp + 104},
        {"floating-point frame, aligned, main stack", 0xFFFFFFE9, true, kMsp, kMsp + 108},
        {"EXC_RETURN with bit 0 cleared by alignment", 0xFFFFFFF8, false, kMsp, kMsp + 32},
        {"the stacked xPSR does not read", 0xFFFFFFF9, false, 0x30000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> words(0x68 + 4);
        const uint32_t xpsr = 0x61000000u | (c.alignWord ? 1u << 9 : 0);
        std::memcpy(words.data() + 28, &xpsr, 4);
        m_memory = TestMemory();
        m_memory.AddBytes(c.callerSp ? c.frame : kMsp, words);
        FakeProbeRegs::Set(VEXLO_ARM_PSP, kPsp);
        RegSet regs(m_info.MaxUnwindRegIndex + 1);
        regs.Set(kArmSP, c.frame == kPsp ? kMsp : c.frame);
        regs.Set(kArmPC, c.excReturn);
        CORE_UNWIND_REQUEST request = regs.Request(m_info.RAIndex, CORE_UNWIND_CFI_RULES);
        ASSERT_EQ(0, m_plugin.Api().pfGetUnwindRules(&regs.set, &request));
        EXPECT_EQ(kArmPC, request.RAColumn) << "the caller goes on at the stacked PC";
        EXPECT_TRUE(request.Flags & CORE_UNWIND_CALLER_INTERRUPTED);
        const uint32_t offsets[][2] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {12, 16}, {kArmLR, 20}, {kArmPC, 24}};
        for (const auto& [reg, offset] : offsets) {
            EXPECT_EQ(CORE_RULE_MEM, regs.rules[reg].Kind) << "r" << reg;
            EXPECT_EQ(c.frame + offset, regs.rules[reg].Address) << "r" << reg;
        }
        for (uint32_t reg : {4u, 7u, 11u})
            EXPECT_EQ(CORE_RULE_NONE, regs.rules[reg].Kind) << "r" << reg << " is the handler's to keep";
        for (uint32_t reg : {kArmSP, kArmCFA}) {
            if (c.callerSp) {
                EXPECT_EQ(CORE_RULE_CONST, regs.rules[reg].Kind);
                EXPECT_EQ(c.callerSp, regs.rules[reg].Value);
            } else {
                EXPECT_EQ(CORE_RULE_NONE, regs.rules[reg].Kind);
            }
        }
        char name[32] = {};
        EXPECT_EQ(0, m_plugin.Api().pfGetFrameName(&regs.set, name, sizeof name));
        EXPECT_STREQ("<exception entry>", name);
    }
}

TEST_F(ArmExceptionFrames, CodeAddressesAndOtherValuesAreOrdinaryFrames)
{
    for (uint64_t pc : {0x08000124ull, 0xFFFFFFFFull, 0xFFFFFFFEull, 0xFEFFFFFFull, 0x1FFFFFFF9ull}) {
        SCOPED_TRACE(testing::Message() << std::hex << pc);
        RegSet regs(m_info.MaxUnwindRegIndex + 1);
        regs.Set(kArmSP, 0x20001000);
        regs.Set(kArmPC, pc);
        CORE_UNWIND_REQUEST request = regs.Request(m_info.RAIndex, CORE_UNWIND_CFI_RULES);
        EXPECT_NE(0, m_plugin.Api().pfGetUnwindRules(&regs.set, &request));
        EXPECT_EQ(0u, request.Flags & CORE_UNWIND_CALLER_INTERRUPTED);
        char name[32] = {'x'};
        EXPECT_NE(0, m_plugin.Api().pfGetFrameName(&regs.set, name, sizeof name));
        EXPECT_STREQ("", name);
    }
}

// RV32: x0-x31, then the PC and the CFA.
constexpr uint32_t kRvRA = 1, kRvPC = 32;

// The CSRs lie above the core registers of the probe's numbering.
class RvTrapFrames : public PluginFixture {
protected:
    RvTrapFrames() : PluginFixture("CorePluginRISCV", VEXLO_RV_CSR_END) {}
};

// The handler the trap entered returns to mepc, not ra; any other function
// is an ordinary frame. mtvec leads to the handler directly, or in vectored
// mode through the vector of an interrupt's cause ("j handler").
TEST_F(RvTrapFrames, TheFunctionTheTrapEnteredReturnsToMepcWithTheRulesOfItsCallFrameInformation)
{
    constexpr uint32_t kTable = 0x80000100, kHandler = 0x80000200, kOther = 0x80000300, kMepc = 0x80000412;
    // The vector table: "j .+0x100 - 7*4" at the machine timer's vector (cause 7).
    const uint32_t jal = 0x0000006Fu | ((0x100u - 28u) & 0x7FEu) << 20 | ((0x100u - 28u) >> 11 & 1u) << 20;
    m_memory.AddBytes(kTable + 28, {uint8_t(jal), uint8_t(jal >> 8), uint8_t(jal >> 16), uint8_t(jal >> 24)});
    struct Case {
        const char* name;
        uint64_t mtvec, mcause;
        uint64_t funcStart, flags;
        bool trapFrame;
    };
    const Case cases[] = {
        {"direct mode: the handler at mtvec", kHandler, 0x80000007, kHandler, CORE_UNWIND_CFI_RULES, true},
        {"vectored mode: the timer's vector jumps to it", kTable | 1, 0x80000007, kHandler, CORE_UNWIND_CFI_RULES, true},
        {"vectored mode: an exception enters at the base", kTable | 1, 2, kTable, CORE_UNWIND_CFI_RULES, true},
        {"a function the handler calls", kHandler, 0x80000007, kOther, CORE_UNWIND_CFI_RULES, false},
        {"vectored mode: the base is not the timer's handler", kTable | 1, 0x80000007, kTable, CORE_UNWIND_CFI_RULES, false},
        {"a host that gives no call-frame information", kHandler, 0x80000007, kHandler, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbeRegs::Set(VEXLO_RV_MTVEC, c.mtvec);
        FakeProbeRegs::Set(VEXLO_RV_MCAUSE, c.mcause);
        FakeProbeRegs::Set(VEXLO_RV_MEPC, kMepc);
        RegSet regs(m_info.MaxUnwindRegIndex + 1);
        regs.set.FuncStart = c.funcStart;
        regs.set.FuncEnd = c.funcStart + 0x40;
        regs.Set(kRvPC, c.funcStart + 0x10);
        // The call-frame information the host put in: ra saved at CFA - 4.
        regs.rules[kRvRA].Kind = 12;   // [CFA + n]
        regs.rules[kRvRA].Offset = -4;
        CORE_UNWIND_REQUEST request = regs.Request(m_info.RAIndex, c.flags);
        const int answer = m_plugin.Api().pfGetUnwindRules(&regs.set, &request);
        EXPECT_EQ(12, regs.rules[kRvRA].Kind) << "the handler's saved ra stays where the information says";
        if (!c.trapFrame) {
            EXPECT_NE(0, answer);
            EXPECT_EQ(CORE_RULE_NONE, regs.rules[kRvPC].Kind);
            continue;
        }
        ASSERT_EQ(0, answer);
        EXPECT_EQ(kRvPC, request.RAColumn);
        EXPECT_TRUE(request.Flags & CORE_UNWIND_CALLER_INTERRUPTED);
        EXPECT_EQ(CORE_RULE_CONST, regs.rules[kRvPC].Kind);
        EXPECT_EQ(kMepc, regs.rules[kRvPC].Value);
    }
}

} // namespace
