// CHSSBuffer: the ring of high-speed sample records of the data graph, with 64-bit times and lookups by index and time.
#include "ui/trace/DataGraphHSSBuffer.h"

#include "expression/Expression.h"
#include "expression/Symbol.h"
#include "foundation/SrcLoc.h"

#include <QtGlobal>

#include <cstring>
#include <new>
#include <vector>

namespace {

// Base type codes whose values are floating point.
constexpr U32 kTypeDouble = 6;
constexpr U32 kTypeFloat = 135;
constexpr U32 kTypeBool = 1;
constexpr U32 kStampBytes = 4;
constexpr U32 kTimeBytes = 8;

// One conversion area for the whole process: batches are converted into it
// and copied into the ring, so no batch allocates once it has grown.
std::vector<U8> &ConversionBuffer()
{
    static std::vector<U8> buffer;
    return buffer;
}

bool GrowConversionBuffer(U64 bytes)
{
    std::vector<U8> &buffer = ConversionBuffer();
    if (buffer.size() >= bytes)
        return true;
    try {
        buffer.resize(bytes, 0);
    } catch (const std::bad_alloc &) {
        std::vector<U8>().swap(buffer);
        return false;
    }
    return true;
}

} // namespace

void CHSSBuffer::ForgetStamps()
{
    prevStamp = 0;
    hasStamp = false;
    pending.clear();
}

void CHSSBuffer::SetSize(U64 n)
{
    CRingBuffer::SetSize(n);
    ForgetStamps();
}

void CHSSBuffer::Clear()
{
    CRingBuffer::Clear();
    ForgetStamps();
}

void CHSSBuffer::SetLayout(const QAddrRanges &ranges)
{
    layout = ranges;
    U64 size = kTimeBytes;
    for (const CAddrRange &r : ranges)
        size += r.Size;
    recordSize = U32(qMin<U64>(size, 0xFFFFFFFFu));
    ForgetStamps();
    const U64 rest = GetSize() % recordSize;
    if (rest != 0)
        Allocate(GetSize() - rest);
}

U64 CHSSBuffer::Insert(const U8 *p, U64 byteCount)
{
    if (!p || byteCount == 0 || recordSize <= kStampBytes)
        return 0;
    const U64 probeSize = recordSize - kStampBytes;
    // A partial record from the last batch completes with this batch's first bytes.
    QByteArray joined;
    if (!pending.isEmpty()) {
        joined = pending;
        joined.append(reinterpret_cast<const char *>(p), qsizetype(byteCount));
        pending.clear();
        p = reinterpret_cast<const U8 *>(joined.constData());
        byteCount = U64(joined.size());
    }
    const U64 k = byteCount / probeSize;
    const U64 tail = byteCount - k * probeSize;
    if (tail)
        pending = QByteArray(reinterpret_cast<const char *>(p + k * probeSize), qsizetype(tail));
    if (k == 0)
        return 0;
    if (!GrowConversionBuffer(k * recordSize))
        return 0;
    U8 *out = ConversionBuffer().data();
    U64 t = GetCount() ? GetTime(GetLastIndex()) : 0;
    for (U64 i = 0; i < k; i++, p += probeSize, out += recordSize) {
        U32 d;
        memcpy(&d, p, kStampBytes);
        U64 advance = 0;
        if (!hasStamp)
            advance = d > t ? d - t : 0;
        else if (d > prevStamp)
            advance = d - prevStamp;
        else if (prevStamp - d > 0x80000000u)
            advance = U32(d - prevStamp);   // the probe's counter wrapped
        // Otherwise a repeated or slightly earlier stamp: no time passed.
        t += advance;
        prevStamp = d;
        hasStamp = true;
        memcpy(out, &t, kTimeBytes);
        memcpy(out + kTimeBytes, p + kStampBytes, recordSize - kTimeBytes);
    }
    return Write(ConversionBuffer().data(), k * recordSize);
}

U64 CHSSBuffer::FirstSlot() const
{
    return GetRecordsWritten() < GetSlotCount() ? 0 : writePos / recordSize;
}

U64 CHSSBuffer::GetCount() const { return qMin(GetRecordsWritten(), GetSlotCount()); }

U64 CHSSBuffer::GetLastIndex() const
{
    const U64 n = GetCount();
    return n ? n - 1 : 0;
}

I64 CHSSBuffer::GetReadIndex() const
{
    const U64 slotCount = GetSlotCount();
    if (recordSize == 0 || slotCount == 0)
        return 0;
    I64 i = I64(readPos / recordSize) - I64(FirstSlot());
    if (i < 0)
        i += I64(slotCount);
    return i;
}

U64 CHSSBuffer::GetTime(U64 i) const
{
    const U64 slotCount = GetSlotCount();
    if (recordSize == 0 || i >= slotCount || i >= GetRecordsWritten())
        return 0;
    const U64 at = ((FirstSlot() + i) % slotCount) * recordSize;
    if (at + kTimeBytes >= GetSize())
        return 0;
    U64 t;
    memcpy(&t, data.get() + at, kTimeBytes);
    return t;
}

