// Accessors of the symbol lists, source files, line rows, local variables, members and base classes.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>

namespace {

// Answers index-based queries on a loaded file: its entry lists, its source files, its line rows,
// and the variables, members and base classes an entry owns. The lists hold entry IDs; a query
// checks the file and index first, then _GetDieByIdx turns the ID into a record. Line queries
// share one row lookup. Member queries do more: an entry whose own list is empty is answered from
// its definition or from the declaration it names. A failed query gives null, -1 or 0, depending
// on the function.
constexpr int kMaxMemberDepth = 20;

ELF_DIE *ListDie(ELF_FILE *file, const ELF_ID_LIST &list, int index)
{
    if (_GetFileSlot(file) < 0 || index < 0 || (size_t)index >= list.size())
        return nullptr;
    return _GetDieByIdx(file, (U32)list[index]);
}

// An owner list of the entry: its IDs and count; -1 for no entry.
int OwnerList(ELF_DIE *die, ELF_OWNER_LISTS ELF_DWARF::*lists, const U32 **ids)
{
    if (!die || !die->file)
        return -1;
    U32 count = 0;
    *ids = (die->file->dwarf.*lists).Find(die->entry, &count);
    return (int)count;
}

ELF_DIE *OwnerListDie(ELF_DIE *die, ELF_OWNER_LISTS ELF_DWARF::*lists, int index)
{
    // ids stays null when OwnerList returns -1. No index passes both tests then, so ids is not
    // dereferenced.
    const U32 *ids = nullptr;
    const int count = OwnerList(die, lists, &ids);
    return index >= 0 && index < count ? _GetDieByIdx(die->file, ids[index]) : nullptr;
}

int OwnerListCount(ELF_DIE *die, ELF_OWNER_LISTS ELF_DWARF::*lists)
{
    const U32 *ids = nullptr;
    return OwnerList(die, lists, &ids);
}

// `line` is the index of a row in the file's line data, not a source line number. `unit`, when
// asked for, tells which unit's line table the row belongs to.
const DW_LINE_ROW *Row(ELF_FILE *file, int line, U32 *unit = nullptr)
{
    if (_GetFileSlot(file) < 0 || line < 0)
        return nullptr;
    return _DwRow(file->dwarf.index, (U32)line, unit);
}

} // namespace

// The null test has to be here and in the accessors below: naming file->dwarf's list already goes
// through the pointer, before ListDie can check the file.
ELF_DIE *_GetCompUnitDieByIdx(ELF_FILE *file, int i) { return file ? ListDie(file, file->dwarf.compUnits, i) : nullptr; }
ELF_DIE *_GetFuncDie(ELF_FILE *file, int i) { return file ? ListDie(file, file->dwarf.funcs, i) : nullptr; }
ELF_DIE *_GetInlineFuncDie(ELF_FILE *file, int i) { return file ? ListDie(file, file->dwarf.inlineFuncs, i) : nullptr; }
ELF_DIE *_GetTypeDieByIdx(ELF_FILE *file, int i) { return file ? ListDie(file, file->dwarf.types, i) : nullptr; }
ELF_DIE *_GetGlobalVarDie(ELF_FILE *file, int i) { return file ? ListDie(file, file->dwarf.globalVars, i) : nullptr; }
ELF_DIE *_GetNamespaceDie(ELF_FILE *file, int i) { return file ? ListDie(file, file->dwarf.namespaces, i) : nullptr; }

int _GetFuncCount(ELF_FILE *file)
{
    return _GetFileSlot(file) >= 0 ? (int)file->dwarf.funcs.size() : 0;
}

int _GetSrcFileCUCount(ELF_FILE *file, int fileIndex)
{
    if (_GetFileSlot(file) < 0 || fileIndex < 0 || (size_t)fileIndex >= file->dwarf.srcFiles.size())
        return 0;
    return (int)file->dwarf.srcFiles[fileIndex].units.size();
}

ELF_DIE *_GetSrcFileCU(ELF_FILE *file, int fileIndex, int unitIndex)
{
    // The count is 0 for a bad file or file index, so this one comparison also guards both
    // subscripts below.
    if (unitIndex < 0 || unitIndex >= _GetSrcFileCUCount(file, fileIndex))
        return nullptr;
    return _GetDieByIdx(file, file->dwarf.srcFiles[fileIndex].units[unitIndex]);
}

const char *_GetSrcFileName(ELF_FILE *file, int fileIndex)
{
    if (_GetFileSlot(file) < 0 || fileIndex < 0 || (size_t)fileIndex >= file->dwarf.srcFiles.size())
        return nullptr;
    return file->dwarf.srcFiles[fileIndex].name.c_str();
}

I64 _GetLineAddr(ELF_FILE *file, int line)
{
    const DW_LINE_ROW *r = Row(file, line);
    return r ? (I64)r->addr : -1;
}

int _GetLineNo(ELF_FILE *file, int line)
{
    const DW_LINE_ROW *r = Row(file, line);
    return r ? (int)r->line : -1;
}

