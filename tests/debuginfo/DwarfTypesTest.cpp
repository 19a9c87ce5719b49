// DWARF type texts, sizes, bit fields, arrays, constants and declaration places on the type fixtures.
#include "DebugInfoTestUtil.h"
#include "DwarfDumpUtil.h"

#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"
#include "tests/support/MissingTool.h"

#include <libdwarf/dwarf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Checks what the debug-info reader reports about types, members, arrays and declaration places
// against expected tables, and for declaration places against the output of dwarfdump. Each test
// opens a fixture through the DwarfTypes class, finds a variable or function by name through the
// helpers below, then walks from that symbol to its type and on to the type's members. The three C
// fixtures are held to one table of expected values, so a difference between DWARF versions shows
// up as a failure. Handles are used only while their file is open, which is why ELF_Close ends
// each pass of a loop. A file left open by an early return is closed in TearDown.
const char *const kTypeFixtures[] = {"types_dwarf5", "types_dwarf4", "types_dwarf2"};

class DwarfTypes : public ::testing::Test {
protected:
    // An ASSERT that fails returns from the test body before its own ELF_Close runs. TearDown
    // still runs then, so a failed case does not hand an open file to the next test.
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
    // A fixture that was not built gives nullptr without a call to ELF_Open, so the caller can
    // tell a missing file from a wrong result and skip the work.
    ELF_FILE *Open(const char *name)
    {
        const std::string path = FixturePath(std::string(name) + ".elf");
        return FileExists(path) ? ELF_Open(path.c_str()) : nullptr;
    }
};

// Linear search shared by the global and function lists, which differ only in the count and
// accessor functions passed in. The first match wins, symbols without a name are passed over, and
// 0 means not found, so callers test the result against 0.
ELF_SYM_HANDLE FindInList(ELF_FILE *f, int (*count)(ELF_FILE *), ELF_SYM_HANDLE (*at)(ELF_FILE *, int),
                          const char *name)
{
    for (int i = 0; i < count(f); ++i) {
        const char *n = ELF_GetSymName(at(f, i));
        if (n && strcmp(n, name) == 0)
            return at(f, i);
    }
    return 0;
}

ELF_SYM_HANDLE Global(ELF_FILE *f, const char *name) { return FindInList(f, ELF_GetNumGlobalVars, ELF_GetGlobalVarSym, name); }
ELF_SYM_HANDLE Func(ELF_FILE *f, const char *name) { return FindInList(f, ELF_GetNumFuncs, ELF_GetFuncSym, name); }

// The local variable or parameter of a function by name, through the entry's local list.
ELF_SYM_HANDLE Local(ELF_FILE *f, ELF_SYM_HANDLE func, const char *name)
{
    ELF_DIE *die = _GetDie(func);
    // A function without an entry counts as having no locals, so the search falls through to 0 and
    // never passes a null entry to _GetLocalVar.
    const int count = die ? _GetLocalVarCount(die) : 0;
    for (int i = 0; i < count; ++i) {
        const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, _GetLocalVar(die, i));
        const char *n = ELF_GetSymName(h);
        if (n && strcmp(n, name) == 0)
            return h;
    }
    return 0;
}

} // namespace

