// Internals of DWARF type texts, sizes, bit fields, arrays and declaration files and lines.
#pragma once

#include "debuginfo/SymHandles_p.h"

#include <string>
#include <vector>

constexpr int ELF_TYPE_TEXT_MAX = 512;

// Type text of an entry in the module's compact notation ("char*", "int[2][3]",
// "int(int, char*)*"); 0, or -1 for a null entry or buffer. flag and size pass to nested calls.
int _BuildDieDataTypeName(ELF_DIE *die, char *out, size_t size, int flag);
// Cached type text; "" for no entry; null when empty or longer than 498 characters.
const char *_GetDieTypeStr(ELF_DIE *die);
U32 _GetDieSize(ELF_DIE *die);
U32 _GetDieSizeRecursive(ELF_DIE *die);
U32 _GetSymbolSizeRecursive(ELF_SYM_HANDLE h);
int _GetDieBitWidth(ELF_DIE *die);
int _GetDieBitOffset(ELF_DIE *die);
// A member placed by DW_AT_data_bit_offset (DWARF 4 and 5): the byte offset of
// the storage unit that holds it, from the start of the structure, and its bit
// position in that unit. False when the entry has no such attribute.
bool _GetDieDataBitPlace(ELF_DIE *die, U32 *byteOffset, int *bitOffset);
U32 _GetSubrangeElemCnt(ELF_DIE *subrange);
ELF_ARRAY_INFO _ParseDieArrayInfo(ELF_DIE *die);
int _GetDieFileNo(ELF_DIE *die, int attrCode);   // -1 when absent
int _GetDieLineNo(ELF_DIE *die, int attrCode);   // -1 when absent
// The unit's source file names (line-table order) and whether file numbers
// count from 0 (DWARF 5 line tables); null without DW_AT_stmt_list.
const std::vector<std::string> *_GetDieDeclFileNames(ELF_DIE *unit, bool *zeroBased);
// Name of the entry's declaration (or call) file in the module's file-name buffer; "" when none.
// The file the line table of the entry's unit names for the attribute: text
// the file's tables own, kept while the file is open, and no shared buffer
// written, so that several threads may ask. Null when the table names none.
const char *_GetDieFileNameInLineTable(ELF_DIE *die, int attrCode, ELF_DIE **unit = nullptr);
const char *_GetDieFileName(ELF_DIE *die, int attrCode);
int _IsLocalDie(ELF_DIE *die);
int _IsStaticDie(ELF_DIE *die);
