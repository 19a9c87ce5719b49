// Debug-information parse: symbol lists, source files and line rows against llvm-dwarfdump; the name table.
#include "DebugInfoTestUtil.h"
#include "DwarfDumpUtil.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfNameTable_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <sstream>

namespace {

// Every name here must give a program whose source list has one "/demo.c" file used by exactly one
// unit and at least one file shared by two units, because the source-file test asks that of each
// entry.
const char *const kPrograms[] = {
    "demo_cortexm_O0", "demo_cortexm_O2", "demo_rv32_O0", "demo_rv32_O2", "demo_dwarf4_cortexm_O2",
    "demo_dwarf4_rv32_O0", "demo_dwarf2_cortexm_O0", "demo_dwarf2_rv32_O2", "demo_clang_cortexm_O0",
    "demo_clang_cortexm_O2", "demo_clang_rv32_O0", "demo_clang_rv32_O2", "demo_clang_dwarf4_cortexm_O2",
    "demo_clang_dwarf4_rv32_O0",
};

// rfind with position 0 tests for a prefix: "types_cpp" becomes FixturePath("types_cpp.elf"),
// while "demo_rv32_O0" goes to SamplePath with no suffix added.
std::string ProgramPath(const std::string &name)
{
    return name.rfind("types_", 0) == 0 ? FixturePath(name + ".elf") : SamplePath(name);
}

class DwarfParse : public ::testing::Test {
protected:
    // A failed ASSERT returns from the test body before its own ELF_Close, so files still listed
    // as open are closed here and do not carry over into the next test.
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
};

// Reads one symbol list through its count and accessor pair, in index order. The cast keeps only
// the low 32 bits of each handle, which is the part compared with dump offsets.
std::vector<U32> Offsets(ELF_FILE *f, int (*count)(ELF_FILE *), ELF_SYM_HANDLE (*at)(ELF_FILE *, int))
{
    std::vector<U32> out;
    for (int i = 0; i < count(f); ++i)
        out.push_back((U32)at(f, i));
    return out;
}

// A missing attribute counts as false, and so does a DWARF 2 flag that is present but zero: "0x00"
// parses to 0.
bool Flag(const DumpEntry &e, const char *attr)
{
    auto it = e.attrs.find(attr);
    // DW_FORM_flag_present reads "true", DW_FORM_flag (DWARF 2) "0x01".
    return it != e.attrs.end() && (it->second == "true" || (it->second.rfind("0x", 0) == 0 && std::stoul(it->second, nullptr, 16)));
}

// The lists the parse should build, read from the dump in section order.
struct ExpectedLists {
    std::vector<U32> units, funcs, inlined, globals, types, namespaces;
};

// Classifies every dump entry in a single pass. Entries arrive in section order with a depth, so a
// stack of tags is enough to know what encloses each one.
ExpectedLists ListsFromDump(const std::vector<DumpEntry> &dump)
{
    ExpectedLists x;
    std::vector<std::string> open;   // tags of the open ancestors
    for (const DumpEntry &e : dump) {
        // Slot d holds the tag last seen at depth d, so cutting the stack to the entry's depth
        // leaves exactly its ancestors. After a variable at depth 3, an entry at depth 1 keeps
        // only slot 0, the unit.
        open.resize((size_t)e.depth);
        bool inFunction = false;
        // All ancestors are searched, not just the parent, because a variable may sit in a lexical
        // block several levels below its function.
        for (const std::string &t : open)
            inFunction |= t == "DW_TAG_subprogram" || t == "DW_TAG_inlined_subroutine";
        const bool decl = Flag(e, "DW_AT_declaration"), artificial = Flag(e, "DW_AT_artificial");
        // Inside a function a variable counts as global only if its location starts with
        // DW_OP_addr, as a static local's does; one with a frame-relative location is left out. A
        // typedef is listed without any size, but a structure, union, class or enumeration needs a
        // nonzero byte size, so a size of "0x00" keeps it off the list.
        if (e.tag == "DW_TAG_compile_unit")
            x.units.push_back(e.offset);
        else if (e.tag == "DW_TAG_subprogram" && !decl && !artificial)
            x.funcs.push_back(e.offset);
        else if (e.tag == "DW_TAG_inlined_subroutine")
            x.inlined.push_back(e.offset);
        else if (e.tag == "DW_TAG_variable" && !decl && !artificial
                 && (!inFunction || (e.Has("DW_AT_location") && e.attrs.at("DW_AT_location").rfind("DW_OP_addr", 0) == 0)))
            x.globals.push_back(e.offset);
        else if (e.tag == "DW_TAG_typedef"
                 || ((e.tag == "DW_TAG_structure_type" || e.tag == "DW_TAG_union_type" || e.tag == "DW_TAG_class_type"
                      || e.tag == "DW_TAG_enumeration_type")
                     && !decl && !artificial && e.Has("DW_AT_byte_size") && std::stoul(e.attrs.at("DW_AT_byte_size"), nullptr, 0)))
            x.types.push_back(e.offset);
        else if (e.tag == "DW_TAG_namespace")
            x.namespaces.push_back(e.offset);
        // Pushed only after the entry is classified, so that an entry never counts as its own
        // ancestor.
        open.push_back(e.tag);
    }
    return x;
}

// The sample programs and the type fixtures: every compiler, DWARF version and type section.
std::vector<std::string> EveryProgramShape()
{
    std::vector<std::string> programs(std::begin(kPrograms), std::end(kPrograms));
    // The "types_" prefix matters: ProgramPath uses it to look among the fixtures instead of the
    // samples.
    for (const char *t : {"types_dwarf5", "types_dwarf4", "types_dwarf2", "types_cpp"})
        programs.push_back(t);
    return programs;
}

// The paths of the program shapes that are built.
std::vector<std::string> BuiltProgramShapes()
{
    std::vector<std::string> paths;
    for (const std::string &name : EveryProgramShape())
        if (FileExists(ProgramPath(name)))
            paths.push_back(ProgramPath(name));
    return paths;
}

} // namespace

