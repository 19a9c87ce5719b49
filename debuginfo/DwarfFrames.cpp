// Call-frame information: caller register rules, the CFA and the stack depth of a function from .debug_frame.
#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// LEB128 reader over [p, end): at most 9 bytes accumulate, further
// continuation bytes are skipped; reading never passes end.
struct Leb {
    const U8 *p;
    // The section readers lower this to the end of the current entry once its length is known, so
    // later reads cannot run into the next entry.
    const U8 *end;
    // Matters to Fixed alone; LEB128 has the same byte order in every file.
    bool big = false;
    // An unsigned value of size bytes (1 to 8) in the file's byte order.
    bool Fixed(int size, U64 *value)
    {
        if (size < 1 || size > 8 || (U64)(end - p) < (U64)size)
            return false;
        U64 v = 0;
        // The bytes 12 34 give 0x3412 in little-endian order; in big-endian order i = 0 takes 34
        // and i = 1 takes 12 shifted by 8, giving 0x1234.
        for (int i = 0; i < size; ++i)
            v |= (U64)p[big ? size - 1 - i : i] << (8 * i);
        p += size;
        *value = v;
        return true;
    }
    bool Byte(U8 *b)
    {
        if (p >= end)
            return false;
        *b = *p++;
        return true;
    }
    bool Skip(U64 n)
    {
        // Compares with the bytes left instead of forming p + n, which could overflow for a huge
        // length from the file.
        if (n > (U64)(end - p))
            return false;
        p += n;
        return true;
    }
    // Collects seven bits per byte, lowest group first, until a byte without the top bit: E5 8E 26
    // gives 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. On a cut value *value is untouched, though
    // p has moved.
    bool Read(I64 *value, bool isSigned)
    {
        U64 v = 0;
        int shift = 0, count = 0;
        U8 b = 0;
        do {
            if (!Byte(&b))
                return false;
            // Nine groups fill 63 bits, so the shift stays below 64 and remains defined.
            if (count++ < 9) {
                v |= (U64)(b & 0x7F) << shift;
                shift += 7;
            }
        } while (b & 0x80);
        // Bit 6 of the last byte is the sign. The single byte 7C has it set, so the bits from 7 up
        // are filled and the result is -4.
        if (isSigned && shift < 64 && (b & 0x40))
            v |= ~0ULL << shift;
        *value = (I64)v;
        return true;
    }
    bool SkipLeb(int n)
    {
        I64 ignored = 0;
        for (int i = 0; i < n; ++i)
            if (!Read(&ignored, false))
                return false;
        return true;
    }
};

// One CFA instruction; updates the CFA offset. False at the end or on a cut operand.
bool StepCfa(Leb &r, I64 dataAlign, I64 *offset)
{
    U8 op = 0;
    if (!r.Byte(&op))
        return false;
    I64 v = 0, len = 0;
    // The top two bits pick the three instructions that carry an operand in their low six bits;
    // with those bits zero, the whole byte is the opcode.
    switch (op >> 6) {
    case 1: return true;                    // advance_loc
    case 2: return r.SkipLeb(1);            // offset
    case 3: return true;                    // restore
    default: break;
    }
    switch (op) {
    case DW_CFA_nop:
    // No stack of states is needed here: an offset that a restore brings back was already counted
    // when an instruction set it, and later offsets are absolute.
    case DW_CFA_remember_state:
    case DW_CFA_restore_state:
        return true;
    case DW_CFA_set_loc: return r.Skip(4);
    case DW_CFA_advance_loc1: return r.Skip(1);
    case DW_CFA_advance_loc2: return r.Skip(2);
    case DW_CFA_advance_loc4: return r.Skip(4);
    case DW_CFA_offset_extended:
    case DW_CFA_register:
    case DW_CFA_val_offset:
    case DW_CFA_GNU_negative_offset_extended:
        return r.SkipLeb(2);
    case DW_CFA_restore_extended:
    case DW_CFA_undefined:
    case DW_CFA_same_value:
    case DW_CFA_def_cfa_register:
    case DW_CFA_GNU_args_size:
        return r.SkipLeb(1);
    case DW_CFA_def_cfa:
        if (!r.SkipLeb(1) || !r.Read(&v, false))
            return false;
        *offset = v;
        return true;
    case DW_CFA_def_cfa_offset:
        if (!r.Read(&v, false))
            return false;
        *offset = v;
        return true;
    // The expression is not evaluated, so the offset keeps its previous value.
    case DW_CFA_def_cfa_expression:
        return r.Read(&len, false) && r.Skip((U64)len);
    case DW_CFA_expression:
    case DW_CFA_val_expression:
        return r.SkipLeb(1) && r.Read(&len, false) && r.Skip((U64)len);
    case DW_CFA_offset_extended_sf:
    case DW_CFA_val_offset_sf:
        return r.SkipLeb(1) && r.Read(&v, true);
    case DW_CFA_def_cfa_sf:
        // The signed form is stored divided by the data alignment: -2 with an alignment of -4
        // means an offset of 8.
        if (!r.SkipLeb(1) || !r.Read(&v, true))
            return false;
        *offset = v * dataAlign;
        return true;
    case DW_CFA_def_cfa_offset_sf:
        if (!r.Read(&v, true))
            return false;
        *offset = v * dataAlign;
        return true;
    default:
        return true;   // other vendor opcodes: one byte
    }
}

