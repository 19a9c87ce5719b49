// The memory map's layout: region orders, nesting levels, collapsed gaps, numbering and bounds.
#include "debuginfo/MemMap_p.h"

#include <algorithm>
#include <set>

U64 _MemMapKey(const MEM_REGION &r, int mode)
{
    switch (mode) {
    case 1: return r.start + r.size;
    case 2: return r.displayPos;
    default: return r.start;
    }
}

bool _MemMapLess(const MEM_REGION &a, const MEM_REGION &b, int mode)
{
    const U64 ka = _MemMapKey(a, mode), kb = _MemMapKey(b, mode);
    if (ka != kb)
        return ka < kb;
    return a.size > b.size;
}

void _MemMapSortList(std::vector<MEM_REGION> &list, int mode)
{
    std::stable_sort(list.begin(), list.end(),
                     [mode](const MEM_REGION &a, const MEM_REGION &b) { return _MemMapLess(a, b, mode); });
}

namespace {

std::vector<size_t> SortedOrder(const std::vector<MEM_REGION> &list, int mode)
{
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return _MemMapLess(list[a], list[b], mode); });
    return order;
}

U8 Clamp8(size_t v) { return static_cast<U8>(std::min<size_t>(v, 255)); }

// Sweep over starts and ends: a region opens when it starts before the next
// region to close ends, so one that starts where another ends is not nested
// in it, and of two with equal start the larger opens first.
int ComputeListLevels(std::vector<MEM_REGION> &list)
{
    const std::vector<size_t> byStart = SortedOrder(list, 0), byEnd = SortedOrder(list, 1);
    std::vector<size_t> open;
    size_t c = 0, d = 0;
    int maxLevel = 0;
    while (c < byStart.size() || d < byEnd.size()) {
        const bool opens = c < byStart.size()
                           && (d >= byEnd.size() || list[byStart[c]].start < _MemMapKey(list[byEnd[d]], 1));
        if (opens) {
            MEM_REGION &r = list[byStart[c++]];
            const size_t level = open.size();
            r.level = Clamp8(level);
            maxLevel = std::max(maxLevel, static_cast<int>(r.level));
            for (size_t m = 0; m < open.size(); ++m) {
                MEM_REGION &outer = list[open[m]];
                outer.nestedDepth = std::max(outer.nestedDepth, Clamp8(level - m));
            }
            open.push_back(byStart[c - 1]);
        } else {
            const size_t closing = byEnd[d++];
            auto it = std::find(open.begin(), open.end(), closing);
            if (it != open.end())
                open.erase(it);
        }
    }
    return maxLevel;
}

struct Gap {
    U64 at;     // start of the region after the gap
    U64 size;
    bool flag;  // false for the gap before the very first region
};

} // namespace

void MEMMAP_ComputeLevels()
{
    for (int t = 0; t < 3; ++t) {
        for (MEM_REGION &r : g_memmap.lists[t])
            r.level = r.nestedDepth = 0;
        g_memmap.maxLevel[t] = ComputeListLevels(g_memmap.lists[t]);
    }
}

// Gaps between top-level regions of all lists are removed from the display
// positions; nested regions never cause a gap but move with the gaps before them.
void MEMMAP_CollapseGaps()
{
    std::vector<const MEM_REGION *> all;
    for (auto &list : g_memmap.lists)
        for (MEM_REGION &r : list) {
            r.displayPos = r.start;
            r.gapBefore = 0;
            all.push_back(&r);
        }
    std::stable_sort(all.begin(), all.end(),
                     [](const MEM_REGION *a, const MEM_REGION *b) { return _MemMapLess(*a, *b, 0); });
    std::vector<Gap> gaps;
    U64 covered = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const MEM_REGION &r = *all[i];
        if (r.level != 0)
            continue;
        if (covered < r.start)
            gaps.push_back(Gap{r.start, r.start - covered, i != 0});
        covered = std::max(covered, r.start + r.size);
    }
    if (gaps.empty())
        return;
    // Gaps are in ascending order of `at`: a region moves by the sum of the gaps at or below its start.
    std::vector<U64> removed(gaps.size());
    U64 sum = 0;
    for (size_t g = 0; g < gaps.size(); ++g)
        removed[g] = sum += gaps[g].size;
    for (auto &list : g_memmap.lists) {
        // Gaps still waiting for the first region (in list order) at or above them.
        std::set<std::pair<U64, size_t>> waiting;
        for (size_t g = 0; g < gaps.size(); ++g)
            if (gaps[g].flag)
                waiting.insert({gaps[g].at, g});
        for (MEM_REGION &r : list) {
            auto upper = std::upper_bound(gaps.begin(), gaps.end(), r.start,
                                          [](U64 v, const Gap &gap) { return v < gap.at; });
            const size_t n = static_cast<size_t>(upper - gaps.begin());
            if (n > 0)
                r.displayPos -= removed[n - 1];
            if (!waiting.empty() && waiting.begin()->first <= r.start) {
                r.gapBefore = 1;
                while (!waiting.empty() && waiting.begin()->first <= r.start)
                    waiting.erase(waiting.begin());
            }
        }
    }
}

void MEMMAP_NumberRegions()
{
    for (auto &list : g_memmap.lists)
        for (size_t i = 0; i < list.size(); ++i)
            list[i].listIndex = static_cast<I32>(i);
}

void MEMMAP_UpdateBounds()
{
    MEMMAP_BOUNDS b = {0, ~0ULL, 0, 0, 0};
    for (const auto &list : g_memmap.lists)
        for (const MEM_REGION &r : list) {
            ++b.count;
            b.lowestStart = std::min(b.lowestStart, r.start);
            b.highestStart = std::max(b.highestStart, r.start);
            b.highestEnd = std::max(b.highestEnd, r.start + r.size);
            b.highestDisplayEnd = std::max(b.highestDisplayEnd, r.displayPos + r.size);
        }
    g_memmap.bounds = b;
}