// Builds the expected lists from llvm-dwarfdump's output and compares them with the parser's as
// whole vectors, so a missing, extra, repeated or reordered symbol fails. A program that is not
// built is passed over.
TEST_F(DwarfParse, SymbolListsMatchDwarfDump)
{
    for (const std::string &name : EveryProgramShape()) {
        SCOPED_TRACE(name);
        const std::string path = ProgramPath(name);
        if (!FileExists(path))
            continue;
        const std::vector<DumpEntry> dump = DwarfDumpEntries(path);
        if (dump.empty())
            TAVIX_SKIP_MISSING() << "llvm-dwarfdump missing";
        const ExpectedLists x = ListsFromDump(dump);
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        // Clears bit 31 of the dump's offsets, so 0x80000010 becomes 0x10. The handles from
        // Offsets are not masked, so their low 32 bits must already come without that bit.
        auto ids = [](const std::vector<U32> &offsets) {
            std::vector<U32> v;
            for (U32 o : offsets)
                v.push_back(o & 0x7FFFFFFFu);
            return v;
        };
        EXPECT_EQ(ids(x.units), Offsets(f, ELF_GetNumCompUnits, ELF_GetCompUnitSym));
        EXPECT_EQ(ids(x.funcs), Offsets(f, ELF_GetNumFuncs, ELF_GetFuncSym));
        EXPECT_EQ(ids(x.inlined), Offsets(f, ELF_GetNumInlineFuncs, ELF_GetInlineFuncSym));
        EXPECT_EQ(ids(x.globals), Offsets(f, ELF_GetNumGlobalVars, ELF_GetGlobalVarSym));
        EXPECT_EQ(ids(x.types), Offsets(f, ELF_GetNumTypes, ELF_GetTypeSym));
        EXPECT_EQ(ids(x.namespaces), Offsets(f, ELF_GetNumNamespaces, ELF_GetNamespaceSym));
        // ELF_GetEntryFuncSym takes no file argument, so it has to be asked while f is still open.
        EXPECT_STREQ("main", ELF_GetSymName(ELF_GetEntryFuncSym()));
        ELF_Close(f);
    }
}

