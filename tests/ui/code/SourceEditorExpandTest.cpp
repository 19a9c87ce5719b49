// Line expansion in the source editor: instruction rows, their texts, the cursor, remembered lines and notices.
#include "EditorTestUtil.h"

#include "foundation/Format.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace EditorTest;

TEST(SourceEditorExpand, InstructionRowsGroupAddressesAndFollowTheCursor)
{
    EditorHost host(30);
    FakeProgram program({{4, {0x100, 0x102, 0x104, 0x200}}, {6, {0x300}}});
    host.Show(Lines(20));
    CSourceEditor *e = host.Editor();
    e->SetCursorTextPos(QPoint(2, 10));

    e->RequestLineExpansion(CSrcLoc(7, 4, 0));
    ASSERT_EQ(24, e->GetRowCount());
    EXPECT_TRUE(e->GetLine(3).Expanded);
    EXPECT_EQ(4, e->GetLine(3).InstRows);
    EXPECT_EQ((QList<U32>{0x100, 0x102, 0x104, 0x200}), e->GetLine(3).ExpansionAddrs);
    const int groups[] = {0, 0, 0, 1};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(groups[j], e->GetLine(4 + j).AddrGroup) << j;
    EXPECT_EQ(0x200, e->GetLineEndAddr(3)) << "the last address of the expanded line";
    EXPECT_EQ(QPoint(2, 14), e->GetCursorTextPos()) << "rows inserted above the cursor push it down";

    e->CollapseLine(CSrcLoc(7, 4, 0), true);
    EXPECT_EQ(20, e->GetRowCount());
    // The four removed rows lay above the cursor, so it moves from row 14 back to row 10, on the
    // text it started from.
    EXPECT_EQ(QPoint(2, 10), e->GetCursorTextPos());

    e->RequestLineExpansion(CSrcLoc(7, 4, 0));
    e->SetCursorTextPos(QPoint(1, 5));   // the second instruction row
    // The cursor's row 5 is one of the rows 4 to 7 that disappear here, so subtracting the removed
    // count would take it above the line it belongs to.
    e->CollapseRow(3);
    EXPECT_EQ(3, e->GetCursorTextPos().y()) << "a cursor inside the removed rows lands on the line";
}

TEST(SourceEditorExpand, NoticesOfExpandingAndCollapsing)
{
    EditorHost host;
    FakeProgram program({{2, {0x100}}, {3, {0x104}}, {5, {0x110, 0x112}}});
    host.Show(Lines(6));
    CSourceEditor *e = host.Editor();
    QSignalSpy toggled(e, &CSourceEditor::LineExpansionStateToggled);
    QSignalSpy requested(e, &CSourceEditor::LineExpansionRequested);

    e->RequestLineExpansion(CSrcLoc(7, 5, 0));
    ASSERT_EQ(1, toggled.count());
    // Taking the notice out empties the spy, so each later count starts from zero again.
    EXPECT_EQ(5, toggled.takeFirst().first().toInt()) << "one line: its number";
    e->RequestLinesExpansion({CSrcLoc(7, 2, 0), CSrcLoc(7, 3, 0)});
    ASSERT_EQ(1, toggled.count());
    EXPECT_EQ(-1, toggled.takeFirst().first().toInt()) << "several lines: -1";
    // Requests have been counted since the start of the test, so the total is noted first and must
    // stay the same after the empty list.
    const int requests = requested.count();
    e->RequestLinesExpansion({});
    EXPECT_EQ(requests, requested.count()) << "an empty list asks for nothing";
    EXPECT_TRUE(e->GetPendingExpansionAddrs().isEmpty());
    EXPECT_FALSE(e->IsAllExpanded()) << "lines not asked yet count as lines with code";
    e->OnActionExpandAllTriggered();   // asks every line
    EXPECT_TRUE(e->IsAllExpanded());

    e->CollapseRow(0);
    // The spy was last emptied before expand-all, so this zero also shows that expand-all sent no
    // notice when it found nothing new to open.
    EXPECT_EQ(0, toggled.count()) << "a line without code is not collapsed";
    e->CollapseRow(1);
    ASSERT_EQ(1, toggled.count());
    EXPECT_EQ(2, toggled.takeFirst().first().toInt());
    EXPECT_FALSE(e->IsAllExpanded());
    EXPECT_FALSE(e->IsAllCollapsed());
}