// The CIE at a section offset, parsed on first reference; its index, or -1
// when the bytes there are no CIE.
struct CieReader {
    ELF_FRAMES &frames;
    // Used for CIEs before version 4, which do not state an address size.
    U8 fileAddressSize;
    // Section offset to index in frames.cies, so FDEs sharing a CIE parse it once. Failed parses
    // are not remembered and are tried again on the next reference.
    std::unordered_map<U64, U32> byOffset;

    int At(U64 offset)
    {
        if (auto it = byOffset.find(offset); it != byOffset.end())
            return (int)it->second;
        ELF_FRAME_CIE cie;
        cie.addressSize = fileAddressSize;
        // The offset may come from a damaged FDE; the minimum keeps the pointer within the section
        // until the range check below rejects it.
        Leb r {frames.data + std::min(offset, frames.size), frames.data + frames.size, frames.bigEndian};
        U64 length = 0, id = 0;
        if (offset >= frames.size || !r.Fixed(4, &length))
            return -1;
        // This length value announces the 64-bit DWARF format: the real length follows in 8 bytes,
        // and the ID is 8 bytes wide too.
        const bool wide = length == 0xFFFFFFFFu;
        if (wide && !r.Fixed(8, &length))
            return -1;
        if (length > (U64)(r.end - r.p))
            return -1;
        r.end = r.p + length;
        // In .debug_frame an ID of all ones marks a CIE; another value means the offset points at
        // an FDE or at something else.
        if (!r.Fixed(wide ? 8 : 4, &id) || id != (wide ? ~0ULL : 0xFFFFFFFFull))
            return -1;
        U8 version = 0;
        if (!r.Byte(&version))
            return -1;
        const U8 *augmentation = r.p;
        // Without a terminating zero the scan stops at the entry's end, and the Byte call after it
        // then fails.
        while (r.p < r.end && *r.p)
            ++r.p;
        U8 nul = 0;
        if (!r.Byte(&nul))
            return -1;
        const std::string_view aug((const char *)augmentation, (size_t)(r.p - 1 - augmentation));
        U64 value = 0;
        // From version 4 on the CIE gives its own address and segment selector sizes, which also
        // fix the layout of the FDEs that refer to it.
        if (version >= 4) {
            U8 addressSize = 0, segmentSize = 0;
            if (!r.Byte(&addressSize) || !r.Byte(&segmentSize) || addressSize < 1 || addressSize > 8)
                return -1;
            cie.addressSize = addressSize;
            cie.segmentSize = segmentSize;
        }
        if (aug == "eh" && !r.Fixed(cie.addressSize, &value))   // the old GNU exception-table pointer
            return -1;
        I64 codeAlign = 0, dataAlign = 0, ra = 0;
        if (!r.Read(&codeAlign, false) || !r.Read(&dataAlign, true))
            return -1;
        // The return address register is one byte in version 1 and LEB128 later. Its value is not
        // kept, but it must be read with the right width to reach what follows.
        if (version == 1 ? !r.Byte(&nul) : !r.Read(&ra, false))
            return -1;
        cie.codeAlign = (U64)codeAlign;
        cie.dataAlign = dataAlign;
        // A leading z means the augmentation data is preceded by its length, so it can be skipped
        // without understanding it. The flag tells IndexFrames that the FDEs of this CIE carry
        // such a block as well.
        if (!aug.empty() && aug[0] == 'z') {
            I64 augLength = 0;
            if (!r.Read(&augLength, false) || !r.Skip((U64)augLength))
                return -1;
            cie.augmentationData = true;
        }
        // The initial instructions take up the rest of the entry. They are kept as section
        // offsets, which RunFrameInstructions adds to frames.data.
        cie.instrBegin = (U32)(r.p - frames.data);
        cie.instrEnd = (U32)(r.end - frames.data);
        frames.cies.push_back(cie);
        byOffset.emplace(offset, (U32)(frames.cies.size() - 1));
        return (int)frames.cies.size() - 1;
    }
};

