// DWARF entries: our records around libdwarf entries, kept and temporary, and the unit cursors.
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <new>

ElfDwarfError::~ElfDwarfError()
{
    if (err)
        dwarf_dealloc(dbg, err, DW_DLA_ERROR);
}

namespace {

// Fills our record from a libdwarf entry; takes ownership of it. Null (and the
// entry released) when libdwarf cannot describe it.
ELF_DIE *MakeRecord(ELF_FILE *file, Dwarf_Die d)
{
    ElfDwarfError e(file->dwarf.dbg);
    Dwarf_Off off = 0, unitOff = 0, unitLen = 0, unitDie = 0;
    Dwarf_Half tag = 0, version = 0, offsetSize = 0;
    Dwarf_Half children = 0;
    ELF_DIE *die = nullptr;
    if (dwarf_dieoffset(d, &off, &e) == DW_DLV_OK && dwarf_die_CU_offset_range(d, &unitOff, &unitLen, &e) == DW_DLV_OK
        && dwarf_CU_dieoffset_given_die(d, &unitDie, &e) == DW_DLV_OK && dwarf_tag(d, &tag, &e) == DW_DLV_OK
        && dwarf_die_abbrev_children_flag(d, &children) == DW_DLV_OK
        && dwarf_get_version_of_die(d, &version, &offsetSize) == DW_DLV_OK && off < 0x80000000ULL
        && (die = new (std::nothrow) ELF_DIE)) {
        die->die = d;
        die->file = file;
        die->offset = (U32)off;
        die->unitOffset = (U32)unitOff;
        die->unitDieOffset = (U32)unitDie;
        die->unitEnd = (U32)(unitOff + unitLen);
        die->tag = tag;
        die->version = version;
        die->isInfo = dwarf_get_die_infotypes_flag(d) ? 1 : 0;
        die->hasChildren = children ? 1 : 0;
        return die;
    }
    dwarf_dealloc_die(d);
    return nullptr;
}

// Steps one unit cursor; records the unit's header offset and the highest version.
int NextUnitHeader(ELF_FILE *file, int isInfo, Dwarf_Sig8 *signature)
{
    ELF_DWARF &d = file->dwarf;
    if (!d.dbg)
        return -1;
    ElfDwarfError e(d.dbg);
    Dwarf_Unsigned length = 0, typeOffset = 0, next = 0;
    Dwarf_Half version = 0, addrSize = 0, lenSize = 0, extSize = 0, unitType = 0;
    Dwarf_Off abbrevOff = 0;
    Dwarf_Sig8 sig {};
    // The unit just stepped to starts where the previous one ended (0 after a wrap).
    const U64 start = d.curUnitValid[isInfo] ? d.nextUnit[isInfo] : 0;
    const int rc = dwarf_next_cu_header_d(d.dbg, isInfo, &length, &version, &abbrevOff, &addrSize, &lenSize, &extSize,
                                          &sig, &typeOffset, &next, &unitType, &e);
    if (rc != DW_DLV_OK) {
        d.curUnitValid[isInfo] = false;
        return -1;
    }
    d.curUnit[isInfo] = start;
    d.nextUnit[isInfo] = next;
    d.curUnitValid[isInfo] = true;
    if (isInfo && version > d.highestVersion)
        d.highestVersion = version;
    if (signature)
        *signature = sig;
    return 0;
}

// Steps the cursor until the die's unit is current: 0, or -1 after a full cycle.
int SelectUnit(ELF_DIE *die, int isInfo)
{
    if (!die || !die->file || die->isInfo != isInfo)
        return -1;
    ELF_DWARF &d = die->file->dwarf;
    if (d.curUnitValid[isInfo] && d.curUnit[isInfo] == die->unitOffset)
        return 0;
    // Units are at least 11 bytes, which bounds one full cycle.
    const U64 limit = (isInfo ? d.infoSize : d.typesSize) / 11 + 2;
    for (U64 steps = 0; steps <= limit + 1; ++steps) {
        if (NextUnitHeader(die->file, isInfo, nullptr) != 0)
            continue;   // past the last unit: the next step wraps to the first
        if (d.curUnit[isInfo] == die->unitOffset)
            return 0;
    }
    return -1;
}

} // namespace

ELF_DIE *_CreateDieAtOffset(ELF_FILE *file, U64 offset, int isInfo, int *noEntry)
{
    if (noEntry)
        *noEntry = 0;
    if (!file || !file->dwarf.dbg)
        return nullptr;
    ELF_DWARF &d = file->dwarf;
    ElfDwarfError e(d.dbg);
    if (offset == 0) {
        // Offset 0 stands for the first entry of the current unit.
        if (!d.curUnitValid[isInfo])
            return nullptr;
        Dwarf_Off dieOff = 0;
        if (dwarf_get_cu_die_offset_given_cu_header_offset_b(d.dbg, d.curUnit[isInfo], isInfo, &dieOff, &e) != DW_DLV_OK)
            return nullptr;
        offset = dieOff;
    }
    Dwarf_Die raw = nullptr;
    const int rc = dwarf_offdie_b(d.dbg, offset, isInfo, &raw, &e);
    if (rc != DW_DLV_OK) {
        if (rc == DW_DLV_NO_ENTRY && noEntry)
            *noEntry = 1;
        return nullptr;
    }
    return MakeRecord(file, raw);
}

