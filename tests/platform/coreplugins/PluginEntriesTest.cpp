// The plugin tables entry by entry: loading, static information, arguments, registers, semihosting.
#include "FakeProbeRegs.h"
#include "PluginHandle.h"
#include "TestMemory.h"

#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls the entries of a plugin's function table directly, for CorePluginARM and CorePluginRISCV
// alike, and checks their answers, their refusals and what they leave in the registers. The
// fixture loads the plugin and reads its static information first, since the register numbers and
// the size of the fake register file come from it. The plugin sees its target through that
// register file and a TestMemory: a test fills them, calls an entry, and reads the result or the
// registers afterwards. TearDown takes the memory away and leaves the register file disconnected.
struct PluginKind {
    const char* sName;
    bool arm;
};

const PluginKind s_plugins[] = {{"CorePluginARM", true}, {"CorePluginRISCV", false}};

void PrintTo(const PluginKind& k, std::ostream* pOut)
{
    *pOut << k.sName;
}

// The host's static-information checks, first failure wins; "" when all pass.
std::string HostCheckStaticInfo(const CORE_STATIC_INFO& s)
{
    if (s.MinInstLen == 0 || s.MinInstLen > s.MaxInstLen) return "invalid minimum instruction length.";
    if (s.MaxMnemonicLen == 0) return "invalid maximum mnemonic length";
    if (s.InstAlign == 0) return "invalid instruction alignment";
    if (s.NumRegs == 0) return "invalid register count";
    if (s.RegSize == 0) return "invalid register size";
    if (s.RegSize > 8) return "Warning: register sizes > 64 bit are not yet supported";
    if (s.SPSize > 8) return "Error: SP register is larger than 64 bit.";
    if (s.PCSize > 8) return "Warning: PC register is larger than 64 bit.";
    const std::pair<uint32_t, const char*> indices[] = {
        {s.SPIndex, "SP"}, {s.PCIndex, "PC"}, {s.LRIndex, "LR"}, {s.CFAIndex, "CFA"},
        {s.RAIndex, "RA"}, {s.MaxUnwindRegIndex, "maximum unwindable"}};
    // Indices count from 0, so NumRegs itself is already out of range: with 17 registers the last
    // valid index is 16.
    for (const auto& [index, sName] : indices) {
        if (index >= s.NumRegs)
            return std::string("invalid ") + sName + " register index";
    }
    return "";
}

class PluginEntries : public testing::TestWithParam<PluginKind> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_plugin.Load(GetParam().sName, &error)) << error;
        ASSERT_EQ(m_plugin.Api().pfGetStaticInfo(&m_info, sizeof(m_info)), 0);
        // m_pc and m_sp are in the probe's numbering, not the core's, and fit both FakeProbeRegs
        // and the plugin's register entries. A failed mapping of -1 would become 0xFFFFFFFF here,
        // which the fake ignores on Set.
        m_pc = static_cast<uint32_t>(m_plugin.Api().pfMapRegIndex(m_info.PCIndex));
        m_sp = static_cast<uint32_t>(m_plugin.Api().pfMapRegIndex(m_info.SPIndex));
        // Sized by NumDeviceRegs because the tests use that very number as the first register
        // index that must fail.
        FakeProbeRegs::Reset(m_info.NumDeviceRegs);
        PluginHandle::SetMemory(&m_memory);
    }
    void TearDown() override
    {
        PluginHandle::SetMemory(nullptr);
        FakeProbeRegs::Reset(0);
    }
    const CORE_PLUGIN_API& Api() const { return m_plugin.Api(); }

    PluginHandle m_plugin;
    TestMemory m_memory;
    CORE_STATIC_INFO m_info = {};
    uint32_t m_pc = 0;
    uint32_t m_sp = 0;
};

