// Disassembly text of RV32IMAC instructions in the GNU assembler's syntax.
#include "platform/coreplugins/riscv/RvDisasm.h"

#include "platform/coreplugins/common/PluginCommon.h"

#include <cstdio>
#include <cstring>

namespace RvCore {

namespace {
// Turns one instruction into a line of assembler text. DisassembleRv reads and decodes the
// instruction, then FormatRv settles the all-zero parcel and unknown encodings before it tries
// FormatAlias for a short spelling, with FormatOperands as the fallback for the full form. Both
// formatters take their fields from the expanded 32-bit word, so the 16-bit origin has to be
// passed along as a flag where the spelling depends on it. The tables are constant and the text
// goes into buffers the caller owns, so no state carries over between calls.
const char* const s_regs[32] = {
    "zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0", "a1", "a2", "a3", "a4", "a5",
    "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};

struct CsrName {
    uint32_t number;
    const char* sName;
};
// Keyed by the 12-bit number in bits 31:20 of a CSR instruction. The longest name must fit the
// 16-byte csr buffers of the callers, or it is cut short.
const CsrName s_csrs[] = {
    {0x001, "fflags"}, {0x002, "frm"}, {0x003, "fcsr"},
    {0x300, "mstatus"}, {0x301, "misa"}, {0x304, "mie"}, {0x305, "mtvec"}, {0x340, "mscratch"},
    {0x341, "mepc"}, {0x342, "mcause"}, {0x343, "mtval"}, {0x344, "mip"}, {0xB00, "mcycle"},
    {0xB02, "minstret"}, {0xB80, "mcycleh"}, {0xB82, "minstreth"}, {0xC00, "cycle"}, {0xC01, "time"},
    {0xC02, "instret"}, {0xC80, "cycleh"}, {0xC81, "timeh"}, {0xC82, "instreth"},
    {0xF11, "mvendorid"}, {0xF12, "marchid"}, {0xF13, "mimpid"}, {0xF14, "mhartid"},
};

// A number without an entry is still printed, as hex: 0x3A0 gives "0x3a0".
void FormatCsr(uint32_t csr, char* sBuf, size_t size)
{
    for (const CsrName& c : s_csrs) {
        if (c.number == csr) {
            std::snprintf(sBuf, size, "%s", c.sName);
            return;
        }
    }
    std::snprintf(sBuf, size, "0x%x", csr);
}

// Bit 3 stands for i, bit 2 for o, bit 1 for r and bit 0 for w, so 0x3 gives "rw" and 0xA gives
// "ir". There is no size parameter: sBuf must hold at least 5 bytes, four letters and the
// terminator.
void FormatFenceSet(uint32_t bits, char* sBuf)
{
    static const char s_letters[] = "iorw";
    size_t n = 0;
    for (int i = 0; i < 4; i++) {
        if (bits & (8u >> i))
            sBuf[n++] = s_letters[i];
    }
    sBuf[n] = '\0';
}

// Pseudo-instructions of the GNU assembler, and the hints of the compressed
// set as objdump writes them; true when one was written. The aliases depend
// on the form the instruction came in: mv is addi with 0 or a compressed
// add (c.mv), never a full-size add, and a compressed addi of 0 is a hint.
bool FormatAlias(uint64_t addr, uint32_t w, const RvOpcode& op, bool compressed, char* sBuf, size_t size)
{
    // The aliases are chosen by comparing this name, so a renamed row in the opcode table silently
    // loses its alias.
    const char* n = op.sName;
    uint32_t rd = Rd(w), rs1 = Rs1(w), rs2 = Rs2(w);
    int32_t immI = ImmI(w);
    unsigned long long target = 0;
    if (!std::strcmp(n, "addi")) {
        // These tests run from the narrowest to the widest. The li test would otherwise take nop
        // as "li zero,0", and it must come before mv so that loading 0 reads "li a0,0" and not "mv
        // a0,zero".
        if (rd == 0 && rs1 == 0 && immI == 0) return std::snprintf(sBuf, size, "nop") > 0;
        if (compressed && rd == 0 && rs1 == 0) return std::snprintf(sBuf, size, "c.nop\t%d", immI) > 0;
        if (rs1 == 0) return std::snprintf(sBuf, size, "li\t%s,%d", s_regs[rd], immI) > 0;
        if (immI == 0 && !compressed) return std::snprintf(sBuf, size, "mv\t%s,%s", s_regs[rd], s_regs[rs1]) > 0;
    } else if (!std::strcmp(n, "slli") && compressed && rs2 == 0) {
        // The shift amount sits in the rs2 field, so rs2 == 0 means a shift by 0.
        return std::snprintf(sBuf, size, "c.slli64\t%s", s_regs[rd]) > 0;
    } else if (!std::strcmp(n, "lui") && compressed && rd == 0) {
        return std::snprintf(sBuf, size, "c.lui\t%s,0x%x", s_regs[rd], w >> 12) > 0;
    } else if (!std::strcmp(n, "add") && rs1 == 0 && compressed) {
        return std::snprintf(sBuf, size, "mv\t%s,%s", s_regs[rd], s_regs[rs2]) > 0;
    } else if (!std::strcmp(n, "andi") && immI == 255) {
        return std::snprintf(sBuf, size, "zext.b\t%s,%s", s_regs[rd], s_regs[rs1]) > 0;
    } else if (!std::strcmp(n, "xori") && immI == -1) {
        // ImmI sign-extends, so an immediate field of 0xFFF arrives here as -1.
        return std::snprintf(sBuf, size, "not\t%s,%s", s_regs[rd], s_regs[rs1]) > 0;
    } else if (!std::strcmp(n, "sub") && rs1 == 0) {
        return std::snprintf(sBuf, size, "neg\t%s,%s", s_regs[rd], s_regs[rs2]) > 0;
    } else if (!std::strcmp(n, "sltiu") && immI == 1) {
        // The comparison is unsigned, so 0 is the one value below 1.
        return std::snprintf(sBuf, size, "seqz\t%s,%s", s_regs[rd], s_regs[rs1]) > 0;
    } else if (!std::strcmp(n, "sltu") && rs1 == 0) {
        return std::snprintf(sBuf, size, "snez\t%s,%s", s_regs[rd], s_regs[rs2]) > 0;
    } else if (op.format == FMT_BRANCH && (rs2 == 0 || rs1 == 0)) {
        // Cutting to 32 bits wraps the target within the address space: from 0x10, an offset of
        // -0x20 gives 0xfffffff0.
        target = static_cast<uint32_t>(addr + ImmB(w));
        // Both tables are indexed by funct3. A null entry has no short form here and falls through
        // to the full operands, as the unsigned branches at 6 and 7 do.
        static const char* const s_zero2[8] = {"beqz", "bnez", nullptr, nullptr, "bltz", "bgez", nullptr, nullptr};
        static const char* const s_zero1[8] = {nullptr, nullptr, nullptr, nullptr, "bgtz", "blez", nullptr, nullptr};
        uint32_t f3 = (w >> 12) & 7;
        // rs2 is tested first, so beq with both registers zero becomes "beqz zero,target".
        if (rs2 == 0 && s_zero2[f3])
            return std::snprintf(sBuf, size, "%s\t%s,0x%llx", s_zero2[f3], s_regs[rs1], target) > 0;
        // With zero on the left the condition turns round: "blt zero,a0" means a0 > 0, hence bgtz,
        // and "bge zero,a0" means a0 <= 0, hence blez.
        if (rs1 == 0 && s_zero1[f3])
            return std::snprintf(sBuf, size, "%s\t%s,0x%llx", s_zero1[f3], s_regs[rs2], target) > 0;
    } else if (op.format == FMT_JAL && (rd == 0 || rd == 1)) {
        target = static_cast<uint32_t>(addr + ImmJ(w));
        return std::snprintf(sBuf, size, "%s\t0x%llx", rd == 0 ? "j" : "jal", target) > 0;
    } else if (op.format == FMT_JALR && (rd == 0 || rd == 1)) {
        const char* sMnem = rd == 0 ? "jr" : "jalr";
        // A nonzero offset has to be handled before ret, or a jump to 4(ra) would lose its offset.
        if (immI != 0)
            return std::snprintf(sBuf, size, "%s\t%d(%s)", sMnem, immI, s_regs[rs1]) > 0;
        if (rd == 0 && rs1 == 1) return std::snprintf(sBuf, size, "ret") > 0;
        return std::snprintf(sBuf, size, "%s\t%s", sMnem, s_regs[rs1]) > 0;
    } else if ((op.format == FMT_CSR || op.format == FMT_CSRI) && (rd == 0 || (rs1 == 0 && op.format == FMT_CSR))) {
        char csr[16];
        FormatCsr(w >> 20, csr, sizeof(csr));
        // csrrs with rs1 = x0 sets no bits and is a plain read. It is tested before rd, so a read
        // into x0 also prints as csrr.
        if (!std::strcmp(n, "csrrs") && rs1 == 0)
            return std::snprintf(sBuf, size, "csrr\t%s,%s", s_regs[rd], csr) > 0;
        // What remains with a real destination, such as csrrw with rs1 = x0, has a side effect or
        // no alias here and keeps its full form.
        if (rd != 0)
            return false;
        // csrw, csrs, csrc and their immediate forms drop the zero destination.
        char mnem[8];
        // Skipping four characters drops "csrr": "csrrwi" leaves "wi" and gives "csrwi". This
        // relies on every CSR mnemonic in the table starting with those four letters.
        std::snprintf(mnem, sizeof(mnem), "csr%s", n + 4);
        if (op.format == FMT_CSR)
            return std::snprintf(sBuf, size, "%s\t%s,%s", mnem, csr, s_regs[rs1]) > 0;
        // In the immediate forms the rs1 field is the 5-bit unsigned value itself, not a register
        // number.
        return std::snprintf(sBuf, size, "%s\t%s,%u", mnem, csr, rs1) > 0;
    } else if (op.format == FMT_FENCE && ((w >> 20) & 0xFF) == 0xFF) {
        // Eight set bits mean that both the predecessor and the successor set are "iorw", which
        // the assembler lets one leave out.
        return std::snprintf(sBuf, size, "fence") > 0;
    }
    return false;
}

void FormatOperands(uint64_t addr, uint32_t w, const RvOpcode& op, char* sBuf, size_t size)
{
    uint32_t rd = Rd(w), rs1 = Rs1(w), rs2 = Rs2(w);
    const char* n = op.sName;
    char a[8], b[8], csr[16];
    // There is no default case, so a new RvFormat value needs its own case; without one sBuf stays
    // unwritten and the caller would copy an uninitialized buffer.
    switch (op.format) {
    case FMT_NONE: std::snprintf(sBuf, size, "%s", n); break;
    case FMT_R: std::snprintf(sBuf, size, "%s\t%s,%s,%s", n, s_regs[rd], s_regs[rs1], s_regs[rs2]); break;
    case FMT_I: std::snprintf(sBuf, size, "%s\t%s,%s,%d", n, s_regs[rd], s_regs[rs1], ImmI(w)); break;
    case FMT_SHIFT: std::snprintf(sBuf, size, "%s\t%s,%s,0x%x", n, s_regs[rd], s_regs[rs1], rs2); break;
    case FMT_LOAD:
    case FMT_JALR: std::snprintf(sBuf, size, "%s\t%s,%d(%s)", n, s_regs[rd], ImmI(w), s_regs[rs1]); break;
    case FMT_STORE: std::snprintf(sBuf, size, "%s\t%s,%d(%s)", n, s_regs[rs2], ImmS(w), s_regs[rs1]); break;
    case FMT_BRANCH:
        std::snprintf(sBuf, size, "%s\t%s,%s,0x%llx", n, s_regs[rs1], s_regs[rs2],
                      static_cast<unsigned long long>(static_cast<uint32_t>(addr + ImmB(w))));
        break;
    // Prints the 20-bit field, not the shifted value: 0x123452B7 becomes "lui t0,0x12345".
    case FMT_U: std::snprintf(sBuf, size, "%s\t%s,0x%x", n, s_regs[rd], w >> 12); break;
    case FMT_JAL:
        std::snprintf(sBuf, size, "%s\t%s,0x%llx", n, s_regs[rd],
                      static_cast<unsigned long long>(static_cast<uint32_t>(addr + ImmJ(w))));
        break;
    case FMT_CSR:
        FormatCsr(w >> 20, csr, sizeof(csr));
        std::snprintf(sBuf, size, "%s\t%s,%s,%s", n, s_regs[rd], csr, s_regs[rs1]);
        break;
    case FMT_CSRI:
        FormatCsr(w >> 20, csr, sizeof(csr));
        std::snprintf(sBuf, size, "%s\t%s,%s,%u", n, s_regs[rd], csr, rs1);
        break;
    case FMT_AMO:
    case FMT_LR: {
        static const char* const s_order[4] = {"", ".rl", ".aq", ".aqrl"};
        // Bit 26 is aq and bit 25 is rl, so the index 2 selects ".aq" and 3 selects ".aqrl".
        const char* sOrder = s_order[(w >> 25) & 3];
        if (op.format == FMT_LR)
            std::snprintf(sBuf, size, "%s%s\t%s,(%s)", n, sOrder, s_regs[rd], s_regs[rs1]);
        else
            std::snprintf(sBuf, size, "%s%s\t%s,%s,(%s)", n, sOrder, s_regs[rd], s_regs[rs2], s_regs[rs1]);
        break;
    }
    case FMT_FENCE:
        FormatFenceSet((w >> 24) & 0xF, a);
        FormatFenceSet((w >> 20) & 0xF, b);
        std::snprintf(sBuf, size, "%s\t%s,%s", n, a, b);
        break;
    }
}
}  // namespace

void FormatRv(uint64_t addr, const RvInst& inst, char* sBuf, size_t size)
{
    // Has to come before the null test, because a zero word matches no row of the opcode table and
    // would be shown as .insn.
    if (inst.length == 2 && inst.raw == 0) {
        std::snprintf(sBuf, size, "unimp");    // the all-zero parcel is defined illegal
        return;
    }
    if (inst.pOp == nullptr) {
        // The raw parcels: the expansion of an unknown compressed form is 0.
        std::snprintf(sBuf, size, inst.length == 2 ? ".insn\t2, 0x%04x" : ".insn\t4, 0x%08x", inst.raw);
        return;
    }
    if (!FormatAlias(addr, inst.word, *inst.pOp, inst.length == 2, sBuf, size))
        FormatOperands(addr, inst.word, *inst.pOp, sBuf, size);
}

int DisassembleRv(uint64_t addr, char* sText, uint32_t size)
{
    RvInst inst{};
    // The output arguments are checked before the target is read, and on -1 sText is left
    // untouched.
    if (sText == nullptr || size == 0 || ReadRvInst(addr, &inst) != 0)
        return -1;
    char buf[CORE_DISASM_TEXT_SIZE];
    FormatRv(addr, inst, buf, sizeof(buf));
    CoreSupport::CopyText(sText, size, buf);
    // The length lets the caller step to the next instruction, even when this one printed as
    // .insn.
    return static_cast<int>(inst.length);
}

}  // namespace RvCore
