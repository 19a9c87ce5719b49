// The entry index: unit headers read in order, abbreviations and units read in parallel, lookups by offset.
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/ParallelTasks_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

constexpr U32 kPageShift = 8;

// A unit's lists, in the scan's arena (see _DwBuildIndex).
template <typename T>
using SCAN_LIST = std::vector<T, ELF_ARENA_ALLOCATOR<T>>;

// What one worker reads of one unit: its entries (parents as positions in the
// unit), the references, the line table and a message when the unit breaks off.
struct UnitScan {
    SCAN_LIST<U32> offsets, parents;
    SCAN_LIST<U16> tags;
    SCAN_LIST<U32> flags;
    SCAN_LIST<DW_REF> specs, origins, extensions;
    std::vector<DW_REF> farParents;   // filled when the unit's entries go into the index
    SCAN_LIST<DW_PC> pcs;
    std::string warning;
    bool locList = false;   // a variable or parameter has a location list

    explicit UnitScan(const std::shared_ptr<CBlockArena> &arena = {})
        : offsets(ELF_ARENA_ALLOCATOR<U32>(arena)), parents(ELF_ARENA_ALLOCATOR<U32>(arena)),
          tags(ELF_ARENA_ALLOCATOR<U16>(arena)), flags(ELF_ARENA_ALLOCATOR<U32>(arena)),
          specs(ELF_ARENA_ALLOCATOR<DW_REF>(arena)), origins(ELF_ARENA_ALLOCATOR<DW_REF>(arena)),
          extensions(ELF_ARENA_ALLOCATOR<DW_REF>(arena)), pcs(ELF_ARENA_ALLOCATOR<DW_PC>(arena))
    {
    }
};

bool IsDataForm(U16 f)
{
    return f == DW_FORM_data1 || f == DW_FORM_data2 || f == DW_FORM_data4 || f == DW_FORM_data8
        || f == DW_FORM_udata || f == DW_FORM_sdata || f == DW_FORM_implicit_const;
}

// DWARF 5 and the GNU split-DWARF forms name the address by its index in .debug_addr.
bool IsAddrOp(U8 op)
{
    return op == DW_OP_addr || op == DW_OP_addrx || op == DW_OP_GNU_addr_index;
}

