// Symbol handles: bit layout, resolution of bad handles, type-unit IDs and trace lines.
#include "DebugInfoTestUtil.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/ElfFile_p.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

namespace {

// Opens the ELF fixture afresh for each test. Handles find their file through the global g_elf
// table, so the tests share that state and must leave it clean.
class SymHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = FixturePath("tiny_little.elf");
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "tiny fixtures not built";
        file = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, file);
    }
    void TearDown() override
    {
        // The trace switch is global and the trace test leaves it on. GoogleTest runs TearDown
        // after a failed or skipped test too, so the reset belongs here.
        ELF_SetTrace(false);
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
    std::string path;
    ELF_FILE *file = nullptr;
};

} // namespace

TEST_F(SymHandles, LayoutOfBothKinds)
{
    const ELF_SYM_HANDLE elf = ELF_GetSymHandleByIdx(file, 3);
    // The upper bits hold a fixed marker, bits 32 and 33 the kind (2 for the symbol table, 1 for
    // DWARF), the bits from 35 up the file's slot, here 0, and the low 32 bits the index, here 3.
    EXPECT_EQ(0xE0FE0F0200000003ULL, elf);
    const std::vector<ELF_DIE *> dies = WalkAllEntries(file);
    ASSERT_FALSE(dies.empty());
    const ELF_SYM_HANDLE unit = _GetDwarfSymHandle(file, dies[0]);
    EXPECT_EQ(0xE0FE0F0100000000ULL | dies[0]->offset, unit);
    EXPECT_EQ(dies[0], _GetDie(unit));
    EXPECT_EQ(0x11, ELF_GetSymType(unit));
    EXPECT_EQ(16, ELF_GetSymBinding(unit));
    EXPECT_EQ(0u, ELF_GetSymValue(unit));
    EXPECT_EQ(ELF_FindSection(file, ".debug_info"), ELF_GetSymSectionIdx(unit));
    EXPECT_EQ(0u, _GetDwarfSymHandle(file, nullptr));
}

struct BadHandleCase { const char *name; U64 handle; };

TEST_F(SymHandles, BadHandlesResolveToNothing)
{
    const U32 n = ELF_GetNumSyms(file);
    const std::vector<ELF_DIE *> dies = WalkAllEntries(file);
    ASSERT_GT(dies.size(), 2u);
    const U32 off = dies[1]->offset;
    // Each handle breaks one part of a valid one. For example, 3 << 35 turns the byte 0x02 into
    // 0x1A: the kind is still 2, but the slot has no open file. The count and the table length are
    // the first values past the end.
    const BadHandleCase kCases[] = {
        {"null handle", 0},
        {"marker off by one bit", 0xE0FE0E0200000001ULL},
        {"marker top bit", 0x60FE0F0200000001ULL},
        {"slot 3", 0xE0FE0F0200000001ULL | (3ULL << 35)},
        {"slot 7", 0xE0FE0F0200000001ULL | (7ULL << 35)},
        {"symbol index = count", 0xE0FE0F0200000000ULL | n},
        {"kind 0", 0xE0FE0F0000000001ULL},
        {"kind 3", 0xE0FE0F0300000001ULL},
        {"DWARF offset inside an entry", 0xE0FE0F0100000000ULL | (off + 1)},
        {"DWARF index = table length", 0xE0FE0F0100000000ULL | file->dwarf.tableLength},
        {"type-unit entry without .debug_types", 0xE0FE0F0180000000ULL | off},
    };
    for (const BadHandleCase &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0xFFFF, ELF_GetSymType(c.handle));
        EXPECT_EQ(0, ELF_GetSymAddrRangeCnt(c.handle));
        EXPECT_EQ(nullptr, _GetSymName(c.handle));
        EXPECT_EQ(nullptr, _GetDie(c.handle));
    }
    // While a file is loading or closing, even good handles give nothing.
    const ELF_SYM_HANDLE good = ELF_GetSymHandleByIdx(file, 1);
    // The handle must resolve first, or the 0xFFFF results below would prove nothing.
    ASSERT_NE(0xFFFF, ELF_GetSymType(good));
    // The flags are set by hand and must be cleared again before TearDown closes the file. EXPECT,
    // unlike ASSERT, carries on after a failure, so the clearing lines are reached.
    g_elf.loading = true;
    EXPECT_EQ(0xFFFF, ELF_GetSymType(good));
    g_elf.loading = false;
    g_elf.closing = true;
    EXPECT_EQ(0xFFFF, ELF_GetSymType(good));
    g_elf.closing = false;
}

TEST_F(SymHandles, TypeUnitIdsIndexPastDebugInfo)
{
    // A type-unit entry at offset 16 of .debug_types in a file whose .debug_info has 1,000 bytes.
    ELF_FILE fake;
    fake.dwarf.infoSize = 1000;
    // Bit 31 marks a .debug_types entry: 0x80000000 | 16. Its index follows the .debug_info range,
    // 1000 + 16 = 1016, so equal offsets in the two sections don't collide.
    EXPECT_EQ(0x80000010u, _MakeSymID(16, false));
    EXPECT_EQ(1016u, _GetDieIndex(&fake, _MakeSymID(16, false)));
    EXPECT_EQ(16u, _GetDieIndex(&fake, _MakeSymID(16, true)));
}

TEST_F(SymHandles, TraceWritesOneLinePerRunOfOneFunction)
{
    const ELF_SYM_HANDLE a = ELF_GetSymHandleByIdx(file, 1), b = ELF_GetSymHandleByIdx(file, 2);
    {
        MessageCapture cap;
        (void)ELF_GetSymValue(a);   // trace off: nothing
        EXPECT_TRUE(cap.texts.empty());
    }
    ELF_SetTrace(true);
    MessageCapture cap;
    (void)ELF_GetSymValue(a);
    (void)ELF_GetSymValue(b);
    (void)ELF_GetSymBinding(a);
    (void)ELF_GetSymValue(b);
    // Four calls give three lines: the second call repeats the function of the first and is
    // dropped although its handle differs. Value is logged again once Binding has come between.
    // Only the index part of the handle is printed.
    const std::vector<std::string> expected = {"_GetSymValue, hSym: 0x1", "_GetSymBinding, hSym: 0x1",
                                               "_GetSymValue, hSym: 0x2"};
    EXPECT_EQ(expected, cap.texts);
    for (int f : cap.flags)
        EXPECT_EQ(MSG_INFO | MSG_OUT_LOGFILE, f);
}