// Each inline expansion names its function as the dump's abstract origin
// does, whatever the DWARF version, compiler and reference form.
TEST_F(DwarfParse, InlineExpansionsNameTheDumpsAbstractOrigin)
{
    int checked = 0;
    for (const char *name : kPrograms) {
        SCOPED_TRACE(name);
        const std::string path = ProgramPath(name);
        if (!FileExists(path))
            continue;
        std::map<U32, U32> origins;   // expansion offset -> origin offset
        // stoul stops at the first character that is not a hex digit, so any text the dump prints
        // after the origin's offset is ignored.
        for (const DumpEntry &e : DwarfDumpEntries(path))
            if (e.tag == "DW_TAG_inlined_subroutine" && e.Has("DW_AT_abstract_origin"))
                origins[e.offset] = (U32)std::stoul(e.attrs.at("DW_AT_abstract_origin"), nullptr, 16);
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        // The map holds only expansions that have an abstract origin, so equal sizes also require
        // that every expansion the parser lists has one.
        ASSERT_EQ(origins.size(), (size_t)ELF_GetNumInlineFuncs(f));
        for (int i = 0; i < ELF_GetNumInlineFuncs(f); ++i) {
            const ELF_SYM_HANDLE h = ELF_GetInlineFuncSym(f, i);
            const auto it = origins.find(U32(h) & 0x7FFFFFFFu);
            ASSERT_NE(it, origins.end()) << std::hex << U32(h);
            EXPECT_EQ(it->second, U32(ELF_GetSymAbstrInstance(h)) & 0x7FFFFFFFu) << std::hex << it->first;
            ++checked;
        }
        ELF_Close(f);
    }
    // Guards against a run that passes because few or no expansions were compared.
    EXPECT_GT(checked, 20);
}

// The abstract origin the index keeps for an entry is the one its attribute
// names, for every entry (expansions, their parameters and blocks, concrete
// out-of-line instances, and entries with none), in every program shape.
TEST_F(DwarfParse, AbstractOriginOfEveryEntryIsTheOneItsAttributeNames)
{
    int withOrigin = 0;
    for (const std::string &name : EveryProgramShape()) {
        SCOPED_TRACE(name);
        const std::string path = ProgramPath(name);
        if (!FileExists(path))
            continue;
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        for (ELF_DIE *die : WalkAllEntries(f)) {
            const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, die);
            ELF_DIE *origin = _GetAbstractInstanceDie(die);
            // Reaches the origin by two routes, from the entry and from its handle, and requires
            // the same answer. An entry without an origin must give handle 0, not an error value.
            ASSERT_EQ(origin ? _GetDwarfSymHandle(f, origin) : 0, ELF_GetSymAbstrInstance(h))
                << std::hex << die->offset;
            withOrigin += origin != nullptr;
        }
        ELF_Close(f);
    }
    EXPECT_GT(withOrigin, 20);
}

// Collects variable and parameter names per function from the dump, then compares them, in order,
// with what _GetLocalVarCount and _GetLocalVar give for the same function.
TEST_F(DwarfParse, LocalsOfFunctions)
{
    const std::string path = SamplePath("demo_cortexm_O0");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    ELF_FILE *f = ELF_Open(path.c_str());
    ASSERT_NE(nullptr, f);
    // Every variable and parameter below a function, lexical blocks included, is a local of it.
    std::map<std::string, std::vector<std::string>> want;
    // Holds pointers into dump, which is why the entries are kept in a named vector that is not
    // changed while the stack is in use.
    std::vector<const DumpEntry *> open;
    const std::vector<DumpEntry> dump = DwarfDumpEntries(path);
    for (const DumpEntry &e : dump) {
        open.resize((size_t)e.depth);
        const DumpEntry *func = nullptr;
        // There is no early exit, so the last match wins: a local belongs to its innermost
        // enclosing subprogram.
        for (const DumpEntry *a : open)
            if (a->tag == "DW_TAG_subprogram")
                func = a;
        if (func && (e.tag == "DW_TAG_variable" || e.tag == "DW_TAG_formal_parameter"))
            want[func->Name()].push_back(e.Name());
        open.push_back(&e);
    }
    // Indexing the map creates an empty list for an absent name, so this fails both when the dump
    // gave nothing and when the function has no locals in it.
    ASSERT_FALSE(want["Average"].empty());
    for (int i = 0; i < ELF_GetNumFuncs(f); ++i) {
        ELF_DIE *fn = _GetDie(ELF_GetFuncSym(f, i));
        const std::string name = ELF_GetSymName(ELF_GetFuncSym(f, i));
        SCOPED_TRACE(name);
        std::vector<std::string> got;
        const int n = _GetLocalVarCount(fn);
        for (int k = 0; k < n; ++k)
            got.push_back(ELF_GetSymName(_GetDwarfSymHandle(f, _GetLocalVar(fn, k))));
        // A function without locals has no entry in want; indexing adds an empty list, which must
        // equal an empty got.
        EXPECT_EQ(want[name], got);
    }
    // A null function is reported as -1, which keeps it distinct from a function with 0 locals. An
    // index past the last local gives null.
    EXPECT_EQ(-1, _GetLocalVarCount(nullptr));
    EXPECT_EQ(nullptr, _GetLocalVar(_GetDie(ELF_GetFuncSym(f, 0)), 1000));
}