// Reads every entry of the unit's tree, in section order, into the scan.
void ScanUnit(const DW_SECTIONS &s, const DW_UNIT &u, UnitScan *out)
{
    const DW_SECTION &sec = _DwUnitSection(s, u);
    DW_CURSOR c(sec, u.dieOffset, s.big);
    c.end = sec.data + u.end;
    std::vector<U32> open;   // positions of the open ancestors
    const U32 reserve = (u.end - u.dieOffset) / 12;
    out->offsets.reserve(reserve);
    out->parents.reserve(reserve);
    out->tags.reserve(reserve);
    out->flags.reserve(reserve);
    while (c.p < c.end) {
        const U32 offset = (U32)c.Offset();
        const U64 code = c.Uleb();
        if (!c.ok)
            break;
        if (code == 0) {
            if (open.empty())
                break;
            open.pop_back();
            if (open.empty())
                break;   // the unit entry's children end: nothing after it belongs to the tree
            continue;
        }
        const DW_ABBREV *a = u.abbrevs->Find(code);
        if (!a) {
            out->warning = "unknown abbreviation code";
            break;
        }
        const U32 pos = (U32)out->offsets.size();
        U32 flags = a->hasChildren ? (U32)DWE_CHILDREN : 0u;
        DW_PC pc {pos, DW_PC_NONE, DW_PC_NONE, 0, 0};
        U64 byteSize = 0, bitSize = 0;
        bool haveByteSize = false, haveBitSize = false;
        for (U32 i = 0; i < a->specCount && c.ok; ++i) {
            const DW_ATTR_SPEC &field = u.abbrevs->specs[a->firstSpec + i];
            switch (field.name) {
            case DW_AT_name: case DW_AT_declaration: case DW_AT_artificial: case DW_AT_byte_size:
            case DW_AT_bit_size: case DW_AT_specification: case DW_AT_abstract_origin: case DW_AT_extension:
            case DW_AT_main_subprogram: case DW_AT_location: case DW_AT_low_pc: case DW_AT_high_pc:
                break;
            case DW_AT_ranges:
                flags |= DWE_RANGES;
                [[fallthrough]];
            default:
                if (!_DwSkipValue(c, u, field.form))
                    c.ok = false;
                continue;
            }
            DW_VALUE v;
            if (!_DwReadValue(c, u, field.form, u.abbrevs->ImplicitConst(field), &v)) {
                c.ok = false;
                break;
            }
            U64 x = 0;
            switch (field.name) {
            case DW_AT_name:
                if (_DwString(s, u, v))
                    flags |= DWE_NAME;
                break;
            case DW_AT_declaration:
                flags |= DWE_DECL_ATTR;
                if (_DwNumber(s, u, v, &x) && x)
                    flags |= DWE_DECL;
                break;
            case DW_AT_artificial:
                flags |= DWE_ARTIFICIAL_ATTR;
                if (_DwNumber(s, u, v, &x) && x)
                    flags |= DWE_ARTIFICIAL;
                break;
            case DW_AT_byte_size: haveByteSize = _DwUnsignedNumber(s, u, v, &byteSize); break;
            case DW_AT_bit_size: haveBitSize = _DwUnsignedNumber(s, u, v, &bitSize); break;
            case DW_AT_specification:
                flags |= DWE_SPECIFICATION;
                if (_DwNumber(s, u, v, &x) && x && x <= 0xFFFFFFFFu)
                    out->specs.push_back({pos, (U32)x});
                break;
            case DW_AT_abstract_origin:
                flags |= DWE_ORIGIN;
                if (_DwNumber(s, u, v, &x) && x && x <= 0xFFFFFFFFu)
                    out->origins.push_back({pos, (U32)x});
                break;
            case DW_AT_low_pc: case DW_AT_high_pc: {
                const bool low = field.name == DW_AT_low_pc;
                flags |= low ? DWE_LOW_PC : DWE_HIGH_PC;
                U8 &kind = low ? pc.lowKind : pc.highKind;
                U64 &value = low ? pc.low : pc.high;
                if (_DwAddress(s, u, v, &x)) {
                    kind = DW_PC_ADDR;
                    value = x;
                } else if (IsDataForm(v.form) && _DwUData(v, &x)) {
                    kind = DW_PC_DATA;
                    value = x;
                }
                break;
            }
            case DW_AT_extension:
                if (_DwNumber(s, u, v, &x) && x) {
                    flags |= DWE_EXTENSION;
                    out->extensions.push_back({pos, (U32)x});
                }
                break;
            case DW_AT_main_subprogram: flags |= DWE_MAIN; break;
            case DW_AT_location:
                if ((a->tag == DW_TAG_variable || a->tag == DW_TAG_formal_parameter) && !_DwIsBlockForm(v.form))
                    out->locList = true;
                if (a->tag == DW_TAG_variable) {
                    flags |= DWE_LOCATION_ATTR;
                    DW_LOC_SUMMARY loc;
                    if (_DwSummariseLocation(s, u, v, DW_AT_location, &loc)
                        && IsAddrOp(loc.firstOp) && loc.lastOp != DW_OP_stack_value)
                        flags |= DWE_CONST_MEM;
                }
                break;
            default:
                break;
            }
        }
        if (!c.ok) {
            out->warning = "an entry cannot be read (cut, or a form the reader does not know)";
            break;
        }
        if (flags & (DWE_LOW_PC | DWE_HIGH_PC))
            out->pcs.push_back(pc);
        if (haveByteSize && byteSize)
            flags |= DWE_BYTE_SIZE;
        if (haveByteSize ? byteSize != 0 : haveBitSize && bitSize / 8 != 0)
            flags |= DWE_SIZE;
        out->offsets.push_back(offset);
        out->parents.push_back(open.empty() ? DW_NO_ENTRY : open.back());
        out->tags.push_back(a->tag);
        out->flags.push_back(flags);
        if (a->hasChildren)
            open.push_back(pos);
        else if (open.empty())
            break;   // a unit entry without children
    }
}

