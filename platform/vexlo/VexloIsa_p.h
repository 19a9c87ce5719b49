// Instruction facts the simulated probe needs: lengths, IT blocks and conditional branches.
#pragma once

#include "platform/vexlo/VexloDevices_p.h"

#include <cstdint>

namespace Vexlo::Isa {

// Length in bytes of the instruction whose first halfword (parcel) is given:
// Thumb-2 and RISC-V with the compressed extension both use 2 or 4.
inline uint32_t InstLength(Arch arch, uint16_t parcel)
{
    if (arch == Arch::Arm)
        return (parcel >> 11) >= 0x1D ? 4 : 2;  // 0b11101, 0b11110, 0b11111: 32-bit Thumb
    return (parcel & 3) == 3 ? 4 : 2;           // RISC-V: compressed unless the low bits are 11
}

// For a Thumb IT instruction, the number of instructions it makes
// conditional (1 to 4); 0 for any other instruction and for an IT whose
// condition is "always", which can never fail.
int ItBlockLength(uint16_t parcel);

// True for a branch with a condition of its own (Thumb B<c>, B<c>.W, CBZ,
// CBNZ; RISC-V conditional branches): it is taken exactly when the next
// instruction executed is not the one behind it. Branches made conditional
// by an IT block are not among them. insn holds the first four bytes of the
// instruction, little-endian.
bool IsCondBranch(Arch arch, uint32_t insn);

// Instruction features a core may want to see before they execute.
constexpr uint32_t kFeatureCoproc = 1;   // Thumb coprocessor space: floating point among it
constexpr uint32_t kFeatureDiv = 2;      // Thumb SDIV, UDIV

// The features (kFeature*) of the instructions in [bytes, bytes + size), a
// run of whole instructions; always 0 for RV32.
uint32_t BlockFeatures(Arch arch, const uint8_t *bytes, uint32_t size);

} // namespace Vexlo::Isa
