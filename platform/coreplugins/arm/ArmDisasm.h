// Disassembly text of Thumb (and ARM-state) instructions through Capstone.
#pragma once

#include <cstdint>

namespace ArmCore {

// Writes "mnemonic\toperands" of the instruction at addr into sText (cut to
// size - 1). armState selects the 32-bit ARM instruction set ($a regions).
// Result: the instruction's byte length, -1 when unreadable or bad arguments.
// Each call uses its own Capstone handle, so any thread may call.
int DisassembleArm(uint64_t addr, bool armState, char* sText, uint32_t size);

}  // namespace ArmCore
