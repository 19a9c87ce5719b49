// RV32IMAC decoding: compressed expansion, opcode table lookup, control-flow flags.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

#include <cstdint>

namespace RvCore {

// ABI register numbers: return address and stack pointer.
constexpr uint32_t kRegRA = 1;
constexpr uint32_t kRegSP = 2;

// Core register indices: x0..x31 are the DWARF register numbers; then the
// PC and the CFA, a pseudo register with no probe register.
constexpr uint32_t kRegPC = 32;
constexpr uint32_t kRegCFA = 33;
constexpr uint32_t kNumCoreRegs = 34;

// Operand layouts of the opcode table.
enum RvFormat : uint8_t {
    FMT_NONE,      // ecall, ebreak, mret, ...
    FMT_R,         // rd, rs1, rs2
    FMT_I,         // rd, rs1, imm
    FMT_SHIFT,     // rd, rs1, shamt
    FMT_LOAD,      // rd, imm(rs1)
    FMT_STORE,     // rs2, imm(rs1)
    FMT_BRANCH,    // rs1, rs2, target
    FMT_U,         // rd, imm[31:12]
    FMT_JAL,       // rd, target
    FMT_JALR,      // rd, imm(rs1)
    FMT_CSR,       // rd, csr, rs1
    FMT_CSRI,      // rd, csr, uimm
    FMT_AMO,       // rd, rs2, (rs1)
    FMT_LR,        // rd, (rs1)
    FMT_FENCE      // pred, succ
};

// One row of the opcode table: an instruction word w is this opcode when
// (w & mask) == match. Rows are ordered so that the first match wins.
struct RvOpcode {
    uint32_t mask;
    uint32_t match;
    const char* sName;
    RvFormat format;
};

// The decoded form of one instruction; compressed ones are expanded to the
// 32-bit instruction they stand for.
struct RvInst {
    uint32_t word;          // the (expanded) 32-bit instruction word
    uint32_t raw;           // the parcels as read (one for 16-bit instructions)
    uint32_t length;        // 2 or 4
    const RvOpcode* pOp;    // null when not an RV32IMAC instruction
};

// The opcode table (RvOpcodes.cpp) and its lookup.
const RvOpcode* FindOpcode(uint32_t word);

// Length in bytes from the first parcel: 2, 4, or 0 for longer encodings.
uint32_t RvLength(uint16_t parcel);

// Expands a 16-bit instruction; 0 when it is reserved or needs F/D.
uint32_t ExpandCompressed(uint16_t parcel);

// Decodes from the instruction's parcels (second one used for 32-bit only).
// false for encodings longer than 32 bits.
bool DecodeRv(uint16_t parcel0, uint16_t parcel1, RvInst* pInst);

// Field helpers of 32-bit instruction words.
inline uint32_t Rd(uint32_t w) { return (w >> 7) & 0x1F; }
inline uint32_t Rs1(uint32_t w) { return (w >> 15) & 0x1F; }
inline uint32_t Rs2(uint32_t w) { return (w >> 20) & 0x1F; }
int32_t ImmI(uint32_t w);
int32_t ImmS(uint32_t w);
int32_t ImmB(uint32_t w);
int32_t ImmJ(uint32_t w);

// Flags and target of a decoded instruction at addr (no memory access).
void AnalyzeRv(uint64_t addr, const RvInst& inst, CORE_INST_INFO* pInfo);

// Reads and decodes the instruction at addr through the host; 0 ok, -1 not readable/decodable.
int ReadRvInst(uint64_t addr, RvInst* pInst);

// AnalyzeInst: decode plus the semihosting sequence test. Any thread.
int AnalyzeInstAt(uint64_t addr, CORE_INST_INFO* pInfo);

// True when addr holds the EBREAK of "slli x0,x0,0x1f; ebreak; srai x0,x0,7".
bool IsSemihostingEbreak(uint64_t addr);

}  // namespace RvCore
