// Internals of DWARF data locations: location expressions and lists, constant values, register names.
#pragma once

#include "debuginfo/SymHandles_p.h"

// The data location of a symbol or entry at a program counter; all zero for none.
ELF_SYM_LOC _GetSymDataLoc(ELF_SYM_HANDLE h, U32 pc);
ELF_SYM_LOC _GetDieDataLoc(ELF_DIE *die, U32 pc);
// The location one location attribute of the entry describes at the PC.
ELF_SYM_LOC _GetDieLocation(ELF_DIE *die, U32 pc, int attrCode);
// Evaluates the first description of a libdwarf location head that applies at
// the PC; 0, or -1 when none applies (out all zero). Descriptions of a single
// expression apply at every PC.
int _SelectLocDesc(Dwarf_Debug dbg, Dwarf_Loc_Head_c head, U64 count, U32 pc, int attrCode, ELF_SYM_LOC *out);
// One description: 0 and the location, or -1 without operations.
int _EvalLocExpr(Dwarf_Debug dbg, U32 pc, int attrCode, Dwarf_Locdesc_c desc, U64 opCount, ELF_SYM_LOC *out);
// Size of DW_AT_const_value in the constant-value buffer: 4 for a number, the
// block length (at most 256) for a block, 0 when none.
int _GetDieConstValueData(ELF_DIE *die);
const U8 *_GetConstValueBuffer();
// 1 when DW_AT_location at PC 0 is memory at a fixed address (kinds 2, 3, 6).
int _HasConstMemLoc(ELF_DIE *die);
// "unspecified", "same as caller" or "R%u", in a module buffer.
const char *_GetRegName(U32 reg);