// Unit headers of one section, in order, until one cannot be read.
void ReadHeaders(DW_INDEX &index, int isInfo)
{
    const DW_SECTION &sec = isInfo ? index.sections.info : index.sections.types;
    U64 at = 0;
    while (sec.data && at < sec.size) {
        DW_UNIT u;
        if (!_DwReadUnitHeader(index.sections, isInfo, at, &u)) {
            index.warnings.push_back(std::string("unreadable unit header in ") + (isInfo ? ".debug_info" : ".debug_types"));
            break;
        }
        index.units.push_back(u);
        at = u.end;
    }
}

template <typename List>
void ReleaseList(List &list)
{
    List(list.get_allocator()).swap(list);
}

void AppendRefs(std::vector<DW_REF> &to, const SCAN_LIST<DW_REF> &from, U32 base)
{
    for (const DW_REF &r : from)
        to.push_back({r.entry + base, r.target});
}

void BuildPages(DW_INDEX &index)
{
    for (int isInfo = 0; isInfo < 2; ++isInfo) {
        const U64 size = isInfo ? index.sections.info.size : index.sections.types.size;
        const U32 first = isInfo ? 0 : index.infoEntryCount;
        const U32 last = isInfo ? index.infoEntryCount : index.EntryCount();
        std::vector<U32> &pages = index.pages[isInfo];
        pages.assign((size >> kPageShift) + 2, last);
        U32 e = first;
        for (U64 p = 0; p < pages.size(); ++p) {
            while (e < last && index.offsets[e] < (p << kPageShift))
                ++e;
            pages[p] = e;
        }
    }
}

bool SameAbbrev(const DW_ABBREV &a, const DW_ABBREV &b)
{
    return a.tag == b.tag && a.hasChildren == b.hasChildren && a.firstSpec == b.firstSpec && a.specCount == b.specCount;
}

// Whether the two tables decode every entry alike.
bool SameTable(const DW_ABBREV_TABLE &a, const DW_ABBREV_TABLE &b)
{
    const auto sameSpec = [](const DW_ATTR_SPEC &x, const DW_ATTR_SPEC &y) {
        return x.name == y.name && x.form == y.form && x.implicitConst == y.implicitConst;
    };
    const auto sameCoded = [](const std::pair<U64, DW_ABBREV> &x, const std::pair<U64, DW_ABBREV> &y) {
        return x.first == y.first && SameAbbrev(x.second, y.second);
    };
    return a.implicitConsts == b.implicitConsts
        && std::equal(a.specs.begin(), a.specs.end(), b.specs.begin(), b.specs.end(), sameSpec)
        && std::equal(a.dense.begin(), a.dense.end(), b.dense.begin(), b.dense.end(), SameAbbrev)
        && std::equal(a.sparse.begin(), a.sparse.end(), b.sparse.begin(), b.sparse.end(), sameCoded);
}

U64 TableHash(const DW_ABBREV_TABLE &t)
{
    U64 h = 1469598103934665603ULL;   // FNV-1a over the fields
    const auto mix = [&h](U64 v) { h = (h ^ v) * 1099511628211ULL; };
    mix(t.specs.size());
    for (const DW_ATTR_SPEC &f : t.specs)
        mix(((U64)f.name << 48) | ((U64)f.form << 32) | f.implicitConst);
    mix(t.dense.size());
    for (const DW_ABBREV &a : t.dense)
        mix(((U64)a.tag << 48) | ((U64)a.hasChildren << 40) | a.specCount);
    mix(t.sparse.size());
    for (const auto &[code, a] : t.sparse)
        mix(code ^ ((U64)a.tag << 48));
    for (I64 v : t.implicitConsts)
        mix((U64)v);
    return h;
}

// Keeps one of each set of alike tables (the first), in their order; per
// table read, the position of the one kept for it.
std::vector<U32> ShareAlikeTables(std::vector<std::unique_ptr<DW_ABBREV_TABLE>> &tables)
{
    std::vector<U32> kept(tables.size());
    std::unordered_map<U64, std::vector<U32>> byHash;   // positions among those kept
    std::vector<std::unique_ptr<DW_ABBREV_TABLE>> unique;
    for (size_t i = 0; i < tables.size(); ++i) {
        std::vector<U32> &alike = byHash[TableHash(*tables[i])];
        const auto same = std::find_if(alike.begin(), alike.end(),
                                       [&](U32 k) { return SameTable(*unique[k], *tables[i]); });
        if (same != alike.end()) {
            kept[i] = *same;
            continue;
        }
        kept[i] = (U32)unique.size();
        alike.push_back(kept[i]);
        unique.push_back(std::move(tables[i]));
    }
    tables = std::move(unique);
    return kept;
}

} // namespace