TEST_F(DwarfTypes, TypeTextsAndSizes)
{
    struct Case {
        const char *name;
        const char *text;
        U32 size;
    };
    // Sizes are in bytes for a 32-bit target: pointers, including the function pointer g_fn, take
    // 4. Arrays give the whole extent, so g_cube is 2 * 3 * 4 elements of 4 bytes, 96. The
    // variable calls is looked up here among the globals and again below as a local of Use, with
    // the text "static int" both times, while s_counter carries no such prefix.
    const Case globals[] = {
        {"g_flags", "struct flags_t", 4},   {"g_value", "union value", 4},
        {"g_color", "enum color", 1},       {"g_node", "struct node", 32},
        {"g_matrix", "int[2][3]", 24},      {"g_cube", "int[2][3][4]", 96},
        {"g_pc", "const char*", 4},         {"g_cp", "const char*", 4},
        {"g_fn", "int(int, char*)*", 4},    {"g_uint", "uint", 4},
        {"g_ull", "long ulong", 8},         {"g_ll", "long long", 8},
        {"g_short", "short", 2},            {"g_uchar", "uchar", 1},
        {"g_buf", "char[16]", 16},          {"g_opaque", "struct opaque*", 4},
        {"g_volatile", "volatile int", 4},  {"s_counter", "int", 4},
        {"calls", "static int", 4},
    };
    for (const char *fixture : kTypeFixtures) {
        SCOPED_TRACE(fixture);
        ELF_FILE *f = Open(fixture);
        if (!f)
            TAVIX_SKIP_MISSING() << "type fixtures not built";
        for (const Case &c : globals) {
            SCOPED_TRACE(c.name);
            const ELF_SYM_HANDLE h = Global(f, c.name);
            ASSERT_NE(0u, h);
            ASSERT_NE(nullptr, ELF_GetSymDataTypeName(h));
            EXPECT_STREQ(c.text, ELF_GetSymDataTypeName(h));
            EXPECT_EQ(c.size, ELF_GetSymSize(h));
        }
        const ELF_SYM_HANDLE use = Func(f, "Use");
        ASSERT_NE(0u, use);
        EXPECT_STREQ("int(int)", ELF_GetSymDataTypeName(use));
        EXPECT_STREQ("void()", ELF_GetSymDataTypeName(Func(f, "Empty")));
        EXPECT_STREQ("int()", ELF_GetSymDataTypeName(Func(f, "main")));
        EXPECT_STREQ("int", ELF_GetSymDataTypeName(Local(f, use, "x")));
        EXPECT_STREQ("int", ELF_GetSymDataTypeName(Local(f, use, "local")));
        EXPECT_STREQ("int", ELF_GetSymDataTypeName(Local(f, use, "inner")));   // inside a lexical block
        EXPECT_STREQ("static int", ELF_GetSymDataTypeName(Local(f, use, "calls")));
        // A function's size is its code extent.
        const U32 lo = ELF_GetSymAddrRangeLo(use, 0), hi = ELF_GetSymAddrRangeHi(use, 0);
        EXPECT_EQ(hi - lo, ELF_GetSymSize(use));
        ELF_Close(f);
    }
}