TEST_P(PluginEntries, ExportsRefuseWrongTableSizes)
{
    auto getApi = reinterpret_cast<CORE_PLUGIN_GET_API_FUNC>(m_plugin.Export(CORE_PLUGIN_GET_API_NAME));
    auto setApi = reinterpret_cast<CORE_PLUGIN_SET_API_FUNC>(m_plugin.Export(CORE_PLUGIN_SET_API_NAME));
    auto getName = reinterpret_cast<CORE_PLUGIN_GET_NAME_FUNC>(m_plugin.Export(CORE_PLUGIN_GET_NAME_NAME));
    // A local table, so that the calls meant to be refused have nothing to do with the one the
    // fixture uses.
    CORE_PLUGIN_API table = {};
    // The size has to match exactly: 8 bytes too few are refused here and 8 too many by the setter
    // below.
    EXPECT_NE(getApi(&table, CORE_PLUGIN_API_SIZE - 8), 0);
    EXPECT_NE(getApi(nullptr, CORE_PLUGIN_API_SIZE), 0);
    EXPECT_NE(setApi(&m_plugin.HostApi(), CORE_HOST_API_SIZE + 8), 0);
    EXPECT_NE(setApi(nullptr, CORE_HOST_API_SIZE), 0);
    EXPECT_STREQ(getName(), GetParam().sName);
    // The refused calls changed nothing: the plugin still reads through the host.
    EXPECT_EQ(setApi(&m_plugin.HostApi(), CORE_HOST_API_SIZE), 0);
}

TEST_P(PluginEntries, TableOffersEveryEntryTheHostCalls)
{
    // Reads the table as an array of pointers, which holds as long as it consists of function
    // pointers and nothing else.
    const void* const* slots = reinterpret_cast<const void* const*>(&Api());
    for (int slot = 0; slot < 39; slot++) {
        // An empty slot is as much a requirement as a filled one: of the first 39, slots 1, 8 and
        // 27 must be null and the other 36 must not.
        bool unused = slot == 1 || slot == 8 || slot == 27;
        EXPECT_EQ(slots[slot] == nullptr, unused) << "slot " << slot;
    }
}

TEST_P(PluginEntries, StaticInfoPassesHostChecksAndMapsToProbeRegisters)
{
    EXPECT_EQ(HostCheckStaticInfo(m_info), "");
    // A buffer larger than the structure is accepted, while one that is a single byte short is
    // refused.
    uint8_t big[CORE_STATIC_INFO_SIZE + 8] = {};
    EXPECT_EQ(Api().pfGetStaticInfo(big, sizeof(big)), 0);
    EXPECT_NE(Api().pfGetStaticInfo(big, CORE_STATIC_INFO_SIZE - 1), 0);
    EXPECT_NE(Api().pfGetStaticInfo(nullptr, CORE_STATIC_INFO_SIZE), 0);
    EXPECT_EQ(m_pc, GetParam().arm ? uint32_t(VEXLO_ARM_PC) : uint32_t(VEXLO_RV_PC));
    EXPECT_EQ(m_sp, GetParam().arm ? uint32_t(VEXLO_ARM_SP) : uint32_t(VEXLO_RV_X0 + 2));
    // The CFA is a computed value with no register behind it on the probe, and NumRegs is one past
    // the last index, so neither has a mapping.
    EXPECT_EQ(Api().pfMapRegIndex(m_info.CFAIndex), -1);
    EXPECT_EQ(Api().pfMapRegIndex(m_info.NumRegs), -1);
    // Every probe register is reached by exactly one core register.
    std::vector<int> uses(m_info.NumDeviceRegs, 0);
    // Counts how many core indices lead to each probe register. The ASSERT comes before p is used
    // as an index into the vector. A count of 0 would be a register the host cannot reach, and 2
    // would be two core registers sharing one.
    for (uint32_t i = 0; i < m_info.NumRegs; i++) {
        int p = Api().pfMapRegIndex(i);
        if (p >= 0) {
            ASSERT_LT(static_cast<uint32_t>(p), m_info.NumDeviceRegs);
            uses[p]++;
        }
    }
    for (uint32_t p = 0; p < m_info.NumDeviceRegs; p++)
        EXPECT_EQ(uses[p], 1) << "probe register " << p;
}

