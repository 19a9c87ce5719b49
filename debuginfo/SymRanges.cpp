// Symbol address ranges (low/high pc, DWARF 2-4 range lists, DWARF 5 rnglists) and symbol-table lookups.
#include "debuginfo/SymRanges_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <atomic>

namespace {

void AddRange(std::vector<ELF_ADDR_RANGE> *ranges, U32 start, U32 end)
{
    if (end >= start && end != 0)
        ranges->push_back({start, end});
}

// DWARF 5: .debug_rnglists through libdwarf, which applies the unit's base and .debug_addr.
void ReadRnglist(ELF_DIE *die, Dwarf_Attribute attr, Dwarf_Half form, U64 value, std::vector<ELF_ADDR_RANGE> *ranges)
{
    ElfDwarfError e(die->file->dwarf.dbg);
    Dwarf_Rnglists_Head head = nullptr;
    Dwarf_Unsigned count = 0, globalOffset = 0;
    if (dwarf_rnglists_get_rle_head(attr, form, value, &head, &count, &globalOffset, &e) != DW_DLV_OK)
        return;
    for (Dwarf_Unsigned i = 0; i < count; ++i) {
        unsigned len = 0, code = 0;
        Dwarf_Unsigned raw1 = 0, raw2 = 0, start = 0, end = 0;
        Dwarf_Bool unavailable = 0;
        ElfDwarfError ee(die->file->dwarf.dbg);
        if (dwarf_get_rnglists_entry_fields_a(head, i, &len, &code, &raw1, &raw2, &unavailable, &start, &end, &ee)
            != DW_DLV_OK)
            break;
        if (unavailable)
            continue;
        switch (code) {
        case DW_RLE_startx_endx:
        case DW_RLE_startx_length:
        case DW_RLE_offset_pair:
        case DW_RLE_start_end:
        case DW_RLE_start_length:
            AddRange(ranges, (U32)start, (U32)end);
            break;
        default:   // end of list and base-address entries carry no range
            break;
        }
    }
    dwarf_dealloc_rnglists_head(head);
}

// DWARF 2-4: .debug_ranges, entries relative to the unit's base address.
void ReadRangesList(ELF_DIE *die, U64 offset, std::vector<ELF_ADDR_RANGE> *ranges)
{
    Dwarf_Debug dbg = die->file->dwarf.dbg;
    ElfDwarfError e(dbg);
    Dwarf_Ranges *list = nullptr;
    Dwarf_Signed count = 0;
    Dwarf_Unsigned bytes = 0;
    if (dwarf_get_ranges_a(dbg, offset, die->die, &list, &count, &bytes, &e) != DW_DLV_OK)
        return;
    int found = 0;
    U32 base = (U32)_GetDieBaseAddr(die, &found);
    for (Dwarf_Signed i = 0; i < count; ++i) {
        const Dwarf_Ranges &r = list[i];
        if (r.dwr_type == DW_RANGES_ADDRESS_SELECTION)
            base = (U32)r.dwr_addr2;
        else if (r.dwr_type == DW_RANGES_ENTRY)
            AddRange(ranges, base + (U32)r.dwr_addr1, base + (U32)r.dwr_addr2);
    }
    dwarf_ranges_dealloc(dbg, list, count);
}

// DW_AT_ranges of the entry (inherited): 1 when the attribute is there in a usable form.
int ReadRangesAttr(ELF_DIE *die, std::vector<ELF_ADDR_RANGE> *ranges)
{
    int usable = 0;
    _WithDieAttr(die, DW_AT_ranges, true, [&](Dwarf_Attribute attr, int form) {
        U64 value = 0;
        if (form != DW_FORM_sec_offset && form != DW_FORM_rnglistx && form != DW_FORM_data4 && form != DW_FORM_data8
            && form != DW_FORM_data2 && form != DW_FORM_data1 && form != DW_FORM_udata)
            return;
        if (_FormUData(die->file->dwarf.dbg, attr, form, &value) != 0)
            return;
        usable = 1;
        if (form == DW_FORM_rnglistx || die->version >= 5)
            ReadRnglist(die, attr, (Dwarf_Half)form, value, ranges);
        else
            ReadRangesList(die, value, ranges);
    });
    return usable;
}

bool IsDataForm(int f)
{
    return f == DW_FORM_data1 || f == DW_FORM_data2 || f == DW_FORM_data4 || f == DW_FORM_data8
        || f == DW_FORM_udata || f == DW_FORM_sdata || f == DW_FORM_implicit_const;
}

// low_pc or high_pc (inherited): false when absent; else its value and whether
// it came in an address or a data form.
bool ReadPc(ELF_DIE *die, int code, U64 *value, bool *isAddr, bool *isData)
{
    *isAddr = *isData = false;
    *value = 0;
    return _WithDieAttr(die, code, true, [&](Dwarf_Attribute attr, int form) {
        ElfDwarfError e(die->file->dwarf.dbg);
        Dwarf_Addr a = 0;
        Dwarf_Unsigned u = 0;
        if (dwarf_formaddr(attr, &a, &e) == DW_DLV_OK) {
            *isAddr = true;
            *value = a;
        } else if (IsDataForm(form) && dwarf_formudata(attr, &u, &e) == DW_DLV_OK) {
            *isData = true;
            *value = u;
        }
    });
}

const ELF32_SYM *ElfSym(ELF_SYM_HANDLE h, ELF_FILE **file = nullptr)
{
    ELF_FILE *f = nullptr;
    U32 index = 0;
    if (!_GetElfSymContext(h, &f, &index))
        return nullptr;
    if (file)
        *file = f;
    return &f->syms[index];
}

} // namespace

