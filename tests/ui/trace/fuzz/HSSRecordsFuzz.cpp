// Fuzz target of the sample ring's reader of probe records: batches of any length and content, cut at any byte.
#include "ui/trace/DataGraphHSSBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Byte 0: the layout's range sizes; byte 1: the ring's size in records;
    // the rest: the probe's bytes, split into reads at the sizes byte 2 gives.
    if (size < 3)
        return 0;
    QAddrRanges layout;
    for (int i = 0; i < 1 + (data[0] & 3); i++)
        layout << CAddrRange(0x20000000u + 0x100u * U32(i), 1u + ((data[0] >> (2 + i)) & 7u));
    CHSSBuffer ring;
    U64 recordSize = 8;
    for (const CAddrRange &r : layout)
        recordSize += r.Size;
    ring.SetSize(recordSize * (1 + data[1] % 64));
    ring.Clear();
    ring.SetLayout(layout);
    const size_t step = 1 + data[2] % 97;
    U64 stored = 0;
    for (size_t at = 3; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        stored += ring.Insert(data + at, n);
    }
    // Whole records only, held in order of time, each readable.
    if (stored % ring.GetRecordSize() != 0 || ring.GetCount() > ring.GetSlotCount())
        __builtin_trap();
    for (U64 i = 1; i < ring.GetCount(); i++)
        if (ring.GetTime(i) < ring.GetTime(i - 1))
            __builtin_trap();
    for (U64 i = 0; i < ring.GetCount(); i++) {
        const EXPR_DATA_BLOCK block = ring.GetRecord(i);
        if (!block.Data || block.ByteCount != ring.GetRecordSize() - 8)
            __builtin_trap();
        volatile U8 sink = block.Data[block.ByteCount - 1];
        (void)sink;
    }
    U64 key = data[size - 1];
    const U64 found = ring.FindIndex(key);
    if (found > ring.GetCount())
        __builtin_trap();
    ring.MarkRead(data[1]);
    (void)ring.GetReadIndex();
    return 0;
}