TEST_P(PluginEntries, NullAndShortArgumentsAreRefused)
{
    // Makes the address readable, so that the refusals below come from the arguments and not from
    // missing memory.
    m_memory.AddBytes(0x1000, {0x00, 0xbf, 0x00, 0xbf, 0x13, 0x00, 0x00, 0x00});
    char text[CORE_DISASM_TEXT_SIZE];
    uint64_t v = 0;
    uint32_t idx[2] = {0, 1};
    uint64_t vals[2];
    uint8_t status[2];
    uint32_t op = 0;
    EXPECT_LT(Api().pfAnalyzeInst(0x1000, nullptr), 0);
    // The text entries return the number of bytes covered, so 0 is a refusal just like a negative
    // result.
    EXPECT_LT(Api().pfDisasmInstView(0x1000, 2, nullptr, sizeof(text)), 1);
    EXPECT_LT(Api().pfDisasmInstAnalysis(0x1000, 2, text, 0), 1);
    EXPECT_LT(Api().pfFormatDataView(0x1000, 0, text, sizeof(text)), 1);
    EXPECT_LT(Api().pfFormatDataView(0x1000, 4, nullptr, sizeof(text)), 1);
    EXPECT_LT(Api().pfFormatDataView(0x1000, 100000, text, sizeof(text)), 1);
    EXPECT_NE(Api().pfReadReg(0, 8, nullptr), 0);
    // The value is passed as 8 bytes even though the registers here are 32 bits wide; a size of 4
    // is refused.
    EXPECT_NE(Api().pfReadReg(0, 4, &v), 0);
    // Two values of 8 bytes need a buffer of 16, so 8 is too short.
    EXPECT_NE(Api().pfReadRegs(2, idx, 8, vals, status), 0);
    EXPECT_NE(Api().pfReadRegs(2, idx, 16, vals, nullptr), 0);
    EXPECT_NE(Api().pfReadRegs(2, nullptr, 16, vals, status), 0);
    EXPECT_NE(Api().pfWriteReg(0, 8, nullptr), 0);
    EXPECT_NE(Api().pfInit(nullptr), 0);
    EXPECT_NE(Api().pfParseMapSym(nullptr, nullptr, nullptr, 0), 0);
    // Here 0 is the refusal, the reverse of most entries around it, because success is non-zero. A
    // size of 1 has room for the terminator but not for the "$" before it.
    EXPECT_EQ(Api().pfGetMapSymPrefix(nullptr, 8), 0);
    EXPECT_EQ(Api().pfGetMapSymPrefix(text, 1), 0);
    EXPECT_EQ(Api().pfCheckSemihosting(0x1000, nullptr, &v), 0);
    EXPECT_EQ(Api().pfCheckSemihosting(0x1000, &op, nullptr), 0);
    EXPECT_NE(Api().pfGetCPUMode(nullptr), 0);
    EXPECT_NE(Api().pfGetUserFunctionText(4, nullptr, CORE_USER_FUNC_TEXT_SIZE), 0);
    EXPECT_NE(Api().pfGetUserFunctionText(4, text, 8), 0) << "a cut body would not parse";
    EXPECT_NE(Api().pfGetCoreName(0, nullptr, 32), 0);
    // A small text buffer gets a cut, terminated text.
    std::memset(text, 'x', sizeof(text));
    // The result is still 2, the bytes the instruction takes and not the characters written. Of
    // the 3 bytes in the buffer two hold text and one the terminator, and the fill with 'x' would
    // show a terminator that was not written.
    EXPECT_EQ(Api().pfDisasmInstView(0x1000, 2, text, 3), 2);
    EXPECT_EQ(std::strlen(text), 2u);
}