// A type's members, enumerators and methods, in the dump's order, each
// under its own offset (its definition comes later in the unit): also those
// a declaration link or a namespace decides.
TEST_F(DwarfParse, MembersOfTypesMatchDwarfDump)
{
    int checked = 0;
    for (const std::string &path : BuiltProgramShapes()) {
        SCOPED_TRACE(path);
        const std::vector<DumpEntry> dump = DwarfDumpEntries(path);
        if (dump.empty())
            TAVIX_SKIP_MISSING() << "llvm-dwarfdump missing";
        std::map<U32, std::vector<U32>> want;   // type offset -> member offsets
        std::vector<const DumpEntry *> open;
        for (const DumpEntry &e : dump) {
            open.resize((size_t)e.depth);
            // Only the direct parent matters here, unlike in the tests that search all ancestors:
            // an entry inside a method is not a member of the type. At depth 0 the stack is empty
            // and there is no parent.
            const DumpEntry *parent = open.empty() ? nullptr : open.back();
            const bool ownerType = parent
                && (parent->tag == "DW_TAG_structure_type" || parent->tag == "DW_TAG_class_type"
                    || parent->tag == "DW_TAG_union_type" || parent->tag == "DW_TAG_enumeration_type");
            // Compiler-made methods are left out by the artificial flag, and nested types by the
            // tag list.
            if (ownerType && !Flag(e, "DW_AT_artificial")
                && (e.tag == "DW_TAG_member" || e.tag == "DW_TAG_enumerator" || e.tag == "DW_TAG_subprogram"))
                want[parent->offset].push_back(e.offset);
            open.push_back(&e);
        }
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        for (const auto &[type, members] : want) {
            // The member table is keyed by index entry, not by offset, so the type's offset is
            // translated first. DW_NO_ENTRY must be ruled out before the result is used as a key.
            const U32 entry = _DwEntryAt(f->dwarf.index, type, 1);
            ASSERT_NE(DW_NO_ENTRY, entry) << std::hex << type;
            U32 count = 0;
            // count starts at 0 so that the loop below reads nothing through ids if no members are
            // reported.
            const U32 *ids = f->dwarf.members.Find(entry, &count);
            std::vector<U32> got;
            for (U32 i = 0; i < count; ++i)
                got.push_back(ids[i] & 0x7FFFFFFFu);
            EXPECT_EQ(members, got) << std::hex << "type at 0x" << type;
            ++checked;
        }
        ELF_Close(f);
    }
    EXPECT_GT(checked, 10);
}