// Indexes every FDE of .debug_frame: ranges sorted by start (equal starts in
// the section's order, so the lookup below finds the FDE the section names
// first), the largest end so far beside each.
void IndexFrames(ELF_FILE *file)
{
    ELF_FRAMES &frames = file->dwarf.frames;
    frames = ELF_FRAMES {};
    // Set before the section is looked for, so a file without .debug_frame is not searched again
    // on each query.
    frames.read = true;
    const int section = ELF_FindSection(file, ".debug_frame");
    const U8 *data = section >= 0 ? ELF_GetSectionData(file, section) : nullptr;
    if (!data)
        return;
    frames.data = data;
    frames.size = ELF_GetSectionSize(file, section);
    frames.bigEndian = ELF_GetByteOrder(file) == ELF_BIG_ENDIAN;
    CieReader cies {frames, (U8)(ELF_GetFileClass(file) == 2 ? 8 : 4), {}};
    frames.fdes.reserve(frames.size / 16);   // an FDE of 4-byte addresses takes 16 bytes or more
    U64 at = 0;
    while (at < frames.size) {
        // The entry's own start, kept because at moves on below; FDEs name their CIE by this
        // offset.
        const U64 entry = at;
        Leb r {data + at, data + frames.size, frames.bigEndian};
        U64 length = 0, id = 0;
        if (!r.Fixed(4, &length))
            break;
        const bool wide = length == 0xFFFFFFFFu;
        if (wide && !r.Fixed(8, &length))
            break;
        if (length > (U64)(r.end - r.p))
            break;   // a cut entry ends the section
        r.end = r.p + length;
        // Moves on before the contents are examined, so every later continue reaches the next
        // entry. An entry at 0 with length 20 puts the next one at 24, since the 4-byte length
        // field does not count itself.
        at = (U64)(r.end - data);
        if (length == 0)
            continue;   // padding
        if (!r.Fixed(wide ? 8 : 4, &id))
            continue;
        if (id == (wide ? ~0ULL : 0xFFFFFFFFull)) {
            (void)cies.At(entry);
            continue;
        }
        // An FDE's ID field is the section offset of its CIE. Parsing on demand lets the CIE stand
        // later in the section than the FDE.
        const int cieIndex = cies.At(id);
        if (cieIndex < 0)
            continue;   // an FDE without its CIE has nothing to be read by
        // This reference holds until another CIE is added to the vector, so it must not be kept
        // beyond this pass of the loop.
        const ELF_FRAME_CIE &cie = frames.cies[(size_t)cieIndex];
        ELF_FRAME_FDE fde;
        U64 range = 0;
        // The second number is the size of the range, not its end.
        if (!r.Skip(cie.segmentSize) || !r.Fixed(cie.addressSize, &fde.low) || !r.Fixed(cie.addressSize, &range))
            continue;
        if (cie.augmentationData) {
            I64 augLength = 0;
            if (!r.Read(&augLength, false) || !r.Skip((U64)augLength))
                continue;
        }
        // A range that wraps is cut at the top of the address space: a start of 0xFFFFFFFFFFFFFFF0
        // with size 0x20 would otherwise end at 0x10.
        fde.end = fde.low + range < fde.low ? ~0ULL : fde.low + range;
        fde.instrBegin = (U32)(r.p - data);
        fde.instrEnd = (U32)(r.end - data);
        fde.cie = (U32)cieIndex;
        frames.fdes.push_back(fde);
    }
    std::stable_sort(frames.fdes.begin(), frames.fdes.end(),
                     [](const ELF_FRAME_FDE &a, const ELF_FRAME_FDE &b) { return a.low < b.low; });
    frames.fdes.shrink_to_fit();
    // With the ranges [0x100, 0x400) and [0x200, 0x240) both entries get 0x400, which tells a
    // lookup of 0x300 to go on past the second to the first.
    U64 maxEnd = 0;
    for (ELF_FRAME_FDE &f : frames.fdes)
        f.maxEnd = maxEnd = std::max(maxEnd, f.end);
}