TEST_P(PluginEntries, UnreadableMemoryIsNotDecoded)
{
    CORE_INST_INFO info = {};
    char text[CORE_DISASM_TEXT_SIZE];
    EXPECT_LT(Api().pfAnalyzeInst(0x40000000, &info), 0);
    EXPECT_LT(Api().pfDisasmInstView(0x40000000, 4, text, sizeof(text)), 1);
    EXPECT_LT(Api().pfFormatDataView(0x40000000, 4, text, sizeof(text)), 1);
    // The first parcel of a 32-bit instruction is the last readable one.
    m_memory.AddBytes(0x2000, GetParam().arm ? std::vector<uint8_t>{0x00, 0xf0}
                                             : std::vector<uint8_t>{0x13, 0x00});
    // The halfword that can be read says that another one follows, so the instruction must be
    // refused as a whole instead of being decoded from its first half.
    EXPECT_LT(Api().pfAnalyzeInst(0x2000, &info), 0);
    EXPECT_LT(Api().pfDisasmInstView(0x2000, 4, text, sizeof(text)), 1);
    PluginHandle::SetMemory(nullptr);
    EXPECT_LT(Api().pfAnalyzeInst(0x2000, &info), 0);
}

TEST_P(PluginEntries, DataUnitsInTheDataByteOrder)
{
    m_memory.AddBytes(0x3000, {0x78, 0x56, 0x34, 0x12, 0xef, 0xcd, 0xab, 0x90});
    struct Case {
        uint32_t unit;
        const char* sText;
    };
    // The bytes 78 56 34 12 read little-endian as 0x12345678. A unit of 3 fits none of the
    // directives for values, so it is listed byte by byte in address order.
    const Case cases[] = {
        {1, ".byte\t0x78"}, {2, ".short\t0x5678"}, {4, ".word\t0x12345678"},
        {8, ".quad\t0x90abcdef12345678"}, {3, ".byte\t0x78, 0x56, 0x34"},
    };
    for (const Case& c : cases) {
        char text[CORE_DISASM_TEXT_SIZE] = {};
        EXPECT_EQ(Api().pfFormatDataView(0x3000, c.unit, text, sizeof(text)), static_cast<int>(c.unit));
        EXPECT_STREQ(text, c.sText);
        EXPECT_EQ(Api().pfFormatDataAnalysis(0x3000, c.unit, text, sizeof(text)), static_cast<int>(c.unit));
    }
    char text[CORE_DISASM_TEXT_SIZE];
    // The 8 bytes at 0x3000 end before 0x3008, so a unit of 8 at 0x3004 lacks its last 4, and no
    // partial value may be shown.
    EXPECT_LT(Api().pfFormatDataView(0x3004, 8, text, sizeof(text)), 1) << "runs past the memory";
    // A big-endian target shows the same bytes as other values.
    CORE_PLUGIN_CONFIG config = {};
    config.DataEndian = 1;
    ASSERT_EQ(Api().pfReconfigure(&config), 0);
    EXPECT_EQ(Api().pfFormatDataView(0x3000, 4, text, sizeof(text)), 4);
    // The plugin keeps the byte order from call to call, so it is put back before the text is
    // compared. The buffer still holds the big-endian reading made above.
    config.DataEndian = 0;
    ASSERT_EQ(Api().pfReconfigure(&config), 0);
    EXPECT_STREQ(text, ".word\t0x78563412");
}

