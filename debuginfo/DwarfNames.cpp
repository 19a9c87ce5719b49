// DWARF entry names, tags, ancestors and classification.
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>
#include <unordered_set>

namespace {

// Each origin or specification link costs one level and each definition link two, so a name is
// sought at most four links, or two definition links, away from the entry asked about.
constexpr int kMaxNameDepth = 4;
constexpr int kMaxAncestorDepth = 1000;
constexpr int kMaxAncestors = 64;

char g_nameBuf[kSymNameBufferSize];   // shared name buffer: valid until the next name request

// Replacements of the base-type name abbreviation, applied in this order, first occurrence each.
const struct { const char *from; const char *to; } kBaseTypeAbbrevs[] = {
    {"unsigned char", "uchar"},
    {"short unsigned int", "ushort"}, {"unsigned short int", "ushort"}, {"unsigned short", "ushort"},
    {"unsigned int", "uint"},
    {"long unsigned int", "ulong"}, {"long uint", "ulong"}, {"unsigned long int", "ulong"}, {"unsigned long", "ulong"},
    {"long long unsigned int", "long ulong"}, {"unsigned long long int", "long ulong"},
    {"unsigned long long", "long ulong"},
    {"signed char", "char"},
    {"short signed int", "short"}, {"signed short int", "short"}, {"signed short", "short"}, {"short int", "short"},
    {"signed int", "int"},
    {"long signed int", "long"}, {"signed long int", "long"}, {"signed long", "long"}, {"long int", "long"},
    {"long long signed int", "long long"}, {"signed long long int", "long long"}, {"signed long long", "long long"},
    {"long long int", "long long"},
};

// Points into the index's data rather than the shared buffer, so _GetDieName copies it before
// changing it.
const char *OwnName(ELF_DIE *die)
{
    return die->file ? _DwEntryName(die->file->dwarf.index, die->entry) : nullptr;
}

// An empty list matches every tag, so an ancestor search with count 0 stops at the entry it starts
// from.
bool InList(int tag, const int *tags, int count)
{
    if (count <= 0)
        return true;
    for (int i = 0; i < count; ++i)
        if (tags[i] == tag)
            return true;
    return false;
}

// Longest chain search: positions receive offsets only when a strictly longer path is found.
struct AncestorWalk {
    ELF_FILE *file;
    int isInfo;
    U32 path[kMaxAncestorDepth + 1];
    U32 best[kMaxAncestors];
    // -1 means that no chain has been completed; 0 means that the starting entry itself had no
    // links to follow.
    int bestLen = -1;
    int budget = 0;   // steps left: cyclic links with two ways out would otherwise explode
};

// pos counts the parents collected, depth every link followed. Declaration and origin links lead
// to another description of the same thing, so they keep pos. Take a method defined at unit level
// and declared in class S: the parent link gives {unit}, length 1; the declaration link restarts
// at pos 0 and gives {S, unit}, length 2, which wins.
void CollectAncestorsRec(AncestorWalk &w, U32 offset, int pos, int depth)
{
    // A walk cut off here records nothing: only a chain that reaches an entry without further
    // links counts. Since pos never exceeds depth, the depth limit also keeps writes inside path.
    if (depth >= kMaxAncestorDepth || --w.budget < 0)
        return;
    const U32 entry = _GetEntryOfId(w.file, _MakeSymID(offset, w.isInfo));
    const DW_INDEX &ix = w.file->dwarf.index;
    const U32 parentEntry = entry == DW_NO_ENTRY ? DW_NO_ENTRY : ix.Parent(entry);
    // 0 can stand for "none" because a section begins with a unit header, so no entry has offset
    // 0.
    const U32 parent = parentEntry == DW_NO_ENTRY ? 0 : ix.offsets[parentEntry];
    const auto link = entry == DW_NO_ENTRY ? w.file->dwarf.declarationOf.end() : w.file->dwarf.declarationOf.find(entry);
    // declarationOf is keyed by entry index but holds section offsets, which is what the recursion
    // takes.
    const U32 decl = link == w.file->dwarf.declarationOf.end() ? 0 : link->second;
    U32 origin = 0;
    if (entry != DW_NO_ENTRY) {
        const U32 o = _DwRefTarget(ix.origins, entry);
        origin = o != offset ? o : 0;
    }
    bool extended = false;
    if (parent && parent != offset) {
        // All branches share path and overwrite it from their own pos on, so a winning chain has
        // to be copied to best at once.
        w.path[pos] = parent;
        CollectAncestorsRec(w, parent, pos + 1, depth + 1);
        extended = true;
    }
    if (decl && decl != offset) {
        CollectAncestorsRec(w, decl, pos, depth + 1);
        extended = true;
    }
    if (origin) {
        CollectAncestorsRec(w, origin, pos, depth + 1);
        extended = true;
    }
    // On equal lengths the chain found first stays: parent links go before declaration links, and
    // those before origin links.
    if (!extended && pos > w.bestLen) {
        w.bestLen = pos;
        // bestLen keeps the full length even when only the nearest 64 ancestors are stored, so
        // readers of best must clamp it.
        for (int i = 0; i < pos && i < kMaxAncestors; ++i)
            w.best[i] = w.path[i];
    }
}

} // namespace

