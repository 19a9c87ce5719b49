// Length, control-flow flags and branch targets of Thumb/Thumb-2 instructions (M profile).
#include "platform/coreplugins/arm/ThumbDecoder.h"

#include "platform/coreplugins/common/HostAccess.h"

namespace ArmCore {

namespace {
constexpr uint32_t kSemihostingBkpt = 0xAB;
constexpr uint32_t kRegSP = 13;
constexpr uint32_t kRegLR = 14;
constexpr uint32_t kRegPC = 15;

int64_t SignExtend(uint32_t value, int bits)
{
    uint32_t m = 1u << (bits - 1);
    return static_cast<int64_t>(static_cast<int32_t>((value ^ m) - m));
}

void SetTarget(CORE_INST_INFO* pInfo, uint64_t addr, int64_t offset)
{
    // Thumb reads the PC as the instruction address + 4; addresses are 32-bit.
    pInfo->Target = static_cast<uint32_t>(addr + 4 + offset);
    pInfo->Flags |= CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN;
}

void Decode16(uint64_t addr, uint32_t hw, CORE_INST_INFO* pInfo)
{
    if ((hw & 0xF000) == 0xD000) {
        uint32_t cond = (hw >> 8) & 0xF;
        if (cond >= 0xE) {                     // UDF, SVC
            pInfo->Flags |= CORE_INST_ENDS_RANGE;
            return;
        }
        SetTarget(pInfo, addr, SignExtend((hw & 0xFF) << 1, 9));
        pInfo->Flags |= CORE_INST_CONDITIONAL;
    } else if ((hw & 0xF800) == 0xE000) {      // B T2
        SetTarget(pInfo, addr, SignExtend((hw & 0x7FF) << 1, 12));
    } else if ((hw & 0xF500) == 0xB100) {      // CBZ, CBNZ
        SetTarget(pInfo, addr, ((hw >> 3) & 0x1F) << 1 | ((hw >> 9) & 1) << 6);
        pInfo->Flags |= CORE_INST_CONDITIONAL;
    } else if ((hw & 0xFF00) == 0x4700) {      // BX, BLX register
        uint32_t rm = (hw >> 3) & 0xF;
        pInfo->Flags |= CORE_INST_BRANCH;
        if (hw & 0x80)
            pInfo->Flags |= CORE_INST_CALL;
        else if (rm == kRegLR)
            pInfo->Flags |= CORE_INST_RETURN;
    } else if ((hw & 0xFD00) == 0x4400 && ((hw & 7) | ((hw >> 4) & 8)) == kRegPC) {
        // MOV pc, Rm and ADD pc, Rm (0x46xx, 0x44xx with Rd = PC)
        pInfo->Flags |= CORE_INST_BRANCH;
        if ((hw & 0xFF00) == 0x4600 && ((hw >> 3) & 0xF) == kRegLR)
            pInfo->Flags |= CORE_INST_RETURN;
    } else if ((hw & 0xFF00) == 0xBD00) {      // POP {..., pc}
        pInfo->Flags |= CORE_INST_BRANCH | CORE_INST_RETURN;
    } else if ((hw & 0xFF00) == 0xBE00) {      // BKPT
        pInfo->Flags |= CORE_INST_ENDS_RANGE;
        if ((hw & 0xFF) == kSemihostingBkpt)
            pInfo->Flags |= CORE_INST_SKIP_ON_RESUME;
    }
}

// B/BL immediate offsets: S:I1:I2:imm10:imm11:0 with I = NOT(J xor S).
int64_t BranchOffsetT4(uint32_t hw1, uint32_t hw2)
{
    uint32_t s = (hw1 >> 10) & 1;
    uint32_t i1 = ~(((hw2 >> 13) & 1) ^ s) & 1;
    uint32_t i2 = ~(((hw2 >> 11) & 1) ^ s) & 1;
    uint32_t imm = s << 24 | i1 << 23 | i2 << 22 | (hw1 & 0x3FF) << 12 | (hw2 & 0x7FF) << 1;
    return SignExtend(imm, 25);
}

void DecodeBranchMisc(uint64_t addr, uint32_t hw1, uint32_t hw2, CORE_INST_INFO* pInfo)
{
    uint32_t op1 = (hw2 >> 12) & 5;            // bits 14 and 12 of the second halfword
    if (op1 == 0) {
        uint32_t cond = (hw1 >> 6) & 0xF;
        if ((cond & 0xE) != 0xE) {             // B<c> T3
            uint32_t imm = ((hw1 >> 10) & 1) << 20 | ((hw2 >> 11) & 1) << 19
                         | ((hw2 >> 13) & 1) << 18 | (hw1 & 0x3F) << 12 | (hw2 & 0x7FF) << 1;
            SetTarget(pInfo, addr, SignExtend(imm, 21));
            pInfo->Flags |= CORE_INST_CONDITIONAL;
        } else if ((hw1 & 0xFFF0) == 0xF7F0 && (hw2 & 0xF000) == 0xA000) {
            pInfo->Flags |= CORE_INST_ENDS_RANGE;  // UDF.W
        }
    } else if (op1 == 1) {                     // B.W T4
        SetTarget(pInfo, addr, BranchOffsetT4(hw1, hw2));
    } else if (op1 == 5) {                     // BL
        SetTarget(pInfo, addr, BranchOffsetT4(hw1, hw2));
        pInfo->Flags |= CORE_INST_CALL;
    } else {
        pInfo->Flags |= CORE_INST_ENDS_RANGE;  // BLX immediate: undefined on M profile
    }
}

void Decode32(uint64_t addr, uint32_t hw1, uint32_t hw2, CORE_INST_INFO* pInfo)
{
    uint32_t rn = hw1 & 0xF;
    uint32_t rt = hw2 >> 12;
    if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0x8000)) {
        DecodeBranchMisc(addr, hw1, hw2, pInfo);
    } else if ((hw1 & 0xFFD0) == 0xE890 || (hw1 & 0xFFD0) == 0xE910) {
        // LDMIA / LDMDB (POP.W when LDMIA from SP with write-back)
        if (hw2 & 0x8000) {
            pInfo->Flags |= CORE_INST_BRANCH;
            if ((hw1 & 0xFFD0) == 0xE890 && rn == kRegSP)
                pInfo->Flags |= CORE_INST_RETURN;
        }
    } else if ((hw1 & 0xFFF0) == 0xE8D0 && (hw2 & 0xFFE0) == 0xF000) {
        pInfo->Flags |= CORE_INST_BRANCH;      // TBB, TBH
    } else if (((hw1 & 0xFFF0) == 0xF8D0 || (hw1 & 0xFFF0) == 0xF850) && rt == kRegPC) {
        pInfo->Flags |= CORE_INST_BRANCH;      // LDR pc, ...
        if (hw1 == 0xF85D && (hw2 & 0x0FFF) == 0x0B04)
            pInfo->Flags |= CORE_INST_RETURN;  // LDR pc, [sp], #4
    }
}

