// DWARF attributes with inheritance, attribute values by form, and references between entries.
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <cstring>

namespace {

// Origin links are followed at depths 0 to 5, so the entry asked about and at most five origins
// after it are examined. A longer or cyclic chain ends in DW_NO_ENTRY.
constexpr int kMaxInheritDepth = 5;
constexpr int kMaxTypeChain = 64;   // DW_AT_type chains longer than this are cyclic

// Each successful _GetAttributeData call overwrites the start of this one buffer, so a caller must
// use or copy the bytes before the next call.
U8 g_valueBuf[256];   // _GetAttributeData's shared buffer

Dwarf_Debug Dbg(const ELF_DIE *die) { return die && die->file ? die->file->dwarf.dbg : nullptr; }

// Codes whose presence the index keeps, so no entry needs decoding to answer.
bool OwnAttrFromFlags(const DW_INDEX &ix, U32 entry, int code, bool *has)
{
    // The return value says whether the flags can answer at all, and *has is the answer. On false,
    // *has is left alone and the caller has to decode the entry.
    switch (code) {
    case DW_AT_declaration: *has = _DwHasFlag(ix, entry, DWE_DECL_ATTR); return true;
    case DW_AT_artificial: *has = _DwHasFlag(ix, entry, DWE_ARTIFICIAL_ATTR); return true;
    case DW_AT_main_subprogram: *has = _DwHasFlag(ix, entry, DWE_MAIN); return true;
    case DW_AT_location:
        // Kept for variables only.
        if (ix.tags[entry] != DW_TAG_variable)
            return false;
        *has = _DwHasFlag(ix, entry, DWE_LOCATION_ATTR);
        return true;
    case DW_AT_specification: *has = _DwHasFlag(ix, entry, DWE_SPECIFICATION); return true;
    case DW_AT_abstract_origin: *has = _DwHasFlag(ix, entry, DWE_ORIGIN); return true;
    case DW_AT_low_pc: *has = _DwHasFlag(ix, entry, DWE_LOW_PC); return true;
    case DW_AT_high_pc: *has = _DwHasFlag(ix, entry, DWE_HIGH_PC); return true;
    case DW_AT_ranges: *has = _DwHasFlag(ix, entry, DWE_RANGES); return true;
    default: return false;
    }
}

bool HasOwnAttr(const DW_INDEX &ix, U32 entry, int code)
{
    bool has = false;
    if (OwnAttrFromFlags(ix, entry, code, &has))
        return has;
    return _DwEntryHasAttr(ix, entry, (U16)code);
}

// Entry of an offset in the same section as the entry; DW_NO_ENTRY when none.
U32 EntryInSection(ELF_FILE *file, U32 entry, U64 offset)
{
    // Offset 0 stands for no reference, and 0x7FFFFFFF is the highest offset accepted.
    if (offset == 0 || offset >= 0x80000000ULL)
        return DW_NO_ENTRY;
    return _DwEntryAt(file->dwarf.index, offset, _DwEntryIsInfo(file->dwarf.index, entry) ? 1 : 0);
}

ELF_DIE *Record(ELF_FILE *file, U32 entry)
{
    return entry == DW_NO_ENTRY ? nullptr : _GetDieOfEntry(file, entry);
}

// The type unit's first entry below its unit entry, for a DW_FORM_ref_sig8 reference.
U32 SignatureEntry(ELF_FILE *file, U64 signature)
{
    const DW_INDEX &ix = file->dwarf.index;
    for (const DW_UNIT &u : ix.units) {
        if (u.unitType != DW_UT_type || u.signature != signature || u.entryCount == 0)
            continue;
        return _DwFirstChild(ix, u.firstEntry);
    }
    return DW_NO_ENTRY;
}

} // namespace

int _GetAttrForm(Dwarf_Attribute attr, int *form)
{
    // On failure *form keeps its old value, so callers must test the result before using it.
    ElfDwarfError e(nullptr);
    Dwarf_Half f = 0;
    if (dwarf_whatform(attr, &f, &e) != DW_DLV_OK)
        return -1;
    *form = f;
    return 0;
}

