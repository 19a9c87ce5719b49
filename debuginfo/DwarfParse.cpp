// Debug-information parse: libdwarf start-up, units, source files, lines, frames, name index, timings and release.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/DwarfTypes_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymRanges_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>
#include <ctime>

namespace {

// Size of a DWARF section whose bytes are in the file; 0 when absent or outside the file.
U32 DwarfSectionSize(ELF_FILE *file, const char *name)
{
    const int index = ELF_FindSection(file, name);
    return index >= 0 && ELF_GetSectionData(file, index) ? ELF_GetSectionSize(file, index) : 0;
}

long ElapsedMs(clock_t since)
{
    return (long)((clock() - since) * 1000 / CLOCKS_PER_SEC);
}

// Walks every unit of one section; the walk time goes to *walkMs. Type units
// are walked first so that compilation units find their types kept.
void ParseUnits(ELF_FILE *file, int isInfo, long *walkMs, long *srcMs, long *lineMs)
{
    ELF_DWARF &d = file->dwarf;
    while ((isInfo ? _NextCompUnitHeader(file) : _NextTypeUnitHeader(file)) == 0) {
        ELF_DIE *unit = _CreateDieAtOffset(file, 0, isInfo, nullptr);
        if (!unit)
            continue;
        if (!_HashDie(file, unit)) {
            // Already kept (a reference reached it first): walk the kept record.
            ELF_DIE *kept = _GetDieByIdx(file, _GetDieSymID(unit));
            _DeallocDie(unit);
            unit = kept;
            if (!unit)
                continue;
        }
        clock_t t = clock();
        const int rc = _ParseDebugInfoForCU(file, unit);
        *walkMs += ElapsedMs(t);
        if (!isInfo) {
            ++d.typeUnitCount;
            continue;
        }
        d.compUnits.push_back(_GetDieSymID(unit));
        if (rc < 0)
            _ElfMsg(MSG_WARNING, "Could not parse debug info for compilation unit.");
        t = clock();
        _ParseSrcFileInfo(file, unit);
        *srcMs += ElapsedMs(t);
        t = clock();
        _ParseSrcLineInfo(file, unit);
        *lineMs += ElapsedMs(t);
    }
}

void ReportSummary(ELF_FILE *file, const long ms[6])
{
    const ELF_DWARF &d = file->dwarf;
    _ElfMsg(MSG_INFO, "parsed type unit tree in ms:   %ld", ms[0]);
    _ElfMsg(MSG_INFO, "parsed debug info tree in ms:  %ld", ms[1]);
    _ElfMsg(MSG_INFO, "parsed source file info in ms: %ld", ms[2]);
    _ElfMsg(MSG_INFO, "parsed source line info in ms: %ld", ms[3]);
    _ElfMsg(MSG_INFO, "parsed call frame info in ms:  %ld", ms[4]);
    _ElfMsg(MSG_INFO, "intialized symbol name index in ms:  %ld", ms[5]);
    _ElfMsg(MSG_INFO, "File Size: %u", (unsigned)file->image.size());
    _ElfMsg(MSG_INFO, "Dwarf Symbol Count: %u", d.dwarfSymCount);
    _ElfMsg(MSG_INFO, "ELF Symbol Count: %u", file->symCount);
    const int order = ELF_GetByteOrder(file);
    _ElfMsg(MSG_INFO, "Data Encoding: %s",
            order == ELF_LITTLE_ENDIAN ? "Little Endian" : order == ELF_BIG_ENDIAN ? "Big Endian" : "Unknown data encoding");
    _ElfMsg(MSG_INFO, "Source Language: %s", d.language == 2 ? "C++" : "C");
    _ElfMsg(MSG_INFO, "total init time: %ld ms", ms[0] + ms[1] + ms[2] + ms[3] + ms[4] + ms[5]);
    _ElfMsg(MSG_INFO, "Dwarf Version: %d", d.highestVersion);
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
    d.srcFileTable.Reset(100000, 1);
    d.infoSize = DwarfSectionSize(file, ".debug_info");
    d.typesSize = DwarfSectionSize(file, ".debug_types");
    // Symbol IDs keep 31 bits of offset.
    if ((U64)d.infoSize + d.typesSize >= 0x80000000ULL) {
        _ReleaseDebugInfo(file);
        return -1;
    }
    d.tableLength = d.infoSize + d.typesSize;
    d.dwarfSymCount = 0;
    if (_CreateEntryTable(file) != 0) {
        _ReleaseDebugInfo(file);
        return -1;
    }
    long ms[6] = {0, 0, 0, 0, 0, 0};
    long ignored = 0;
    ParseUnits(file, 0, &ms[0], &ignored, &ignored);
    ParseUnits(file, 1, &ms[1], &ms[2], &ms[3]);
    d.entryFunc = _FindEntryFunc(file);
    clock_t t = clock();
    _ParseCallFrameInfo(file);
    ms[4] = ElapsedMs(t);
    t = clock();
    _BuildNameIndex(file);
    ms[5] = ElapsedMs(t);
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

int _ParseSrcLineInfo(ELF_FILE *file, ELF_DIE *unit)
{
    if (!file || !unit || !_HasAttribute(unit, DW_AT_stmt_list))
        return -1;
    ELF_DWARF &d = file->dwarf;
    ElfDwarfError e(d.dbg);
    Dwarf_Unsigned version = 0;
    Dwarf_Small tables = 0;
    Dwarf_Line_Context ctx = nullptr;
    if (dwarf_srclines_b(unit->die, &version, &tables, &ctx, &e) != DW_DLV_OK)
        return -1;
    Dwarf_Line *lines = nullptr;
    Dwarf_Signed count = 0;
    if (dwarf_srclines_from_linecontext(ctx, &lines, &count, &e) != DW_DLV_OK) {
        dwarf_srclines_dealloc_b(ctx);
        return -1;
    }
    d.lineContexts.push_back(ctx);
    for (Dwarf_Signed i = 0; i < count; ++i)
        d.lines.push_back({lines[i], unit->offset});
    return 0;
}

U32 _FindEntryFunc(ELF_FILE *file)
{
    if (!file)
        return 0;
    const ELF_ID_LIST &funcs = file->dwarf.funcs;
    for (U64 id : funcs)
        if (ELF_DIE *die = _GetDieByIdx(file, (U32)id); die && _HasAttribute(die, DW_AT_main_subprogram))
            return (U32)id;
    for (U64 id : funcs) {
        ELF_DIE *die = _GetDieByIdx(file, (U32)id);
        ElfDwarfError e(file->dwarf.dbg);
        char *name = nullptr;
        if (die && dwarf_diename(die->die, &name, &e) == DW_DLV_OK && strcmp(name, "main") == 0)
            return (U32)id;
    }
    return 0;
}

int _IsNameIndexEntry(ELF_DIE *die)
{
    if (!die || !die->file)
        return 0;
    ElfDwarfError e(die->file->dwarf.dbg);
    char *name = nullptr;
    if (dwarf_diename(die->die, &name, &e) != DW_DLV_OK || !name)
        return 0;
    switch (_GetDieTag(die)) {
    case DW_TAG_array_type: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_pointer_type:
    case DW_TAG_reference_type: case DW_TAG_structure_type: case DW_TAG_union_type: case DW_TAG_variant:
    case DW_TAG_ptr_to_member_type: case DW_TAG_set_type: case DW_TAG_base_type: case DW_TAG_const_type:
    case DW_TAG_volatile_type: case DW_TAG_restrict_type: case DW_TAG_rvalue_reference_type:
    case DW_TAG_formal_parameter: case DW_TAG_member: case DW_TAG_subroutine_type: case DW_TAG_inlined_subroutine:
    case DW_TAG_constant: case DW_TAG_subprogram: case DW_TAG_variable:
        break;
    default:
        return 0;
    }
    int found = 0;
    Dwarf_Attribute decl = _CreateDieAttr(die, DW_AT_declaration, &found);
    _FreeDieAttr(decl);
    return found ? 0 : 1;
}

int _AddToNameIndex(ELF_FILE *file, const ELF_ID_LIST &list)
{
    int entered = 0;
    for (U64 id : list) {
        ELF_DIE *die = _GetDieByIdx(file, (U32)id);
        if (!_IsNameIndexEntry(die))
            continue;
        ElfDwarfError e(file->dwarf.dbg);
        char *name = nullptr;
        dwarf_diename(die->die, &name, &e);
        file->dwarf.definitionNames.Insert(_NameHash(name), id);
        ++entered;
    }
    return entered;
}

int _BuildNameIndex(ELF_FILE *file)
{
    if (!file)
        return 0;
    ELF_DWARF &d = file->dwarf;
    d.definitionNames.Reset((U32)(d.funcs.size() + d.types.size() + d.globalVars.size()), 1);
    // Later lists replace earlier entries of the same name: functions win.
    return _AddToNameIndex(file, d.types) + _AddToNameIndex(file, d.globalVars) + _AddToNameIndex(file, d.funcs);
}

void _ReleaseDebugInfo(ELF_FILE *file)
{
    ELF_DWARF &d = file->dwarf;
    _ForgetDieAddrRanges();
    _FreeEntryTable(file);
    for (Dwarf_Line_Context ctx : d.lineContexts)
        dwarf_srclines_dealloc_b(ctx);
    d.lineContexts.clear();
    d.lines.clear();
    _FreeCallFrameInfo(file);
    d.namespaceExts.clear();
    d.definitionNames.Reset(0, 1);
    for (ELF_ID_LIST *l : {&d.compUnits, &d.globalVars, &d.types, &d.namespaces, &d.funcs, &d.inlineFuncs})
        l->clear();
    d.srcFiles.clear();
    d.srcFileTable.Reset(0, 1);
    d.unitFiles.clear();
    d.typeUnitCount = 0;
    d.entryFunc = 0;
    _FinishDwarfAccess(file);
    d.infoSize = d.typesSize = d.tableLength = 0;
}