int _GetLineColumn(ELF_FILE *file, int line)
{
    const DW_LINE_ROW *r = Row(file, line);
    return r ? (int)r->column : -1;
}

const char *_GetLineFileName(ELF_FILE *file, int line)
{
    U32 unit = 0;
    const DW_LINE_ROW *r = Row(file, line, &unit);
    // File numbers count within one line table, so the name must come from the row's own unit. The
    // mask is needed because r->file carries more than the number.
    return r ? file->dwarf.index.lineTables[unit].FileName(r->file & DW_ROW_FILE_MASK) : nullptr;
}

ELF_DIE *_GetThisPointer(ELF_DIE *die) { return _GetReferenceDie(die, DW_AT_object_pointer); }

int _GetLocalVarCount(ELF_DIE *die) { return OwnerListCount(die, &ELF_DWARF::localVars); }
ELF_DIE *_GetLocalVar(ELF_DIE *die, int index) { return OwnerListDie(die, &ELF_DWARF::localVars, index); }
int _GetInheritedDieCount(ELF_DIE *die) { return OwnerListCount(die, &ELF_DWARF::baseClasses); }
ELF_DIE *_GetInheritedDie(ELF_DIE *die, int index) { return OwnerListDie(die, &ELF_DWARF::baseClasses, index); }

// The entry whose member list answers for this one: itself, else (as the
// member count does) its definition, else the declaration it completes.
static ELF_DIE *MemberOwner(ELF_DIE *die)
{
    // Also true for -1 (no entry or no file): die goes back unchanged and OwnerListDie turns it
    // down.
    if (OwnerListCount(die, &ELF_DWARF::members) != 0)
        return die;
    ELF_DIE *owner = die;
    // The limit ends the walk when damaged references lead definitions round in a circle; the test
    // against owner catches only an entry that is its own definition.
    for (int depth = 0; depth <= kMaxMemberDepth; ++depth) {
        ELF_DIE *def = _GetDefinitionDie(owner);
        if (!def || def == owner)
            break;
        if (OwnerListCount(def, &ELF_DWARF::members) > 0)
            return def;
        owner = def;
    }
    ELF_DIE *declared = _GetReferenceDie(die, DW_AT_specification);
    // With no list found anywhere, die itself is returned; its empty list makes each index out of
    // range, so the caller gets null.
    return declared && OwnerListCount(declared, &ELF_DWARF::members) > 0 ? declared : die;
}

ELF_DIE *_GetDieMember(ELF_DIE *die, int index)
{
    return OwnerListDie(die ? MemberOwner(die) : nullptr, &ELF_DWARF::members, index);
}

int _GetDieMemberCount(ELF_DIE *die, int depth)
{
    ELF_TRACE_DIE(die);
    const int count = OwnerListCount(die, &ELF_DWARF::members);
    // -1 for a missing entry leaves here too, so callers must be ready for a negative count.
    if (count != 0)
        return count;
    if (depth > kMaxMemberDepth)
        return 0;
    ELF_DIE *def = _GetDefinitionDie(die);
    // The definition is asked with the same fallbacks, one level deeper. Its result may be 0 or
    // negative; only then is the declaration tried, and what is still negative becomes 0.
    int n = def && def != die ? _GetDieMemberCount(def, depth + 1) : 0;
    if (n <= 0) {
        ELF_DIE *declared = _GetReferenceDie(die, DW_AT_specification);
        n = declared ? OwnerListCount(declared, &ELF_DWARF::members) : 0;
    }
    return n < 0 ? 0 : n;
}

int _GetDieMemberIdx(ELF_DIE *die, const char *name)
{
    ELF_TRACE_DIE(die);
    // A null name or entry gives -1, so the loop does not run. Unnamed members are passed over,
    // and the first of several equal names wins.
    const int count = name && die ? _GetDieMemberCount(die, 0) : -1;
    for (int i = 0; i < count; ++i) {
        const char *n = _GetDieName(_GetDieMember(die, i), 0);
        if (n && strcmp(n, name) == 0)
            return i;
    }
    return -1;
}

int _GetDieMemberOff(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    const int tag = die ? _GetDieTag(die) : 0;
    if (tag != DW_TAG_member && tag != DW_TAG_enumerator && tag != DW_TAG_subprogram)
        return -1;
    const ELF_SYM_LOC loc = _GetDieDataLoc(die, 0);
    // Only a location relative to the parent is a member offset. Other kinds give -1, so that an
    // address is not taken for an offset.
    return loc.kind == SYM_LOC_PARENT_LOC_OFF ? loc.offset : -1;
}

int _FindMBXGlobalIdx(ELF_FILE *file)
{
    if (_GetFileSlot(file) < 0)
        return -1;
    const ELF_ID_LIST &list = file->dwarf.globalVars;
    // The result indexes the same list that _GetGlobalVarDie reads, so it can be passed there
    // directly.
    for (size_t i = 0; i < list.size(); ++i) {
        const char *n = _GetDieName(_GetDieByIdx(file, (U32)list[i]), 0);
        if (n && strcmp(n, "_Korvel_MBX") == 0)
            return (int)i;
    }
    return -1;
}