int _CreateDieAddrRanges(ELF_DIE *die, std::vector<ELF_ADDR_RANGE> *ranges)
{
    ELF_TRACE_DIE(die);
    if (!die || !ranges)
        return -1;
    ranges->clear();
    if (ReadRangesAttr(die, ranges))
        return 0;
    U64 low = 0, high = 0;
    bool lowAddr = false, lowData = false, highAddr = false, highData = false;
    if (!ReadPc(die, DW_AT_low_pc, &low, &lowAddr, &lowData))
        return -1;
    if (!ReadPc(die, DW_AT_high_pc, &high, &highAddr, &highData))
        return -1;
    const U32 lo = lowAddr || lowData ? (U32)low : 0xFFFFFFFFu;
    const U32 hi = highAddr ? (U32)high : highData ? lo + (U32)high : 0;
    ranges->push_back({lo, hi});
    return 0;
}

namespace {

// Callers ask for the count, then the low and high of each range, of one
// entry after another: the ranges of the last entry asked are kept per thread
// so that they are read once. Any release of debug information makes every
// kept answer stale.
std::atomic<U64> g_rangesGeneration {1};

struct LAST_DIE_RANGES {
    const ELF_FILE *file = nullptr;
    U32 symId = 0;
    U64 generation = 0;
    int rc = -1;
    std::vector<ELF_ADDR_RANGE> ranges;
};

const LAST_DIE_RANGES &DieRanges(ELF_DIE *die)
{
    thread_local LAST_DIE_RANGES last;
    const U64 generation = g_rangesGeneration.load(std::memory_order_acquire);
    const U32 symId = _GetDieSymID(die);
    if (last.generation != generation || last.file != die->file || last.symId != symId || !symId) {
        last.rc = _CreateDieAddrRanges(die, &last.ranges);
        last.file = die->file;
        last.symId = symId;
        last.generation = generation;
    }
    return last;
}

} // namespace

void _ForgetDieAddrRanges()
{
    g_rangesGeneration.fetch_add(1, std::memory_order_acq_rel);
}

int _GetDieAddrRangeCnt(ELF_DIE *die)
{
    if (!die)
        return 0;
    const LAST_DIE_RANGES &r = DieRanges(die);
    return r.rc == 0 ? (int)r.ranges.size() : 0;
}

U32 _GetDieAddrRangeLo(ELF_DIE *die, int index)
{
    if (!die)
        return 0xFFFFFFFFu;
    const LAST_DIE_RANGES &r = DieRanges(die);
    if (r.rc != 0 || index < 0 || (size_t)index >= r.ranges.size())
        return 0xFFFFFFFFu;
    return (U32)r.ranges[index].start;
}

U32 _GetDieAddrRangeHi(ELF_DIE *die, int index)
{
    if (!die)
        return 0;
    const LAST_DIE_RANGES &r = DieRanges(die);
    if (r.rc != 0)
        return 0;
    if (index < 0 || (size_t)index >= r.ranges.size())
        return 0xFFFFFFFFu;
    return (U32)r.ranges[index].end;
}

int _GetSymbolAddrRangeCnt(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieAddrRangeCnt(die);
    return ElfSym(h) ? 1 : 0;
}

U32 _GetSymbolAddrRangeLo(ELF_SYM_HANDLE h, int index)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieAddrRangeLo(die, index);
    const ELF32_SYM *s = ElfSym(h);
    return s ? s->value : 0;
}

U32 _GetSymbolAddrRangeHi(ELF_SYM_HANDLE h, int index)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieAddrRangeHi(die, index);
    const ELF32_SYM *s = ElfSym(h);
    return s ? s->value + s->size : 0;
}

