// DWARF entries through libdwarf: units, names, inheritance, references, ancestors, ranges (DWARF 2 to 5).
#include "DebugInfoTestUtil.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymRanges_p.h"
#include "tests/support/MissingTool.h"

#include <libdwarf/dwarf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

class DwarfEntries : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
    // Opens a fixture, or skips the test when it was not built.
    ELF_FILE *OpenOrSkip(const std::string &path)
    {
        if (!FileExists(path))
            return nullptr;
        ELF_FILE *f = ELF_Open(path.c_str());
        EXPECT_NE(nullptr, f);
        return f;
    }
};

std::string Name(ELF_DIE *die)
{
    const char *n = _GetDieName(die, 0);
    return n ? n : "<null>";
}

} // namespace

TEST_F(DwarfEntries, TinyProgramInBothByteOrders)
{
    for (const char *fixture : {"tiny_little.elf", "tiny_big.elf"}) {
        SCOPED_TRACE(fixture);
        ELF_FILE *f = OpenOrSkip(FixturePath(fixture));
        if (!f)
            TAVIX_SKIP_MISSING() << "tiny fixtures not built";
        const std::vector<ELF_DIE *> all = WalkAllEntries(f);
        ASSERT_GT(all.size(), 10u);

        // A definition without a name of its own completes a declaration: the name
        // and the type come from the declaration.
        ELF_DIE *decl = FindEntry(all, DW_TAG_variable, "counter");
        ASSERT_NE(nullptr, decl);
        ELF_DIE *def = nullptr;
        for (ELF_DIE *d : all) {
            int found = 0;
            if (d->tag == DW_TAG_variable && _GetAttributeAsU64(d, DW_AT_specification, &found) == decl->offset && found)
                def = d;
        }
        ASSERT_NE(nullptr, def);
        EXPECT_EQ("counter", Name(def));
        EXPECT_TRUE(_IsDeclarationDie(decl));
        EXPECT_FALSE(_IsDeclarationDie(def));
        EXPECT_EQ(decl, _GetDeclarationDie(def));
        ELF_DIE *intType = _GetReferenceDie(def, DW_AT_type);
        ASSERT_NE(nullptr, intType);
        EXPECT_EQ("int", Name(intType));
        EXPECT_EQ(1, _GetDieSign(def));

        // An inlined call has the name and type of its abstract origin.
        ELF_DIE *add = FindEntry(all, DW_TAG_subprogram, "add");
        ASSERT_NE(nullptr, add);
        ELF_DIE *inlined = nullptr;
        for (ELF_DIE *d : all)
            if (d->tag == DW_TAG_inlined_subroutine)
                inlined = d;
        ASSERT_NE(nullptr, inlined);
        EXPECT_EQ("add", Name(inlined));
        EXPECT_EQ(add, _GetAbstractInstanceDie(inlined));
        EXPECT_EQ(intType, _GetReferenceDie(inlined, DW_AT_type));
        EXPECT_FALSE(_HasAttribute(inlined, DW_AT_type));

        // Members: the structure is their ancestor, their access is public.
        ELF_DIE *x = FindEntry(all, DW_TAG_member, "x");
        ELF_DIE *point = FindEntry(all, DW_TAG_structure_type, "point");
        ASSERT_TRUE(x && point);
        EXPECT_EQ(point->offset, _FindAncestorByTag(x, DW_TAG_structure_type));
        EXPECT_EQ(DW_ACCESS_public, _GetDieAccessibility(x));
        EXPECT_EQ(8u, _GetDieByteSize(point));
        EXPECT_STREQ("struct", _GetTypeModifierStr(point));
        EXPECT_EQ(nullptr, _GetTypeModifierStr(intType));
        EXPECT_EQ(point, _GetDataTypeDie(FindEntry(all, DW_TAG_variable, "origin"), 0));

        // Base-type names come back abbreviated.
        ELF_DIE *ull = FindEntry(all, DW_TAG_base_type, "long long unsigned int");
        ASSERT_NE(nullptr, ull);
        EXPECT_EQ("long ulong", Name(ull));
        EXPECT_EQ(0, _GetDieSign(FindEntry(all, DW_TAG_variable, "big_total")));

        // Ancestors: a parameter of the inlined call sits in main, in the unit.
        ELF_DIE *main = FindEntry(all, DW_TAG_subprogram, "main");
        ASSERT_NE(nullptr, main);
        ELF_DIE *param = nullptr;
        for (ELF_DIE *d : all)
            if (d->tag == DW_TAG_formal_parameter && _GetParentDieId(f, d->offset, 1) == inlined->offset)
                param = d;
        ASSERT_NE(nullptr, param);
        ELF_SYM_HANDLE chain[64];
        const int n = _GetSymAncestors(param, chain);
        ASSERT_EQ(3, n);
        EXPECT_EQ(_GetDwarfSymHandle(f, inlined), chain[0]);
        EXPECT_EQ(_GetDwarfSymHandle(f, main), chain[1]);
        EXPECT_EQ(_GetDwarfSymHandle(f, all[0]), chain[2]);
        EXPECT_EQ(all[0], _GetDieAncestor(param));
        EXPECT_EQ(all[0], _GetCompUnitDie(param));

        // Address ranges: low/high pc in DWARF 5's offset form, one range.
        ASSERT_EQ(1, _GetDieAddrRangeCnt(main));
        const ELF_SYM_HANDLE mainElf = ELF_GetSymHandleByIdx(f, _FindSymIdxByAddr(f, _GetDieAddrRangeLo(main, 0) | 1, 2));
        EXPECT_EQ(ELF_GetSymAddrRangeHi(mainElf, 0), _GetDieAddrRangeHi(main, 0) | 1);
        EXPECT_EQ(0xFFFFFFFFu, _GetDieAddrRangeLo(main, 1));
        EXPECT_EQ(0xFFFFFFFFu, _GetDieAddrRangeHi(main, 1));
        EXPECT_EQ(-1, _CreateDieAddrRanges(add, nullptr));
        EXPECT_EQ(0, _GetDieAddrRangeCnt(add));   // an abstract instance has no code
        EXPECT_EQ(0xFFFFFFFFu, _GetDieAddrRangeLo(add, 0));
        EXPECT_EQ(0u, _GetDieAddrRangeHi(add, 0));
        ELF_Close(f);
    }
}

