// Code profile counters: paged per-halfword tables, feeding from traces and statistics, per-instruction answers.
#include "core/CodeProfile_p.h"

#include "core/Core.h"

#include <QString>

namespace CodeProfile {

// Keeps execution and not-taken counters per halfword and answers per-instruction questions from
// them: counts, coverage state and colour. Traces add to the counters and statistics overwrite
// them; both then call InvalidateAt, which drops the cached range answers that contain a changed
// address. Range code registers its cached answers through AddCachedRange, so the interval tree,
// the registered set and the caches in State() have to stay in step.
U64 TotalInstCount = 0;

PROFILE_STATE &State()
{
    static PROFILE_STATE state;
    return state;
}

U64 PAGE_TABLE::Get(U32 addr) const
{
    if (addr == 0xFFFFFFFFu)
        return 0;
    // The top 12 address bits pick the page and the halfword offset picks the counter: 0x08000104
    // gives page 0x80, index 0x82. Both addresses of a halfword share one counter.
    const U64 *page = pages[addr >> PAGE_SHIFT].get();
    return page ? page[(addr >> 1) & PAGE_INDEX_MASK] : 0;
}

U64 *PAGE_TABLE::Cell(U32 addr)
{
    auto &page = pages[addr >> PAGE_SHIFT];
    if (!page)
        page.reset(new U64[PAGE_COUNTERS]());
    return &page[(addr >> 1) & PAGE_INDEX_MASK];
}

void PAGE_TABLE::Clear()
{
    for (auto &p : pages)
        p.reset();
}

void LogSizeExceeded()
{
    LogError("code profile analysis aborted: byte size exceeded");
}

void Init()
{
    Reset();
}

void Reset()
{
    PROFILE_STATE &s = State();
    TotalInstCount = 0;
    s.secondValue = 0;
    s.exec.Clear();
    s.notTaken.Clear();
    for (auto &d : s.dirty)
        d.reset();
    for (auto &c : s.caches)
        c.clear();
    // Emptied together with the tree: a key left here would make AddCachedRange skip the
    // insertion, and later answers for that range would never be invalidated.
    s.registered.clear();
    (void)ITREE_Free(s.tree.root);
    s.tree = ITREE {};
    s.scratch.items.clear();
    s.scratch.items.shrink_to_fit();
}

void InvalidateAt(U32 addr)
{
    PROFILE_STATE &s = State();
    if (!s.tree.root)
        return;
    s.scratch.items.clear();
    (void)ITREE_Find(s.tree.root, addr, addr, &s.scratch);
    for (const ITREE_ITEM &it : s.scratch.items) {
        // The end is exclusive, so a change at 0x108 leaves the answers for [0x100, 0x108) alone.
        if (I64(addr) >= it.end)
            continue;
        // Only the answers go; the range stays in the tree and in the registered set, ready for
        // when it is computed and stored again.
        const U64 key = RangeKey(U32(it.start), U32(it.end));
        for (auto &c : s.caches)
            c.erase(key);
    }
}

void AddCachedRange(U32 start, U32 end)
{
    PROFILE_STATE &s = State();
    if (!s.registered.insert(RangeKey(start, end)).second)
        return;
    (void)ITREE_Insert(&s.tree, start, end);
}

void AddTracePCs(U32 count, const U32 *pcs)
{
    if (!pcs)
        return;
    if (count > MAX_COUNT) {
        LogSizeExceeded();
        return;
    }
    PROFILE_STATE &s = State();
    // All increments first, then the invalidations, once per distinct
    // address: a trace repeats the same few addresses millions of times, and
    // dropping a cached answer twice changes nothing.
    std::vector<U32> &changed = s.changed;
    changed.clear();
    U64 accepted = 0;
    // With an empty tree no range answer is registered, so there is nothing to invalidate and the
    // bookkeeping is skipped.
    const bool track = s.tree.root != nullptr;
    for (U32 i = 0; i < count; ++i) {
        const U32 pc = pcs[i];
        if (pc >= TRACE_MARKER_FIRST)
            continue;
        ++*s.exec.Cell(pc);
        ++accepted;
        if (track && s.MarkChanged(pc))
            changed.push_back(pc);
    }
    for (U32 pc : changed) {
        InvalidateAt(pc);
        // The bit must be cleared again, or the next trace list would take this address for
        // already queued and leave stale answers cached.
        s.ClearChanged(pc);
    }
    TotalInstCount += accepted;
}

bool PROFILE_STATE::MarkChanged(U32 addr)
{
    auto &bits = dirty[addr >> PAGE_SHIFT];
    if (!bits)
        bits.reset(new U64[PAGE_COUNTERS / 64]());
    // One bit per counter, 64 to a word: address 0x104 has index 130, which is bit 2 of word 2.
    const U32 i = (addr >> 1) & PAGE_INDEX_MASK;
    U64 &word = bits[i >> 6];
    const U64 bit = 1ull << (i & 63);
    if (word & bit)
        return false;
    word |= bit;
    return true;
}

void PROFILE_STATE::ClearChanged(U32 addr)
{
    // Relies on MarkChanged having allocated the page, so it may be called only for addresses that
    // were marked.
    const U32 i = (addr >> 1) & PAGE_INDEX_MASK;
    dirty[addr >> PAGE_SHIFT][i >> 6] &= ~(1ull << (i & 63));
}

void SetInstStats(U32 start, U32 count, U64 total, U64 second, const U64 *exec, const U64 *notTaken)
{
    if (start == 0xFFFFFFFFu || count == 0 || !exec || !notTaken)
        return;
    if (count > MAX_COUNT) {
        LogSizeExceeded();
        return;
    }
    PROFILE_STATE &s = State();
    TotalInstCount = total;
    s.secondValue = second;
    const U32 align = Core::InstAlign();
    for (U32 i = 0; i < count; ++i) {
        // Computed in 64 bits so that a block near the top of the address space reaches the marker
        // check instead of wrapping round to address 0.
        const U64 a = U64(start) + U64(i) * align;
        if (a >= TRACE_MARKER_FIRST)
            break;
        const U32 addr = U32(a);
        bool changed = false;
        // Comparing first keeps cached answers alive when a counter is unchanged, and a zero for a
        // missing page allocates nothing.
        if (s.exec.Get(addr) != exec[i]) {
            *s.exec.Cell(addr) = exec[i];
            changed = true;
        }
        if (s.notTaken.Get(addr) != notTaken[i]) {
            *s.notTaken.Cell(addr) = notTaken[i];
            changed = true;
        }
        if (changed)
            InvalidateAt(addr);
    }
}

U64 GetInstExecCount(U32 addr)
{
    return State().exec.Get(addr);
}

U64 GetInstTakenCount(U32 addr)
{
    const U64 e = State().exec.Get(addr), n = State().notTaken.Get(addr);
    // The counters are unsigned, so a not-taken count above the executions would wrap to a huge
    // number without this check.
    return n > e ? 0 : e - n;
}

int GetInstCoverage(U32 addr)
{
    const U64 e = State().exec.Get(addr), n = State().notTaken.Get(addr);
    if (e == 0)
        return COVERAGE_NOT_EXECUTED;
    // With 5 executions, 5 not taken means never taken, 0 means always taken and 2 means both.
    if (n >= e)
        return COVERAGE_NEVER_TAKEN;
    return n == 0 ? COVERAGE_ALWAYS_TAKEN : COVERAGE_BOTH;
}

bool IsConditional(U32 addr)
{
    CORE_INST_INFO &info = State().scratchInfo;
    info = CORE_INST_INFO {};
    // The cached record is tried first and the plugin decodes only on a miss; a positive result,
    // decoded but not cacheable, still counts as success.
    if (!(Core::IsInitialized() && Core::GetCachedInstr(&info, addr) == 0) && Core::AnalyzeInst(addr, &info) < 0) {
        info = CORE_INST_INFO {};
        return false;
    }
    return (info.Flags & CORE_INST_CONDITIONAL) != 0;
}

bool IsInstCovered(U32 addr)
{
    const int state = GetInstCoverage(addr);
    // Testing for both outcomes first avoids decoding the instruction. A conditional one needs
    // both outcomes to be covered, an unconditional one only has to have run without being
    // skipped.
    if (state == COVERAGE_BOTH || IsConditional(addr))
        return state == COVERAGE_BOTH;
    return state == COVERAGE_ALWAYS_TAKEN;
}

void SetCoverageColors(U32 good, U32 bad)
{
    State().goodColor = good;
    State().badColor = bad;
}

U32 GetInstCoverageColor(U32 addr)
{
    const int state = GetInstCoverage(addr);
    if (state == COVERAGE_NOT_EXECUTED)
        return COLOR_NONE;
    if (IsConditional(addr))
        return state == COVERAGE_BOTH ? State().goodColor : State().badColor;
    return State().goodColor;
}

U32 GetRangeCoverageColor(U32 start, U32 end)
{
    // Handled apart because GetRangeCoverage answers an empty range with an INST_COVERAGE value,
    // where 2 means always taken and not partly covered.
    if (start == end)
        return GetInstCoverageColor(start);
    switch (GetRangeCoverage(start, end)) {
    case RANGE_FULLY_COVERED: return State().goodColor;
    case RANGE_PARTLY_COVERED: return State().badColor;
    default: return COLOR_NONE;
    }
}

} // namespace CodeProfile
