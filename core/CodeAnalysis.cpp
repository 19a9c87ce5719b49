// Instruction counts of address ranges over the analysed code, cached per range.
#include "core/CoreState_p.h"

#include <QString>

#include <map>
#include <vector>

namespace CodeAnalysis {

namespace {
constexpr U32 kMaxRange = 100000000;

// GUI thread only (the program database's counting runs there).
std::map<std::pair<U32, U32>, I64> g_counts;
// Keyed by the whole list of ranges, so two lists never share an entry.
std::map<std::vector<std::pair<U32, U32>>, I64> g_rangeCounts;
} // namespace

void Reset()
{
    g_counts.clear();
    g_rangeCounts.clear();
}

I64 GetInstCount(U32 start, U32 end)
{
    if (end < start)
        return 0;
    if (end - start >= kMaxRange) {
        LogError(QStringLiteral("Size of function @ 0x%1 exceeds limit for instruction count analysis")
                     .arg(start, 8, 16, QLatin1Char('0')));
        return 0;
    }
    const auto key = std::make_pair(start, end);
    if (auto it = g_counts.find(key); it != g_counts.end())
        return it->second;
    const U32 align = Core::InstAlign();
    I64 count = 0;
    for (U64 a = Core::AlignInst(start); a < end; a += align) {
        if (Core::IsCode(a))
            ++count;
    }
    g_counts.emplace(key, count);
    return count;
}

I64 GetInstCountOfRanges(int count, const RANGE *ranges)
{
    if (count <= 0 || !ranges)
        return 0;
    std::vector<std::pair<U32, U32>> key;
    key.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        key.emplace_back(ranges[i].start, ranges[i].end);
    if (auto it = g_rangeCounts.find(key); it != g_rangeCounts.end())
        return it->second;
    I64 sum = 0;
    for (const auto &r : key)
        sum += GetInstCount(r.first, r.second);
    g_rangeCounts.emplace(std::move(key), sum);
    return sum;
}

} // namespace CodeAnalysis
