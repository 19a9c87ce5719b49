// Centred interval tree: build by splitting at the median start, point and range queries.
#include "debuginfo/IntervalTree_p.h"
#include "debuginfo/NoInitAllocator_p.h"
#include "debuginfo/ParallelTasks_p.h"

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
    // A large program's function tree has hundreds of thousands of
    // intervals: sorted on the loader's threads (sorted already, it is left).
    _ParallelStableSort(list, ByStart);
}
} // namespace

void CIntervalTree::Build(std::vector<INTERVAL> intervals, int depth, int minBucket, int maxBucket)
{
    Clear();
    SortByStart(intervals);
    // Each node parts its range through one scratch buffer and back, so the
    // build touches the input, the scratch and the nodes' own lists once each
    // instead of a fresh copy of every interval per level.
    std::vector<INTERVAL, ELF_NO_INIT_ALLOCATOR<INTERVAL>> scratch(intervals.size());
    BuildSorted(intervals.data(), intervals.data() + intervals.size(), scratch.data(), depth, minBucket, maxBucket);
}

void CIntervalTree::BuildSorted(INTERVAL *begin, INTERVAL *end, INTERVAL *scratch, int depth, int minBucket,
                                int maxBucket)
{
    --depth;
    const ptrdiff_t n = end - begin;
    if (depth <= 0 || (n < minBucket && n < maxBucket)) {
        m_intervals.assign(begin, end);
        return;
    }
    m_centre = begin[n / 2].start;
    size_t leftCount = 0, rightCount = 0;
    for (const INTERVAL *i = begin; i != end; ++i) {
        leftCount += i->end < m_centre;
        rightCount += i->end >= m_centre && i->start > m_centre;
    }
    // Both parts keep their order (the start order): the left one at the
    // front of the scratch buffer, the right one after it, then both back
    // over the range, where the subtrees build from them.
    m_intervals.reserve(size_t(n) - leftCount - rightCount);
    INTERVAL *lefts = scratch, *rights = scratch + leftCount;
    for (const INTERVAL *i = begin; i != end; ++i) {
        if (i->end < m_centre)
            *lefts++ = *i;
        else if (i->start > m_centre)
            *rights++ = *i;
        else
            m_intervals.push_back(*i);
    }
    std::copy(scratch, rights, begin);
    if (leftCount) {
        m_left = std::make_unique<CIntervalTree>();
        m_left->BuildSorted(begin, begin + leftCount, scratch, depth, minBucket, maxBucket);
    }
    if (rightCount) {
        m_right = std::make_unique<CIntervalTree>();
        m_right->BuildSorted(begin + leftCount, begin + leftCount + rightCount, scratch, depth, minBucket, maxBucket);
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