TEST_P(PluginEntries, MappingSymbolsAndCallRelocations)
{
    char prefix[CORE_MAP_SYM_PREFIX_SIZE] = {};
    EXPECT_NE(Api().pfGetMapSymPrefix(prefix, sizeof(prefix)), 0);
    EXPECT_STREQ(prefix, "$");
    struct Case {
        const char* sName;
        bool arm;
        int result;
        uint8_t kind;
    };
    // As the rows show, kind 1 is data, 2 is Thumb or RISC-V code and 3 is Arm code. A suffix
    // after a dot is accepted, so "$t.42" passes and "$tx" does not, while the RISC-V "$x" may be
    // followed directly by an ISA string.
    const Case cases[] = {
        {"$t", true, 0, 2}, {"$t.42", true, 0, 2}, {"$a", true, 0, 3}, {"$d", true, 0, 1},
        {"$d.lit", true, 0, 1}, {"$x", true, -1, 0}, {"$tx", true, -1, 0}, {"$", true, -1, 0},
        {"t", true, -1, 0}, {"$x", false, 0, 2}, {"$xrv32i2p1_m2p0_a2p1_c2p0", false, 0, 2},
        {"$d", false, 0, 1}, {"$t", false, -1, 0}, {"$dx", false, -1, 0},
    };
    for (const Case& c : cases) {
        if (c.arm != GetParam().arm)
            continue;
        // None of the expected kinds, so a success that did not write the kind would be noticed.
        uint8_t kind = 0xEE;
        // Folds every non-zero answer into -1, so the table does not ask for a particular error
        // code.
        EXPECT_EQ(Api().pfParseMapSym(c.sName, &kind, nullptr, 0) == 0 ? 0 : -1, c.result) << c.sName;
        if (c.result == 0) {
            EXPECT_EQ(kind, c.kind) << c.sName;
            char text[32] = {};
            // Each output is optional: the call above passes no text buffer, and this one passes
            // no kind.
            EXPECT_EQ(Api().pfParseMapSym(c.sName, nullptr, text, sizeof(text)), 0);
            EXPECT_NE(text[0], '\0');
        }
    }
    // ARM: R_ARM_THM_CALL 10, R_ARM_CALL 28, R_ARM_JUMP24 29, R_ARM_THM_JUMP24 30;
    // RISC-V: R_RISCV_JAL 17, R_RISCV_CALL 18, R_RISCV_CALL_PLT 19.
    const std::vector<uint32_t> calls = GetParam().arm ? std::vector<uint32_t>{10, 28, 29, 30}
                                                       : std::vector<uint32_t>{17, 18, 19};
    // A 32-bit ELF r_info holds the type in its low 8 bits and the symbol index above them: 7 << 8
    // | 10 is 0x70A, from which type 10 has to be recognized.
    EXPECT_NE(Api().pfIsCallReloc(7u << 8 | calls[0], 0), 0) << "type in a packed r_info";
    // Runs over the first 64 types, so a type wrongly taken for a call fails as well as a missed
    // one.
    for (uint32_t type = 0; type < 64; type++) {
        bool isCall = std::find(calls.begin(), calls.end(), type) != calls.end();
        EXPECT_EQ(Api().pfIsCallReloc(type, 0) != 0, isCall) << "type " << type;
    }
}

TEST_P(PluginEntries, UnwindingAndUserFunctions)
{
    CORE_UNWIND_REQUEST request = {m_info.RAIndex, m_info.MaxUnwindRegIndex + 1, 0, nullptr};
    CORE_REGSET set = {};
    EXPECT_NE(Api().pfGetUnwindRules(&set, &request), 0) << "the host must use call-frame information";
    EXPECT_NE(Api().pfGetUnwindRules(nullptr, nullptr), 0);
    // The request offered neither call-frame rules nor a rule array, and a refusal must leave its
    // return-address column as it was.
    EXPECT_EQ(request.RAColumn, m_info.RAIndex);
    std::vector<char> body(CORE_USER_FUNC_TEXT_SIZE);
    for (uint32_t id = 0; id <= 16; id++) {
        bool expected = id == 4 || id == 11;   // AfterTargetReset, AfterTargetDownload
        EXPECT_EQ(Api().pfGetUserFunctionText(id, body.data(), CORE_USER_FUNC_TEXT_SIZE) == 0, expected) << id;
        if (expected) {
            EXPECT_NE(std::string(body.data()).find("Target.SetReg(\"PC\""), std::string::npos);
        }
    }
}

