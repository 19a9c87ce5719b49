// Our DWARF reader against libdwarf reading the same files on its own: entries, attribute
// values, line tables with their file paths, address ranges and the location summary of the parse.
#include "DebugInfoTestUtil.h"
#include "ElfApiTestUtil.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymRanges_p.h"

#include <libdwarf/dwarf.h>
#include <libdwarf/libdwarf.h>

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Every program the reader must read as libdwarf does: the demo firmware in
// DWARF 2, 4 and 5 for both architectures, the type fixtures and the path fixtures.
std::vector<std::string> Programs()
{
    std::vector<std::string> out;
    for (const char *s : {"demo_cortexm_O0", "demo_cortexm_O2", "demo_rv32_O0", "demo_rv32_O2", "demo_dwarf4_cortexm_O0",
                          "demo_dwarf4_cortexm_O2", "demo_dwarf4_rv32_O0", "demo_dwarf4_rv32_O2",
                          "demo_dwarf2_cortexm_O0", "demo_dwarf2_cortexm_O2", "demo_dwarf2_rv32_O0",
                          "demo_dwarf2_rv32_O2", "exprdata_cortexm_O0", "exprdata_rv32_O0", "isa_cortexm_O0",
                          "exprdata_clang_cortexm_O2", "exprdata_clang_dwarf4_rv32_O0"})
        out.push_back(SamplePath(s));
    // Clang's DWARF: indexed strings and addresses, DWARF 5 lists through .debug_addr.
    for (const std::string &s : ClangDemoSampleNames())
        out.push_back(SamplePath(s));
    for (const char *s : {"tiny_little.elf", "tiny_big.elf", "types_dwarf5.elf", "types_dwarf4.elf", "types_dwarf2.elf",
                          "types_cpp.elf", "lines.elf", "paths_arm.elf", "paths_arm_dwarf4.elf", "paths_arm_drive.elf",
                          "paths_rv.elf", "paths_rv_drive.elf"})
        out.push_back(FixturePath(s));
    // (Not indexed.elf: libdwarf 20210528 misreads its DW_FORM_strx3 and
    // DW_FORM_addrx3 entries, so it is no reference there; its own test checks it.)
    return out;
}

// A second reading of the file by libdwarf, through a small object access of
// this test's own over the file's bytes (32-bit ELF section headers), so that
// libdwarf decodes the DWARF as the module's reader did before ours.
// (libdwarf's own ELF reader is not used: it leaves a process-wide hook behind
// that later object-access handles would call with the wrong object.)
struct LibDwarf {
    struct Section {
        std::string name;
        U32 type, addr, offset, size, link, info, entsize;
    };
    std::vector<U8> bytes;
    std::vector<Section> sections;
    bool big = false;
    Dwarf_Obj_Access_Interface access {};
    Dwarf_Debug dbg = nullptr;

    explicit LibDwarf(const std::string &path)
    {
        FILE *in = fopen(path.c_str(), "rb");
        if (!in)
            return;
        U8 buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        fclose(in);
        if (bytes.size() < 52 || bytes[4] != 1)
            return;
        big = bytes[5] == 2;
        const U32 shoff = Word(32), shentsize = Half(46), shnum = Half(48), shstrndx = Half(50);
        for (U32 i = 0; i < shnum && (U64)shoff + (U64)(i + 1) * shentsize <= bytes.size(); ++i) {
            const U32 at = shoff + i * shentsize;
            sections.push_back({"", Word(at + 4), Word(at + 12), Word(at + 16), Word(at + 20), Word(at + 24),
                                Word(at + 28), Word(at + 36)});
            sections.back().name = std::to_string(Word(at));   // the name offset, resolved below
        }
        for (Section &sec : sections) {
            const U32 nameOff = (U32)std::stoul(sec.name);
            sec.name.clear();
            if (shstrndx < sections.size())
                for (U32 p = sections[shstrndx].offset + nameOff; p < bytes.size() && bytes[p]; ++p)
                    sec.name += (char)bytes[p];
        }
        static const Dwarf_Obj_Access_Methods kMethods = {SectionInfo, ByteOrder, LengthSize, LengthSize,
                                                          SectionCount, LoadSection, nullptr};
        access.object = this;
        access.methods = &kMethods;
        Dwarf_Error err = nullptr;
        if (dwarf_object_init_b(&access, IgnoreError, nullptr, DW_GROUPNUMBER_ANY, &dbg, &err) != DW_DLV_OK)
            dbg = nullptr;
    }
    ~LibDwarf()
    {
        if (dbg)
            dwarf_object_finish(dbg, nullptr);
    }
    U32 Word(U32 at) const
    {
        return big ? (U32)bytes[at] << 24 | (U32)bytes[at + 1] << 16 | (U32)bytes[at + 2] << 8 | bytes[at + 3]
                   : (U32)bytes[at + 3] << 24 | (U32)bytes[at + 2] << 16 | (U32)bytes[at + 1] << 8 | bytes[at];
    }
    U32 Half(U32 at) const { return big ? (U32)bytes[at] << 8 | bytes[at + 1] : (U32)bytes[at + 1] << 8 | bytes[at]; }

