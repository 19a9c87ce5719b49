// Internals shared by the data provider's request and answer halves.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

inline bool IsMemKind(int kind)
{
    return kind == SYM_LOC_MEM || kind == SYM_LOC_MEM_OFF;
}

inline bool IsRegKind(int kind)
{
    return kind == SYM_LOC_REG || kind == SYM_LOC_REG_OFF;
}

// Whether n bytes from addr run past the end of the 32-bit address space.
inline bool WrapsAddressSpace(U32 addr, U32 n)
{
    return U64(addr) + n > 0x100000000ull;
}