// The frame information is indexed on first use: most sessions ask for few frames.
void EnsureFrames(ELF_FILE *file)
{
    // The result can be dropped: a file without FDEs leaves an empty list, in which lookups find
    // nothing.
    if (file && !file->dwarf.frames.read)
        (void)_ParseCallFrameInfo(file);
}

// The FDE that covers the address and comes first in the list (the lowest
// start, then the section's order); -1 when none.
long FindFdeIndex(const ELF_FRAMES &frames, U64 pc)
{
    const auto &fdes = frames.fdes;
    // Finds the first FDE that starts above pc; the candidates lie before it.
    auto it = std::upper_bound(fdes.begin(), fdes.end(), pc, [](U64 a, const ELF_FRAME_FDE &f) { return a < f.low; });
    long best = -1;
    // Every FDE before it starts at or below pc; none before an entry whose
    // maxEnd is at or below pc reaches it.
    while (it != fdes.begin()) {
        --it;
        if (it->maxEnd <= pc)
            break;
        // The walk goes backwards and overwrites best, so the earliest match wins. With [0x100,
        // 0x200) before [0x100, 0x180) and pc 0x150, best becomes 1 and then 0.
        if (pc < it->end)
            best = (long)(it - fdes.begin());
    }
    return best;
}

constexpr size_t kRememberedRows = 64;

// A frame row being built: the CFA rule and, when asked for, every register's.
struct ROW {
    // How to compute the CFA: normally a register plus an offset.
    ELF_FRAME_RULE cfa;
    std::vector<ELF_FRAME_RULE> regs;   // empty when only the CFA is followed
};

