// The source editor's keyboard and mouse: navigation, Shift and Alt selection, word jumps, clicks, drags and the menu.
#include "EditorTestUtil.h"

#include "ui/framework/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace EditorTest;

namespace {

// The rows are 39, 6, 33 and 3 characters long. A short row between two long ones lets the tests
// see whether the cursor returns to its earlier column, and the missing final line feed makes
// "end" the last row.
const QString kText = QStringLiteral("int long_name = 20; // a long first row\n"
                                     "x = 1;\n"
                                     "    another long row of text here\n"
                                     "end");

// The modifiers default to none, so a plain key in the tables needs just its key code.
struct KeyPress {
    int Key;
    Qt::KeyboardModifiers Mods = Qt::NoModifier;
};

} // namespace

TEST(SourceEditorKeys, NavigationAndShiftSelection)
{
    // The cases run from a cursor position through a list of keys to the expected cursor and
    // selection. From (20, 0) one Down is clamped to column 6 on the short row, and a second Down
    // reaches (20, 2), because the wanted column is kept apart from the actual one.
    struct Case {
        const char *name;
        QPoint start;
        QList<KeyPress> keys;
        QPoint cursor;
        QPoint selStart;   // (-1, -1): no selection
        QPoint selEnd;
    } cases[] = {
        {"down to a short row clamps, the next down returns to the column", {20, 0}, {{Qt::Key_Down}}, {6, 1},
         {-1, -1}, {-1, -1}},
        {"preferred column survives the short row", {20, 0}, {{Qt::Key_Down}, {Qt::Key_Down}}, {20, 2}, {-1, -1},
         {-1, -1}},
        {"right at a row's end goes to the next row", {6, 1}, {{Qt::Key_Right}}, {0, 2}, {-1, -1}, {-1, -1}},
        {"right at the end of the last row stays", {3, 3}, {{Qt::Key_Right}}, {3, 3}, {-1, -1}, {-1, -1}},
        {"left at the start of the text stays", {0, 0}, {{Qt::Key_Left}}, {0, 0}, {-1, -1}, {-1, -1}},
        {"left at a row's start goes to the end of the row above", {0, 2}, {{Qt::Key_Left}}, {6, 1}, {-1, -1},
         {-1, -1}},
        {"up on the first row stays", {4, 0}, {{Qt::Key_Up}}, {4, 0}, {-1, -1}, {-1, -1}},
        {"down on the last row stays", {1, 3}, {{Qt::Key_Down}}, {1, 3}, {-1, -1}, {-1, -1}},
        {"ctrl+up and ctrl+down do not move", {4, 1}, {{Qt::Key_Up, Qt::ControlModifier}, {Qt::Key_Down, Qt::ControlModifier}},
         {4, 1}, {-1, -1}, {-1, -1}},
        {"end and home", {5, 2}, {{Qt::Key_End}}, {33, 2}, {-1, -1}, {-1, -1}},
        {"home", {5, 2}, {{Qt::Key_Home}}, {0, 2}, {-1, -1}, {-1, -1}},
        {"ctrl+end", {5, 0}, {{Qt::Key_End, Qt::ControlModifier}}, {3, 3}, {-1, -1}, {-1, -1}},
        {"ctrl+home", {5, 2}, {{Qt::Key_Home, Qt::ControlModifier}}, {0, 0}, {-1, -1}, {-1, -1}},
        {"shift+right three times selects three characters", {2, 0},
         {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}},
         {5, 0}, {2, 0}, {5, 0}},
        {"a move without shift drops the selection", {2, 0},
         {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left}}, {3, 0}, {-1, -1},
         {-1, -1}},
        {"shift+down", {3, 0}, {{Qt::Key_Down, Qt::ShiftModifier}}, {3, 1}, {3, 0}, {3, 1}},
        {"shift+end", {3, 1}, {{Qt::Key_End, Qt::ShiftModifier}}, {6, 1}, {3, 1}, {6, 1}},
        {"page down moves by the page step", {2, 0}, {{Qt::Key_PageDown}}, {2, 2}, {-1, -1}, {-1, -1}},
        {"page up stops at the first row", {2, 3}, {{Qt::Key_PageUp}}, {2, 1}, {-1, -1}, {-1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorHost host(3);   // a page step of two rows
        host.Show(kText);
        CSourceEditor *e = host.Editor();
        host.Grab();
        e->SetCursorTextPos(c.start);
        for (const KeyPress &k : c.keys)
            host.Key(k.Key, k.Mods);
        EXPECT_EQ(c.cursor, e->GetCursorTextPos());
        // A negative column marks a case without a selection. Such cases check emptiness and not
        // the points, so the selection's start and end are free to hold other values.
        if (c.selStart.x() < 0) {
            EXPECT_TRUE(e->GetSelection().IsEmpty());
        } else {
            // The raw points are compared, not the sorted ones: the start is where the cursor
            // stood when Shift was first used, and the end follows the cursor.
            EXPECT_EQ(c.selStart, e->GetSelection().Start);
            EXPECT_EQ(c.selEnd, e->GetSelection().End);
            EXPECT_FALSE(e->GetSelection().Block);
        }
        // The blink check leaves out the paging cases. It does include keys that leave the cursor
        // where it was, such as Up on the first row, so the phase must be on after those as well.
        if (c.keys.first().Key != Qt::Key_PageDown && c.keys.first().Key != Qt::Key_PageUp) {
            EXPECT_TRUE(e->GetBlinkPhase()) << "a moved cursor shows at once";
        }
    }
}

