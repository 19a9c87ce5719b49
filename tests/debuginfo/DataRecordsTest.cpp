// S-record and Intel HEX reading: record checks, broken inputs, chunk boundaries and line numbers.
#include "DataFileTestUtil.h"

#include "debuginfo/DataFile_p.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace VFile;

namespace {

// One row of a parser table. The fields after `ok` are compared only for accepted records, so
// refused rows just fill them with 0, 0 and {}.
struct RecordCase {
    const char *name;
    QByteArray text;
    bool ok;
    int type;
    U32 addr;
    QByteArray data;
};

// Takes ints so that values above 0x7F, such as 0xAB, can be listed without a cast at each use.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(static_cast<char>(v));
    return out;
}

// Works on its own copy, so the caller's good record stays usable for other rows. The length stays
// the same and the checksum is not recomputed; `index` must lie inside the record.
QByteArray Damaged(QByteArray record, int index, char c)
{
    record[index] = c;
    return record;
}

// Parses each row with `parse` and compares validity, type, address and data.
template <size_t N, typename Parse>
void ExpectRecords(const RecordCase (&cases)[N], Parse parse)
{
    for (const RecordCase &c : cases) {
        // Names the row in each failure below, since all rows share the same check lines.
        SCOPED_TRACE(c.name);
        const DATA_RECORD r = parse(c.text);
        EXPECT_EQ(c.ok, r.ok);
        // For a refused record only the refusal counts; its other fields are not looked at.
        if (!c.ok)
            continue;
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.addr, r.block.Start);
        EXPECT_EQ(c.data, r.block.Data);
    }
}

// Reads records from memory through the same routine that takes an open device. The small default
// chunk makes even short texts span several chunks. `line` receives -1 after a clean read,
// otherwise the 1-based line of the bad record; callers start it at 0, which is neither, so an
// untouched value fails the check.
QMemBlocks ReadText(const QByteArray &text, RECORD_SYNTAX syntax, int *line, qint64 chunk = 64)
{
    QBuffer buffer;
    buffer.setData(text);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    return _ReadRecords(buffer, text.size(), syntax, chunk, line, nullptr);
}

} // namespace

TEST(DataRecords, HexRecordTable)
{
    const QByteArray ab = Bytes({0xAB, 0xCD});
    const QByteArray good = HexRecord(0, 0x1234, ab);
    // `good` is ":02123400ABCD40": count at characters 1-2, address at 3-6, type at 7-8, data from
    // 9. So index 8 hits the last type digit and index 9 the first data digit. The bad-checksum
    // rows swap the last digit for one that surely differs: here it is '0', so it becomes '1'.
    const RecordCase cases[] = {
        {"data record", good, true, 0, 0x1234, ab},
        {"lower-case digits", good.toLower(), true, 0, 0x1234, ab},
        {"end of file", ":00000001FF", true, 1, 0, {}},
        {"end of file with data is refused", HexRecord(1, 0, ab), false, 0, 0, {}},
        {"extended linear address", HexRecord(4, 0, Bytes({0x08, 0x00})), true, 4, 0, Bytes({0x08, 0x00})},
        {"extended address with nonzero address field", HexRecord(4, 0x10, Bytes({0x08, 0x00})), false, 0, 0, {}},
        {"start linear address", HexRecord(5, 0, Bytes({1, 2, 3, 4})), true, 5, 0, Bytes({1, 2, 3, 4})},
        {"unknown record type 6", HexRecord(6, 0, ab), false, 0, 0, {}},
        {"non-digit record type", Damaged(HexRecord(0, 0, ab), 8, 'A'), false, 0, 0, {}},
        {"bad checksum", Damaged(good, good.size() - 1, good.endsWith('0') ? '1' : '0'), false, 0, 0, {}},
        {"odd length", good.left(good.size() - 1), false, 0, 0, {}},
        {"huge declared count", ":FF000000" + ab.toHex() + "00", false, 0, 0, {}},
        {"non-hex digit", Damaged(good, 9, 'G'), false, 0, 0, {}},
        {"no colon", Damaged(good, 0, ';'), false, 0, 0, {}},
        {"too short", ":0000", false, 0, 0, {}},
    };
    // `ext` starts at 0 for each row, so an extended-address row cannot influence the rows after
    // it.
    ExpectRecords(cases, [](const QByteArray &text) {
        U32 ext = 0;
        return CFileWorker::ParseHexRecord(text.constData(), static_cast<int>(text.size()), &ext);
    });
}

