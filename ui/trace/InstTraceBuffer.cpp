// CInstTraceBuffer: the one store of the PCs the probe's simple instruction trace delivered.
#include "ui/trace/InstTraceBuffer.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps the PCs in one array that grows by realloc and hands out copies of it. AddData clips a
// chunk to the room left under MAX_PCS, lets Append store it and logs the result; Read copies a
// clipped range out. NumPCs counts the entries in use and MaxNumPCs those allocated. Growth may
// move paPCs, so a pointer into it must not be held across an append.
CInstTraceBuffer *CInstTraceBuffer::_GetSingleton()
{
    static CInstTraceBuffer buffer;
    return &buffer;
}

U32 CInstTraceBuffer::AddData(U32 Cnt, const U32 *pPCs)
{
    if (!pPCs)
        return 0;
    const U64 room = MAX_PCS - std::min(NumPCs, MAX_PCS);
    const U32 n = U32(std::min<U64>(Cnt, room));
    if (n == 0)
        return 0;
    const U64 before = NumPCs;
    Append(n, pPCs);
    // Append returns nothing, so the growth of NumPCs tells what was stored; zero means the
    // allocation failed, and pPCs[added - 1] below needs at least one.
    const U32 added = U32(NumPCs - before);
    if (added == 0)
        return 0;
    qDebug().noquote() << "CInstTraceBuffer::AddData: NumPCs:" << QString::number(added, 16)
                       << "first PC:" << QString::number(pPCs[0], 16)
                       << "last PC:" << QString::number(pPCs[added - 1], 16);
    return added;
}

void CInstTraceBuffer::Append(U32 Cnt, const U32 *pPCs)
{
    if (!pPCs)
        return;
    U64 c = MaxNumPCs;
    // Capacity doubles until it exceeds the fill: 4 PCs into an empty buffer give 0, 4, then 8.
    // Doubling can overshoot MAX_PCS, hence the clamp after it.
    while (NumPCs + Cnt >= c && c < MAX_PCS)
        c = c ? 2 * c : 4;
    c = std::min(c, MAX_PCS);
    if (c != MaxNumPCs) {
        // Growth may fail: the PCs held stay, the chunk is dropped.
        auto *grown = static_cast<U32 *>(std::realloc(paPCs, size_t(c) * sizeof(U32)));
        if (!grown)
            return;
        paPCs = grown;
        MaxNumPCs = c;
    }
    const U64 n = std::min<U64>(Cnt, MaxNumPCs - NumPCs);
    if (n)
        std::memcpy(paPCs + NumPCs, pPCs, size_t(n) * sizeof(U32));
    NumPCs += n;
}

U32 CInstTraceBuffer::Read(U32 Start, U32 Cnt, U32 *pDest) const
{
    if (!pDest || Start >= NumPCs || Cnt == 0)
        return 0;
    // 64-bit sums: a start near 2^32 must not wrap round to the front.
    const U64 last = std::min<U64>(U64(Start) + Cnt - 1, NumPCs - 1);
    const U64 first = std::min<U64>(Start, NumPCs - 1);
    if (last < first)
        return 0;
    const U64 n = last - first + 1;
    std::memcpy(pDest, paPCs + first, size_t(n) * sizeof(U32));
    return U32(n);
}

void CInstTraceBuffer::Clear()
{
    std::free(paPCs);
    paPCs = nullptr;
    NumPCs = 0;
    MaxNumPCs = 0;
}