// Compares the line table row by row with the dump, then checks the source file list and the links
// from files to the units that use them.
TEST_F(DwarfParse, SourceFilesAndLineRowsMatchDwarfDump)
{
    for (const char *name : kPrograms) {
        SCOPED_TRACE(name);
        const std::string path = SamplePath(name);
        if (!FileExists(path))
            TAVIX_SKIP_MISSING() << "sample firmware not built";
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        // Rows in unit order, as llvm-dwarfdump lists them.
        std::vector<std::pair<U32, int>> rows;
        std::istringstream in(RunCommand("llvm-dwarfdump --debug-line '" + path + "'"));
        static const std::regex kRow(R"(^0x([0-9a-f]{16})\s+(\d+))");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, kRow))
                rows.push_back({(U32)std::stoull(m[1], nullptr, 16), std::stoi(m[2])});
        ASSERT_FALSE(rows.empty());
        // The counts must agree before the rows are compared, since the loop pairs them by index.
        ASSERT_EQ((int)rows.size(), ELF_GetNumLineRows());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The address is widened from unsigned, so 0x80000000 is expected as 2147483648 and no
            // valid row can be confused with the -1 that marks a bad index.
            EXPECT_EQ((I64)rows[i].first, ELF_GetLineAddr((int)i)) << i;
            EXPECT_EQ(rows[i].second, _GetLineNo(f, (int)i)) << i;
        }
        EXPECT_EQ(-1, ELF_GetLineAddr((int)rows.size()));
        EXPECT_EQ(-1, ELF_GetLineAddr(-1));
        // Distinct files; a header both units include lists both units.
        int demo = -1, shared = -1;
        for (int i = 0; i < ELF_GetNumSrcFiles(); ++i) {
            const std::string file = _GetSrcFileName(f, i);
            EXPECT_EQ(std::string::npos, file.find("<built-in>"));
            for (int j = 0; j < i; ++j)
                EXPECT_NE(file, _GetSrcFileName(f, j));
            // "/demo.c" is 7 characters long. The size check keeps size() - 7 from wrapping on
            // shorter names, and the slash keeps out names such as "mydemo.c".
            if (file.size() > 7 && file.compare(file.size() - 7, 7, "/demo.c") == 0)
                demo = i;
            if (_GetSrcFileCUCount(f, i) >= 2)
                shared = i;
        }
        // Fatal on failure, because demo is used as an index in the lines that follow.
        ASSERT_GE(demo, 0);
        EXPECT_EQ(1, _GetSrcFileCUCount(f, demo));
        EXPECT_STREQ("demo.c", strrchr(ELF_GetSymName(_GetDwarfSymHandle(f, _GetSrcFileCU(f, demo, 0))), '/') + 1);
        EXPECT_GE(shared, 0);
        // The file has exactly one unit, so index 1 is the first one past the end and must give
        // null.
        EXPECT_EQ(nullptr, _GetSrcFileCU(f, demo, 1));
        ELF_Close(f);
    }
}

// Opens, checks and closes the same program twice. The second pass must report the same summary
// and the same handles, so nothing left from the first open may affect the next.
TEST_F(DwarfParse, SummaryAndReopen)
{
    const std::string path = SamplePath("demo_rv32_O2");
    if (!FileExists(path))
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    std::vector<U64> first;
    for (int pass = 0; pass < 2; ++pass) {
        // Created before ELF_Open, because the summary lines are emitted while the file is being
        // opened.
        MessageCapture cap;
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        EXPECT_TRUE(cap.Has("Dwarf Version: 5"));
        EXPECT_TRUE(cap.Has("Source Language: C"));
        EXPECT_TRUE(cap.Has("Data Encoding: Little Endian"));
        EXPECT_TRUE(cap.Has("ELF Symbol Count: " + std::to_string(ELF_GetNumSyms(f))));
        EXPECT_TRUE(cap.Has("Dwarf Symbol Count: " + std::to_string(f->dwarf.dwarfSymCount)));
        EXPECT_EQ(5, ELF_GetDwarfVersion(f));
        EXPECT_EQ(1, ELF_GetSourceLanguage(f));
        std::vector<U64> ids;
        for (int i = 0; i < ELF_GetNumFuncs(f); ++i)
            ids.push_back(ELF_GetFuncSym(f, i));
        for (int i = 0; i < ELF_GetNumGlobalVars(f); ++i)
            ids.push_back(ELF_GetGlobalVarSym(f, i));
        // The first pass records the function and global handles and the second must reproduce
        // them in the same order, so a handle stays valid as an identifier across a reopen.
        if (pass == 0)
            first = ids;
        else
            EXPECT_EQ(first, ids);
        // The definition-name index finds globals and functions by name.
        EXPECT_EQ((U32)ELF_GetEntryFuncSym(), _LookupDefinitionName(f, _NameHash("main")));
        ELF_Close(f);
    }
}

