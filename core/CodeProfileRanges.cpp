// Code profile questions over ranges: sums, covered instructions and lines, range coverage, executed lines.
#include "core/CodeProfile_p.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace CodeProfile {

namespace {

// A source line, told apart by file and line: code of two files inlined into
// one function can share a line number.
using LINE_KEY = std::pair<U32, I32>;

// The checks every range question shares. False: answer 0 (a range over the
// limit is logged). An empty range becomes one minimum instruction length.
bool PrepareRange(U32 start, U32 *end)
{
    if (start == 0xFFFFFFFFu || *end < start)
        return false;
    if (*end - start > MAX_COUNT) {
        LogSizeExceeded();
        return false;
    }
    if (*end == start) {
        const U64 e = U64(start) + std::max<U32>(Core::StaticCoreInfo().MinInstLen, 1);
        *end = e > 0xFFFFFFFFu ? 0xFFFFFFFFu : U32(e);
    }
    return true;
}

U64 FirstAddr(U32 start)
{
    return start - start % Core::InstAlign();
}

// Calls f(addr) for the aligned addresses of [start, end).
template <typename F> void ForEachAddr(U32 start, U32 end, F &&f)
{
    const U32 align = Core::InstAlign();
    for (U64 a = FirstAddr(start); a < end; a += align)
        f(U32(a));
}

bool Cached(CACHE_KIND kind, U32 start, U32 end, U64 *out)
{
    const auto &cache = State().caches[kind];
    const auto it = cache.find(RangeKey(start, end));
    if (it == cache.end())
        return false;
    *out = it->second;
    return true;
}

// Only ranges longer than 4 bytes are kept; shorter ones cost less to recompute than to register.
U64 Store(CACHE_KIND kind, U32 start, U32 end, U64 value)
{
    if (U64(start) + 4 < end) {
        State().caches[kind][RangeKey(start, end)] = value;
        AddCachedRange(start, end);
    }
    return value;
}

// The sum of value(addr) over the aligned addresses of a range, cached per exact range.
template <typename F> U64 CachedSum(CACHE_KIND kind, U32 start, U32 end, F &&value)
{
    if (!PrepareRange(start, &end))
        return 0;
    U64 sum;
    if (Cached(kind, start, end, &sum))
        return sum;
    sum = 0;
    ForEachAddr(start, end, [&](U32 a) { sum += value(a); });
    return Store(kind, start, end, sum);
}

U64 SumOver(const PAGE_TABLE &table, CACHE_KIND kind, U32 start, U32 end)
{
    return CachedSum(kind, start, end, [&](U32 a) { return U64(table.Get(a)); });
}

// The location of a row starting at the address, when it names a file.
bool ExactLine(U32 addr, LINE_KEY *key)
{
    const CSrcLoc loc = ElfApi::GetExactSrcLocAtAddr(addr);
    if (!loc.IsValid())
        return false;
    *key = {loc.File, loc.Line};
    return true;
}

// The answer for a range that is not scanned: 0 for no address or one too
// large (logged), for size 0 (a single location) 1 when a line starts there;
// -1 for a range to scan.
int UnscannedAnswer(const CAddrRange &range)
{
    if (range.Start == 0xFFFFFFFFu || (range.Start == 0 && range.Size == 0))
        return 0;
    if (range.Size > MAX_COUNT) {
        LogSizeExceeded();
        return 0;
    }
    LINE_KEY key;
    if (range.Size == 0)
        return ExactLine(range.Start, &key) ? 1 : 0;
    return -1;
}

} // namespace

U64 GetExecCount(U32 start, U32 end)
{
    return SumOver(State().exec, CACHE_EXEC, start, end);
}

U64 GetNotTakenCount(U32 start, U32 end)
{
    return SumOver(State().notTaken, CACHE_NOT_TAKEN, start, end);
}

U64 GetTakenCount(U32 start, U32 end)
{
    U32 e = end;
    if (!PrepareRange(start, &e))
        return 0;
    const U64 executed = GetExecCount(start, end), notTaken = GetNotTakenCount(start, end);
    return notTaken > executed ? 0 : executed - notTaken;
}