ELF_DIE *_CopyDie(const ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die ? _CreateDieAtOffset(die->file, die->offset, die->isInfo, nullptr) : nullptr;
}

ELF_DIE *_FindDie(ELF_FILE *file, U64 offset, int isInfo)
{
    if (offset == 0 || offset >= 0x80000000ULL || _GetFileSlot(file) < 0)
        return nullptr;
    const U32 id = _MakeSymID((U32)offset, isInfo);
    if (!_IsValidDieIndex(file, _GetDieIndex(file, id)))
        return nullptr;
    if (ELF_DIE *kept = _GetDieByIdx(file, id))
        return kept;
    ELF_DIE *die = _CreateDieAtOffset(file, offset, isInfo, nullptr);
    if (die && _HashDie(file, die))
        return die;
    _DeallocDie(die);
    return nullptr;
}

// libdwarf 20210528 finds children and siblings through the entry's own unit
// context, so unlike older versions no unit needs to be made current first.
ELF_DIE *_CreateChild(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die || !die->file || !die->file->dwarf.dbg)
        return nullptr;
    ElfDwarfError e(die->file->dwarf.dbg);
    Dwarf_Die raw = nullptr;
    if (dwarf_child(die->die, &raw, &e) != DW_DLV_OK)
        return nullptr;
    ELF_DIE *child = MakeRecord(die->file, raw);
    if (child)
        if (DIE_INFO *info = _GetDieInfo(die->file, _GetDieSymID(child)))
            info->parent = (I32)die->offset;
    return child;
}

ELF_DIE *_CreateSibling(ELF_DIE *die, int isInfo)
{
    ELF_TRACE_DIE(die);
    if (!die || !die->file || !die->file->dwarf.dbg) {
        _DeallocDie(die);
        return nullptr;
    }
    ElfDwarfError e(die->file->dwarf.dbg);
    Dwarf_Die raw = nullptr;
    ELF_DIE *sibling = nullptr;
    if (dwarf_siblingof_b(die->file->dwarf.dbg, die->die, isInfo, &raw, &e) == DW_DLV_OK)
        sibling = MakeRecord(die->file, raw);
    if (sibling) {
        DIE_INFO *mine = _GetDieInfo(die->file, _GetDieSymID(die));
        if (mine && mine->parent)
            if (DIE_INFO *info = _GetDieInfo(die->file, _GetDieSymID(sibling)))
                info->parent = mine->parent;
    }
    _DeallocDie(die);
    return sibling;
}

ELF_DIE *_CreateNextSibling(const ELF_DIE *die)
{
    if (!die || !die->file || !die->file->dwarf.dbg)
        return nullptr;
    ElfDwarfError e(die->file->dwarf.dbg);
    Dwarf_Die raw = nullptr;
    if (dwarf_siblingof_b(die->file->dwarf.dbg, die->die, die->isInfo, &raw, &e) != DW_DLV_OK)
        return nullptr;
    return MakeRecord(die->file, raw);
}

int _HashDie(ELF_FILE *file, ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die || _GetFileSlot(file) < 0 || !_StoreDie(file, die))
        return 0;
    ++file->dwarf.dwarfSymCount;
    _HashDieTag(die);
    _HashDieDef(die);
    return 1;
}

void _HashDieTag(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (DIE_INFO *info = die ? _GetDieInfo(die->file, _GetDieSymID(die)) : nullptr)
        info->tag = die->tag;
}

void _HashDieDef(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 decl = _GetAttributeAsU64(die, DW_AT_specification, &found);
    if (found)
        _LinkDeclDef(die->file, (U32)decl, die->offset, die->isInfo);
}

void _LinkDeclDef(ELF_FILE *file, U32 declOffset, U32 defOffset, int isInfo)
{
    DIE_INFO *decl = _GetDieInfo(file, _MakeSymID(declOffset, isInfo));
    DIE_INFO *def = _GetDieInfo(file, _MakeSymID(defOffset, isInfo));
    if (decl)
        decl->definition = (I32)defOffset;
    if (def)
        def->declaration = (I32)declOffset;
}

void _DeallocDie(ELF_DIE *die)
{
    if (!die)
        return;
    if (die->die)
        dwarf_dealloc_die(die->die);
    delete die;
}

void _DeallocDies(ELF_DIE **dies, int count)
{
    for (int i = 0; dies && i < count; ++i)
        _DeallocDie(dies[i]);
}

int _NextCompUnitHeader(ELF_FILE *file) { return file ? NextUnitHeader(file, 1, nullptr) : -1; }
int _NextTypeUnitHeader(ELF_FILE *file) { return file ? NextUnitHeader(file, 0, nullptr) : -1; }
int _SelectCompUnitHeader(ELF_DIE *die) { return SelectUnit(die, 1); }
int _SelectTypeUnitHeader(ELF_DIE *die) { return SelectUnit(die, 0); }

int _SelectDieHeader(ELF_DIE *die)
{
    if (!die)
        return -1;
    return die->isInfo ? _SelectCompUnitHeader(die) : _SelectTypeUnitHeader(die);
}

int _PrepareDie(ELF_DIE *die)
{
    return _SelectDieHeader(die);
}
