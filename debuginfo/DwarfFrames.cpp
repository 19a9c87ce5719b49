// Call-frame information: caller register rules, the CFA and the stack depth of a function from .debug_frame.
#include "debuginfo/DwarfFrames_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

bool FdeRange(Dwarf_Debug dbg, Dwarf_Fde fde, U64 *low, U64 *length);

// Sorts the FDEs' ranges by start; equal starts keep the list order, so the
// lookup below finds the FDE the list names first, as a walk over it would.
void IndexFdes(ELF_DWARF &d)
{
    d.fdeRanges.clear();
    d.fdeRanges.reserve(size_t(d.fdeCount > 0 ? d.fdeCount : 0));
    for (Dwarf_Signed i = 0; i < d.fdeCount; ++i) {
        U64 low = 0, length = 0;
        if (FdeRange(d.dbg, d.fdes[i], &low, &length) && length > 0)
            d.fdeRanges.push_back({low, low + length, 0, i});
    }
    std::stable_sort(d.fdeRanges.begin(), d.fdeRanges.end(),
                     [](const ELF_DWARF::FDE_RANGE &a, const ELF_DWARF::FDE_RANGE &b) { return a.low < b.low; });
    U64 maxEnd = 0;
    for (ELF_DWARF::FDE_RANGE &r : d.fdeRanges)
        r.maxEnd = maxEnd = std::max(maxEnd, r.end);
}

// The frame lists are read on first use: most sessions ask for few frames,
// and reading every FDE of a large program is a noticeable part of a load.
void EnsureFrames(ELF_FILE *file)
{
    if (!file || file->dwarf.framesRead)
        return;
    file->dwarf.framesRead = true;
    if (_ParseCallFrameInfo(file) == 0)
        IndexFdes(file->dwarf);
}

// The FDE that covers the address and comes first in the file's list; -1 when none.
Dwarf_Signed FindFdeIndex(const ELF_DWARF &d, U64 pc)
{
    const auto &ranges = d.fdeRanges;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), pc,
                               [](U64 a, const ELF_DWARF::FDE_RANGE &r) { return a < r.low; });
    Dwarf_Signed best = -1;
    // Every range before it starts at or below pc; none before an entry whose
    // maxEnd is at or below pc reaches it.
    while (it != ranges.begin()) {
        --it;
        if (it->maxEnd <= pc)
            break;
        if (pc < it->end && (best < 0 || it->fde < best))
            best = it->fde;
    }
    return best;
}

// An FDE covering the address in the file's list: the FDE and its range.
bool FindFde(ELF_FILE *file, U32 pc, Dwarf_Fde *fde, U64 *low, U64 *high)
{
    EnsureFrames(file);
    ELF_DWARF &d = file->dwarf;
    if (!d.dbg || !d.fdes || d.fdeCount <= 0)
        return false;
    ElfDwarfError e(d.dbg);
    Dwarf_Addr lo = 0, hi = 0;
    if (dwarf_get_fde_at_pc(d.fdes, pc, fde, &lo, &hi, &e) != DW_DLV_OK)
        return false;
    *low = lo;
    *high = hi;
    return true;
}

bool FdeRange(Dwarf_Debug dbg, Dwarf_Fde fde, U64 *low, U64 *length)
{
    ElfDwarfError e(dbg);
    Dwarf_Addr lo = 0;
    Dwarf_Unsigned len = 0, bytesLen = 0;
    Dwarf_Ptr bytes = nullptr;
    Dwarf_Off cieOff = 0, fdeOff = 0;
    Dwarf_Signed cieIndex = 0;
    if (dwarf_get_fde_range(fde, &lo, &len, &bytes, &bytesLen, &cieOff, &cieIndex, &fdeOff, &e) != DW_DLV_OK)
        return false;
    *low = lo;
    *length = len;
    return true;
}

I64 DataAlignOf(Dwarf_Debug dbg, Dwarf_Fde fde)
{
    ElfDwarfError e(dbg);
    Dwarf_Cie cie = nullptr;
    Dwarf_Unsigned bytes = 0, codeAlign = 0, initLen = 0;
    Dwarf_Small version = 0;
    char *augmenter = nullptr;
    Dwarf_Signed dataAlign = 1;
    Dwarf_Half raRule = 0, offsetSize = 0;
    Dwarf_Ptr init = nullptr;
    if (dwarf_get_cie_of_fde(fde, &cie, &e) != DW_DLV_OK
        || dwarf_get_cie_info_b(cie, &bytes, &version, &augmenter, &codeAlign, &dataAlign, &raRule, &init, &initLen,
                                &offsetSize, &e)
               != DW_DLV_OK)
        return 1;
    return dataAlign;
}

