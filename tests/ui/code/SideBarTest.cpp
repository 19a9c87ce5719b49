// The code side bar: width, icons, markers, counter ranges, coverage colours, counters, tooltip, presses and the tick.
#include "ui/code/ExecProfile.h"
#include "ui/code/SideBar.h"

#include "core/CodeProfile.h"
#include "foundation/Format.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ToolTip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts of a made-up profile by instruction address.
class FakeProfile : public IExecProfile {
public:
    // The constructor and destructor register and clear this object as the process-wide profile
    // source, so bars read the fake only while it is in scope. Declare it before any ShownBar:
    // locals die in reverse order, so the bar goes first.
    FakeProfile() { SetExecProfile(this); }
    ~FakeProfile() override { SetExecProfile(nullptr); }
    U64 GetTotalCount() override { return Total; }
    // Taken is derived from the other two tables, e.g. 2468 fetched less 1234 not taken gives
    // 1234. The subtraction is unsigned, so a test must keep NotTaken no larger than Exec for an
    // address. Addresses absent from a table count as 0.
    U64 GetInstTakenCount(U32 addr) override { return Exec.value(addr) - NotTaken.value(addr); }
    // Counts are keyed by the start alone; the end of the range is ignored, so a source line's
    // whole count is stored under its first address.
    U64 GetExecCount(U32 start, U32) override { return Exec.value(start); }
    U64 GetNotTakenCount(U32 start, U32) override { return NotTaken.value(start); }
    U32 GetCoverageColor(U32 start, U32 end) override
    {
        // Recorded before the lookup, so ranges without a colour are logged too and a test can
        // check the exact bounds the bar passed.
        Asked << qMakePair(start, end);
        return Coverage.value(start, EXEC_PROFILE_NO_COLOR);
    }
    U64 Total = 0;
    QHash<U32, U64> Exec;
    QHash<U32, U64> NotTaken;
    QHash<U32, U32> Coverage;
    QList<QPair<U32, U32>> Asked;   // the coverage ranges asked for
};

// FONT_SRC_CODE set to a font whose digits are 8 pixels wide, for the scope.
class DigitFont {
public:
    DigitFont()
    {
        QFont f(QStringLiteral("DejaVu Sans Mono"), 10);
        f.setHintingPreference(QFont::PreferFullHinting);
        SetFont(FONT_SRC_CODE, f, false);
    }
    // The font table outlives the test, so the entry has to be put back or later tests would
    // measure with this font.
    ~DigitFont() { ResetFont(FONT_SRC_CODE); }
};

// A shown bar in a window of its own.
struct ShownBar {
    // A rowHeight of 0 leaves SetRowHeight uncalled, to test a bar that does not know its row
    // height yet. The window is then sized as if rows were 16 pixels high, e.g. 5 rows give 80.
    ShownBar(int rowHeight, int rows)
    {
        window = std::make_unique<QWidget>();
        const int height = std::max(rowHeight, 16) * rows;
        window->resize(300, height);
        // The window is the Qt parent and deletes the bar, so the plain pointer is valid exactly
        // as long as the window.
        bar = new CSideBar(window.get());
        bar->setGeometry(0, 0, 40, height);
        if (rowHeight > 0)
            bar->SetRowHeight(rowHeight);
        window->show();
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QImage Grab()
    {
        // repaint() paints synchronously, so a width that the paint sets is in place before grab()
        // renders the image.
        bar->repaint();
        return bar->grab().toImage();
    }
    std::unique_ptr<QWidget> window;
    CSideBar *bar = nullptr;
};

} // namespace

