// Debug-information parse: libdwarf start-up, units, source files, lines, frames, name index, timings and release.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/ParallelTasks_p.h"
#include "debuginfo/SymRanges_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// A DWARF section as our reader sees it: its bytes in the file, or none (also
// for a section hidden from libdwarf as malformed, so both read the same).
DW_SECTION ReaderSection(ELF_FILE *file, const char *name)
{
    const int index = ELF_FindSection(file, name);
    const U8 *data = index >= 0 ? ELF_GetSectionData(file, index) : nullptr;
    const std::vector<bool> &hidden = file->dwarf.hiddenSections;
    if (!data || ((size_t)index < hidden.size() && hidden[index]))
        return {};
    return {data, ELF_GetSectionSize(file, index)};
}

void SetSections(ELF_FILE *file)
{
    DW_SECTIONS &s = file->dwarf.index.sections;
    s.info = ReaderSection(file, ".debug_info");
    s.types = ReaderSection(file, ".debug_types");
    s.abbrev = ReaderSection(file, ".debug_abbrev");
    s.str = ReaderSection(file, ".debug_str");
    s.lineStr = ReaderSection(file, ".debug_line_str");
    s.strOffsets = ReaderSection(file, ".debug_str_offsets");
    s.addr = ReaderSection(file, ".debug_addr");
    s.line = ReaderSection(file, ".debug_line");
    s.ranges = ReaderSection(file, ".debug_ranges");
    s.rnglists = ReaderSection(file, ".debug_rnglists");
    s.loc = ReaderSection(file, ".debug_loc");
    s.loclists = ReaderSection(file, ".debug_loclists");
    s.big = ELF_GetByteOrder(file) == ELF_BIG_ENDIAN;
}

long ElapsedMs(const std::chrono::steady_clock::time_point &since)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

void ReportSummary(ELF_FILE *file, const long ms[4])
{
    const ELF_DWARF &d = file->dwarf;
    _ElfMsg(MSG_INFO, "read entries and line tables in ms: %ld", ms[0]);
    _ElfMsg(MSG_INFO, "sorted entries into lists in ms:    %ld", ms[1]);
    _ElfMsg(MSG_INFO, "initialized symbol name index in ms: %ld", ms[3]);
    _ElfMsg(MSG_INFO, "File Size: %u", (unsigned)file->image.size());
    _ElfMsg(MSG_INFO, "Dwarf Symbol Count: %u", d.dwarfSymCount);
    _ElfMsg(MSG_INFO, "ELF Symbol Count: %u", file->symCount);
    const int order = ELF_GetByteOrder(file);
    _ElfMsg(MSG_INFO, "Data Encoding: %s",
            order == ELF_LITTLE_ENDIAN ? "Little Endian" : order == ELF_BIG_ENDIAN ? "Big Endian" : "Unknown data encoding");
    _ElfMsg(MSG_INFO, "Source Language: %s", d.language == 2 ? "C++" : "C");
    _ElfMsg(MSG_INFO, "total init time: %ld ms", ms[0] + ms[1] + ms[2] + ms[3]);
    _ElfMsg(MSG_INFO, "Dwarf Version: %d", d.highestVersion);
}

// Calls the load observer of the opening thread; false when it asks to stop.
bool PollObserver(U32 done, U32 total)
{
    return !g_elf.observer || g_elf.observer(g_elf.observerContext, (int)done, (int)total);
}

} // namespace

int _ParseDebugInfo(ELF_FILE *file)
{
    if (_GetFileSlot(file) < 0 || _InitDwarfAccess(file) != 0)
        return -1;
    ELF_DWARF &d = file->dwarf;
    d.cfaFactor = 1;
    d.cfaCachePc = 0;
    d.cfaCacheLoc = ELF_SYM_LOC {};
    d.entryFunc = 0;
    d.language = 1;
    SetSections(file);
    d.infoSize = (U32)std::min<U64>(d.index.sections.info.size, 0xFFFFFFFFu);
    d.typesSize = (U32)std::min<U64>(d.index.sections.types.size, 0xFFFFFFFFu);
    // Symbol IDs keep 31 bits of offset.
    if ((U64)d.infoSize + d.typesSize >= 0x80000000ULL) {
        _ReleaseDebugInfo(file);
        return -1;
    }
    d.tableLength = d.infoSize + d.typesSize;
    long ms[4] = {0, 0, 0, 0};
    auto t = std::chrono::steady_clock::now();
    if (!_DwBuildIndex(&d.index, PollObserver)) {
        _ReleaseDebugInfo(file);
        return -2;
    }
    for (const std::string &w : d.index.warnings)
        _ElfMsg(MSG_WARNING, "Debug information: %s.", w.c_str());
    for (U32 i = 0; i < d.index.infoUnitCount; ++i)
        d.highestVersion = std::max<int>(d.highestVersion, d.index.units[i].version);
    d.srcFileTable.Reset(std::min<U32>(100000, 4 * d.index.infoUnitCount + 97), 1);
    ms[0] = ElapsedMs(t);
    t = std::chrono::steady_clock::now();
    _CreateEntryTable(file);
    d.dwarfSymCount = d.index.EntryCount();
    _WalkEntries(file);
    d.entryFunc = _FindEntryFunc(file);
    ms[1] = ElapsedMs(t);
    // The call-frame information is indexed when first asked for.
    d.frames = ELF_FRAMES {};
    t = std::chrono::steady_clock::now();
    _BuildNameIndex(file);
    ms[3] = ElapsedMs(t);
    ReportSummary(file, ms);
    return 0;
}

