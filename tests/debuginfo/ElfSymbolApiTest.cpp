// The public symbol API: neutral answers for invalid handles, the relocation table and relocation-aware queries.
#include "DebugInfoTestUtil.h"

#include "debuginfo/ElfFile_p.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ElfSymbolApi : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
        g_elf.relocs.clear();
    }
    ELF_FILE *OpenDemo()
    {
        const std::string path = SamplePath("demo_cortexm_O0");
        return FileExists(path) ? ELF_Open(path.c_str()) : nullptr;
    }
};

ELF_SYM_HANDLE GlobalNamed(ELF_FILE *f, const char *name)
{
    for (int i = 0; i < ELF_GetNumGlobalVars(f); ++i)
        if (const char *n = ELF_GetSymName(ELF_GetGlobalVarSym(f, i)); n && strcmp(n, name) == 0)
            return ELF_GetGlobalVarSym(f, i);
    return 0;
}

int ElfSymbolNamed(ELF_FILE *f, const char *name)
{
    for (U32 i = 0; i < ELF_GetNumSyms(f); ++i)
        if (const char *n = ELF_GetSymName(ELF_GetSymHandleByIdx(f, (int)i)); n && strcmp(n, name) == 0)
            return (int)i;
    return -1;
}

void ExpectNeutral(ELF_SYM_HANDLE h)
{
    EXPECT_EQ(nullptr, ELF_GetSymName(h));
    EXPECT_EQ(0xFFFF, ELF_GetSymType(h));
    EXPECT_EQ(16, ELF_GetSymBinding(h));
    EXPECT_EQ(0u, ELF_GetSymValue(h));
    EXPECT_EQ(-1, ELF_GetSymSectionIdx(h));
    EXPECT_EQ(0u, ELF_GetSymSize(h));
    EXPECT_EQ(0, ELF_GetSymAddrRangeCnt(h));
    EXPECT_EQ(0u, ELF_GetSymAddrRangeLo(h, 0));
    EXPECT_EQ(0u, ELF_GetSymAddrRangeHi(h, 0));
    const ELF_SYM_LOC none {};
    const ELF_SYM_LOC l = ELF_GetSymLoc(h, 0x08000100);
    EXPECT_EQ(0, memcmp(&none, &l, sizeof l));
    EXPECT_EQ(0, ELF_GetSymSign(h));
    EXPECT_EQ(0, ELF_GetSymAccessibility(h));
    EXPECT_EQ(0, ELF_GetSymBitWidth(h));
    EXPECT_EQ(0, ELF_GetSymBitOffset(h));
    EXPECT_EQ(nullptr, ELF_GetSymDataTypeName(h));
    EXPECT_STREQ("", ELF_GetSymDeclFileName(h));
    EXPECT_STREQ("", ELF_GetSymCallFileName(h));
    EXPECT_EQ(-1, ELF_GetSymDeclLine(h));
    EXPECT_EQ(-1, ELF_GetSymCallLine(h));
    EXPECT_EQ(0u, ELF_GetSymDataType(h, 1));
    EXPECT_EQ(0, ELF_GetSymMemberCount(h));
    EXPECT_EQ(0u, ELF_GetSymMember(h, 0));
    EXPECT_EQ(-1, ELF_GetSymMemberIdx(h, "x"));
    EXPECT_EQ(-1, ELF_GetSymMemberOffset(h));
    EXPECT_EQ(0, ELF_GetSymInheritanceCnt(h));
    EXPECT_EQ(0u, ELF_GetSymInheritance(h, 0));
    EXPECT_EQ(0u, ELF_GetSymAbstrInstance(h));
    EXPECT_EQ(0, ELF_GetSymDebugType(h));
    const ELF_ARRAY_INFO noArray {};
    const ELF_ARRAY_INFO a = ELF_GetSymArrayInfo(h);
    EXPECT_EQ(0, memcmp(&noArray, &a, sizeof a));
    const U8 *data = reinterpret_cast<const U8 *>(1);
    EXPECT_EQ(0, ELF_GetSymConstValueData(h, &data));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, ELF_GetSymAncestors(h, nullptr));
}

} // namespace