U32 _GetDeclarationEntry(ELF_FILE *file, U32 entry)
{
    const auto &links = file->dwarf.declarationOf;
    const auto it = links.find(entry);
    if (it == links.end())
        return DW_NO_ENTRY;
    // A link to the entry's own offset returns the entry itself, not DW_NO_ENTRY.
    // _GetAttrOwnerEntry therefore also compares the result with the entry.
    return it->second == file->dwarf.index.offsets[entry] ? entry : EntryInSection(file, entry, it->second);
}

// Tries an explicit link first and a lookup by name hash second. Like _GetDeclarationEntry, it can
// return the entry itself when the link points back to it.
U32 _GetDefinitionEntry(ELF_FILE *file, U32 entry)
{
    ELF_DWARF &d = file->dwarf;
    const DW_INDEX &ix = d.index;
    const auto link = d.definitionOf.find(entry);
    const bool declaration = _DwHasFlag(ix, entry, DWE_DECL_ATTR) || link != d.definitionOf.end();
    // An entry that is no declaration and has a size is already complete, so no other definition
    // is sought. One without a size still goes on to the name lookup.
    if (!declaration && _DwHasFlag(ix, entry, DWE_SIZE))
        return DW_NO_ENTRY;
    if (link != d.definitionOf.end())
        return link->second == ix.offsets[entry] ? entry : EntryInSection(file, entry, link->second);
    // Without a link: a definition of the same name, once the name index is built.
    if (d.definitionNames.Count() == 0)
        return DW_NO_ENTRY;
    // The cache gets one slot per entry, and only when a name is first needed. It is not filled
    // while the name index is empty, so a question asked too early leaves no wrong "none" behind.
    if (d.definitionByName.empty())
        d.definitionByName.assign(ix.EntryCount(), DW_NAME_NOT_LOOKED_UP);
    // Held by reference so that the result lands in the cache. DW_NO_ENTRY stored here means
    // "looked up, none found", which differs from DW_NAME_NOT_LOOKED_UP and prevents a second
    // lookup.
    U32 &known = d.definitionByName[entry];
    if (known == DW_NAME_NOT_LOOKED_UP) {
        const char *name = _DwEntryName(ix, entry);
        const U32 id = name ? _LookupDefinitionName(file, _NameHash(name)) : 0;
        known = id ? _GetEntryOfId(file, id) : DW_NO_ENTRY;
    }
    return known;
}

U32 _GetOriginEntry(ELF_FILE *file, U32 entry)
{
    const DW_INDEX &ix = file->dwarf.index;
    if (!_DwHasFlag(ix, entry, DWE_ORIGIN))
        return DW_NO_ENTRY;
    U32 origin = DW_NO_ENTRY;
    // A target of 0 means the index has no offset for this origin. The attribute is then decoded,
    // and only a type signature is resolved further.
    if (const U32 target = _DwRefTarget(ix.origins, entry)) {
        origin = EntryInSection(file, entry, target);
    } else {
        DW_VALUE v;
        if (_DwEntryAttr(ix, entry, DW_AT_abstract_origin, &v) && v.form == DW_FORM_ref_sig8)
            origin = SignatureEntry(file, v.u);
    }
    // An entry that names itself counts as having no origin, otherwise _GetAttrOwnerEntry would
    // visit it again until the depth limit.
    return origin == entry ? DW_NO_ENTRY : origin;
}

// The first related entry found decides: once a declaration exists, the origin and the definition
// are not tried, even if the declaration lacks the attribute. Only the origin step recurses. For
// example, an inlined instance without a name goes to its origin at depth 1, and if that has none
// either, the origin's own declaration is asked.
U32 _GetAttrOwnerEntry(ELF_FILE *file, U32 entry, int code, int depth)
{
    if (!file || entry >= file->dwarf.index.EntryCount() || depth > kMaxInheritDepth)
        return DW_NO_ENTRY;
    const DW_INDEX &ix = file->dwarf.index;
    if (HasOwnAttr(ix, entry, code))
        return entry;
    // These attributes describe the entry itself or are links from it. If DW_AT_declaration were
    // inherited, a definition would look like a declaration because the entry it completes is one.
    if (code == DW_AT_specification || code == DW_AT_abstract_origin || code == DW_AT_declaration
        || code == DW_AT_extension)
        return DW_NO_ENTRY;
    U32 from = DW_NO_ENTRY;
    if (ix.tags[entry] == DW_TAG_namespace) {
        const int idx = _FindDieNamespaceExt(_GetDieOfEntry(file, entry));
        const std::vector<U64> &exts = file->dwarf.namespaceExts;
        from = idx >= 0 && (size_t)idx < exts.size() ? _GetEntryOfId(file, (U32)exts[idx]) : DW_NO_ENTRY;
    } else if (const U32 decl = _GetDeclarationEntry(file, entry); decl != DW_NO_ENTRY && decl != entry) {
        from = decl;
    } else if (const U32 origin = _GetOriginEntry(file, entry); origin != DW_NO_ENTRY) {
        return _GetAttrOwnerEntry(file, origin, code, depth + 1);
    } else if (const U32 def = _GetDefinitionEntry(file, entry); def != DW_NO_ENTRY && def != entry) {
        from = def;
    }
    // Namespace extension, declaration and definition are asked for their own attributes only,
    // with no further step from there.
    return from != DW_NO_ENTRY && HasOwnAttr(ix, from, code) ? from : DW_NO_ENTRY;
}

