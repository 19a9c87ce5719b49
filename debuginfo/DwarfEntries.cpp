// DWARF entries: records from the entry index, navigation by children and siblings, unit cursors.
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/ElfFile_p.h"

// Finds DWARF entry records in a file's index and steps through its units. A lookup by offset
// turns the offset and section into a symbol ID and asks for the record, while child and sibling
// steps ask the index for an entry number and fetch that entry's record. Each section has a unit
// cursor in the file: the step functions move it, the select functions set it, and a lookup at
// offset 0 reads it, so a unit must be current before such a lookup.
ElfDwarfError::~ElfDwarfError()
{
    if (err)
        dwarf_dealloc(dbg, err, DW_DLA_ERROR);
}

namespace {

// Units of one section: [first, end) among the index's units.
void SectionUnits(const DW_INDEX &ix, int isInfo, U32 *first, U32 *end)
{
    *first = isInfo ? 0 : ix.infoUnitCount;
    *end = isInfo ? ix.infoUnitCount : (U32)ix.units.size();
}

int StepCursor(ELF_FILE *file, int isInfo)
{
    if (!file)
        return -1;
    ELF_DWARF &d = file->dwarf;
    U32 first = 0, end = 0;
    SectionUnits(d.index, isInfo, &first, &end);
    // Cursors count from the section's first unit, with -1 for no current unit. With 3 info units
    // of 5 in all, type units span [3, 5): from -1 the step gives 0 (unit 3), then 1, and 2 is the
    // end because 3 + 2 >= 5.
    const int next = d.cursor[isInfo] + 1;
    if (first + (U32)next >= end) {
        d.cursor[isInfo] = -1;   // past the last unit: the next step starts over
        return -1;
    }
    d.cursor[isInfo] = next;
    return 0;
}

int SelectUnit(ELF_DIE *die, int isInfo)
{
    if (!die || !die->file || die->isInfo != isInfo)
        return -1;
    ELF_DWARF &d = die->file->dwarf;
    U32 first = 0, end = 0;
    SectionUnits(d.index, isInfo, &first, &end);
    // The entry's unit is matched by its offset; when none matches, the cursor keeps its old
    // position.
    for (U32 i = first; i < end; ++i) {
        if (d.index.units[i].offset == die->unitOffset) {
            d.cursor[isInfo] = (int)(i - first);
            return 0;
        }
    }
    return -1;
}

} // namespace

ELF_DIE *_CreateDieAtOffset(ELF_FILE *file, U64 offset, int isInfo, int *noEntry)
{
    // Cleared first, so a null result with *noEntry still 0 means an unusable file or no current
    // unit, not a failed lookup.
    if (noEntry)
        *noEntry = 0;
    if (!file || _GetFileSlot(file) < 0)
        return nullptr;
    ELF_DWARF &d = file->dwarf;
    if (offset == 0) {
        // Offset 0 stands for the first entry of the current unit.
        U32 first = 0, end = 0;
        SectionUnits(d.index, isInfo, &first, &end);
        if (d.cursor[isInfo] < 0 || first + (U32)d.cursor[isInfo] >= end)
            return nullptr;
        offset = d.index.units[first + d.cursor[isInfo]].dieOffset;
    }
    ELF_DIE *die = _FindDie(file, offset, isInfo);
    if (!die && noEntry)
        *noEntry = 1;
    return die;
}

ELF_DIE *_FindDie(ELF_FILE *file, U64 offset, int isInfo)
{
    // The limit also keeps the narrowing to U32 below from losing bits.
    if (offset == 0 || offset >= 0x80000000ULL || _GetFileSlot(file) < 0)
        return nullptr;
    return _GetDieByIdx(file, _MakeSymID((U32)offset, isInfo));
}

ELF_DIE *_CreateChild(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die || !die->file)
        return nullptr;
    const U32 child = _DwFirstChild(die->file->dwarf.index, die->entry);
    return child == DW_NO_ENTRY ? nullptr : _GetDieOfEntry(die->file, child);
}

// The section argument is ignored, because the entry number already determines the sibling.
ELF_DIE *_CreateSibling(ELF_DIE *die, int)
{
    ELF_TRACE_DIE(die);
    return _CreateNextSibling(die);
}

ELF_DIE *_CreateNextSibling(const ELF_DIE *die)
{
    if (!die || !die->file)
        return nullptr;
    const U32 next = _DwNextSibling(die->file->dwarf.index, die->entry);
    return next == DW_NO_ENTRY ? nullptr : _GetDieOfEntry(die->file, next);
}

// Stores the link in both directions. Each side is written if its own entry exists, and a later
// link for the same entry replaces the earlier one.
void _LinkDeclDef(ELF_FILE *file, U32 declOffset, U32 defOffset, int isInfo)
{
    const U32 decl = _GetEntryOfId(file, _MakeSymID(declOffset, isInfo));
    const U32 def = _GetEntryOfId(file, _MakeSymID(defOffset, isInfo));
    if (decl != DW_NO_ENTRY)
        file->dwarf.definitionOf[decl] = defOffset;
    if (def != DW_NO_ENTRY)
        file->dwarf.declarationOf[def] = declOffset;
}

void _DeallocDie(ELF_DIE *)
{
}

int _NextCompUnitHeader(ELF_FILE *file) { return StepCursor(file, 1); }
int _NextTypeUnitHeader(ELF_FILE *file) { return StepCursor(file, 0); }
// Refuses an info entry with -1, leaving both cursors alone.
int _SelectTypeUnitHeader(ELF_DIE *die) { return SelectUnit(die, 0); }

int _SelectDieHeader(ELF_DIE *die)
{
    return die ? SelectUnit(die, die->isInfo) : -1;
}
