// The symbol location parser: a typed or dropped text to a data location and a byte size.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

#include <QString>

#include <functional>

namespace SymLoc {

// The probe-library index of a register name or alias; below 0 when unknown.
using RegisterLookup = std::function<int(const QString &name)>;
// The same location resolved in a call frame (frame-relative and register-relative kinds).
using FrameResolver = std::function<ELF_SYM_LOC(const ELF_SYM_LOC &loc)>;

// Reads, in this order, a hexadecimal address (digit-group separators
// allowed), an address range ("start,size" or "start-end"), a C expression or
// symbol with a data location (a pointer or reference shows what it points
// to, with its own size), and a register name. The result is resolved by
// Resolve (in the current frame); true when it has a kind other than none.
// On false Location is the none location and Size is 0 or the size found
// before the resolution failed. Thread: GUI (may read target data through the
// data provider's caches).
bool Parse(const QString &Text, const RegisterLookup &Registers, const FrameResolver &Resolve,
           ELF_SYM_LOC *Location, U32 *Size);

// The first frame of the primary call stack (its empty frame when it holds none).
ELF_SYM_LOC ResolveInCurrentFrame(const ELF_SYM_LOC &Location);

} // namespace SymLoc
