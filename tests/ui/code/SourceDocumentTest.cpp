// The source editor's document model: rows, tab columns, lines, instruction rows, selections and the comment scan.
#include "ui/code/SourceDocument.h"

#include <gtest/gtest.h>

namespace {

// Builds the document the way many of these tests need it: the tab width is set first, then the
// text with a path and a file number. RowsOfTexts reads two of these back, the extension "c" from
// the path and the file number 7.
CSourceDocument Doc(const QString &text, int tabWidth = 4)
{
    CSourceDocument doc;
    doc.SetTabWidth(tabWidth);
    doc.SetText(text, QStringLiteral("/src/main.c"), 7);
    return doc;
}

// Points are (display column, row), both counted from 0. The start is the anchor and may lie after
// the end, since nothing is sorted here; the tests with reversed points rely on that.
CTextSelection Stream(QPoint start, QPoint end)
{
    CTextSelection s;
    s.Start = start;
    s.End = end;
    return s;
}

// A block is a stream selection with the flag set, so its two points are opposite corners of a
// rectangle and may also come in reverse.
CTextSelection Block(QPoint start, QPoint end)
{
    CTextSelection s = Stream(start, end);
    s.Block = true;
    return s;
}

} // namespace

TEST(SourceDocument, RowsOfTexts)
{
    struct Case {
        const char *name;
        const char *text;
        int rows;
        // One length for each expected row. The row loop indexes this list up to the expected row
        // count, so a new case must keep the two in step.
        QList<int> lengths;
    } cases[] = {
        {"three letters without line feed", "abc", 1, {3}},
        {"with line feed, an empty last row", "abc\n", 2, {3, 0}},
        {"empty text has no rows", "", 0, {}},
        {"a carriage return stays in its row", "a\r\nb", 2, {2, 1}},
        {"empty lines", "\n\n", 3, {0, 0, 0}},
        {"non-ASCII characters count once", "grüße\n€", 2, {5, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The texts must be decoded as UTF-8. "grüße" is 7 bytes long and has to count as 5
        // characters; a Latin-1 conversion would give 7.
        CSourceDocument doc = Doc(QString::fromUtf8(c.text));
        // A wrong row count has to end the test here, because the loop below uses the expected
        // count to index the rows.
        ASSERT_EQ(c.rows, doc.RowCount());
        EXPECT_EQ(c.rows, doc.LineCount());
        for (int row = 0; row < c.rows; ++row) {
            EXPECT_TRUE(doc.Line(row).IsSource);
            EXPECT_EQ(row + 1, doc.Line(row).Line);
            EXPECT_EQ(c.lengths[row], doc.Line(row).Length);
            // -1 stands for "not known yet" in both the address and the own-code field. It differs
            // from the 0 that the record for an out-of-range row carries as its address.
            EXPECT_EQ(-1, doc.Line(row).Address) << "asked on first use";
            EXPECT_EQ(-1, doc.Line(row).HasOwnCode);
        }
    }
    CSourceDocument doc = Doc(QStringLiteral("x\ny"));
    EXPECT_EQ(QStringLiteral("y"), doc.RowText(1).toString());
    EXPECT_EQ(QStringLiteral("c"), doc.Extension());
    EXPECT_EQ(7u, doc.FileNo());
}

TEST(SourceDocument, RowsOutOfRangeReadAsTheEmptyRecord)
{
    CSourceDocument doc = Doc(QStringLiteral("a\nb"));
    // The three values cover a row before the text, the row just after the last one (the text has
    // two) and one far beyond.
    for (int row : {-1, 2, 100}) {
        const CSourceLine &r = doc.Line(row);
        EXPECT_FALSE(r.IsSource);
        EXPECT_EQ(-1, r.Start);
        EXPECT_EQ(0, r.Line);
        EXPECT_EQ(0, r.Address);
        EXPECT_TRUE(r.ExpansionAddrs.isEmpty());
        // This length of 1 gives select-all a place to end: in a four-row text it ends at (1, 4),
        // one column into the row after the last.
        EXPECT_EQ(1, doc.LineLength(row)) << "the row after the last has display length 1";
        EXPECT_EQ(QString(), doc.RowText(row).toString());
        // The row is dropped together with the column, so the result is (0, 0) for row 100 too and
        // cannot be used to find the row again.
        EXPECT_EQ(QPoint(0, 0), doc.DisplayCol(QPoint(0, row)));
    }
    // Reading falls back to an empty record, but write access gives null, so a caller has to check
    // the pointer before changing a row.
    EXPECT_EQ(nullptr, doc.MutableLine(2));
}

// A tab adds the full tab width wherever it stands and does not run to the next tab stop. "ab\tc"
// at width 4 is 2 + 4 + 1 = 7 columns; with tab stops it would be 5.
TEST(SourceDocument, TabsCountAsTabWidthColumns)
{
    struct Case {
        const char *name;
        const char *row;
        int tabWidth;
        int displayLength;
        QPoint charCol;      // (character column, row 0)
        QPoint displayCol;
    } cases[] = {
        {"a tab and a letter, width 4", "\tx", 4, 5, {1, 0}, {4, 0}},
        {"two tabs, width 8", "\t\tx", 8, 17, {2, 0}, {16, 0}},
        {"tab in the middle", "ab\tc", 4, 7, {3, 0}, {6, 0}},
        {"no tabs", "abcd", 4, 4, {2, 0}, {2, 0}},
        {"width 0 drops tabs", "\tx", 0, 1, {1, 0}, {0, 0}},
        {"column past the document text gives (0, 0)", "ab", 4, 2, {10, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second row makes the text longer than the row under test. In the last case
        // "ab\nnext" has 7 characters, so column 10 lies past the whole text and not just past its
        // row.
        CSourceDocument doc = Doc(QString::fromLatin1(c.row) + QStringLiteral("\nnext"), c.tabWidth);
        EXPECT_EQ(c.displayLength, doc.LineLength(0));
        EXPECT_EQ(c.displayCol, doc.DisplayCol(c.charCol));
    }
    CSourceDocument doc = Doc(QStringLiteral("\tx\n\t\t\tlong line here"));
    // The second row has 17 characters, three of them tabs. At width 4 a tab adds 3 columns to the
    // one already counted, which gives 26. This call also fills the cached value that the next
    // step must drop.
    EXPECT_EQ(17 + 3 * 3, doc.WidestRow());
    doc.SetTabWidth(1);
    EXPECT_EQ(17, doc.WidestRow()) << "a new tab width drops the cached widest row";
    EXPECT_EQ(QStringLiteral("   long line here"), Doc(QStringLiteral("\t\t\tlong line here"), 1).DisplayText(0));
    // The tab width is still 1 here, so display columns and character indexes agree. At width 4,
    // column 2 would fall inside the first tab.
    EXPECT_EQ(2, doc.CharIndexAtColumn(1, 2)) << "display column 2 lies after the second tab";
}

TEST(SourceDocument, RowOfLineStepsOverInstructionRows)
{
    CSourceDocument doc = Doc(QStringLiteral("l1\nl2\nl3\nl4\nl5"));
    EXPECT_EQ(0, doc.RowOfLine(0));
    EXPECT_EQ(0, doc.RowOfLine(-3));
    EXPECT_EQ(2, doc.RowOfLine(3));
    EXPECT_EQ(0, doc.RowOfLine(7)) << "a start past the rows gives 0";
    EXPECT_EQ(5, doc.RowOfLine(6)) << "a start at the row count is the row count";
    ASSERT_EQ(3, doc.InsertInstRows(1, {0x100, 0x102, 0x104}, {"a", "b", "c"}, 4));
    EXPECT_EQ(1, doc.RowOfLine(2));
    EXPECT_EQ(5, doc.RowOfLine(3)) << "line 3 moved below the three instruction rows";
    EXPECT_EQ(7, doc.RowOfLine(5));
    EXPECT_EQ(2, doc.Line(3).Line) << "instruction rows carry their source row's line";
    // Row 4 is the third instruction row below its source row, so 4 - 3 leads back to row 1.
    EXPECT_EQ(1, doc.OwnerRow(4));
}

TEST(SourceDocument, InstructionRowsGroupAddressesAcrossGaps)
{
    CSourceDocument doc = Doc(QStringLiteral("line one\nline two"));
    ASSERT_EQ(4, doc.InsertInstRows(0, {0x100, 0x102, 0x104, 0x200}, {"i0", "i1", "i2", "i3"}, 4));
    EXPECT_EQ(4, doc.Line(0).InstRows);
    // The first three addresses are 2 apart and share group 0. The jump from 0x104 to 0x200 starts
    // group 1.
    const int groups[] = {0, 0, 0, 1};
    for (int j = 0; j < 4; ++j) {
        const CSourceLine &r = doc.Line(1 + j);
        EXPECT_FALSE(r.IsSource);
        // The distance counts from 1, so a row minus its distance is the source row: here (1 + j)
        // - (j + 1) = 0.
        EXPECT_EQ(j + 1, r.OwnerDistance);
        EXPECT_EQ(groups[j], r.AddrGroup) << j;
        EXPECT_EQ(1, r.Line);
    }
    EXPECT_EQ(QStringLiteral("i3"), doc.RowText(4).toString());
    // The return value is the number of rows inserted, so 0 tells the caller that the row was
    // already expanded and nothing changed.
    EXPECT_EQ(0, doc.InsertInstRows(0, {0x300}, {"x"}, 4)) << "a row is expanded once";
    EXPECT_EQ(4, doc.RemoveInstRows(0));
    EXPECT_EQ(2, doc.RowCount());
    // The texts are kept by address, apart from the rows, so removing the rows leaves them in
    // place. Setting a new text clears them.
    EXPECT_EQ(QStringLiteral("i0"), doc.InstTexts().value(0x100)) << "texts stay until the rows are rebuilt";
    doc.SetText(QStringLiteral("new"), QStringLiteral("/x.c"), 1);
    EXPECT_TRUE(doc.InstTexts().isEmpty());
}

TEST(SourceDocument, InstructionRowsIndentUnderTheirLine)
{
    struct Case {
        const char *name;
        const char *line;
        bool indent;
        int expected;
    } cases[] = {
        {"three characters: 2 columns", "abc", true, 2},
        {"eighty characters: at most 5", "01234567890123456789012345678901234567890123456789012345678901234567890123456789",
         true, 5},
        {"an empty line: 0", "", true, 0},
        {"indenting off", "abcdefgh", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSourceDocument doc;
        doc.SetIndentInstRows(c.indent);
        // The added second row matters for the empty line: an empty text has no rows, while "\nx"
        // has an empty row 0 to expand.
        doc.SetText(QString::fromLatin1(c.line) + QStringLiteral("\nx"), QStringLiteral("a.c"), 1);
        doc.InsertInstRows(0, {0x10}, {"nop"}, 4);
        EXPECT_EQ(c.expected, doc.InstIndent(1));
        // The length of an instruction row is one more than its displayed text. With an indent of
        // 2, "  nop" shows 5 characters and the length is 6.
        EXPECT_EQ(3 + c.expected + 1, doc.LineLength(1));
        EXPECT_EQ(QString(c.expected, QLatin1Char(' ')) + QStringLiteral("nop"), doc.DisplayText(1));
    }
}

TEST(SourceDocument, SelectedTextOfStreamsAndBlocks)
{
    CSourceDocument doc = Doc(QStringLiteral("first line\nsecond\n\tthird\nlast"));
    // Columns are display columns and the end column is excluded. In the third row the tab fills
    // columns 0 to 3, so columns 0 to 6 give four blanks and "th". A block over columns 5 to 8
    // takes "d" from "second", "hir" from the expanded row and nothing from "last", which leaves
    // the line feed at the end.
    struct Case {
        const char *name;
        CTextSelection selection;
        const char *text;
    } cases[] = {
        {"part of one row", Stream({2, 0}, {5, 0}), "rst"},
        {"anchor after the end", Stream({5, 0}, {2, 0}), "rst"},
        {"across rows", Stream({6, 0}, {3, 1}), "line\nsec"},
        {"tabs are expanded", Stream({0, 2}, {6, 2}), "    th"},
        {"a block takes the same columns of each row", Block({1, 0}, {4, 1}), "irs\neco"},
        {"a block drawn upwards", Block({4, 1}, {1, 0}), "irs\neco"},
        {"a block over short rows", Block({5, 1}, {8, 3}), "d\nhir\n"},
        {"an empty selection", Stream({3, 1}, {3, 1}), ""},
        {"no selection", CTextSelection(), ""},
        {"select all ends after the last row", Stream({0, 0}, {1, 4}), "first line\nsecond\n    third\nlast\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromLatin1(c.text), doc.SelectedText(c.selection));
    }
}

TEST(SourceDocument, NormalizedSelections)
{
    QPoint first;
    QPoint end;
    Block({7, 5}, {2, 1}).GetNormalized(&first, &end);
    EXPECT_EQ(QPoint(2, 1), first);
    // The block covers rows 1 to 5, and its end row becomes 6 so that a loop can run up to it. The
    // stream below keeps row 5, because its end is a position within that row.
    EXPECT_EQ(QPoint(7, 6), end) << "block rows exclude their end";
    Stream({7, 5}, {2, 5}).GetNormalized(&first, &end);
    EXPECT_EQ(QPoint(2, 5), first);
    EXPECT_EQ(QPoint(7, 5), end);
    EXPECT_TRUE(Stream({1, 1}, {1, 1}).IsEmpty());
    // A negative coordinate makes a selection empty even though its two points differ.
    EXPECT_TRUE(Stream({-1, 1}, {2, 1}).IsEmpty());
    // Both columns are 0, but the selection holds the line break between the rows, so comparing
    // columns alone would not do.
    EXPECT_FALSE(Stream({0, 0}, {0, 1}).IsEmpty());
}

TEST(SourceDocument, BlockCommentScanMarksRowsEndingInsideAComment)
{
    struct Case {
        const char *name;
        const char *text;
        QList<int> states;
    } cases[] = {
        {"an opened comment carries on", "a /* b\nc\nd */ e\nf", {1, 1, 0, 0}},
        {"closed on its own row", "/* x */\ny", {0, 0}},
        {"a line comment before the opener hides it", "// a /* b\nc", {0, 0}},
        {"a line comment after the opener does not", "/* a // b\nc", {1, 1}},
        {"an opener after a closer reopens", "*/ x /*\ny", {1, 1}},
        {"inside a comment slashes do not hide its closer", "/* a\n// */\nb */\nc", {1, 0, 0, 0}},
        {"strings are not looked at", "s = \"/*\";\nx", {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSourceDocument doc = Doc(QString::fromLatin1(c.text));
        ASSERT_EQ(c.states.size(), doc.RowCount());
        for (int row = 0; row < doc.RowCount(); ++row)
            EXPECT_EQ(c.states[row], doc.Line(row).HighlighterState) << "row " << row;
    }
}