void _ParseSrcFileInfo(ELF_FILE *file, ELF_DIE *unit)
{
    const std::vector<std::string> *names = _GetDieDeclFileNames(unit, nullptr);
    if (!file || !names)
        return;
    ELF_DWARF &d = file->dwarf;
    const U32 unitId = _GetDieSymID(unit);
    for (const std::string &name : *names) {
        if (name.find("<built-in>") != std::string::npos || name.find("<stdin>") != std::string::npos)
            continue;
        const U32 hash = _NameHash(name.c_str());
        U64 slot = d.srcFileTable.Lookup(hash);
        if (slot == 0) {
            d.srcFiles.push_back({name, {}});
            slot = d.srcFiles.size();
            d.srcFileTable.Insert(hash, slot);
        }
        // A DWARF 5 line table names the primary file twice (numbers 0 and 1).
        std::vector<U32> &units = d.srcFiles[slot - 1].units;
        if (units.empty() || units.back() != unitId)
            units.push_back(unitId);
    }
}

U32 _FindEntryFunc(ELF_FILE *file)
{
    if (!file)
        return 0;
    const ELF_ID_LIST &funcs = file->dwarf.funcs;
    const DW_INDEX &ix = file->dwarf.index;
    for (U64 id : funcs)
        if (_DwHasFlag(ix, _GetEntryOfId(file, (U32)id), DWE_MAIN))
            return (U32)id;
    for (U64 id : funcs) {
        const char *name = _DwEntryName(ix, _GetEntryOfId(file, (U32)id));
        if (name && strcmp(name, "main") == 0)
            return (U32)id;
    }
    return 0;
}

namespace {

bool IsNameIndexTag(int tag)
{
    switch (tag) {
    case DW_TAG_array_type: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_pointer_type:
    case DW_TAG_reference_type: case DW_TAG_structure_type: case DW_TAG_union_type: case DW_TAG_variant:
    case DW_TAG_ptr_to_member_type: case DW_TAG_set_type: case DW_TAG_base_type: case DW_TAG_const_type:
    case DW_TAG_volatile_type: case DW_TAG_restrict_type: case DW_TAG_rvalue_reference_type:
    case DW_TAG_formal_parameter: case DW_TAG_member: case DW_TAG_subroutine_type: case DW_TAG_inlined_subroutine:
    case DW_TAG_constant: case DW_TAG_subprogram: case DW_TAG_variable:
        return true;
    default:
        return false;
    }
}

// The name under which the entry goes into the definition-name index; null when it does not.
const char *NameIndexName(const DW_INDEX &ix, U32 entry)
{
    if (entry >= ix.EntryCount() || !IsNameIndexTag(ix.tags[entry]) || _DwHasFlag(ix, entry, DWE_DECL_ATTR))
        return nullptr;
    return _DwEntryName(ix, entry);
}

// Names of a list's entries, read and hashed in parallel: per position the
// hash, and whether the entry goes into the index at all.
struct ListNames {
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> hashes;   // read where named
    std::vector<U8, ELF_NO_INIT_ALLOCATOR<U8>> named;
};

ListNames HashListNames(ELF_FILE *file, const ELF_ID_LIST &list)
{
    ListNames n;
    n.hashes.resize(list.size());
    n.named.assign(list.size(), 0);
    const U32 chunk = 4096;
    _RunParallel((U32)((list.size() + chunk - 1) / chunk), [&](U32 c) {
        const size_t end = std::min<size_t>(list.size(), (size_t)(c + 1) * chunk);
        for (size_t i = (size_t)c * chunk; i < end; ++i) {
            if (const char *name = NameIndexName(file->dwarf.index, _GetEntryOfId(file, (U32)list[i]))) {
                n.hashes[i] = _NameHash(name);
                n.named[i] = 1;
            }
        }
    }, nullptr);
    return n;
}

int AddToNameIndex(ELF_FILE *file, const ELF_ID_LIST &list, const ListNames &names)
{
    ElfNameTable &table = file->dwarf.definitionNames;
    // Keys land in random buckets of a table of megabytes: the bucket of a
    // key a few places ahead is fetched while this one goes in.
    constexpr size_t kAhead = 16;
    int entered = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i + kAhead < list.size() && names.named[i + kAhead])
            table.Prefetch(names.hashes[i + kAhead]);
        if (!names.named[i])
            continue;
        table.Insert(names.hashes[i], list[i]);
        ++entered;
    }
    return entered;
}