// Edits the text in place, each row working on what earlier rows left. "long long unsigned int"
// first becomes "long long uint", then the "long uint" row makes it "long ulong". "unsigned char"
// must come before "signed char", which would otherwise match inside it and leave "unchar".
void _AbbreviateBaseTypeName(char *text, size_t capacity)
{
    if (!text || capacity == 0)
        return;
    for (const auto &r : kBaseTypeAbbrevs) {
        char *at = strstr(text, r.from);
        if (!at)
            continue;
        const size_t len = strlen(text), from = strlen(r.from), to = strlen(r.to);
        // The >= leaves room for the terminating zero; a replacement that would not fit is skipped
        // and the later rows are still tried.
        if (len - from + to >= capacity || len - from + to >= kSymNameBufferSize)
            continue;
        // The + 1 carries the terminating zero along. In "long unsigned int" the match starts at
        // 5, so 17 - 5 - 12 + 1 = 1 byte moves.
        memmove(at + to, at + from, len - (size_t)(at - text) - from + 1);
        memcpy(at, r.to, to);
    }
}

const char *_GetDieName(ELF_DIE *die, int depth)
{
    ELF_TRACE_DIE(die);
    if (!die || depth > kMaxNameDepth)
        return nullptr;
    if (const char *own = OwnName(die)) {
        strncpy(g_nameBuf, own, sizeof g_nameBuf - 1);
        // strncpy writes no terminator when the name fills the buffer; longer names are cut here.
        g_nameBuf[sizeof g_nameBuf - 1] = 0;
        if (_GetDieTag(die) == DW_TAG_base_type)
            _AbbreviateBaseTypeName(g_nameBuf, sizeof g_nameBuf);
        return g_nameBuf;
    }
    // The abstract-origin step keeps the depth; a cyclic origin chain is cut by
    // counting it too, once per step.
    if (ELF_DIE *origin = _GetReferenceDie(die, DW_AT_abstract_origin))
        if (const char *n = _GetDieName(origin, depth + 1))
            return n;
    if (ELF_DIE *declared = _GetReferenceDie(die, DW_AT_specification))
        if (const char *n = _GetDieName(declared, depth + 1))
            return n;
    // A definition may point back to its declaration through DW_AT_specification; the depth limit
    // ends such a round trip.
    ELF_DIE *def = _GetDefinitionDie(die);
    return def && def != die ? _GetDieName(def, depth + 2) : nullptr;
}

const char *_GetSymName(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieName(die, 0);
    // A handle without a debug entry is tried as an ELF symbol; null when it is neither.
    ELF_FILE *file = nullptr;
    U32 index = 0;
    return _GetElfSymContext(h, &file, &index) ? _GetElfSymName(file, index) : nullptr;
}

int _GetDieTag(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die ? die->tag : 0xFFFF;
}