// True when the halfword at addr can start an instruction. A halfword that
// does not look like the first half of a 32-bit instruction always ends an
// instruction, so instructions start right after it; counting the run of
// "first half"-looking halfwords between it and addr decides by parity.
bool StartsInstruction(uint64_t addr)
{
    int run = 0;
    for (uint64_t p = addr; p >= 2 && run < 32; run++) {
        p -= 2;
        uint16_t hw = 0;
        if (CoreSupport::ReadParcel(p, &hw) != 0 || ThumbLength(hw) != 4)
            break;
    }
    return (run & 1) == 0;
}
}  // namespace

int ThumbLength(uint16_t hw1)
{
    uint32_t top = hw1 >> 11;
    return (top == 0x1D || top == 0x1E || top == 0x1F) ? 4 : 2;
}

void DecodeThumb(uint64_t addr, uint16_t hw1, uint16_t hw2, CORE_INST_INFO* pInfo)
{
    pInfo->Private = 0;
    pInfo->Target = 0;
    pInfo->Flags = 0;
    pInfo->Length = ThumbLength(hw1);
    if (pInfo->Length == 2)
        Decode16(addr, hw1, pInfo);
    else
        Decode32(addr, hw1, hw2, pInfo);
}

// An instruction carries no IT state of its own. Look back up to four
// halfwords for an IT instruction that starts an instruction and walk
// forward from it to addr: when addr is the k-th instruction of that IT
// block, it gets the block's k-th condition. Only the conditional flag
// depends on this, never length or target.
namespace {
int FindItBlock(uint64_t addr, uint64_t* pItAddr)
{
    for (uint64_t back = 2; back <= 8 && back <= addr; back += 2) {
        uint64_t itAddr = addr - back;
        uint16_t hw = 0;
        if (CoreSupport::ReadParcel(itAddr, &hw) != 0)
            return -1;
        if ((hw & 0xFF00) != 0xBF00 || (hw & 0xF) == 0)
            continue;
        if (!StartsInstruction(itAddr))
            continue;
        uint32_t firstCond = (hw >> 4) & 0xF;
        uint32_t mask = hw & 0xF;
        int count = 4 - __builtin_ctz(mask);
        uint64_t p = itAddr + 2;
        for (int k = 0; k < count; k++) {
            if (p == addr) {
                // Slots after the first take firstcond[0] flipped by mask bit (4 - k).
                uint32_t bit = k == 0 ? (firstCond & 1) : (mask >> (4 - k)) & 1;
                *pItAddr = itAddr;
                return static_cast<int>((firstCond & 0xE) | bit);
            }
            uint16_t inst = 0;
            if (CoreSupport::ReadParcel(p, &inst) != 0)
                return -1;
            p += ThumbLength(inst);
        }
    }
    return -1;
}

}  // namespace

int ItCondition(uint64_t addr)
{
    uint64_t itAddr = 0;
    return FindItBlock(addr, &itAddr);
}

int64_t ItBlockStart(uint64_t addr)
{
    uint64_t itAddr = 0;
    return FindItBlock(addr, &itAddr) >= 0 ? static_cast<int64_t>(itAddr) : -1;
}

int AnalyzeThumb(uint64_t addr, CORE_INST_INFO* pInfo)
{
    uint16_t hw1 = 0;
    uint16_t hw2 = 0;
    if (CoreSupport::ReadParcel(addr, &hw1) != 0)
        return -1;
    if (ThumbLength(hw1) == 4 && CoreSupport::ReadParcel(addr + 2, &hw2) != 0)
        return -1;
    DecodeThumb(addr, hw1, hw2, pInfo);
    int cond = ItCondition(addr);
    if (cond >= 0 && cond < 0xE)
        pInfo->Flags |= CORE_INST_CONDITIONAL;
    return 0;
}

}  // namespace ArmCore
