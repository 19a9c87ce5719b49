// Motorola S-record and Intel HEX records: validation, parsing and the chunked file reader.
#include "debuginfo/DataFile_p.h"

#include <QIODevice>
#include <QtGlobal>

#include <cstring>

namespace VFile {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte written as two hexadecimal digits at text; false for a non-digit.
bool HexByte(const char *text, U8 *value)
{
    const int hi = HexDigit(text[0]), lo = HexDigit(text[1]);
    if (hi < 0 || lo < 0)
        return false;
    *value = static_cast<U8>(hi << 4 | lo);
    return true;
}

// The number written with `digits` hexadecimal digits (at most 8).
bool HexNumber(const char *text, int digits, U32 *value)
{
    U32 v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        v = v << 4 | static_cast<U32>(d);
    }
    *value = v;
    return true;
}

// 8-bit sum of the byte pairs in [from, to); false when a pair is no hex byte.
bool SumBytes(const char *text, int from, int to, U8 *sum)
{
    U8 s = 0, b = 0;
    for (int i = from; i + 1 < to; i += 2) {
        if (!HexByte(text + i, &b))
            return false;
        s = static_cast<U8>(s + b);
    }
    *sum = s;
    return true;
}

// The bytes written as `count` hexadecimal pairs at text.
bool HexBytes(const char *text, int count, QByteArray *out)
{
    out->resize(count);
    for (int i = 0; i < count; ++i) {
        U8 b = 0;
        if (!HexByte(text + 2 * i, &b))
            return false;
        (*out)[i] = static_cast<char>(b);
    }
    return true;
}

DATA_RECORD Invalid()
{
    return DATA_RECORD();
}

// Record types are single decimal digits; anything else is an unknown type.
int RecordType(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

} // namespace

bool CFileWorker::IsValidSRecord(const char *text, int length)
{
    U8 count = 0, checksum = 0, sum = 0;
    if (!text || length < 6 || !HexByte(text + 2, &count) || length != 2 * count + 4)
        return false;
    if (!HexByte(text + length - 2, &checksum) || !SumBytes(text, 2, length - 2, &sum))
        return false;
    return checksum == (sum ^ 0xFF);
}

bool CFileWorker::IsValidHexRecord(const char *text, int length)
{
    U8 count = 0, checksum = 0, sum = 0;
    if (!text || length < 11 || !HexByte(text + 1, &count) || length != 2 * count + 11)
        return false;
    if (!HexByte(text + length - 2, &checksum) || !SumBytes(text, 1, length - 2, &sum))
        return false;
    return checksum == static_cast<U8>(0 - sum);
}

DATA_RECORD CFileWorker::ParseSRecord(const char *text, int length)
{
    DATA_RECORD r;
    int addrDigits = 0;
    const int type = length >= 10 && text[0] == 'S' ? RecordType(text[1]) : -1;
    switch (type) {
    case 0: case 1: case 5: case 9: addrDigits = 4; break;
    case 2: case 8: addrDigits = 6; break;
    case 3: case 7: addrDigits = 8; break;
    default: break;
    }
    // The byte count must cover the address and the checksum.
    const int dataAt = 4 + addrDigits, dataEnd = length - 2;
    U32 addr = 0;
    if (addrDigits == 0 || dataEnd < dataAt || !IsValidSRecord(text, length)
        || !HexNumber(text + 4, addrDigits, &addr) || !HexBytes(text + dataAt, (dataEnd - dataAt) / 2, &r.block.Data)) {
        qWarning("Discarded invalid record in s-record file");
        return Invalid();
    }
    r.block.Start = r.block.RunAddr = addr;
    r.block.Size = static_cast<U32>(r.block.Data.size());
    r.type = type;
    r.ok = true;
    return r;
}

