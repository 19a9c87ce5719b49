// ELF reader against readelf on the sample firmware and the tiny fixtures, both byte orders.
#include "DebugInfoTestUtil.h"

#include "debuginfo/ElfFile_p.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks the ELF reader's sections, symbols, function list and relocation entries against what
// readelf reports, and a big-endian file against its little-endian twin. The section and symbol
// tests go through ForEachSample, which opens each firmware sample listed here, runs a check on it
// and closes it. The other two tests open the tiny fixtures themselves. Open files are tracked in
// the shared g_elf, which TearDown goes through for those a test left open.
const char *const kSamples[] = {
    "demo_cortexm_O0", "demo_cortexm_O2", "demo_rv32_O0", "demo_rv32_O2",
    "demo_dwarf4_cortexm_O0", "demo_dwarf4_rv32_O2", "demo_dwarf2_cortexm_O2", "demo_dwarf2_rv32_O0",
    // Clang's objects: linked by ld.lld (Cortex-M) and by GNU ld (RV32).
    "demo_clang_cortexm_O2", "demo_clang_rv32_O0",
};

// Gives the ELF symbol type number for readelf's word, or -1 for a word not in the table, which
// makes the caller skip the type comparison.
int TypeCode(const std::string &t)
{
    static const std::map<std::string, int> kTypes = {{"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2}, {"SECTION", 3},
                                                      {"FILE", 4}};
    auto it = kTypes.find(t);
    return it == kTypes.end() ? -1 : it->second;
}

class ElfSamples : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A fatal assertion returns from the test body before its ELF_Close, so a file can still
        // be listed here.
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
    // Opens each sample in turn and hands it to the check; skips when samples are missing.
    template <typename Check>
    void ForEachSample(Check check)
    {
        for (const char *name : kSamples) {
            SCOPED_TRACE(name);
            const std::string path = SamplePath(name);
            if (!FileExists(path))
                TAVIX_SKIP_MISSING() << "sample firmware not built: " << path;
            ELF_FILE *f = ELF_Open(path.c_str());
            ASSERT_NE(nullptr, f);
            // A failed ASSERT inside the check leaves only the lambda, so the file is still closed
            // and the next sample still runs.
            check(path, f);
            ELF_Close(f);
        }
    }
};

} // namespace

TEST_F(ElfSamples, SectionsMatchReadelf)
{
    ForEachSample([](const std::string &path, ELF_FILE *f) {
        const std::vector<ReadelfSection> ref = ReadelfSections(path);
        ASSERT_FALSE(ref.empty());
        // The reader also counts the null section at index 0, which the reference list leaves out:
        // 20 listed sections mean 21 here.
        EXPECT_EQ((int)ref.size() + 1, ELF_GetNumSections(f));
        for (const ReadelfSection &s : ref) {
            SCOPED_TRACE(s.name);
            ASSERT_NE(nullptr, ELF_GetSectionName(f, s.index));
            EXPECT_EQ(s.name, ELF_GetSectionName(f, s.index));
            EXPECT_EQ(s.addr, ELF_GetSectionAddr(f, s.index));
            EXPECT_EQ(s.offset, ELF_GetSectionOffset(f, s.index));
            EXPECT_EQ(s.size, ELF_GetSectionSize(f, s.index));
            EXPECT_EQ(s.index, ELF_FindSection(f, s.name.c_str()));
        }
    });
}

TEST_F(ElfSamples, SymbolsMatchReadelf)
{
    ForEachSample([](const std::string &path, ELF_FILE *f) {
        const std::vector<ReadelfSymbol> ref = ReadelfSymbols(path);
        ASSERT_EQ(ref.size(), ELF_GetNumSyms(f));
        bool sawMain = false;
        for (const ReadelfSymbol &s : ref) {
            SCOPED_TRACE(s.name);
            const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(f, s.index);
            ASSERT_NE(0u, h);
            EXPECT_EQ(s.value, ELF_GetSymValue(h));
            if (s.type != "SECTION") {   // readelf shows section symbols by their section's name
                // A null name is compared as an empty string, because a std::string must not be
                // compared with a null pointer.
                EXPECT_EQ(s.name, _GetElfSymName(f, s.index) ? _GetElfSymName(f, s.index) : "");
            }
            if (TypeCode(s.type) >= 0) {
                EXPECT_EQ(TypeCode(s.type), ELF_GetSymType(h));
            }
            if (s.size != 0) {   // zero sizes are repaired, the others kept
                // The upper bound is exclusive and keeps bit 0 of the value: value 0x101 with size
                // 0x20 expects 0x121.
                EXPECT_EQ(s.value + s.size, ELF_GetSymAddrRangeHi(h, 0));
            }
            if (s.name == "main" && s.type == "FUNC") {
                sawMain = true;
                // The function list finds main at every address inside it.
                for (U32 a = s.value & ~1u; a < (s.value & ~1u) + s.size; a += 2)
                    ASSERT_EQ(s.index, ELF_FindFuncSymIdx(f, a, true)) << std::hex << a;
            }
        }
        // Without this, a sample lacking main would pass with the address lookups never run.
        EXPECT_TRUE(sawMain);
        // The function list is sorted by address and holds one symbol per address.
        for (U32 i = 1; i < ELF_GetNumFuncSyms(f); ++i)
            EXPECT_LT(ELF_GetSymValue(ELF_GetSymHandleByIdx(f, ELF_GetFuncSymIdx(f, i - 1))),
                      ELF_GetSymValue(ELF_GetSymHandleByIdx(f, ELF_GetFuncSymIdx(f, i))));
    });
}

