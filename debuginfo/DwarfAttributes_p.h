// Internals of DWARF attributes, references, names, ancestors and entry classes.
#pragma once

#include "debuginfo/DwarfReader_p.h"
#include "debuginfo/SymHandles_p.h"

// Attribute lookups read the entry index; only _CreateDieAttr(Ex) hand out
// libdwarf attribute objects (for location lists), released with _FreeDieAttr.
int _HasAttribute(ELF_DIE *die, int code);
Dwarf_Attribute _CreateDieAttr(ELF_DIE *die, int code, int *found);
Dwarf_Attribute _CreateDieAttrEx(ELF_DIE *die, int code, int *found, int depth);
void _FreeDieAttr(Dwarf_Attribute attr);
int _GetAttrForm(Dwarf_Attribute attr, int *form);   // 0, or -1
// The entry that holds the attribute for this one: the entry itself when it has
// it, else (for attributes that are inherited) its namespace extension, its
// declaration, its abstract origin (followed on) or its definition;
// DW_NO_ENTRY when none has it.
U32 _GetAttrOwnerEntry(ELF_FILE *file, U32 entry, int code, int depth);
// The attribute's value read from the entry that holds it (inherited or, with
// inherit false, only the entry's own), and that entry's unit; false when absent.
bool _ReadDieAttr(ELF_DIE *die, int code, bool inherit, DW_VALUE *value, const DW_UNIT **unit);
// The location attribute the entry holds (or inherits) can be handed to
// libdwarf: an expression, or a list that lies whole inside its section.
bool _IsLocationReadable(ELF_DIE *die, int code);
// Entries a declaration link or an abstract origin names; DW_NO_ENTRY when none.
U32 _GetDeclarationEntry(ELF_FILE *file, U32 entry);
U32 _GetDefinitionEntry(ELF_FILE *file, U32 entry);
U32 _GetOriginEntry(ELF_FILE *file, U32 entry);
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
// The bytes of the shared buffer names are given in: a longer name is cut to one less.
constexpr size_t kSymNameBufferSize = 512;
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
