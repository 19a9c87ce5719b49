// The dock frame: its state text written from the layout and read back, its title highlight, shortcuts and close button.
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MainStyle.h"
#include "ui/framework/Window.h"
#include "ui/mainwindow/WindowList.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/WindowTestHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOption>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

// The program's disassembly window: its dock text carries the execution counters.
#include "ui/code/DisassemblyWindow.h"

using TestSupport::CPcWindow;
using TestSupport::CTestHostWindow;

namespace {

QString StateText(CDockWindow *dock)
{
    // The text is built from the dock's present layout, not from the values last read by
    // SetStateText; Stored() gives those.
    QString text;
    dock->GetStateText(text);
    return text;
}

QList<I32> Stored(const CDockWindow &dock)
{
    // The values come in key order: name hash, dock area, x, y, width, height, filter bar,
    // execution counters. The expected lists in the tests use the same order.
    QList<I32> values;
    for (int k = 0; k < CDockWindow::STATE_NUM_KEYS; ++k)
        values << dock.GetStoredState(k);
    return values;
}

// The window system reports the dock's window at a place, as it does when
// the window manager answers: the window's geometry, then its Move event.
void ReportPlace(CDockWindow *dock, QPoint where)
{
    // A widget has no window handle until its native window exists, so the dock must be floating
    // and shown before this is called.
    QWindow *window = dock->windowHandle();
    // Taken before the position changes, because the move event carries both the new place and the
    // old one.
    const QPoint was = window->position();
    window->setPosition(where);
    QMoveEvent moved(where, was);
    QSpontaneKeyEvent::setSpontaneous(&moved);
    QCoreApplication::instance()->notify(window, &moved);  // sendEvent would take the flag off
}

QPoint SavedPlace(CDockWindow *dock)
{
    // Asks for what a save would write now, which can differ from the dock's pos().
    return QPoint(dock->GetStateValue(CDockWindow::STATE_X), dock->GetStateValue(CDockWindow::STATE_Y));
}

} // namespace