TEST(SourceEditorExpand, RememberedLinesComeBackWhenTheDocumentIsShownAgain)
{
    EditorHost host;
    FakeProgram program({{2, {0x100}}, {4, {0x104, 0x106}}});
    host.Show(Lines(5));
    CSourceEditor *e = host.Editor();
    e->OnActionExpandAllTriggered();
    EXPECT_EQ(8, e->GetRowCount());
    EXPECT_EQ((QList<CSrcLoc>{CSrcLoc(7, 2, 0), CSrcLoc(7, 4, 0)}), e->GetExpandedLines());

    // With false the rows go away but the lines stay remembered. Showing another document and
    // coming back must then open both lines again, giving 8 rows.
    e->CollapseAllLines(false);
    EXPECT_EQ(5, e->GetRowCount());
    host.Show(QStringLiteral("other\ntext"), QStringLiteral("/src/other.c"));
    host.Show(Lines(5));
    EXPECT_EQ(8, e->GetRowCount()) << "collapsed without forgetting: expanded again when shown";

    e->OnActionCollapseAllTriggered();
    host.Show(Lines(5));
    EXPECT_EQ(5, e->GetRowCount()) << "the collapse-all slot forgets the lines";
    EXPECT_TRUE(e->IsAllCollapsed());
}

TEST(SourceEditorExpand, InstructionTextsLineUpTheirComments)
{
    PrefScope prefs;
    prefs.Set(PREF_SHOW_ENCODINGS_ASM, 0);
    // This setting splits an address into two groups, "0800 0124" instead of "08000124". It
    // changes the expected row texts, so the test sets it explicitly.
    Util::SetShowHexBlocks(true);
    EditorHost host;
    FakeProgram program({{1, {0x8000124, 0x8000128}}});
    program.Texts.insert(0x8000124, QStringLiteral("ldr r0, [pc, #16]; 0x8000138"));
    program.Texts.insert(0x8000128, QStringLiteral("bl 0x8000200 <a_function_with_a_long_name> ; call"));
    host.Show(Lines(2));
    CSourceEditor *e = host.Editor();
    e->RequestLineExpansion(CSrcLoc(7, 1, 0));
    const QString first = e->Document().RowText(1).toString();
    const QString second = e->Document().RowText(2).toString();
    // The comment moves to column 40 of the instruction text, not of the row: the address and its
    // blanks come before that count. "ldr r0, [pc, #16]" is 17 characters long, hence 40 - 17 = 23
    // blanks.
    EXPECT_EQ(QStringLiteral("0800 0124  ldr r0, [pc, #16]") + QString(40 - 17, QLatin1Char(' ')) + QStringLiteral("; 0x8000138"),
              first) << "a ';' at 17 gets 23 blanks";
    // Here the ';' stands at column 43 and cannot be moved back to 40. One blank is added to the
    // one already in the text, so two appear.
    EXPECT_EQ(QStringLiteral("0800 0128  bl 0x8000200 <a_function_with_a_long_name>  ; call"), second)
        << "a ';' past column 40 gets one blank";

    prefs.Set(PREF_SHOW_ENCODINGS_ASM, 1);
    Util::SetShowHexBlocks(false);
    // The line is closed and opened again so that its row texts are built with the two settings
    // changed above.
    e->CollapseAllLines(true);
    e->RequestLineExpansion(CSrcLoc(7, 1, 0));
    EXPECT_TRUE(e->Document().RowText(1).startsWith(QStringLiteral("08000124   00 BF      ldr r0")))
        << e->Document().RowText(1).toString().toStdString();
    // Set back by hand, since the value would otherwise stay off for tests that run later in the
    // same process.
    Util::SetShowHexBlocks(true);
}

TEST(SourceEditorExpand, EncodingsAreWrittenAsTheArchitecturesWriteThem)
{
    struct Case {
        std::vector<U8> bytes;   // in memory order
        // When set, the code is written as 16-bit units in memory order, each with its high byte
        // first: ff f7 ea ff becomes "f7ff ffea". When not set, the bytes form one little-endian
        // number, so 33 07 f7 00 becomes "00f70733". One or three bytes do not divide into
        // halfwords and are written as one number even with the flag set.
        bool parcels;
        const char *text;
    };
    const Case cases[] = {
        {{0x7b, 0x68}, true, "687b"},                   // Thumb, 16 bits
        {{0xff, 0xf7, 0xea, 0xff}, true, "f7ff ffea"},  // Thumb, 32 bits: first halfword first
        {{0x33, 0x07, 0xf7, 0x00}, false, "00f70733"},  // RISC-V: one number
        {{0x85, 0x07}, false, "0785"},                  // RISC-V compressed
        {{0xbf}, true, "bf"},                           // no whole halfword: the byte
        {{0x01, 0x02, 0x03}, true, "030201"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLatin1String(c.text), SourceCodeInfo::FormatEncoding(c.bytes.data(), U32(c.bytes.size()), c.parcels))
            << c.text;
}