// LEB128 reader over [p, end): at most 9 bytes accumulate, further
// continuation bytes are skipped; reading never passes end.
struct Leb {
    const U8 *p;
    const U8 *end;
    bool Byte(U8 *b)
    {
        if (p >= end)
            return false;
        *b = *p++;
        return true;
    }
    bool Skip(U64 n)
    {
        if (n > (U64)(end - p))
            return false;
        p += n;
        return true;
    }
    bool Read(I64 *value, bool isSigned)
    {
        U64 v = 0;
        int shift = 0, count = 0;
        U8 b = 0;
        do {
            if (!Byte(&b))
                return false;
            if (count++ < 9) {
                v |= (U64)(b & 0x7F) << shift;
                shift += 7;
            }
        } while (b & 0x80);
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
    switch (op >> 6) {
    case 1: return true;                    // advance_loc
    case 2: return r.SkipLeb(1);            // offset
    case 3: return true;                    // restore
    default: break;
    }
    switch (op) {
    case DW_CFA_nop:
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
    case DW_CFA_def_cfa_expression:
        return r.Read(&len, false) && r.Skip((U64)len);
    case DW_CFA_expression:
    case DW_CFA_val_expression:
        return r.SkipLeb(1) && r.Read(&len, false) && r.Skip((U64)len);
    case DW_CFA_offset_extended_sf:
    case DW_CFA_val_offset_sf:
        return r.SkipLeb(1) && r.Read(&v, true);
    case DW_CFA_def_cfa_sf:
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

} // namespace

int _DecodeStackUsage(const U8 *instrs, U64 length, I64 dataAlign)
{
    if (!instrs)
        return 0;
    Leb r {instrs, instrs + length};
    I64 offset = 0, lo = 0, hi = 0;
    while (StepCfa(r, dataAlign, &offset)) {
        lo = offset < lo ? offset : lo;
        hi = offset > hi ? offset : hi;
    }
    const U64 a = hi < 0 ? 0ULL - (U64)hi : (U64)hi;
    const U64 b = lo < 0 ? 0ULL - (U64)lo : (U64)lo;
    const U64 m = a > b ? a : b;
    return m > INT_MAX ? INT_MAX : (int)m;
}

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
    if (!file || !file->dwarf.dbg)
        return -1;
    ELF_DWARF &d = file->dwarf;
    d.cfaFactor = ELF_FindSection(file, ".note.iar") >= 0 ? 4 : 1;
    // Rules come back in a 512-column table; a column no instruction names keeps
    // its caller's value; the CFA has its own pseudo column.
    dwarf_set_frame_rule_table_size(d.dbg, ELF_FRAME_COLUMNS);
    dwarf_set_frame_rule_initial_value(d.dbg, DW_FRAME_SAME_VAL);
    dwarf_set_frame_cfa_value(d.dbg, DW_FRAME_CFA_COL3);
    dwarf_set_frame_same_value(d.dbg, DW_FRAME_SAME_VAL);
    dwarf_set_frame_undefined_value(d.dbg, DW_FRAME_UNDEFINED_VAL);
    ElfDwarfError e(d.dbg);
    if (dwarf_get_fde_list(d.dbg, &d.cies, &d.cieCount, &d.fdes, &d.fdeCount, &e) != DW_DLV_OK) {
        d.cies = nullptr;
        d.fdes = nullptr;
        d.cieCount = d.fdeCount = 0;
        return -1;
    }
    if (d.cieCount > 0 && d.fdeCount > 0)
        d.dataAlign = DataAlignOf(d.dbg, d.fdes[0]);
    return 0;
}

void _FreeCallFrameInfo(ELF_FILE *file)
{
    ELF_DWARF &d = file->dwarf;
    if (d.dbg && (d.cies || d.fdes))
        dwarf_fde_cie_list_dealloc(d.dbg, d.cies, d.cieCount, d.fdes, d.fdeCount);
    d.cies = nullptr;
    d.fdes = nullptr;
    d.cieCount = d.fdeCount = 0;
    d.fdeRanges.clear();
    d.cfaCachePc = 0;
    d.cfaCacheLoc = ELF_SYM_LOC {};
    d.framesRead = false;
}

ELF_SYM_LOC _GetCfaLoc(ELF_FILE *file, U32 pc)
{
    if (!file || !file->dwarf.dbg)
        return ELF_SYM_LOC {};
    ELF_DWARF &d = file->dwarf;
    if (pc == d.cfaCachePc)
        return d.cfaCacheLoc;
    Dwarf_Fde fde = nullptr;
    U64 low = 0, high = 0;
    if (!FindFde(file, pc, &fde, &low, &high) || pc < low || pc >= high)
        return ELF_SYM_LOC {};
    ElfDwarfError e(d.dbg);
    Dwarf_Small valueType = 0;
    Dwarf_Signed relevant = 0, reg = 0, offset = 0;
    Dwarf_Ptr block = nullptr;
    Dwarf_Addr row = 0;
    if (dwarf_get_fde_info_for_cfa_reg3(fde, pc, &valueType, &relevant, &reg, &offset, &block, &row, &e) != DW_DLV_OK)
        return ELF_SYM_LOC {};
    const U32 sp = g_elf.core.spRegister;
    d.cfaCachePc = pc;
    d.cfaCacheLoc = _RuleToLoc(valueType, (int)relevant, sp, sp, (U32)reg, offset);
    return d.cfaCacheLoc;
}

int ELF_GetCallerRegLocs(U32 pc, int n, ELF_SYM_LOC *out)
{
    ELF_FILE *file = g_elf.current;
    if (!_IsFileReady(file) || n <= 0 || !out)
        return 0;
    if (n > ELF_FRAME_COLUMNS)
        n = ELF_FRAME_COLUMNS;
    const bool relocated = !g_elf.relocs.empty();
    if (relocated)
        pc = ELF_UnrelocateAddr(pc, 1, 0);
    Dwarf_Fde fde = nullptr;
    U64 low = 0, high = 0;
    if (!FindFde(file, pc, &fde, &low, &high))
        return 0;
    std::vector<Dwarf_Regtable_Entry3> rules(ELF_FRAME_COLUMNS);
    Dwarf_Regtable3 table {};
    table.rt3_reg_table_size = ELF_FRAME_COLUMNS;
    table.rt3_rules = rules.data();
    ElfDwarfError e(file->dwarf.dbg);
    Dwarf_Addr row = 0;
    if (dwarf_get_fde_info_for_all_regs3(fde, pc, &table, &row, &e) != DW_DLV_OK)
        return 0;
    const U32 sp = g_elf.core.spRegister;
    for (int j = 0; j < n; ++j) {
        // The caller's stack pointer is the CFA.
        const bool isSp = (U32)j == sp;
        const Dwarf_Regtable_Entry3 &r = isSp ? table.rt3_cfa_rule : rules[j];
        const I64 offset = (I64)r.dw_offset_or_block_len * (isSp ? file->dwarf.cfaFactor : 1);
        out[j] = _RuleToLoc(r.dw_value_type, r.dw_offset_relevant, (U32)j, sp, r.dw_regnum, offset);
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

int ELF_GetStackUsage(U32 pc)
{
    ELF_FILE *file = g_elf.stackUsageFile;
    if (_IsFileReady(file))
        EnsureFrames(file);
    if (!_IsFileReady(file) || !file->dwarf.fdes || file->dwarf.fdeCount <= 0)
        return -1;
    if (!g_elf.relocs.empty())
        pc = ELF_UnrelocateAddr(pc, 1, 0);
    Dwarf_Debug dbg = file->dwarf.dbg;
    const Dwarf_Signed i = FindFdeIndex(file->dwarf, pc);
    if (i < 0)
        return -1;
    Dwarf_Fde fde = file->dwarf.fdes[i];
    ElfDwarfError e(dbg);
    Dwarf_Ptr instrs = nullptr;
    Dwarf_Unsigned len = 0;
    if (dwarf_get_fde_instr_bytes(fde, &instrs, &len, &e) != DW_DLV_OK)
        return -1;
    return _DecodeStackUsage((const U8 *)instrs, len, DataAlignOf(dbg, fde));
}

int ELF_GetStackUsageAtAddr(U32 pc) { return ELF_GetStackUsage(pc); }

int ELF_GetNumFdes()
{
    ELF_FILE *file = g_elf.current;
    if (!_IsFileReady(file))
        return 0;
    EnsureFrames(file);
    return (int)file->dwarf.fdeCount;
}

static U32 FdeBound(int index, bool end)
{
    ELF_FILE *file = g_elf.current;
    if (_IsFileReady(file))
        EnsureFrames(file);
    if (!_IsFileReady(file) || index < 0 || index >= file->dwarf.fdeCount || !file->dwarf.fdes)
        return 0;
    U64 low = 0, length = 0;
    if (!FdeRange(file->dwarf.dbg, file->dwarf.fdes[index], &low, &length))
        return 0;
    return end ? ELF_RelocateAddr((U32)(low + length), 0, 1) : ELF_RelocateAddr((U32)low, 1, 0);
}

U32 ELF_GetFdeStartAddr(int index) { return FdeBound(index, false); }
U32 ELF_GetFdeEndAddr(int index) { return FdeBound(index, true); }