// Reads the tag straight from the index, without needing an ELF_DIE. 0xFFFF means the file has no
// slot, 0 that no entry lies at the offset.
int _GetCachedDieTag(ELF_FILE *file, U32 offset, int isInfo)
{
    if (_GetFileSlot(file) < 0)
        return 0xFFFF;
    const U32 entry = _GetEntryOfId(file, _MakeSymID(offset, isInfo));
    return entry == DW_NO_ENTRY ? 0 : file->dwarf.index.tags[entry];
}

int _HasDieTagIn(ELF_FILE *file, U32 offset, int isInfo, const int *tags, int count)
{
    return InList(_GetCachedDieTag(file, offset, isInfo), tags, count) ? 1 : 0;
}

namespace {

// The search below, with the entries it has already searched from: parent,
// declaration and origin links of a broken file can form cycles with two ways
// out, which a plain depth-first search would walk exponentially often. An
// entry searched once found nothing (or the search would have ended).
U32 FindAncestorRec(ELF_FILE *file, U32 offset, int isInfo, int depth, const int *tags, int count,
                    std::unordered_set<U32> &searched)
{
    if (offset == 0)
        return 0;
    if (depth >= kMaxAncestorDepth) {
        _ElfMsg(MSG_WARNING | MSG_OUT_STDOUT | MSG_OUT_LOGFILE, "Recursion limit exceeded in _FindAncestorRec");
        return 0;
    }
    // The starting entry is tested too, so a compile unit is its own compile-unit ancestor.
    if (_HasDieTagIn(file, offset, isInfo, tags, count))
        return offset;
    if (!searched.insert(offset).second)
        return 0;
    const U32 entry = _GetEntryOfId(file, _MakeSymID(offset, isInfo));
    if (entry == DW_NO_ENTRY)
        return 0;
    const DW_INDEX &ix = file->dwarf.index;
    const U32 parent = ix.Parent(entry) == DW_NO_ENTRY ? 0 : ix.offsets[ix.Parent(entry)];
    const auto link = file->dwarf.declarationOf.find(entry);
    const U32 decl = link == file->dwarf.declarationOf.end() ? 0 : link->second;
    // The whole parent chain is tried before the declaration and the origin, so the class of a
    // method defined outside it is found only once the parents have failed.
    if (U32 r = FindAncestorRec(file, parent, isInfo, depth + 1, tags, count, searched))
        return r;
    if (U32 r = FindAncestorRec(file, decl, isInfo, depth + 1, tags, count, searched))
        return r;
    if (_DwHasFlag(ix, entry, DWE_ORIGIN))
        return FindAncestorRec(file, _DwRefTarget(ix.origins, entry), isInfo, depth + 1, tags, count, searched);
    return 0;
}

} // namespace

// The set of searched entries lives for one call, as it holds only for one tag list. A depth above
// 0 leaves fewer levels before the limit.
U32 _FindAncestorRec(ELF_FILE *file, U32 offset, int isInfo, int depth, const int *tags, int count)
{
    std::unordered_set<U32> searched;
    return FindAncestorRec(file, offset, isInfo, depth, tags, count, searched);
}

U32 _FindAncestor(ELF_DIE *die, const int *tags, int count)
{
    ELF_TRACE_DIE(die);
    return die ? _FindAncestorRec(die->file, die->offset, die->isInfo, 0, tags, count) : 0;
}

U32 _FindAncestorByTag(ELF_DIE *die, int tag)
{
    return _FindAncestor(die, &tag, 1);
}

// Only DW_TAG_compile_unit ends this search; an entry that reaches no such unit gives null.
ELF_DIE *_GetDieAncestor(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    const U32 off = _FindAncestorByTag(die, DW_TAG_compile_unit);
    return off ? _FindDie(die->file, off, die->isInfo) : nullptr;
}

