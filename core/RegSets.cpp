// The register-set table of the call stacks and the register workspace of device reads.
#include "core/CoreState_p.h"

#include <cstring>
#include <memory>

namespace Core {

namespace {
// Keeps a fixed grid of register sets, indexed by row and frame, and one shared workspace for
// reading registers from the device. InitRegSets creates the grid with empty sets, and GetRegSet
// gives a set its buffers on first use, so NumRegs of 0 marks a set without buffers. The sets hold
// raw pointers, while the parallel stores own the memory behind them. Device reads pack the mapped
// registers into the workspace, call the plugin once and spread the results back by core index.
// AllocRegWorkspace must have succeeded before such a read.
constexpr U32 kValueSize = 8;

using SET_STORE = REGSET_STORE;
using WORKSPACE = REG_WORKSPACE;
auto &Regs() { return Layer().regs; }

// Finds the owner of a set's buffers by locating the pointer within one of the rows; the same row
// and column then index the stores. A set outside the grid, such as the workspace context, gives
// null.
SET_STORE *StoreOf(const CORE_REGSET *set)
{
    for (int r = 0; r < REGSET_ROWS; ++r) {
        if (Regs().rows[r] && set >= Regs().rows[r].get() && set < Regs().rows[r].get() + REGSET_COLS)
            return &Regs().stores[r][set - Regs().rows[r].get()];
    }
    return nullptr;
}
} // namespace

int InitRegSets(U32 numRegs)
{
    FreeRegSets();
    // At least one register, so that an allocated set never has NumRegs 0, which would read as not
    // allocated.
    Regs().setRegs = numRegs ? numRegs : 1;
    for (int r = 0; r < REGSET_ROWS; ++r) {
        // The trailing parentheses zero the sets, and AllocRegSet relies on NumRegs starting at 0.
        Regs().rows[r].reset(new CORE_REGSET[REGSET_COLS]());
        Regs().stores[r].reset(new SET_STORE[REGSET_COLS]);
        Regs().table.rows[r] = Regs().rows[r].get();
    }
    Regs().table.numSets = REGSET_COLS;
    Regs().table.numRegs = Regs().setRegs;
    return CORE_OK;
}

int FreeRegSets()
{
    // Frees the sets together with their buffers, so pointers from GetRegSet end here.
    for (int r = 0; r < REGSET_ROWS; ++r) {
        Regs().rows[r].reset();
        Regs().stores[r].reset();
    }
    Regs().table = REGSET_TABLE {};
    Regs().setRegs = 0;
    return CORE_OK;
}

const REGSET_TABLE &RegSets() { return Regs().table; }

int AllocRegSet(CORE_REGSET *set)
{
    SET_STORE *store = StoreOf(set);
    // A set that already has buffers is refused, since replacing them would discard its values.
    if (!store || set->NumRegs != 0)
        return CORE_ERR_FAILED;
    const U32 n = Regs().setRegs;
    store->values.reset(new U8[size_t(n) * kValueSize]());
    store->status.reset(new U8[n]);
    // A register nobody has stored yet reads as failed, not as a valid zero.
    std::memset(store->status.get(), CORE_REG_FAILED, n);
    store->rules.reset(new U8[size_t(n) * CORE_SYM_LOC_SIZE]());
    set->NumRegs = n;
    set->ValueSize = kValueSize;
    set->pValues = store->values.get();
    set->pStatus = store->status.get();
    set->pRules = store->rules.get();
    return CORE_OK;
}

int AllocRegWorkspace()
{
    FreeRegWorkspace();
    const CORE_STATIC_INFO &info = StaticCoreInfo();
    const U32 n = info.NumRegs;
    // The context covers registers up to the highest unwind index, but no more than exist: index
    // 15 gives 16 entries with 40 registers, and 10 with only 10.
    const U32 unwind = info.MaxUnwindRegIndex + 1 <= n ? info.MaxUnwindRegIndex + 1 : n;
    if (n == 0)
        return CORE_ERR_FAILED;
    Regs().work.numRegs = n;
    Regs().work.probeIdx.reset(new U32[n]());
    Regs().work.values.reset(new U64[n]());
    Regs().work.status.reset(new U8[n]);
    std::memset(Regs().work.status.get(), CORE_REG_UNKNOWN, n);
    Regs().work.locs.reset(new U8[size_t(n) * CORE_SYM_LOC_SIZE]());
    Regs().work.ctxValues.reset(new U8[size_t(unwind) * kValueSize]());
    Regs().work.ctxStatus.reset(new U8[unwind]);
    std::memset(Regs().work.ctxStatus.get(), CORE_REG_UNKNOWN, unwind);
    // The context borrows locs for its rules; that array has n entries, so it covers the unwind
    // registers.
    Regs().work.context = CORE_REGSET {0, 0, unwind, kValueSize, Regs().work.ctxValues.get(), Regs().work.ctxStatus.get(),
                                  Regs().work.locs.get()};
    return CORE_OK;
}

void FreeRegWorkspace() { Regs().work = WORKSPACE {}; }

} // namespace Core