    static void IgnoreError(Dwarf_Error, Dwarf_Ptr) {}
    static LibDwarf *Of(void *obj) { return static_cast<LibDwarf *>(obj); }
    static int SectionInfo(void *obj, Dwarf_Half index, Dwarf_Obj_Access_Section *out, int *error)
    {
        LibDwarf *l = Of(obj);
        if (index >= l->sections.size()) {
            *error = 6;
            return DW_DLV_ERROR;
        }
        const Section &s = l->sections[index];
        *out = {s.addr, s.type, s.type == 8 ? s.size : (s.offset + (U64)s.size <= l->bytes.size() ? s.size : 0),
                s.name.c_str(), s.link, s.info, s.entsize};
        return DW_DLV_OK;
    }
    static Dwarf_Endianness ByteOrder(void *obj) { return Of(obj)->big ? DW_OBJECT_MSB : DW_OBJECT_LSB; }
    static Dwarf_Small LengthSize(void *) { return 4; }
    static Dwarf_Unsigned SectionCount(void *obj) { return Of(obj)->sections.size(); }
    static int LoadSection(void *obj, Dwarf_Half index, Dwarf_Small **data, int *error)
    {
        LibDwarf *l = Of(obj);
        if (index >= l->sections.size() || l->sections[index].offset + (U64)l->sections[index].size > l->bytes.size()) {
            *error = 6;
            return DW_DLV_ERROR;
        }
        *data = l->bytes.data() + l->sections[index].offset;
        return DW_DLV_OK;
    }
};

// Calls visit(die, parentOffset, isInfo) for every entry of every unit, in section order.
void ForEachLibdwarfEntry(Dwarf_Debug dbg, const std::function<void(Dwarf_Die, U64, int)> &visit)
{
    for (int isInfo : {1, 0}) {
        Dwarf_Unsigned length = 0, typeOffset = 0, next = 0;
        Dwarf_Half version = 0, addrSize = 0, lenSize = 0, extSize = 0, unitType = 0;
        Dwarf_Off abbrev = 0;
        Dwarf_Sig8 sig {};
        while (dwarf_next_cu_header_d(dbg, isInfo, &length, &version, &abbrev, &addrSize, &lenSize, &extSize, &sig,
                                      &typeOffset, &next, &unitType, nullptr)
               == DW_DLV_OK) {
            Dwarf_Die unit = nullptr;
            if (dwarf_siblingof_b(dbg, nullptr, isInfo, &unit, nullptr) != DW_DLV_OK)
                continue;
            std::function<void(Dwarf_Die, U64)> walk = [&](Dwarf_Die die, U64 parent) {
                Dwarf_Off off = 0;
                dwarf_dieoffset(die, &off, nullptr);
                visit(die, parent, isInfo);
                Dwarf_Die child = nullptr;
                if (dwarf_child(die, &child, nullptr) == DW_DLV_OK) {
                    for (Dwarf_Die c = child; c;) {
                        walk(c, off);
                        Dwarf_Die sibling = nullptr;
                        const bool more = dwarf_siblingof_b(dbg, c, isInfo, &sibling, nullptr) == DW_DLV_OK;
                        dwarf_dealloc_die(c);
                        c = more ? sibling : nullptr;
                    }
                }
            };
            walk(unit, 0);
            dwarf_dealloc_die(unit);
        }
    }
}

// The index entry of a libdwarf entry.
U32 EntryOf(const DW_INDEX &ix, Dwarf_Die die, int isInfo)
{
    Dwarf_Off off = 0;
    dwarf_dieoffset(die, &off, nullptr);
    return _DwEntryAt(ix, off, isInfo);
}

// One attribute value as libdwarf reads it, compared with ours; a failure message or "".
std::string CompareValue(ELF_FILE *f, const DW_UNIT &u, Dwarf_Debug dbg, Dwarf_Attribute attr, Dwarf_Half form,
                         const DW_VALUE &v)
{
    const DW_SECTIONS &s = f->dwarf.index.sections;
    if (v.form != form)
        return "form " + std::to_string(v.form) + " against " + std::to_string(form);
    char *str = nullptr;
    Dwarf_Addr addr = 0;
    Dwarf_Unsigned udata = 0;
    Dwarf_Signed sdata = 0;
    Dwarf_Off ref = 0;
    Dwarf_Bool flag = 0;
    U64 ours = 0;
    I64 oursSigned = 0;
    switch (form) {
    case DW_FORM_string: case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_strx: case DW_FORM_strx1:
    case DW_FORM_strx2: case DW_FORM_strx3: case DW_FORM_strx4:
        if (dwarf_formstring(attr, &str, nullptr) != DW_DLV_OK)
            return "";
        return _DwString(s, u, v) && strcmp(_DwString(s, u, v), str) == 0 ? "" : std::string("string ") + str;
    case DW_FORM_addr: case DW_FORM_addrx: case DW_FORM_addrx1: case DW_FORM_addrx2: case DW_FORM_addrx3:
    case DW_FORM_addrx4:
        if (dwarf_formaddr(attr, &addr, nullptr) != DW_DLV_OK)
            return "";
        return _DwAddress(s, u, v, &ours) && ours == addr ? "" : "address";
    case DW_FORM_ref_addr: case DW_FORM_ref1: case DW_FORM_ref2: case DW_FORM_ref4: case DW_FORM_ref8:
    case DW_FORM_ref_udata: case DW_FORM_sec_offset:
        if (dwarf_global_formref(attr, &ref, nullptr) != DW_DLV_OK)
            return "";
        return _DwGlobalRef(u, v, &ours) && ours == ref ? "" : "reference";
    case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8: case DW_FORM_udata:
        if (dwarf_formudata(attr, &udata, nullptr) != DW_DLV_OK)
            return "";
        return _DwUData(v, &ours) && ours == udata ? "" : "unsigned data";
    case DW_FORM_sdata: case DW_FORM_implicit_const:
        if (dwarf_formsdata(attr, &sdata, nullptr) != DW_DLV_OK)
            return "";
        return _DwSData(v, &oursSigned) && oursSigned == sdata ? "" : "signed data";
    case DW_FORM_flag: case DW_FORM_flag_present:
        if (dwarf_formflag(attr, &flag, nullptr) != DW_DLV_OK)
            return "";
        return _DwFlag(v, &ours) && ours == (flag ? 1u : 0u) ? "" : "flag";
    case DW_FORM_exprloc: {
        Dwarf_Unsigned len = 0;
        Dwarf_Ptr bytes = nullptr;
        if (dwarf_formexprloc(attr, &len, &bytes, nullptr) != DW_DLV_OK)
            return "";
        return v.u == len && memcmp(v.data, bytes, len) == 0 ? "" : "expression";
    }
    case DW_FORM_block: case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: {
        Dwarf_Block *block = nullptr;
        if (dwarf_formblock(attr, &block, nullptr) != DW_DLV_OK)
            return "";
        const bool same = v.u == block->bl_len && memcmp(v.data, block->bl_data, block->bl_len) == 0;
        dwarf_dealloc(dbg, block, DW_DLA_BLOCK);
        return same ? "" : "block";
    }
    default:
        return "";
    }
}