bool _ReadDieAttr(ELF_DIE *die, int code, bool inherit, DW_VALUE *value, const DW_UNIT **unit)
{
    if (!die || !die->file)
        return false;
    ELF_FILE *file = die->file;
    const U32 owner = inherit ? _GetAttrOwnerEntry(file, die->entry, code, 0) : die->entry;
    const DW_UNIT *u = _DwUnitOfEntry(file->dwarf.index, owner);
    // The unit test must stay first: owner may be DW_NO_ENTRY, and offsets[owner] may only be
    // indexed once a unit has been found for it.
    if (!u || !_DwFindAttr(file->dwarf.index.sections, *u, file->dwarf.index.offsets[owner], (U16)code, value))
        return false;
    // This is the owner's unit, which may differ from the die's when the value is inherited. The
    // value has to be decoded with this one.
    if (unit)
        *unit = u;
    return true;
}

bool _IsLocationReadable(ELF_DIE *die, int code)
{
    DW_VALUE v;
    const DW_UNIT *u = nullptr;
    // With no attribute there is nothing to refuse, so absence counts as readable.
    if (!_ReadDieAttr(die, code, true, &v, &u))
        return true;
    return _DwLocationIsReadable(die->file->dwarf.index.sections, *u, v, (U16)code);
}

int _HasAttribute(ELF_DIE *die, int code)
{
    ELF_TRACE_DIE(die);
    // Looks at the entry's own attributes only. A caller that wants inherited ones goes through
    // _GetAttrOwnerEntry.
    return die && die->file && HasOwnAttr(die->file->dwarf.index, die->entry, code) ? 1 : 0;
}

Dwarf_Attribute _CreateDieAttr(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    // The index is asked first, so no libdwarf entry is fetched for an attribute that is absent.
    if (!_HasAttribute(die, code))
        return nullptr;
    Dwarf_Die raw = _DwarfDieOf(die);
    if (!raw)
        return nullptr;
    ElfDwarfError e(Dbg(die));
    Dwarf_Attribute attr = nullptr;
    if (dwarf_attr(raw, (Dwarf_Half)code, &attr, &e) != DW_DLV_OK)
        return nullptr;
    if (found)
        *found = 1;
    return attr;
}

void _FreeDieAttr(Dwarf_Attribute attr)
{
    if (attr)
        dwarf_dealloc_attribute(attr);
}

Dwarf_Attribute _CreateDieAttrEx(ELF_DIE *die, int code, int *found, int depth)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    if (!die || !die->file)
        return nullptr;
    // A starting depth above 0 shortens the origin chain: with 3, only depths 3, 4 and 5 remain,
    // which is two more origins.
    const U32 owner = _GetAttrOwnerEntry(die->file, die->entry, code, depth);
    return owner == DW_NO_ENTRY ? nullptr : _CreateDieAttr(Record(die->file, owner), code, found);
}

U64 _GetAttributeAsU64(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    DW_VALUE v;
    const DW_UNIT *u = nullptr;
    U64 value = 0;
    // An absent attribute and a value that is no number both give 0 with *found at 0, so only
    // *found tells them from a real 0.
    if (!_ReadDieAttr(die, code, true, &v, &u) || !_DwNumber(die->file->dwarf.index.sections, *u, v, &value))
        return 0;
    if (found)
        *found = 1;
    return value;
}

