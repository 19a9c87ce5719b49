// Merge of memory blocks ; later data wins where blocks overlap.
#include "MemBlock.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace Util {

void MergeDataSegments(QMemBlocks &blocks)
{
    if (blocks.isEmpty())
        return;
    const qsizetype n = blocks.size();

    // Group in address order; the stable sort keeps equal addresses in input
    // order, so the first of them sets the group's run-address offset.
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype l, qsizetype r) { return blocks[l].Start < blocks[r].Start; });

    struct Group {
        U32 start;
        U64 end;  // start + bytes may pass 2^32
        U32 offset;
    };
    std::vector<Group> groups;
    std::vector<size_t> groupOf(static_cast<size_t>(n));
    for (const qsizetype idx : order) {
        const CMemBlock &b = blocks[idx];
        const U64 end = static_cast<U64>(b.Start) + static_cast<U64>(b.Data.size());
        if (groups.empty() || b.Start > groups.back().end)
            groups.push_back(Group{b.Start, end, b.Start - b.RunAddr});
        else if (end > groups.back().end)
            groups.back().end = end;
        groupOf[static_cast<size_t>(idx)] = groups.size() - 1;
    }

    std::vector<QByteArray> buffers;
    buffers.reserve(groups.size());
    for (const Group &g : groups)
        buffers.emplace_back(static_cast<qsizetype>(g.end - g.start), '\0');

    // Copy in input order: where blocks overlap, the later one's bytes win.
    for (qsizetype i = 0; i < n; ++i) {
        const CMemBlock &b = blocks[i];
        const size_t gi = groupOf[static_cast<size_t>(i)];
        QByteArray &buffer = buffers[gi];
        const qsizetype at = static_cast<qsizetype>(b.Start - groups[gi].start);
        std::copy(b.Data.constBegin(), b.Data.constEnd(), buffer.begin() + at);
    }

    QMemBlocks merged;
    merged.reserve(static_cast<qsizetype>(groups.size()));
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group &g = groups[gi];
        CMemBlock block(g.start, static_cast<U32>(g.end - g.start), buffers[gi]);
        block.RunAddr = g.start - g.offset;
        merged.append(block);
    }
    blocks = merged;
}

} // namespace Util