// Runs the CFA instructions [begin, end) on the row until one moves the
// location past pc. initial: the row the CIE's instructions left (for
// DW_CFA_restore; null while they run). False on an instruction that cannot
// be read, an unknown one or a register beyond the table.
bool RunFrameInstructions(const ELF_FRAMES &frames, const ELF_FRAME_CIE &cie, U64 begin, U64 end, U64 pc, U64 *loc,
                          ROW &row, const ROW *initial)
{
    Leb r {frames.data + begin, frames.data + end, frames.bigEndian};
    std::vector<ROW> remembered;
    // An empty table on entry means that register rules are checked but not stored.
    const bool allRegs = !row.regs.empty();
    // The rule of a register column; null for a column the row does not follow.
    const auto column = [&](I64 reg, bool *ok) -> ELF_FRAME_RULE * {
        // Tested even when registers are not followed, so a bad register number fails the run in
        // both modes.
        if (reg < 0 || reg >= ELF_FRAME_COLUMNS) {
            *ok = false;
            return nullptr;
        }
        return allRegs ? &row.regs[(size_t)reg] : nullptr;
    };
    const auto set = [&](I64 reg, int type, int relevant, U32 target, I64 offset) {
        bool ok = true;
        if (ELF_FRAME_RULE *rule = column(reg, &ok))
            *rule = ELF_FRAME_RULE {type, relevant, target, offset};
        return ok;
    };
    const auto restore = [&](I64 reg) {
        bool ok = true;
        // While the CIE's own instructions run there is no initial row, and the column goes back
        // to the default rule.
        if (ELF_FRAME_RULE *rule = column(reg, &ok))
            *rule = initial ? initial->regs[(size_t)reg] : ELF_FRAME_RULE {};
        return ok;
    };
    // Scales the step by the code alignment and returns false once the location passes pc; the row
    // built so far is then the one for pc. From 0x1000 with alignment 2, a step of 3 gives 0x1006:
    // pc 0x1004 stops here, pc 0x1006 goes on.
    const auto advance = [&](U64 delta) {
        *loc += delta * cie.codeAlign;
        return *loc <= pc;
    };
    while (r.p < r.end) {
        U8 op = 0;
        (void)r.Byte(&op);
        I64 reg = 0, value = 0, length = 0;
        U64 fixed = 0;
        switch (op >> 6) {
        case 1:
            if (!advance(op & 0x3F))
                return true;
            continue;
        case 2:
            // The register was saved in memory at the CFA plus the scaled operand. Byte 8E with
            // operand 1 and data alignment -4 puts register 14 at CFA - 4.
            if (!r.Read(&value, false) || !set(op & 0x3F, DW_EXPR_OFFSET, 1, DW_FRAME_CFA_COL3, value * cie.dataAlign))
                return false;
            continue;
        case 3:
            if (!restore(op & 0x3F))
                return false;
            continue;
        default:
            break;
        }
        bool ok = true;
        switch (op) {
        case DW_CFA_nop:
        case DW_CFA_GNU_window_save:
            break;
        case DW_CFA_set_loc:
            // An absolute address, so the code alignment is not applied.
            if (!r.Fixed(cie.addressSize, &fixed))
                return false;
            *loc = fixed;
            if (*loc > pc)
                return true;
            break;
        case DW_CFA_advance_loc1:
        case DW_CFA_advance_loc2:
        case DW_CFA_advance_loc4:
            if (!r.Fixed(op == DW_CFA_advance_loc1 ? 1 : op == DW_CFA_advance_loc2 ? 2 : 4, &fixed))
                return false;
            if (!advance(fixed))
                return true;
            break;
        case DW_CFA_offset_extended:
        case DW_CFA_val_offset:
        case DW_CFA_GNU_negative_offset_extended:
            // The val form says that the register's value is the CFA plus the offset; the others
            // say that it is stored at that address. The GNU form holds the offset's magnitude,
            // hence the negation before scaling.
            ok = r.Read(&reg, false) && r.Read(&value, false)
                 && set(reg, op == DW_CFA_val_offset ? DW_EXPR_VAL_OFFSET : DW_EXPR_OFFSET, 1, DW_FRAME_CFA_COL3,
                        (op == DW_CFA_GNU_negative_offset_extended ? -value : value) * cie.dataAlign);
            break;
        case DW_CFA_offset_extended_sf:
        case DW_CFA_val_offset_sf:
            ok = r.Read(&reg, false) && r.Read(&value, true)
                 && set(reg, op == DW_CFA_val_offset_sf ? DW_EXPR_VAL_OFFSET : DW_EXPR_OFFSET, 1, DW_FRAME_CFA_COL3,
                        value * cie.dataAlign);
            break;
        case DW_CFA_restore_extended:
            ok = r.Read(&reg, false) && restore(reg);
            break;
        case DW_CFA_undefined:
            // With offsetRelevant 0 the rule names a register outright; here that is a pseudo
            // register, which _RuleToLoc passes on unchanged.
            ok = r.Read(&reg, false) && set(reg, DW_EXPR_OFFSET, 0, ELF_REG_UNDEFINED, 0);
            break;
        case DW_CFA_same_value:
            // _RuleToLoc recognises this pseudo register and replaces it with the column's own
            // number.
            ok = r.Read(&reg, false) && set(reg, DW_EXPR_OFFSET, 0, ELF_REG_SAME_VALUE, 0);
            break;
        case DW_CFA_register:
            // The caller's value sits in another register, so no offset takes part.
            ok = r.Read(&reg, false) && r.Read(&value, false) && set(reg, DW_EXPR_OFFSET, 0, (U32)value, 0);
            break;
        case DW_CFA_remember_state:
            // Compilers remember a row or two around an epilogue; a deeper
            // stack is a corrupt file, whose copies would only eat memory.
            if (remembered.size() >= kRememberedRows)
                return false;
            // The copy includes the CFA rule, so restore_state brings back the CFA together with
            // the registers.
            remembered.push_back(row);
            break;
        case DW_CFA_restore_state:
            if (remembered.empty())
                return false;
            row = std::move(remembered.back());
            remembered.pop_back();
            break;
        case DW_CFA_def_cfa:
        case DW_CFA_def_cfa_sf:
            ok = r.Read(&reg, false) && r.Read(&value, op == DW_CFA_def_cfa_sf);
            // The rule is written before ok is tested. That does no harm, because _GetFrameRow
            // drops the row when the run fails.
            row.cfa = ELF_FRAME_RULE {DW_EXPR_OFFSET, 1, (U32)reg,
                                      op == DW_CFA_def_cfa_sf ? value * cie.dataAlign : value};
            break;
        case DW_CFA_def_cfa_register:
            ok = r.Read(&reg, false);
            // Replaces the register and keeps the offset: after register 13 with offset 8,
            // switching to register 7 gives register 7 plus 8.
            row.cfa.valueType = DW_EXPR_OFFSET;
            row.cfa.reg = (U32)reg;
            break;
        case DW_CFA_def_cfa_offset:
        case DW_CFA_def_cfa_offset_sf:
            ok = r.Read(&value, op == DW_CFA_def_cfa_offset_sf);
            row.cfa.valueType = DW_EXPR_OFFSET;
            row.cfa.offsetRelevant = 1;
            row.cfa.offset = op == DW_CFA_def_cfa_offset_sf ? value * cie.dataAlign : value;
            break;
        case DW_CFA_def_cfa_expression:
            // The expression bytes are skipped, and the rule keeps their length in its offset
            // field. _RuleToLoc answers such a rule with a warning and an empty location.
            ok = r.Read(&length, false) && r.Skip((U64)length);
            row.cfa = ELF_FRAME_RULE {DW_EXPR_EXPRESSION, 0, 0, length};
            break;
        case DW_CFA_expression:
        case DW_CFA_val_expression:
            ok = r.Read(&reg, false) && r.Read(&length, false) && r.Skip((U64)length)
                 && set(reg, op == DW_CFA_expression ? DW_EXPR_EXPRESSION : DW_EXPR_VAL_EXPRESSION, 0, 0, length);
            break;
        case DW_CFA_GNU_args_size:
            // Read just to get past the operand; it changes no rule.
            ok = r.Read(&value, false);
            break;
        default:
            return false;   // an instruction whose operands are unknown: nothing after it can be read
        }
        if (!ok)
            return false;
    }
    // With the instructions used up before pc is passed, the last row holds up to the end of the
    // range.
    return true;
}

} // namespace

