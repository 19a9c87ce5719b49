// CDataGraphRangeIndex: block minima and maxima of a data graph series.
#include "ui/trace/DataGraphRangeIndex.h"

#include <algorithm>

namespace {

// Index of the first point whose time is not below t, or the size if there is none. The binary
// search needs times in ascending order.
qsizetype LowerBound(const QList<U64> &times, double t)
{
    return std::lower_bound(times.cbegin(), times.cend(), t, [](U64 point, double key) { return double(point) < key; })
           - times.cbegin();
}

} // namespace

void CDataGraphRangeIndex::Invalidate()
{
    m_valid = false;
    m_count = 0;
    m_blockMin.clear();
    m_blockMax.clear();
}

void CDataGraphRangeIndex::Sync(const SAMPLE_SERIES &s)
{
    const qsizetype n = qMin(s.times.size(), s.values.size());
    if (n == 0) {
        Invalidate();
        return;
    }
    // A changed first time or fewer points mean that indexes have shifted, so no stored block can
    // be kept.
    if (!m_valid || s.times.first() != m_firstTime || n < m_count) {
        Invalidate();
        m_valid = true;
        m_firstTime = s.times.first();
    }
    // Only blocks that end before the last point are kept: the last point
    // alone may still be replaced.
    const qsizetype complete = (n - 1) / kBlock;
    // Only blocks added since the last call are scanned. With 128 points one block is complete,
    // with 129 two are.
    for (qsizetype b = m_blockMin.size(); b < complete; b++) {
        const auto begin = s.values.cbegin() + b * kBlock;
        const auto [mn, mx] = std::minmax_element(begin, begin + kBlock);
        m_blockMin.append(*mn);
        m_blockMax.append(*mx);
    }
    m_count = n;
}

std::pair<double, double> CDataGraphRangeIndex::MinMax(const SAMPLE_SERIES &s, qsizetype lo, qsizetype hi) const
{
    double mn = s.values[lo], mx = s.values[lo];
    auto scan = [&](qsizetype from, qsizetype to) {   // to excluded
        for (qsizetype i = from; i < to; i++) {
            const double v = s.values[i];
            mn = v < mn ? v : mn;
            mx = v > mx ? v : mx;
        }
    };
    // For lo 100 and hi 300 the blocks are 2 and 3, covering points 128 to 255; points 100 to 127
    // and 256 to 300 are read singly.
    const qsizetype firstBlock = (lo + kBlock - 1) / kBlock;   // the first block starting at or after lo
    const qsizetype endBlock = qMin<qsizetype>((hi + 1) / kBlock, m_blockMin.size());
    // Short ranges hold no whole block and are read directly, as are ranges the table does not
    // reach.
    if (!m_valid || firstBlock >= endBlock) {
        scan(lo, hi + 1);
        return {mn, mx};
    }
    scan(lo, firstBlock * kBlock);
    for (qsizetype b = firstBlock; b < endBlock; b++) {
        mn = m_blockMin[b] < mn ? m_blockMin[b] : mn;
        mx = m_blockMax[b] > mx ? m_blockMax[b] : mx;
    }
    scan(endBlock * kBlock, hi + 1);
    return {mn, mx};
}

std::pair<double, double> CDataGraphRangeIndex::GetMinMax(const SAMPLE_SERIES &s, double a, double b) const
{
    if (s.values.isEmpty())
        return {0, 0};
    const qsizetype last = s.values.size() - 1;
    const qsizetype lo = std::clamp<qsizetype>(LowerBound(s.times, a), 0, last);
    const qsizetype hi = std::clamp<qsizetype>(LowerBound(s.times, b) - 1, 0, last);
    // No point falls inside, so the one before the interval still holds its value. An interval
    // wholly before the first point gives the first value through the clamping.
    if (hi < lo)
        return {s.values[hi], s.values[hi]};
    return MinMax(s, lo, hi);
}