// Calls fn for each program that was built: our reading of it and libdwarf's.
void ForEachProgram(const std::function<void(ELF_FILE *, LibDwarf &)> &fn)
{
    for (const std::string &path : Programs()) {
        SCOPED_TRACE(path);
        if (!FileExists(path))
            continue;
        ELF_FILE *f = ELF_Open(path.c_str());
        ASSERT_NE(nullptr, f);
        {
            LibDwarf ref(path);
            ASSERT_NE(nullptr, ref.dbg);
            fn(f, ref);
        }
        ELF_Close(f);
    }
}

class DwarfReader : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (ELF_FILE *f : g_elf.openFiles)
            ELF_Close(f);
    }
};

} // namespace

TEST_F(DwarfReader, EntriesAndAttributeValuesMatchLibdwarf)
{
    ForEachProgram([&](ELF_FILE *f, LibDwarf &ref) {
        const DW_INDEX &ix = f->dwarf.index;
        size_t entries = 0, attrs = 0;
        ForEachLibdwarfEntry(ref.dbg, [&](Dwarf_Die die, U64 parent, int isInfo) {
            ++entries;
            const U32 e = EntryOf(ix, die, isInfo);
            ASSERT_NE(DW_NO_ENTRY, e);
            Dwarf_Half tag = 0;
            dwarf_tag(die, &tag, nullptr);
            EXPECT_EQ(tag, ix.tags[e]);
            const U32 p = ix.Parent(e);
            EXPECT_EQ(parent, p == DW_NO_ENTRY ? 0u : ix.offsets[p]);
            char *name = nullptr;
            const bool named = dwarf_diename(die, &name, nullptr) == DW_DLV_OK;
            EXPECT_EQ(named, _DwEntryName(ix, e) != nullptr);
            if (named && _DwEntryName(ix, e)) {
                EXPECT_STREQ(name, _DwEntryName(ix, e));
            }
            Dwarf_Attribute *list = nullptr;
            Dwarf_Signed count = 0;
            if (dwarf_attrlist(die, &list, &count, nullptr) != DW_DLV_OK)
                return;
            const DW_UNIT *u = _DwUnitOfEntry(ix, e);
            ASSERT_NE(nullptr, u);
            for (Dwarf_Signed i = 0; i < count; ++i) {
                Dwarf_Half num = 0, form = 0;
                dwarf_whatattr(list[i], &num, nullptr);
                dwarf_whatform(list[i], &form, nullptr);
                DW_VALUE v;
                EXPECT_TRUE(_DwEntryAttr(ix, e, num, &v)) << "attribute " << num;
                EXPECT_TRUE(_DwEntryHasAttr(ix, e, num));
                EXPECT_EQ("", CompareValue(f, *u, ref.dbg, list[i], form, v)) << "attribute " << num << " of entry 0x"
                                                                                << std::hex << ix.offsets[e];
                dwarf_dealloc_attribute(list[i]);
                ++attrs;
            }
            dwarf_dealloc(ref.dbg, list, DW_DLA_LIST);
        });
        EXPECT_EQ(entries, (size_t)ix.EntryCount());
        EXPECT_GT(attrs, entries);
    });
}

// The program database takes the rows once; the module then frees its copy
// and reads a unit's rows again when asked, which must give the same rows.
TEST_F(DwarfReader, LineRowsReadAgainAfterTheirReleaseAreTheSame)
{
    ForEachProgram([&](ELF_FILE *f, LibDwarf &) {
        const DW_INDEX &ix = f->dwarf.index;
        const U32 count = _DwRowCount(ix);
        ASSERT_GT(count, 0u);
        std::vector<std::pair<U32, DW_LINE_ROW>> before;
        for (U32 i = 0; i < count; ++i) {
            U32 unit = 0;
            const DW_LINE_ROW *r = _DwRow(ix, i, &unit);
            ASSERT_NE(nullptr, r);
            before.emplace_back(unit, *r);
        }
        _DwReleaseLineRows(ix);
        for (U32 u = 0; u < ix.infoUnitCount; ++u)
            EXPECT_EQ(0u, ix.lineTables[u].rows.capacity()) << "unit " << u;
        EXPECT_EQ(count, _DwRowCount(ix));
        // Backwards, so that a unit comes back at its last row first.
        for (U32 i = count; i-- > 0;) {
            U32 unit = ~0u;
            const DW_LINE_ROW *r = _DwRow(ix, i, &unit);
            ASSERT_NE(nullptr, r) << "row " << i;
            EXPECT_EQ(before[i].first, unit) << "row " << i;
            EXPECT_EQ(0, std::memcmp(&before[i].second, r, sizeof *r)) << "row " << i;
        }
        EXPECT_EQ(nullptr, _DwRow(ix, count, nullptr));
    });
}