int _GetAttributeData(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    DW_VALUE v;
    // Expressions are left out explicitly, since their bytes are a computation and not the
    // constant itself.
    if (!_ReadDieAttr(die, DW_AT_const_value, true, &v, nullptr) || v.form == DW_FORM_exprloc || !_DwIsBlockForm(v.form)
        || !v.data)
        return 0;
    // For a block, v.u is its length. The limit is applied before the cast to int, so a huge
    // length cannot turn negative; a block of 300 bytes is cut to 256.
    const int copied = (int)(v.u < sizeof g_valueBuf ? v.u : sizeof g_valueBuf);
    memcpy(g_valueBuf, v.data, (size_t)copied);
    return copied;
}

// The buffer carries no length; the valid byte count is what _GetAttributeData returned. When that
// was 0, the buffer still holds bytes of an earlier call.
const U8 *_GetAttributeDataBuffer() { return g_valueBuf; }

U64 _GetAttrValUnsigned(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    DW_VALUE v;
    const DW_UNIT *u = nullptr;
    U64 value = 0;
    // Reads the entry's own attribute without inheritance, unlike _GetAttributeAsU64.
    if (!_ReadDieAttr(die, code, false, &v, &u) || !_DwUnsignedNumber(die->file->dwarf.index.sections, *u, v, &value))
        return 0;
    if (found)
        *found = 1;
    return value;
}

I64 _GetAttrValSigned(ELF_DIE *die, int code, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    DW_VALUE v;
    I64 value = 0;
    if (!_ReadDieAttr(die, code, false, &v, nullptr))
        return 0;
    // The unsigned form is taken over bit for bit, so a value of 2^63 or more comes out negative.
    if (v.form == DW_FORM_udata)
        value = (I64)v.u;
    else if (!_DwSData(v, &value))
        return 0;
    if (found)
        *found = 1;
    return value;
}

U32 _GetDieByteSize(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 bytes = _GetAttrValUnsigned(die, DW_AT_byte_size, &found);
    if (found)
        return (U32)bytes;
    // Used only when there is no byte size. The division rounds down: 32 bits give 4, 12 bits give
    // 1, and fewer than 8 give 0, the same result as for an entry without any size.
    const U64 bits = _GetAttrValUnsigned(die, DW_AT_bit_size, &found);
    return found ? (U32)(bits / 8) : 0;
}

ELF_DIE *_GetReferenceDie(ELF_DIE *die, int code)
{
    ELF_TRACE_DIE(die);
    DW_VALUE v;
    const DW_UNIT *u = nullptr;
    if (!_ReadDieAttr(die, code, true, &v, &u))
        return nullptr;
    ELF_DIE *result = nullptr;
    if (v.form == DW_FORM_ref_sig8) {
        // The referenced type is the first child of the type unit's top entry.
        result = Record(die->file, SignatureEntry(die->file, v.u));
    } else {
        U64 off = 0;
        if (_DwNumber(die->file->dwarf.index.sections, *u, v, &off) && off)
            result = _FindDie(die->file, off, die->isInfo);
    }
    // A reference to the entry itself is reported as none, which ends the type loops below at
    // once. Longer cycles are stopped by kMaxTypeChain.
    return result == die ? nullptr : result;
}

ELF_DIE *_GetTypeDie(ELF_DIE *die, int tag)
{
    ELF_TRACE_DIE(die);
    // The entry itself is tested before any reference is followed, so a die that already has the
    // tag is returned unchanged.
    for (int i = 0; die && i < kMaxTypeChain; ++i) {
        if (_GetDieTag(die) == tag)
            return die;
        die = _GetReferenceDie(die, DW_AT_type);
    }
    return nullptr;
}

ELF_DIE *_GetDataTypeDie(ELF_DIE *die, int flag)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return nullptr;
    ELF_DIE *type = die;
    // With flag 0 the search starts at the entry's type even if the entry is a data type itself.
    // With any other flag such an entry is its own answer.
    if (flag == 0 || !_IsDataTypeDie(die)) {
        type = _GetReferenceDie(die, DW_AT_type);
        for (int i = 0; type && !_IsDataTypeDie(type) && i < kMaxTypeChain; ++i)
            type = _GetReferenceDie(type, DW_AT_type);
        // The loop may also have stopped at the chain limit, with an entry that is still no data
        // type.
        if (type && !_IsDataTypeDie(type))
            type = nullptr;
    }
    if (!type)
        return nullptr;
    // A type that is only declared is replaced by its definition where one is known, and otherwise
    // returned as it is.
    ELF_DIE *def = _GetDefinitionDie(type);
    return def ? def : type;
}

