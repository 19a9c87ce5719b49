// Instruction facts the simulated probe needs: lengths, IT blocks and conditional branches.
#include "platform/vexlo/VexloIsa_p.h"

namespace Vexlo::Isa {
namespace {

constexpr uint32_t kCondAlways = 0xE;

} // namespace

int ItBlockLength(uint16_t parcel)
{
    const uint32_t mask = parcel & 0xF;
    if ((parcel & 0xFF00) != 0xBF00 || mask == 0)
        return 0;   // not IT (mask 0 encodes the hint instructions)
    if (((parcel >> 4) & 0xF) == kCondAlways)
        return 0;
    // The lowest set bit of the mask ends the block: 1000 one instruction,
    // x100 two, xx10 three, xxx1 four.
    return 4 - __builtin_ctz(mask);
}

bool IsCondBranch(Arch arch, uint32_t insn)
{
    if (arch == Arch::Riscv) {
        if ((insn & 3) == 3) {
            const uint32_t funct3 = (insn >> 12) & 7;
            return (insn & 0x7F) == 0x63 && funct3 != 2 && funct3 != 3;
        }
        const uint32_t funct3 = (insn >> 13) & 7;
        return (insn & 3) == 1 && (funct3 == 6 || funct3 == 7);   // c.beqz, c.bnez
    }
    const uint16_t hw = uint16_t(insn);
    if ((hw & 0xF000) == 0xD000)
        return ((hw >> 8) & 0xF) < kCondAlways;         // B<c> (T1); 1110, 1111 are UDF, SVC
    if ((hw & 0xF500) == 0xB100)
        return true;                                    // CBZ, CBNZ
    const uint16_t hw2 = uint16_t(insn >> 16);
    // B<c>.W (T3): 11110 S cond imm6, then 10 J1 0 J2 imm11; cond 111x are
    // other instructions.
    return (hw & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0x8000 && ((hw >> 6) & 0xF) < kCondAlways;
}

uint32_t BlockFeatures(Arch arch, const uint8_t *bytes, uint32_t size)
{
    if (arch != Arch::Arm)
        return 0;
    uint32_t features = 0;
    for (uint32_t off = 0; off + 2 <= size;) {
        const uint16_t hw1 = uint16_t(bytes[off] | bytes[off + 1] << 8);
        if ((hw1 >> 11) < 0x1D) {
            off += 2;
            continue;
        }
        if ((hw1 & 0xEC00) == 0xEC00)
            features |= kFeatureCoproc;   // 111x 11xx: coprocessor and floating-point instructions
        else if ((hw1 & 0xFFD0) == 0xFB90)
            features |= kFeatureDiv;      // 1111 1011 1001 (SDIV) or 1011 (UDIV)
        off += 4;
    }
    return features;
}

} // namespace Vexlo::Isa
