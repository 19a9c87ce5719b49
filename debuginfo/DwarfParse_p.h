// Internals of the debug-information parse: start-up, unit walk, inserters, lists and release.
#pragma once

#include "debuginfo/SymHandles_p.h"

struct ELF_FILE;

// Starts libdwarf on the file through our object-access methods (no
// relocation), sizes the entry table and parses every type and compilation
// unit into the file's lists. 0, or -1 when the file is not open or libdwarf
// cannot be started on it.
int _ParseDebugInfo(ELF_FILE *file);
// Releases everything the parse built and finishes libdwarf.
void _ReleaseDebugInfo(ELF_FILE *file);

// The libdwarf object-access methods over the file image.
int _InitDwarfAccess(ELF_FILE *file);
void _FinishDwarfAccess(ELF_FILE *file);

// One inserter of the walk: nonzero when it recorded the entry (which keeps it).
// enclosingFunc: offset of the nearest enclosing subprogram or inlined subroutine, -1 none.
typedef int (*ELF_DIE_INSERTER)(ELF_FILE *file, ELF_DIE *die, int tag, int isInfo, U32 parentOffset,
                                I64 enclosingFunc, int depth);
int _InsertGlobalVar(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertFunc(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertInlineFunc(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertType(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertNamespace(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertNamespaceExt(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertMember(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertLocalVar(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);
int _InsertInheritance(ELF_FILE *, ELF_DIE *, int, int, U32, I64, int);

// Walks one unit with the inserters that fit its kind; 0, or -1 for null arguments.
int _ParseDebugInfoForCU(ELF_FILE *file, ELF_DIE *unit);
// Visits every entry of the unit in section order (pre-order); 0, or -1 for
// null arguments or a zero count.
int _WalkCUDieTree(ELF_FILE *file, ELF_DIE *unit, const ELF_DIE_INSERTER *table, int count);
// 1 C, 2 C++, 0 unknown.
int _GetCULanguage(ELF_DIE *unit);
void _ParseSrcFileInfo(ELF_FILE *file, ELF_DIE *unit);
int _ParseSrcLineInfo(ELF_FILE *file, ELF_DIE *unit);
U32 _FindEntryFunc(ELF_FILE *file);
int _IsNameIndexEntry(ELF_DIE *die);
int _AddToNameIndex(ELF_FILE *file, const ELF_ID_LIST &list);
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
const char *_GetLineFileName(ELF_FILE *file, int line);   // module buffer; null when none
ELF_DIE *_GetThisPointer(ELF_DIE *die);
int _GetLocalVarCount(ELF_DIE *die);
ELF_DIE *_GetLocalVar(ELF_DIE *die, int index);
int _GetDieMemberCount(ELF_DIE *die, int depth);
ELF_DIE *_GetDieMember(ELF_DIE *die, int index);
int _GetDieMemberIdx(ELF_DIE *die, const char *name);
int _GetDieMemberOff(ELF_DIE *die);
int _GetInheritedDieCount(ELF_DIE *die);
ELF_DIE *_GetInheritedDie(ELF_DIE *die, int index);