ELF_DIE *_GetDefinitionDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die && die->file ? Record(die->file, _GetDefinitionEntry(die->file, die->entry)) : nullptr;
}

ELF_DIE *_GetDeclarationDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die && die->file ? Record(die->file, _GetDeclarationEntry(die->file, die->entry)) : nullptr;
}

ELF_DIE *_GetAbstractInstanceDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    int found = 0;
    const U64 off = _GetAttributeAsU64(die, DW_AT_abstract_origin, &found);
    // A nonzero found implies that die and its file are not null, so die->file needs no test of
    // its own here.
    return found && off ? _FindDie(die->file, off, die->isInfo) : nullptr;
}

int _FindDieNamespaceExt(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die || die->tag != DW_TAG_namespace)
        return -1;
    const std::vector<U64> &exts = die->file->dwarf.namespaceExts;
    for (size_t i = 0; i < exts.size(); ++i) {
        const U32 ext = _GetEntryOfId(die->file, (U32)exts[i]);
        // Compares the target of the extension's reference with this namespace's offset. The first
        // match wins, and its position in namespaceExts is returned.
        if (ext != DW_NO_ENTRY && _DwRefTarget(die->file->dwarf.index.extensions, ext) == die->offset)
            return (int)i;
    }
    return -1;
}

U32 _GetParentDieId(ELF_FILE *file, U32 offset, int isInfo)
{
    // Both an unknown offset and an entry without a parent give 0, so a caller cannot tell the two
    // apart.
    const U32 entry = _GetEntryOfId(file, _MakeSymID(offset, isInfo));
    if (entry == DW_NO_ENTRY)
        return 0;
    const U32 parent = file->dwarf.index.Parent(entry);
    return parent == DW_NO_ENTRY ? 0 : file->dwarf.index.offsets[parent];
}

ELF_DIE *_GetParentDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    return die ? _FindDie(die->file, _GetParentDieId(die->file, die->offset, die->isInfo), die->isInfo) : nullptr;
}

ELF_DIE *_GetCompUnitDie(ELF_DIE *die)
{
    ELF_TRACE_DIE(die);
    if (!die)
        return nullptr;
    if (ELF_DIE *unit = _FindDie(die->file, die->unitDieOffset, die->isInfo))
        return unit;
    // Falls back to the ancestor search when no entry is found at the recorded unit offset.
    return _GetDieAncestor(die);
}

// Only a compile unit's DW_AT_low_pc supplies the address; other entries reach it by one call on
// their unit's entry. A member gives 0 with *found at 0.
U64 _GetDieBaseAddr(ELF_DIE *die, int *found)
{
    ELF_TRACE_DIE(die);
    if (found)
        *found = 0;
    if (!die)
        return 0;
    const int tag = _GetDieTag(die);
    if (tag == DW_TAG_compile_unit)
        return _GetAttributeAsU64(die, DW_AT_low_pc, found);
    if (tag == DW_TAG_member)
        return 0;
    ELF_DIE *unit = _GetCompUnitDie(die);
    // The comparison with die ends the recursion for a unit entry that is not a compile unit,
    // because its unit would be itself again.
    return unit && unit != die ? _GetDieBaseAddr(unit, found) : 0;
}

U32 _NameHash(const char *name)
{
    U32 h = 5381;
    // Bytes from 0x80 up are subtracted in effect: 0xE9 adds -23. The sum wraps at 32 bits. "a"
    // gives 5381 * 33 + 97 = 177670, while a null or empty name gives 5381. Lookups only match if
    // the index was filled with the same hash.
    for (const char *p = name; p && *p; ++p)
        h = h * 33 + (U32)(I32)(signed char)*p;
    return h;
}

U32 _LookupDefinitionName(ELF_FILE *file, U32 hash)
{
    // A null file gives 0, the same answer as a hash the index does not hold.
    if (!file)
        return 0;
    return (U32)file->dwarf.definitionNames.Lookup(hash);
}
