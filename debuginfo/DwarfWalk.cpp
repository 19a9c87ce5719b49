// The walk of one DWARF unit in section order and the inserters that fill the symbol lists.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>
#include <vector>

namespace {

bool IsDeclaration(ELF_DIE *die)
{
    int found = 0;
    return _GetAttributeAsU64(die, DW_AT_declaration, &found) != 0;
}

bool IsArtificial(ELF_DIE *die)
{
    int found = 0;
    return _GetAttributeAsU64(die, DW_AT_artificial, &found) != 0;
}

void Append(ELF_ID_LIST &list, ELF_DIE *die)
{
    if (list.capacity() == 0)
        list.reserve(4);
    list.push_back(_GetDieSymID(die));
}

// An open ancestor of the walk: the entry (to find its sibling later) and
// whether the walk owns the record (false: the entry table keeps it).
struct OpenEntry {
    ELF_DIE *die;
    bool owned;
};

// Visits one entry: parent link, cached tag and, on the first visit, the inserters.
// True when an inserter recorded it.
bool VisitEntry(ELF_FILE *file, ELF_DIE *die, const std::vector<OpenEntry> &open, const ELF_DIE_INSERTER *table,
                int count)
{
    const U32 parent = open.empty() ? 0 : open.back().die->offset;
    I64 enclosing = -1;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->die->tag == DW_TAG_subprogram || it->die->tag == DW_TAG_inlined_subroutine) {
            enclosing = it->die->offset;
            break;
        }
    }
    DIE_INFO *info = _GetDieInfo(file, _GetDieSymID(die));
    if (info) {
        info->tag = die->tag;
        if (parent)
            info->parent = (I32)parent;
    }
    int recorded = 0;
    if (info && !info->walked) {
        for (int i = 0; i < count; ++i)
            recorded |= table[i](file, die, die->tag, die->isInfo, parent, enclosing, (int)open.size());
        info->walked = 1;
    }
    return recorded != 0;
}

} // namespace

int _InsertGlobalVar(ELF_FILE *file, ELF_DIE *die, int tag, int, U32, I64 enclosingFunc, int)
{
    if (tag != DW_TAG_variable || IsDeclaration(die) || IsArtificial(die))
        return 0;
    if (enclosingFunc >= 0 && !_HasConstMemLoc(die))
        return 0;
    Append(file->dwarf.globalVars, die);
    return 1;
}

int _InsertFunc(ELF_FILE *file, ELF_DIE *die, int tag, int, U32, I64, int)
{
    if (tag != DW_TAG_subprogram || IsDeclaration(die) || IsArtificial(die))
        return 0;
    Append(file->dwarf.funcs, die);
    return 1;
}

int _InsertInlineFunc(ELF_FILE *file, ELF_DIE *die, int tag, int, U32, I64, int)
{
    if (tag != DW_TAG_inlined_subroutine || IsDeclaration(die) || IsArtificial(die))
        return 0;
    Append(file->dwarf.inlineFuncs, die);
    return 1;
}

int _InsertType(ELF_FILE *file, ELF_DIE *die, int tag, int, U32, I64, int)
{
    if (tag == DW_TAG_typedef) {
        Append(file->dwarf.types, die);
        return 1;
    }
    if (tag != DW_TAG_class_type && tag != DW_TAG_enumeration_type && tag != DW_TAG_structure_type
        && tag != DW_TAG_union_type)
        return 0;
    int found = 0;
    if (IsDeclaration(die) || IsArtificial(die) || _GetAttrValUnsigned(die, DW_AT_byte_size, &found) == 0)
        return 0;
    Append(file->dwarf.types, die);
    return 1;
}

int _InsertNamespace(ELF_FILE *file, ELF_DIE *die, int tag, int, U32, I64, int)
{
    if (tag != DW_TAG_namespace || !file->dwarf.dbg)
        return 0;
    Append(file->dwarf.namespaces, die);
    return 1;
}

int _InsertNamespaceExt(ELF_FILE *file, ELF_DIE *die, int tag, int, U32, I64, int)
{
    int found = 0;
    if (tag != DW_TAG_namespace || _GetAttributeAsU64(die, DW_AT_extension, &found) == 0)
        return 0;
    Append(file->dwarf.namespaceExts, die);
    return 1;
}

