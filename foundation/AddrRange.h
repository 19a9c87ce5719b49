// 32-bit address ranges and the list algorithms on them.
#pragma once

#include "Types.h"

#include <QList>
#include <QMetaType>

// One target address range: start and size; the end is exclusive and
// saturated at 0xFFFFFFFF. Ranges order by start alone; two ranges are equal
// when start and size are. A plain value. Thread: any.
struct CAddrRange {
    U32 Start = 0;
    U32 Size = 0;

    CAddrRange() = default;
    CAddrRange(U32 start, U32 size) : Start(start), Size(size) {}

    // start + size, or 0xFFFFFFFF when that does not fit in 32 bits.
    U32 GetEnd() const
    {
        const U64 end = static_cast<U64>(Start) + Size;
        return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<U32>(end);
    }

    bool operator<(const CAddrRange &o) const { return Start < o.Start; }
    bool operator==(const CAddrRange &o) const { return Start == o.Start && Size == o.Size; }
    bool operator!=(const CAddrRange &o) const { return !(*this == o); }
};

typedef QList<CAddrRange> QAddrRanges;
typedef QList<U32> QAddrList;

Q_DECLARE_METATYPE(CAddrRange)

// The program's hash of a range list, used to key code-profile nodes by their
// ranges: h = 23, then h = (h + start + 1426) * 31 + end per range, in unsigned
// 32-bit arithmetic; deterministic across runs. (Qt's own seeded qHash of the
// list still serves QHash containers keyed by a list.)
U32 qHash(const QAddrRanges &ranges);

// For QHash/QSet containers of single ranges (Qt's seeded hashing).
inline size_t qHash(const CAddrRange &range, size_t seed = 0) noexcept
{
    return qHashMulti(seed, range.Start, range.Size);
}

// Registers CAddrRange, QAddrRanges, QList<CAddrRange>, QAddrList, CMemBlock,
// QMemBlocks and QList<CMemBlock> with Qt's meta-type system for queued
// signals and variants. Safe to call more than once; also run automatically
// when the application object is created. "CAddrRange&" is not registered:
// Qt 6 refuses reference names.
void RegisterAddrRangeMetaTypes();

namespace Util {

// The same hash under a name of the program's own.
U32 HashAddrRanges(const QAddrRanges &ranges);

// Sorts the list by start and replaces it by its merged runs: a range joins a
// run while its start is at most run end + gap (so with gap 0 touching ranges
// merge), and the bytes in between become part of the result.
void MergeAddrRanges(QAddrRanges &ranges, U32 gap);

// The parts of the ranges of a that no range of b covers, in ascending order,
// by one sweep (with its equal-start rule: a and b starting at the
// same address leave a range of size 0 there). Neither input changes.
QAddrRanges SubtractAddrRanges(const QAddrRanges &a, const QAddrRanges &b);

// The parts covered by a range of a and by a range of b, merged and in
// ascending order.
QAddrRanges IntersectAddrRanges(const QAddrRanges &a, const QAddrRanges &b);

} // namespace Util