TEST_F(DwarfReader, LineTablesAndFilePathsMatchLibdwarf)
{
    size_t drives = 0;
    ForEachProgram([&](ELF_FILE *f, LibDwarf &ref) {
        const DW_INDEX &ix = f->dwarf.index;
        ForEachLibdwarfEntry(ref.dbg, [&](Dwarf_Die die, U64 parent, int isInfo) {
            if (parent != 0 || !isInfo)
                return;   // unit entries of .debug_info only
            const DW_UNIT *u = _DwUnitOfEntry(ix, EntryOf(ix, die, isInfo));
            ASSERT_NE(nullptr, u);
            const DW_LINE_TABLE &table = ix.lineTables[(size_t)(u - ix.units.data())];
            char **names = nullptr;
            Dwarf_Signed count = 0;
            std::vector<std::string> files;
            if (dwarf_srcfiles(die, &names, &count, nullptr) == DW_DLV_OK) {
                for (Dwarf_Signed i = 0; i < count; ++i) {
                    files.push_back(names[i]);
                    drives += files.back().rfind("C:", 0) == 0;
                    dwarf_dealloc(ref.dbg, names[i], DW_DLA_STRING);
                }
                dwarf_dealloc(ref.dbg, names, DW_DLA_LIST);
            }
            EXPECT_EQ(files, table.fileNames);
            Dwarf_Unsigned version = 0;
            Dwarf_Small tables = 0;
            Dwarf_Line_Context ctx = nullptr;
            if (dwarf_srclines_b(die, &version, &tables, &ctx, nullptr) != DW_DLV_OK) {
                EXPECT_TRUE(table.rows.empty());
                return;
            }
            Dwarf_Line *lines = nullptr;
            Dwarf_Signed rows = 0;
            dwarf_srclines_from_linecontext(ctx, &lines, &rows, nullptr);
            ASSERT_EQ((size_t)rows, table.rows.size());
            for (Dwarf_Signed i = 0; i < rows; ++i) {
                const DW_LINE_ROW &r = table.rows[i];
                Dwarf_Addr addr = 0;
                Dwarf_Unsigned line = 0, column = 0, fileNo = 0;
                Dwarf_Bool end = 0;
                dwarf_lineaddr(lines[i], &addr, nullptr);
                dwarf_lineno(lines[i], &line, nullptr);
                dwarf_lineoff_b(lines[i], &column, nullptr);
                dwarf_line_srcfileno(lines[i], &fileNo, nullptr);
                dwarf_lineendsequence(lines[i], &end, nullptr);
                EXPECT_EQ((U32)addr, r.addr) << i;
                EXPECT_EQ((U32)line, r.line) << i;
                EXPECT_EQ((U32)column, r.column) << i;
                EXPECT_EQ((U32)fileNo, r.file & DW_ROW_FILE_MASK) << i;
                EXPECT_EQ(end != 0, (r.file & DW_ROW_END_SEQUENCE) != 0) << i;
                char *src = nullptr;
                if (dwarf_linesrc(lines[i], &src, nullptr) == DW_DLV_OK) {
                    ASSERT_NE(nullptr, table.FileName(r.file & DW_ROW_FILE_MASK)) << i;
                    EXPECT_STREQ(src, table.FileName(r.file & DW_ROW_FILE_MASK)) << i;
                    dwarf_dealloc(ref.dbg, src, DW_DLA_STRING);
                }
            }
            dwarf_srclines_dealloc_b(ctx);
        });
    });
    EXPECT_GT(drives, 0u) << "the drive-letter fixtures were not read";
}

namespace {

// The entry's own ranges as libdwarf gives them: DW_AT_ranges (rnglists from
// DWARF 5, .debug_ranges from the unit's base before), else low and high pc.
bool LibdwarfRanges(Dwarf_Debug dbg, Dwarf_Die die, U64 unitBase, std::vector<std::pair<U32, U32>> *out)
{
    Dwarf_Half version = 0, offsetSize = 0;
    dwarf_get_version_of_die(die, &version, &offsetSize);
    Dwarf_Attribute attr = nullptr;
    if (dwarf_attr(die, DW_AT_ranges, &attr, nullptr) == DW_DLV_OK) {
        Dwarf_Half form = 0;
        dwarf_whatform(attr, &form, nullptr);
        Dwarf_Unsigned value = 0;
        Dwarf_Off off = 0;
        if (dwarf_formudata(attr, &value, nullptr) != DW_DLV_OK && dwarf_global_formref(attr, &off, nullptr) == DW_DLV_OK)
            value = off;
        if (version >= 5 || form == DW_FORM_rnglistx) {
            Dwarf_Rnglists_Head head = nullptr;
            Dwarf_Unsigned count = 0, global = 0;
            if (dwarf_rnglists_get_rle_head(attr, form, value, &head, &count, &global, nullptr) == DW_DLV_OK) {
                for (Dwarf_Unsigned i = 0; i < count; ++i) {
                    unsigned len = 0, code = 0;
                    Dwarf_Unsigned raw1 = 0, raw2 = 0, start = 0, end = 0;
                    Dwarf_Bool unavailable = 0;
                    if (dwarf_get_rnglists_entry_fields_a(head, i, &len, &code, &raw1, &raw2, &unavailable, &start, &end,
                                                          nullptr)
                            == DW_DLV_OK
                        && code != DW_RLE_end_of_list && code != DW_RLE_base_address && code != DW_RLE_base_addressx)
                        out->push_back({(U32)start, (U32)end});
                }
                dwarf_dealloc_rnglists_head(head);
            }
        } else {
            Dwarf_Ranges *list = nullptr;
            Dwarf_Signed count = 0;
            Dwarf_Unsigned bytes = 0;
            if (dwarf_get_ranges_a(dbg, value, die, &list, &count, &bytes, nullptr) == DW_DLV_OK) {
                U32 base = (U32)unitBase;
                for (Dwarf_Signed i = 0; i < count; ++i) {
                    if (list[i].dwr_type == DW_RANGES_ADDRESS_SELECTION)
                        base = (U32)list[i].dwr_addr2;
                    else if (list[i].dwr_type == DW_RANGES_ENTRY)
                        out->push_back({base + (U32)list[i].dwr_addr1, base + (U32)list[i].dwr_addr2});
                }
                dwarf_ranges_dealloc(dbg, list, count);
            }
        }
        dwarf_dealloc_attribute(attr);
        return true;
    }
    Dwarf_Addr low = 0, high = 0;
    Dwarf_Half highForm = 0;
    enum Dwarf_Form_Class highClass = DW_FORM_CLASS_UNKNOWN;
    if (dwarf_lowpc(die, &low, nullptr) != DW_DLV_OK
        || dwarf_highpc_b(die, &high, &highForm, &highClass, nullptr) != DW_DLV_OK)
        return false;
    out->push_back({(U32)low, highClass == DW_FORM_CLASS_CONSTANT ? (U32)(low + high) : (U32)high});
    return true;
}

} // namespace