TEST(DataRecords, SRecordTable)
{
    const QByteArray d = Bytes({0x11, 0x22, 0x33});
    const QByteArray good = SRecord(1, 0x8000, d);
    // `good` is "S106800011223313": count 6 is two address bytes, three data bytes and the
    // checksum. The type digit is not part of the sum, so the S4 and S6 rows still have a right
    // checksum and only the type can refuse them. "S3030000FC" also sums correctly, but its count
    // of 3 leaves two address bytes where S3 needs four.
    const RecordCase cases[] = {
        {"S1 data", good, true, 1, 0x8000, d},
        {"S2 data", SRecord(2, 0x123456, d), true, 2, 0x123456, d},
        {"S3 data at a high address", SRecord(3, 0x80000000, d), true, 3, 0x80000000, d},
        {"S0 header", SRecord(0, 0, "HDR"), true, 0, 0, "HDR"},
        {"S5 count", SRecord(5, 3, {}), true, 5, 3, {}},
        {"S9 end", SRecord(9, 0, {}), true, 9, 0, {}},
        {"S4 is no record type", Damaged(SRecord(1, 0, d), 1, '4'), false, 0, 0, {}},
        {"S6 is no record type", Damaged(SRecord(1, 0, d), 1, '6'), false, 0, 0, {}},
        {"non-digit type", Damaged(SRecord(1, 0, d), 1, 'X'), false, 0, 0, {}},
        {"bad checksum", Damaged(good, good.size() - 1, good.endsWith('0') ? '1' : '0'), false, 0, 0, {}},
        {"length disagrees with count", good + "00", false, 0, 0, {}},
        {"odd length", good.left(good.size() - 1), false, 0, 0, {}},
        {"count too small for an S3 address", "S3030000FC", false, 0, 0, {}},
        {"huge declared count", "S1FF8000" + d.toHex() + "00", false, 0, 0, {}},
        {"too short", "S1", false, 0, 0, {}},
    };
    ExpectRecords(cases, [](const QByteArray &text) {
        return CFileWorker::ParseSRecord(text.constData(), static_cast<int>(text.size()));
    });
}

