// The memory window's line layout: bytes per line, line texts, placeholders, change runs and cell arithmetic.
#include "ui/data/memory/MemoryLayout.h"
#include "ui/data/memory/CellText.h"

#include <QImage>
#include <QPainter>

#include <QString>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A view buffer of `length` bytes at addr holding addr's low byte, addr+1's, ...
CMemBuffer CountingView(U32 addr, U32 length)
{
    CMemBuffer view(addr, length);
    for (U32 i = 0; i < length; ++i) {
        view.Data[i] = U8(addr + i);
        view.Status[i] = MEM_BYTE_VALID;
    }
    return view;
}

QString Line(const CMemoryLayout &layout, int line, const CMemBuffer &view, const QChangeLevels *levels = nullptr,
             MEMORY_RUN *runs = nullptr, int *count = nullptr)
{
    char buf[CMemoryLayout::LINE_BUFFER_SIZE];
    const int n = layout.FormatLine(buf, int(sizeof buf), line, view, levels, runs, count);
    return QString::fromLatin1(buf, n);
}

CMemoryLayout Layout(U32 itemSize, U32 bytesPerLine, U32 start, bool bigEndian = false, U32 group = 8)
{
    CMemoryLayout l;
    l.ItemSize = itemSize;
    l.BytesPerLine = bytesPerLine;
    l.ViewStart = start;
    l.BigEndian = bigEndian;
    l.GroupSize = group;
    return l;
}

} // namespace

TEST(MemoryLayout, BytesPerLineFollowTheEditorWidth)
{
    struct Case {
        const char *name;
        int columns;
        U32 itemSize;
        U32 bytes;
    } const cases[] = {
        {"too narrow shows nothing", 24, 1, 0},
        {"narrowest with bytes", 25, 1, 2},
        {"narrowest with words", 25, 4, 4},
        {"80 columns of bytes: 16.7 rounds down to 16", 80, 1, 16},
        {"80 columns of halves", 80, 2, 16},
        {"80 columns of words", 80, 4, 16},
        {"just short of 32 bytes", 139, 1, 16},
        {"wide enough for 32 bytes", 143, 1, 32},
        {"no item size", 80, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, CMemoryLayout::ComputeBytesPerLine(c.columns, c.itemSize));
    }
    // A line never exceeds the width it was computed for.
    for (U32 n : {1u, 2u, 4u})
        for (int cols = 25; cols < 400; ++cols) {
            CMemoryLayout l = Layout(n, CMemoryLayout::ComputeBytesPerLine(cols, n), 0);
            ASSERT_LE(l.LineWidth(), cols) << "columns " << cols << " item size " << n;
        }
}

TEST(MemoryLayout, LinesAreLaidOutAsShown)
{
    const CMemBuffer view = CountingView(0x20000000, 64);
    struct Case {
        const char *name;
        U32 itemSize;
        U32 bytesPerLine;
        bool bigEndian;
        int line;
        const char *text;
    } const cases[] = {
        {"bytes, group blank after the eighth", 1, 16, false, 0,
         "20000000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  ................"},
        {"halves little-endian: 01 00 shows 0100", 2, 16, false, 0,
         "20000000  0100 0302 0504 0706  0908 0B0A 0D0C 0F0E  ................"},
        {"halves big-endian: in memory order", 2, 16, true, 0,
         "20000000  0001 0203 0405 0607  0809 0A0B 0C0D 0E0F  ................"},
        {"words little-endian", 4, 16, false, 1,
         "20000010  13121110 17161514  1B1A1918 1F1E1D1C  ................"},
        {"text of printable bytes", 1, 8, false, 4, "20000020  20 21 22 23 24 25 26 27  .!\"#$%&'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromLatin1(c.text),
                  Line(Layout(c.itemSize, c.bytesPerLine, 0x20000000, c.bigEndian), c.line, view));
    }
}

