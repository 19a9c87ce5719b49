// The program's tooltip: layout, delays, suppression and placement.
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/WallClock.h"

#include "foundation/SysVar.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the single shared tooltip through its requests and checks its size, its place and when it
// ignores a request. The tooltip, the preference that switches it on and the wall clock outlive a
// test, so the fixture hides the tooltip and sets the other two before each one. Suppression is
// measured on a clock that moves only when a test adds to it, while show delays run on real timers
// and are waited for in the event loop.
qint64 g_now = 1000000;
qint64 FakeClock() { return g_now; }

// The one tooltip, hidden and empty, with tooltips switched on and a clock
// the test moves.
class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWallClock(FakeClock);
        SysVar::SetValue(&SysVars[PREF_SHOW_TOOLTIPS], 1, false);
        tip = CToolTip::_GetSingleton();
        tip->Hide();
        // Hiding goes through the event loop, so a request left by an earlier test has to be
        // finished before this one starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible() && !tip->IsRequestPending(); }));
        g_now += 100000;  // past any suppression of an earlier test
    }
    void TearDown() override
    {
        tip->Hide();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }));
        SetWallClock(nullptr);
    }
    // Even with delay 0 the tooltip appears only after events are processed. A failed assertion
    // here ends just this helper, not the calling test.
    void ShowNow(const QPoint &pos)
    {
        tip->ShowAt(pos, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible() && !tip->IsRequestPending(); }));
    }
    int LineSpacing() const { return QFontMetrics(GetFont(FONT_APP)).lineSpacing(); }

    CToolTip *tip = nullptr;
};

} // namespace

TEST_F(ToolTipTest, HeightsOfTitleAndRows)
{
    const int ls = LineSpacing();
    struct Case { const char *name; QString title; QStringList labels; int height; };
    // A title alone adds 8 pixels to its lines, rows alone add 4, and a title with rows adds 7
    // between them and 4 below. With a line spacing of 15 the three heights are 23, 34 and 30 + 7
    // + 15 + 4 = 56.
    const Case cases[] = {
        {"one title line", QStringLiteral("Title"), {}, ls + 8},
        {"rows without title start at the top", QString(), {QStringLiteral("a"), QStringLiteral("b")}, 2 * ls + 4},
        {"two title lines and a row", QStringLiteral("one\ntwo"), {QStringLiteral("x")}, 2 * ls + 7 + ls + 4},
    };
    int x = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tip->SetRawText(c.title);
        tip->SetRows(c.labels, {});
        // Shown still with the case before's rows (two, then one): a paint
        // before it is shown again reads only the rows there are.
        tip->repaint();
        // Each case shows the tooltip 50 pixels further right, well beyond the small moves that a
        // visible tooltip ignores.
        ShowNow(QPoint(x += 50, 100));
        EXPECT_EQ(c.height, tip->height());
        EXPECT_EQ(tip->size(), tip->sizeHint());
    }
}