DATA_RECORD CFileWorker::ParseHexRecord(const char *text, int length, U32 *extAddr)
{
    DATA_RECORD r;
    if (length <= 10 || text[0] != ':' || text[7] != '0' || !IsValidHexRecord(text, length))
        return Invalid();
    U32 field = 0;
    (void)HexNumber(text + 3, 4, &field);  // checked as hexadecimal by the validation
    r.type = RecordType(text[8]);
    const int dataBytes = (length - 11) / 2;
    switch (r.type) {
    case 0:
        r.block.Start = field + *extAddr;
        break;
    case 1:
        if (length != 11)
            return Invalid();
        break;
    case 2:
    case 4:
        if (length != 15 || field != 0)
            return Invalid();
        break;
    case 3:
    case 5:
        if (length != 19 || field != 0)
            return Invalid();
        break;
    default:
        return Invalid();
    }
    (void)HexBytes(text + 9, dataBytes, &r.block.Data);
    if (r.type == 2 || r.type == 4) {
        const U32 value = static_cast<U8>(r.block.Data[0]) << 8 | static_cast<U8>(r.block.Data[1]);
        *extAddr = r.type == 2 ? value << 4 : value << 16;
    }
    r.block.RunAddr = r.block.Start;
    r.block.Size = static_cast<U32>(r.block.Data.size());
    r.ok = true;
    return r;
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Record data: contiguous records extend the last segment, so a large file
// costs one block per run of consecutive addresses, not one per record.
void AppendData(QMemBlocks &segments, const CMemBlock &block)
{
    if (!segments.isEmpty()) {
        CMemBlock &last = segments.last();
        if (static_cast<U64>(last.Start) + static_cast<U64>(last.Data.size()) == block.Start) {
            last.Data.append(block.Data);
            return;
        }
    }
    segments.append(block);
}

// Reading state that lives across the chunks of one file.
struct RecordReader {
    RECORD_SYNTAX syntax = RECORD_SREC;
    U32 extAddr = 0;
    int line = 1;          // physical line of the next character
    bool afterCR = false;  // the last line end was a CR (a following LF belongs to it)
    U64 dataBytes = 0;     // record data read so far
    QMemBlocks segments;

    void CountBlank(char c)
    {
        if (c == '\n' && !afterCR)
            ++line;
        else if (c == '\r')
            ++line;
        afterCR = c == '\r';
    }

    bool Parse(const char *text, int length)
    {
        const DATA_RECORD r = syntax == RECORD_SREC ? CFileWorker::ParseSRecord(text, length)
                                                    : CFileWorker::ParseHexRecord(text, length, &extAddr);
        if (!r.ok)
            return false;
        const bool data = syntax == RECORD_SREC ? r.type >= 1 && r.type <= 3 : r.type == 0;
        if (data && !r.block.Data.isEmpty()) {
            dataBytes += U64(r.block.Data.size());
            AppendData(segments, r.block);
        }
        return true;
    }
};

} // namespace

QMemBlocks _ReadRecords(QIODevice &device, qint64 size, RECORD_SYNTAX syntax, qint64 chunkSize, int *line,
                        CProgressScale *progress, U64 maxBytes, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    RecordReader reader;
    reader.syntax = syntax;
    *line = -1;
    qint64 offset = 0;
    while (offset < size) {
        if (!device.seek(offset))
            break;
        const QByteArray chunk = device.read(qMin(chunkSize, size - offset));
        if (chunk.isEmpty())
            break;
        const bool lastChunk = offset + chunk.size() >= size;
        const char *begin = chunk.constData(), *end = begin + chunk.size(), *cur = begin;
        qint64 consumed = chunk.size();
        while (true) {
            for (; cur < end && IsBlank(*cur); ++cur)
                reader.CountBlank(*cur);
            if (cur == end)
                break;
            reader.afterCR = false;
            const char *eol = cur;
            while (eol < end && *eol != '\n' && *eol != '\r')
                ++eol;
            if (eol == end && !lastChunk) {
                // A record cut by the chunk's end is read again from its first
                // byte; one that fills a whole chunk can never end: corrupt.
                if (cur == begin) {
                    *line = reader.line;
                    return QMemBlocks();
                }
                consumed = cur - begin;
                break;
            }
            // Records longer than any valid one are refused by the length test.
            const int length = static_cast<int>(qMin<qint64>(eol - cur, 0x7FFFFFFF));
            if (!reader.Parse(cur, length)) {
                *line = reader.line;
                return QMemBlocks();
            }
            cur = eol;
            if (reader.dataBytes > maxBytes) {
                if (tooLarge)
                    *tooLarge = true;
                return QMemBlocks();
            }
            if (progress)
                progress->SetValue(offset + (cur - begin));
        }
        offset += consumed;
    }
    QMemBlocks &segments = reader.segments;
    if (segments.size() > 1)
        Util::MergeDataSegments(segments);
    for (CMemBlock &s : segments)
        s.Size = static_cast<U32>(s.Data.size());
    return segments;
}

} // namespace VFile