namespace Core {

CORE_REGSET *GetRegSet(int row, int frame)
{
    if (row < 0 || row >= REGSET_ROWS || frame < 0 || frame >= REGSET_COLS || !Regs().rows[row])
        return nullptr;
    CORE_REGSET *set = &Regs().rows[row][frame];
    if (set->NumRegs == 0 && AllocRegSet(set) != CORE_OK)
        return nullptr;
    return set;
}

CORE_REGSET *ContextRegSet()
{
    // Null until AllocRegWorkspace has succeeded, because numRegs is 0 before that and after
    // FreeRegWorkspace.
    return Regs().work.numRegs ? &Regs().work.context : nullptr;
}

int SetRegValue(int row, int frame, U32 reg, const U8 *value, U8 status)
{
    CORE_REGSET *set = GetRegSet(row, frame);
    if (!set || reg >= set->NumRegs || !value)
        return CORE_ERR_FAILED;
    U8 *slot = set->pValues + size_t(reg) * set->ValueSize;
    std::memset(slot, 0, set->ValueSize);
    // value must have as many readable bytes as are copied here, which is 8 for sets made by
    // AllocRegSet.
    std::memcpy(slot, value, set->ValueSize < 8 ? set->ValueSize : 8);
    set->pStatus[reg] = status;
    return CORE_OK;
}

int SetRegSetFuncRange(int row, int frame, U64 start, U64 end)
{
    CORE_REGSET *set = GetRegSet(row, frame);
    if (!set)
        return CORE_ERR_FAILED;
    set->FuncStart = start;
    set->FuncEnd = end;
    return CORE_OK;
}

// Copies contents between sets that both have buffers already; the buffers must not overlap. A
// failure at set i leaves the sets before it copied.
int CopyRegSets(U32 count, CORE_REGSET *dst, const CORE_REGSET *src)
{
    if (count == 0 || !dst || !src)
        return CORE_ERR_FAILED;
    for (U32 i = 0; i < count; ++i) {
        CORE_REGSET &d = dst[i];
        const CORE_REGSET &s = src[i];
        if (d.NumRegs == 0 || s.NumRegs == 0 || d.ValueSize == 0 || s.ValueSize == 0)
            return CORE_ERR_FAILED;
        // Only registers present in both are copied: from 10 into 16, the status of registers 10
        // to 15 stays as it was.
        const U32 n = d.NumRegs < s.NumRegs ? d.NumRegs : s.NumRegs;
        std::memcpy(d.pStatus, s.pStatus, n);
        if (d.pRules && s.pRules)
            std::memcpy(d.pRules, s.pRules, size_t(n) * CORE_SYM_LOC_SIZE);
        if (d.ValueSize == s.ValueSize) {
            std::memcpy(d.pValues, s.pValues, size_t(n) * d.ValueSize);
        } else {
            const U32 size = d.ValueSize < s.ValueSize ? d.ValueSize : s.ValueSize;
            // Zeroing first clears the bytes a narrower source leaves out: 4-byte values fill the
            // first 4 bytes of each 8-byte slot.
            std::memset(d.pValues, 0, size_t(d.NumRegs) * d.ValueSize);
            for (U32 r = 0; r < n; ++r)
                std::memcpy(d.pValues + size_t(r) * d.ValueSize, s.pValues + size_t(r) * s.ValueSize, size);
        }
        d.FuncStart = s.FuncStart;
        d.FuncEnd = s.FuncEnd;
    }
    return CORE_OK;
}

// Empties the contents but keeps the buffers and the function range, so the set can be filled
// again without allocation.
void ClearRegSet(CORE_REGSET *set)
{
    if (!set || set->NumRegs == 0)
        return;
    std::memset(set->pValues, 0, size_t(set->NumRegs) * set->ValueSize);
    std::memset(set->pStatus, CORE_REG_UNKNOWN, set->NumRegs);
    if (set->pRules)
        std::memset(set->pRules, 0, size_t(set->NumRegs) * CORE_SYM_LOC_SIZE);
}

// Packs the probe indexes of the mapped registers without gaps, in core index order. If registers
// 0, 1 and 2 map to 5, -1 and 7, the list is 5, 7 and the count 2.
U32 BuildProbeIndexList(U32 n)
{
    WORKSPACE &w = Regs().work;
    if (n > w.numRegs)
        n = w.numRegs;
    U32 count = 0;
    const CORE_PLUGIN_API &api = PluginApi();
    for (U32 i = 0; i < n && api.pfMapRegIndex; ++i) {
        const int idx = api.pfMapRegIndex(i);
        if (idx != -1)
            w.probeIdx[count++] = U32(idx);
    }
    return count;
}

int ReadRegSetFromDevice(U32 n, U32 byteSize, U8 *values, U8 *status)
{
    WORKSPACE &w = Regs().work;
    if (!values || !status || w.numRegs == 0 || n == 0)
        return CORE_ERR_FAILED;
    if (n > w.numRegs)
        n = w.numRegs;
    const CORE_PLUGIN_API &api = PluginApi();
    const U32 mapped = BuildProbeIndexList(n);
    // Each register takes byteSize / n bytes: 64 bytes for 16 registers give 4-byte slots, and
    // wider slots still receive at most 8 bytes.
    const U32 size = byteSize / n < 8 ? byteSize / n : 8;
    std::memset(values, 0, byteSize);
    std::memset(status, CORE_REG_FAILED, n);
    // Still CORE_OK: from here on a failure shows only in the status of each register.
    if (!api.pfReadRegs || mapped == 0)
        return CORE_OK;
    std::memset(w.status.get(), CORE_REG_FAILED, w.numRegs);
    // After a failed call the plugin may have filled part of the status array, so it is marked
    // failed again.
    if (api.pfReadRegs(mapped, w.probeIdx.get(), mapped * 8, w.values.get(), w.status.get()) != 0)
        std::memset(w.status.get(), CORE_REG_FAILED, mapped);
    U32 k = 0;
    for (U32 i = 0; i < n && k < mapped; ++i) {
        // Skips the same registers as BuildProbeIndexList, which keeps k in step with the packed
        // results: with 5, -1, 7, entry 1 lands in register 2 and register 1 stays failed.
        // pfMapRegIndex is not null here, as mapped would otherwise be 0.
        if (api.pfMapRegIndex(i) == -1)
            continue;
        status[i] = w.status[k];
        std::memcpy(values + size_t(i) * (byteSize / n), &w.values[k], size);
        ++k;
    }
    return CORE_OK;
}

} // namespace Core