TEST_F(DwarfEntries, TheSameIdsAfterReopening)
{
    ELF_FILE *f = OpenOrSkip(FixturePath("tiny_little.elf"));
    if (!f)
        TAVIX_SKIP_MISSING() << "tiny fixtures not built";
    std::vector<U32> first;
    for (ELF_DIE *d : WalkAllEntries(f))
        first.push_back(_GetDieSymID(d));
    const U32 kept = f->dwarf.dwarfSymCount;
    ELF_Close(f);
    f = ELF_Open(FixturePath("tiny_little.elf").c_str());
    ASSERT_NE(nullptr, f);
    std::vector<U32> second;
    for (ELF_DIE *d : WalkAllEntries(f))
        second.push_back(_GetDieSymID(d));
    EXPECT_EQ(first, second);
    EXPECT_EQ(kept, f->dwarf.dwarfSymCount);
}

struct SampleCase { const char *name; int version; };

TEST_F(DwarfEntries, SamplesFromDwarf2To5)
{
    const SampleCase kCases[] = {
        {"demo_cortexm_O0", 5}, {"demo_cortexm_O2", 5}, {"demo_rv32_O0", 5}, {"demo_rv32_O2", 5},
        {"demo_dwarf4_cortexm_O0", 4}, {"demo_dwarf4_cortexm_O2", 4}, {"demo_dwarf4_rv32_O2", 4},
        {"demo_dwarf2_cortexm_O2", 2}, {"demo_dwarf2_rv32_O2", 2}, {"demo_dwarf2_rv32_O0", 2},
        {"demo_clang_cortexm_O2", 5}, {"demo_clang_rv32_O0", 5}, {"demo_clang_dwarf4_cortexm_O0", 4},
        {"demo_clang_dwarf4_rv32_O2", 4},
    };
    for (const SampleCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = SamplePath(c.name);
        ELF_FILE *f = OpenOrSkip(path);
        if (!f)
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        const std::vector<ELF_DIE *> all = WalkAllEntries(f);
        EXPECT_EQ(c.version, f->dwarf.highestVersion);
        size_t units = 0;
        for (ELF_DIE *d : all)
            units += d->tag == DW_TAG_compile_unit;
        const std::string ref = RunCommand(std::string(TAVIX_READELF) + " --debug-dump=info " + path);
        size_t refUnits = 0;
        for (size_t at = ref.find("Compilation Unit @"); at != std::string::npos;
             at = ref.find("Compilation Unit @", at + 1))
            ++refUnits;
        EXPECT_EQ(refUnits, units);

        // Every function with code: its DWARF range is its ELF symbol's span.
        std::set<std::pair<U32, U32>> unitRanges;
        for (ELF_DIE *d : all) {
            if (d->tag != DW_TAG_compile_unit)
                continue;
            std::vector<ELF_ADDR_RANGE> r;
            ASSERT_EQ(0, _CreateDieAddrRanges(d, &r));
            for (const ELF_ADDR_RANGE &x : r)
                unitRanges.insert({(U32)x.start, (U32)x.end});
        }
        size_t functions = 0, multiRange = 0;
        for (ELF_DIE *d : all) {
            const bool code = d->tag == DW_TAG_subprogram || d->tag == DW_TAG_inlined_subroutine
                || d->tag == DW_TAG_lexical_block;
            const int count = code ? _GetDieAddrRangeCnt(d) : 0;
            if (count == 0 || _GetDieAddrRangeLo(d, 0) == 0)
                continue;   // no code, or its section was dropped by --gc-sections
            SCOPED_TRACE(Name(d));
            // The unit's own ranges (rnglists, .debug_ranges or low/high) cover every range.
            for (int i = 0; i < count; ++i) {
                const U32 lo = _GetDieAddrRangeLo(d, i), hi = _GetDieAddrRangeHi(d, i);
                bool covered = false;
                for (const auto &[s, e] : unitRanges)
                    covered |= s <= lo && hi <= e;
                EXPECT_TRUE(covered) << std::hex << lo << "-" << hi;
            }
            multiRange += count > 1;
            if (count > 1 || d->tag != DW_TAG_subprogram)
                continue;
            // A single-range function: its DWARF range is its ELF symbol's span.
            const U32 lo = _GetDieAddrRangeLo(d, 0), hi = _GetDieAddrRangeHi(d, 0);
            const int idx = ELF_FindFuncSymIdx(f, lo, true);
            ASSERT_GE(idx, 0);
            const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(f, idx);
            EXPECT_EQ(lo, ELF_GetSymAddrRangeLo(h, 0) & ~1u);
            EXPECT_EQ(hi, ELF_GetSymAddrRangeHi(h, 0) & ~1u);
            ++functions;
        }
        // Optimised code splits inlined calls and blocks: their range lists must read.
        if (std::string(c.name).find("O2") != std::string::npos) {
            EXPECT_GT(multiRange, 0u);
        }
        EXPECT_GE(functions, 2u);

        // uint32_t's base type is "long unsigned int" on ARM, "unsigned int" on RISC-V.
        for (ELF_DIE *d : all) {
            if (d->tag == DW_TAG_base_type) {
                EXPECT_TRUE(Name(d) != "long unsigned int" && Name(d) != "unsigned int") << Name(d);
            }
        }

        ELF_DIE *s = FindEntry(all, DW_TAG_typedef, "sensor_t");
        ASSERT_NE(nullptr, s);
        ELF_DIE *st = _GetDataTypeDie(s, 0);
        ASSERT_NE(nullptr, st);
        EXPECT_EQ(DW_TAG_structure_type, st->tag);
        EXPECT_EQ(16u, _GetDieByteSize(st));
        EXPECT_EQ(0, _GetDieSign(FindEntry(all, DW_TAG_variable, "g_counter")));
        EXPECT_EQ(1, _GetDieSign(FindEntry(all, DW_TAG_variable, "g_samples")));
        ELF_Close(f);
    }
}