// Broken files: each stops with the 1-based physical line of the first bad
// record and no data, whatever the chunk boundaries.
TEST(DataRecords, BrokenFilesGiveTheirLine)
{
    // 43 characters long, with the data starting at index 9. Replacing index 10 turns the first
    // data byte from 5A into 5F while the checksum stays as it was.
    const QByteArray rec = HexRecord(0, 0x0000, QByteArray(16, '\x5A'));
    const QByteArray eof = ":00000001FF";
    const QByteArray noEnd = QByteArray(200, 'A');   // longer than the 64-byte test chunk
    struct Case { const char *name; QByteArray text; int line; };
    const Case cases[] = {
        {"bad checksum on line 3 after a blank line", rec + "\n\n" + Damaged(rec, 10, 'F') + "\n" + eof, 3},
        {"CR LF line ends count once", rec + "\r\n\r\n" + rec + "\r\nX\r\n", 4},
        {"lone CR line ends count", rec + "\r" + rec + "\r\rjunk", 4},
        {"unknown record type", rec + "\n" + HexRecord(7, 0, "ab") + "\n", 2},
        {"record with no line end filling a chunk", noEnd, 1},
        {"over-long record after good ones", rec + "\n" + rec + "\n" + noEnd + "\n" + rec, 3},
        {"binary garbage", QByteArray(300, '\x01'), 1},
        {"huge declared count", ":FF00000000\n", 1},
        {"last record without line end", rec + "\n" + rec.left(20), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int line = 0;
        // Good records before the bad one must not come back either, as in the over-long row,
        // where two of them precede it.
        EXPECT_TRUE(ReadText(c.text, RECORD_HEX, &line).isEmpty());
        EXPECT_EQ(c.line, line);
    }
}

TEST(DataRecords, LineEndsAndBlankLinesReadAlike)
{
    QByteArray lf, crlf;
    // Eight records of 8 bytes at adjoining addresses, so both texts must merge into one block of
    // 64 bytes. The second text puts a blank line and leading spaces and a tab before each record.
    for (U32 i = 0; i < 8; ++i) {
        const QByteArray r = SRecord(3, 0x20000000 + 8 * i, QByteArray(8, static_cast<char>('a' + i)));
        lf += r + "\n";
        crlf += "\r\n  \t" + r + "\r\n";
    }
    int line1 = 0, line2 = 0;
    const QMemBlocks a = ReadText(lf, RECORD_SREC, &line1), b = ReadText(crlf, RECORD_SREC, &line2);
    EXPECT_EQ(-1, line1);
    EXPECT_EQ(-1, line2);
    // Stops here on a wrong count, because a[0] is read below.
    ASSERT_EQ(1, a.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(0x20000000u, a[0].Start);
    EXPECT_EQ(64u, a[0].Size);
}

// Records of 43 characters in 64-byte chunks: most of them cross a boundary.
TEST(DataRecords, RecordsAcrossChunkBoundariesAreReadWhole)
{
    QByteArray text, expected;
    for (U32 i = 0; i < 40; ++i) {
        QByteArray d(16, 0);
        for (int k = 0; k < 16; ++k)
            d[k] = static_cast<char>(i * 16 + k);
        // Every third record, starting with the first, ends in CR LF and the others in LF, so the
        // line length varies between 45 and 44 and the chunk boundaries fall at shifting places,
        // at times next to a line end.
        text += HexRecord(0, 16 * i, d) + (i % 3 ? "\n" : "\r\n");
        expected += d;
    }
    // The text is under 2000 bytes, so the last size holds it in a single chunk and serves as the
    // case without boundaries; 64 and 100 cut it at different places.
    for (qint64 chunk : {64, 100, 1000000}) {
        SCOPED_TRACE(chunk);
        int line = 0;
        const QMemBlocks blocks = ReadText(text, RECORD_HEX, &line, chunk);
        EXPECT_EQ(-1, line);
        ASSERT_EQ(1, blocks.size());
        EXPECT_EQ(expected, blocks[0].Data);
    }
}

TEST(DataRecords, ExtendedAddressesAndOverlaps)
{
    struct Case { const char *name; QByteArray text; QMemBlocks expected; };
    const QByteArray four = Bytes({1, 2, 3, 4}), other = Bytes({9, 8, 7, 6});
    // The linear address is shifted by 16 bits (0x0800 gives 0x08000000), the segment address by 4
    // (0x1000 gives 0x10000). In the overlap row the first record fills 0x100-0x103 and the second
    // 0xFE-0x101, so only the old bytes 3 and 4 at 0x102 and 0x103 remain. Blocks are expected in
    // ascending address order, whatever the order in the file.
    const Case cases[] = {
        {"extended linear address 0x0800", HexRecord(4, 0, Bytes({0x08, 0x00})) + "\n" + HexRecord(0, 0, four),
         {CMemBlock(0x08000000, 4, four)}},
        {"extended segment address 0x1000", HexRecord(2, 0, Bytes({0x10, 0x00})) + "\n" + HexRecord(0, 0, four),
         {CMemBlock(0x10000, 4, four)}},
        {"address above 0x80000000", HexRecord(4, 0, Bytes({0x80, 0x00})) + "\n" + HexRecord(0, 0x10, four),
         {CMemBlock(0x80000010, 4, four)}},
        {"a later record that starts lower wins where they overlap",
         HexRecord(0, 0x100, four) + "\n" + HexRecord(0, 0xFE, other),
         {CMemBlock(0xFE, 6, Bytes({9, 8, 7, 6, 3, 4}))}},
        {"a later record at the same address wins",
         HexRecord(0, 0x100, four) + "\n" + HexRecord(0, 0x100, other), {CMemBlock(0x100, 4, other)}},
        {"separate ranges stay separate", HexRecord(0, 0x300, four) + "\n" + HexRecord(0, 0x100, other),
         {CMemBlock(0x100, 4, other), CMemBlock(0x300, 4, four)}},
        {"records without data add nothing", HexRecord(0, 0x100, {}) + "\n:00000001FF\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int line = 0;
        EXPECT_EQ(c.expected, ReadText(c.text, RECORD_HEX, &line));
        // The last row expects no blocks, so an empty result alone does not mean failure; -1 tells
        // it apart from a broken file.
        EXPECT_EQ(-1, line);
    }
}

TEST(DataRecords, SRecordFileKeepsOnlyDataRecords)
{
    const QByteArray d = Bytes({0xDE, 0xAD});
    // The header carries three bytes at address 0 and the end record repeats 0x400; neither may
    // add a block or alter the one from the S1 record.
    const QByteArray text = SRecord(0, 0, "hdr") + "\n" + SRecord(1, 0x400, d) + "\n" + SRecord(5, 1, {}) + "\n"
                            + SRecord(9, 0x400, {}) + "\n";
    int line = 0;
    EXPECT_EQ(QMemBlocks{CMemBlock(0x400, 2, d)}, ReadText(text, RECORD_SREC, &line));
    EXPECT_EQ(-1, line);
}

// The real chunk size: a file of more than one chunk without any line end is
// rejected at line 1 instead of being read again and again.
TEST(DataRecords, FileWithoutLineEndsLargerThanAChunk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.hex");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(FILE_CHUNK_SIZE + FILE_CHUNK_SIZE / 2, 'A'));
    // Flushes the data to disk before the reader opens the file by its path.
    f.close();
    // Must exist before ReadFile runs, since it only collects messages printed while it is alive.
    RecordingConsole console;
    int line = 0;
    EXPECT_TRUE(CFileWorker::_GetSingleton()->ReadRecordFile(path, &line).isEmpty());
    EXPECT_EQ(1, line);
    EXPECT_TRUE(CFileWorker::_GetSingleton()->ReadFile(path).isEmpty());
    // The message carries the file name without its directory, so the random temporary path does
    // not matter here.
    EXPECT_TRUE(console.Has(
        "E:Could not open file \"big.hex\": file contains corrupt data record at line 1."))
        << console.lines.join("\n").toStdString();
}

TEST(DataRecords, RecordFileAcrossTheRealChunkBoundaryWithProgress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.srec");
    QByteArray text, expected;
    // Each record takes 80 characters with its CR LF, and the loop runs until the text is at least
    // 5000 bytes longer than one chunk. The addresses advance by 32, the data size, so all records
    // join into one block.
    for (U32 i = 0; text.size() < FILE_CHUNK_SIZE + 5000; ++i) {
        const QByteArray d(32, static_cast<char>(i));
        text += SRecord(3, 0x08000000 + 32 * i, d) + "\r\n";
        expected += d;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    RecordingProgress progress;
    int line = 0;
    const QMemBlocks blocks = CFileWorker::_GetSingleton()->ReadRecordFile(path, &line);
    EXPECT_EQ(-1, line);
    ASSERT_EQ(1, blocks.size());
    EXPECT_EQ(expected, blocks[0].Data);
    // Guards the indexing below: message, start, at least one value and end make four calls.
    ASSERT_GE(progress.calls.size(), 4);
    EXPECT_EQ("message Reading File...", progress.calls.first());
    EXPECT_EQ(QStringLiteral("start 0 %1").arg(text.size()), progress.calls[1]);
    // The value just before the end must equal the maximum given at the start, so the progress
    // finishes full.
    EXPECT_EQ(QStringLiteral("value %1").arg(text.size()), progress.calls[progress.calls.size() - 2]);
    EXPECT_EQ("end", progress.calls.last());
}
