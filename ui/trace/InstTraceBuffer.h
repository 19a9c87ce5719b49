// CInstTraceBuffer: the one store of the PCs the probe's simple instruction trace delivered.
#pragma once

#include "foundation/Types.h"

// The raw trace in the order the probe delivers it, index 0 first; both the
// trace window and the timeline build their views from it, so either can be
// cleared and rebuilt without reading the probe again. Values from
// 0xFFFFFFF0 up are trace markers and are stored like addresses.
// Thread: GUI only (device results arrive through the event worker).
// Owner: itself (created on first use, lives until exit).
class CInstTraceBuffer {
public:
    // The hard cap: 40,000,000 bytes of PCs.
    static constexpr U64 MAX_PCS = 10000000;

    static CInstTraceBuffer *_GetSingleton();

    // Appends up to the free room (a full buffer drops the whole chunk) and
    // logs the count and first and last PC; the number appended.
    U32 AddData(U32 Cnt, const U32 *paPCs);
    // The growing copy behind AddData; nothing for a null array. A failed
    // growth keeps what is held and drops the chunk.
    void Append(U32 Cnt, const U32 *paPCs);
    // Copies up to Cnt PCs from Start on into the destination (room for
    // Cnt); the number copied.
    U32 Read(U32 Start, U32 Cnt, U32 *paDest) const;
    // Frees the array: empty, capacity 0.
    void Clear();

    U64 NumPCs = 0;
    U64 MaxNumPCs = 0;
    U32 *paPCs = nullptr;
};