// Returns the largest distance of the CFA offset from zero over the whole instruction run,
// whatever the address: offsets 8, 24, 8 give 24. Counting starts at 0, so an offset set by the
// CIE is not included unless the caller passes those instructions too.
int _DecodeStackUsage(const U8 *instrs, U64 length, I64 dataAlign)
{
    if (!instrs)
        return 0;
    // The byte order can stay at its default, since StepCfa skips fixed-size operands without
    // reading their value.
    Leb r {instrs, instrs + length};
    I64 offset = 0, lo = 0, hi = 0;
    // A cut operand ends the loop like the normal end does, and the extremes found so far still
    // count.
    while (StepCfa(r, dataAlign, &offset)) {
        lo = offset < lo ? offset : lo;
        hi = offset > hi ? offset : hi;
    }
    const U64 a = hi < 0 ? 0ULL - (U64)hi : (U64)hi;
    // Negating as unsigned avoids the overflow that the smallest I64 would cause.
    const U64 b = lo < 0 ? 0ULL - (U64)lo : (U64)lo;
    const U64 m = a > b ? a : b;
    return m > INT_MAX ? INT_MAX : (int)m;
}

// Turns the rule for one register column into a location. For the stack pointer column the caller
// must pass the CFA rule, because that column is read as register plus offset and not as a memory
// slot.
ELF_SYM_LOC _RuleToLoc(int valueType, int offsetRelevant, U32 column, U32 spColumn, U32 reg, I64 offset)
{
    ELF_SYM_LOC loc {};
    if (reg == ELF_REG_SAME_VALUE) {
        loc.kind = SYM_LOC_REG;
        loc.reg = column;
        return loc;
    }
    switch (valueType) {
    case DW_EXPR_OFFSET:
        if (!offsetRelevant) {
            loc.kind = SYM_LOC_REG;   // the undefined pseudo register stays as it is
            // The CFA is itself the caller's stack pointer value, so nothing is loaded from memory
            // here.
            loc.reg = reg;
        } else if (column == spColumn) {
            loc.kind = SYM_LOC_REG_OFF;
            loc.reg = reg;
            loc.offset = (I32)offset;
        } else {
            loc.kind = SYM_LOC_MEM_CFA_OFF;
            loc.offset = (I32)offset;
        }
        break;
    case DW_EXPR_VAL_OFFSET:
        // The value is the CFA plus the offset itself, unlike the memory slot above.
        loc.kind = SYM_LOC_CFA_OFF;
        loc.offset = (I32)offset;
        break;
    case DW_EXPR_EXPRESSION:
        _ElfMsg(MSG_WARNING, "LibDwarf: evaluation of 'DW_EXPR_EXPRESSION' not yet implemented");
        break;
    case DW_EXPR_VAL_EXPRESSION:
        _ElfMsg(MSG_WARNING, "LibDwarf: evaluation of 'DW_EXPR_VAL_EXPRESSION' not yet implemented");
        break;
    default:
        _ElfMsg(MSG_WARNING, "LibDwarf: unknown cfi register table value type");
        break;
    }
    return loc;
}