TEST_F(ElfSymbolApi, InvalidHandlesGiveNeutralAnswers)
{
    ELF_FILE *f = OpenDemo();
    if (!f)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    const ELF_SYM_HANDLE global = GlobalNamed(f, "g_sensor");
    ASSERT_NE(0u, global);
    const ELF_SYM_HANDLE badSlot = (global & ~(7ULL << 35)) | (5ULL << 35);   // beyond the slot table
    const ELF_SYM_HANDLE noEntry = (global & ~0xFFFFFFFFULL) | 3;   // an offset with no kept entry
    const ELF_SYM_HANDLE badElf = ELF_GetSymHandleByIdx(f, 0) + 0x7FFFFFF0;
    for (ELF_SYM_HANDLE h : {(ELF_SYM_HANDLE)0, (ELF_SYM_HANDLE)1, ~(ELF_SYM_HANDLE)0, badSlot, noEntry, badElf}) {
        SCOPED_TRACE(h);
        ExpectNeutral(h);
    }
    // Kinds: a DWARF handle is no ELF symbol.
    EXPECT_EQ(0, ELF_GetSymDebugType(global));
    EXPECT_EQ(16, ELF_GetSymBinding(global));
    EXPECT_EQ(0u, ELF_GetSymValue(global));
    EXPECT_EQ(1, ELF_GetSymDebugType(ELF_GetSymHandleByIdx(f, 1)));
    // Lists of a file in no slot, or out of range.
    ELF_FILE *bogus = reinterpret_cast<ELF_FILE *>(&g_elf);
    EXPECT_EQ(0, ELF_GetNumFuncs(bogus));
    EXPECT_EQ(0u, ELF_GetFuncSym(bogus, 0));
    EXPECT_EQ(0u, ELF_GetFuncSym(f, ELF_GetNumFuncs(f)));
    EXPECT_EQ(0u, ELF_GetGlobalVarSym(f, -1));
    // Every handle of a closed file is neutral, and so are the program-file queries.
    ELF_Close(f);
    ExpectNeutral(global);
    EXPECT_EQ(0u, ELF_GetEntryFuncSym());
    EXPECT_EQ(0, ELF_GetNumSrcFiles());
    EXPECT_EQ(0, ELF_GetNumLineRows());
    EXPECT_EQ(0u, ELF_GetFdeStartAddr(0));
    ELF_SYM_LOC regs[4];
    EXPECT_EQ(0, ELF_GetCallerRegLocs(0x08000100, 4, regs));
    EXPECT_EQ(-1, ELF_GetStackUsage(0x08000100));
}

TEST_F(ElfSymbolApi, RelocationByRangeTexts)
{
    MessageCapture cap;
    struct Case {
        const char *text;
        I32 offset;
        U32 addr;
        int lo, hi;
        U32 mapped;
    };
    const Case cases[] = {
        {"*", 0x1000, 0x8000100, 1, 0, 0x8001100},
        {"*", 0x1000, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF},   // never mapped by "*"
        {"*", 0x1000, 0xFFFFF000, 1, 0, 0xFFFFF000},   // would carry past 0xFFFFFFFF
        {"0x08000000-0x08010000", -0x08000000, 0x08000000, 1, 0, 0},
        {"0x08000000-0x08010000", -0x08000000, 0x08010000, 1, 0, 0x08010000},
        {"0x08000000-0x08010000", -0x08000000, 0x08010000, 0, 1, 0x10000},
        {"0x90000000-0x90001000", 0x100, 0x90000800, 1, 0, 0x90000900},   // above 0x7FFFFFFF
        {"0x80000000 - 0xFFFFFFFF", -0x10, 0xC0000000, 1, 0, 0xBFFFFFF0},
        {"0x1000-0x2000", -0x2000, 0x1000, 1, 0, 0x1000},                // would go below 0
        {"4096-020000", 0x10, 0x1FFF, 1, 0, 0x200F},                      // decimal and octal (8192)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        g_elf.relocs.clear();
        EXPECT_EQ(0, ELF_AddRelocation(c.text, c.offset));
        EXPECT_EQ(c.mapped, ELF_RelocateAddr(c.addr, c.lo, c.hi));
        if (c.mapped != c.addr) {   // what maps forward maps back
            EXPECT_EQ(c.addr, ELF_UnrelocateAddr(c.mapped, c.lo, c.hi));
        }
    }
    EXPECT_TRUE(cap.texts.empty());
    // Texts that are no range are appended, map nothing and are reported.
    for (const char *bad : {"0x100000000-0x100000010", "0-0", "x-y", "-5", "0x10-"}) {
        SCOPED_TRACE(bad);
        g_elf.relocs.clear();
        cap.texts.clear();
        EXPECT_EQ(0, ELF_AddRelocation(bad, 0x10));
        EXPECT_EQ(1u, g_elf.relocs.size());
        EXPECT_EQ(0x20u, ELF_RelocateAddr(0x20, 1, 0));
        EXPECT_FALSE(cap.texts.empty());
    }
}