TEST(SideBar, WidthHoldsTheDigitsOfTheLargestVisibleCount)
{
    DigitFont font;
    FakeProfile profile;
    // The widths below are built from 8-pixel digits; if the font measures otherwise the test
    // stops here instead of failing in each case.
    ASSERT_EQ(8, GetTextWidth(FONT_SRC_CODE, QStringLiteral("0")));
    struct Case {
        const char *name;
        bool counters;
        U64 count;    // of the one visible counter row; no row without a count
        bool hasRow;
        // With counters shown the width is 17 for the marker column, 8 per digit, 4 per group gap
        // and 5 on either side. For 9876543 that is 17 + 7 * 8 + 2 * 4 + 10 = 91. The largest U64
        // has 20 digits but is held to 17, which have 5 gaps.
        int width;
    } cases[] = {
        {"counters hidden: the marker column", false, 9876543, true, 17},
        {"counters without rows: one digit", true, 0, false, 17 + 8 + 2 * 5},
        {"a count of 0 needs one digit", true, 0, true, 17 + 8 + 2 * 5},
        {"seven digits with two group gaps", true, 9876543, true, 91},
        {"four digits, one gap", true, 1000, true, 17 + 32 + 4 + 10},
        {"at most 17 digits", true, 0xFFFFFFFFFFFFFFFFull, true, 17 + 17 * 8 + 4 * 5 + 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new bar for each case, so that no counter row carries over; the profile is shared and
        // its count at 0x100 is overwritten.
        ShownBar shown(16, 10);
        profile.Exec.insert(0x100, c.count);
        shown.bar->SetCountersShown(c.counters);
        if (c.hasRow)
            shown.bar->SetExecCounters({2}, {0x100}, {0x110});
        EXPECT_EQ(c.width, shown.bar->ComputeWidth());
        shown.Grab();
        EXPECT_EQ(c.width, shown.bar->width()) << "the paint fixes the width";
    }
    ShownBar unsized(0, 5);
    EXPECT_EQ(0, unsized.bar->GetVisibleRowCount());
    EXPECT_EQ(1, unsized.bar->ComputeWidth()) << "before the row height is known";
}

TEST(SideBar, IconsScaleWithTheRowHeight)
{
    struct Case {
        int rowHeight;
        // Rows of 16, 17 and 22 pixels get an icon 5 pixels smaller, but 20 and 21 stay at 12: the
        // edge moves in steps, not with every pixel of row height.
        int edge;
    } cases[] = {{16, 11}, {17, 12}, {20, 12}, {21, 12}, {22, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rowHeight);
        CSideBar bar;
        bar.SetRowHeight(c.rowHeight);
        for (int kind = 0; kind < CSideBar::ICON_COUNT; ++kind)
            EXPECT_EQ(QSize(c.edge, c.edge), bar.GetScaledIcon(kind).size()) << kind;
    }
}

// The PC arrow is tinted by the window's activation: an icon read before a
// change of activation or row height must not be the one drawn after it.
TEST(SideBar, IconsFollowActivationAndRowHeightChanges)
{
    CSideBar bar;
    bar.SetActive(true);
    bar.SetRowHeight(20);
    const QImage active = bar.GetScaledIcon(CSideBar::ICON_PC).toImage();
    // A null image would differ from any real one and let the comparison below pass without an
    // arrow having been drawn.
    ASSERT_FALSE(active.isNull());
    bar.SetActive(false);
    bar.LoadIcons();
    const QImage inactive = bar.GetScaledIcon(CSideBar::ICON_PC).toImage();
    EXPECT_NE(active, inactive) << "the inactive window draws the arrow of the active one";
    bar.SetActive(true);
    bar.LoadIcons();
    // Going back must give the identical image, which shows that the difference came from the
    // activation and not from reloading.
    EXPECT_EQ(active, bar.GetScaledIcon(CSideBar::ICON_PC).toImage());
    // No LoadIcons() here: the row height change alone has to replace the scaled icons.
    bar.SetRowHeight(27);
    EXPECT_EQ(QSize(22, 22), bar.GetScaledIcon(CSideBar::ICON_PC).size());
}

TEST(SideBar, MarkersAreDrawnCentredInTheirRows)
{
    ShownBar shown(20, 6);
    CSideBar *bar = shown.bar;
    // Baseline without markers. Rows are compared against it pixel by pixel, so the test needs no
    // knowledge of the icons' colours.
    const QImage empty = shown.Grab();
    bar->SetMarkers({1, 3, 4}, {SIDEBAR_MARKER_BP_PC, SIDEBAR_MARKER_CODE, SIDEBAR_MARKER_NONE});
    EXPECT_EQ((QMap<int, int>{{1, SIDEBAR_MARKER_BP_PC}, {3, SIDEBAR_MARKER_CODE}, {4, SIDEBAR_MARKER_NONE}}),
              bar->GetMarkers());
    const QImage image = shown.Grab();
    // 12-pixel icons with a margin of 4 in 20-pixel rows.
    for (int row = 0; row < 6; ++row) {
        bool changed = false;
        bool outside = false;
        for (int y = row * 20; y < row * 20 + 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool differs = image.pixel(x, y) != empty.pixel(x, y);
                changed = changed || differs;
                // For row 1 the box is x 4 to 15 and y 24 to 35. The scan is 20 wide, the icon
                // plus both margins, so an icon that is off centre shows up as a change outside
                // the box.
                const bool inBox = x >= 4 && x < 16 && y >= row * 20 + 4 && y < row * 20 + 16;
                outside = outside || (differs && !inBox);
            }
        // Row 4 holds SIDEBAR_MARKER_NONE: it stays in the marker map but must draw nothing.
        EXPECT_EQ(row == 1 || row == 3, changed) << "row " << row;
        EXPECT_FALSE(outside) << "row " << row;
    }
    // A mismatch also drops the markers set before. SetExecCounters differs: there a mismatched
    // call keeps the old table.
    bar->SetMarkers({1, 2}, {SIDEBAR_MARKER_BP});
    EXPECT_TRUE(bar->GetMarkers().isEmpty()) << "lists of different lengths";
    // One marker value can stand for two icons, a base and an overlay drawn from separate lookups;
    // -1 means there is no overlay.
    EXPECT_EQ(CSideBar::ICON_BP_DISABLED, CSideBar::GetBaseIconKind(SIDEBAR_MARKER_BP_DISABLED_CALL_SITE));
    EXPECT_EQ(CSideBar::ICON_CALL_SITE, CSideBar::GetOverlayIconKind(SIDEBAR_MARKER_BP_DISABLED_CALL_SITE));
    EXPECT_EQ(-1, CSideBar::GetOverlayIconKind(SIDEBAR_MARKER_BP_DERIVED));
}

TEST(SideBar, CounterRangesAndTheCoveredRange)
{
    CSideBar bar;
    // Rows 1 and 2 are rejected and must not widen the covered range either: the start of 0 would
    // pull its lower bound below 0x80, and 0xFFFFFFFF would push its end past 0x210.
    bar.SetExecCounters({0, 1, 2, 3, 4}, {0x200, 0xFFFFFFFF, 0, 0x100, 0x80}, {0x210, 0x10, 0, 0x100, 0x60});
    EXPECT_TRUE(bar.HasCounterEntry(0));
    EXPECT_FALSE(bar.HasCounterEntry(1)) << "an unknown start";
    EXPECT_FALSE(bar.HasCounterEntry(2)) << "start and span both 0";
    EXPECT_EQ(0u, bar.GetCounterRange(3).Span) << "an instruction row: start as its end";
    EXPECT_EQ(0u, bar.GetCounterRange(4).Span) << "an end below the start gives span 0";
    EXPECT_EQ(0x80u, bar.GetCoveredRange().Start);
    // The covered range runs from the lowest start to the highest end, here 0x80 to 0x210, a span
    // of 0x190. It includes the gaps between rows.
    EXPECT_EQ(0x210u - 0x80u, bar.GetCoveredRange().Span);

    bar.SetExecCounters({0}, {0xFFFFFF00}, {0xFFFFFFFF});
    bar.SetExecCounters({0, 1}, {0xFFFFFF00, 0x10}, {0xFFFFFFFF, 0x20});
    EXPECT_EQ(0x10u, bar.GetCoveredRange().Start);
    EXPECT_EQ(0xFFFFFFFFu - 0x10u, bar.GetCoveredRange().Span) << "ends saturate at 0xFFFFFFFF";
    bar.SetExecCounters({0, 1}, {0x10}, {0x20});
    EXPECT_TRUE(bar.HasCounterEntry(1)) << "lists of different lengths leave the table";
    bar.Clear();
    EXPECT_FALSE(bar.HasCounterEntry(0));
    EXPECT_EQ(0u, bar.GetCoveredRange().Span);
}

TEST(SideBar, CoverageColoursAndCountersArePainted)
{
    DigitFont font;
    FakeProfile profile;
    profile.Exec = {{0x100, 1234567}, {0x0, 5}, {0x104, 3}};
    // The sum of the three counts. It must not be 0, since the bar draws no digits while the total
    // is 0.
    profile.Total = 1234575;
    // Light colours, so that the dark digits stand out.
    profile.Coverage = {{0x100, 0xFF80FF80}, {0x0, 0xFFFFC0C0}, {0x104, 0xFFC0C0FF}};
    ShownBar shown(16, 6);
    CSideBar *bar = shown.bar;
    bar->SetCountersShown(true);
    // Three kinds of row: a source line with a span, a range at address 0 that is valid because
    // its span is 8, and a single instruction whose start equals its end.
    bar->SetExecCounters({0, 2, 4}, {0x100, 0x0, 0x104}, {0x110, 0x8, 0x104});
    const QImage image = shown.Grab();
    const int w = bar->width();
    // x = 1 lies in the marker column, left of the digits, so the pixel shows the plain background
    // colour.
    EXPECT_EQ(0xFF80FF80u, image.pixel(1, 1)) << "a source line's coverage across the bar";
    EXPECT_EQ(0xFFFFC0C0u, image.pixel(1, 2 * 16 + 1));
    EXPECT_EQ(0xFFC0C0FFu, image.pixel(1, 4 * 16 + 1));
    EXPECT_TRUE(profile.Asked.contains(qMakePair(0x100u, 0x110u))) << "a row's range: start to start + span";
    EXPECT_TRUE(profile.Asked.contains(qMakePair(0x104u, 0x104u))) << "an instruction: start twice";
    // Counter digits: dark pixels in the counter column of rows 0 and 4, none in row 2 (address 0).
    const auto digits = [&](int row) {
        // Starts at x = 17, past the marker column. The three backgrounds have grey values of
        // about 191 to 213, so a limit of 100 picks out only the digits.
        for (int y = row * 16; y < row * 16 + 16; ++y)
            for (int x = 17; x < w; ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(digits(0));
    EXPECT_FALSE(digits(2)) << "a range at address 0 has no counter text";
    EXPECT_TRUE(digits(4));
    EXPECT_FALSE(digits(1));

    // A disassembly bar with a single instruction row covers no range: nothing coloured.
    bar->SetDisassemblyBar(true);
    // The profile still has a colour for 0x100, so a plain row shows that the bar itself leaves it
    // out, not that the colour is lacking.
    bar->SetExecCounters({1}, {0x100}, {0x100});
    const QImage plain = shown.Grab();
    EXPECT_NE(0xFF80FF80u, plain.pixel(1, 16 + 1));
    EXPECT_NE(0xFF80FF80u, plain.pixel(1, 1)) << "the old rows are gone";
}

// With no made-up counts registered the bar reads the code profile: its
// counters and its coverage colours, palette stand-ins resolved.
TEST(SideBar, WithoutARegisteredProfileTheCodeProfileCounts)
{
    DigitFont font;
    // The code profile is global; counts left by another test would alter the totals checked
    // below.
    CodeProfile::Reset();
    // Each listed PC counts once: three for 0x100 and one for 0x104, four in total. 0x108 gets a
    // row but no count.
    const U32 pcs[] = {0x100, 0x100, 0x100, 0x104};
    CodeProfile::AddTracePCs(4, pcs);
    ShownBar shown(16, 6);
    CSideBar *bar = shown.bar;
    bar->SetCountersShown(true);
    bar->SetExecCounters({0, 1, 2}, {0x100, 0x104, 0x108}, {0x100, 0x104, 0x108});
    EXPECT_EQ(4u, GetExecProfile().GetTotalCount());
    EXPECT_EQ(3u, GetExecProfile().GetInstTakenCount(0x100));
    QImage image = shown.Grab();
    const QRgb good = GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR).rgba();
    EXPECT_EQ(good, image.pixel(1, 1)) << "the colour table's good colour";
    EXPECT_EQ(good, image.pixel(1, 16 + 1));
    EXPECT_NE(good, image.pixel(1, 2 * 16 + 1)) << "never executed: no colour";

    // Edit.Color changes it; a stored palette stand-in paints the palette's
    // colour, not near-black.
    SetColorValue(COLOR_EXEC_PROFILE_GOOD_INSTR, 0xFF102030u, false);
    image = shown.Grab();
    EXPECT_EQ(0xFF102030u, image.pixel(1, 1));
    SetColorValue(COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_PLACEHOLDER_WINDOW, false);
    image = shown.Grab();
    EXPECT_EQ(GetWindowColor().rgba(), image.pixel(1, 1));
    // Colours are global as well, so the changed entry and the counts are put back for the tests
    // that follow.
    ResetColor(COLOR_EXEC_PROFILE_GOOD_INSTR);
    CodeProfile::Reset();
}

TEST(SideBar, EveryPaintOfAnotherWidthIsAnnounced)
{
    DigitFont font;
    FakeProfile profile;
    ShownBar narrow(16, 4);
    ShownBar wide(16, 4);
    wide.bar->SetCountersShown(true);
    // Makes the wide bar the last one painted before the spies start, so that the first narrow
    // paint is already a change.
    wide.Grab();
    QSignalSpy narrowSpy(narrow.bar, &CSideBar::SizeChanged);
    QSignalSpy wideSpy(wide.bar, &CSideBar::SizeChanged);
    narrow.Grab();
    wide.Grab();
    narrow.Grab();
    // The width is compared with the last one painted by any bar, not with the bar's own. Narrow,
    // wide, narrow are three changes although neither bar changed size: two announced by the
    // narrow bar, one by the wide.
    EXPECT_EQ(2, narrowSpy.count());
    EXPECT_EQ(1, wideSpy.count());
    EXPECT_EQ(narrow.bar->width(), CSideBar::GetLastPaintedWidth());
}

TEST(SideBar, ExecutionProfileTooltip)
{
    FakeProfile profile;
    profile.Total = 10000;
    profile.Exec = {{0x8000100, 2468}, {0x8000200, 0}};
    profile.NotTaken = {{0x8000100, 1234}};
    ShownBar shown(16, 6);
    CSideBar *bar = shown.bar;
    bar->SetExecCounters({1, 3}, {0x8000100, 0x8000200}, {0x8000100, 0x8000200});
    CToolTip *tip = CToolTip::_GetSingleton();
    // y = 19 falls in row 1 of 16-pixel rows.
    bar->ShowExecProfileTooltip(QPoint(5, 16 + 3));
    EXPECT_EQ(QStringLiteral("Execution Profile for\n ") + Util::FormatHex(0x8000100, 0, true, true), tip->GetText());
    EXPECT_TRUE(tip->IsRequestPending());

    const QChar sep = Util::DIGIT_SEPARATOR;
    QStringList labels;
    QStringList values;
    CSideBar::GetExecProfileRows(bar->GetCounterRange(1), &labels, &values);
    EXPECT_EQ((QStringList{QStringLiteral("Fetched"), QStringLiteral("Executed"), QStringLiteral("Not-Executed"),
                           QStringLiteral("Load")}),
              labels);
    // Of 2468 fetched, 1234 were not taken, so 1234 were executed, half each. Load is the executed
    // count over the total, 1234 / 10000 = 12.3%, not the fetched count, which would give 24.7%.
    EXPECT_EQ((QStringList{QStringLiteral("2") + sep + QStringLiteral("468"),
                           QStringLiteral("1") + sep + QStringLiteral("234 (50.0%)"),
                           QStringLiteral("1") + sep + QStringLiteral("234 (50.0%)"), QStringLiteral("12.3%")}),
              values);
    // The same lists are passed again and must hold four entries, not eight: the call replaces
    // their contents. With 0 fetched there is nothing to divide by, so the shares are fixed at 0.
    CSideBar::GetExecProfileRows(bar->GetCounterRange(3), &labels, &values);
    EXPECT_EQ((QStringList{QStringLiteral("0"), QStringLiteral("0 (0.0%)"), QStringLiteral("0 (0.0%)"),
                           QStringLiteral("0.0%")}),
              values) << "nothing fetched: every share is 0";
    bar->ShowExecProfileTooltip(QPoint(5, 3 * 16 + 3));
    EXPECT_TRUE(tip->GetText().endsWith(Util::FormatHex(0x8000200, 0, true, true))) << "no counts: 0 %";

    bar->ShowExecProfileTooltip(QPoint(5, 2 * 16 + 3));
    EXPECT_TRUE(tip->GetText().isEmpty()) << "a row without entry hides the tooltip";

    // Without anything counted, resting over the bar shows nothing.
    profile.Total = 0;
    tip->Hide();
    // The timeout handler takes no position and works from the mouse cursor, so the cursor has to
    // be moved over the row first.
    QCursor::setPos(bar->mapToGlobal(QPoint(5, 16 + 3)));
    bar->OnToolTipDelayTimerTimeout();
    EXPECT_TRUE(tip->GetText().isEmpty());
}

// Before any profile exists the counter column stays empty, and resting over
// a row with code says why instead of showing zeros.
TEST(SideBar, CountersStayEmptyAndSaySoUntilAProfileExists)
{
    DigitFont font;
    FakeProfile profile;
    // The row has a count while Total stays 0, so the empty column shows that the total decides
    // whether digits are drawn, not the row's own count.
    profile.Exec = {{0x100, 7}};
    ShownBar shown(16, 6);
    CSideBar *bar = shown.bar;
    bar->SetCountersShown(true);
    bar->SetExecCounters({0, 2}, {0x100, 0x104}, {0x110, 0x104});
    const auto darkPixels = [&](const QImage &image) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 17; x < bar->width(); ++x)
                n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(0, darkPixels(shown.Grab())) << "no digits without a profile";
    CToolTip *tip = CToolTip::_GetSingleton();
    // The tooltip is a singleton shared by the tests; hiding it first keeps text from an earlier
    // request out of the check.
    tip->Hide();
    QCursor::setPos(bar->mapToGlobal(QPoint(5, 3)));
    bar->OnToolTipDelayTimerTimeout();
    EXPECT_TRUE(tip->GetText().startsWith(QStringLiteral("No execution counts yet"))) << tip->GetText().toStdString();
    tip->Hide();
    QCursor::setPos(bar->mapToGlobal(QPoint(5, 16 + 3)));
    bar->OnToolTipDelayTimerTimeout();
    EXPECT_TRUE(tip->GetText().isEmpty()) << "a row without code says nothing";

    profile.Total = 7;
    // Only the total changed. The digits appear without another SetExecCounters call because the
    // counts are read at paint time.
    EXPECT_GT(darkPixels(shown.Grab()), 0) << "counted: the digits come";
    tip->Hide();
}

TEST(SideBar, PressesReportRowAndButton)
{
    ShownBar shown(16, 6);
    QSignalSpy clicked(shown.bar, &CSideBar::MouseClicked);
    QTest::mousePress(shown.bar, Qt::RightButton, Qt::NoModifier, QPoint(5, 3 * 16 + 2));
    QTest::mousePress(shown.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));
    ASSERT_EQ(2, clicked.count());
    // The arguments are the row and the Qt button value, where left is 1 and right is 2. y = 50 in
    // 16-pixel rows is row 3.
    EXPECT_EQ((QList<QVariant>{3, 2}), clicked.at(0));
    EXPECT_EQ((QList<QVariant>{0, 1}), clicked.at(1));

    ShownBar early(0, 6);
    QSignalSpy none(early.bar, &CSideBar::MouseClicked);
    QTest::mousePress(early.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 20));
    EXPECT_EQ(0, none.count()) << "no row without a row height";
}