U64 GetExecCountOfRanges(const QAddrRanges &ranges)
{
    U64 sum = 0;
    for (const CAddrRange &r : ranges)
        sum += GetExecCount(r.Start, r.GetEnd());
    return sum;
}

U64 GetCoveredInstCount(U32 start, U32 end)
{
    return CachedSum(CACHE_COVERED_INSTS, start, end, [](U32 a) { return IsInstCovered(a) ? U64(1) : U64(0); });
}

U64 GetCoveredLineCount(U32 start, U32 end)
{
    if (!PrepareRange(start, &end) || !Core::IsInitialized())
        return 0;
    U64 n;
    if (Cached(CACHE_COVERED_LINES, start, end, &n))
        return n;
    // Per line: its code instructions and how many of them are fully covered.
    std::map<LINE_KEY, std::pair<U64, U64>> lines;
    bool havePrev = false;
    LINE_KEY prev {};
    ForEachAddr(start, end, [&](U32 a) {
        if (!Core::IsCode(a))
            return;
        LINE_KEY key;
        if (ExactLine(a, &key)) {
            prev = key;
            havePrev = true;
        } else if (havePrev) {
            key = prev;   // an instruction inside a line's run belongs to that line
        } else {
            return;
        }
        auto &counts = lines[key];
        ++counts.first;
        counts.second += IsInstCovered(a) ? 1 : 0;
    });
    n = 0;
    for (const auto &[key, counts] : lines)
        n += counts.first == counts.second ? 1 : 0;
    return Store(CACHE_COVERED_LINES, start, end, n);
}

int GetRangeCoverage(U32 start, U32 end)
{
    if (start == 0 || start == 0xFFFFFFFFu || end < start)
        return RANGE_NOT_EXECUTED;
    if (end - start > MAX_COUNT) {
        LogSizeExceeded();
        return RANGE_NOT_EXECUTED;
    }
    if (!Core::IsInitialized())
        return RANGE_NOT_EXECUTED;
    if (start == end)
        return GetInstCoverage(start);
    U64 state;
    if (Cached(CACHE_RANGE_COVERAGE, start, end, &state))
        return int(state);
    if (GetExecCount(start, end) == 0)
        return int(Store(CACHE_RANGE_COVERAGE, start, end, RANGE_NOT_EXECUTED));
    state = RANGE_FULLY_COVERED;
    const U32 align = Core::InstAlign();
    for (U64 a = FirstAddr(start); a < end; a += align) {
        if (!Core::IsCode(a))
            continue;
        const int inst = GetInstCoverage(U32(a));
        if (inst == COVERAGE_NOT_EXECUTED || (inst != COVERAGE_BOTH && IsConditional(U32(a)))) {
            state = RANGE_PARTLY_COVERED;
            break;
        }
    }
    return int(Store(CACHE_RANGE_COVERAGE, start, end, state));
}

U64 GetExecutedInstCount(const CAddrRange &range)
{
    if (const int answer = UnscannedAnswer(range); answer >= 0)
        return U64(answer);
    U64 n = 0;
    ForEachAddr(range.Start, range.GetEnd(), [&](U32 a) { n += State().exec.Get(a) != 0 ? 1 : 0; });
    return n;
}

U64 GetExecutedInstCountOfRanges(const QAddrRanges &ranges)
{
    U64 n = 0;
    for (const CAddrRange &r : ranges)
        n += GetExecutedInstCount(r);
    return n;
}

U64 GetExecutedLineCountOfRanges(const QAddrRanges &ranges)
{
    std::set<LINE_KEY> lines;
    for (const CAddrRange &r : ranges) {
        // A range that is not scanned ends the whole call with its answer.
        if (const int answer = UnscannedAnswer(r); answer >= 0)
            return U64(answer);
        LINE_KEY key;
        ForEachAddr(r.Start, r.GetEnd(), [&](U32 a) {
            if (State().exec.Get(a) != 0 && ExactLine(a, &key))
                lines.insert(key);
        });
    }
    return lines.size();
}

} // namespace CodeProfile