TEST_F(DwarfEntries, UnitCursorsSelectAnyUnit)
{
    ELF_FILE *f = OpenOrSkip(SamplePath("demo_cortexm_O2"));
    if (!f)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    std::vector<ELF_DIE *> units;
    for (ELF_DIE *d : WalkAllEntries(f))
        if (d->tag == DW_TAG_compile_unit)
            units.push_back(d);
    ASSERT_GE(units.size(), 3u);
    // Backwards, so that every selection has to wrap around the end.
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        ASSERT_EQ(0, _SelectDieHeader(*it));
        ELF_DIE *top = _CreateDieAtOffset(f, 0, 1, nullptr);
        ASSERT_NE(nullptr, top);
        EXPECT_EQ((*it)->offset, top->offset);
        _DeallocDie(top);
    }
    EXPECT_EQ(-1, _SelectTypeUnitHeader(units[0]));
}

TEST_F(DwarfEntries, AbbreviatedBaseTypeNames)
{
    const struct { const char *in, *out; } kCases[] = {
        {"unsigned char", "uchar"},
        {"short unsigned int", "ushort"},
        {"long unsigned int", "ulong"},
        {"long long unsigned int", "long ulong"},
        {"unsigned long long int", "ulong long"},   // the fixed order yields this
        {"short int", "short"},
        {"signed char", "char"},
        {"long long int", "long long"},
        {"_Bool", "_Bool"},
        {"float", "float"},
    };
    for (const auto &c : kCases) {
        char buf[512];
        snprintf(buf, sizeof buf, "%s", c.in);
        _AbbreviateBaseTypeName(buf, sizeof buf);
        EXPECT_STREQ(c.out, buf) << c.in;
    }
    EXPECT_EQ(5381u * 33 + 'a', _NameHash("a"));
    EXPECT_EQ(5381u * 33 + (U32)-1, _NameHash("\xFF"));   // characters are signed
}