TEST_F(DwarfReader, RangesOfEntriesMatchLibdwarf)
{
    size_t lists = 0;
    ForEachProgram([&](ELF_FILE *f, LibDwarf &ref) {
        const DW_INDEX &ix = f->dwarf.index;
        ForEachLibdwarfEntry(ref.dbg, [&](Dwarf_Die die, U64, int isInfo) {
            const U32 e = EntryOf(ix, die, isInfo);
            if (!_DwHasFlag(ix, e, DWE_RANGES) && !(_DwHasFlag(ix, e, DWE_LOW_PC) && _DwHasFlag(ix, e, DWE_HIGH_PC)))
                return;
            const DW_UNIT *u = _DwUnitOfEntry(ix, e);
            std::vector<std::pair<U32, U32>> expected;
            if (!LibdwarfRanges(ref.dbg, die, u->hasLowPc ? u->lowPc : 0, &expected))
                return;
            lists += _DwHasFlag(ix, e, DWE_RANGES);
            std::vector<ELF_ADDR_RANGE> got;
            ASSERT_EQ(0, _CreateDieAddrRanges(_GetDieOfEntry(f, e), &got)) << std::hex << ix.offsets[e];
            std::vector<std::pair<U32, U32>> ours;
            for (const ELF_ADDR_RANGE &r : got)
                ours.push_back({(U32)r.start, (U32)r.end});
            // Our list leaves out empty and inverted ranges, as the module always did.
            std::vector<std::pair<U32, U32>> kept;
            for (const auto &r : expected)
                if (r.second >= r.first && r.second != 0)
                    kept.push_back(r);
            if (!_DwHasFlag(ix, e, DWE_RANGES))
                kept = expected;
            EXPECT_EQ(kept, ours) << "entry 0x" << std::hex << ix.offsets[e];
        });
    });
    EXPECT_GT(lists, 10u) << "no range lists were compared";
}