TEST(MemoryLayout, EightyColumnsPutTheTextAtColumnSixty)
{
    const CMemoryLayout l = Layout(1, CMemoryLayout::ComputeBytesPerLine(80, 1), 0x40);
    EXPECT_EQ(48, l.HexWidth());
    EXPECT_EQ(60, l.TextColumn());
    const QString shown = Line(l, 0, CountingView(0x40, 16));
    EXPECT_EQ(76, shown.size());
    EXPECT_EQ(QStringLiteral("@ABCDEFGHIJKLMNO"), shown.mid(60));
}

TEST(MemoryLayout, UnreadBytesShowPlaceholders)
{
    CMemBuffer view = CountingView(0x100, 16);
    view.Status[0] = MEM_BYTE_UNKNOWN;
    view.Status[1] = MEM_BYTE_UNKNOWN;
    view.Status[4] = MEM_BYTE_FAILED;
    view.Status[5] = MEM_BYTE_FAILED;
    view.Data[8] = 0xAD;    // soft hyphen
    view.Data[9] = 0x20;    // blank
    view.Data[10] = 0x7F;
    view.Data[11] = 0xA1;
    view.Data[12] = 0xFF;
    view.Data[13] = 0x41;
    view.Status[13] = MEM_BYTE_FAILED;   // a failed byte is never its value
    // An item with one failed byte shows no digits at all.
    const QString got = Line(Layout(2, 16, 0x100), 0, view);
    EXPECT_EQ(QStringLiteral("00000100  .... 0302 ---- 0706  20AD A17F ---- 0F0E  "), got.left(52));
    EXPECT_EQ(QStringLiteral("...........") + QChar(0xA1) + QChar(0xFF) + QStringLiteral("..."), got.mid(52));
    // A line that is not entirely inside the buffer shows as unknown.
    EXPECT_EQ(QStringLiteral("00000110  .. .. .. .. .. .. .. ..  .. .. .. .. .. .. .. ..  ................"),
              Line(Layout(1, 16, 0x100), 1, view));
}

TEST(MemoryLayout, ColumnsAndAddressesAgree)
{
    // Every digit maps back to its byte and digit, in every item size, byte
    // order and grouping, including groups narrower than an item.
    struct Case {
        U32 n, b, g;
        bool bigEndian;
    } const cases[] = {{1, 16, 8, false}, {2, 16, 8, false}, {4, 32, 8, false}, {2, 16, 8, true},
                       {4, 16, 8, true},  {1, 8, 0, false},  {4, 16, 2, false}, {2, 32, 6, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " b=" << c.b << " g=" << c.g << " be=" << c.bigEndian);
        const CMemoryLayout l = Layout(c.n, c.b, 0x1000, c.bigEndian, c.g);
        const QString text = Line(l, 2, CountingView(0x1000, 4 * c.b));
        for (U32 a = 0x1000 + 2 * c.b; a < 0x1000 + 3 * c.b; ++a) {
            for (int d = 0; d < 2; ++d) {
                const int col = l.ColumnOfAddr(a, d);
                ASSERT_LT(col, text.size());
                EXPECT_NE(QLatin1Char(' '), text.at(col));
                EXPECT_EQ(a, l.AddrOfColumn(2, col)) << "column " << col;
                EXPECT_EQ(d == 1, l.IsSecondDigit(col)) << "column " << col;
            }
            EXPECT_EQ(a, l.AddrOfColumn(2, l.TextColumnOfAddr(a)));
            // The digits of an address show its byte's value.
            const int col = l.ColumnOfAddr(a, 0);
            EXPECT_EQ(QStringLiteral("%1").arg(a & 0xFF, 2, 16, QLatin1Char('0')).toUpper(), text.mid(col, 2));
        }
        // Blanks belong to a byte of the line; far right clamps to its last byte.
        for (int col = 0; col < l.TextColumn() + int(c.b); ++col) {
            const U32 a = l.AddrOfColumn(2, col);
            EXPECT_GE(a, 0x1000 + 2 * c.b);
            EXPECT_LT(a, 0x1000 + 3 * c.b);
        }
        EXPECT_EQ(0x1000 + 3 * c.b - 1, l.AddrOfColumn(2, 10000));
    }
}

