// Every instruction of the sample firmware: plugin decoding and text against binutils objdump.
#include "ObjdumpListing.h"
#include "PluginHandle.h"
#include "SyntaxNormalizer.h"
#include "TestMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// Compares what a core plugin says about code in sample ELF files with what objdump prints for the
// same files. A test loads the ELF into a TestMemory, runs objdump into an ObjdumpListing, loads
// the plugin and then installs the memory as the source of the plugin's bytes. SetMemory is static
// and takes the address of an object the test owns, so it has to be set back to null when the test
// is done. The first suite checks decoding, targets, flags and text, the second the data between
// Arm code, and the third counts calls and returns between two named functions.
struct Fixture {
    const char* sFile;
    const char* sPlugin;
    // Must fit the plugin named beside it, because it picks the objdump binary and the rules by
    // which the reference text is classified and normalized.
    bool arm;
};

const Fixture s_fixtures[] = {
    {"demo_cortexm_O0.elf", "CorePluginARM", true},
    {"demo_cortexm_O2.elf", "CorePluginARM", true},
    {"demo_rv32_O0.elf", "CorePluginRISCV", false},
    {"demo_rv32_O2.elf", "CorePluginRISCV", false},
    {"steps_cortexm_O2.elf", "CorePluginARM", true},   // IT blocks
    {"isa_cortexm_O0.elf", "CorePluginARM", true},
    {"isa_rv32_O0.elf", "CorePluginRISCV", false},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const Fixture& fx, std::ostream* pOut)
{
    *pOut << fx.sFile;
}