TEST_F(DwarfTypes, BitFieldsMembersAndConstants)
{
    for (const char *fixture : kTypeFixtures) {
        SCOPED_TRACE(fixture);
        ELF_FILE *f = Open(fixture);
        if (!f)
            TAVIX_SKIP_MISSING() << "type fixtures not built";
        // The variable's handle leads to its type here, and the member calls below work on that
        // type handle, not on the variable.
        const ELF_SYM_HANDLE flags = ELF_GetSymDataType(Global(f, "g_flags"), 0);
        ASSERT_NE(0u, flags);
        ASSERT_EQ(4, ELF_GetSymMemberCount(flags));
        // A width of 0 marks a member that is not a bit field. Bit offsets count from the low end
        // of the unit that starts at byteOffset: a fills bits 0 to 2, b bits 3 to 7, and c starts
        // at bit 8 while its unit still starts at byte 0. The plain member d sits at byte 2.
        const struct { const char *name; int width, offset, byteOffset; } fields[] = {
            {"a", 3, 0, 0}, {"b", 5, 3, 0}, {"c", 4, 8, 0}, {"d", 0, 0, 2},
        };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(fields[i].name);
            // Lookup by name must give the same index that ELF_GetSymMember takes, so both
            // directions are checked against the table order.
            EXPECT_EQ(i, ELF_GetSymMemberIdx(flags, fields[i].name));
            const ELF_SYM_HANDLE m = ELF_GetSymMember(flags, i);
            EXPECT_EQ(fields[i].width, ELF_GetSymBitWidth(m));
            EXPECT_EQ(fields[i].offset, ELF_GetSymBitOffset(m));
            EXPECT_EQ(fields[i].byteOffset, ELF_GetSymMemberOffset(m));
        }
        // Signedness is reported per member: c counts as signed and a does not, though both are
        // bit fields of the same structure.
        EXPECT_EQ(1, ELF_GetSymSign(ELF_GetSymMember(flags, 2)));
        EXPECT_EQ(0, ELF_GetSymSign(ELF_GetSymMember(flags, 0)));

        // Bit fields after an enum member: every DWARF version places them in
        // the same storage unit at the same bit (DWARF 5 by the bit offset
        // from the structure's start, which once read as bit 8 of byte 0).
        const ELF_SYM_HANDLE sprite = ELF_GetSymDataType(Global(f, "g_sprite"), 0);
        ASSERT_EQ(5, ELF_GetSymMemberCount(sprite));
        // The enum takes byte 0, so visible, which is bit 8 of the structure, must come out as bit
        // 0 of the unit at byte 1. Then layer takes bits 1 to 4 and dirty bits 5 to 7 of that
        // byte. The 12 bits of tail are given against a unit at byte 0 instead, starting at bit
        // 16, which is byte 2.
        const struct { const char *name; int width, offset, byteOffset; } spriteFields[] = {
            {"kind", 0, 0, 0}, {"visible", 1, 0, 1}, {"layer", 4, 1, 1}, {"dirty", 3, 5, 1}, {"tail", 12, 16, 0},
        };
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(spriteFields[i].name);
            const ELF_SYM_HANDLE m = ELF_GetSymMember(sprite, i);
            EXPECT_STREQ(spriteFields[i].name, ELF_GetSymName(m));
            EXPECT_EQ(spriteFields[i].width, ELF_GetSymBitWidth(m));
            EXPECT_EQ(spriteFields[i].offset, ELF_GetSymBitOffset(m));
            EXPECT_EQ(spriteFields[i].byteOffset, ELF_GetSymMemberOffset(m));
        }

        const ELF_SYM_HANDLE value = ELF_GetSymDataType(Global(f, "g_value"), 0);
        ASSERT_EQ(3, ELF_GetSymMemberCount(value));
        // Union members overlap, so each one starts at offset 0.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0, ELF_GetSymMemberOffset(ELF_GetSymMember(value, i)));
        EXPECT_STREQ("uchar[4]", ELF_GetSymDataTypeName(ELF_GetSymMember(value, 2)));

        // Enumerators are reached through the same member calls as structure fields, with their
        // values read as constant data.
        const ELF_SYM_HANDLE color = ELF_GetSymDataType(Global(f, "g_color"), 0);
        ASSERT_EQ(3, ELF_GetSymMemberCount(color));
        const struct { const char *name; U32 value; } enumerators[] = {{"RED", 0}, {"GREEN", 5}, {"BLUE", 6}};
        for (int i = 0; i < 3; ++i) {
            const ELF_SYM_HANDLE e = ELF_GetSymMember(color, i);
            EXPECT_STREQ(enumerators[i].name, ELF_GetSymName(e));
            const U8 *data = nullptr;
            // The constant comes back as 4 bytes although g_color itself is 1 byte wide. The
            // assertion on the length must pass before the memcpy below reads that many bytes from
            // data.
            ASSERT_EQ(4, ELF_GetSymConstValueData(e, &data));
            U32 v = 0;
            memcpy(&v, data, 4);
            EXPECT_EQ(enumerators[i].value, v);
        }

        const ELF_SYM_HANDLE node = ELF_GetSymDataType(Global(f, "g_node"), 0);
        ASSERT_EQ(3, ELF_GetSymMemberCount(node));
        EXPECT_EQ(2, ELF_GetSymMemberIdx(node, "m"));
        // Member lookup is case-sensitive, and a name that is not there gives -1, which is
        // distinct from the valid index 0.
        EXPECT_EQ(-1, ELF_GetSymMemberIdx(node, "M"));
        EXPECT_STREQ("struct node*", ELF_GetSymDataTypeName(ELF_GetSymMember(node, 0)));
        EXPECT_EQ(8, ELF_GetSymMemberOffset(ELF_GetSymMember(node, 2)));
        ELF_Close(f);
    }
}