TEST_P(PluginEntries, RegistersThroughTheProbeCalls)
{
    FakeProbeRegs::Set(m_pc, 0x08000124);
    FakeProbeRegs::Set(m_sp, 0x20001000);
    uint64_t v = 0;
    ASSERT_EQ(Api().pfReadReg(m_pc, 8, &v), 0);
    EXPECT_EQ(v, 0x08000124u);
    // NumDeviceRegs is one past the last register. That middle entry must fail by itself, while
    // the call still returns 0 and the registers on both sides of it are read.
    uint32_t idx[3] = {m_sp, m_info.NumDeviceRegs, m_pc};
    // Starts at 1, which is none of the expected values, so an entry that was left alone cannot
    // pass for one that was read.
    uint64_t vals[3] = {1, 1, 1};
    uint8_t status[3] = {9, 9, 9};
    EXPECT_EQ(Api().pfReadRegs(3, idx, sizeof(vals), vals, status), 0);
    EXPECT_EQ(vals[0], 0x20001000u);
    EXPECT_EQ(vals[2], 0x08000124u);
    EXPECT_EQ(status[0], CORE_REG_VALID);
    EXPECT_EQ(status[1], CORE_REG_FAILED);
    EXPECT_EQ(status[2], CORE_REG_VALID);
    uint64_t w = 0x08000200;
    EXPECT_EQ(Api().pfWriteReg(m_pc, 8, &w), 0);
    EXPECT_EQ(FakeProbeRegs::Get(m_pc), 0x08000200u);
    EXPECT_NE(Api().pfWriteReg(m_info.NumDeviceRegs, 8, &w), 0);
    FakeProbeRegs::Reset(0);   // disconnected
    EXPECT_NE(Api().pfReadReg(m_pc, 8, &v), 0);
    // With no register readable the call as a whole fails, unlike the mixed read above, and it
    // must also replace the status that was valid before.
    EXPECT_NE(Api().pfReadRegs(3, idx, sizeof(vals), vals, status), 0);
    EXPECT_EQ(status[0], CORE_REG_FAILED);
}

// The semihosting contract: the plugin recognises the halt, the host serves
// it, the result goes to r0/a0 and resuming skips the instruction.
TEST_P(PluginEntries, SemihostingCheckAndComplete)
{
    const uint64_t pc = 0x1004;
    // On Arm the immediate 0xab alone marks the request. On RISC-V a plain ebreak counts because
    // of the slli before it and the srai after it, two shifts that write x0 and so have no effect.
    if (GetParam().arm)
        m_memory.AddBytes(0x1000, {0x00, 0xbf, 0x00, 0xbf, 0xab, 0xbe, 0x01, 0xbe});  // nop nop bkpt 0xab bkpt 1
    else
        m_memory.AddBytes(0x1000, {0x13, 0x10, 0xf0, 0x01, 0x73, 0x00, 0x10, 0x00,   // slli x0,x0,31; ebreak
                                   0x13, 0x50, 0x70, 0x40, 0x73, 0x00, 0x10, 0x00}); // srai x0,x0,7; ebreak
    // The operation number is in r0 or a0 and its parameter in the register after it, hence opReg
    // + 1 below.
    uint32_t opReg = GetParam().arm ? VEXLO_ARM_R0 : VEXLO_RV_X0 + 10;
    FakeProbeRegs::Set(opReg, 0x05);
    FakeProbeRegs::Set(opReg + 1, 0x20000100);
    FakeProbeRegs::Set(m_pc, pc);
    uint32_t op = 0;
    uint64_t param = 0;
    ASSERT_NE(Api().pfCheckSemihosting(pc, &op, &param), 0);
    EXPECT_EQ(op, 5u);
    EXPECT_EQ(param, 0x20000100u);
    Api().pfCompleteSemihosting(static_cast<uint64_t>(-1));
    // The completion value of -1 is 64 bits of ones; the fake register keeps the low 32 on a
    // write.
    EXPECT_EQ(FakeProbeRegs::Get(opReg), 0xFFFFFFFFu);
    EXPECT_EQ(FakeProbeRegs::Get(m_pc), pc) << "the host moves the PC when it resumes";
    CORE_INST_INFO info = {};
    ASSERT_EQ(Api().pfAnalyzeInst(pc, &info), 0);
    // Completion left the PC on the halt, so a resume that did not skip the instruction would stop
    // at the same place again.
    EXPECT_TRUE(info.Flags & CORE_INST_SKIP_ON_RESUME);
    EXPECT_TRUE(info.Flags & CORE_INST_ENDS_RANGE);
    // Another breakpoint instruction is no semihosting request.
    uint64_t other = GetParam().arm ? 0x1006 : 0x100C;
    // On Arm this is bkpt 1, which has another immediate. On RISC-V it is the second ebreak, which
    // has the srai in front of it where the slli would have to be.
    EXPECT_EQ(Api().pfCheckSemihosting(other, &op, &param), 0);
    ASSERT_EQ(Api().pfAnalyzeInst(other, &info), 0);
    EXPECT_FALSE(info.Flags & CORE_INST_SKIP_ON_RESUME);
    EXPECT_EQ(Api().pfInitSemihosting(""), 0);
    EXPECT_EQ(Api().pfInitSemihosting(nullptr), 0);
}