TEST(SideBar, RepaintTickRunsWhileTheTotalChangesAndTenTicksAfter)
{
    FakeProfile profile;
    ShownBar shown(16, 4);
    int paints = 0;
    struct Counter : QObject {
        int *n;
        explicit Counter(int *count) : n(count) {}
        // Returning false passes the event on, so the bar still paints while the paints are
        // counted.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*n;
            return false;
        }
    } counter(&paints);
    shown.bar->installEventFilter(&counter);
    const auto tick = [&] {
        // The slot is called directly, so the test does not wait for the timer; processEvents()
        // then delivers the paint that the tick requested, at most one per tick here.
        shown.bar->OnUpdateTimerTimeout();
        QApplication::processEvents();
    };
    profile.Total = 1;
    tick();   // settles whatever an earlier test left
    // Twelve ticks outlast the ten that follow a change, so the bar is quiet before counting
    // starts.
    for (int i = 0; i < 12; ++i)
        tick();
    paints = 0;
    profile.Total = 100;
    tick();
    EXPECT_EQ(1, paints) << "the total changed";
    for (int i = 0; i < 12; ++i)
        tick();
    // The paint on the change itself was counted above, so one change costs 1 + 10 = 11 paints;
    // the last two of these twelve ticks add none.
    EXPECT_EQ(10, paints) << "ten ticks after the change, then quiet";
}