TEST_F(DwarfTypes, ArrayDimensions)
{
    struct Case {
        const char *name;
        ELF_ARRAY_INFO info;
    };
    // The values are total size, element size, element count, dimension count and then the
    // dimensions. For g_matrix, 2 * 3 gives 6 elements, and 6 * 4 bytes gives 24. The structure
    // g_flags is no array, so an all-zero result is expected for it.
    const Case cases[] = {
        {"g_matrix", {24, 4, 6, 2, {2, 3}}},
        {"g_cube", {96, 4, 24, 3, {2, 3, 4}}},
        {"g_buf", {16, 1, 16, 1, {16}}},
        {"g_flags", {}},
    };
    for (const char *fixture : kTypeFixtures) {
        SCOPED_TRACE(fixture);
        ELF_FILE *f = Open(fixture);
        if (!f)
            TAVIX_SKIP_MISSING() << "type fixtures not built";
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const ELF_ARRAY_INFO a = ELF_GetSymArrayInfo(ELF_GetSymDataType(Global(f, c.name), 0));
            // The comparison covers the whole structure, so dimension slots past dimCount must be
            // zero too. The message prints only the four leading numbers, so a mismatch in the
            // dimensions alone shows values that look right.
            EXPECT_EQ(0, memcmp(&c.info, &a, sizeof a)) << a.totalSize << " " << a.elemSize << " " << a.elemCount
                                                        << " " << a.dimCount;
        }
        ELF_Close(f);
    }
}

// Also as the opening reads them, on several threads at once: the places
// read together are dwarfdump's too.
TEST_F(DwarfTypes, DeclarationPlacesMatchDwarfDump)
{
    for (const char *fixture : {"types_dwarf5", "types_dwarf4", "types_dwarf2", "types_cpp"}) {
        SCOPED_TRACE(fixture);
        ELF_FILE *f = Open(fixture);
        // A missing fixture is passed over here instead of ending the test, so the remaining ones
        // are still compared.
        if (!f)
            continue;
        // The expected file and line come from dwarfdump and are kept beside the handle, so the
        // threaded pass below can be checked against them without running the dump again.
        struct PLACE {
            ELF_SYM_HANDLE h;
            std::string file;
            int line;
        };
        std::vector<PLACE> places;
        for (const DumpEntry &e : DwarfDumpEntries(FixturePath(std::string(fixture) + ".elf"))) {
            if (!e.Has("DW_AT_decl_file") || !e.Has("DW_AT_decl_line"))
                continue;
            SCOPED_TRACE(e.Name());
            // The entry's offset is the key that ties a line of the dump to the same entry in the
            // reader.
            ELF_DIE *die = _FindDie(f, e.offset, 1);
            ASSERT_NE(nullptr, die);
            const ELF_SYM_HANDLE h = _GetDwarfSymHandle(f, die);
            std::string file = e.attrs.at("DW_AT_decl_file");
            // Drops the first and last character, the quotes that dwarfdump puts around the name,
            // so a quoted name of 5 characters leaves 3.
            file = file.substr(1, file.size() - 2);
            EXPECT_EQ(file, ELF_GetSymDeclFileName(h));
            // Base 0 lets stoi take the line number in decimal or with a 0x prefix.
            EXPECT_EQ(std::stoi(e.attrs.at("DW_AT_decl_line"), nullptr, 0), ELF_GetSymDeclLine(h));
            places.push_back({h, file, std::stoi(e.attrs.at("DW_AT_decl_line"), nullptr, 0)});
        }
        // Guards against an empty pass: if the dump yielded few or no entries, the loops would
        // otherwise succeed without comparing anything.
        EXPECT_GT(places.size(), 10u);
        // Holds one slot for each pair of thread and place, sized before the threads start so that
        // it never reallocates under them. Thread t writes only from t * places.size() up to the
        // next thread's start, so the slots need no lock.
        std::vector<std::pair<int, const char *>> read(places.size() * 4);
        {
            // The jthread destructors join at the end of this inner block, so every slot is
            // written before the checks below read it. The lambda copies t because the loop
            // changes it while threads are already running.
            std::vector<std::jthread> readers;
            for (size_t t = 0; t < 4; ++t)
                readers.emplace_back([&, t] {
                    for (size_t i = 0; i < places.size(); ++i)
                        read[t * places.size() + i].first =
                            ELF_GetSymDeclLineAndFile(places[i].h, &read[t * places.size() + i].second);
                });
        }
        for (size_t k = 0; k < read.size(); ++k) {
            // The remainder undoes the slot numbering: with 11 places, slot 25 is thread 2 reading
            // place 3.
            const PLACE &p = places[k % places.size()];
            EXPECT_EQ(p.line, read[k].first);
            // Must stop the test on null, because the next line compares a std::string with this
            // pointer and would read through it.
            ASSERT_NE(nullptr, read[k].second) << "the line table names every fixture's file";
            EXPECT_EQ(p.file, read[k].second);
        }
        ELF_Close(f);
    }
}