bool _DwBuildIndex(DW_INDEX *out, const std::function<bool(U32 done, U32 total)> &poll)
{
    DW_INDEX &index = *out;
    ReadHeaders(index, 1);
    index.infoUnitCount = (U32)index.units.size();
    ReadHeaders(index, 0);
    const U32 unitCount = (U32)index.units.size();

    // Abbreviation tables, one per distinct offset (type units often share one).
    std::map<U32, U32> tableOf;
    for (const DW_UNIT &u : index.units)
        tableOf.emplace(u.abbrevOffset, 0);
    std::vector<U32> tableOffsets;
    for (auto &[offset, slot] : tableOf) {
        slot = (U32)tableOffsets.size();
        tableOffsets.push_back(offset);
        index.abbrevTables.push_back(std::make_unique<DW_ABBREV_TABLE>());
    }
    std::vector<U8> tableOk(tableOffsets.size(), 0);
    _RunParallel((U32)tableOffsets.size(), [&](U32 i) {
        tableOk[i] = _DwReadAbbrevTable(index.sections, tableOffsets[i], index.abbrevTables[i].get());
    }, nullptr);
    // The units of one compiler's output mostly have tables alike at
    // different offsets (a large program's thousands are a handful of
    // different ones): the units of alike tables share one.
    const std::vector<U32> kept = ShareAlikeTables(index.abbrevTables);
    for (DW_UNIT &u : index.units)
        u.abbrevs = index.abbrevTables[kept[tableOf[u.abbrevOffset]]].get();

    // Units: entries and (in .debug_info) the line program, each on its own.
    // The units' lists are made on the loader's threads and freed once they
    // are in the index: in an arena's blocks (huge pages for a large program)
    // rather than on the threads' heaps, where each small page of them was a
    // fault, and their room stayed behind scattered among what lives on.
    const auto scanArena = std::make_shared<CBlockArena>();
    std::vector<UnitScan> scans(unitCount, UnitScan(scanArena));
    index.lineTables.resize(unitCount);
    // The rows are freed unit by unit once the database has its own tables
    // of them: in blocks of their own they go back a block at a time.
    const auto arena = std::make_shared<CBlockArena>();
    const bool complete = _RunParallel(unitCount, [&](U32 i) {
        DW_UNIT &u = index.units[i];
        _DwReadUnitBases(index.sections, &u);
        ScanUnit(index.sections, u, &scans[i]);
        _DwReadLineTable(index.sections, u, u.isInfo != 0, &index.lineTables[i], arena);
    }, [&](U32 done) { return !poll || poll(done, unitCount); });
    if (!complete)
        return false;
    for (U32 i = 0; i < tableOk.size(); ++i)
        if (!tableOk[i])
            index.warnings.push_back("abbreviation table at offset " + std::to_string(tableOffsets[i]) + " is cut");

    // One table of all entries, in unit order, each unit copied into its place in parallel.
    size_t total = 0;
    for (U32 i = 0; i < unitCount; ++i) {
        DW_UNIT &u = index.units[i];
        if (i == index.infoUnitCount)
            index.infoEntryCount = (U32)total;
        u.firstEntry = (U32)total;
        u.entryCount = (U32)scans[i].offsets.size();
        u.hasLocList = scans[i].locList;
        total += u.entryCount;
        if (!scans[i].warning.empty())
            index.warnings.push_back("unit at offset " + std::to_string(u.offset) + ": " + scans[i].warning);
    }
    index.offsets.resize(total);
    index.parentDistances.resize(total);
    index.tags.resize(total);
    index.flags.resize(total);
    _RunParallel(unitCount, [&](U32 i) {
        UnitScan &s = scans[i];
        const U32 base = index.units[i].firstEntry;
        std::copy(s.offsets.begin(), s.offsets.end(), index.offsets.begin() + base);
        for (size_t k = 0; k < s.parents.size(); ++k) {
            const U32 p = s.parents[k];
            const U32 distance = p == DW_NO_ENTRY ? 0 : U32(k) - p;   // a parent comes before its children
            if (distance >= DW_FAR_PARENT)
                s.farParents.push_back({base + U32(k), base + p});
            index.parentDistances[base + k] = U16(std::min<U32>(distance, DW_FAR_PARENT));
        }
        std::copy(s.tags.begin(), s.tags.end(), index.tags.begin() + base);
        std::copy(s.flags.begin(), s.flags.end(), index.flags.begin() + base);
        // Given back now (assigning {} would keep the room): the arena's
        // blocks go as the units they hold are copied.
        ReleaseList(s.offsets);
        ReleaseList(s.parents);
        ReleaseList(s.tags);
        ReleaseList(s.flags);
    }, nullptr);
    // Each list allocated once, at its size.
    size_t specs = 0, origins = 0, extensions = 0, pcs = 0, farParents = 0;
    for (const UnitScan &s : scans) {
        farParents += s.farParents.size();
        specs += s.specs.size();
        origins += s.origins.size();
        extensions += s.extensions.size();
        pcs += s.pcs.size();
    }
    index.specs.reserve(specs);
    index.origins.reserve(origins);
    index.extensions.reserve(extensions);
    index.pcs.reserve(pcs);
    index.farParents.reserve(farParents);
    for (U32 i = 0; i < unitCount; ++i) {
        index.farParents.insert(index.farParents.end(), scans[i].farParents.begin(), scans[i].farParents.end());
        const U32 base = index.units[i].firstEntry;
        AppendRefs(index.specs, scans[i].specs, base);
        AppendRefs(index.origins, scans[i].origins, base);
        AppendRefs(index.extensions, scans[i].extensions, base);
        for (const DW_PC &pc : scans[i].pcs) {
            index.pcs.push_back(pc);
            index.pcs.back().entry += base;
        }
    }
    scans = {};
    if (index.infoUnitCount == unitCount)
        index.infoEntryCount = (U32)index.offsets.size();
    index.rowStarts.assign(index.infoUnitCount + 1, 0);
    for (U32 i = 0; i < index.infoUnitCount; ++i)
        index.rowStarts[i + 1] = index.rowStarts[i] + (U32)index.lineTables[i].rows.size();
    BuildPages(index);
    return true;
}