TEST_F(ElfSymbolApi, NamesResolveAtOpenAndCloseEndsRelocation)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    ELF_AddRelocation(".data", 0x100);   // before the file is open: resolved at the open
    ELF_FILE *f = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, f);
    const int data = ELF_FindSection(f, ".data");
    ASSERT_GE(data, 0);
    const U32 start = ELF_GetSectionAddr(f, data);
    EXPECT_EQ(start + 0x100, ELF_GetSectionLoadAddr(f, data));
    EXPECT_EQ(start + 0x100, ELF_RelocateAddr(start, 1, 0));
    // g_sensor lives in .data: its symbol and its DWARF location move.
    const int sensor = ElfSymbolNamed(f, "g_sensor");
    ASSERT_GE(sensor, 0);
    const ELF_SYM_HANDLE elfSym = ELF_GetSymHandleByIdx(f, sensor);
    EXPECT_EQ(ELF_GetSymValue(elfSym) + 0x100, ELF_GetSymAddr(elfSym));
    EXPECT_EQ(ELF_GetSymAddr(elfSym), ELF_GetSymValueRelocated(elfSym));
    const ELF_SYM_LOC loc = ELF_GetSymLocAt(GlobalNamed(f, "g_sensor"), 0x08000100);
    EXPECT_EQ(SYM_LOC_MEM, loc.kind);
    EXPECT_EQ(ELF_GetSymValue(elfSym) + 0x100, loc.address);
    // A function symbol name, aligned to the code alignment.
    ELF_SetCoreParams({2, 14, 13});
    const int square = ElfSymbolNamed(f, "Square");
    ASSERT_GE(square, 0);
    const ELF_SYM_HANDLE sq = ELF_GetSymHandleByIdx(f, square);
    ELF_AddRelocation("Square", 0x20);
    const U32 sqStart = ELF_GetSymValue(sq) & ~1u;
    EXPECT_EQ(sqStart + 0x20, ELF_RelocateAddr(sqStart, 1, 0));
    EXPECT_EQ((I64)(((ELF_GetSymValue(sq) + ELF_GetSymSize(sq)) & ~1u) + 0x20), ELF_GetSymEndAddr(sq, 0));
    ELF_Close(f);
    EXPECT_TRUE(g_elf.relocs.empty());
    EXPECT_EQ(start, ELF_RelocateAddr(start, 1, 0));
    ELF_SetCoreParams({1, 0, 0});
}

TEST_F(ElfSymbolApi, SegmentDataAndEntryThroughTheRelocation)
{
    ELF_FILE *f = OpenDemo();
    if (!f)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    int count = 0;
    const ELF_SEGMENT_RANGE *ranges = ELF_GetSegmentRanges(&count);
    ASSERT_GT(count, 0);
    const ELF_SEGMENT_RANGE text = ranges[0];
    ASSERT_NE(nullptr, text.data);
    EXPECT_EQ(text.data, ELF_GetSegmentDataAt(text.start, text.start + 4));
    EXPECT_EQ(text.data + 8, ELF_GetDataPtr(text.start + 8, text.end));
    EXPECT_EQ(nullptr, ELF_GetSegmentDataAt(text.start, text.end + 1));
    EXPECT_EQ(nullptr, ELF_GetSegmentDataAt(text.start + 8, text.start + 8));
    EXPECT_EQ((I64)ELF_GetEntryPoint(f), ELF_GetEntryPC(f));
    ELF_AddRelocation("*", 0x10000);
    EXPECT_EQ(text.data, ELF_GetSegmentDataAt(text.start + 0x10000, text.start + 0x10004));
    EXPECT_EQ((I64)ELF_GetEntryPoint(f) + 0x10000, ELF_GetEntryPC(f));
    EXPECT_EQ(-1, ELF_GetEntryPC(nullptr));
    // The nearest ELF symbol at or below an address, and the exact one.
    const int sensor = ElfSymbolNamed(f, "g_sensor");
    const U32 value = ELF_GetSymValue(ELF_GetSymHandleByIdx(f, sensor));
    EXPECT_EQ(value, ELF_GetSymValue(ELF_GetSymHandleByIdx(f, ELF_FindSymIdxAtAddr(f, value, 1))));
    EXPECT_EQ(value, ELF_GetSymValue(ELF_GetSymHandleByIdx(f, ELF_FindSymIdxAtAddr(f, value + 1, 0))));
    EXPECT_EQ(-1, ELF_FindSymIdxAtAddr(f, value + 1, 1));
}

