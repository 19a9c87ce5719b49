// Disassembly text of RV32IMAC instructions in the GNU assembler's syntax.
#pragma once

#include "platform/coreplugins/riscv/RvDecoder.h"

#include <cstddef>
#include <cstdint>

namespace RvCore {

// Text "mnemonic\toperands" of a decoded instruction at addr, with the usual
// pseudo-instructions (li, mv, ret, j, beqz, csrr, ...). Unknown encodings are
// shown as ".insn" data. Pure: any thread.
void FormatRv(uint64_t addr, const RvInst& inst, char* sBuf, size_t size);

// DisasmInst entry: reads through the host; byte length or -1.
int DisassembleRv(uint64_t addr, char* sText, uint32_t size);

}  // namespace RvCore