int _InsertMember(ELF_FILE *file, ELF_DIE *die, int tag, int isInfo, U32 parentOffset, I64, int)
{
    if (tag != DW_TAG_member && tag != DW_TAG_enumerator && tag != DW_TAG_subprogram)
        return 0;
    static const int kOwners[] = {DW_TAG_class_type, DW_TAG_enumeration_type, DW_TAG_structure_type,
                                  DW_TAG_union_type};
    if (parentOffset < 1 || !_HasDieTagIn(file, parentOffset, isInfo, kOwners, 4) || IsArtificial(die))
        return 0;
    ELF_DIE *def = _GetDefinitionDie(die);
    _AddMemberID(file, _MakeSymID(parentOffset, isInfo), _GetDieSymID(def && def != die ? def : die));
    return def && def != die ? 0 : 1;
}

int _InsertLocalVar(ELF_FILE *file, ELF_DIE *die, int tag, int isInfo, U32, I64 enclosingFunc, int)
{
    if ((tag != DW_TAG_variable && tag != DW_TAG_formal_parameter) || enclosingFunc < 1 || IsDeclaration(die))
        return 0;
    _AddLocalVarID(file, _MakeSymID((U32)enclosingFunc, isInfo), _GetDieSymID(die));
    return 1;
}

int _InsertInheritance(ELF_FILE *file, ELF_DIE *die, int tag, int isInfo, U32 parentOffset, I64, int)
{
    if (tag != DW_TAG_inheritance || parentOffset < 1 || IsArtificial(die))
        return 0;
    _AddInheritanceID(file, _MakeSymID(parentOffset, isInfo), _GetDieSymID(die));
    return 1;
}

int _WalkCUDieTree(ELF_FILE *file, ELF_DIE *unit, const ELF_DIE_INSERTER *table, int count)
{
    if (!file || !unit || !table || count <= 0)
        return -1;
    // Pre-order over children and siblings visits the entries in section order.
    std::vector<OpenEntry> open;
    ELF_DIE *cur = unit;
    bool owned = false;   // the caller owns the unit entry
    while (cur) {
        if (VisitEntry(file, cur, open, table, count) && owned && _HashDie(file, cur))
            owned = false;
        ELF_DIE *child = cur->hasChildren ? _CreateChild(cur) : nullptr;
        if (child) {
            open.push_back({cur, owned});
            cur = child;
            owned = true;
            continue;
        }
        // No child: the next sibling, or that of the nearest open ancestor.
        for (;;) {
            ELF_DIE *next = cur == unit ? nullptr : _CreateNextSibling(cur);
            if (owned)
                _DeallocDie(cur);
            if (next) {
                cur = next;
                owned = true;
                break;
            }
            if (open.empty()) {
                cur = nullptr;
                break;
            }
            cur = open.back().die;
            owned = open.back().owned;
            open.pop_back();
        }
    }
    return 0;
}

int _ParseDebugInfoForCU(ELF_FILE *file, ELF_DIE *unit)
{
    if (!file || !unit)
        return -1;
    static const ELF_DIE_INSERTER kTypeUnit[] = {_InsertType, _InsertMember, _InsertInheritance};
    static const ELF_DIE_INSERTER kCompUnit[] = {_InsertGlobalVar, _InsertFunc,      _InsertInlineFunc,
                                                 _InsertType,      _InsertNamespace, _InsertNamespaceExt,
                                                 _InsertMember,    _InsertLocalVar,  _InsertInheritance};
    const int rc = unit->isInfo ? _WalkCUDieTree(file, unit, kCompUnit, 9) : _WalkCUDieTree(file, unit, kTypeUnit, 3);
    if (rc == 0 && _GetCULanguage(unit) == 2)
        file->dwarf.language = 2;
    return rc;
}

int _GetCULanguage(ELF_DIE *unit)
{
    ELF_TRACE_DIE(unit);
    if (!unit)
        return 0;
    int found = 0;
    const U64 lang = _GetAttributeAsU64(unit, DW_AT_language, &found);
    // GCC names the dialect (C11, C++14): every C dialect is C, every C++ dialect C++.
    if (found) {
        switch (lang) {
        case DW_LANG_C89: case DW_LANG_C: case DW_LANG_C99: case DW_LANG_C11:
            return 1;
        case DW_LANG_C_plus_plus: case DW_LANG_C_plus_plus_03: case DW_LANG_C_plus_plus_11:
        case DW_LANG_C_plus_plus_14:
            return 2;
        default:
            return 0;
        }
    }
    const char *name = _GetDieName(unit, 0);
    if (name && strstr(name, ".cpp"))
        return 2;
    return name && strstr(name, ".c") ? 1 : 0;
}