TEST_F(ElfSamples, BigEndianMatchesLittleEndian)
{
    const std::string le = FixturePath("tiny_little.elf"), be = FixturePath("tiny_big.elf");
    if (!FileExists(le) || !FileExists(be))
        TAVIX_SKIP_MISSING() << "tiny fixtures not built";
    ELF_FILE *f = ELF_Open(le.c_str());
    ASSERT_NE(nullptr, f);
    // Values are copied out under std::string keys, because the little-endian file is closed
    // before the other is opened.
    std::map<std::string, std::pair<U32, U32>> littleSyms;
    for (U32 i = 0; i < ELF_GetNumSyms(f); ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(f, (int)i);
        // Names starting with "$" are Arm mapping symbols such as $t and $d. They repeat
        // throughout a file, and the map holds one entry per name.
        if (const char *n = _GetElfSymName(f, i); n && n[0] && n[0] != '$')
            littleSyms[n] = {ELF_GetSymValue(h), ELF_GetSymAddrRangeHi(h, 0)};
    }
    std::map<std::string, U32> littleSections;
    // Starts at 1 to pass over the null section.
    for (int i = 1; i < ELF_GetNumSections(f); ++i)
        littleSections[ELF_GetSectionName(f, i)] = ELF_GetSectionAddr(f, i);
    const U32 littleFuncs = ELF_GetNumFuncSyms(f);
    const U32 littleEntry = ELF_GetEntryPoint(f);
    ELF_Close(f);

    f = ELF_Open(be.c_str());
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(ELF_BIG_ENDIAN, ELF_GetByteOrder(f));
    EXPECT_EQ(littleEntry, ELF_GetEntryPoint(f));
    EXPECT_EQ(littleFuncs, ELF_GetNumFuncSyms(f));
    EXPECT_NE(nullptr, f->dwarf.dbg);   // libdwarf reads big-endian DWARF too
    size_t compared = 0;
    for (U32 i = 0; i < ELF_GetNumSyms(f); ++i) {
        const char *n = _GetElfSymName(f, i);
        // Matching goes by name, not index, so the two symbol tables may differ in order; a null
        // name counts as not found.
        auto it = n ? littleSyms.find(n) : littleSyms.end();
        if (it == littleSyms.end())
            continue;
        SCOPED_TRACE(n);
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(f, (int)i);
        EXPECT_EQ(it->second.first, ELF_GetSymValue(h));
        EXPECT_EQ(it->second.second, ELF_GetSymAddrRangeHi(h, 0));
        ++compared;
    }
    // Symbols without a counterpart are passed over above, so this minimum keeps the test from
    // succeeding with almost nothing compared.
    EXPECT_GE(compared, 6u);
    for (const auto &[name, addr] : littleSections)
        EXPECT_EQ(addr, ELF_GetSectionAddr(f, ELF_FindSection(f, name.c_str()))) << name;
    ELF_Close(f);
}

TEST_F(ElfSamples, RelocationEntriesMatchReadelfInBothByteOrders)
{
    for (const char *obj : {"tiny_little.o", "tiny_big.o"}) {
        SCOPED_TRACE(obj);
        const std::string path = FixturePath(obj);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "tiny fixtures not built";
        const std::vector<ReadelfReloc> ref = ReadelfRelocs(path, ".rel.text.startup");
        const std::vector<ReadelfReloc> refText = ReadelfRelocs(path, ".rel.text");
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        size_t checked = 0;
        for (const auto &[section, entries] : {std::pair{".rel.text.startup", ref}, std::pair{".rel.text", refText}}) {
            const int idx = ELF_FindSection(f, section);
            // An object need not contain both relocation sections; an absent one is passed over.
            if (idx < 0)
                continue;
            // The entry count is section size over entry size: 24 bytes of 8-byte entries make 3.
            ASSERT_EQ(entries.size(), ELF_GetSectionSize(f, idx) / ELF_GetSectionEntSize(f, idx));
            for (size_t i = 0; i < entries.size(); ++i) {
                ELF_RELOC_ENTRY r {};
                ASSERT_EQ(ELF_OK, ELF_GetRelocEntry(f, idx, (U32)i, &r));
                EXPECT_EQ(entries[i].offset, r.offset);
                // The info word holds the type in its low 8 bits and the symbol index above them:
                // 0x51c splits into type 0x1c and symbol 5.
                EXPECT_EQ(entries[i].info & 0xFF, r.type);
                EXPECT_EQ(entries[i].info >> 8, r.symIdx);
                ++checked;
            }
        }
        // Fails if both sections were absent or empty, when the loops above would have compared
        // nothing.
        EXPECT_GT(checked, 0u);
        ELF_Close(f);
    }
}