int _ParseCallFrameInfo(ELF_FILE *file)
{
    if (!file)
        return -1;
    // Multiplies the CFA offset in ELF_GetCallerRegLocs: in a file with this section an offset of
    // 2 counts as 8.
    file->dwarf.cfaFactor = ELF_FindSection(file, ".note.iar") >= 0 ? 4 : 1;
    IndexFrames(file);
    return file->dwarf.frames.fdes.empty() ? -1 : 0;
}

// Clearing the frames also clears their read flag, so the next query indexes the section again.
// The cached CFA goes with them, as it was computed from the dropped tables. The file must not be
// null.
void _FreeCallFrameInfo(ELF_FILE *file)
{
    ELF_DWARF &d = file->dwarf;
    d.frames = ELF_FRAMES {};
    d.cfaCachePc = 0;
    d.cfaCacheLoc = ELF_SYM_LOC {};
}

// Builds the row for pc in two runs: the CIE's instructions set the starting rules, then the FDE's
// change them up to pc. A null regs asks for the CFA alone; otherwise it needs room for
// ELF_FRAME_COLUMNS rules. On failure neither output is written.
bool _GetFrameRow(const ELF_FRAMES &frames, size_t fde, U64 pc, ELF_FRAME_RULE *cfa, ELF_FRAME_RULE *regs)
{
    if (fde >= frames.fdes.size())
        return false;
    const ELF_FRAME_FDE &f = frames.fdes[fde];
    if (pc < f.low || pc >= f.end)
        return false;
    const ELF_FRAME_CIE &cie = frames.cies[f.cie];
    // Columns no instruction names keep their caller's value.
    ROW row;
    if (regs)
        row.regs.assign(ELF_FRAME_COLUMNS, ELF_FRAME_RULE {});
    U64 loc = f.low;
    // The highest address as pc keeps a location step from stopping this run early, so all initial
    // rules apply.
    if (!RunFrameInstructions(frames, cie, cie.instrBegin, cie.instrEnd, ~0ULL, &loc, row, nullptr))
        return false;
    const ROW initial = row;
    // The first run may have moved the location; the FDE's steps count from the start of its
    // range.
    loc = f.low;
    if (!RunFrameInstructions(frames, cie, f.instrBegin, f.instrEnd, pc, &loc, row, &initial))
        return false;
    *cfa = row.cfa;
    if (regs)
        std::copy(row.regs.begin(), row.regs.end(), regs);
    return true;
}

ELF_SYM_LOC _GetCfaLoc(ELF_FILE *file, U32 pc)
{
    if (!file)
        return ELF_SYM_LOC {};
    ELF_DWARF &d = file->dwarf;
    // Remembers the last successful answer; a failed lookup leaves the cache as it was.
    if (pc == d.cfaCachePc)
        return d.cfaCacheLoc;
    EnsureFrames(file);
    const long fde = FindFdeIndex(d.frames, pc);
    ELF_FRAME_RULE cfa;
    if (fde < 0 || !_GetFrameRow(d.frames, (size_t)fde, pc, &cfa, nullptr))
        return ELF_SYM_LOC {};
    const U32 sp = g_elf.core.spRegister;
    d.cfaCachePc = pc;
    // Passing the stack pointer as the column makes the result register plus offset.
    d.cfaCacheLoc = _RuleToLoc(cfa.valueType, cfa.offsetRelevant, sp, sp, cfa.reg, cfa.offset);
    return d.cfaCacheLoc;
}