TEST(DockWindow, StateTextIsReadOnlyByTheDockItNames)
{
    CDockWindow dock(nullptr);
    // The object name is what a state text is matched against, so it has to be set before any text
    // is applied.
    dock.setObjectName(QStringLiteral("Call Stack"));
    // The name is kept as a 32-bit hash cast to a signed integer, which lets it sit in the same
    // list as the numbers.
    const I32 name = I32(Util::Hash32(QStringLiteral("Call Stack")));
    EXPECT_EQ(QList<I32>({0, 0, 0, 0, 0, 0, 0, 0}), Stored(dock)) << "nothing applied yet";
    struct TextCase {
        const char *name;
        const char *text;
        bool applies;
        QList<I32> state;  // after the text; empty: unchanged
    };
    // The area codes seen here are 2 for right, 8 for bottom, 22 for floating and 0 for an unknown
    // word. An applied text replaces the whole state: keys it leaves out become 0 and do not keep
    // the 9 set before each case. In "x=1#2, w=7 // h=4" the // is the comment mark, so the #
    // stays in the value, which is then no number and reads as 0.
    const TextCase cases[] = {
        {"a whole line", "OpenWindow=\"Call Stack\", DockArea=RIGHT, x=0, y=1, w=250, h=300, FilterBarShown=1, ExecCountersShown=0",
         true, {name, 2, 0, 1, 250, 300, 1, 0}},
        {"another dock's line", "OpenWindow=\"Registers\", DockArea=LEFT, x=4", false, {}},
        {"a line that starts with its area", "DockArea=RIGHT, OpenWindow=\"Call Stack\"", false, {}},
        {"the key's case matters", "openwindow=\"Call Stack\", x=3", false, {}},
        {"bottom is tested before left", "OpenWindow=\"Call Stack\", DockArea=Bottom-Left", true, {name, 8, 0, 0, 0, 0, 0, 0}},
        {"floating area", "OpenWindow=\"Call Stack\", DockArea=floating, x=-1200, y=40", true, {name, 22, -1200, 40, 0, 0, 0, 0}},
        {"unknown area", "OpenWindow=\"Call Stack\", DockArea=TOP, w=7", true, {name, 0, 0, 0, 7, 0, 0, 0}},
        {"a // comment ends the line", "OpenWindow=\"Call Stack\", x=3 // , w=99", true, {name, 0, 3, 0, 0, 0, 0, 0}},
        {"# ends the line without //", "OpenWindow=\"Call Stack\", x=3, #w=99", true, {name, 0, 3, 0, 0, 0, 0, 0}},
        {"# inside an item when // follows", "OpenWindow=\"Call Stack\", x=1#2, w=7 // h=4", true, {name, 0, 0, 0, 7, 0, 0, 0}},
        {"parts without a key are skipped, later items win", "OpenWindow=\"Call Stack\", zoom=5, , w=10, w=20", true,
         {name, 0, 0, 0, 20, 0, 0, 0}},
        {"words for the flags", "OpenWindow=\"Call Stack\", FilterBarShown=yes, ExecCountersShown=off", true,
         {name, 0, 0, 0, 0, 0, 1, 0}},
        {"a name without quotes", "OpenWindow=Call Stack, h=5", true, {name, 0, 0, 0, 0, 5, 0, 0}},
        {"an empty line clears", "", true, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a known state, so a refused text shows it left it alone.
        ASSERT_TRUE(dock.SetStateText(QStringLiteral("OpenWindow=\"Call Stack\", DockArea=LEFT, x=9, y=9")));
        // Taken after the known state is applied, as the expected result for a text that is
        // refused.
        const QList<I32> before = Stored(dock);
        EXPECT_EQ(c.applies, dock.SetStateText(QLatin1String(c.text)));
        EXPECT_EQ(c.applies ? c.state : before, Stored(dock));
    }
    // A key index outside the range on either side reads as 0.
    EXPECT_EQ(0, dock.GetStoredState(-1));
    EXPECT_EQ(0, dock.GetStoredState(CDockWindow::STATE_NUM_KEYS));
}

TEST(DockWindow, SizeHintIsTheStoredSizeWhenThereIsOne)
{
    CDockWindow dock(nullptr);
    dock.setObjectName(QStringLiteral("Memory Content1"));
    EXPECT_EQ(QSize(300, 300), dock.sizeHint());
    ASSERT_TRUE(dock.SetStateText(QStringLiteral("OpenWindow=\"Memory Content1\", w=420")));
    // Width and height are both needed. With w=420 alone the stored height is 0 and the default of
    // 300 by 300 stays.
    EXPECT_EQ(QSize(300, 300), dock.sizeHint()) << "height 0";
    ASSERT_TRUE(dock.SetStateText(QStringLiteral("OpenWindow=\"Memory Content1\", w=420, h=180")));
    EXPECT_EQ(QSize(420, 180), dock.sizeHint());
}

class DockLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size and a window that is really on screen give the docks laid out later real
        // geometry. If the wait fails, the fatal failure in SetUp keeps the test body from
        // running.
        m_host.resize(1000, 700);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    CTestHostWindow m_host;
};

