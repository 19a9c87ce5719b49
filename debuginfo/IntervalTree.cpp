// Centred interval tree: build by splitting at the median start, point and range queries.
#include "debuginfo/IntervalTree_p.h"

#include <algorithm>

namespace {
// Of intervals with one start the longer first, so that an interval that
// contains another comes before it also when both begin at one address (an
// inline expansion whose first instruction is that of one nested in it).
bool ByStart(const INTERVAL &a, const INTERVAL &b)
{
    return a.start != b.start ? a.start < b.start : a.end > b.end;
}

void SortByStart(std::vector<INTERVAL> &list)
{
    // A subtree's intervals come from a sorted parent in its order: sorted already.
    if (!std::is_sorted(list.begin(), list.end(), ByStart))
        std::stable_sort(list.begin(), list.end(), ByStart);
}
} // namespace

void CIntervalTree::Build(std::vector<INTERVAL> intervals, int depth, int minBucket, U64 left, U64 right, int maxBucket)
{
    Clear();
    --depth;
    const int n = (int)intervals.size();
    if (depth <= 0 || (n < minBucket && n < maxBucket)) {
        SortByStart(intervals);
        m_intervals = std::move(intervals);
        return;
    }
    if (left == 0 && right == 0) {
        SortByStart(intervals);
        left = intervals.front().start;
        right = 0;
        for (const INTERVAL &i : intervals)
            right = std::max(right, i.end);
    }
    m_centre = intervals[n / 2].start;
    // Counted first: each part is allocated once, at its size.
    size_t leftCount = 0, rightCount = 0;
    for (const INTERVAL &i : intervals) {
        leftCount += i.end < m_centre;
        rightCount += i.end >= m_centre && i.start > m_centre;
    }
    std::vector<INTERVAL> lefts, rights;
    lefts.reserve(leftCount);
    rights.reserve(rightCount);
    m_intervals.reserve(size_t(n) - leftCount - rightCount);
    for (const INTERVAL &i : intervals) {
        if (i.end < m_centre)
            lefts.push_back(i);
        else if (i.start > m_centre)
            rights.push_back(i);
        else
            m_intervals.push_back(i);
    }
    std::vector<INTERVAL>().swap(intervals);   // in the parts now: not kept beside the subtrees
    if (!lefts.empty()) {
        m_left = std::make_unique<CIntervalTree>();
        m_left->Build(std::move(lefts), depth, minBucket, left, m_centre, maxBucket);
    }
    if (!rights.empty()) {
        m_right = std::make_unique<CIntervalTree>();
        m_right->Build(std::move(rights), depth, minBucket, m_centre, right, maxBucket);
    }
}

void CIntervalTree::Query(U64 start, U64 stop, std::vector<INTERVAL> &out) const
{
    // A node's intervals ascend by start: past stop none can match.
    for (const INTERVAL &i : m_intervals) {
        if (i.start > stop)
            break;
        if (i.end >= start)
            out.push_back(i);
    }
    if (m_left && start <= m_centre)
        m_left->Query(start, stop, out);
    if (m_right && stop >= m_centre)
        m_right->Query(start, stop, out);
}

void CIntervalTree::Clear()
{
    m_intervals.clear();
    m_left.reset();
    m_right.reset();
    m_centre = 0;
}