// Fills out[0] to out[n - 1] with where the caller's registers are found and returns how many were
// written, at most ELF_FRAME_COLUMNS. Returns 0, with out untouched, when no frame covers pc or
// its instructions cannot be read.
int ELF_GetCallerRegLocs(U32 pc, int n, ELF_SYM_LOC *out)
{
    ELF_FILE *file = g_elf.current;
    if (!_IsFileReady(file) || n <= 0 || !out)
        return 0;
    if (n > ELF_FRAME_COLUMNS)
        n = ELF_FRAME_COLUMNS;
    const bool relocated = !g_elf.relocs.empty();
    // The FDE ranges hold the file's own addresses, so a relocated pc is mapped back before the
    // lookup.
    if (relocated)
        pc = ELF_UnrelocateAddr(pc, 1, 0);
    EnsureFrames(file);
    const long fde = FindFdeIndex(file->dwarf.frames, pc);
    std::vector<ELF_FRAME_RULE> rules(ELF_FRAME_COLUMNS);
    ELF_FRAME_RULE cfa;
    if (fde < 0 || !_GetFrameRow(file->dwarf.frames, (size_t)fde, pc, &cfa, rules.data()))
        return 0;
    const U32 sp = g_elf.core.spRegister;
    for (int j = 0; j < n; ++j) {
        // The caller's stack pointer is the CFA.
        const bool isSp = (U32)j == sp;
        const ELF_FRAME_RULE &r = isSp ? cfa : rules[(size_t)j];
        // The factor applies to the CFA rule alone; offsets of saved registers stay as they were
        // decoded.
        const I64 offset = r.offset * (isSp ? file->dwarf.cfaFactor : 1);
        out[j] = _RuleToLoc(r.valueType, r.offsetRelevant, (U32)j, sp, r.reg, offset);
        if (relocated) {
            if (out[j].address)
                out[j].address = ELF_RelocateAddr(out[j].address, 1, 0);
            if (out[j].inner.address)
                out[j].inner.address = ELF_RelocateAddr(out[j].inner.address, 1, 0);
        }
    }
    return n;
}

void ELF_SetStackUsageFile(ELF_FILE *file) { g_elf.stackUsageFile = file; }

// Works on the file set by ELF_SetStackUsageFile, not on the current one. Each address whose
// lookup finds the same FDE gets the same figure; -1 means no ready file or no FDE there.
int ELF_GetStackUsage(U32 pc)
{
    ELF_FILE *file = g_elf.stackUsageFile;
    if (!_IsFileReady(file))
        return -1;
    EnsureFrames(file);
    if (!g_elf.relocs.empty())
        pc = ELF_UnrelocateAddr(pc, 1, 0);
    const ELF_FRAMES &frames = file->dwarf.frames;
    const long i = FindFdeIndex(frames, pc);
    if (i < 0)
        return -1;
    const ELF_FRAME_FDE &fde = frames.fdes[(size_t)i];
    return _DecodeStackUsage(frames.data + fde.instrBegin, fde.instrEnd - fde.instrBegin,
                             frames.cies[fde.cie].dataAlign);
}

int ELF_GetStackUsageAtAddr(U32 pc) { return ELF_GetStackUsage(pc); }

int ELF_GetNumFdes()
{
    ELF_FILE *file = g_elf.current;
    if (!_IsFileReady(file))
        return 0;
    EnsureFrames(file);
    // Counts the FDEs that could be indexed; valid indexes for the bound functions run from 0 to
    // one less, in order of start address.
    return (int)file->dwarf.frames.fdes.size();
}

// Returns 0 for a bad index or when no file is ready, which looks the same as a bound at address
// 0.
static U32 FdeBound(int index, bool end)
{
    ELF_FILE *file = g_elf.current;
    if (!_IsFileReady(file))
        return 0;
    EnsureFrames(file);
    const ELF_FRAMES &frames = file->dwarf.frames;
    if (index < 0 || (size_t)index >= frames.fdes.size())
        return 0;
    const ELF_FRAME_FDE &fde = frames.fdes[(size_t)index];
    // The end is exclusive, one past the last covered address, and is relocated with different
    // flags from the start.
    return end ? ELF_RelocateAddr((U32)fde.end, 0, 1) : ELF_RelocateAddr((U32)fde.low, 1, 0);
}

U32 ELF_GetFdeStartAddr(int index) { return FdeBound(index, false); }
U32 ELF_GetFdeEndAddr(int index) { return FdeBound(index, true); }