std::string Hex(uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

class FixtureAgreement : public testing::TestWithParam<Fixture> {
protected:
    // An ASSERT that fails here makes GoogleTest skip the test body, so CheckLine can rely on a
    // loaded plugin, a filled listing and an installed memory.
    void SetUp() override
    {
        const Fixture& fx = GetParam();
        std::string error;
        std::string path = std::string(TAVIX_SAMPLES_DIR) + "/" + fx.sFile;
        ASSERT_TRUE(m_memory.LoadElf(path, &error)) << error;
        ASSERT_TRUE(m_listing.Run(fx.arm ? ARM_OBJDUMP : RISCV_OBJDUMP, path, &error)) << error;
        ASSERT_TRUE(m_plugin.Load(fx.sPlugin, &error)) << error;
        PluginHandle::SetMemory(&m_memory);
        CORE_STATIC_INFO info = {};
        ASSERT_EQ(m_plugin.Api().pfGetStaticInfo(&info, sizeof(info)), 0);
        m_maxMnemonicLen = info.MaxMnemonicLen;
    }
    void TearDown() override { PluginHandle::SetMemory(nullptr); }

    // Collects disagreements so that one run shows all of them.
    void Mismatch(const ObjdumpListing::Line& line, const std::string& what)
    {
        // The text is kept for the first 40 disagreements while the count goes on, so 50 of them
        // give 40 report lines and a total of 50.
        if (m_mismatches.size() < 40)
            m_mismatches.push_back(Hex(line.addr) + " " + line.mnemonic + " " + line.operands + ": " + what);
        m_numMismatches++;
    }

    void CheckLine(const ObjdumpListing::Line& line, bool conditional);

    TestMemory m_memory;
    ObjdumpListing m_listing;
    PluginHandle m_plugin;
    std::vector<std::string> m_mismatches;
    // Counts disagreements, not instructions: one line can add several, for instance a wrong
    // target and a wrong text.
    int m_numMismatches = 0;
    size_t m_maxMnemonicLen = 0;
};

// Holds one instruction against objdump's line for it and hands each difference to Mismatch, so
// the loop over the listing goes on after a failure. A refused or wrongly sized instruction ends
// the check at once, because the remaining fields would then describe something other than
// objdump's line.
void FixtureAgreement::CheckLine(const ObjdumpListing::Line& line, bool conditional)
{
    const Fixture& fx = GetParam();
    CORE_INST_INFO info = {};
    if (m_plugin.Api().pfAnalyzeInst(line.addr, &info) != 0)
        return Mismatch(line, "not decoded");
    if (static_cast<uint32_t>(info.Length) != line.length)
        return Mismatch(line, "length " + std::to_string(info.Length));
    // A target counts as known on a branch alone. The two tests below work in both directions: a
    // target objdump resolved must be known to the plugin, and one the plugin knows must stand in
    // objdump's line with the same address.
    bool known = (info.Flags & CORE_INST_BRANCH) && (info.Flags & CORE_INST_TARGET_KNOWN);
    if (line.hasTarget && !known)
        Mismatch(line, "target not known");
    else if (known && (!line.hasTarget || info.Target != line.target))
        Mismatch(line, "target " + Hex(info.Target));
    // INST_CALL and INST_RETURN each require their own flag and do not look at the other one,
    // while INST_OTHER requires both to be clear.
    InstClass expected = ClassifyReference(fx.arm, line.mnemonic, line.operands);
    if (expected == INST_CALL && !(info.Flags & CORE_INST_CALL))
        Mismatch(line, "not a call");
    if (expected == INST_RETURN && !(info.Flags & CORE_INST_RETURN))
        Mismatch(line, "not a return");
    if (expected == INST_OTHER && (info.Flags & (CORE_INST_CALL | CORE_INST_RETURN)))
        Mismatch(line, "call/return flag on " + line.mnemonic);
    // The comparison with 0 turns the masked flag into a bool first; otherwise the value of the
    // bit itself would be compared with true, which is 1.
    if (conditional != ((info.Flags & CORE_INST_CONDITIONAL) != 0))
        Mismatch(line, conditional ? "not conditional" : "conditional");

    char text[CORE_DISASM_TEXT_SIZE] = {};
    // The result is the number of bytes the text covers, so it must equal the length the analysis
    // gave before the text is worth comparing.
    int n = m_plugin.Api().pfDisasmInstView(line.addr, info.Length, text, sizeof(text));
    if (n != info.Length)
        return Mismatch(line, "disassembly length " + std::to_string(n));
    std::string t(text);
    // A tab parts the mnemonic from the operands. Without one, find gives npos and substr(0, npos)
    // takes the whole text, so "nop" leaves the mnemonic "nop" and empty operands.
    size_t tab = t.find('\t');
    std::string mnem = t.substr(0, tab);
    std::string ops = tab == std::string::npos ? "" : t.substr(tab + 1);
    if (mnem.size() > m_maxMnemonicLen)
        Mismatch(line, "mnemonic longer than the static information says");
    // The raw texts are not compared with each other. Both go through the same NormalizeMnemonic,
    // operands included as its input, so a difference in spelling that it levels out is no
    // mismatch.
    if (NormalizeMnemonic(fx.arm, mnem, ops) != NormalizeMnemonic(fx.arm, line.mnemonic, line.operands))
        Mismatch(line, "text \"" + t + "\"");
}

TEST_P(FixtureAgreement, EveryInstructionAgreesWithObjdump)
{
    // Instructions are conditional as branches or inside an IT block.
    int itLeft = 0;
    for (const ObjdumpListing::Line& line : m_listing.Lines()) {
        // itLeft is the number of instructions the last IT still covers, which relies on the
        // listing being in address order. For an IT over two instructions it becomes 2 after the
        // IT itself was checked as unconditional; the next two lines see 2 and 1 and must be
        // conditional, and the third sees 0.
        bool inIt = itLeft > 0;
        itLeft = inIt ? itLeft - 1 : 0;
        CheckLine(line, inIt || IsConditionalBranchRef(GetParam().arm, line.mnemonic));
        // The test for a positive length keeps an ordinary instruction from setting a running
        // count back to 0.
        if (GetParam().arm && ItBlockLength(line.mnemonic, line.operands) > 0)
            itLeft = ItBlockLength(line.mnemonic, line.operands);
    }
    // Joined into one message for a single expectation, so a run fails once with the whole list
    // instead of once per instruction.
    std::string report;
    for (const std::string& s : m_mismatches)
        report += s + "\n";
    EXPECT_EQ(m_numMismatches, 0) << "of " << m_listing.Lines().size() << " instructions:\n" << report;
}

// GoogleTest accepts letters, digits and underscores in a test name, so the part from the dot on
// is cut: "demo_rv32_O0.elf" becomes "demo_rv32_O0".
std::string FixtureName(const testing::TestParamInfo<Fixture>& info)
{
    std::string name = info.param.sFile;
    name = name.substr(0, name.find('.'));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, FixtureAgreement, testing::ValuesIn(s_fixtures), FixtureName);

// Data in code (literal pools, constant tables, the vector table): the
// disassembly shows it as data where objdump does, as ".word 0x..." and the
// like, in the units objdump uses, never as instructions.
class DataInCode : public testing::TestWithParam<const char*> {};

TEST_P(DataInCode, DataRegionsAreShownAsObjdumpShowsThem)
{
    const std::string path = std::string(TAVIX_SAMPLES_DIR) + "/" + GetParam();
    TestMemory memory;
    ObjdumpListing listing;
    PluginHandle plugin;
    std::string error;
    ASSERT_TRUE(memory.LoadElf(path, &error)) << error;
    ASSERT_TRUE(listing.Run(ARM_OBJDUMP, path, &error)) << error;
    ASSERT_TRUE(plugin.Load("CorePluginARM", &error)) << error;
    // Installed after the last ASSERT of this test, so an early return cannot leave the plugin
    // with a pointer to this function's local memory.
    PluginHandle::SetMemory(&memory);
    // The length passed in is 2 for every address, yet words are expected to come back as 4: the
    // plugin has to find the size of the data unit itself and return it.
    auto text = [&](uint64_t addr, int* pLen) {
        char buf[CORE_DISASM_TEXT_SIZE] = {};
        *pLen = plugin.Api().pfDisasmInstView(addr, 2, buf, sizeof(buf));
        return std::string(buf);
    };

    int directives = 0;
    for (const ObjdumpListing::Line& line : listing.DataLines()) {
        if (line.mnemonic != ".word" && line.mnemonic != ".short" && line.mnemonic != ".byte")
            continue;
        int len = 0;
        // Unlike the instruction text, this must match to the character, tab included, with no
        // normalization on either side.
        EXPECT_EQ(line.mnemonic + "\t" + line.operands, text(line.addr, &len)) << Hex(line.addr);
        EXPECT_EQ(static_cast<int>(line.length), len) << Hex(line.addr);
        directives++;
    }
    // Without this the test would pass on a listing in which no directive was found.
    EXPECT_GT(directives, 0) << "the firmware has literal pools";

    // Data objects objdump dumps as bytes (the vector table first): word by
    // word, with the value of the bytes objdump shows.
    int words = 0;
    const auto& bytes = listing.DumpedBytes();
    for (auto it = bytes.begin(); it != bytes.end(); ++it) {
        const uint64_t addr = it->first;
        // Takes aligned words whose four bytes are all in the dump. Runs of zeros that objdump
        // elides leave gaps in the map, so a word that reaches into one is passed over.
        if ((addr & 3) != 0 || !bytes.count(addr + 1) || !bytes.count(addr + 2) || !bytes.count(addr + 3))
            continue;
        // Put together little-endian, from the highest address down: the bytes 00 00 02 20 give
        // 0x20020000.
        uint32_t value = 0;
        for (int i = 3; i >= 0; i--)
            value = (value << 8) | bytes.at(addr + i);
        char expected[32];
        std::snprintf(expected, sizeof(expected), ".word\t0x%08x", value);
        int len = 0;
        EXPECT_EQ(expected, text(addr, &len)) << Hex(addr);
        EXPECT_EQ(4, len) << Hex(addr);
        words++;
    }
    EXPECT_GT(words, 0) << "the vector table is a data object";
    PluginHandle::SetMemory(nullptr);
}

// The test loads CorePluginARM and runs ARM_OBJDUMP whatever its parameter is, so this list can
// hold Cortex-M files alone.
INSTANTIATE_TEST_SUITE_P(Samples, DataInCode,
                         testing::Values("demo_cortexm_O0.elf", "demo_cortexm_O2.elf", "steps_cortexm_O2.elf"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// Known call sites: every call from the caller to the callee is a call with
// its target known, and the callee's returns are returns.
struct CallSite {
    const char* sFile;
    const char* sPlugin;
    const char* sCaller;
    const char* sCallee;
    // Call instructions in the caller's code that lead to the callee, not how often they run.
    int numCalls;
};

const CallSite s_callSites[] = {
    {"demo_cortexm_O0.elf", "CorePluginARM", "Distance2", "Square", 2},
    {"demo_rv32_O0.elf", "CorePluginRISCV", "Distance2", "Square", 2},
    {"isa_cortexm_O0.elf", "CorePluginARM", "main", "Leaf", 1},
    {"isa_rv32_O0.elf", "CorePluginRISCV", "main", "Leaf", 3},   // jal, jal t0, c.jal
};

void PrintTo(const CallSite& c, std::ostream* pOut)
{
    *pOut << c.sFile << " " << c.sCaller << " -> " << c.sCallee;
}

class KnownCallSites : public testing::TestWithParam<CallSite> {};

TEST_P(KnownCallSites, CallsAndReturnsAreClassified)
{
    const CallSite& cs = GetParam();
    TestMemory memory;
    ObjdumpListing listing;
    PluginHandle plugin;
    std::string error;
    std::string path = std::string(TAVIX_SAMPLES_DIR) + "/" + cs.sFile;
    bool arm = std::string(cs.sPlugin) == "CorePluginARM";
    ASSERT_TRUE(memory.LoadElf(path, &error)) << error;
    ASSERT_TRUE(listing.Run(arm ? ARM_OBJDUMP : RISCV_OBJDUMP, path, &error)) << error;
    ASSERT_TRUE(plugin.Load(cs.sPlugin, &error)) << error;
    PluginHandle::SetMemory(&memory);
    const TestMemory::Symbol* pCallee = memory.FindSymbol(cs.sCallee);
    const TestMemory::Symbol* pCaller = memory.FindSymbol(cs.sCaller);
    ASSERT_TRUE(pCallee != nullptr && pCaller != nullptr);
    // Bit 0 of a Thumb function's symbol marks the instruction set and is not part of the address:
    // 0x08000125 stands for code at 0x08000124. RV32 code is at least 2-byte aligned, so nothing
    // changes there.
    uint64_t callee = pCallee->value & ~1ull;
    uint64_t caller = pCaller->value & ~1ull;
    int numCalls = 0;
    int numReturns = 0;
    for (const ObjdumpListing::Line& line : listing.Lines()) {
        CORE_INST_INFO info = {};
        ASSERT_EQ(plugin.Api().pfAnalyzeInst(line.addr, &info), 0);
        // Call sites are picked by objdump's target, not by the plugin's flags, so a call the
        // plugin misreads still reaches the expectations and fails there.
        if (line.addr >= caller && line.addr < caller + pCaller->size && line.hasTarget && line.target == callee) {
            // The mask leaves other flags free, but all three of these must be set together.
            EXPECT_EQ(info.Flags & (CORE_INST_BRANCH | CORE_INST_CALL | CORE_INST_TARGET_KNOWN),
                      CORE_INST_BRANCH | CORE_INST_CALL | CORE_INST_TARGET_KNOWN) << Hex(line.addr);
            EXPECT_EQ(info.Target, callee);
            numCalls++;
        }
        if (line.addr >= callee && line.addr < callee + pCallee->size && (info.Flags & CORE_INST_RETURN))
            numReturns++;
    }
    PluginHandle::SetMemory(nullptr);
    EXPECT_EQ(numCalls, cs.numCalls);
    // Holds for each callee in the table, so a new entry needs a callee with a single return
    // instruction.
    EXPECT_EQ(numReturns, 1);
}

INSTANTIATE_TEST_SUITE_P(Samples, KnownCallSites, testing::ValuesIn(s_callSites));

}  // namespace
