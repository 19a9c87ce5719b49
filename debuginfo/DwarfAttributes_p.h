// Internals of DWARF attributes, references, names, ancestors and entry classes.
#pragma once

#include "debuginfo/SymHandles_p.h"

// Attribute lookups. An attribute object from _CreateDieAttr(Ex) is released with _FreeDieAttr.
int _HasAttribute(ELF_DIE *die, int code);
Dwarf_Attribute _CreateDieAttr(ELF_DIE *die, int code, int *found);
Dwarf_Attribute _CreateDieAttrEx(ELF_DIE *die, int code, int *found, int depth);
void _FreeDieAttr(Dwarf_Attribute attr);
int _GetAttrForm(Dwarf_Attribute attr, int *form);   // 0, or -1
// Calls read(attr, form) on the entry's attribute, its own or (inherit) with
// inheritance, and releases it; false when the entry has no such attribute.
template <typename Read>
bool _WithDieAttr(ELF_DIE *die, int code, bool inherit, Read read)
{
    int found = 0, form = 0;
    Dwarf_Attribute attr = inherit ? _CreateDieAttrEx(die, code, &found, 0) : _CreateDieAttr(die, code, &found);
    if (!attr)
        return false;
    if (_GetAttrForm(attr, &form) == 0)
        read(attr, form);
    _FreeDieAttr(attr);
    return true;
}
// Unsigned value of a data, sec_offset or list-index form: 0, or -1.
int _FormUData(Dwarf_Debug dbg, Dwarf_Attribute attr, int form, U64 *value);
U64 _GetAttributeAsU64(ELF_DIE *die, int code, int *found);
// Copies the block of DW_AT_const_value into the value buffer; the byte count.
int _GetAttributeData(ELF_DIE *die);
const U8 *_GetAttributeDataBuffer();
U64 _GetAttrValUnsigned(ELF_DIE *die, int code, int *found);
I64 _GetAttrValSigned(ELF_DIE *die, int code, int *found);
U32 _GetDieByteSize(ELF_DIE *die);

// References and related entries; all return kept entries or null.
ELF_DIE *_GetReferenceDie(ELF_DIE *die, int code);
ELF_DIE *_GetTypeDie(ELF_DIE *die, int tag);
ELF_DIE *_GetDataTypeDie(ELF_DIE *die, int flag);
ELF_DIE *_GetDefinitionDie(ELF_DIE *die);
ELF_DIE *_GetDeclarationDie(ELF_DIE *die);
ELF_DIE *_GetAbstractInstanceDie(ELF_DIE *die);
int _FindDieNamespaceExt(ELF_DIE *die);
U32 _GetParentDieId(ELF_FILE *file, U32 offset, int isInfo);
ELF_DIE *_GetParentDie(ELF_DIE *die);
ELF_DIE *_GetCompUnitDie(ELF_DIE *die);
U64 _GetDieBaseAddr(ELF_DIE *die, int *found);

// Names: h = 5381, h = h * 33 + c over signed 8-bit characters.
U32 _NameHash(const char *name);
// Symbol ID that the definition-name index holds for a name hash; 0 when none.
U32 _LookupDefinitionName(ELF_FILE *file, U32 hash);
// Base-type spellings shortened ("unsigned char" -> "uchar"); in place, text of up to 512 bytes.
void _AbbreviateBaseTypeName(char *text, size_t capacity);
const char *_GetDieName(ELF_DIE *die, int depth);
const char *_GetSymName(ELF_SYM_HANDLE h);

// Tags, ancestors and classes. A tag list is an array and its count; an empty list matches all.
int _GetDieTag(ELF_DIE *die);
int _GetCachedDieTag(ELF_FILE *file, U32 offset, int isInfo);
int _HasDieTagIn(ELF_FILE *file, U32 offset, int isInfo, const int *tags, int count);
U32 _FindAncestorRec(ELF_FILE *file, U32 offset, int isInfo, int depth, const int *tags, int count);
U32 _FindAncestor(ELF_DIE *die, const int *tags, int count);
U32 _FindAncestorByTag(ELF_DIE *die, int tag);
ELF_DIE *_GetDieAncestor(ELF_DIE *die);
// Longest ancestor chain as handles, nearest first (at most 64); the count. Null out asks only for the count.
int _GetSymAncestors(ELF_DIE *die, ELF_SYM_HANDLE *out);
int _IsTypeUnitDie(const ELF_DIE *die);
int _IsDataTypeDie(ELF_DIE *die);
int _IsDeclarationDie(ELF_DIE *die);
const char *_GetTypeModifierStr(ELF_DIE *die);
int _GetDieSign(ELF_DIE *die);
int _GetDieVirtuality(ELF_DIE *die);
int _GetDieAccessibility(ELF_DIE *die);
