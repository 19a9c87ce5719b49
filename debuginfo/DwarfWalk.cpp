// The walk over the entry index in section order that fills the symbol lists, and the unit language.
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>
#include <vector>

namespace {

// State of the walk over one file: what it collects for the owner lists.
struct Walk {
    ELF_FILE *file;
    ELF_DWARF &d;
    const DW_INDEX &ix;
    ELF_OWNER_LISTS::PAIRS locals, members, bases;

    bool Has(U32 e, U32 flag) const { return (ix.flags[e] & flag) != 0; }
    U32 Id(U32 e) const { return _MakeSymID(ix.offsets[e], _DwEntryIsInfo(ix, e)); }
    // An inherited flag attribute as _GetAttributeAsU64 reads it: the value of
    // the entry that holds the attribute (presence and value kept as two flags).
    bool Inherited(U32 e, int code, U32 presentFlag, U32 valueFlag) const
    {
        // Most entries have the attribute themselves or have nothing to inherit it from.
        if (Has(e, presentFlag))
            return Has(e, valueFlag);
        const bool linked = (!d.declarationOf.empty() && d.declarationOf.count(e))
            || (!d.definitionOf.empty() && d.definitionOf.count(e));
        if (!linked && !Has(e, DWE_ORIGIN) && ix.tags[e] != DW_TAG_namespace && d.definitionNames.Count() == 0)
            return false;
        const U32 owner = _GetAttrOwnerEntry(file, e, code, 0);
        return owner != DW_NO_ENTRY && Has(owner, valueFlag);
    }
    bool Artificial(U32 e) const { return Inherited(e, DW_AT_artificial, DWE_ARTIFICIAL_ATTR, DWE_ARTIFICIAL); }
    // The location at PC 0 names memory at a fixed address (a static inside a function).
    bool ConstMemLoc(U32 e) const
    {
        if (ix.tags[e] != DW_TAG_variable)   // the index keeps locations of variables only
            return false;
        return Inherited(e, DW_AT_location, DWE_LOCATION_ATTR, DWE_CONST_MEM);
    }

