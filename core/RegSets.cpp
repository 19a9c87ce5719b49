// The register-set table of the call stacks and the register workspace of device reads.
#include "core/CoreState_p.h"

#include <cstring>
#include <memory>

namespace Core {

namespace {
constexpr U32 kValueSize = 8;

// Owned arrays behind one CORE_REGSET record (the record holds raw pointers
// because the plugin reads it).
struct SET_STORE {
    std::unique_ptr<U8[]> values, status, rules;
};

// GUI thread; the plugin reads row 0 through host slot 5.
REGSET_TABLE g_table {};
std::unique_ptr<CORE_REGSET[]> g_rows[REGSET_ROWS];
std::unique_ptr<SET_STORE[]> g_stores[REGSET_ROWS];
U32 g_setRegs = 0;

// Workspace of device reads: probe indices, values, status and locations,
// and the context set that receives the CPU's (or a task's) registers.
struct WORKSPACE {
    U32 numRegs = 0;
    std::unique_ptr<U32[]> probeIdx;
    std::unique_ptr<U64[]> values;
    std::unique_ptr<U8[]> status;
    std::unique_ptr<U8[]> locs;
    CORE_REGSET context {};
    std::unique_ptr<U8[]> ctxValues, ctxStatus;
};
WORKSPACE g_work;

SET_STORE *StoreOf(const CORE_REGSET *set)
{
    for (int r = 0; r < REGSET_ROWS; ++r) {
        if (g_rows[r] && set >= g_rows[r].get() && set < g_rows[r].get() + REGSET_COLS)
            return &g_stores[r][set - g_rows[r].get()];
    }
    return nullptr;
}
} // namespace

int InitRegSets(U32 numRegs)
{
    FreeRegSets();
    g_setRegs = numRegs ? numRegs : 1;
    for (int r = 0; r < REGSET_ROWS; ++r) {
        g_rows[r].reset(new CORE_REGSET[REGSET_COLS]());
        g_stores[r].reset(new SET_STORE[REGSET_COLS]);
        g_table.rows[r] = g_rows[r].get();
    }
    g_table.numSets = REGSET_COLS;
    g_table.numRegs = g_setRegs;
    return CORE_OK;
}

int FreeRegSets()
{
    for (int r = 0; r < REGSET_ROWS; ++r) {
        g_rows[r].reset();
        g_stores[r].reset();
    }
    g_table = REGSET_TABLE {};
    g_setRegs = 0;
    return CORE_OK;
}

const REGSET_TABLE &RegSets() { return g_table; }

int AllocRegSet(CORE_REGSET *set)
{
    SET_STORE *store = StoreOf(set);
    if (!store || set->NumRegs != 0)
        return CORE_ERR_FAILED;
    const U32 n = g_setRegs;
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
    g_work.numRegs = n;
    g_work.probeIdx.reset(new U32[n]());
    g_work.values.reset(new U64[n]());
    g_work.status.reset(new U8[n]);
    std::memset(g_work.status.get(), CORE_REG_UNKNOWN, n);
    g_work.locs.reset(new U8[size_t(n) * CORE_SYM_LOC_SIZE]());
    g_work.ctxValues.reset(new U8[size_t(unwind) * kValueSize]());
    g_work.ctxStatus.reset(new U8[unwind]);
    std::memset(g_work.ctxStatus.get(), CORE_REG_UNKNOWN, unwind);
    g_work.context = CORE_REGSET {0, 0, unwind, kValueSize, g_work.ctxValues.get(), g_work.ctxStatus.get(),
                                  g_work.locs.get()};
    return CORE_OK;
}

void FreeRegWorkspace() { g_work = WORKSPACE {}; }

} // namespace Core
