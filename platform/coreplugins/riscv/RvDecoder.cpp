// RV32IMAC decoding: compressed expansion, opcode table lookup, control-flow flags.
#include "platform/coreplugins/riscv/RvDecoder.h"

#include "platform/coreplugins/common/HostAccess.h"

namespace RvCore {

namespace {
constexpr uint32_t kRegRA = 1;
constexpr uint32_t kRegSP = 2;
constexpr uint32_t kRegT0 = 5;          // the alternate link register
constexpr uint32_t kEbreak = 0x00100073;
// This and the exit marker write x0, so they change nothing when executed; they matter only as the
// fixed neighbours of an ebreak in IsSemihostingEbreak.
constexpr uint32_t kSemihostingEntry = 0x01F01013;   // slli x0, x0, 0x1f
constexpr uint32_t kSemihostingExit = 0x40705013;    // srai x0, x0, 7

// Takes bits hi down to lo inclusive and moves them to bit 0. The field must be narrower than 32
// bits, since a shift by 32 is undefined.
uint32_t Bits(uint32_t v, int hi, int lo)
{
    return (v >> lo) & ((1u << (hi - lo + 1)) - 1);
}

// Flips the sign bit and subtracts its weight. For 6 bits, 0x3F ^ 0x20 is 0x1F, and minus 0x20
// gives -1; 0x1F becomes 0x3F and then 31. Bits above the field must be zero on entry.
int32_t SignExtend(uint32_t v, int bits)
{
    uint32_t m = 1u << (bits - 1);
    return static_cast<int32_t>((v ^ m) - m);
}

// Encoders of the 32-bit layouts the compressed forms expand to.
uint32_t EncR(uint32_t base, uint32_t rd, uint32_t rs1, uint32_t rs2)
{
    // Register numbers are not masked in any of these encoders, so they must be 0..31 or they
    // spill into the neighbouring fields.
    return base | rd << 7 | rs1 << 15 | rs2 << 20;
}

uint32_t EncI(uint32_t base, uint32_t rd, uint32_t rs1, int32_t imm)
{
    // The mask keeps a negative immediate inside its 12 bits: -1 becomes 0xFFF. A shift amount
    // below 32 leaves bit 30 alone, so the base word for srai keeps its marker there.
    return base | rd << 7 | rs1 << 15 | (static_cast<uint32_t>(imm) & 0xFFF) << 20;
}

uint32_t EncS(uint32_t base, uint32_t rs1, uint32_t rs2, int32_t imm)
{
    uint32_t u = static_cast<uint32_t>(imm);
    return base | (u & 0x1F) << 7 | rs1 << 15 | rs2 << 20 | Bits(u, 11, 5) << 25;
}

uint32_t EncB(uint32_t base, uint32_t rs1, uint32_t rs2, int32_t imm)
{
    // Branch offsets are even, so bit 0 is not encoded; bit 11 goes to position 7 and the sign,
    // bit 12, to position 31. ImmB undoes exactly this placement.
    uint32_t u = static_cast<uint32_t>(imm);
    return base | Bits(u, 11, 11) << 7 | Bits(u, 4, 1) << 8 | rs1 << 15 | rs2 << 20
         | Bits(u, 10, 5) << 25 | Bits(u, 12, 12) << 31;
}

uint32_t EncJ(uint32_t rd, int32_t imm)
{
    // The offset bits are scattered as the J layout requires and ImmJ gathers them again, so a
    // compressed jump can share the FMT_JAL path of AnalyzeRv.
    uint32_t u = static_cast<uint32_t>(imm);
    return 0x6F | rd << 7 | Bits(u, 19, 12) << 12 | Bits(u, 11, 11) << 20 | Bits(u, 10, 1) << 21
         | Bits(u, 20, 20) << 31;
}

// Compressed register fields name x8..x15.
uint32_t CReg(uint32_t c, int lo)
{
    // lo is the lowest bit of a 3-bit field: a field value of 2 gives x10.
    return 8 + Bits(c, lo + 2, lo);
}

int32_t CJOffset(uint32_t c)
{
    // Each term moves one scattered piece to its place in offset bits 11..1. Parcel 0xBFFD has all
    // of them set, giving 0xFFE, which sign-extends to -2.
    uint32_t imm = Bits(c, 12, 12) << 11 | Bits(c, 11, 11) << 4 | Bits(c, 10, 9) << 8
                 | Bits(c, 8, 8) << 10 | Bits(c, 7, 7) << 6 | Bits(c, 6, 6) << 7
                 | Bits(c, 5, 3) << 1 | Bits(c, 2, 2) << 5;
    return SignExtend(imm, 12);
}

int32_t CBOffset(uint32_t c)
{
    // Collects offset bits 8..1, with bit 8 as the sign, so the reach is -256..254 bytes.
    uint32_t imm = Bits(c, 12, 12) << 8 | Bits(c, 11, 10) << 3 | Bits(c, 6, 5) << 6
                 | Bits(c, 4, 3) << 1 | Bits(c, 2, 2) << 5;
    return SignExtend(imm, 9);
}

int32_t CImm6(uint32_t c)
{
    return SignExtend(Bits(c, 12, 12) << 5 | Bits(c, 6, 2), 6);
}

uint32_t ExpandQ0(uint32_t c)
{
    uint32_t rdp = CReg(c, 2);
    uint32_t rs1p = CReg(c, 7);
    // The load/store offset is unsigned and scaled by 4, covering 0..124; bit 6 of the offset sits
    // below bit 2 in the parcel.
    uint32_t lwImm = Bits(c, 12, 10) << 3 | Bits(c, 6, 6) << 2 | Bits(c, 5, 5) << 6;
    switch (Bits(c, 15, 13)) {
    case 0: {       // c.addi4spn
        uint32_t imm = Bits(c, 12, 11) << 4 | Bits(c, 10, 7) << 6 | Bits(c, 6, 6) << 2 | Bits(c, 5, 5) << 3;
        // A zero immediate is reserved, and this also catches the all-zero parcel. The result 0
        // stands for "no expansion" throughout these functions, and DecodeRv turns it into a null
        // pOp.
        return imm == 0 ? 0 : EncI(0x13, rdp, kRegSP, static_cast<int32_t>(imm));
    }
    case 2: return EncI(0x2003, rdp, rs1p, static_cast<int32_t>(lwImm));        // c.lw
    // In a store, the field that names the destination of c.lw holds the source register, so rdp
    // is passed as rs2.
    case 6: return EncS(0x2023, rs1p, rdp, static_cast<int32_t>(lwImm));        // c.sw
    default: return 0;  // floating-point loads and stores, reserved
    }
}

uint32_t ExpandQ1Arith(uint32_t c)
{
    uint32_t rdp = CReg(c, 7);
    uint32_t rs2p = CReg(c, 2);
    switch (Bits(c, 11, 10)) {
    case 0:         // c.srli (shamt[5] must be 0 on RV32)
        return Bits(c, 12, 12) ? 0 : EncI(0x5013, rdp, rdp, static_cast<int32_t>(Bits(c, 6, 2)));
    case 1:         // c.srai
        return Bits(c, 12, 12) ? 0 : EncI(0x40005013, rdp, rdp, static_cast<int32_t>(Bits(c, 6, 2)));
    case 2:         // c.andi
        return EncI(0x7013, rdp, rdp, CImm6(c));
    default:
        break;
    }
    if (Bits(c, 12, 12))
        return 0;   // RV64 forms
    static const uint32_t s_base[4] = {0x40000033, 0x4033, 0x6033, 0x7033};  // sub xor or and
    // Bits 6..5 choose the operation. Parcel 0x8D0D has 0 there with x10 and x11 as registers, so
    // it expands to 0x40B50533, sub x10, x10, x11.
    return EncR(s_base[Bits(c, 6, 5)], rdp, rdp, rs2p);
}

uint32_t ExpandQ1(uint32_t c)
{
    uint32_t rd = Bits(c, 11, 7);
    switch (Bits(c, 15, 13)) {
    // c.nop needs no case of its own: 0x0001 has rd 0 and immediate 0 and expands to 0x00000013,
    // the standard nop.
    case 0: return EncI(0x13, rd, rd, CImm6(c));                 // c.addi, c.nop
    // This slot is a jump and link on RV32 only; RV64 uses the same encoding for c.addiw.
    case 1: return EncJ(kRegRA, CJOffset(c));                    // c.jal
    case 2: return EncI(0x13, rd, 0, CImm6(c));                  // c.li
    case 3:
        // Destination x2 turns this encoding into a stack adjustment, so it must be tested before
        // the c.lui handling. Its immediate is a multiple of 16 in -512..496, with zero reserved.
        if (rd == kRegSP) {                                      // c.addi16sp
            uint32_t imm = Bits(c, 12, 12) << 9 | Bits(c, 6, 6) << 4 | Bits(c, 5, 5) << 6
                         | Bits(c, 4, 3) << 7 | Bits(c, 2, 2) << 5;
            return imm == 0 ? 0 : EncI(0x13, kRegSP, kRegSP, SignExtend(imm, 10));
        }
        if (CImm6(c) == 0)
            return 0;   // reserved
        // rd 0 is a hint: it decodes, writes nothing, and objdump lists it.
        return 0x37 | rd << 7 | (static_cast<uint32_t>(CImm6(c)) & 0xFFFFF) << 12;   // c.lui
    case 4: return ExpandQ1Arith(c);
    case 5: return EncJ(0, CJOffset(c));                         // c.j
    // Both compressed branches compare against x0, hence the rs2 of 0.
    case 6: return EncB(0x63, CReg(c, 7), 0, CBOffset(c));       // c.beqz
    default: return EncB(0x1063, CReg(c, 7), 0, CBOffset(c));    // c.bnez
    }
}

uint32_t ExpandQ2(uint32_t c)
{
    uint32_t rd = Bits(c, 11, 7);
    uint32_t rs2 = Bits(c, 6, 2);
    switch (Bits(c, 15, 13)) {
    case 0:         // c.slli
        return Bits(c, 12, 12) ? 0 : EncI(0x1013, rd, rd, static_cast<int32_t>(rs2));
    case 2: {       // c.lwsp
        // The offset is unsigned and scaled by 4, reaching 252. Destination x0 is reserved and
        // gets no expansion.
        uint32_t imm = Bits(c, 12, 12) << 5 | Bits(c, 6, 4) << 2 | Bits(c, 3, 2) << 6;
        return rd == 0 ? 0 : EncI(0x2003, rd, kRegSP, static_cast<int32_t>(imm));
    }
    case 4:
        // Bit 12 separates c.jr and c.mv from c.ebreak, c.jalr and c.add; within each half, rs2 of
        // 0 selects the jump or trap form.
        if (Bits(c, 12, 12) == 0) {
            if (rs2 == 0)                                        // c.jr
                return rd == 0 ? 0 : EncI(0x67, 0, rd, 0);
            // Expands to add rd, x0, rs2, so the opcode lookup sees an add rather than a move.
            return EncR(0x33, rd, 0, rs2);                       // c.mv
        }
        if (rs2 == 0)                                            // c.ebreak, c.jalr
            return rd == 0 ? kEbreak : EncI(0x67, kRegRA, rd, 0);
        return EncR(0x33, rd, rd, rs2);                          // c.add
    case 6: {       // c.swsp
        uint32_t imm = Bits(c, 12, 9) << 2 | Bits(c, 8, 7) << 6;
        return EncS(0x2023, kRegSP, rs2, static_cast<int32_t>(imm));
    }
    default:
        return 0;   // floating-point forms
    }
}
}  // namespace

int32_t ImmI(uint32_t w)
{
    // Shifting the signed word right carries bit 31 down, so the immediate comes out sign-extended
    // without a call to SignExtend.
    return static_cast<int32_t>(w) >> 20;
}

int32_t ImmS(uint32_t w)
{
    return SignExtend(Bits(w, 31, 25) << 5 | Bits(w, 11, 7), 12);
}

int32_t ImmB(uint32_t w)
{
    return SignExtend(Bits(w, 31, 31) << 12 | Bits(w, 7, 7) << 11 | Bits(w, 30, 25) << 5 | Bits(w, 11, 8) << 1, 13);
}

int32_t ImmJ(uint32_t w)
{
    return SignExtend(Bits(w, 31, 31) << 20 | Bits(w, 19, 12) << 12 | Bits(w, 20, 20) << 11 | Bits(w, 30, 21) << 1, 21);
}

uint32_t RvLength(uint16_t parcel)
{
    // Low bits other than 11 mark a 16-bit parcel. With 11 there, bits 4..2 all ones announce an
    // encoding longer than 32 bits, which is reported as length 0.
    if ((parcel & 3) != 3)
        return 2;
    return (parcel & 0x1C) != 0x1C ? 4 : 0;
}

uint32_t ExpandCompressed(uint16_t parcel)
{
    switch (parcel & 3) {
    case 0: return ExpandQ0(parcel);
    case 1: return ExpandQ1(parcel);
    case 2: return ExpandQ2(parcel);
    default: return 0;
    }
}

bool DecodeRv(uint16_t parcel0, uint16_t parcel1, RvInst* pInst)
{
    // False is returned only for such a longer encoding, with the fields after length left
    // untouched. An illegal instruction of 2 or 4 bytes still returns true with a null pOp, so
    // callers can step over it.
    pInst->length = RvLength(parcel0);
    if (pInst->length == 0)
        return false;
    // parcel1 is ignored for a 16-bit instruction. raw keeps the bits as found in memory, while
    // word is the 32-bit equivalent used for lookup and analysis.
    pInst->raw = pInst->length == 2 ? parcel0 : static_cast<uint32_t>(parcel0) | static_cast<uint32_t>(parcel1) << 16;
    pInst->word = pInst->length == 2 ? ExpandCompressed(parcel0) : pInst->raw;
    pInst->pOp = pInst->word != 0 ? FindOpcode(pInst->word) : nullptr;
    return true;
}

void AnalyzeRv(uint64_t addr, const RvInst& inst, CORE_INST_INFO* pInfo)
{
    *pInfo = CORE_INST_INFO{0, static_cast<int32_t>(inst.length), 0, 0};
    if (inst.pOp == nullptr) {
        pInfo->Flags = CORE_INST_ENDS_RANGE;   // illegal here: executing it traps
        return;
    }
    uint32_t w = inst.word;
    auto isLink = [](uint32_t r) { return r == kRegRA || r == kRegT0; };
    switch (inst.pOp->format) {
    case FMT_JAL:
        pInfo->Flags = CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN | (isLink(Rd(w)) ? CORE_INST_CALL : 0);
        // The offset counts from the instruction's own address, so an expanded compressed jump
        // needs no correction. The cast wraps to 32 bits: address 0 with offset -4 gives
        // 0xFFFFFFFC.
        pInfo->Target = static_cast<uint32_t>(addr + ImmJ(w));
        break;
    case FMT_JALR:
        // Return-address-stack hints of the ISA: link rd is a call, "jalr x0, 0(link)" a return.
        pInfo->Flags = CORE_INST_BRANCH;
        // No target is reported for this format, because it depends on the value of rs1 at run
        // time. The call test comes first, so a jump with a link register as rd is a call even
        // when rs1 is a link register too.
        if (isLink(Rd(w)))
            pInfo->Flags |= CORE_INST_CALL;
        else if (Rd(w) == 0 && isLink(Rs1(w)) && ImmI(w) == 0)
            pInfo->Flags |= CORE_INST_RETURN;
        break;
    case FMT_BRANCH:
        pInfo->Flags = CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN | CORE_INST_CONDITIONAL;
        pInfo->Target = static_cast<uint32_t>(addr + ImmB(w));
        break;
    case FMT_NONE:
        // 0x00000073 is ecall. The mask in the second test drops bits 29..28, which hold the
        // privilege level, so 0x00200073, 0x10200073 and 0x30200073 all match.
        if (w == 0x00000073 || w == kEbreak)
            pInfo->Flags = CORE_INST_ENDS_RANGE;                       // traps
        else if ((w & 0xCFFFFFFF) == 0x00200073)
            pInfo->Flags = CORE_INST_BRANCH | CORE_INST_ENDS_RANGE;    // uret, sret, mret
        break;
    // Other formats keep the zero flags set at the top: execution simply continues with the next
    // instruction.
    default:
        break;
    }
}

int ReadRvInst(uint64_t addr, RvInst* pInst)
{
    uint16_t p0 = 0;
    uint16_t p1 = 0;
    if (CoreSupport::ReadParcel(addr, &p0) != 0)
        return -1;
    // The second parcel is read only for a 4-byte instruction, so a 2-byte one in the last
    // readable halfword still decodes.
    if (RvLength(p0) == 4 && CoreSupport::ReadParcel(addr + 2, &p1) != 0)
        return -1;
    return DecodeRv(p0, p1, pInst) ? 0 : -1;
}

bool IsSemihostingEbreak(uint64_t addr)
{
    RvInst before{};
    RvInst here{};
    RvInst after{};
    // addr >= 4 keeps addr - 4 from wrapping. The length tests matter because c.ebreak expands to
    // the same word as ebreak, and the sequence counts only when all three instructions are
    // uncompressed.
    return addr >= 4 && ReadRvInst(addr, &here) == 0 && here.length == 4 && here.word == kEbreak
        && ReadRvInst(addr - 4, &before) == 0 && before.length == 4 && before.word == kSemihostingEntry
        && ReadRvInst(addr + 4, &after) == 0 && after.length == 4 && after.word == kSemihostingExit;
}

int AnalyzeInstAt(uint64_t addr, CORE_INST_INFO* pInfo)
{
    RvInst inst{};
    if (pInfo == nullptr || ReadRvInst(addr, &inst) != 0)
        return -1;
    AnalyzeRv(addr, inst, pInfo);
    // The word and length are tested first so that the neighbours are read from the target only
    // for a 4-byte ebreak. The new flag is added to the CORE_INST_ENDS_RANGE that AnalyzeRv has
    // set.
    if (inst.word == kEbreak && inst.length == 4 && IsSemihostingEbreak(addr))
        pInfo->Flags |= CORE_INST_SKIP_ON_RESUME;
    return 0;
}

}  // namespace RvCore