TEST_F(DockLayout, StateTextsDescribeRowsColumnsTabsAndFloatingDocks)
{
    // The right area ends up with Registers above a tab group of Call Stack and Local Data, the
    // bottom area with Terminal beside Disassembly, and Functions floats. Docks added without an
    // area go to the right.
    CWindow *top = m_host.AddDocked<CPcWindow>(QStringLiteral("Registers"));
    CWindow *lower = m_host.AddDocked<CPcWindow>(QStringLiteral("Call Stack"));
    CWindow *behind = m_host.AddDocked<CPcWindow>(QStringLiteral("Local Data"));
    CWindow *left = m_host.AddDocked<CPcWindow>(QStringLiteral("Terminal"), Qt::BottomDockWidgetArea);
    CWindow *right = m_host.AddDocked<CDisassemblyWindow>(QStringLiteral("Disassembly"), Qt::BottomDockWidgetArea);
    CWindow *floating = m_host.AddDocked<CPcWindow>(QStringLiteral("Functions"), Qt::LeftDockWidgetArea);
    // The order of these calls builds the layout: the split puts Call Stack below Registers, and
    // only then does Local Data join it as a tab.
    m_host.splitDockWidget(top->GetDock(), lower->GetDock(), Qt::Vertical);
    m_host.tabifyDockWidget(lower->GetDock(), behind->GetDock());
    // Brings Call Stack to the front of its tab group, because the expectations below need Local
    // Data to be the tab behind.
    lower->GetDock()->raise();
    m_host.splitDockWidget(left->GetDock(), right->GetDock(), Qt::Horizontal);
    // Floated before it is moved, since the main window's layout decides the place of a docked
    // widget.
    floating->GetDock()->setFloating(true);
    floating->GetDock()->move(140, 90);
    lower->SetFlag(WINDOW_FLAG_FILTER_BAR, true);
    // A setting shared by the whole process, switched on so that the disassembly window has a
    // counter value other than 0 to report. It is set back to 0 at the end of the test.
    SysVar::SetValue(&SysVars[PREF_SHOW_ASM_CODE_PROFILE], 1, false);
    // Lets the pending layout and window events run before the rectangles are read.
    QTest::qWait(50);

    const QRect lowerRect = lower->GetDock()->frameGeometry();
    const QRect leftRect = left->GetDock()->frameGeometry();
    const QRect rightRect = right->GetDock()->frameGeometry();
    const QRect floatRect = floating->GetDock()->frameGeometry();
    ASSERT_LT(behind->GetDock()->x(), 0) << "a tab behind another lies at negative x";
    const auto size = [](const QRect &r) { return QStringLiteral("w=%1, h=%2").arg(r.width()).arg(r.height()); };
    // For a docked window x is the column and y the row within its area, not pixels. The text ends
    // in a comma and a space because the counters entry, which would follow, is left out.
    EXPECT_EQ(QStringLiteral("OpenWindow=\"Registers\", DockArea=RIGHT, x=0, y=0, %1, FilterBarShown=0, ")
                  .arg(size(top->GetDock()->frameGeometry())),
              StateText(top->GetDock()))
        << "a debugger window other than source or disassembly leaves the counters out";
    EXPECT_EQ(QStringLiteral("OpenWindow=\"Call Stack\", DockArea=RIGHT, x=0, y=1, %1, FilterBarShown=1, ").arg(size(lowerRect)),
              StateText(lower->GetDock()));
    EXPECT_EQ(QStringLiteral("OpenWindow=\"Local Data\", DockArea=RIGHT, x=0, y=1, %1, FilterBarShown=0, ").arg(size(lowerRect)),
              StateText(behind->GetDock()))
        << "the tab behind reports its visible sibling's place and size";
    EXPECT_EQ(QStringLiteral("OpenWindow=\"Terminal\", DockArea=BOTTOM, x=0, y=0, %1, FilterBarShown=0, ").arg(size(leftRect)),
              StateText(left->GetDock()));
    // Second column, first row: Terminal to its left is column 0. This is the one dock of the six
    // that writes the counters.
    EXPECT_EQ(QStringLiteral("OpenWindow=\"Disassembly\", DockArea=BOTTOM, x=1, y=0, %1, FilterBarShown=0, ExecCountersShown=1")
                  .arg(size(rightRect)),
              StateText(right->GetDock()));
    // For a floating dock x and y are the frame's position in pixels, where a docked one has its
    // column and row.
    EXPECT_EQ(QStringLiteral("OpenWindow=\"Functions\", DockArea=FLOATING, x=%1, y=%2, %3, FilterBarShown=0, ")
                  .arg(floatRect.x())
                  .arg(floatRect.y())
                  .arg(size(floatRect)),
              StateText(floating->GetDock()));

    // Each text read back by its own dock gives the values it was written from.
    for (CWindow *w : {top, lower, behind, left, right, floating}) {
        CDockWindow *dock = w->GetDock();
        SCOPED_TRACE(qPrintable(dock->objectName()));
        ASSERT_TRUE(dock->SetStateText(StateText(dock)));
        EXPECT_EQ(I32(Util::Hash32(dock->objectName())), dock->GetStoredState(CDockWindow::STATE_OPEN_WINDOW));
        // Stops before the counters, because five of the six texts leave that entry out and it
        // would then be read back as 0.
        for (int k = CDockWindow::STATE_DOCK_AREA; k <= CDockWindow::STATE_FILTER_BAR_SHOWN; ++k)
            EXPECT_EQ(dock->GetStateValue(k), dock->GetStoredState(k)) << k;
    }
    EXPECT_FALSE(top->GetDock()->SetStateText(StateText(lower->GetDock()))) << "another dock's text";

    // Column and row numbers of the positions functions.
    EXPECT_EQ(0, CDockWindow::GetColumnIndex(&m_host, Qt::BottomDockWidgetArea, leftRect.x()));
    // The x given must be exactly the left edge of a column. One pixel further right belongs to no
    // column and gives -1, as the next check shows.
    EXPECT_EQ(1, CDockWindow::GetColumnIndex(&m_host, Qt::BottomDockWidgetArea, rightRect.x()));
    EXPECT_EQ(-1, CDockWindow::GetColumnIndex(&m_host, Qt::BottomDockWidgetArea, rightRect.x() + 1));
    // The tab behind counts as well: Registers, Call Stack and Local Data.
    EXPECT_EQ(3, CDockWindow::GetDocksInArea(&m_host, Qt::RightDockWidgetArea).size());
    // The dock asked about is not in its own list of tabs.
    EXPECT_EQ(QList<QDockWidget *>{lower->GetDock()}, CDockWindow::GetTabifiedDocks(behind->GetDock()));
    EXPECT_EQ(lower->GetDock(), CDockWindow::GetVisibleTabSibling(behind->GetDock()));
    EXPECT_EQ(nullptr, CDockWindow::GetVisibleTabSibling(top->GetDock()));
    SysVar::SetValue(&SysVars[PREF_SHOW_ASM_CODE_PROFILE], 0, false);
}