int _GetSymType(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    if (ELF_DIE *die = _GetDie(h))
        return _GetDieTag(die);
    const ELF32_SYM *s = ElfSym(h);
    return s ? (s->info & 0xF) : 0xFFFF;
}

int _GetSymBinding(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    const ELF32_SYM *s = ElfSym(h);
    return s ? (s->info >> 4) : 16;
}

U32 _GetSymValue(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    const ELF32_SYM *s = ElfSym(h);
    return s ? s->value : 0;
}

int _GetSymbolSectionIdx2(ELF_SYM_HANDLE h)
{
    ELF_TRACE_SYM(h);
    ELF_FILE *file = nullptr;
    ELF_DIE *die = nullptr;
    if (_GetDwarfSymContext(h, &file, &die))
        return ELF_FindSection(file, die->isInfo ? ".debug_info" : ".debug_types");
    const ELF32_SYM *s = ElfSym(h);
    return s ? s->shndx : -1;
}

int _FindFuncSymsAtAddr(ELF_FILE *file, U32 address, int exact, U32 *symIndex)
{
    if (!file || file->funcSyms.empty())
        return 0;
    // Function symbol values carry the Thumb bit.
    const U32 key = address | 1u;
    const std::vector<U32> &list = file->funcSyms;
    auto it = std::upper_bound(list.begin(), list.end(), key,
                               [file](U32 k, U32 idx) { return k < file->syms[idx].value; });
    if (it == list.begin())
        return 0;
    const U32 idx = *(it - 1);
    g_elf.nearestSym = (int)idx;
    const ELF32_SYM &s = file->syms[idx];
    const bool inside = key >= s.value && (U64)key < (U64)s.value + s.size;
    if (!inside && exact)
        return 0;
    if (symIndex)
        *symIndex = idx;
    return 1;
}

int _FindSymIdxByAddr(ELF_FILE *file, U32 value, int type)
{
    if (!file)
        return -1;
    // Symbols whose aligned value equals the given one (a Thumb symbol at value + 1
    // among them) start at the first symbol not below the value.
    const std::vector<U32> &order = file->sortedSyms;
    auto it = std::lower_bound(order.begin(), order.end(), value,
                               [file](U32 idx, U32 v) { return file->syms[idx].value < v; });
    for (; it != order.end(); ++it) {
        const ELF32_SYM &s = file->syms[*it];
        if (_AlignCode(s.value) != value)
            return -1;
        if (type == -1 || (s.info & 0xF) == type)
            return (int)*it;
    }
    return -1;
}

// Public forms of the lookups above.
U32 ELF_GetNumSyms(ELF_FILE *file) { return _IsFileReady(file) ? file->symCount : 0; }
U32 ELF_GetNumFuncSyms(ELF_FILE *file) { return _IsFileReady(file) ? file->funcCount : 0; }

int ELF_GetFuncSymIdx(ELF_FILE *file, int position)
{
    if (!_IsFileReady(file) || position < 0 || (U32)position >= file->funcCount)
        return -1;
    return (int)file->funcSyms[position];
}

int ELF_FindFuncSymIdx(ELF_FILE *file, U32 address, bool exact)
{
    U32 idx = 0;
    return _IsFileReady(file) && _FindFuncSymsAtAddr(file, address, exact, &idx) ? (int)idx : -1;
}

ELF_SYM_HANDLE ELF_GetSymHandleByIdx(ELF_FILE *file, int index)
{
    if (!_IsFileReady(file) || index < 0 || (U32)index >= file->symCount)
        return 0;
    return _GetElfSymHandle(file, (U32)index);
}

int ELF_GetSymType(ELF_SYM_HANDLE sym) { return _GetSymType(sym); }
int ELF_GetSymBinding(ELF_SYM_HANDLE sym) { return _GetSymBinding(sym); }
U32 ELF_GetSymValue(ELF_SYM_HANDLE sym) { return _GetSymValue(sym); }
int ELF_GetSymSectionIdx(ELF_SYM_HANDLE sym) { return _GetSymbolSectionIdx2(sym); }
int ELF_GetSymAddrRangeCnt(ELF_SYM_HANDLE sym) { return _GetSymbolAddrRangeCnt(sym); }
U32 ELF_GetSymAddrRangeLo(ELF_SYM_HANDLE sym, int index) { return _GetSymbolAddrRangeLo(sym, index); }
U32 ELF_GetSymAddrRangeHi(ELF_SYM_HANDLE sym, int index) { return _GetSymbolAddrRangeHi(sym, index); }
