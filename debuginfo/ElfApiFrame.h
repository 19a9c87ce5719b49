// What the program database says of one frame: the line of its PC and the locals in scope there.
#pragma once

#include "debuginfo/ElfApi.h"

namespace ElfApi {

// The source line of a PC (frame 0) or of a caller's return address - 1:
// of the rows at the last row address at or below it, the last statement
// row, else the last row. Every window shows a PC on this line.
CSrcLoc GetPcSrcLoc(U32 addr);

// The locals and parameters of a function or inlined body that code at
// the address sees: the parameters, then the variables of each lexical
// block holding the address, the innermost first, then the body's own
// variables. A block without code only groups names: its variables count
// as its parent's.
QSymList GetLocalVarsAtPc(ELF_SYM_HANDLE func, U32 addr);

// Whether the variable locations of the function at the address hold from
// its first instruction on: GCC 4.5 and later describe optimised code (a
// compilation unit with location lists) so. gdb then skips no prologue for
// a breakpoint; in other units a breakpoint at a function's entry goes past
// the prologue, where the arguments are stored.
bool AreLocationsValidFromEntry(U32 addr);

} // namespace ElfApi