TEST(DockWindow, TextOfADockWithoutADebuggerWindowCarriesZeroCounters)
{
    QMainWindow main;
    // Made directly instead of through AddDocked, so its content is a plain label and not a
    // debugger window. The main window is its parent and deletes it.
    auto *dock = new CDockWindow(&main);
    dock->setObjectName(QStringLiteral("Vexlo Control Panel"));
    dock->setWidget(new QLabel(QStringLiteral("panel")));
    main.addDockWidget(Qt::BottomDockWidgetArea, dock);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Here the counters entry is written with 0. A debugger window other than source or
    // disassembly leaves it out altogether.
    EXPECT_TRUE(StateText(dock).endsWith(QStringLiteral(", FilterBarShown=0, ExecCountersShown=0")));
}

namespace {

// How many pixels of the dock's title strip have the colour; below its top
// line only, on request.
int TitlePixelsOf(CDockWindow *dock, const QColor &colour, int fromRow = 0)
{
    // Paints the top 12 pixel rows of the dock into an image, so the count does not depend on what
    // covers the window on screen. Only exact matches count; the blended pixels at the edges of
    // letters do not. With fromRow 1 the rows 1 to 11 are looked at.
    const QImage image = dock->grab(QRect(0, 0, dock->width(), 12)).toImage();
    int count = 0;
    for (int y = fromRow; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)) == colour;
    return count;
}

} // namespace