// Covers very small tables, the default size, replacement of a key, growth and a clustered set of
// keys. Lookup returns 0 for an absent key, so the stored values checked here are all nonzero.
TEST(DwarfNameTable, TinyTablesGrowthAndEveryKey)
{
    // Tables sized for one or two names must not divide by zero.
    for (U32 buckets : {1u, 2u, 3u}) {
        ElfNameTable t(buckets, 1);
        t.Insert(7, 70);
        t.Insert(0xFFFFFFFFu, 1);
        EXPECT_EQ(70u, t.Lookup(7));
        EXPECT_EQ(1u, t.Lookup(0xFFFFFFFFu));
        EXPECT_EQ(0u, t.Lookup(8));
    }
    // A request for 0 buckets selects the default of 1021.
    ElfNameTable t(0, 0);
    EXPECT_EQ(1021u, t.BucketCount());
    // Replacement keeps one key.
    ElfNameTable r(5, 1);
    r.Insert(42, 1);
    r.Insert(42, 2);
    EXPECT_EQ(2u, r.Lookup(42));
    EXPECT_EQ(1u, r.Count());
    // Growth keeps every key, 0xFDCB4982 among them.
    ElfNameTable g(5, 1);
    // The fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::vector<U32> keys = {0xFDCB4982u};
    for (int i = 0; i < 5000; ++i)
        keys.push_back(rng());
    for (size_t i = 0; i < keys.size(); ++i)
        g.Insert(keys[i], i + 1);
    // The table started from a request for 5 buckets and now holds 5001 keys, so a count above
    // 5000 shows that it grew.
    EXPECT_GT(g.BucketCount(), 5000u);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(i + 1, g.Lookup(keys[i])) << std::hex << keys[i];
    // A table sized for its keys holds them without growing. Over 1,000
    // buckets these three would step by 500 between the same two buckets.
    ElfNameTable sized(1000, 1);
    const U32 buckets = sized.BucketCount();
    // Modulo 1,000 the keys start at buckets 499, 999 and 499, and a step of 500 from either
    // bucket leads only to the other, so three keys would compete for two places.
    for (U32 key : {499u, 249999u, 499499u})
        sized.Insert(key, key);
    EXPECT_EQ(buckets, sized.BucketCount());
    for (U32 key : {499u, 249999u, 499499u})
        EXPECT_EQ(key, sized.Lookup(key));
}

TEST(DwarfNameTable, SizedForItsKeysTakesThemWithoutGrowing)
{
    // The parse sizes the definition-name index by the names it enters; a
    // size over which a probe misses free buckets made the table grow at
    // once (a large program's to several times the memory).
    std::mt19937 rng(5);
    for (U32 keys : {0u, 1u, 96u, 97u, 5000u, 132045u}) {
        SCOPED_TRACE(keys);
        ElfNameTable t(ElfNameTable::BucketsFor(keys), 1);
        const U32 buckets = t.BucketCount();
        // The limit is twice the number of keys, but at least 97: 1 key allows 97 buckets, 96 keys
        // allow 192 and 132045 allow 264090. It bounds memory, while the later check on the bucket
        // count shows that the size is sufficient.
        EXPECT_LE(U64(buckets), std::max<U64>(97, U64(keys) * 2));
        std::vector<U32> inserted;
        // Counts keys inserted, not numbers drawn. A repeated number is found by Lookup and drawn
        // again, so the table ends up with exactly the requested number of distinct keys.
        while (inserted.size() < keys) {
            const U32 k = rng();
            if (t.Lookup(k) == 0) {
                // The value is taken before the key is appended, so the key at index i holds i +
                // 1. Starting at 1 also keeps a stored value from looking like the 0 of an absent
                // key.
                t.Insert(k, inserted.size() + 1);
                inserted.push_back(k);
            }
        }
        EXPECT_EQ(buckets, t.BucketCount());
        for (size_t i = 0; i < inserted.size(); ++i)
            ASSERT_EQ(i + 1, t.Lookup(inserted[i]));
    }
}
