// The function and line a stop shows when it is shown out of inline expansions at its PC.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

namespace ShownFrame {

// The function inlineDepth inline levels out of the innermost at the PC; 0 none.
ELF_SYM_HANDLE FuncAt(U64 pc, U32 inlineDepth);
// The line of that function at the PC: the PC's line, or the call of the
// expansion it enters there.
CSrcLoc SrcLocAt(U64 pc, U32 inlineDepth);

} // namespace ShownFrame