TEST_F(DwarfTypes, CppClassesNamespacesAndMethods)
{
    ELF_FILE *f = Open("types_cpp");
    if (!f)
        TAVIX_SKIP_MISSING() << "C++ fixture not built (arm-none-eabi-g++ missing)";
    EXPECT_EQ(2, ELF_GetSourceLanguage(f));
    ASSERT_GE(ELF_GetNumNamespaces(f), 1);
    EXPECT_STREQ("geo", ELF_GetSymName(ELF_GetNamespaceSym(f, 0)));

    const ELF_SYM_HANDLE square = Global(f, "g_square");
    ASSERT_NE(0u, square);
    EXPECT_STREQ("class Square", ELF_GetSymDataTypeName(square));
    EXPECT_EQ(8u + 4u, ELF_GetSymSize(square));   // vtable pointer, m_w, m_cache
    // The base class and the members hang on the class type, so the test moves from the variable
    // to its type first.
    const ELF_SYM_HANDLE cls = ELF_GetSymDataType(square, 0);
    ASSERT_EQ(1, ELF_GetSymInheritanceCnt(cls));
    const ELF_SYM_HANDLE base = ELF_GetSymInheritance(cls, 0);
    EXPECT_STREQ("Shape", ELF_GetSymName(ELF_GetSymDataType(base, 0)));
    EXPECT_EQ(-1, ELF_GetSymMemberOffset(base));   // base classes are no members
    // The place of a base inside the derived class is read from its location, as an offset from
    // the parent object, and Shape starts at 0.
    EXPECT_EQ(SYM_LOC_PARENT_LOC_OFF, ELF_GetSymLoc(base, 0).kind);
    EXPECT_EQ(0, ELF_GetSymLoc(base, 0).offset);
    const int cache = ELF_GetSymMemberIdx(cls, "m_cache");
    // A failed lookup gives -1, which must not be passed on as a member index on the next line.
    ASSERT_GE(cache, 0);
    EXPECT_EQ(DW_ACCESS_private, ELF_GetSymAccessibility(ELF_GetSymMember(cls, cache)));

    const ELF_SYM_HANDLE shape = ELF_GetSymDataType(base, 0);
    // Methods are found by name in the same member list as data fields, so Area and Width are
    // looked up just like m_w.
    for (const char *member : {"m_w", "Area", "Width"})
        EXPECT_GE(ELF_GetSymMemberIdx(shape, member), 0) << member;
    const ELF_SYM_HANDLE mw = ELF_GetSymMember(shape, ELF_GetSymMemberIdx(shape, "m_w"));
    EXPECT_EQ(DW_ACCESS_protected, ELF_GetSymAccessibility(mw));
    // The vtable pointer fills the first 4 bytes of Shape, which puts m_w at offset 4.
    EXPECT_EQ(4, ELF_GetSymMemberOffset(mw));
    const char *area = ELF_GetSymDataTypeName(ELF_GetSymMember(shape, ELF_GetSymMemberIdx(shape, "Area")));
    ASSERT_NE(nullptr, area);
    // Only the 8 characters of the prefix are compared, so the rest of the method's type text is
    // left open.
    EXPECT_EQ(0, strncmp(area, "virtual ", 8)) << area;
    EXPECT_NE(0u, Func(f, "main"));
    // This call takes no file argument, so it depends on which files the library has open. The
    // fixture is still open at this point, and TearDown closes it.
    EXPECT_STREQ("main", ELF_GetSymName(ELF_GetEntryFuncSym()));
}
