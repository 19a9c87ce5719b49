// Symbol address ranges (low/high pc, DWARF 2-4 range lists, DWARF 5 rnglists) and symbol-table lookups.
#include "debuginfo/SymRanges_p.h"
#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfEntries_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/DwarfIndex_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <atomic>

namespace {

void AddRange(std::vector<ELF_ADDR_RANGE> *ranges, U32 start, U32 end)
{
    if (end >= start && end != 0)
        ranges->push_back({start, end});
}

// DW_AT_ranges of the entry (inherited): 1 when the attribute is there in a
// usable form. DWARF 5 lists (and list indices) are read from .debug_rnglists,
// earlier ones from .debug_ranges relative to the unit's base address.
int ReadRangesAttr(ELF_DIE *die, std::vector<ELF_ADDR_RANGE> *ranges)
{
    DW_VALUE v;
    const DW_UNIT *owner = nullptr;
    if (!_ReadDieAttr(die, DW_AT_ranges, true, &v, &owner))
        return 0;
    const int form = v.form;
    U64 value = 0;
    if (form != DW_FORM_sec_offset && form != DW_FORM_rnglistx && form != DW_FORM_data4 && form != DW_FORM_data8
        && form != DW_FORM_data2 && form != DW_FORM_data1 && form != DW_FORM_udata)
        return 0;
    if (!_DwUData(v, &value) && !_DwGlobalRef(*owner, v, &value))
        return 0;
    DW_UNIT unit = *owner;
    if (form != DW_FORM_rnglistx && die->version < 5) {
        // .debug_ranges entries count from the base address of the entry's own unit.
        int found = 0;
        unit.lowPc = (U32)_GetDieBaseAddr(die, &found);
        unit.hasLowPc = true;
        unit.version = die->version;
    } else if (unit.version < 5) {
        unit.version = 5;   // a list index is read from .debug_rnglists whatever the unit says
    }
    std::vector<std::pair<U64, U64>> pairs;
    _DwReadRangeList(die->file->dwarf.index.sections, unit, v, &pairs);
    for (const auto &[start, end] : pairs)
        AddRange(ranges, (U32)start, (U32)end);
    return 1;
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
    if (!die || !die->file)
        return false;
    // The index keeps every entry's own pc values: no entry needs decoding.
    const DW_INDEX &ix = die->file->dwarf.index;
    const U32 ownerEntry = _GetAttrOwnerEntry(die->file, die->entry, code, 0);
    if (ownerEntry == DW_NO_ENTRY)
        return false;
    if (const DW_PC *pc = _DwEntryPc(ix, ownerEntry)) {
        const U8 kind = code == DW_AT_low_pc ? pc->lowKind : pc->highKind;
        *isAddr = kind == DW_PC_ADDR;
        *isData = kind == DW_PC_DATA;
        *value = kind == DW_PC_NONE ? 0 : code == DW_AT_low_pc ? pc->low : pc->high;
        return true;
    }
    DW_VALUE v;
    const DW_UNIT *owner = nullptr;
    if (!_ReadDieAttr(die, code, true, &v, &owner))
        return false;
    U64 x = 0;
    if (_DwAddress(die->file->dwarf.index.sections, *owner, v, &x)) {
        *isAddr = true;
        *value = x;
    } else if (IsDataForm(v.form) && _DwUData(v, &x)) {
        *isData = true;
        *value = x;
    }
    return true;
}

// The ranges of an entry read from the index alone, as _CreateDieAddrRanges
// reads them, where no range list applies and the index keeps the low and
// high pc that do: no entry record is made (the load asks this of every
// inline expansion, and making records one at a time held its threads up).
// False when the entry's record is needed; else the pairs (none where
// _CreateDieAddrRanges fails).
bool IndexPcRanges(ELF_FILE *file, U32 entry, std::vector<std::pair<U32, U32>> *out)
{
    const DW_INDEX &ix = file->dwarf.index;
    // Where no record could be made, the record's reading finds no ranges either.
    if (entry >= file->dwarf.entries.recordOf.size() || !_DwUnitOfEntry(ix, entry))
        return false;
    if (_GetAttrOwnerEntry(file, entry, DW_AT_ranges, 0) != DW_NO_ENTRY)
        return false;
    const U32 lowOwner = _GetAttrOwnerEntry(file, entry, DW_AT_low_pc, 0);
    if (lowOwner == DW_NO_ENTRY)
        return true;
    const DW_PC *low = _DwEntryPc(ix, lowOwner);
    if (!low)
        return false;
    const U32 highOwner = _GetAttrOwnerEntry(file, entry, DW_AT_high_pc, 0);
    if (highOwner == DW_NO_ENTRY)
        return true;
    const DW_PC *high = _DwEntryPc(ix, highOwner);
    if (!high)
        return false;
    const U32 lo = low->lowKind != DW_PC_NONE ? (U32)low->low : 0xFFFFFFFFu;
    const U32 hi = high->highKind == DW_PC_ADDR ? (U32)high->high
        : high->highKind == DW_PC_DATA ? lo + (U32)high->high
        : 0;
    out->push_back({lo, hi});
    return true;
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

void _GetSymbolAddrRanges(ELF_SYM_HANDLE h, std::vector<std::pair<U32, U32>> *out)
{
    ELF_TRACE_SYM(h);
    out->clear();
    ELF_FILE *file = nullptr;
    U32 entry = DW_NO_ENTRY;
    if (_GetDwarfSymEntry(h, &file, &entry) && IndexPcRanges(file, entry, out))
        return;
    if (ELF_DIE *die = _GetDie(h)) {
        const LAST_DIE_RANGES &r = DieRanges(die);
        if (r.rc == 0)
            for (const ELF_ADDR_RANGE &x : r.ranges)
                out->push_back({(U32)x.start, (U32)x.end});
        return;
    }
    if (const ELF32_SYM *s = ElfSym(h))
        out->push_back({s->value, s->value + s->size});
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
    ELF_FILE *file = nullptr;
    U32 id = 0;
    if (_IsDwarfSymbolHandle(h) && _GetFile(h, &file) && _GetSymID(h, &id) && _IsFileReady(file)) {
        // The tag straight from the index: no entry record needed.
        const U32 entry = _GetEntryOfId(file, id);
        return entry == DW_NO_ENTRY ? 0xFFFF : file->dwarf.index.tags[entry];
    }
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