TEST(MemoryLayout, ChangedItemsAndCharactersBecomeRuns)
{
    const CMemBuffer view = CountingView(0, 16);
    const CMemoryLayout l = Layout(2, 16, 0);
    QChangeLevels levels;
    levels.insert(2, 3);    // item 1's first byte
    levels.insert(3, 1);    // its second byte: the lowest level wins for the item
    levels.insert(6, 4);    // level 4 is no longer drawn
    MEMORY_RUN runs[CMemoryLayout::MAX_RUNS];
    int count = 0;
    (void)Line(l, 0, view, &levels, runs, &count);
    ASSERT_EQ(3, count);
    EXPECT_EQ(l.ColumnOfAddr(3, 0), runs[0].Column);   // the item's leftmost digits
    EXPECT_EQ(4, runs[0].Length);
    EXPECT_EQ(1, runs[0].Level);
    EXPECT_EQ(l.TextColumnOfAddr(2), runs[1].Column);
    EXPECT_EQ(3, runs[1].Level);
    EXPECT_EQ(l.TextColumnOfAddr(3), runs[2].Column);
    EXPECT_EQ(1, runs[2].Length);

    // More changes on a line than runs: the table stops at its size.
    const CMemoryLayout wide = Layout(1, 256, 0);
    const CMemBuffer big = CountingView(0, 256);
    for (U32 a = 0; a < 256; ++a)
        levels.insert(a, 2);
    (void)Line(wide, 0, big, &levels, runs, &count);
    EXPECT_EQ(CMemoryLayout::MAX_RUNS, count);
}

TEST(MemoryLayout, SelectedColumnsOfPartLines)
{
    const CMemoryLayout l = Layout(2, 16, 0);
    int hf = 0, hl = 0, tf = 0, tl = 0;
    ASSERT_TRUE(l.SelectedColumns(0, 0, 15, &hf, &hl, &tf, &tl));
    EXPECT_EQ(10, hf);
    EXPECT_EQ(10 + l.HexWidth() - 1, hl);
    // Item 2 (bytes 4 and 5) alone: its digits, shown byte 5 first.
    ASSERT_TRUE(l.SelectedColumns(0, 4, 5, &hf, &hl, &tf, &tl));
    EXPECT_EQ(l.ColumnOfAddr(5, 0), hf);
    EXPECT_EQ(l.ColumnOfAddr(4, 1), hl);
    EXPECT_EQ(l.TextColumnOfAddr(4), tf);
    EXPECT_EQ(l.TextColumnOfAddr(5), tl);
    EXPECT_FALSE(l.SelectedColumns(1, 0, 15, &hf, &hl, &tf, &tl));
}

TEST(MemoryLayout, CellTextPutsEveryCharacterInItsCell)
{
    // A line is drawn in one piece and changed characters into single cells:
    // a glyph must land on the same pixels either way, at every font size.
    for (int points : {7, 8, 9, 10, 11, 13}) {
        SCOPED_TRACE(testing::Message() << points << " pt");
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPointSize(points);
        CCellText cells;
        cells.SetFont(mono);
        const int w = cells.CellWidth(), h = cells.LineHeight();
        ASSERT_GT(w, 0);
        const char line[] = "0000000000000000000000000000000000000000";
        const int n = int(sizeof line) - 1;
        QImage whole(n * w, h, QImage::Format_RGB32), single(n * w, h, QImage::Format_RGB32);
        whole.fill(Qt::white);
        single.fill(Qt::white);
        {
            QPainter p(&whole);
            p.setPen(Qt::black);
            cells.Draw(p, 0, 0, line, n);
        }
        {
            QPainter p(&single);
            p.setPen(Qt::black);
            for (int i = 0; i < n; ++i)
                cells.Draw(p, i * w, 0, line + i, 1);
        }
        EXPECT_EQ(whole, single);
        // The last glyph sits in the last cell, not one cell off.
        bool inkInLastCell = false;
        for (int x = (n - 1) * w; x < n * w; ++x)
            for (int y = 0; y < h; ++y)
                inkInLastCell |= whole.pixelColor(x, y) != QColor(Qt::white);
        EXPECT_TRUE(inkInLastCell);
    }
}
