// Builds a symbol location record for table-driven tests.
#pragma once

#include "debuginfo/Elf.h"

namespace TestSupport {

inline ELF_SYM_LOC Loc(I32 kind, U32 address = 0, U32 reg = 0, I32 offset = 0)
{
    ELF_SYM_LOC loc {};
    loc.kind = kind;
    loc.address = address;
    loc.reg = reg;
    loc.offset = offset;
    return loc;
}

} // namespace TestSupport
