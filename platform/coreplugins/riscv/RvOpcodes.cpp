// The RV32IMAC opcode table (with Zicsr, Zifencei and the privileged returns).
#include "platform/coreplugins/riscv/RvDecoder.h"

#include <cstddef>

namespace RvCore {

namespace {
// Masks of the common layouts.
constexpr uint32_t M_OPC = 0x0000007F;        // opcode only
// Covers bits 14:12 and 6:0; register and immediate fields stay free.
constexpr uint32_t M_F3 = 0x0000707F;         // opcode + funct3
// Bits 31:25 tell add (0x00000033) from sub (0x40000033). For the shifts they also reject amounts
// above 31: slli a0,a0,32 is 0x02051513, which masks to 0x02001013 and misses the slli row.
constexpr uint32_t M_F7 = 0xFE00707F;         // opcode + funct3 + funct7
// Needed where instructions differ in the upper bits alone: ecall and ebreak share opcode and
// funct3 and differ in bit 20.
constexpr uint32_t M_ALL = 0xFFFFFFFF;        // exact word
// Leaving bits 26:25 free lets one row serve all four orderings; the disassembler adds the suffix
// from those bits.
constexpr uint32_t M_AMO = 0xF800707F;        // funct5 + funct3 + opcode (aq/rl free)
// Also fixes bits 24:20 at zero, so an lr.w word with a nonzero rs2 field is not recognized.
constexpr uint32_t M_LR = 0xF9F0707F;         // as M_AMO with rs2 = 0

// A match value must not set bits outside its mask, or the row can never be hit. The names are
// more than display text: FormatAlias compares them and builds csrw and its relatives from the CSR
// names. The format decides which fields are printed, so it must agree with the layout of the
// instruction.
const RvOpcode s_opcodes[] = {
    {M_OPC, 0x00000037, "lui", FMT_U},
    {M_OPC, 0x00000017, "auipc", FMT_U},
    {M_OPC, 0x0000006F, "jal", FMT_JAL},
    {M_F3, 0x00000067, "jalr", FMT_JALR},
    {M_F3, 0x00000063, "beq", FMT_BRANCH},
    {M_F3, 0x00001063, "bne", FMT_BRANCH},
    {M_F3, 0x00004063, "blt", FMT_BRANCH},
    {M_F3, 0x00005063, "bge", FMT_BRANCH},
    {M_F3, 0x00006063, "bltu", FMT_BRANCH},
    {M_F3, 0x00007063, "bgeu", FMT_BRANCH},
    {M_F3, 0x00000003, "lb", FMT_LOAD},
    {M_F3, 0x00001003, "lh", FMT_LOAD},
    {M_F3, 0x00002003, "lw", FMT_LOAD},
    {M_F3, 0x00004003, "lbu", FMT_LOAD},
    {M_F3, 0x00005003, "lhu", FMT_LOAD},
    {M_F3, 0x00000023, "sb", FMT_STORE},
    {M_F3, 0x00001023, "sh", FMT_STORE},
    {M_F3, 0x00002023, "sw", FMT_STORE},
    {M_F3, 0x00000013, "addi", FMT_I},
    {M_F3, 0x00002013, "slti", FMT_I},
    {M_F3, 0x00003013, "sltiu", FMT_I},
    {M_F3, 0x00004013, "xori", FMT_I},
    {M_F3, 0x00006013, "ori", FMT_I},
    {M_F3, 0x00007013, "andi", FMT_I},
    {M_F7, 0x00001013, "slli", FMT_SHIFT},
    {M_F7, 0x00005013, "srli", FMT_SHIFT},
    {M_F7, 0x40005013, "srai", FMT_SHIFT},
    {M_F7, 0x00000033, "add", FMT_R},
    {M_F7, 0x40000033, "sub", FMT_R},
    {M_F7, 0x00001033, "sll", FMT_R},
    {M_F7, 0x00002033, "slt", FMT_R},
    {M_F7, 0x00003033, "sltu", FMT_R},
    {M_F7, 0x00004033, "xor", FMT_R},
    {M_F7, 0x00005033, "srl", FMT_R},
    {M_F7, 0x40005033, "sra", FMT_R},
    {M_F7, 0x00006033, "or", FMT_R},
    {M_F7, 0x00007033, "and", FMT_R},
    {M_F7, 0x02000033, "mul", FMT_R},
    {M_F7, 0x02001033, "mulh", FMT_R},
    {M_F7, 0x02002033, "mulhsu", FMT_R},
    {M_F7, 0x02003033, "mulhu", FMT_R},
    {M_F7, 0x02004033, "div", FMT_R},
    {M_F7, 0x02005033, "divu", FMT_R},
    {M_F7, 0x02006033, "rem", FMT_R},
    {M_F7, 0x02007033, "remu", FMT_R},
    {M_F3, 0x0000000F, "fence", FMT_FENCE},
    {M_F3, 0x0000100F, "fence.i", FMT_NONE},
    {M_ALL, 0x00000073, "ecall", FMT_NONE},
    {M_ALL, 0x00100073, "ebreak", FMT_NONE},
    {M_ALL, 0x00200073, "uret", FMT_NONE},
    {M_ALL, 0x10200073, "sret", FMT_NONE},
    {M_ALL, 0x30200073, "mret", FMT_NONE},
    {M_ALL, 0x10500073, "wfi", FMT_NONE},
    {M_F3, 0x00001073, "csrrw", FMT_CSR},
    {M_F3, 0x00002073, "csrrs", FMT_CSR},
    {M_F3, 0x00003073, "csrrc", FMT_CSR},
    {M_F3, 0x00005073, "csrrwi", FMT_CSRI},
    {M_F3, 0x00006073, "csrrsi", FMT_CSRI},
    {M_F3, 0x00007073, "csrrci", FMT_CSRI},
    {M_LR, 0x1000202F, "lr.w", FMT_LR},
    {M_AMO, 0x1800202F, "sc.w", FMT_AMO},
    {M_AMO, 0x0800202F, "amoswap.w", FMT_AMO},
    {M_AMO, 0x0000202F, "amoadd.w", FMT_AMO},
    {M_AMO, 0x2000202F, "amoxor.w", FMT_AMO},
    {M_AMO, 0x6000202F, "amoand.w", FMT_AMO},
    {M_AMO, 0x4000202F, "amoor.w", FMT_AMO},
    {M_AMO, 0x8000202F, "amomin.w", FMT_AMO},
    {M_AMO, 0xA000202F, "amomax.w", FMT_AMO},
    {M_AMO, 0xC000202F, "amominu.w", FMT_AMO},
    {M_AMO, 0xE000202F, "amomaxu.w", FMT_AMO},
};
}  // namespace

// Returns a pointer into the constant table, which stays valid for the life of the loaded code and
// must not be freed.
const RvOpcode* FindOpcode(uint32_t word)
{
    for (const RvOpcode& op : s_opcodes) {
        // For example, 0x00C58533 (add a0,a1,a2) under M_F7 leaves 0x00000033 and hits the add
        // row.
        if ((word & op.mask) == op.match)
            return &op;
    }
    // Every match value ends in binary 11, so the zero word that stands for a failed compressed
    // expansion ends up here.
    return nullptr;
}

}  // namespace RvCore