namespace {

ELF_SYM_HANDLE FuncNamed(ELF_FILE *f, const char *name)
{
    for (int i = 0; i < ELF_GetNumFuncs(f); ++i)
        if (const char *n = ELF_GetSymName(ELF_GetFuncSym(f, i)); n && strcmp(n, name) == 0)
            return ELF_GetFuncSym(f, i);
    return 0;
}

// Start of a function as nm prints it, bit 0 of a Thumb address cleared.
U32 NmStart(const std::string &path, const char *tool, const char *name)
{
    const std::string out = RunCommand(std::string(tool) + " " + path + " | grep ' " + name + "$'");
    return (U32)strtoul(out.c_str(), nullptr, 16) & ~1u;
}

} // namespace

// Range answers of one entry are kept between the count, low and high calls;
// they must never leak into another entry or into a file opened after a
// close (one file is open at a time, so the handles of the two coincide).
TEST_F(ElfSymbolApi, AddressRangesAnswerForTheEntryAndFileAsked)
{
    const std::string o0 = SamplePath("demo_cortexm_O0"), o2 = SamplePath("demo_cortexm_O2");
    if (!FileExists(o0) || !FileExists(o2))
        TAVIX_SKIP_MISSING() << "samples not built";
    ELF_FILE *a = ELF_Open(o0.c_str());
    ASSERT_NE(nullptr, a);
    const ELF_SYM_HANDLE mainA = FuncNamed(a, "main"), resetA = FuncNamed(a, "Reset_Handler");
    ASSERT_TRUE(mainA && resetA);
    const U32 startMain = NmStart(o0, "arm-none-eabi-nm", "main");
    const U32 startReset = NmStart(o0, "arm-none-eabi-nm", "Reset_Handler");
    ASSERT_NE(startMain, startReset);
    // Interleaved: each call names another entry than the one before.
    EXPECT_EQ(1, ELF_GetSymAddrRangeCnt(mainA));
    EXPECT_EQ(1, ELF_GetSymAddrRangeCnt(resetA));
    EXPECT_EQ(startMain, ELF_GetSymAddrRangeLo(mainA, 0));
    EXPECT_EQ(startReset, ELF_GetSymAddrRangeLo(resetA, 0));
    EXPECT_GT(ELF_GetSymAddrRangeHi(mainA, 0), startMain);
    EXPECT_EQ(0xFFFFFFFFu, ELF_GetSymAddrRangeLo(mainA, 1));

    // The first unit's ranges, asked last before the close; the same program
    // built with -O2 has that unit at the same offset with other ranges.
    auto ranges = [](ELF_SYM_HANDLE h) {
        std::vector<std::pair<U32, U32>> r;
        for (int i = 0; i < ELF_GetSymAddrRangeCnt(h); ++i)
            r.emplace_back(ELF_GetSymAddrRangeLo(h, i), ELF_GetSymAddrRangeHi(h, i));
        return r;
    };
    const ELF_SYM_HANDLE unitA = ELF_GetCompUnitSym(a, 0);
    const auto unitRangesA = ranges(unitA);
    ASSERT_FALSE(unitRangesA.empty());
    ELF_Close(a);

    ELF_FILE *b = ELF_Open(o2.c_str());
    ASSERT_NE(nullptr, b);
    const ELF_SYM_HANDLE unitB = ELF_GetCompUnitSym(b, 0);
    const auto first = ranges(unitB);
    ASSERT_EQ(1, ELF_GetSymAddrRangeCnt(FuncNamed(b, "main")));   // another entry between
    EXPECT_EQ(first, ranges(unitB));
    EXPECT_NE(unitRangesA, first);
}
