// Instruction counts of address ranges over the analysed code, cached per range.
#include "core/CoreState_p.h"

#include <QString>

#include <map>
#include <vector>

namespace CodeAnalysis {

namespace {
constexpr U32 kMaxRange = 100000000;

auto &Analysis() { return Core::Layer().analysis; }
} // namespace

void Reset()
{
    Analysis().counts.clear();
    Analysis().rangeCounts.clear();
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
    if (auto it = Analysis().counts.find(key); it != Analysis().counts.end())
        return it->second;
    const U32 align = Core::InstAlign();
    I64 count = 0;
    for (U64 a = Core::AlignInst(start); a < end; a += align) {
        if (Core::IsCode(a))
            ++count;
    }
    Analysis().counts.emplace(key, count);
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
    if (auto it = Analysis().rangeCounts.find(key); it != Analysis().rangeCounts.end())
        return it->second;
    I64 sum = 0;
    for (const auto &r : key)
        sum += GetInstCount(r.first, r.second);
    Analysis().rangeCounts.emplace(std::move(key), sum);
    return sum;
}

} // namespace CodeAnalysis
