// CHSSBuffer: the ring of high-speed sample records of the data graph, with 64-bit times and lookups by index and time.
#pragma once

#include "ui/trace/DataGraphRingBuffer.h"

#include "expression/ExpressionOperator.h"
#include "foundation/AddrRange.h"

#include <QByteArray>

#include <utility>

class CExpression;

// The most recent sampled records of the data graph, in a byte ring of
// whole records: each an 8-byte time (microseconds on the probe's clock,
// unwrapped to 64 bits, host byte order) followed by the bytes of every
// layout range in order. Insert converts the probe's records (a 32-bit
// stamp, then the same bytes) as they arrive. Record index 0 is the oldest
// record held. Thread: GUI. Owner: the data graph window (a member).
class CHSSBuffer : public CRingBuffer<unsigned char> {
public:
    // The capacity the sampling asks for when the layout changes.
    static constexpr U64 kDefaultSize = 16000000;

    CHSSBuffer() = default;

    // Both also forget the last probe stamp and any partial record kept
    // from the previous batch: the next record starts a new time line.
    void SetSize(U64 n);
    void Clear();

    // Stores the layout; the capacity is cut down to whole records (a record
    // larger than the capacity leaves a capacity of 0).
    void SetLayout(const QAddrRanges &ranges);
    std::pair<U32, QAddrRanges> GetLayout() const { return {recordSize, layout}; }
    U32 GetRecordSize() const { return recordSize; }

    // Converts and stores a batch of probe records; the bytes stored (0 for
    // nothing). Bytes of a record that the batch ends in the middle of wait
    // for the next batch, so a read that splits a record misaligns nothing.
    U64 Insert(const U8 *probeRecords, U64 byteCount);

    U64 GetCount() const;
    U64 GetLastIndex() const;
    I64 GetReadIndex() const;
    // The stored time of record i; 0 for an index outside the records.
    U64 GetTime(U64 i) const;
    // Record i as an expression's data block: the layout, the record size
    // and its first sampled byte; empty for an index outside the records.
    EXPR_DATA_BLOCK GetRecord(U64 i) const;
    // The first record at or after time (bisection); time becomes that
    // record's time. A time after every record gives GetCount() and 0.
    U64 FindIndex(U64 &time) const;
    // The expression's value in record i; 0 when it cannot be evaluated or
    // i is not below GetCount() (never a read of live target memory).
    double GetValue(CExpression &expr, U64 i) const;
    // Marks up to that many records, oldest unread first, as read.
    void MarkRead(U64 records);

    // Records stored since the last Clear and how many slots the ring has.
    U64 GetRecordsWritten() const { return recordSize ? totalWritten / recordSize : 0; }
    U64 GetSlotCount() const { return recordSize ? GetSize() / recordSize : 0; }

private:
    U64 FirstSlot() const;
    void ForgetStamps();

    U32 recordSize = 0;
    QAddrRanges layout;
    // The probe's last 32-bit stamp, so that a wrap of its counter and the
    // first record of each batch advance the time by what really passed.
    U32 prevStamp = 0;
    bool hasStamp = false;
    // The start of a probe record that the last batch ended inside.
    QByteArray pending;
};