// What the name index answers for the listed entries, found now that their
// hashes are known (other entries are looked up when first asked).
void ResolveListDefinitions(ELF_FILE *file, const ELF_ID_LIST &list, const ListNames &names)
{
    ELF_DWARF &d = file->dwarf;
    const U32 chunk = 4096;
    _RunParallel((U32)((list.size() + chunk - 1) / chunk), [&](U32 c) {
        const size_t end = std::min<size_t>(list.size(), (size_t)(c + 1) * chunk);
        for (size_t i = (size_t)c * chunk; i < end; ++i) {
            const U32 entry = _GetEntryOfId(file, (U32)list[i]);
            if (entry == DW_NO_ENTRY || !names.named[i])
                continue;
            const U32 id = (U32)d.definitionNames.Lookup(names.hashes[i]);
            d.definitionByName[entry] = id ? _GetEntryOfId(file, id) : DW_NO_ENTRY;
        }
    }, nullptr);
}

} // namespace

int _IsNameIndexEntry(ELF_DIE *die)
{
    return die && die->file && NameIndexName(die->file->dwarf.index, die->entry) ? 1 : 0;
}

int _BuildNameIndex(ELF_FILE *file)
{
    if (!file)
        return 0;
    ELF_DWARF &d = file->dwarf;
    d.definitionByName = {};
    const ListNames types = HashListNames(file, d.types), globals = HashListNames(file, d.globalVars),
                    funcs = HashListNames(file, d.funcs);
    // Sized by the names that go in, not by the lists: many of a program's
    // types have no name. The size is a prime: over one that is not, a probe
    // may miss every free bucket, and the table then grew at once (a large
    // program's to a million buckets, 16 MB, for a tenth as many names).
    size_t named = 0;
    for (const ListNames *n : {&types, &globals, &funcs})
        named += (size_t)std::count(n->named.begin(), n->named.end(), U8(1));
    d.definitionNames.Reset(ElfNameTable::BucketsFor((U32)std::min<size_t>(named, 0x7FFFFFFFu)), 1);
    // Later lists replace earlier entries of the same name: functions win.
    const int entered = AddToNameIndex(file, d.types, types) + AddToNameIndex(file, d.globalVars, globals)
        + AddToNameIndex(file, d.funcs, funcs);
    // Marked on the loader's threads: a slot per entry is megabytes, first touched here.
    d.definitionByName.resize(d.index.EntryCount());
    _ParallelFill(d.definitionByName, DW_NAME_NOT_LOOKED_UP);
    ResolveListDefinitions(file, d.types, types);
    ResolveListDefinitions(file, d.globalVars, globals);
    ResolveListDefinitions(file, d.funcs, funcs);
    return entered;
}

void _ReleaseDebugInfo(ELF_FILE *file)
{
    ELF_DWARF &d = file->dwarf;
    _ForgetDieAddrRanges();
    _FreeEntryTable(file);
    _FreeCallFrameInfo(file);
    d.index = DW_INDEX {};
    d.namespaceExts.clear();
    d.definitionNames.Reset(0, 1);
    for (ELF_ID_LIST *l : {&d.compUnits, &d.globalVars, &d.types, &d.namespaces, &d.funcs, &d.inlineFuncs})
        l->clear();
    for (ELF_OWNER_LISTS *l : {&d.localVars, &d.members, &d.baseClasses})
        l->Clear();
    d.declarationOf.clear();
    d.definitionOf.clear();
    d.definitionByName = {};
    d.typeTexts.clear();
    d.srcFiles.clear();
    d.srcFileTable.Reset(0, 1);
    d.typeUnitCount = 0;
    d.entryFunc = 0;
    d.cursor[0] = d.cursor[1] = -1;
    _FinishDwarfAccess(file);
    d.infoSize = d.typesSize = d.tableLength = 0;
}