// The loader's threads make entry records side by side. Eight threads asking
// for every entry's record at once, each from its own starting point, must
// all get one record per entry, complete (its fields the index's), and the
// table must count exactly one record per entry: two threads that both made
// an entry's record, or one handed a record still being made, show.
TEST_F(DwarfReader, RecordsMadeByManyThreadsAtOnceAreOnePerEntry)
{
    size_t compared = 0;
    ForEachProgram([&](ELF_FILE *f, LibDwarf &) {
        const DW_INDEX &ix = f->dwarf.index;
        const U32 n = ix.EntryCount();
        constexpr U32 kThreads = 8;
        std::vector<std::vector<ELF_DIE *>> got(kThreads, std::vector<ELF_DIE *>(n));
        std::atomic<U32> ready {0};
        std::vector<std::thread> threads;
        for (U32 t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                }
                for (U32 k = 0; k < n; ++k) {
                    const U32 e = (k + t * (n / kThreads)) % n;
                    ELF_DIE *d = _GetDieOfEntry(f, e);
                    // Read at once: a record handed over before it is complete shows here.
                    got[t][e] = d && d->entry == e && d->offset == ix.offsets[e] && d->tag == ix.tags[e] && d->file == f
                                    ? d : nullptr;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        std::set<ELF_DIE *> distinct;
        for (U32 e = 0; e < n; ++e) {
            ASSERT_NE(nullptr, got[0][e]) << "entry " << e;
            for (U32 t = 1; t < kThreads; ++t)
                ASSERT_EQ(got[0][e], got[t][e]) << "entry " << e << ", thread " << t;
            distinct.insert(got[0][e]);
        }
        EXPECT_EQ(size_t(n), distinct.size());
        EXPECT_EQ(n, f->dwarf.entries.count);
        compared += n;
    });
    EXPECT_GT(compared, 1000u);
}

// A symbol's ranges are read from the index alone where it keeps the pc
// values that apply (the load reads every inline expansion so): for every
// entry, what they give must be what the entry's record reads, including pc
// values taken from an abstract origin and high pcs given as an offset.
TEST_F(DwarfReader, RangesFromTheIndexAgreeWithTheEntryRecords)
{
    size_t fromIndex = 0, offsets = 0;
    ForEachProgram([&](ELF_FILE *f, LibDwarf &) {
        const DW_INDEX &ix = f->dwarf.index;
        for (U32 e = 0; e < ix.EntryCount(); ++e) {
            const ELF_SYM_HANDLE h = _GetDwarfSymHandleOfId(f, _MakeSymID(ix.offsets[e], _DwEntryIsInfo(ix, e)));
            ASSERT_NE(0u, h);
            // Asked first: a record made by the reading below must not be what answers here.
            const bool recorded = std::atomic_ref<U32>(f->dwarf.entries.recordOf[e]).load() != 0;
            std::vector<std::pair<U32, U32>> got;
            _GetSymbolAddrRanges(h, &got);
            fromIndex += !recorded && std::atomic_ref<U32>(f->dwarf.entries.recordOf[e]).load() == 0 && !got.empty();
            std::vector<ELF_ADDR_RANGE> ranges;
            std::vector<std::pair<U32, U32>> expected;
            if (_CreateDieAddrRanges(_GetDieOfEntry(f, e), &ranges) == 0)
                for (const ELF_ADDR_RANGE &r : ranges)
                    expected.push_back({(U32)r.start, (U32)r.end});
            const DW_PC *pc = _DwEntryPc(ix, e);
            offsets += pc && pc->highKind == DW_PC_DATA && !got.empty();
            EXPECT_EQ(expected, got) << "entry 0x" << std::hex << ix.offsets[e];
        }
    });
    EXPECT_GT(fromIndex, 100u) << "the index answered for no entry";
    EXPECT_GT(offsets, 10u) << "no high pc given as an offset was compared";
}

// The parse decides which variables inside functions are globals (statics) by
// a summary of their location; the evaluator over libdwarf must agree.
TEST_F(DwarfReader, LocationSummaryAgreesWithTheEvaluator)
{
    size_t compared = 0, fixed = 0;
    ForEachProgram([&](ELF_FILE *f, LibDwarf &) {
        const DW_INDEX &ix = f->dwarf.index;
        for (U32 e = 0; e < ix.EntryCount(); ++e) {
            if (ix.tags[e] != DW_TAG_variable || !_DwHasFlag(ix, e, DWE_LOCATION_ATTR))
                continue;
            const int kind = _GetDieLocation(_GetDieOfEntry(f, e), 0, DW_AT_location).kind;
            const bool constMem = kind == SYM_LOC_MEM || kind == SYM_LOC_MEM_OFF;
            EXPECT_EQ(constMem, _DwHasFlag(ix, e, DWE_CONST_MEM)) << "variable 0x" << std::hex << ix.offsets[e];
            ++compared;
            fixed += constMem;
        }
    });
    EXPECT_GT(compared, 50u);
    EXPECT_GT(fixed, 10u);
}

namespace {

std::vector<U8> ImageOf(const std::string &path)
{
    std::vector<U8> bytes;
    FILE *in = fopen(path.c_str(), "rb");
    U8 buf[65536];
    for (size_t n; in && (n = fread(buf, 1, sizeof buf, in)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    if (in)
        fclose(in);
    return bytes;
}

// File offset and size of a section, read from the module.
std::pair<U32, U32> SectionAt(const std::vector<U8> &image, const char *name)
{
    ELF_FILE *f = ELF_OpenImage(image.data(), image.size());
    const int i = f ? ELF_FindSection(f, name) : -1;
    const std::pair<U32, U32> at = i >= 0 ? std::make_pair(ELF_GetSectionOffset(f, i), ELF_GetSectionSize(f, i))
                                          : std::make_pair(0u, 0u);
    ELF_Close(f);
    return at;
}

void Put32(std::vector<U8> &image, U32 at, U32 value)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = (U8)(value >> (8 * i));
}

} // namespace

// Damaged debug information opens with a warning and gives what can still be
// read; nothing crashes, hangs or reads outside the file.
TEST_F(DwarfReader, DamagedDebugInformationIsReportedAndSkipped)
{
    const std::string path = SamplePath("demo_rv32_O2");
    if (!FileExists(path))
        GTEST_SKIP() << "sample not built";
    const std::vector<U8> good = ImageOf(path);
    const auto info = SectionAt(good, ".debug_info"), abbrev = SectionAt(good, ".debug_abbrev"),
               line = SectionAt(good, ".debug_line");
    ASSERT_TRUE(info.second && abbrev.second && line.second);
    ELF_FILE *f = ELF_OpenImage(good.data(), good.size());
    ASSERT_NE(nullptr, f);
    const int units = ELF_GetNumCompUnits(f), rows = ELF_GetNumLineRows();
    ELF_Close(f);
    struct Case {
        const char *name;
        std::function<void(std::vector<U8> &)> damage;
        const char *warning;   // part of the expected message
        int units;             // compilation units still listed; -1: any
        bool fewerRows;
    };
    const Case cases[] = {
        {"first unit longer than .debug_info", [&](std::vector<U8> &m) { Put32(m, info.first, 0x7FFFFFF0); },
         "unreadable unit header in .debug_info", 0, true},
        {"first unit of version 6", [&](std::vector<U8> &m) { m[info.first + 4] = 6; },
         "unreadable unit header in .debug_info", 0, true},
        {"unknown abbreviation code at the first entry", [&](std::vector<U8> &m) { m[info.first + 12] = 0x7F; },
         "unknown abbreviation code", units - 1, true},
        {"unknown form in the first abbreviation", [&](std::vector<U8> &m) { m[abbrev.first + 4] = 0x7F; },
         "an entry cannot be read", -1, false},
        {"line table header longer than .debug_line", [&](std::vector<U8> &m) { Put32(m, line.first + 8, 0x7FFFFFF0); },
         nullptr, units, true},
        {"line table cut after its header", [&](std::vector<U8> &m) { Put32(m, line.first, 40); }, nullptr, units, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<U8> bad = good;
        c.damage(bad);
        MessageCapture cap;
        f = ELF_OpenImage(bad.data(), bad.size());
        ASSERT_NE(nullptr, f);
        if (c.warning) {
            bool warned = false;
            for (const std::string &t : cap.texts)
                warned |= t.find(c.warning) != std::string::npos;
            EXPECT_TRUE(warned);
        }
        if (c.units >= 0) {
            EXPECT_EQ(c.units, ELF_GetNumCompUnits(f));
        }
        if (c.fewerRows) {
            EXPECT_LT(ELF_GetNumLineRows(), rows);
        }
        ReadEverything(f);
        ELF_Close(f);
    }
}

// Every byte of the debug sections of a small program replaced in turn: each
// image opens or fails cleanly and everything it offers can be read.
TEST_F(DwarfReader, EveryDamagedByteOfSmallDebugSections)
{
    const std::string path = FixturePath("tiny_little.elf");
    if (!FileExists(path))
        GTEST_SKIP() << "tiny fixtures not built";
    const std::vector<U8> good = ImageOf(path);
    size_t opened = 0;
    for (const char *section : {".debug_info", ".debug_abbrev", ".debug_line", ".debug_loclists", ".debug_rnglists"}) {
        const auto [at, size] = SectionAt(good, section);
        for (U32 i = at; i < at + size; ++i) {
            for (U8 value : {(U8)0x00, (U8)0xFF, (U8)(good[i] ^ 0x80)}) {
                std::vector<U8> bad = good;
                bad[i] = value;
                MessageCapture quiet;
                ELF_FILE *f = ELF_OpenImage(bad.data(), bad.size());
                if (!f)
                    continue;
                ++opened;
                ReadEverything(f);
                ELF_Close(f);
            }
        }
    }
    EXPECT_GT(opened, 1000u);
}

// Images the ELF open fuzz target found to crash the reader, kept as they
// were found: each opens or fails cleanly and everything it offers can be
// read (function_type_cycle.elf: a function type whose parameter's type leads
// back to it, which made the type name's text recurse without end).
TEST_F(DwarfReader, ImagesThatOnceCrashedTheReaderAreReadWhole)
{
    const QDir dir(QStringLiteral(TAVIX_FUZZ_FOUND_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.elf")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << TAVIX_FUZZ_FOUND_DIR;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<U8> image = ImageOf(dir.filePath(name).toStdString());
        ASSERT_FALSE(image.empty());
        MessageCapture quiet;
        ELF_FILE *f = ELF_OpenImage(image.data(), image.size());
        if (!f)
            continue;
        ReadEverything(f);
        ELF_Close(f);
    }
}

// A location list that runs past its section (an entry's expression length
// reaches beyond it): libdwarf 20210528 would read outside the section, so the
// list is checked first and reads as no location.
TEST_F(DwarfReader, LocationListRunningPastItsSectionReadsAsNone)
{
    const std::string path = SamplePath("demo_rv32_O2");
    if (!FileExists(path))
        GTEST_SKIP() << "sample not built";
    std::vector<U8> image = ImageOf(path);
    const auto lists = SectionAt(image, ".debug_loclists");
    ASSERT_GT(lists.second, 0u);
    // The first variable or parameter whose location is a list (DW_FORM_sec_offset), and that list's offset.
    ELF_FILE *f = ELF_OpenImage(image.data(), image.size());
    ASSERT_NE(nullptr, f);
    const DW_INDEX &ix = f->dwarf.index;
    U32 entry = DW_NO_ENTRY;
    U64 listAt = 0;
    for (U32 e = 0; e < ix.infoEntryCount && entry == DW_NO_ENTRY; ++e) {
        DW_VALUE v;
        if ((ix.tags[e] == DW_TAG_variable || ix.tags[e] == DW_TAG_formal_parameter)
            && _DwEntryAttr(ix, e, DW_AT_location, &v) && v.form == DW_FORM_sec_offset) {
            entry = e;
            listAt = v.u;
        }
    }
    ASSERT_NE(DW_NO_ENTRY, entry) << "no location list in the sample";
    ASSERT_LT(listAt + 7, (U64)lists.second);
    const U32 offset = ix.offsets[entry];
    EXPECT_NE(SYM_LOC_NONE, _GetDieLocation(_GetDieOfEntry(f, entry), 0, DW_AT_location).kind);
    ELF_Close(f);
    // DW_LLE_offset_pair 0..0x10 with an expression of 2^28 - 1 bytes.
    const U8 entryBytes[] = {DW_LLE_offset_pair, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0x7F};
    std::copy(std::begin(entryBytes), std::end(entryBytes), image.begin() + lists.first + listAt);
    f = ELF_OpenImage(image.data(), image.size());
    ASSERT_NE(nullptr, f);
    ELF_DIE *die = _FindDie(f, offset, 1);
    ASSERT_NE(nullptr, die);
    EXPECT_EQ(SYM_LOC_NONE, _GetDieLocation(die, 0, DW_AT_location).kind);
    EXPECT_EQ(SYM_LOC_NONE, _GetDieLocation(die, 0x08000004, DW_AT_location).kind);
    ELF_Close(f);
}

// Units whose abbreviation tables lie at different offsets share one table
// when the tables are alike; tables that differ in one attribute's form, or
// only in an implicit constant, each decode their own units.
TEST(DwarfIndexTables, AlikeAbbreviationTablesAreSharedAndOthersKept)
{
    // A unit entry with children and a variable named "v" with a byte size
    // of the given form (and implicit constant, or data1 value in the entry).
    struct CASE {
        const char *what;
        U8 form;
        U8 value;
        int sharesWith;   // the case whose table this one's must be; -1 its own
    };
    const std::vector<CASE> cases = {
        {"implicit constant 4", DW_FORM_implicit_const, 4, -1},
        {"implicit constant 8", DW_FORM_implicit_const, 8, -1},
        {"one data byte", DW_FORM_data1, 6, -1},
        {"implicit constant 4 again", DW_FORM_implicit_const, 4, 0},
        {"one data byte again, another value", DW_FORM_data1, 9, 2},
    };
    std::vector<U8> abbrev, info;
    for (const CASE &c : cases) {
        const U32 tableAt = (U32)abbrev.size();
        abbrev.insert(abbrev.end(), {1, DW_TAG_compile_unit, 1, DW_AT_name, DW_FORM_string, 0, 0});
        abbrev.insert(abbrev.end(), {2, DW_TAG_variable, 0, DW_AT_name, DW_FORM_string, DW_AT_byte_size, c.form});
        if (c.form == DW_FORM_implicit_const)
            abbrev.push_back(c.value);   // a small SLEB128
        abbrev.insert(abbrev.end(), {0, 0, 0});
        std::vector<U8> entries = {1, 'u', 0, 2, 'v', 0};
        if (c.form == DW_FORM_data1)
            entries.push_back(c.value);
        entries.push_back(0);
        const U32 length = 2 + 1 + 1 + 4 + (U32)entries.size();
        for (int i = 0; i < 4; ++i)
            info.push_back(U8(length >> (8 * i)));
        info.insert(info.end(), {5, 0, DW_UT_compile, 4});
        for (int i = 0; i < 4; ++i)
            info.push_back(U8(tableAt >> (8 * i)));
        info.insert(info.end(), entries.begin(), entries.end());
    }
    DW_INDEX index;
    index.sections.info = {info.data(), info.size()};
    index.sections.abbrev = {abbrev.data(), abbrev.size()};
    ASSERT_TRUE(_DwBuildIndex(&index, nullptr));
    ASSERT_EQ(cases.size(), index.units.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const DW_UNIT &u = index.units[i];
        ASSERT_EQ(2u, u.entryCount);
        const U32 var = u.firstEntry + 1;
        EXPECT_STREQ("v", _DwEntryName(index, var));
        DW_VALUE v;
        U64 size = 0;
        ASSERT_TRUE(_DwEntryAttr(index, var, DW_AT_byte_size, &v));
        ASSERT_TRUE(_DwUnsignedNumber(index.sections, u, v, &size));
        EXPECT_EQ(cases[i].value, size);
        const size_t owner = cases[i].sharesWith < 0 ? i : (size_t)cases[i].sharesWith;
        for (size_t j = 0; j < i; ++j)
            EXPECT_EQ(j == owner, index.units[j].abbrevs == u.abbrevs) << "beside " << cases[j].what;
    }
}

// An entry's parent is kept as its distance back: a unit whose entry has
// more children than that field counts still gives every child its parent,
// its siblings and the subtrees of those far from the unit's entry.
TEST(DwarfIndexTables, ParentsFarBackAreKept)
{
    // A small unit (a unit entry and a variable), then a unit entry with
    // 70,000 variables without attributes, then a structure with a member and
    // a last variable, the unit's children ending.
    constexpr U32 kVars = 70000;
    const std::vector<U8> abbrev = {1, DW_TAG_compile_unit, 1, 0, 0, 2, DW_TAG_variable, 0, 0, 0,
                                    3, DW_TAG_structure_type, 1, 0, 0, 4, DW_TAG_member, 0, 0, 0, 0};
    std::vector<U8> large = {1};
    large.insert(large.end(), kVars, 2);
    large.insert(large.end(), {3, 4, 0, 2, 0});
    std::vector<U8> info;
    for (const std::vector<U8> &entries : {std::vector<U8> {1, 2, 0}, large}) {
        const U32 length = 2 + 1 + 1 + 4 + (U32)entries.size();
        for (int i = 0; i < 4; ++i)
            info.push_back(U8(length >> (8 * i)));
        info.insert(info.end(), {5, 0, DW_UT_compile, 4, 0, 0, 0, 0});
        info.insert(info.end(), entries.begin(), entries.end());
    }
    DW_INDEX index;
    index.sections.info = {info.data(), info.size()};
    index.sections.abbrev = {abbrev.data(), abbrev.size()};
    ASSERT_TRUE(_DwBuildIndex(&index, nullptr));
    const U32 unit = 2, structure = unit + kVars + 1, member = structure + 1, last = member + 1;
    ASSERT_EQ(last + 1, index.EntryCount());
    EXPECT_EQ(0u, index.Parent(1));
    struct PROBE {
        U32 entry, parent, firstChild, nextSibling;
    };
    for (const PROBE &p : std::vector<PROBE> {
             {unit, DW_NO_ENTRY, unit + 1, DW_NO_ENTRY},
             {unit + 1, unit, DW_NO_ENTRY, unit + 2},
             {unit + DW_FAR_PARENT - 1, unit, DW_NO_ENTRY, unit + DW_FAR_PARENT},
             {unit + DW_FAR_PARENT, unit, DW_NO_ENTRY, unit + DW_FAR_PARENT + 1},
             {unit + DW_FAR_PARENT + 1, unit, DW_NO_ENTRY, unit + DW_FAR_PARENT + 2},
             {unit + kVars, unit, DW_NO_ENTRY, structure},
             {structure, unit, member, last},
             {member, structure, DW_NO_ENTRY, DW_NO_ENTRY},
             {last, unit, DW_NO_ENTRY, DW_NO_ENTRY},
         }) {
        SCOPED_TRACE(p.entry);
        EXPECT_EQ(p.parent, index.Parent(p.entry));
        EXPECT_EQ(p.firstChild, _DwFirstChild(index, p.entry));
        EXPECT_EQ(p.nextSibling, _DwNextSibling(index, p.entry));
    }
    for (U32 e = unit + 1; e <= unit + kVars; ++e)
        ASSERT_EQ(unit, index.Parent(e)) << e;
}