TEST(SourceEditorKeys, WordJumps)
{
    // In "foo bar_baz  qux" the words start at columns 0, 4 and 13. Ctrl+Right passes a word and
    // then its blanks, so from 4 it stops at 13, the start of the next word. Ctrl+Left passes a
    // word and then the blanks before it, so from 16 it stops at 11, the end of the previous word.
    // From the start of a row it goes to column 0 of the row above, where a plain Left goes to
    // that row's end.
    struct Case {
        const char *name;
        QPoint start;
        int key;
        QPoint end;
    } cases[] = {
        {"right over a word and its blanks", {0, 0}, Qt::Key_Right, {4, 0}},
        {"right over an identifier with an underscore", {4, 0}, Qt::Key_Right, {13, 0}},
        {"right stops at the row's end", {13, 0}, Qt::Key_Right, {16, 0}},
        {"right at the row's end goes to the next row", {16, 0}, Qt::Key_Right, {0, 1}},
        {"right in the last word of the text goes to its end", {1, 1}, Qt::Key_Right, {4, 1}},
        {"left stops after the blanks before a word", {16, 0}, Qt::Key_Left, {11, 0}},
        {"left again", {11, 0}, Qt::Key_Left, {3, 0}},
        {"left reaches the row's start", {3, 0}, Qt::Key_Left, {0, 0}},
        {"left at a row's start goes to the row above", {0, 1}, Qt::Key_Left, {0, 0}},
        {"left inside the first word of a row", {2, 1}, Qt::Key_Left, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case keeps the cursor and selection of one jump out of the next.
        EditorHost host;
        host.Show(QStringLiteral("foo bar_baz  qux\nnext"));
        host.Editor()->SetCursorTextPos(c.start);
        host.Key(c.key, Qt::ControlModifier);
        EXPECT_EQ(c.end, host.Editor()->GetCursorTextPos());
    }
}

TEST(SourceEditorKeys, SelectAllCopyAndKeysThatAreNotHandled)
{
    EditorHost host;
    host.Show(kText);
    CSourceEditor *e = host.Editor();
    e->SetCursorTextPos(QPoint(1, 1));
    // The marker text separates "left alone" from "emptied": without it, a copy that wrote an
    // empty string could go unnoticed.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    host.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("kept"), QApplication::clipboard()->text()) << "ctrl+c without selection changes nothing";
    host.Key(Qt::Key_A, Qt::ControlModifier);
    host.Key(Qt::Key_C, Qt::ControlModifier);
    // The added line feed comes from select-all, which ends on the row after the last one and so
    // includes a break after "end".
    EXPECT_EQ(kText + QStringLiteral("\n"), QApplication::clipboard()->text());

    // The event goes straight to the handler, because the test needs its return value, which tells
    // whether the key was taken.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    {
        // The inner block limits the lifetime of the preference scope to the refused key, so the
        // focus check below runs outside it.
        PrefScope prefs;
        prefs.Set(PREF_RESTRICT_SRC_EDIT, 2);
        EXPECT_FALSE(e->OnKeyPressed(&letter)) << "an editing key refused by the restriction goes on to other handlers";
        EXPECT_EQ(kText, e->Document().Text());
    }
    // Without focus Qt would not deliver a key to this widget, so the event is handed over
    // directly. The handler itself has to refuse it: it returns false and the cursor stays at (0,
    // 0).
    host.Canvas()->clearFocus();
    e->SetCursorTextPos(QPoint(0, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(e->OnKeyPressed(&down)) << "no keys without the focus";
    EXPECT_EQ(QPoint(0, 0), e->GetCursorTextPos());
}

TEST(SourceEditorKeys, TheFirstKeyWithoutCursorStartsAtThePc)
{
    EditorHost host;
    FakeProgram program({{3, {0x100}}});
    host.Show(kText);
    CSourceEditor *e = host.Editor();
    // The reset, followed by showing the text again, leaves the editor with no cursor, which reads
    // as row -1. That is the state this test needs before the first key.
    e->Reset();
    host.Show(kText);
    ASSERT_EQ(-1, e->GetCursorTextPos().y());
    e->SetPCLoc(CSrcLoc(7, 3, 0));
    host.Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(QPoint(0, 2), e->GetSelection().Start) << "the selection starts on the PC row";
    EXPECT_EQ(QPoint(0, 3), e->GetCursorTextPos());
}

TEST(SourceEditorMouse, ClicksDragsAndDoubleClicks)
{
    EditorHost host;
    host.Show(kText);
    CSourceEditor *e = host.Editor();
    QSignalSpy selected(e, &CSourceEditor::TextSelectionChanged);

    // A press at the text's start and a drag: a stream selection.
    host.Press(host.PointOf(QPoint(0, 0)) - QPoint(host.W() / 2, 0));
    host.Move(host.PointOf(QPoint(4, 1)) - QPoint(host.W() / 2, 0));
    host.Release(host.PointOf(QPoint(4, 1)));
    EXPECT_EQ(QPoint(0, 0), e->GetSelection().Start);
    EXPECT_EQ(QPoint(4, 1), e->GetSelection().End);
    // The press, the move and the release together give one notice. The spy is not cleared
    // afterwards, so the later check for 1 means that no further notice came.
    EXPECT_EQ(1, selected.count());

    // A press in the line-number area drops it and puts the cursor at column 0.
    host.Press(QPoint(1, host.H() * 2 + 2));
    // Checked before the release, so it is the press itself that drops the selection. The point
    // lies two row heights down, which is row 2.
    EXPECT_TRUE(e->GetSelection().IsEmpty());
    EXPECT_EQ(QPoint(0, 2), e->GetCursorTextPos());
    host.Release(QPoint(1, host.H() * 2 + 2));
    EXPECT_EQ(1, selected.count()) << "nothing selected, no notice";

    // Alt at the press: a rectangle, copied column by column.
    host.Press(host.PointOf(QPoint(1, 0)) - QPoint(host.W() / 2, 0), Qt::LeftButton, Qt::AltModifier);
    // Alt is passed with the press and not with the move, so the kind of selection is settled at
    // the press and kept for the rest of the drag.
    host.Move(host.PointOf(QPoint(4, 2)) - QPoint(host.W() / 2, 0));
    host.Release(host.PointOf(QPoint(4, 2)));
    EXPECT_TRUE(e->GetSelection().Block);
    // Columns 1 to 3 of the first three rows: "nt " from "int", " = " from "x = 1;" and three
    // blanks from the indented row.
    EXPECT_EQ(QStringLiteral("nt \n = \n   "), e->GetSelectedText());

    // Shift extends a stream selection to the press.
    e->SetCursorTextPos(QPoint(2, 0));
    // The plain click sets the anchor at column 2 and ends the rectangle from the step before. The
    // Shift press at column 6 then extends from that anchor over columns 2 to 5, which hold "t
    // lo".
    host.Press(host.PointOf(QPoint(2, 0)) - QPoint(host.W() / 2, 0));
    host.Release(host.PointOf(QPoint(2, 0)));
    host.Press(host.PointOf(QPoint(6, 0)) - QPoint(host.W() / 2, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(QStringLiteral("t lo"), e->GetSelectedText());

    // A double click selects the identifier under it and ends there.
    host.DoubleClick(host.PointOf(QPoint(7, 0)));
    EXPECT_EQ(QStringLiteral("long_name"), e->GetSelectedText());
    EXPECT_EQ(QPoint(13, 0), e->GetCursorTextPos());
}

TEST(SourceEditorMouse, ExpansionBarClicksAndCursorShape)
{
    PrefScope prefs;
    prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    EditorHost host;
    FakeProgram program({{2, {0x100, 0x104}}});
    host.Show(kText);
    CSourceEditor *e = host.Editor();
    // The point is taken while the line is closed and used again later. Row 1 stays where it is
    // when its instruction rows appear below it, so the point remains valid.
    const QPoint box = e->GetExpandBoxRect(1, true).center();
    ASSERT_TRUE(e->IsInExpansionBar(box));
    EXPECT_FALSE(e->IsInExpansionBar(host.PointOf(QPoint(0, 1))));

    host.Press(box);
    host.Release(box);
    EXPECT_TRUE(e->GetLine(1).Expanded);
    EXPECT_EQ(6, e->GetRowCount());
    host.DoubleClick(box);
    // The line was open before the double click: the first click closes it and the second opens it
    // again, so quick clicking loses no toggle.
    EXPECT_TRUE(e->GetLine(1).Expanded) << "a double click acts as two clicks";
    // There is no release after this press, so the box acts when the button goes down.
    host.Press(e->GetExpandBoxRect(1, true).center());
    EXPECT_FALSE(e->GetLine(1).Expanded);
    EXPECT_EQ(4, e->GetRowCount());
    host.Press(e->GetExpandBoxRect(0, true).center());
    EXPECT_EQ(4, e->GetRowCount()) << "a line without code of its own has no box";

    // Moves without a button test the pointer shape: an arrow over the bar and a text cursor over
    // the text.
    host.Move(box, Qt::NoButton);
    EXPECT_EQ(Qt::ArrowCursor, host.Canvas()->cursor().shape());
    host.Move(host.PointOf(QPoint(3, 1)), Qt::NoButton);
    EXPECT_EQ(Qt::IBeamCursor, host.Canvas()->cursor().shape());
}

TEST(SourceEditorMouse, RightPressWheelAndContextMenu)
{
    PrefScope prefs;
    prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    EditorHost host(5);
    // The text needs far more rows than the view shows; otherwise the scroll bar would have no
    // range and the wheel check could not pass.
    host.Show(Lines(50));
    CSourceEditor *e = host.Editor();
    host.Grab();
    QSignalSpy menu(e, &CSourceEditor::CustomContextMenuRequested);
    const QPoint point = host.PointOf(QPoint(2, 1));
    host.Press(point, Qt::RightButton);
    // The request is sent on the press, as no release has followed, and it carries the position of
    // the press unchanged.
    ASSERT_EQ(1, menu.count());
    EXPECT_EQ(point, menu.first().first().toPoint());

    // In Qt an angle delta of 120 is one notch of a common mouse wheel, and a negative value turns
    // it towards the user, which moves the view down from row 0.
    QWheelEvent wheel(QPointF(10, 10), QPointF(e->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host.Canvas(), &wheel);
    EXPECT_GT(host.VBar()->value(), 0) << "the wheel scrolls the rows";

    // The caller owns the menu it gets back, so the test holds it in a unique_ptr. The point
    // decides which menu is built: one over the text gives the editing actions, one in the
    // expansion bar gives the expand and collapse actions.
    std::unique_ptr<CPopupMenu> text(e->CreateContextMenu(point));
    // A file's document may be edited here: Cut and Paste stand around Copy.
    ASSERT_EQ(3, text->actions().size());
    EXPECT_EQ(QStringLiteral("Cut"), text->actions()[0]->text());
    EXPECT_EQ(QStringLiteral("Paste"), text->actions()[2]->text());
    QAction *copy = text->actions()[1];
    EXPECT_EQ(QStringLiteral("Copy"), copy->text());
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+C")), copy->shortcut());
    EXPECT_FALSE(copy->icon().isNull());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger();
    // This differs from Ctrl+C, which leaves the clipboard alone when nothing is selected. The
    // menu action replaces "before" with an empty text.
    EXPECT_EQ(QString(), QApplication::clipboard()->text()) << "the menu copies also an empty selection";

    std::unique_ptr<CPopupMenu> bar(e->CreateContextMenu(QPoint(e->GetExpandBoxRect(0, true).center())));
    QStringList texts;
    for (QAction *a : bar->actions())
        texts << a->text();
    // The exact list is compared, so the bar's menu holds these two actions in this order and none
    // of the editing ones.
    EXPECT_EQ((QStringList{QStringLiteral("Expand All"), QStringLiteral("Collapse All")}), texts);
}