U32 _DwEntryAt(const DW_INDEX &index, U64 offset, int isInfo)
{
    const std::vector<U32> &pages = index.pages[isInfo ? 1 : 0];
    const U64 page = offset >> kPageShift;
    if (page + 1 >= pages.size())
        return DW_NO_ENTRY;
    const auto begin = index.offsets.begin() + pages[page], end = index.offsets.begin() + pages[page + 1];
    const auto it = std::lower_bound(begin, end, (U32)offset);
    return it != end && *it == offset ? (U32)(it - index.offsets.begin()) : DW_NO_ENTRY;
}

const DW_PC *_DwEntryPc(const DW_INDEX &index, U32 entry)
{
    const auto it = std::lower_bound(index.pcs.begin(), index.pcs.end(), entry,
                                     [](const DW_PC &p, U32 e) { return p.entry < e; });
    return it != index.pcs.end() && it->entry == entry ? &*it : nullptr;
}

const DW_UNIT *_DwUnitOfEntry(const DW_INDEX &index, U32 entry)
{
    if (entry >= index.EntryCount())
        return nullptr;
    const auto it = std::upper_bound(index.units.begin(), index.units.end(), entry,
                                     [](U32 e, const DW_UNIT &u) { return e < u.firstEntry; });
    if (it == index.units.begin())
        return nullptr;
    const DW_UNIT &u = *(it - 1);
    return entry < u.firstEntry + u.entryCount ? &u : nullptr;
}

U32 _DwRefTarget(const std::vector<DW_REF> &refs, U32 entry)
{
    const auto it = std::lower_bound(refs.begin(), refs.end(), entry, [](const DW_REF &r, U32 e) { return r.entry < e; });
    return it != refs.end() && it->entry == entry ? it->target : 0;
}

U32 _DwFirstChild(const DW_INDEX &index, U32 entry)
{
    if (!_DwHasFlag(index, entry, DWE_CHILDREN) || entry + 1 >= index.EntryCount())
        return DW_NO_ENTRY;
    return index.Parent(entry + 1) == entry ? entry + 1 : DW_NO_ENTRY;
}