TEST_F(DwarfEntries, MalformedListSectionsAreKeptFromLibdwarf)
{
    // libdwarf 20210528 frees its context twice on a bad list header; the reader
    // must hide such a section and go on with the rest of the debug information.
    const std::string path = SamplePath("demo_cortexm_O2");
    ELF_FILE *f = OpenOrSkip(path);
    if (!f)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    const int idx = ELF_FindSection(f, ".debug_rnglists");
    ASSERT_GE(idx, 0);
    const U32 at = ELF_GetSectionOffset(f, idx);
    std::vector<U8> image(f->image.begin(), f->image.end());
    ELF_Close(f);
    for (const auto &[name, damage] : std::vector<std::pair<const char *, std::function<void(U8 *)>>>{
             {"version 4", [](U8 *h) { h[4] = 4; }},
             {"unit length past the section", [](U8 *h) { h[3] = 0x7F; }},
             {"offset count past the unit", [](U8 *h) { h[8] = h[9] = h[10] = 0xFF; }},
         }) {
        SCOPED_TRACE(name);
        std::vector<U8> bad(image);
        damage(bad.data() + at);
        MessageCapture cap;
        f = ELF_OpenImage(bad.data(), bad.size());
        ASSERT_NE(nullptr, f);
        EXPECT_TRUE(cap.Has("Section .debug_rnglists is malformed; its lists are not read."));
        const std::vector<ELF_DIE *> all = WalkAllEntries(f);
        EXPECT_NE(nullptr, FindEntry(all, DW_TAG_subprogram, "main"));
        for (ELF_DIE *d : all)
            (void)_GetDieAddrRangeCnt(d);   // must not crash; the lists read as none
        ELF_Close(f);
    }
}

TEST_F(DwarfEntries, EverySectionOfAListNameIsChecked)
{
    // Two sections named .debug_rnglists: the first a renamed .debug_line_str,
    // the second the real one with a bad header. Both must be checked, or
    // libdwarf frees its context twice on the second when it loads the entries.
    const std::string path = SamplePath("demo_rv32_O2");
    ELF_FILE *f = OpenOrSkip(path);
    if (!f)
        GTEST_SKIP() << "sample firmware not built";
    const int names = ELF_FindSection(f, ".shstrtab"), lists = ELF_FindSection(f, ".debug_rnglists");
    const int lineStr = ELF_FindSection(f, ".debug_line_str");
    ASSERT_TRUE(names >= 0 && lists >= 0 && lineStr >= 0);
    ASSERT_LT(lineStr, lists) << "the renamed section must come first";
    const U32 namesAt = ELF_GetSectionOffset(f, names), namesSize = ELF_GetSectionSize(f, names);
    const U32 listsAt = ELF_GetSectionOffset(f, lists);
    std::vector<U8> image(f->image.begin(), f->image.end());
    ELF_Close(f);
    const std::string from = ".debug_line_str", to = ".debug_rnglists";
    auto it = std::search(image.begin() + namesAt, image.begin() + namesAt + namesSize, from.begin(), from.end());
    ASSERT_NE(image.begin() + namesAt + namesSize, it);
    std::copy(to.begin(), to.end(), it);
    image[listsAt + 4] = 4;   // version 4 in a DWARF 5 list section
    MessageCapture cap;
    f = ELF_OpenImage(image.data(), image.size());
    ASSERT_NE(nullptr, f);
    size_t warnings = 0;
    for (const std::string &t : cap.texts)
        warnings += t == "Section .debug_rnglists is malformed; its lists are not read.";
    EXPECT_EQ(2u, warnings);
    const std::vector<ELF_DIE *> all = WalkAllEntries(f);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(nullptr, _DwarfDieOf(all.front()));   // libdwarf loads the entries and their lists
    for (ELF_DIE *d : all)
        (void)_GetDieAddrRangeCnt(d);
    ELF_Close(f);
}
