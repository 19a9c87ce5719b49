// The source editor: geometry, scroll ranges, text positions, selection, copy, row colours and what it paints.
#include "EditorTestUtil.h"

#include "foundation/Highlight.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace EditorTest;

namespace {

// Whether any pixel of the rectangle differs from the colour.
bool HasOtherPixel(const QImage &image, const QRect &rect, QRgb color)
{
    // Clamping to the image lets a caller pass a cell that reaches past an edge; a rectangle
    // wholly outside runs no loop and gives false. Only the low 24 bits are compared, so alpha
    // never makes a pixel count as different.
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (color & 0xFFFFFF))
                return true;
    return false;
}

// The pixel size at which the code font is h pixels high; 0 when none is.
int PixelSizeForHeight(int h)
{
    // The height is measured on the font that MakeCodeFont returns, not on the plain one handed to
    // it. Sizes 6 to 39 are tried upwards and the smallest match wins.
    for (int px = 6; px < 40; ++px) {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(px);
        if (QFontMetrics(CSourceEditor::MakeCodeFont(f)).height() == h)
            return px;
    }
    // Callers must check for 0 before they use the result as a pixel size.
    return 0;
}

} // namespace

// The four results add up from parts: the number column takes its digits plus 4 pixels, the bar
// takes h + 2, and without a bar a margin of 4 remains. With w = 8 and h = 16 the cases give 4,
// 24, 38 and 18.
TEST(SourceEditor, TextLeftFollowsTheGutterParts)
{
    EditorHost host;
    // Forty lines keep the line numbers at two digits, which the 2 * w in the expected values
    // relies on.
    host.Show(Lines(40));
    CSourceEditor *e = host.Editor();
    const int w = host.W();
    const int h = host.H();
    struct Case {
        const char *name;
        bool bar;
        bool numbers;
        int textLeft;
    } cases[] = {
        {"nothing: 4 pixels", false, false, 4},
        {"line numbers of two digits: 2w + 8", false, true, 2 * w + 8},
        {"both: 2w + h + 6", true, true, 2 * w + h + 6},
        {"the bar alone", true, false, h + 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrefScope prefs;
        prefs.Set(PREF_SHOW_EXPANSION_BAR, c.bar);
        e->SetLineNumbersShown(c.numbers);
        EXPECT_EQ(c.textLeft, e->GetTextLeft());
    }
}

// The width follows the scroll position and not only the document's length: ten lines still get
// one digit while the view stands at the top, and two once it is scrolled down.
TEST(SourceEditor, LineNumberWidthHasTheDigitsOfTheLineBelowTheView)
{
    EditorHost host(5);
    CSourceEditor *e = host.Editor();
    host.Show(Lines(9));
    EXPECT_EQ(host.W(), e->GetLineNumberWidth()) << "9 lines: one digit";
    host.Show(Lines(10));
    EXPECT_EQ(host.W(), e->GetLineNumberWidth()) << "line 10 is not yet below the view";
    host.VBar()->setValue(5);
    EXPECT_EQ(2 * host.W(), e->GetLineNumberWidth()) << "the last row has line 10";
    host.Show(Lines(1234));
    // At this position the lines in view are numbered above 1000, hence four digits.
    host.VBar()->setValue(1000);
    EXPECT_EQ(4 * host.W(), e->GetLineNumberWidth());
}

// The offset is half of what the box leaves free, rounded down: (15 - 10) / 2 = 2 and (20 - 12) /
// 2 = 4. An odd line height leaves the spare pixel below and to the right.
TEST(SourceEditor, ExpansionBoxesAreEvenAndCentred)
{
    PrefScope prefs;
    prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    struct Case {
        int lineHeight;
        int edge;
        int offset;
    } cases[] = {{15, 10, 2}, {20, 12, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lineHeight);
        // Which pixel size gives a height depends on the fonts of the machine, so it is searched
        // for instead of being written down.
        const int px = PixelSizeForHeight(c.lineHeight);
        ASSERT_NE(0, px) << "no code font size is " << c.lineHeight << " pixels high";
        EditorHost host;
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(px);
        host.SetFont(f);
        host.Show(Lines(3));
        CSourceEditor *e = host.Editor();
        // Without line numbers the bar starts at x = 0, so the expected x is the centring offset
        // alone.
        e->SetLineNumbersShown(false);
        ASSERT_EQ(c.lineHeight, e->GetLineHeight());
        // Row 2 of 15 pixel rows starts at y = 30, so the 10 pixel box starts at (2, 32).
        EXPECT_EQ(QRect(c.offset, 2 * c.lineHeight + c.offset, c.edge, c.edge), e->GetExpandBoxRect(2, true));
        // With false the method returns the whole square cell, one line height wide and high,
        // instead of the centred box inside it.
        EXPECT_EQ(QRect(0, 2 * c.lineHeight, c.lineHeight, c.lineHeight), e->GetExpandBoxRect(2, false));
        prefs.Set(PREF_SHOW_EXPANSION_BAR, 0);
        EXPECT_EQ(0, e->GetExpandBoxRect(2, true).width()) << "no bar, no box";
        // The next case shares this preference scope and needs the bar again.
        prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    }
}

// The vertical maximum is the row count less the page step, here 100 - 29 = 71. The page step is
// one less than the 30 rows the host is made with, so a page keeps one row of context.
TEST(SourceEditor, ScrollRangesFollowTheRows)
{
    EditorHost host(30);
    host.Show(Lines(100));
    host.Grab();
    EXPECT_EQ(71, host.VBar()->maximum());
    EXPECT_EQ(29, host.VBar()->pageStep());
    // isVisibleTo asks whether the bar would show if its parent did, so the answer does not depend
    // on the state of the host's window.
    EXPECT_TRUE(host.VBar()->isVisibleTo(host.VBar()->parentWidget()));
    EXPECT_FALSE(host.HBar()->isVisibleTo(host.HBar()->parentWidget())) << "short rows need no horizontal bar";

    // Eleven rows fit into the view, while the last one, 300 characters long, is wider than the
    // canvas. This turns round which of the two bars is needed.
    host.Show(Lines(10) + QStringLiteral("\n") + QString(300, QLatin1Char('x')));
    host.Grab();
    EXPECT_EQ(0, host.VBar()->maximum());
    EXPECT_FALSE(host.VBar()->isVisibleTo(host.VBar()->parentWidget()));
    ASSERT_TRUE(host.HBar()->isVisibleTo(host.HBar()->parentWidget()));
    const CSourceEditor *e = host.Editor();
    // The content is as wide as the gutter, the longest row and 2 more pixels; the bar covers what
    // the canvas cannot show. With a text left of 24, w = 8 and a canvas of 800 that is 24 + 2400
    // + 2 - 800 = 1626.
    EXPECT_EQ(e->GetTextLeft() + 300 * host.W() + 2 - host.Canvas()->width(), host.HBar()->maximum());
    EXPECT_EQ(host.W(), host.HBar()->singleStep());
}

// Text positions are (column, row) and count from 0, while the lines of a source location count
// from 1. Columns are those on the screen, after tabs are expanded, and rows include the
// instruction rows of expanded lines.
TEST(SourceEditor, TextPositionsOfPointsLinesAndAddresses)
{
    EditorHost host(10);
    FakeProgram program({{3, {0x100, 0x102}}});
    host.Show(QStringLiteral("zero\n\tone\nthree\nfour"));
    CSourceEditor *e = host.Editor();
    // The program has code at 0x100, but without expansion there is no row for it. The answer is
    // then (0, 0), the same as for an address that no line has.
    EXPECT_EQ(QPoint(0, 0), e->GetTextPosOfAddr(0x100)) << "a line that is not expanded";
    EXPECT_EQ(QPoint(0, 0), e->GetTextPosOfAddr(0x999)) << "an address without line";
    EXPECT_EQ(0, e->GetRowOfLine(0));
    EXPECT_EQ(QPoint(0, 2), e->GetTextPosOfSrcLoc(CSrcLoc(7, 3, 0)));
    // Column 1 of the source line is the character behind the tab, and the tab fills four columns
    // on the screen.
    EXPECT_EQ(QPoint(4, 1), e->GetTextPosOfSrcLoc(CSrcLoc(7, 2, 1))) << "the character after the tab";
    e->RequestLineExpansion(CSrcLoc(7, 3, 0));
    EXPECT_EQ(QPoint(0, 4), e->GetTextPosOfAddr(0x102));
    // Each point is moved left by half a character less one pixel, 3 pixels at w = 8, and must
    // still hit the same column. Column 3 lies inside the tab of row 1, and column 7 lies behind
    // the end of "three": the hit test does not clamp to the row's text.
    for (QPoint pos : {QPoint(0, 0), QPoint(3, 1), QPoint(7, 2)})
        EXPECT_EQ(pos, e->GetTextPosAt(host.PointOf(pos) - QPoint(host.W() / 2 - 1, 0)));
    // This point is in the gutter; a column of -1 tells it apart from column 0.
    EXPECT_EQ(-1, e->GetTextPosAt(QPoint(0, 0)).x()) << "left of the text";
    host.Show(Lines(40));
    host.Grab();
    host.VBar()->setValue(2);
    // The point is one pixel into the second visible row, and two rows are scrolled away, so the
    // row is 1 + 2 = 3.
    EXPECT_EQ(QPoint(0, 3), e->GetTextPosAt(QPoint(e->GetTextLeft(), host.H() + 1))) << "scrolled by two rows";
    // The visible rectangle is in document pixels: its top moves with the scroll bar, its size is
    // the canvas.
    EXPECT_EQ(QRect(0, 2 * host.H(), host.Canvas()->width(), host.Canvas()->height()), e->GetVisibleRect());
}

TEST(SourceEditor, SetSelectionClampsToTheRow)
{
    EditorHost host;
    host.Show(QStringLiteral("abcdefghijkl\nxy"));
    CSourceEditor *e = host.Editor();
    // The row has 12 characters, so the end 10 + 5 = 15 is cut to 12. The cursor goes to the end
    // of the selection, not to its start.
    e->SetSelection(QPoint(10, 0), 5);
    EXPECT_EQ(QPoint(10, 0), e->GetSelection().Start);
    EXPECT_EQ(QPoint(12, 0), e->GetSelection().End);
    EXPECT_EQ(QPoint(12, 0), e->GetCursorTextPos());
    EXPECT_EQ(QStringLiteral("kl"), e->GetSelectedText());
    e->SetSelection(QPoint(9, 1), 3);
    EXPECT_EQ(QPoint(2, 1), e->GetSelection().Start) << "past the row's end: an empty selection at its end";
    EXPECT_TRUE(e->GetSelection().IsEmpty());
    // The document has rows 0 and 1 only. The call changes nothing, so the values checked are
    // those of the call before.
    e->SetSelection(QPoint(0, 5), 3);
    EXPECT_EQ(QPoint(2, 1), e->GetSelection().Start) << "rows past the row count leave the selection";
}

TEST(SourceEditor, CopyPutsTheSelectionOnTheClipboard)
{
    EditorHost host;
    host.Show(QStringLiteral("one\n\ttwo\nthree"));
    CSourceEditor *e = host.Editor();
    // A known text goes first, so that the empty result below proves that the copy wrote to the
    // clipboard and did not just leave it alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    e->OnActionCopyTriggered();
    EXPECT_EQ(QString(), QApplication::clipboard()->text()) << "an empty selection copies an empty text";
    e->OnActionSelectAllTriggered();
    e->OnActionCopyTriggered();
    // The copied text is that of the rows as shown: the tab comes out as four spaces, and the last
    // row gets a line feed too although the document does not end with one.
    EXPECT_EQ(QStringLiteral("one\n    two\nthree\n"), QApplication::clipboard()->text());
}

TEST(SourceEditor, WordsAtPointsAndUnderTheCursor)
{
    EditorHost host;
    host.Show(QStringLiteral("x = pStruct->member[2] + count_1;"));
    CSourceEditor *e = host.Editor();
    // Column 6 is inside pStruct, which covers columns 4 to 10; an identifier stops at the arrow.
    EXPECT_EQ(QStringLiteral("pStruct"), e->GetWordAt(host.PointOf(QPoint(6, 0)), CSourceEditor::WORD_IDENTIFIER, false));
    // Column 15 is inside member. An expression reaches left over the arrow to pStruct, but does
    // not take in the index that follows.
    EXPECT_EQ(QStringLiteral("pStruct->member"),
              e->GetWordAt(host.PointOf(QPoint(15, 0)), CSourceEditor::WORD_EXPRESSION, false));
    // count_1 covers columns 25 to 31, so digits and the underscore belong to the word.
    e->SetCursorTextPos(QPoint(27, 0));
    EXPECT_EQ(QStringLiteral("count_1"), e->GetWordUnderCursor());
}

// Line and address highlights are kept in separate maps, and clearing works on both. A valid
// colour removes the entries of that colour; an invalid QColor removes all of them.
TEST(SourceEditor, HighlightsAreClearedByColour)
{
    EditorHost host;
    host.Show(Lines(5));
    CSourceEditor *e = host.Editor();
    const QColor pc = GetColor(COLOR_PC_ACTIVE);
    const QColor site = GetColor(COLOR_CALL_SITE_ACTIVE);
    e->HighlightSrcLine(CSrcLoc(7, 2, 0), pc);
    e->HighlightSrcLine(CSrcLoc(7, 4, 0), site);
    e->HighlightAddr(0x100, pc);
    e->ClearHighlights(site);
    // The key is the line number counted from 1, not the row.
    EXPECT_EQ(QList<int>{2}, e->GetLineHighlights().keys());
    EXPECT_EQ(QList<U32>{0x100}, e->GetAddrHighlights().keys());
    e->ClearHighlights(QColor());
    EXPECT_TRUE(e->GetLineHighlights().isEmpty());
    EXPECT_TRUE(e->GetAddrHighlights().isEmpty());
}

// The checks build on each other: the expansions made here stay to the end, while highlights are
// cleared between the groups. Row numbers before and after the expansion therefore mean different
// lines.
TEST(SourceEditor, RowColours)
{
    EditorHost host(20);
    FakeProgram program({{2, {0x100, 0x102, 0x104}}, {4, {0x200, 0x202, 0x300}}});
    host.Show(Lines(8));
    CSourceEditor *e = host.Editor();
    const QRgb base = GetBaseColor().rgb();
    const QRgb pcActive = GetColor(COLOR_PC_ACTIVE).rgb();
    const QRgb pcInactive = GetColor(COLOR_PC_INACTIVE).rgb();
    const QRgb cursorRow = GetColor(COLOR_HIGHLIGHT_LIGHT).rgb();
    // The cursor row gets its colour only in a focused editor, so without focus the checks below
    // would fail for the wrong reason.
    ASSERT_TRUE(e->HasFocus());

    e->SetCursorTextPos(QPoint(0, 6));
    EXPECT_EQ(cursorRow, e->GetRowColor(6)) << "the focused cursor row";
    EXPECT_EQ(base, e->GetRowColor(5));
    EXPECT_EQ(base, e->GetRowColor(99)) << "rows past the last";
    e->SetSelection(QPoint(0, 6), 3);
    EXPECT_EQ(base, e->GetRowColor(6)) << "no cursor row colour while something is selected";
    e->ClearSelection();
    // With the trace selection shown, the cursor's row takes the backtrace colour in place of the
    // normal cursor colour.
    e->SetTraceSelectionShown(true);
    EXPECT_EQ(GetColor(COLOR_PC_BACKTRACE).rgb(), e->GetRowColor(6));
    e->SetTraceSelectionShown(false);

    // The PC on the third instruction of line 2, directly after the second.
    e->RequestLineExpansion(CSrcLoc(7, 2, 0));
    e->RequestLineExpansion(CSrcLoc(7, 4, 0));
    ASSERT_EQ(14, e->GetRowCount());
    e->HighlightSrcLine(CSrcLoc(7, 2, 0), GetColor(COLOR_PC_ACTIVE));
    e->HighlightAddr(0x104, GetColor(COLOR_PC_ACTIVE));
    // 0x104 follows 0x102 without a gap, so the PC is inside a run of the line that began earlier.
    // The source row steps back to the inactive colour and the instruction row keeps the active
    // one.
    EXPECT_EQ(pcInactive, e->GetRowColor(1)) << "entered in its middle: the quieter colour";
    EXPECT_EQ(pcActive, e->GetRowColor(4));
    EXPECT_EQ(GetColor(COLOR_INLINE_ASM_BACKG).rgb(), e->GetRowColor(2));
    // Line 4's third instruction lies past a gap: the line is entered again.
    e->ClearHighlights(QColor());
    // 0x300 does not follow on from 0x202, so it starts a new run and the source row keeps the
    // active colour.
    e->HighlightSrcLine(CSrcLoc(7, 4, 0), GetColor(COLOR_PC_ACTIVE));
    e->HighlightAddr(0x300, GetColor(COLOR_PC_ACTIVE));
    EXPECT_EQ(pcActive, e->GetRowColor(6));
    EXPECT_EQ(GetColor(COLOR_INLINE_ASM_BACKG).rgb(), e->GetRowColor(7));
    EXPECT_EQ(pcActive, e->GetRowColor(9));
    // A call-site line entered in its middle shows the inactive call-site colour.
    e->ClearHighlights(QColor());
    e->HighlightSrcLine(CSrcLoc(7, 4, 0), GetColor(COLOR_CALL_SITE_ACTIVE));
    // 0x202 directly follows 0x200, so this is the middle of a run, as with 0x104 above.
    e->HighlightAddr(0x202, GetColor(COLOR_CALL_SITE_ACTIVE));
    EXPECT_EQ(GetColor(COLOR_CALL_SITE_INACTIVE).rgb(), e->GetRowColor(6));
    // The cursor on an instruction row of the odd address group: darker.
    e->ClearHighlights(QColor());
    e->SetCursorTextPos(QPoint(0, 9));
    // The gap before 0x300 starts a second address group, number 1. Odd groups have an alternate
    // background, and the cursor colour is darkened on them to match.
    ASSERT_EQ(1, e->GetLine(9).AddrGroup);
    EXPECT_EQ(GetColor(COLOR_HIGHLIGHT_LIGHT).darker(110).rgb(), e->GetRowColor(9));
    // With the cursor moved away, the row shows the group's own background.
    e->SetCursorTextPos(QPoint(0, 0));
    EXPECT_EQ(GetColor(COLOR_INLINE_ASM_BACKG_ALTERNATE).rgb(), e->GetRowColor(9));
    // The cursor placed on the PC row by the PC keeps the PC colour.
    e->HighlightSrcLine(CSrcLoc(7, 2, 0), GetColor(COLOR_PC_ACTIVE));
    // The cursor colour normally wins over a highlight on the same row. The flag set below turns
    // this round while the cursor stands where the PC is.
    e->SetPCLoc(CSrcLoc(7, 2, 0));
    e->SetPCAddr(0x100);
    e->SetCursorTextPos(QPoint(0, 1));
    e->SetCursorPlacedByPC(true);
    EXPECT_EQ(pcActive, e->GetRowColor(1));
    e->SetCursorPlacedByPC(false);
    EXPECT_EQ(cursorRow, e->GetRowColor(1));
}

TEST(SourceEditor, PaintsRowColoursTextAndCursor)
{
    EditorHost host(10);
    host.Show(QStringLiteral("int main(void)\n{\n    return 0; // done\n}"), QStringLiteral("/src/main.c"));
    CSourceEditor *e = host.Editor();
    e->HighlightSrcLine(CSrcLoc(0, 3, 0), GetColor(COLOR_PC_ACTIVE));
    e->SetCursorTextPos(QPoint(2, 0));
    QImage image = host.Grab();
    const int h = host.H();
    // Two pixels from the right edge no text of these short rows is in the way, so the pixel there
    // is plain background.
    const int right = host.Canvas()->width() - 2;
    EXPECT_EQ(GetColor(COLOR_PC_ACTIVE).rgb() & 0xFFFFFF, image.pixel(right, 2 * h + h / 2) & 0xFFFFFF)
        << "the PC line's background";
    EXPECT_EQ(GetColor(COLOR_HIGHLIGHT_LIGHT).rgb() & 0xFFFFFF, image.pixel(right, h / 2) & 0xFFFFFF)
        << "the cursor row";
    EXPECT_EQ(GetBaseColor().rgb() & 0xFFFFFF, image.pixel(right, h + h / 2) & 0xFFFFFF);
    // Keyword, comment and plain text come in their own colours.
    bool keyword = false;
    bool comment = false;
    // Smoothed glyph edges are blends of text and background, so no fixed pixel is sure to have
    // the pure colour. One exact match within the first three rows is enough.
    const QRgb keywordColor = GetSyntaxColor(HL_KEYWORD).rgb() & 0xFFFFFF;
    const QRgb commentColor = GetSyntaxColor(HL_COMMENT).rgb() & 0xFFFFFF;
    for (int y = 0; y < 3 * h; ++y)
        for (int x = e->GetTextLeft(); x < e->GetTextLeft() + 40 * host.W() && x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            keyword = keyword || p == keywordColor;
            comment = comment || p == commentColor;
        }
    EXPECT_TRUE(keyword);
    EXPECT_TRUE(comment);
    // The blinking cursor: a black line at its column while the phase is on.
    e->OnCursorBlinkTimerTimeout();
    const bool on = e->GetBlinkPhase();
    if (!on)
        e->OnCursorBlinkTimerTimeout();
    image = host.Grab();
    // The cursor was set to column 2 of row 0, so its line stands at the left edge of that
    // character cell.
    const int x = e->GetTextLeft() + 2 * host.W();
    EXPECT_EQ(0u, image.pixel(x, h / 2) & 0xFFFFFF);
}

// A paint asks the line information about the rows it shows (a row without
// code asks at every paint, and the expansion bar asks once whether a line
// has code of its own): all of it in one batch, so that the program database
// is waited for once per paint. The line numbers and the expansion bar show
// each row's colour, as the row does.
TEST(SourceEditor, APaintAsksInOneBatchAndItsGutterShowsTheRowColours)
{
    PrefScope prefs;
    prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs.Set(PREF_LINE_NUMBER_FREQ, CSourceEditor::LINE_NUMBERS_ALL);
    EditorHost host(10);
    FakeProgram program({{2, {0x100, 0x102}}, {4, {0x200}}});
    host.Show(Lines(8));
    CSourceEditor *e = host.Editor();
    e->SetLineNumbersShown(true);
    e->HighlightSrcLine(CSrcLoc(7, 2, 0), GetColor(COLOR_PC_ACTIVE));
    e->SetCursorTextPos(QPoint(0, 5));
    ASSERT_TRUE(e->HasFocus());
    const int h = host.H();
    const int bar = e->GetTextLeft() - h - 2;   // the expansion bar's left edge
    // Two rounds are needed because the first paint also asks what is asked only once per line.
    // The second shows that the later questions still come in one batch.
    for (const char *paint : {"the first paint", "a paint again"}) {
        SCOPED_TRACE(paint);
        program.AskedInBatch = program.AskedOutsideBatch = program.Batches = 0;
        const QImage image = host.Grab();
        EXPECT_EQ(0, program.AskedOutsideBatch);
        EXPECT_GT(program.AskedInBatch, 0) << "the rows without code ask at every paint";
        EXPECT_EQ(1, program.Batches);
        // The PC line, a line without code, the cursor's row.
        for (int row : {1, 2, 5}) {
            const QRgb color = e->GetRowColor(row) & 0xFFFFFF;
            EXPECT_EQ(color, image.pixel(0, row * h) & 0xFFFFFF) << "line number of row " << row;
            EXPECT_EQ(color, image.pixel(bar, row * h) & 0xFFFFFF) << "expansion bar of row " << row;
        }
    }
    // These fix the three colours one by one. The loop above only compares the painting with
    // GetRowColor and would also pass if all rows had one colour.
    EXPECT_EQ(GetColor(COLOR_PC_ACTIVE).rgb(), e->GetRowColor(1));
    EXPECT_EQ(GetColor(COLOR_HIGHLIGHT_LIGHT).rgb(), e->GetRowColor(5));
    EXPECT_EQ(GetBaseColor().rgb(), e->GetRowColor(2));
}

TEST(SourceEditor, LineNumbersByFrequency)
{
    struct Case {
        const char *name;
        int freq;
        QList<int> lines;   // the lines that show a number, cursor on line 7
    } cases[] = {
        {"every 5 lines and the cursor line", CSourceEditor::LINE_NUMBERS_EVERY_5, {5, 7, 10, 15}},
        {"every 10 lines and the cursor line", CSourceEditor::LINE_NUMBERS_EVERY_10, {7, 10}},
        {"the cursor line only", CSourceEditor::LINE_NUMBERS_CURRENT, {7}},
        {"all lines", CSourceEditor::LINE_NUMBERS_ALL,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrefScope prefs;
        prefs.Set(PREF_LINE_NUMBER_FREQ, c.freq);
        // Without the bar the line numbers are the only thing painted in the cell that is
        // searched.
        prefs.Set(PREF_SHOW_EXPANSION_BAR, 0);
        EditorHost host(16);
        host.Show(Lines(16));
        CSourceEditor *e = host.Editor();
        e->SetLineNumbersShown(true);
        e->SetCursorTextPos(QPoint(0, 6));
        e->ClearSelection();
        host.Canvas()->clearFocus();   // the cursor row keeps the plain background
        const QImage image = host.Grab();
        // The number column is its digits plus 4 pixels wide. The search ends there, so the text
        // beside it is not taken for a number.
        const int cellWidth = e->GetLineNumberWidth() + 4;
        QList<int> shown;
        for (int row = 0; row < 16; ++row)
            if (HasOtherPixel(image, QRect(0, row * host.H(), cellWidth, host.H()), GetBaseColor().rgb()))
                shown << row + 1;
        EXPECT_EQ(c.lines, shown);
    }
}

TEST(SourceEditor, CaretAndHitTestMatchThePaintedGlyphs)
{
    // Fractional character advances would move a glyph away from its column
    // the further right it stands; the code font rounds them.
    for (int points : {7, 8, 9, 10, 11, 13}) {
        SCOPED_TRACE(points);
        PrefScope prefs;
        prefs.Set(PREF_SHOW_EXPANSION_BAR, 0);
        EditorHost host(4, 1400, points);
        CSourceEditor *e = host.Editor();
        e->SetLineNumbersShown(false);
        host.Canvas()->clearFocus();
        // A small error per character adds up: one tenth of a pixel would put the glyph 12 pixels
        // off at column 120, more than a whole cell at these sizes.
        const int column = 120;
        host.Show(QString(column, QLatin1Char(' ')) + QStringLiteral("|"));
        const QImage image = host.Grab();
        const int w = host.W();
        int left = -1;
        int right = -1;
        // The bar is the only character that is not a space, so the dark pixels of the first row
        // give the glyph's left and right edges. A painted cursor would count as well, which is
        // why the focus is cleared before.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < host.H(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
        ASSERT_GE(left, 0) << "the bar glyph was painted";
        const int cellLeft = e->GetTextLeft() + column * w;
        // The whole glyph must lie within the cell that the layout computes for column 120, from
        // its left edge up to but not including the next cell.
        EXPECT_GE(left, cellLeft);
        EXPECT_LT(right, cellLeft + w);
        EXPECT_EQ(column, e->GetTextPosAt(QPoint(cellLeft, 1)).x()) << "the hit test finds the painted column";
    }
}
