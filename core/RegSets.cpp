// The register-set table of the call stacks and the register workspace of device reads.
#include "core/CoreState_p.h"

#include <cstring>
#include <memory>

namespace Core {

namespace {
constexpr U32 kValueSize = 8;

using SET_STORE = REGSET_STORE;
using WORKSPACE = REG_WORKSPACE;
auto &Regs() { return Layer().regs; }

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
    Regs().setRegs = numRegs ? numRegs : 1;
    for (int r = 0; r < REGSET_ROWS; ++r) {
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
    if (!store || set->NumRegs != 0)
        return CORE_ERR_FAILED;
    const U32 n = Regs().setRegs;
    store->values.reset(new U8[size_t(n) * kValueSize]());
    store->status.reset(new U8[n]);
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
    Regs().work.context = CORE_REGSET {0, 0, unwind, kValueSize, Regs().work.ctxValues.get(), Regs().work.ctxStatus.get(),
                                  Regs().work.locs.get()};
    return CORE_OK;
}

void FreeRegWorkspace() { Regs().work = WORKSPACE {}; }

} // namespace Core
