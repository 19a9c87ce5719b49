// 32-bit address ranges: hash, merge, subtraction and intersection.
#include "AddrRange.h"

#include "MemBlock.h"

#include <QCoreApplication>

#include <algorithm>

U32 qHash(const QAddrRanges &ranges)
{
    return Util::HashAddrRanges(ranges);
}

void RegisterAddrRangeMetaTypes()
{
    qRegisterMetaType<CAddrRange>("CAddrRange");
    qRegisterMetaType<QAddrRanges>("QAddrRanges");
    qRegisterMetaType<QAddrRanges>("QList<CAddrRange>");
    qRegisterMetaType<QAddrList>("QAddrList");
    qRegisterMetaType<CMemBlock>("CMemBlock");
    qRegisterMetaType<QMemBlocks>("QMemBlocks");
    qRegisterMetaType<QMemBlocks>("QList<CMemBlock>");
}

// Runs when the application object is constructed, so queued signals carrying
// these types work without the program entry having to know of them.
Q_COREAPP_STARTUP_FUNCTION(RegisterAddrRangeMetaTypes)

namespace Util {

U32 HashAddrRanges(const QAddrRanges &ranges)
{
    U32 h = 23;
    for (const CAddrRange &r : ranges)
        h = (h + r.Start + 1426u) * 31u + r.GetEnd();
    return h;
}

void MergeAddrRanges(QAddrRanges &ranges, U32 gap)
{
    if (ranges.size() > 1)
        std::sort(ranges.begin(), ranges.end());
    QAddrRanges merged;
    qsizetype i = 0;
    while (i < ranges.size()) {
        const U32 runStart = ranges[i].Start;
        U32 runEnd = ranges[i].GetEnd();
        ++i;
        // Run end plus gap in 32 bits would wrap near 0xFFFFFFFF to a small
        // limit, and ranges inside the run would start runs of their own
        // (overlapping results); the limit is taken in 64 bits.
        while (i < ranges.size() && ranges[i].Start <= static_cast<U64>(runEnd) + gap) {
            runEnd = std::max(runEnd, ranges[i].GetEnd());
            ++i;
        }
        merged.append(CAddrRange(runStart, runEnd > runStart ? runEnd - runStart : 0));
    }
    ranges = merged;
}

QAddrRanges SubtractAddrRanges(const QAddrRanges &a, const QAddrRanges &b)
{
    // Four sorted event lists; at equal positions a-start, a-end, b-start and
    // b-end are handled in this order (the index below is that preference).
    QList<U32> events[4];
    for (const CAddrRange &r : a) {
        events[0].append(r.Start);
        events[1].append(r.GetEnd());
    }
    for (const CAddrRange &r : b) {
        events[2].append(r.Start);
        events[3].append(r.GetEnd());
    }
    for (QList<U32> &list : events)
        std::sort(list.begin(), list.end());

    qsizetype cursor[4] = {0, 0, 0, 0};
    int openA = 0;
    int openB = 0;
    bool resultOpen = false;
    QAddrRanges result;
    for (;;) {
        int next = -1;
        for (int k = 0; k < 4; ++k) {
            if (cursor[k] < events[k].size()
                && (next < 0 || events[k][cursor[k]] < events[next][cursor[next]]))
                next = k;
        }
        if (next < 0)
            break;
        const U32 position = events[next][cursor[next]++];
        switch (next) {
        case 0: ++openA; break;
        case 1: --openA; break;
        case 2: ++openB; break;
        default: --openB; break;
        }
        if (openA > 0 && openB == 0) {
            if (!resultOpen) {
                result.append(CAddrRange(position, 0));
                resultOpen = true;
            }
        } else if (resultOpen) {
            result.last().Size = position - result.last().Start;
            resultOpen = false;
        }
    }
    return result;
}

QAddrRanges IntersectAddrRanges(const QAddrRanges &a, const QAddrRanges &b)
{
    QAddrRanges left = a;
    QAddrRanges right = b;
    MergeAddrRanges(left, 0);
    MergeAddrRanges(right, 0);
    QAddrRanges result;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        const U32 start = std::max(left[i].Start, right[j].Start);
        const U32 endA = left[i].GetEnd();
        const U32 endB = right[j].GetEnd();
        const U32 end = std::min(endA, endB);
        if (start < end)
            result.append(CAddrRange(start, end - start));
        // Advance the one that ends first; both when they end together.
        if (endA <= endB)
            ++i;
        if (endB <= endA)
            ++j;
    }
    return result;
}

} // namespace Util