// After a reset or a download a Cortex-M core starts from its vector table
// (the one VTOR names, else the program's at the base of its image), as the
// hardware does; an RV32 core stays at the reset address the reset gave it.
TEST_P(PluginEntries, AfterResetTheCoreStartsAsTheHardwareStartsIt)
{
    struct Case {
        const char* name;
        bool vtorReadable;
        uint32_t vtor;
        std::vector<uint8_t> atVtor;   // the 8 bytes at VTOR
        std::vector<uint8_t> atBase;   // the 8 bytes at the image base (0 here)
        uint32_t sp, pc;               // expected; 0: unchanged
    };
    const std::vector<uint8_t> table = {0x00, 0x00, 0x02, 0x20, 0x41, 0x00, 0x00, 0x08};   // 0x20020000, 0x08000041
    const std::vector<uint8_t> other = {0x03, 0x10, 0x00, 0x20, 0x01, 0x01, 0x00, 0x08};   // 0x20001003, 0x08000101
    // Erased flash reads as all ones, which must not be taken for a stack pointer and a reset
    // address.
    const std::vector<uint8_t> erased(8, 0xFF);
    // The first word of a table is the initial stack pointer and the second the reset address. The
    // low two bits of the stack pointer are dropped, so 0x20001003 gives 0x20001000, and so is the
    // Thumb bit of the address, so 0x08000041 gives 0x08000040.
    const Case cases[] = {
        {"table at VTOR", true, 0x08000000, table, other, 0x20020000, 0x08000040},
        {"VTOR unreadable: the image's table", false, 0, {}, other, 0x20001000, 0x08000100},
        {"erased table at VTOR: the image's table", true, 0x08000000, erased, other, 0x20001000, 0x08000100},
        {"no table anywhere: left as reset", true, 0x08000000, erased, erased, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so no bytes of an earlier table stay readable. The fixture's memory
        // is installed again after the loop, because this one is gone by then.
        TestMemory memory;
        if (c.vtorReadable) {
            // The register is placed at its address as four little-endian bytes. When it is left
            // out, reading it fails, which is another case than reading 0.
            memory.AddBytes(0xE000ED08, {uint8_t(c.vtor), uint8_t(c.vtor >> 8), uint8_t(c.vtor >> 16), uint8_t(c.vtor >> 24)});
            memory.AddBytes(c.vtor, c.atVtor);
        }
        // The base holds a valid table in the first case too, so that case shows that the one at
        // VTOR takes precedence.
        memory.AddBytes(0, c.atBase);
        PluginHandle::SetMemory(&memory);
        FakeProbeRegs::Reset(m_info.NumDeviceRegs);
        FakeProbeRegs::Set(m_pc, 0x1234);
        FakeProbeRegs::Set(m_sp, 0x5678);
        Api().pfOnAfterTargetReset();
        // On RV32 no case may change anything; on Arm this holds for the one without a table.
        if (!GetParam().arm || c.pc == 0) {
            EXPECT_EQ(0x1234u, FakeProbeRegs::Get(m_pc));
            EXPECT_EQ(0x5678u, FakeProbeRegs::Get(m_sp));
            continue;
        }
        EXPECT_EQ(c.pc, FakeProbeRegs::Get(m_pc));
        EXPECT_EQ(c.sp, FakeProbeRegs::Get(m_sp));
        // The register file keeps SP and MSP as separate entries, so a write to one does not show
        // in the other and the plugin has to set both.
        EXPECT_EQ(c.sp, FakeProbeRegs::Get(VEXLO_ARM_MSP));
    }
    PluginHandle::SetMemory(&m_memory);
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginEntries, testing::ValuesIn(s_plugins),
                         [](const testing::TestParamInfo<PluginKind>& i) { return std::string(i.param.sName); });

}  // namespace
