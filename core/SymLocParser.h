// The symbol location parser: where a typed or dropped text (address, range, expression, register) puts data.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

#include <QString>

#include <functional>

// Turns a text into a data location and a byte size, in this order of
// forms: a hexadecimal address (digit-group separators allowed), an address
// range ("start,size" or "start-end"), a C expression or symbol (a pointer or
// reference gives the memory it points to, with the pointer's own size), and
// a register name. Frame-relative locations are resolved in the selected call
// frame. Used by the memory window's address box, drops and Go To, and by the
// View commands. Thread: GUI (expressions and frames are evaluated there).
namespace SymLoc {

// True when the text gives a location of a kind other than none; *loc and
// *size are always written (the none location and 0 on failure, or the size
// found before the resolution failed). Register locations (kind 4) carry the
// core register number, as the program's debug information numbers them.
bool Parse(const QString &text, ELF_SYM_LOC *loc, U32 *size);

// The core register number of a register name or alias (without regard to
// case); -1 when none. The default knows the core's own names for the PC, the
// stack pointer and the link register ("PC", "SP", "LR", "RA") and the numbered
// forms "R<n>" and "X<n>"; the register window installs its full list.
typedef std::function<int(const QString &name)> REGISTER_LOOKUP;
void SetRegisterLookup(REGISTER_LOOKUP lookup);   // null restores the default
int LookupRegister(const QString &name);
int DefaultRegisterLookup(const QString &name);

} // namespace SymLoc