TEST_F(ToolTipTest, RowsTakeMissingValuesAsEmptyAndTextIsWrapped)
{
    // Three labels but two values: the Address row has no value and must still take up a line.
    tip->SetRows({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Address")}, {QStringLiteral("x"), QStringLiteral("int")});
    tip->SetText(QStringLiteral("A sentence of about one hundred characters that the tooltip has to wrap into several lines for sure."));
    // About one hundred characters at no more than 46 to a line need three lines, so two line
    // breaks at least.
    EXPECT_GE(tip->GetText().count(QLatin1Char('\n')), 2);
    for (const QString &line : tip->GetText().split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 46);
    ShowNow(QPoint(200, 200));
    const int ls = LineSpacing();
    EXPECT_EQ(3 * ls + 7 + 3 * ls + 4, tip->height());
    // Width: the label column, a "W" and the value column, plus 12.
    const QFontMetrics fm(GetFont(FONT_APP));
    // Only a lower bound, because the wrapped title may be wider than the two columns.
    EXPECT_GE(tip->width(), fm.horizontalAdvance(QStringLiteral("Address")) + fm.horizontalAdvance(QLatin1Char('W'))
                                + fm.horizontalAdvance(QStringLiteral("int")) + 12);
}

TEST_F(ToolTipTest, ShownBesideTheMouseAndLeftOfItAtTheScreenEdge)
{
    tip->SetRawText(QStringLiteral("Value"));
    ShowNow(QPoint(100, 100));
    EXPECT_EQ(QPoint(100, 100), tip->GetPos());
    // The tooltip stands 12 pixels right of and 17 below the position asked for, while GetPos
    // gives that position itself.
    EXPECT_EQ(QPoint(112, 117), tip->pos());

    tip->Hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }));
    EXPECT_EQ(QPoint(0, 0), tip->GetPos());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    tip->SetRawText(QStringLiteral("Value near the corner"));
    // Five pixels from both edges there is no room for the offsets of 12 and 17, so the tooltip
    // must change sides in both directions.
    const QPoint corner(screen.right() - 5, screen.bottom() - 5);
    ShowNow(corner);
    // This comes to corner.x() - width - 12: with x = 1274 and a width of 100 the tooltip starts
    // at 1162. Vertically the 17s cancel out, so its height ends at the mouse position.
    EXPECT_EQ(corner.x() + 12 - tip->width() - 24, tip->x());
    EXPECT_EQ(corner.y() + 17 - tip->height() - 17, tip->y());
}

TEST_F(ToolTipTest, OffSuppressedOrBarelyMovedRequestsAreIgnored)
{
    SysVar::SetValue(&SysVars[PREF_SHOW_TOOLTIPS], 0, false);
    tip->SetRawText(QStringLiteral("x"));
    tip->ShowAt(QPoint(50, 50), 0);
    EXPECT_FALSE(tip->IsRequestPending());
    SysVar::SetValue(&SysVars[PREF_SHOW_TOOLTIPS], 1, false);

    tip->Suppress(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->IsRequestPending(); }));
    // One millisecond before the 500 are over a request is still dropped; at exactly 500 the next
    // one is shown.
    g_now += 499;
    tip->SetRawText(QStringLiteral("x"));
    tip->ShowAt(QPoint(50, 50), 0);
    EXPECT_FALSE(tip->IsRequestPending());
    g_now += 1;
    ShowNow(QPoint(50, 50));

    // Moves under 3 pixels leave a shown tooltip where it is.
    tip->ShowAt(QPoint(52, 48), 0);
    EXPECT_FALSE(tip->IsRequestPending());
    // The distance is taken from the shown position 50, 50 and not from the ignored request: x
    // differs by 3 here, but only by 1 from 52, 48.
    tip->ShowAt(QPoint(53, 50), 0);
    EXPECT_TRUE(tip->IsRequestPending());
}

TEST_F(ToolTipTest, SecondRequestMovesThePendingShowWithoutRestartingTheDelay)
{
    tip->SetRawText(QStringLiteral("x"));
    tip->ShowAt(QPoint(300, 300), 150);
    tip->ShowAt(QPoint(320, 310), 0);
    EXPECT_EQ(QPoint(320, 310), tip->GetRequestedPos());
    // A restarted timer with delay 0 would show it at the next event round.
    QApplication::processEvents();
    EXPECT_FALSE(tip->isVisible());
    // The timer of the first request, with its 150 ms, is the one that shows the tooltip, at the
    // position of the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }));
    EXPECT_EQ(QPoint(320, 310), tip->GetPos());
}

TEST_F(ToolTipTest, ClearEmptiesAndMarksAHidePending)
{
    tip->SetRawText(QStringLiteral("x"));
    tip->SetRows({QStringLiteral("a")}, {QStringLiteral("b")});
    ShowNow(QPoint(60, 60));
    tip->Clear();
    EXPECT_TRUE(tip->GetText().isEmpty());
    EXPECT_EQ(QPoint(0, 0), tip->GetPos());
    EXPECT_TRUE(tip->IsRequestPending());
    // Width and height of -1 are Qt's invalid size, meaning that the empty tooltip has no
    // preferred size.
    EXPECT_EQ(QSize(-1, -1), tip->sizeHint());
    // The hide that Clear marks has no timer: a later Hide still hides.
    EXPECT_TRUE(tip->isVisible());
    tip->Hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }, 1000));
}