U32 _DwNextSibling(const DW_INDEX &index, U32 entry)
{
    if (entry >= index.EntryCount())
        return DW_NO_ENTRY;
    const U32 parent = index.Parent(entry);
    if (parent == DW_NO_ENTRY)
        return DW_NO_ENTRY;
    // Entries after this one are its subtree (parents at or after it), then its
    // next sibling; anything else means the parent's children have ended.
    for (U32 j = entry + 1; j < index.EntryCount(); ++j) {
        const U32 p = index.Parent(j);
        if (p == parent)
            return j;
        if (p == DW_NO_ENTRY || p < entry)
            return DW_NO_ENTRY;
    }
    return DW_NO_ENTRY;
}

bool _DwEntryAttr(const DW_INDEX &index, U32 entry, U16 name, DW_VALUE *value)
{
    const DW_UNIT *u = _DwUnitOfEntry(index, entry);
    return u && _DwFindAttr(index.sections, *u, index.offsets[entry], name, value);
}

namespace {

// Whether one of the entry's own attribute specifications satisfies the test.
template <typename Test>
bool AnySpec(const DW_INDEX &index, U32 entry, Test test)
{
    const DW_UNIT *u = _DwUnitOfEntry(index, entry);
    if (!u || !u->abbrevs)
        return false;
    const DW_SECTION &sec = _DwUnitSection(index.sections, *u);
    DW_CURSOR c(sec, index.offsets[entry], index.sections.big);
    const DW_ABBREV *a = u->abbrevs->Find(c.Uleb());
    if (!c.ok || !a)
        return false;
    for (U32 i = 0; i < a->specCount; ++i)
        if (test(u->abbrevs->specs[a->firstSpec + i]))
            return true;
    return false;
}

} // namespace

bool _DwEntryHasAttr(const DW_INDEX &index, U32 entry, U16 name)
{
    return AnySpec(index, entry, [name](const DW_ATTR_SPEC &field) { return field.name == name; });
}

bool _DwEntryUsesForm(const DW_INDEX &index, U32 entry, U16 form)
{
    return AnySpec(index, entry, [form](const DW_ATTR_SPEC &field) { return field.form == form; });
}

const char *_DwEntryName(const DW_INDEX &index, U32 entry)
{
    if (!_DwHasFlag(index, entry, DWE_NAME))
        return nullptr;
    const DW_UNIT *u = _DwUnitOfEntry(index, entry);
    DW_VALUE v;
    return u && _DwFindAttr(index.sections, *u, index.offsets[entry], DW_AT_name, &v) ? _DwString(index.sections, *u, v)
                                                                                       : nullptr;
}

U32 _DwRowCount(const DW_INDEX &index)
{
    return index.rowStarts.empty() ? 0 : index.rowStarts.back();
}

const DW_LINE_ROW *_DwRow(const DW_INDEX &index, U32 row, U32 *unit)
{
    if (row >= _DwRowCount(index))
        return nullptr;
    const auto it = std::upper_bound(index.rowStarts.begin(), index.rowStarts.end(), row);
    const U32 u = (U32)(it - index.rowStarts.begin()) - 1;
    if (unit)
        *unit = u;
    return &_DwUnitRows(index, u)[row - index.rowStarts[u]];
}

const DW_LINE_ROWS &_DwUnitRows(const DW_INDEX &index, U32 unit)
{
    const DW_LINE_TABLE &t = index.lineTables[unit];
    if (t.rowsReleased) {
        DW_LINE_TABLE again;
        _DwReadLineTable(index.sections, index.units[unit], true, &again);
        t.rows = std::move(again.rows);
        t.rowsReleased = false;
    }
    return t.rows;
}

void _DwReleaseUnitRows(const DW_INDEX &index, U32 unit)
{
    if (unit >= index.infoUnitCount || unit >= index.lineTables.size())
        return;
    const DW_LINE_TABLE &t = index.lineTables[unit];
    if (t.rows.empty())
        return;   // nothing to give back, nothing to read again
    DW_LINE_ROWS().swap(t.rows);   // assigning {} would keep the capacity
    t.rowsReleased = true;
}

void _DwReleaseLineRows(const DW_INDEX &index)
{
    for (U32 u = 0; u < index.infoUnitCount && u < index.lineTables.size(); ++u)
        _DwReleaseUnitRows(index, u);
}