// Fills out with the nearest ancestor first and returns the count. A null out only counts;
// otherwise it needs room for kMaxAncestors handles. The walk state is static, so calls must not
// overlap.
int _GetSymAncestors(ELF_DIE *die, ELF_SYM_HANDLE *out)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    static AncestorWalk w;   // 4 KB of path: too big for the stack of a deep walk's caller
    w.file = die->file;
    w.isInfo = die->isInfo;
    // The static record still holds the last call's result, so the best length and the budget must
    // be set anew.
    w.bestLen = -1;
    w.budget = 10000;   // far above any real chain; a file whose links cycle is searched this far per call
    CollectAncestorsRec(w, die->offset, 0, 0);
    const int count = w.bestLen < 0 ? 0 : (w.bestLen < kMaxAncestors ? w.bestLen : kMaxAncestors);
    for (int i = 0; out && i < count; ++i)
        out[i] = _GetDwarfSymHandle(die->file, _FindDie(die->file, w.best[i], die->isInfo));
    return count;
}

int _IsTypeUnitDie(const ELF_DIE *die)
{
    return die && !die->isInfo ? 1 : 0;
}

// Subprograms count as data types here, while typedefs and const or volatile qualifiers do not.
int _IsDataTypeDie(ELF_DIE *die)
{
    static const int kTags[] = {DW_TAG_array_type, DW_TAG_class_type, DW_TAG_enumeration_type, DW_TAG_pointer_type,
                                DW_TAG_reference_type, DW_TAG_structure_type, DW_TAG_union_type,
                                DW_TAG_ptr_to_member_type, DW_TAG_base_type, DW_TAG_subprogram};
    return die && InList(_GetDieTag(die), kTags, (int)(sizeof kTags / sizeof kTags[0])) ? 1 : 0;
}

int _IsDeclarationDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    if (_HasAttribute(die, DW_AT_declaration))
        return 1;
    // An entry without the attribute still counts as a declaration when definitionOf links it to a
    // definition.
    return die->file && die->file->dwarf.definitionOf.count(die->entry) ? 1 : 0;
}

// Returns string literals, which later name requests do not overwrite; null for other tags and for
// a null entry.
const char *_GetTypeModifierStr(ELF_DIE *die)
{
    switch (die ? _GetDieTag(die) : 0) {
    case DW_TAG_class_type: return "class";
    case DW_TAG_enumeration_type: return "enum";
    case DW_TAG_pointer_type: return "*";
    case DW_TAG_reference_type: return "&";
    case DW_TAG_structure_type: return "struct";
    case DW_TAG_union_type: return "union";
    case DW_TAG_const_type: return "const";
    case DW_TAG_volatile_type: return "volatile";
    case DW_TAG_restrict_type: return "restrict";
    default: return nullptr;
    }
}

// Pointers are ruled out before the base type is asked for, so that the sign of the pointed-to
// type is not reported. Unsigned, boolean and floating encodings give 0, as does a missing
// encoding.
int _GetDieSign(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die || _GetTypeDie(die, DW_TAG_pointer_type))
        return 0;
    ELF_DIE *base = _GetTypeDie(die, DW_TAG_base_type);
    int found = 0;
    const I64 enc = base ? _GetAttrValSigned(base, DW_AT_encoding, &found) : 0;
    return found && (enc == DW_ATE_signed || enc == DW_ATE_signed_char || enc == DW_ATE_signed_fixed) ? 1 : 0;
}

int _GetDieVirtuality(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 v = _GetAttributeAsU64(die, DW_AT_virtuality, &found);
    // DWARF uses 1 for virtual and 2 for pure virtual; any other value is reported as not virtual.
    return found && (v == 1 || v == 2) ? (int)v : 0;
}

int _GetDieAccessibility(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return 0;
    int found = 0;
    const U64 a = _GetAttributeAsU64(die, DW_AT_accessibility, &found);
    // An explicit attribute is returned unchanged, ahead of any default drawn from the enclosing
    // types.
    if (found)
        return (int)a;
    static const int kPublic[] = {DW_TAG_structure_type, DW_TAG_union_type};
    if (_FindAncestor(die, kPublic, 2))
        return DW_ACCESS_public;
    if (_FindAncestorByTag(die, DW_TAG_class_type))
        return DW_ACCESS_private;
    // 0 is none of the DWARF access codes, which start at 1: no struct, union or class was
    // reached.
    return 0;
}