// The title's looks come from the main window's style: highlighted, the
// strip takes the highlight colour and the title white, plain again at the
// next show, and a colour changed meanwhile is the one the next highlight shows.
TEST(DockWindow, TitleHighlightFollowsTheWindowsFocusAndEndsAtShow)
{
    QMainWindow main;
    // The title is painted by this style, so it has to be in place before any pixels are counted.
    CMainStyle::Install();
    auto *dock = new CDockWindow(&main);
    dock->setWindowTitle(QStringLiteral("Registers"));
    dock->setWidget(new QLabel(QStringLiteral("content")));
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea, dock->allowedAreas());
    EXPECT_TRUE(dock->styleSheet().isEmpty()) << "no sheet of its own: setting one styles every widget inside anew";

    const QColor colour = GetColor(COLOR_HIGHLIGHT_DARK);
    // Neither the highlight colour nor white is in the plain strip, so whatever is counted later
    // comes from the highlight.
    EXPECT_EQ(0, TitlePixelsOf(dock, colour));
    EXPECT_EQ(0, TitlePixelsOf(dock, Qt::white, 1));
    // A copy taken before the highlight, to show that the white title does not change the font of
    // the widget inside.
    const QFont contentFont = dock->widget()->font();
    dock->SetActive(true);
    EXPECT_TRUE(dock->IsHighlighted());
    // More matches than the dock is wide means more than one full row: at a width of 200 at least
    // 201 pixels must match, which a single coloured line would not reach.
    EXPECT_GT(TitlePixelsOf(dock, colour), dock->width()) << "the strip in the highlight colour";
    EXPECT_GT(TitlePixelsOf(dock, Qt::white, 1), 10) << "the title and the close icon in white";
    EXPECT_EQ(contentFont, dock->widget()->font()) << "the window inside keeps its font";
    EXPECT_EQ(QStringLiteral("content"), qobject_cast<QLabel *>(dock->widget())->text());

    // Nothing calls SetActive(false) here; showing the dock again is what ends the highlight.
    dock->hide();
    dock->show();
    EXPECT_FALSE(dock->IsHighlighted()) << "a shown dock starts plain";
    EXPECT_EQ(0, TitlePixelsOf(dock, colour));
    EXPECT_EQ(0, TitlePixelsOf(dock, Qt::white, 1));
    EXPECT_EQ(CDockWindow::GetTitleMinSize(dock), dock->minimumSize());

    const QColor other(0x20, 0x80, 0x30);
    // The last argument is false, so this is a session colour and not a preference. The next
    // highlight must look the colour up again instead of using one kept from the first time.
    SetColorValue(COLOR_HIGHLIGHT_DARK, other.rgba(), false);
    dock->SetActive(true);
    EXPECT_GT(TitlePixelsOf(dock, other), dock->width()) << "the colour changed meanwhile";
    EXPECT_EQ(0, TitlePixelsOf(dock, colour));
    // The colour table is shared by the whole process, and later tests would otherwise get the
    // changed colour.
    ResetColor(COLOR_HIGHLIGHT_DARK);
}

// The main window's style with the float icon its base style has.
class CStyleWithFloatIcon : public CMainStyle {
public:
    CStyleWithFloatIcon() : CMainStyle(QApplication::style()->name()) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        // Only this one icon is taken from the base style directly. Every other request goes
        // through CMainStyle, so the float icon is the single difference between the two styles.
        if (icon == SP_TitleBarNormalButton)
            return baseStyle()->standardIcon(icon, option, widget);
        return CMainStyle::standardIcon(icon, option, widget);
    }
};

// The style gives the float button no icon, so that no dock decodes the
// base style's own: each dock, docked or floating, plain or highlighted,
// looks as it does with the icon the base style would have given.
TEST(DockWindow, TitleLooksTheSameWithoutTheStylesFloatIcon)
{
    CMainStyle::Install();
    // Declared before the windows that use it, so it is destroyed after them: setStyle() does not
    // take ownership.
    CStyleWithFloatIcon withStyleIcon;

    // The main window is the parent of both docks and deletes them; the pointers are just a way to
    // reach them.
    struct Look {
        QMainWindow main;
        CDockWindow *docked = nullptr;
        CDockWindow *floating = nullptr;
    };
    auto build = [](Look &look, QStyle *style) {
        look.main.resize(400, 300);
        // Loops over the addresses of the two members, so each new dock is written straight into
        // the structure.
        for (CDockWindow **dock : {&look.docked, &look.floating}) {
            *dock = new CDockWindow(&look.main);
            // Without a style of its own the dock uses the application's, which
            // CMainStyle::Install has set.
            if (style)
                (*dock)->setStyle(style);
            (*dock)->setWindowTitle(QStringLiteral("Registers"));
            (*dock)->setWidget(new QLabel(QStringLiteral("content")));
            look.main.addDockWidget(Qt::LeftDockWidgetArea, *dock);
        }
        look.main.show();
        // Floated only once the main window is shown, then given a fixed size, so that the
        // floating docks of both windows can be compared pixel by pixel.
        look.floating->setFloating(true);
        look.floating->resize(220, 120);
    };
    Look ours;
    Look styles;
    build(ours, nullptr);
    build(styles, &withStyleIcon);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours.main));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&styles.main));

    auto floatButton = [](CDockWindow *dock) {
        // Found by the object name Qt gives the button inside QDockWidget. The assertion below
        // stops the test if that name finds nothing.
        return dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_floatbutton"));
    };
    ASSERT_NE(nullptr, floatButton(styles.docked));
    // Without an icon on this side the two looks would be equal for the wrong reason.
    ASSERT_FALSE(floatButton(styles.docked)->icon().isNull()) << "the comparison is with the style's icon";
    EXPECT_TRUE(floatButton(ours.docked)->icon().isNull());
    for (bool highlighted : {false, true}) {
        // Together with the outer loop this makes four comparisons: docked and floating, each
        // plain and highlighted.
        for (auto member : {&Look::docked, &Look::floating}) {
            CDockWindow *mine = ours.*member;
            CDockWindow *theirs = styles.*member;
            SCOPED_TRACE(member == &Look::docked ? "docked" : "floating");
            SCOPED_TRACE(highlighted ? "highlighted" : "plain");
            mine->SetActive(highlighted);
            theirs->SetActive(highlighted);
            // Images of different sizes are never equal, so a size difference is reported here as
            // what it is.
            ASSERT_EQ(theirs->size(), mine->size());
            EXPECT_EQ(floatButton(theirs)->geometry(), floatButton(mine)->geometry());
            EXPECT_EQ(floatButton(theirs)->isVisible(), floatButton(mine)->isVisible());
            EXPECT_TRUE(theirs->grab().toImage() == mine->grab().toImage());
        }
    }
}