EXPR_DATA_BLOCK CHSSBuffer::GetRecord(U64 i) const
{
    const U64 slotCount = GetSlotCount();
    if (recordSize == 0 || i >= slotCount || i >= GetRecordsWritten() || !data)
        return EXPR_DATA_BLOCK();
    EXPR_DATA_BLOCK block;
    block.Ranges = layout;
    block.ByteCount = recordSize - kTimeBytes;
    block.Data = data.get() + ((FirstSlot() + i) % slotCount) * recordSize + kTimeBytes;
    return block;
}

U64 CHSSBuffer::FindIndex(U64 &key) const
{
    U64 hi = qMin<U64>(GetCount(), 0xFFFFFFFFu);
    U64 lo = 0, loTime = 0, hiTime = 0;
    U64 mid = hi / 2;
    for (U64 steps = hi; steps >= 1; steps /= 2) {
        if (hiTime == key)
            break;
        const U64 t = GetTime(mid);
        if (t >= key) {
            hi = mid;
            hiTime = t;
        } else {
            lo = mid;
            loTime = t;
        }
        mid = (lo + hi) / 2;
    }
    if (loTime == key) {
        key = loTime;
        return lo;
    }
    key = hiTime;
    return hi;
}

namespace {

// The value a plain variable or member holds, straight from the record's
// bytes, as the evaluator reads it (little-endian, sign-extended when the
// type is signed); false when the expression is more than one read of its
// own result's memory (a computation, a pointer, a bit field), which only
// a full evaluation gets right.
bool ReadDirect(const CExpression &expr, const EXPR_DATA_BLOCK &block, double *value)
{
    if (expr.ReadRanges.size() != 1)
        return false;
    const CSymbol &s = expr.GetResult();
    const CAddrRange read = expr.ReadRanges.first();
    const U32 n = s.ByteSize;
    if (s.Location.kind != SYM_LOC_MEM || s.Location.address != read.Start || read.Size != n || s.BitWidth != 0
        || s.IsArray() || !s.ConstText.isEmpty() || (n != 1 && n != 2 && n != 4 && n != 8))
        return false;
    U64 offset = 0;
    for (const CAddrRange &r : block.Ranges) {
        if (r.Start <= read.Start && U64(read.Start) + n <= U64(r.Start) + r.Size) {
            offset += read.Start - r.Start;
            if (offset + n > block.ByteCount)
                return false;
            U64 raw = 0;
            for (U32 b = 0; b < n; b++)
                raw |= U64(block.Data[offset + b]) << (8 * b);
            if (s.Kind == kTypeDouble && n == 8) {
                double d;
                memcpy(&d, &raw, 8);
                *value = d;
            } else if (s.Kind == kTypeFloat && n == 4) {
                const U32 bits = U32(raw);
                float f;
                memcpy(&f, &bits, 4);
                *value = f;
            } else if (s.Kind == kTypeBool) {
                *value = raw != 0 ? 1.0 : 0.0;
            } else if (s.Signed && n < 8) {
                const U64 sign = U64(1) << (8 * n - 1);
                *value = double(I64((raw ^ sign) - sign));
            } else {
                *value = s.Signed ? double(I64(raw)) : double(raw);
            }
            return true;
        }
        offset += r.Size;
    }
    return false;
}

} // namespace

double CHSSBuffer::GetValue(CExpression &expr, U64 i) const
{
    if (i >= GetCount())
        return 0.0;
    const EXPR_DATA_BLOCK block = GetRecord(i);
    if (block.Ranges.isEmpty())
        return 0.0;
    // A full evaluation looks every name up again: far too slow for every
    // sample of every expression, and not needed for a plain variable.
    double direct = 0;
    if (ReadDirect(expr, block, &direct))
        return direct;
    expr.SetDataBlock(block);
    const I32 rc = expr.Evaluate(CSrcLoc());
    expr.SetDataBlock(EXPR_DATA_BLOCK());   // the record may move before the next evaluation
    if (rc < 0)
        return 0.0;
    const CSymbol &s = expr.GetResult();
    if (s.GetTypeText().isEmpty() && !s.HasValueData())
        return 0.0;
    bool ok = false;
    double v;
    if (s.Kind == kTypeDouble || s.Kind == kTypeFloat)
        v = s.GetValueDouble(&ok);
    else if (s.Signed)
        v = double(s.GetValueI64(&ok));
    else
        v = double(s.GetValueU64(&ok));
    return ok ? v : 0.0;
}

void CHSSBuffer::MarkRead(U64 records)
{
    const U64 size = GetSize();
    if (recordSize == 0 || size == 0)
        return;
    const U64 b = qMin(records * recordSize, unreadCount);
    readPos += b;
    unreadCount -= b;
    readPos = (readPos / recordSize * recordSize) % size;
}