    void Visit(U32 e, U32 parent, U32 enclosingFunc, bool typeUnit);
};

void Append(ELF_ID_LIST &list, U32 id)
{
    list.push_back(id);
}

bool IsOwnerType(int tag)
{
    return tag == DW_TAG_class_type || tag == DW_TAG_enumeration_type || tag == DW_TAG_structure_type
        || tag == DW_TAG_union_type;
}

// The decisions of the parse for one entry. Type units carry only types,
// members and base classes.
void Walk::Visit(U32 e, U32 parent, U32 enclosingFunc, bool typeUnit)
{
    const int tag = ix.tags[e];
    const U32 id = Id(e);
    const bool decl = Has(e, DWE_DECL);
    if (!typeUnit) {
        switch (tag) {
        case DW_TAG_variable:
            if (!decl && !Artificial(e) && (enclosingFunc == DW_NO_ENTRY || ConstMemLoc(e)))
                Append(d.globalVars, id);
            break;
        case DW_TAG_subprogram:
            if (!decl && !Artificial(e))
                Append(d.funcs, id);
            break;
        case DW_TAG_inlined_subroutine:
            if (!decl && !Artificial(e))
                Append(d.inlineFuncs, id);
            break;
        case DW_TAG_namespace:
            Append(d.namespaces, id);
            if (Has(e, DWE_EXTENSION))
                Append(d.namespaceExts, id);
            break;
        default:
            break;
        }
    }
    if (tag == DW_TAG_typedef) {
        Append(d.types, id);
    } else if (IsOwnerType(tag)) {
        if (!decl && !Artificial(e) && Has(e, DWE_BYTE_SIZE))
            Append(d.types, id);
    }
    if ((tag == DW_TAG_member || tag == DW_TAG_enumerator || tag == DW_TAG_subprogram) && parent != DW_NO_ENTRY
        && IsOwnerType(ix.tags[parent]) && !Artificial(e)) {
        const U32 def = _GetDefinitionEntry(file, e);
        members.push_back({parent, def != DW_NO_ENTRY && def != e ? Id(def) : id});
    }
    if (!typeUnit && (tag == DW_TAG_variable || tag == DW_TAG_formal_parameter) && enclosingFunc != DW_NO_ENTRY
        && !decl)
        locals.push_back({enclosingFunc, id});
    if (tag == DW_TAG_inheritance && parent != DW_NO_ENTRY && !Artificial(e))
        bases.push_back({parent, id});
    // A definition completes its declaration from here on.
    if (Has(e, DWE_SPECIFICATION))
        _LinkDeclDef(file, _DwRefTarget(ix.specs, e), ix.offsets[e], _DwEntryIsInfo(ix, e));
}

// Walks the units [first, end) of the index, each in section order.
void WalkUnits(Walk &w, U32 first, U32 end)
{
    const DW_INDEX &ix = w.ix;
    struct Open {
        U32 entry;
        U32 enclosingFunc;   // nearest subprogram or inlined subroutine at or above it
    };
    std::vector<Open> open;
    for (U32 ui = first; ui < end; ++ui) {
        const DW_UNIT &u = ix.units[ui];
        if (u.entryCount == 0)
            continue;
        const bool typeUnit = !u.isInfo;
        open.clear();
        for (U32 e = u.firstEntry; e < u.firstEntry + u.entryCount; ++e) {
            const U32 parent = ix.Parent(e);
            while (!open.empty() && open.back().entry != parent)
                open.pop_back();
            const U32 enclosing = open.empty() ? DW_NO_ENTRY : open.back().enclosingFunc;
            w.Visit(e, parent, enclosing, typeUnit);
            if (ix.flags[e] & DWE_CHILDREN) {
                const int tag = ix.tags[e];
                const bool func = tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
                open.push_back({e, func ? e : enclosing});
            }
        }
        ELF_DIE *unit = _GetDieOfEntry(w.file, u.firstEntry);
        if (_GetCULanguage(unit) == 2)
            w.d.language = 2;
        if (typeUnit) {
            ++w.d.typeUnitCount;
            continue;
        }
        w.d.compUnits.push_back(w.Id(u.firstEntry));
        _ParseSrcFileInfo(w.file, unit);
    }
}

// Room for what the walk may collect, counted by tag: a list grown by
// doubling copies itself into fresh pages at each step (tens of megabytes for
// a large program), where room reserved is only touched as it is filled.
void ReserveForWalk(Walk &w)
{
    size_t vars = 0, params = 0, subprograms = 0, inlined = 0, members = 0, bases = 0, types = 0, namespaces = 0;
    for (const U16 tag : w.ix.tags) {
        switch (tag) {
        case DW_TAG_variable: ++vars; break;
        case DW_TAG_formal_parameter: ++params; break;
        case DW_TAG_subprogram: ++subprograms; break;
        case DW_TAG_inlined_subroutine: ++inlined; break;
        case DW_TAG_member: case DW_TAG_enumerator: ++members; break;
        case DW_TAG_inheritance: ++bases; break;
        case DW_TAG_typedef: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_structure_type:
        case DW_TAG_union_type: ++types; break;
        case DW_TAG_namespace: ++namespaces; break;
        default: break;
        }
    }
    w.locals.reserve(vars + params);
    w.members.reserve(members + subprograms);
    w.bases.reserve(bases);
    w.d.globalVars.reserve(vars);
    w.d.funcs.reserve(subprograms);
    w.d.inlineFuncs.reserve(inlined);
    w.d.types.reserve(types);
    w.d.namespaces.reserve(namespaces);
}

} // namespace

void _WalkEntries(ELF_FILE *file)
{
    ELF_DWARF &d = file->dwarf;
    Walk w {file, d, d.index, {}, {}, {}};
    ReserveForWalk(w);
    // Type units first, so that compilation units find their types listed.
    WalkUnits(w, d.index.infoUnitCount, (U32)d.index.units.size());
    WalkUnits(w, 0, d.index.infoUnitCount);
    d.localVars.Build(w.locals);
    d.members.Build(w.members);
    d.baseClasses.Build(w.bases);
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
