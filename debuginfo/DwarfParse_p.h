// Internals of the debug-information parse: start-up, unit walk, inserters, lists and release.
#pragma once

#include "debuginfo/SymHandles_p.h"

struct ELF_FILE;

// Reads the file's debug information: starts libdwarf through our object-access
// methods (no relocation; it serves location lists and frames on demand),
// builds the entry index and line tables (units in parallel) and sorts the
// entries into the file's lists. 0; -1 when the file is not open or libdwarf
// cannot be started on it; -2 when the load observer stopped it.
int _ParseDebugInfo(ELF_FILE *file);
// Releases everything the parse built and finishes libdwarf.
void _ReleaseDebugInfo(ELF_FILE *file);

// The libdwarf object-access methods over the file image.
int _InitDwarfAccess(ELF_FILE *file);
void _FinishDwarfAccess(ELF_FILE *file);

// Sorts every entry of the index into the file's symbol lists, local, member
// and base-class lists, and declaration links, in the order the units and their
// entries come (type units first). Sequential: what an entry is may depend on
// the links entries before it made.
void _WalkEntries(ELF_FILE *file);
// 1 C, 2 C++, 0 unknown.
int _GetCULanguage(ELF_DIE *unit);
void _ParseSrcFileInfo(ELF_FILE *file, ELF_DIE *unit);
U32 _FindEntryFunc(ELF_FILE *file);
int _IsNameIndexEntry(ELF_DIE *die);
int _BuildNameIndex(ELF_FILE *file);
// Index in the global-variable list of the variable named _Korvel_MBX; -1 none.
int _FindMBXGlobalIdx(ELF_FILE *file);

// List accessors; kept entries or null.
ELF_DIE *_GetCompUnitDieByIdx(ELF_FILE *file, int index);
ELF_DIE *_GetFuncDie(ELF_FILE *file, int index);
ELF_DIE *_GetInlineFuncDie(ELF_FILE *file, int index);
ELF_DIE *_GetTypeDieByIdx(ELF_FILE *file, int index);
ELF_DIE *_GetGlobalVarDie(ELF_FILE *file, int index);
ELF_DIE *_GetNamespaceDie(ELF_FILE *file, int index);
int _GetFuncCount(ELF_FILE *file);
int _GetSrcFileCUCount(ELF_FILE *file, int fileIndex);
ELF_DIE *_GetSrcFileCU(ELF_FILE *file, int fileIndex, int unitIndex);
const char *_GetSrcFileName(ELF_FILE *file, int fileIndex);
I64 _GetLineAddr(ELF_FILE *file, int line);
int _GetLineNo(ELF_FILE *file, int line);
int _GetLineColumn(ELF_FILE *file, int line);
const char *_GetLineFileName(ELF_FILE *file, int line);   // null when none
ELF_DIE *_GetThisPointer(ELF_DIE *die);
int _GetLocalVarCount(ELF_DIE *die);
ELF_DIE *_GetLocalVar(ELF_DIE *die, int index);
int _GetDieMemberCount(ELF_DIE *die, int depth);
ELF_DIE *_GetDieMember(ELF_DIE *die, int index);
int _GetDieMemberIdx(ELF_DIE *die, const char *name);
int _GetDieMemberOff(ELF_DIE *die);
int _GetInheritedDieCount(ELF_DIE *die);
ELF_DIE *_GetInheritedDie(ELF_DIE *die, int index);