TEST(DockWindow, TitleMinimumSizeAndSeparatorFrame)
{
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("Instruction Trace"));
    // The widget keeps its plain font; the expected width is measured in bold, with four hyphens
    // added as spare room. The height is a fixed 38 pixels.
    QFont bold = widget.font();
    bold.setBold(true);
    EXPECT_EQ(QSize(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Instruction Trace----")), 38),
              CDockWindow::GetTitleMinSize(&widget));

    // A style that paints nothing for the separator, one that fills it with
    // one colour (no frame to see), and one that draws a line along it.
    class CHandleStyle : public QProxyStyle {
    public:
        explicit CHandleStyle(int mode)
            : m_mode(mode)
        {
        }
        void drawPrimitive(PrimitiveElement e, const QStyleOption *o, QPainter *p, const QWidget *w) const override
        {
            // Only the separator is painted differently; every other element goes to the base
            // style.
            if (e != PE_IndicatorDockWidgetResizeHandle)
                return QProxyStyle::drawPrimitive(e, o, p, w);
            // Mode 0 matches neither branch and so leaves the separator unpainted.
            if (m_mode == 1)
                p->fillRect(o->rect, Qt::red);
            else if (m_mode == 2)
                p->fillRect(QRect(o->rect.topLeft(), QSize(o->rect.width(), 1)), Qt::darkGray);
        }

    private:
        int m_mode;
    };
    const struct {
        const char *name;
        int mode;
        bool draws;
    } cases[] = {{"nothing painted", 0, false}, {"one colour all over", 1, false}, {"a line along the edge", 2, true}};
    for (const auto &c : cases) {
        // Declared before the widget, so the style is still there when the widget is destroyed at
        // the end of the pass.
        CHandleStyle style(c.mode);
        QWidget widget;
        widget.setStyle(&style);
        // Paint alone is not a frame: filling the whole area leaves no edge to see, whereas a line
        // one pixel high differs from the rest of the separator.
        EXPECT_EQ(c.draws, CDockWindow::StyleDrawsFrame(&widget)) << c.name;
    }
    // A null widget is allowed and counts as having no frame.
    EXPECT_FALSE(CDockWindow::StyleDrawsFrame(nullptr));
}

// A window manager that has not yet mapped a floating dock reports it at
// the origin of the frame it is still building, and may never correct
// that; a quit then must not save that place. Once the dock is on screen,
// its reports are where the user sees (and drags) it.
TEST_F(DockLayout, AFloatingDockIsSavedWhereItIsSeen)
{
    CDockWindow *dock = m_host.AddDocked<CPcWindow>(QStringLiteral("Functions"), Qt::LeftDockWidgetArea)->GetDock();
    dock->setFloating(true);
    dock->move(140, 90);
    // No events have been processed since the dock was floated, so its window cannot be exposed
    // yet. A wait added above this line would take away the state the test is about.
    ASSERT_FALSE(dock->windowHandle()->isExposed()) << "the window system has not mapped it yet";
    ReportPlace(dock, QPoint(0, 0));
    ASSERT_EQ(QPoint(0, 0), dock->pos()) << "the report reached the dock";
    // pos() already says (0, 0), but the value to be saved is still the place asked for with
    // move(). Until the window is exposed the reported place is not used.
    EXPECT_EQ(QPoint(140, 90), SavedPlace(dock));
    // Only the place is held back; the size comes from the dock's present frame even before it is
    // on screen.
    EXPECT_EQ(dock->frameGeometry().size(),
              QSize(dock->GetStateValue(CDockWindow::STATE_W), dock->GetStateValue(CDockWindow::STATE_H)));

    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    ReportPlace(dock, QPoint(310, 220));
    ASSERT_EQ(QPoint(310, 220), dock->geometry().topLeft());
    // The reported position is that of the content, while the saved one is the corner of the frame
    // around it. With a frame 4 pixels wide on the left, a reported x of 310 is saved as 306.
    EXPECT_EQ(dock->frameGeometry().topLeft(), SavedPlace(dock));
}

TEST_F(DockLayout, KeysPressedOnTheDockTriggerTheWindowsShortcuts)
{
    auto *window = m_host.AddDocked<CPcWindow>(QStringLiteral("Watched Data"));
    window->SetContent(true);
    // The spies count how often each action fires, so a key that triggered its shortcut twice
    // would show as well.
    QSignalSpy clear(window->GetStandardAction(ACTION_WIN_CLEAR), &QAction::triggered);
    QSignalSpy hex(window->GetStandardAction(ACTION_WIN_SET_DISPLAY_FORMAT_HEX), &QAction::triggered);
    QKeyEvent altDel(QEvent::KeyPress, Qt::Key_Delete, Qt::AltModifier);
    // The event goes to the dock itself and not to the window inside, as when the dock's title has
    // the focus.
    QCoreApplication::sendEvent(window->GetDock(), &altDel);
    EXPECT_EQ(1, clear.count());
    EXPECT_EQ(1, window->clears) << "through Window.Clear";
    QKeyEvent alt2(QEvent::KeyPress, Qt::Key_2, Qt::AltModifier);
    QCoreApplication::sendEvent(window->GetDock(), &alt2);
    EXPECT_EQ(1, hex.count());
    EXPECT_EQ(DISPLAY_FORMAT_HEX, window->GetDisplayFormat());
    // The same key without Alt must leave both the count and the display format alone.
    QKeyEvent plainKey(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier);
    QCoreApplication::sendEvent(window->GetDock(), &plainKey);
    EXPECT_EQ(1, hex.count());

    // A dock around something else ignores keys.
    auto *other = new CDockWindow(&m_host);
    other->setWidget(new QLabel(QStringLiteral("panel")));
    // The content is a plain label, so there is no window to pass the key to, and the count for
    // the first window must stay at 1.
    QCoreApplication::sendEvent(other, &altDel);
    EXPECT_EQ(1, clear.count());
}

TEST_F(DockLayout, CloseButtonRunsTheWindowCloseCommand)
{
    auto *window = m_host.AddDocked<CPcWindow>(QStringLiteral("Breakpoints on Data"));
    // Lets the dock appear first, because the test needs a visible window to close.
    QTest::qWait(20);
    ASSERT_TRUE(window->IsVisible());
    QStringList echoed;
    // The action is shared and lives on after the test. Tying the connection to this object ends
    // it when the test returns; otherwise a later close would write to a list that is gone. It is
    // declared after the list and so is destroyed before it.
    QObject context;
    QObject::connect(GuiAction::GetAction(ACTION_WINDOW_CLOSE), &QAction::triggered, &context,
                     [&] { echoed << GuiAction::GetArgs(ACTION_WINDOW_CLOSE); });
    // close() returns false because the dock refuses the close event and leaves the hiding to the
    // command, which is given the window's name as its argument. Scripts and the close button thus
    // take the same path.
    EXPECT_FALSE(window->GetDock()->close()) << "the dock refuses to close itself";
    EXPECT_EQ(QStringList{"Breakpoints on Data"}, echoed);
    EXPECT_TRUE(window->GetDock()->isHidden()) << "the command hid it";
    // Hidden alone would not be enough: the window must also count as closed.
    EXPECT_FALSE(window->IsOpen());
}

