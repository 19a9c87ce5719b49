// The model-view window base: construction, item caches, columns and widths, sorting, keys, mouse, find and drag.
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"

#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/Fonts.h"

#include "tests/support/EventPump.h"
#include "tests/support/TableTestWindow.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Drives the model-view window base through real Qt widgets. Tests that need no geometry build a
// window without a parent; the others use Shown, which docks a CProbeWindow in a host main window
// and waits until it is on screen. Rows enter through Model(), and source indexes go through
// MapFromSource or ViewIndex before they reach the view, because a proxy sits between the two.
// After adding rows, geometry-dependent tests call Layout so that rectangles and scroll ranges are
// current.
const QStringList kProbeHeaders = {QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Count")};

// A test window that records what its hooks were asked, without running a drag.
class CProbeWindow : public CTestTableWindow {
public:
    explicit CProbeWindow(QWidget *parent) : CTestTableWindow(parent, kProbeHeaders, QString(), QStringLiteral("Probe")) {}
    // Indexes as the base hands them to StartDrag; an entry here means that the drag gesture was
    // recognised.
    QList<QModelIndex> drags;
    // Positions relative to the content area's top left corner, not to the window. Right clicks on
    // the header leave this list empty, since they open the column menu instead.
    QList<QPoint> menus;
    using CModelViewWindow::eventFilter;

protected:
    // Returning null gives the caller no drag to run. A real QDrag::exec would block in its own
    // event loop until a drop.
    QDrag *StartDrag(QModelIndex Index) override
    {
        drags.append(Index);
        return nullptr;
    }
    void OnContextMenuRequested(QPoint Pos) override { menus.append(Pos); }
};

// A host main window with one probe window docked and shown.
struct Shown {
    Shown()
    {
        host.setGeometry(50, 50, 700, 500);
        // The cast is valid because the factory below creates a CProbeWindow. The window is
        // parented to its dock, so this pointer does not own it and must not be deleted here.
        window = static_cast<CProbeWindow *>(
            host.AddDocked(QStringLiteral("Probe"), Qt::RightDockWidgetArea,
                           [](CDockWindow *dock) -> CWindow * { return new CProbeWindow(dock); }));
        host.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function with a
        // value that a constructor cannot return.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Turns a source row into the index that the view knows. Call it again after sorting,
    // filtering or inserting rather than keeping the result, since a plain QModelIndex may go
    // stale when the proxy changes.
    QModelIndex ViewIndex(TestRow *row, int col = 0)
    {
        return window->MapFromSource(window->Model()->IndexOf(row, col));
    }
    void Layout()
    {
        // Pending events go first, so that queued changes have arrived when doItemsLayout runs.
        // That call lays the items out at once instead of waiting for the view's delayed layout.
        QApplication::processEvents();
        window->GetView()->doItemsLayout();
    }
    CTestHostWindow host;
    CProbeWindow *window = nullptr;
};

// Hands the key straight to the window's event filter, so the test needs no keyboard focus. The
// filter's result is dropped: a key it does not consume goes no further and does not reach the
// view's own handling.
void Key(CProbeWindow *window, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    window->eventFilter(window->GetView(), &event);
}

} // namespace

TEST(ModelViewWindow, Construction)
{
    CTestTableWindow window(nullptr, kProbeHeaders, QString(), QStringLiteral("Breakpoints"));
    EXPECT_EQ(QStringLiteral("Breakpoints"), window.windowTitle());
    EXPECT_FALSE(window.TestFlag(WINDOW_FLAG_CLEAR_ON_HIDE));
    EXPECT_FALSE(window.TestFlag(WINDOW_FLAG_CLEAR_ON_DISCONNECT));
    EXPECT_TRUE(window.TestFlag(WINDOW_FLAG_ACCEPT_DROPS));
    EXPECT_TRUE(window.TestFlag(WINDOW_FLAG_RESIZE_ON_EXPAND));
    EXPECT_TRUE(window.TestFlag(WINDOW_FLAG_RESIZE_ON_COLLAPSE));
    EXPECT_TRUE(window.IsActive());
    EXPECT_EQ(Qt::CustomContextMenu, window.contextMenuPolicy());
    EXPECT_EQ(QSize(65535, 65535), window.maximumSize());
    // The row height follows the item name font: its line height plus 3 pixels, so a line height
    // of 15 gives rows of 18.
    EXPECT_EQ(GetLineHeight(FONT_ITEM_NAME) + 3, window.GetRowHeight());

    const CModelViewWindowForm *form = window.GetForm();
    struct ActionCase {
        QAction *action;
        // The number base for hex, decimal and binary, and 8 for characters. A value of -1 marks
        // an action whose data is not checked.
        int data;
        QString shortcut;  // from the command table, except for Find
    } actions[] = {
        {form->actionDisplayAsHex, 16, QStringLiteral("1")},
        {form->actionDisplayAsDec, 10, QStringLiteral("2")},
        {form->actionDisplayAsBinary, 2, QStringLiteral("3")},
        {form->actionDisplayAsChar, 8, QStringLiteral("4")},
        {form->actionExpandAll, -1, QStringLiteral("Alt++")},
        {form->actionCollapseAll, -1, QStringLiteral("Alt+-")},
        {form->actionFindItem, -1, QString()},
    };
    for (const ActionCase &c : actions) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        if (c.data >= 0) {
            EXPECT_EQ(c.data, c.action->data().toInt());
        }
        // PortableText gives the same string on every platform, where the native form would
        // differ, for example on macOS.
        EXPECT_EQ(c.shortcut, c.action->shortcut().toString(QKeySequence::PortableText));
        // The shortcut works when the focus is in this window or one of its children. Several
        // windows can therefore use the same key, such as "1", without making it ambiguous.
        EXPECT_EQ(Qt::WidgetWithChildrenShortcut, c.action->shortcutContext());
    }
    EXPECT_EQ(QStringLiteral("Find Item..."), form->actionFindItem->toolTip());
    // The standard actions are added to the window so their shortcuts work anywhere in it.
    EXPECT_TRUE(window.actions().contains(form->actionToggleFilterBar));
    EXPECT_TRUE(window.actions().contains(form->actionRefreshAll));
}

TEST(ModelViewWindow, ModelWithoutViewHasNoProxy)
{
    // The base class alone, with a model but no view. Both mapping directions then give invalid
    // indexes instead of passing the index through, while the row and column counts still come
    // from the model.
    CModelViewWindow window(nullptr, QStringLiteral("Loose"));
    auto *model = new CTestTableModel(&window, kProbeHeaders);
    model->AddRow({QStringLiteral("a")});
    window.SetModel(model);
    EXPECT_EQ(nullptr, window.GetSortFilter());
    EXPECT_FALSE(window.MapToSource(model->index(0, 0)).isValid());
    EXPECT_FALSE(window.MapFromSource(model->index(0, 0)).isValid());
    EXPECT_EQ(1, window.GetRowCount(true));
    EXPECT_EQ(3, window.GetColumnCount());
}

TEST(ModelViewWindow, ItemCachesAreKeyedByItemId)
{
    CTestTableWindow window(nullptr, kProbeHeaders);
    TestRow *a = window.Model()->AddRow({QStringLiteral("a")});
    TestRow *b = window.Model()->AddRow({QStringLiteral("b")});
    TestRow *a1 = window.Model()->AddRow({QStringLiteral("a1")}, a);
    // Two columns of the same row: state written through the first must be readable through the
    // second.
    const QModelIndex aName = window.Model()->IndexOf(a, 0);
    const QModelIndex aValue = window.Model()->IndexOf(a, 1);

    // Two indexes of the same item share every cached state.
    window.SetItemState(aName, 2, false);
    window.SetItemDisplayFormat(aName, 16, false);
    EXPECT_EQ(2, window.GetItemState(aValue));
    EXPECT_EQ(16, window.GetItemDisplayFormat(aValue));
    // An item without an entry of its own reads as state 0, and its display format falls back to
    // the window's.
    EXPECT_EQ(0, window.GetItemState(window.Model()->IndexOf(b)));
    EXPECT_EQ(window.GetDisplayFormat(), window.GetItemDisplayFormat(window.Model()->IndexOf(b)));

    // Rates: 0, 1, 2 or 5 Hz (other rates rounded down to one of them),
    // inherited by children.
    const struct {
        // The rate passed in and the rate read back: 4 falls to 2, 7 falls to 5, and both 0 and -1
        // read back as -1. The last case must stay at 5, because the inheritance check after the
        // loop expects the child to report it.
        int set;
        int stored;
    } rates[] = {{3, 2}, {7, 5}, {1, 1}, {2, 2}, {4, 2}, {-1, -1}, {0, -1}, {5, 5}};
    for (const auto &r : rates) {
        window.SetItemRefreshRate(aName, r.set);
        EXPECT_EQ(r.stored, window.GetItemRefreshRate(aName)) << r.set;
    }
    EXPECT_EQ(5, window.GetItemRefreshRate(window.Model()->IndexOf(a1)));
    EXPECT_TRUE(window.HasRefreshRates());

    // Recursive states reach the children of expanded items only.
    window.SetItemState(aName, 2, true);
    EXPECT_EQ(0, window.GetItemState(window.Model()->IndexOf(a1))) << "a is collapsed";
    // Expansion belongs to the view, so this call takes a mapped index, while the item caches take
    // source indexes.
    window.ExpandItem(window.MapFromSource(aName));
    window.SetItemState(aName, 2, true);
    EXPECT_EQ(2, window.GetItemState(window.Model()->IndexOf(a1)));
    // The row is still expanded, so the recursive clear reaches a1 as well. The state returns to 0
    // and the refresh rate to -1.
    window.ClearItemData(aName, true);
    EXPECT_EQ(0, window.GetItemState(window.Model()->IndexOf(a1)));
    EXPECT_EQ(-1, window.GetItemRefreshRate(aName));
}

TEST(ModelViewWindow, ColumnFlagsAndFonts)
{
    CTestTableWindow window(nullptr, kProbeHeaders);
    struct Case {
        // Setting a format bit also sets the bit of its group: 0x02 is stored as 0x03, and 0x10 as
        // 0x14. The font is not decided by the group bit alone, since 0x01 gives the name font but
        // 0x03 the value font.
        U8 set;
        U8 stored;
        int font;
    } cases[] = {
        {0x01, 0x01, FONT_ITEM_NAME}, {0x02, 0x03, FONT_ITEM_VALUE}, {0x08, 0x0C, FONT_ITEM_VALUE},
        {0x10, 0x14, FONT_ITEM_VALUE}, {0x20, 0x24, FONT_ITEM_VALUE}, {0x40, 0x44, FONT_ITEM_VALUE},
        {0x04, 0x04, FONT_ITEM_VALUE},
    };
    for (const Case &c : cases) {
        // The same column is reused for all cases, which also shows that a call replaces the
        // earlier flags: 0x08 after a stored 0x03 reads 0x0C, with no trace of the 0x03.
        window.SetColumnFlags(1, c.set);
        EXPECT_EQ(c.stored, window.GetColumnFlags(1)) << int(c.set);
        EXPECT_EQ(GetFont(c.font), window.GetColumnFont(1)) << int(c.set);
    }
    // The table has three columns, so 7 is out of range and reads as the default 0x01.
    EXPECT_EQ(0x01, window.GetColumnFlags(7));
    window.SetColumnFlags(2, COLUMN_FLAG_BIN);
    EXPECT_EQ(2, window.GetColumnDisplayFormat(2));
    window.SetColumnName(0, QStringLiteral("Symbol"));
    EXPECT_EQ(QStringLiteral("Symbol"), window.GetColumnTitle(0));
    EXPECT_EQ(QStringLiteral("Value"), window.GetColumnTitle(1));
}

// A text column and two decimal ones; the width of a digit.
int TextAndNumberColumns(CProbeWindow *w)
{
    w->SetColumnFlags(0, COLUMN_FLAG_TEXT);
    w->SetColumnFlags(1, COLUMN_FLAG_DEC);
    w->SetColumnFlags(2, COLUMN_FLAG_DEC);
    // Callers multiply this by the number of digits, which relies on a run of digits being as wide
    // as that many single ones in the value font.
    return GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0"));
}

TEST(ModelViewWindow, AutomaticColumnWidths)
{
    Shown s;
    CProbeWindow *w = s.window;
    const int cw = TextAndNumberColumns(w);
    // Nine short values and one very long one in column 1.
    for (int i = 0; i < 9; ++i)
        w->Model()->AddRow({QStringLiteral("r"), QStringLiteral("123456789012"), QStringLiteral("1")});
    w->Model()->AddRow({QStringLiteral("r"), QString(120, u'9'), QStringLiteral("1")});
    s.Layout();
    // The header text sets the lower bound for the column, so the expected widths below take the
    // larger of header and contents.
    const int header = w->GetHeaderTextWidth(1);
    // Twelve digits and 14 pixels of padding. The expected width rounds this up to a multiple of
    // 5: with a 7-pixel digit, 12 * 7 + 14 = 98, and 5 * ((98 + 4) / 5) = 100.
    const int nine = 12 * cw + 14;
    w->ResizeColumn(1, true);
    // The width class of nine rows in ten, not the long row: the class's
    // upper bound, so that none of the nine is cut.
    const int expected = qMax(header, 5 * ((nine + 4) / 5));
    EXPECT_EQ(expected, w->GetColumnWidth(1));
    EXPECT_LT(w->GetColumnWidth(1), 120 * cw);
    // Fitting to contents drops the nine-in-ten rule: the longest value decides, and its width is
    // used exactly, without rounding up to a multiple of 5.
    w->SetColumnFitToContents(1, true);
    w->ResizeColumn(1, true);
    EXPECT_EQ(120 * cw + 14, w->GetColumnWidth(1));

    // Without Force a column only grows, except the last visible one.
    w->SetColumnFitToContents(1, false);
    w->ResizeColumn(1, false);
    EXPECT_EQ(120 * cw + 14, w->GetColumnWidth(1));
    // Rows narrower than the header: the header width.
    w->ResizeColumn(2, true);
    EXPECT_EQ(qMax(w->GetHeaderTextWidth(2), 1 * cw + 7), w->GetColumnWidth(2));
    // The size hint of a cell repeats the width the column has now and the common row height; it
    // does not measure the cell's text.
    EXPECT_EQ(QSize(w->GetColumnWidth(2), w->GetRowHeight()), w->GetItemSizeHint(w->Model()->index(0, 2)));
    // A minimum width raises the header width.
    w->SetColumnMinWidth(2, 300);
    // GetHeaderTextWidth includes the minimum width, so code that uses it as a lower bound
    // respects the minimum without a check of its own.
    EXPECT_EQ(300, w->GetHeaderTextWidth(2));
}

// A list of tens of thousands of rows is sized by the same rule, the long
// values spread through it: a width class that holds nine rows in ten.
TEST(ModelViewWindow, AutomaticWidthOfALongList)
{
    // With one long row in 4, the short width would hold 75 percent of the rows, less than nine in
    // ten, so the column takes the long width. With one in 20 it holds 95 percent, and the long
    // values are cut.
    const struct {
        int longEvery;   // one row in this many has the long value
        bool fitsLong;
    } kCases[] = {{4, true}, {20, false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.longEvery);
        Shown s;
        CProbeWindow *w = s.window;
        const int cw = TextAndNumberColumns(w);
        std::vector<std::unique_ptr<TestRow>> rows;
        for (int i = 0; i < 30000; ++i) {
            auto row = std::make_unique<TestRow>();
            // The long rows are spread evenly: for 4 they are rows 3, 7, 11 and so on. The result
            // therefore cannot depend on long values being gathered at the start or the end.
            row->texts = {QStringLiteral("r"), QString(i % c.longEvery == c.longEvery - 1 ? 40 : 12, u'5'),
                          QStringLiteral("1")};
            rows.push_back(std::move(row));
        }
        // Hands over all 30000 rows in one call instead of one AddRow per row. The model takes
        // ownership, so the local vector must not be used afterwards.
        w->Model()->SetRows(std::move(rows));
        s.Layout();
        w->ResizeColumn(1, true);
        const int digits = c.fitsLong ? 40 : 12;
        // The same rounding as for the short list. With a 7-pixel digit, 40 digits give 280 + 14 =
        // 294 and a width of 295.
        EXPECT_EQ(qMax(w->GetHeaderTextWidth(1), 5 * ((digits * cw + 14 + 4) / 5)), w->GetColumnWidth(1));
    }
}

TEST(ModelViewWindow, SetFontResizesOnlyForTableFonts)
{
    Shown s;
    CProbeWindow *w = s.window;
    w->SetColumnFlags(1, COLUMN_FLAG_DEC);
    for (int i = 0; i < 3; ++i)
        w->Model()->AddRow({QStringLiteral("r"), QString(20, u'7'), QStringLiteral("1")});
    s.Layout();
    w->ResizeColumns(true);
    // The width for 20-digit values. A longer row and the fit-to-contents flag follow without a
    // resize, so the next resize is bound to give a wider column.
    const int before = w->GetColumnSizeHint(1).width();
    w->Model()->AddRow({QStringLiteral("r"), QString(60, u'7'), QStringLiteral("1")});
    w->SetColumnFitToContents(1, true);
    s.Layout();
    QFont font = GetFont(FONT_SRC_CODE);
    w->SetFont(FONT_SRC_CODE, font);
    // The source code font is not used by tables, so setting it does not measure the columns again
    // and the 60-digit row has no effect yet.
    EXPECT_EQ(before, w->GetColumnSizeHint(1).width());
    font = GetFont(FONT_ITEM_NAME);
    // The font is the one already in use. The column grows because the call measures the contents
    // again, not because the letters changed.
    w->SetFont(FONT_ITEM_NAME, font);
    EXPECT_GT(w->GetColumnSizeHint(1).width(), before);
}

// The bar's cells are made when it first shows: columns hidden and resized,
// and a table font changed before that, are all there, and typing filters.
TEST(ModelViewWindow, AFilterBarFirstShownLateFollowsTheColumnsAndTheFont)
{
    // A table window with the bar, as the program's tables have it.
    class CBarWindow : public CModelViewWindow {
    public:
        explicit CBarWindow(QWidget *parent) : CModelViewWindow(parent, QStringLiteral("Bar"))
        {
            m_model = new CTestTableModel(this, kProbeHeaders);
            // The view comes before the model, because a model set on a window without a view gets
            // no proxy, and the filter needs one. The second argument asks for the filter bar.
            SetView(new CTreeView(true), true);
            SetModel(m_model);
        }
        CTestTableModel *Model() const { return m_model; }

    private:
        CTestTableModel *m_model = nullptr;
    };
    CTestHostWindow host;
    host.setGeometry(50, 50, 700, 500);
    auto *w = static_cast<CBarWindow *>(host.AddDocked(
        QStringLiteral("Bar"), Qt::RightDockWidgetArea, [](CDockWindow *dock) -> CWindow * { return new CBarWindow(dock); }));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    CFilterHeaderView *filters = w->GetFilterHeaderView();
    ASSERT_NE(nullptr, filters);
    const QFont headerFont = GetFont(FONT_TABLE_HEADER);
    // Enabling the bar does not show it while the table is empty. The hidden column, the new width
    // and the larger font below are therefore set before the bar has any cells.
    w->SetFilterBarEnabled(true);
    w->SetColumnVisible(1, false);
    w->GetHeader()->resizeSection(0, 140);
    QFont larger = headerFont;
    larger.setPointSize(headerFont.pointSize() + 4);
    // Two steps: the free function changes the shared font table, and the window's own SetFont
    // then makes this window follow it.
    SetFont(FONT_TABLE_HEADER, larger, false);
    w->SetFont(FONT_TABLE_HEADER, larger);
    PumpUntilQuiet();
    EXPECT_FALSE(filters->IsBarShown()) << "no rows yet";

    w->Model()->AddRow({QStringLiteral("ram"), QStringLiteral("1"), QStringLiteral("2")});
    w->Model()->AddRow({QStringLiteral("flash"), QStringLiteral("3"), QStringLiteral("4")});
    // The bar appears while events are processed after the rows arrive, so the test pumps events
    // until it is there instead of checking at once.
    ASSERT_TRUE(PumpUntil([&] { return filters->IsBarShown(); }));
    QTableWidget *bar = filters->GetBar();
    ASSERT_EQ(2, bar->columnCount()) << "one cell per shown column";
    const QHeaderView *header = w->GetHeader();
    EXPECT_TRUE(PumpUntil([&] {
        // Bar cells count shown columns, header sections count all of them. With column 1 hidden,
        // bar cell 1 belongs to section 2.
        return bar->columnWidth(0) == header->sectionSize(0) && bar->columnWidth(1) == header->sectionSize(2);
    })) << bar->columnWidth(0) << " " << header->sectionSize(0);
    EXPECT_EQ(larger.pointSize(), bar->font().pointSize());
    EXPECT_EQ(GetLineHeight(FONT_TABLE_HEADER) + 6, bar->rowHeight(0));
    ASSERT_TRUE(bar->item(0, 0) && bar->item(0, 1));
    EXPECT_EQ(QStringLiteral("*"), bar->item(0, 0)->text());

    QTest::mouseClick(bar->viewport(), Qt::LeftButton, Qt::NoModifier, bar->visualItemRect(bar->item(0, 0)).center());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(nullptr, editor) << "the click opens the cell's editor";
    // The cell holds "*", so the text is selected first and the typed letter replaces it.
    // Otherwise the filter would keep the star next to the letter.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_F);
    EXPECT_EQ(QStringLiteral("f"), w->GetSortFilter()->GetFilter(0));
    // The filter "f" keeps "flash" and drops "ram". The row count is read from the view's model,
    // the proxy, as the source model still holds both rows.
    EXPECT_EQ(1, w->GetView()->model()->rowCount());

    // The font table is shared by the whole process, so the header font and the measurements
    // cached from it are reset for the tests that run after this one.
    ResetFont(FONT_TABLE_HEADER);
    InvalidateFontCaches();
}

TEST(ModelViewWindow, ColumnVisibility)
{
    Shown s;
    CProbeWindow *w = s.window;
    w->Model()->AddRow(kProbeHeaders);
    QSignalSpy visibility(w->GetView()->GetTableHeader(), &CTableHeader::SectionVisibilityChanged);
    w->SetColumnVisible(0, false);
    w->SetColumnVisible(1, false);
    EXPECT_EQ(1, w->GetVisibleColumnCount());
    EXPECT_EQ(2, w->GetLastVisibleColumn());
    // The last visible column stays.
    w->SetColumnVisible(2, false);
    EXPECT_EQ(1, w->GetVisibleColumnCount());
    // Two signals for three calls: the refused attempt to hide the last column does not emit one.
    EXPECT_EQ(2, visibility.size());
    w->SetColumnVisible(0, true);
    EXPECT_EQ(2, w->GetVisibleColumnCount());

    // The menu's entries show and hide every column with their title.
    auto *model = new CTestTableModel(nullptr, {QStringLiteral("Value"), QStringLiteral("Name"), QStringLiteral("Value")});
    CModelViewWindow twins(nullptr, QStringLiteral("Twins"));
    twins.SetView(new CTreeView(true), false);
    // The model had no parent when it was created, since the window did not exist yet. From here
    // on the window owns it.
    model->setParent(&twins);
    twins.SetModel(model);
    QAction entry(QStringLiteral("Value"));
    entry.setCheckable(true);
    entry.setChecked(true);
    // The slot takes no argument, so the title and the check mark have to come from the action
    // that sent the signal. The title is matched against the columns, which is why one entry hides
    // both columns called "Value".
    QObject::connect(&entry, SIGNAL(triggered()), &twins, SLOT(OnHeaderContextMenuActionTriggered()));
    entry.trigger();  // unchecks
    EXPECT_TRUE(twins.GetHeader()->isSectionHidden(0));
    EXPECT_TRUE(twins.GetHeader()->isSectionHidden(2));
    EXPECT_FALSE(twins.GetHeader()->isSectionHidden(1));
}

TEST(ModelViewWindow, SortIndicator)
{
    Shown s;
    CProbeWindow *w = s.window;
    // Marks the column as decimal. The expected orders below are numeric: compared as text, "10"
    // would sort before "2" and "5".
    w->SetColumnFlags(2, COLUMN_FLAG_DEC);
    for (const char *count : {"5", "10", "2"})
        w->Model()->AddRow({QStringLiteral("r%1").arg(count), QString(), QString::fromLatin1(count)});
    // Reads column 2 from top to bottom as the view shows it, not in the order in which the rows
    // were added.
    const auto order = [&] {
        QStringList texts;
        for (const QModelIndex &i : w->GetAllItems(2, false))
            texts.append(i.data().toString());
        return texts;
    };
    // The second argument runs against Qt's enum: here 0 means descending and 1 ascending, while
    // Qt::AscendingOrder is 0. Do not pass a Qt::SortOrder cast to int.
    w->SetSortIndicator(2, 0);
    EXPECT_EQ(2, w->GetSortColumn());
    EXPECT_EQ(Qt::DescendingOrder, w->GetSortOrder());
    EXPECT_EQ((QStringList {"10", "5", "2"}), order());
    // A row added later is sorted in by re-applying the indicator.
    w->SetSortIndicator(-1, 1);
    // A column of -1 keeps the current one, so the call above changes just the direction.
    EXPECT_EQ((QStringList {"2", "5", "10"}), order());
    // Sorting is off while the row is added, so that 7 is not sorted in by itself. With -1 for
    // both arguments, the indicator call then applies the current column and direction again.
    w->GetView()->setSortingEnabled(false);
    w->Model()->AddRow({QStringLiteral("r"), QString(), QStringLiteral("7")});
    w->GetView()->setSortingEnabled(true);
    w->SetSortIndicator(-1, -1);
    EXPECT_EQ((QStringList {"2", "5", "7", "10"}), order());
    EXPECT_EQ(Qt::AscendingOrder, w->GetSortOrder());
    // Outside the columns: the current sort column stays.
    w->SetSortIndicator(9, 0);
    EXPECT_EQ(2, w->GetSortColumn());
}

TEST(ModelViewWindow, ScrollKeys)
{
    Shown s;
    CProbeWindow *w = s.window;
    for (int i = 0; i < 300; ++i)
        w->Model()->AddRow({QStringLiteral("row %1").arg(i)});
    s.Layout();
    QScrollBar *bar = w->GetView()->verticalScrollBar();
    // The scroll bar counts rows here, not pixels, so the page size in rows can be added to its
    // value directly.
    const int page = w->GetVisibleRowCount();
    ASSERT_GT(page, 2);
    bar->setValue(100);
    Key(w, Qt::Key_PageDown);
    // With a page of 20 rows, PageDown goes from 100 to 120, and PageUp then goes back 21 rows to
    // 99.
    EXPECT_EQ(100 + page, bar->value());
    Key(w, Qt::Key_PageUp);
    // PageUp goes one row further than PageDown.
    EXPECT_EQ(99, bar->value());
}

TEST(ModelViewWindow, PlusAndMinusExpandAndCollapse)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *a = w->Model()->AddRow({QStringLiteral("a")});
    TestRow *a1 = w->Model()->AddRow({QStringLiteral("a1")}, a);
    w->Model()->AddRow({QStringLiteral("a11")}, a1);
    s.Layout();
    QSignalSpy aboutToExpand(w->GetView(), &CTreeView::AboutToExpand);
    QSignalSpy aboutToCollapse(w->GetView(), &CTreeView::AboutToCollapse);
    w->SetCurrentItem(s.ViewIndex(a));
    Key(w, Qt::Key_Plus);
    EXPECT_TRUE(w->IsItemExpanded(s.ViewIndex(a)));
    EXPECT_EQ(1, aboutToExpand.size());
    // Minus on a collapsed child collapses its parent and makes it current.
    w->SetCurrentItem(s.ViewIndex(a1));
    // a1 has a child of its own but is collapsed, so there is nothing to close on it and the key
    // acts on its parent instead.
    Key(w, Qt::Key_Minus);
    EXPECT_FALSE(w->IsItemExpanded(s.ViewIndex(a)));
    EXPECT_TRUE(w->IsCurrentItem(s.ViewIndex(a)));
    EXPECT_EQ(1, aboutToCollapse.size());
}

TEST(ModelViewWindow, ClicksReachTheItemHooks)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *a = w->Model()->AddRow({QStringLiteral("a"), QStringLiteral("1")});
    TestRow *b = w->Model()->AddRow({QStringLiteral("b"), QStringLiteral("2")});
    s.Layout();
    // Mouse events of an item view arrive at its viewport, and visualRect gives viewport
    // coordinates, so the clicks are sent there.
    QWidget *viewport = w->GetView()->viewport();
    const QPoint onA = w->GetView()->visualRect(s.ViewIndex(a, 1)).center();
    const QPoint onB = w->GetView()->visualRect(s.ViewIndex(b, 1)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onA);
    ASSERT_EQ(1, w->clicked.size());
    // The hook receives a source model index with the clicked column, not the view's proxy index.
    EXPECT_EQ(w->Model()->IndexOf(a, 1), w->clicked.last());
    // The current item again: the hook runs again.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onA);
    // A click on the current item does not change the current index, so a hook tied to that change
    // alone would miss it.
    EXPECT_EQ(2, w->clicked.size());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onB);
    EXPECT_EQ(3, w->clicked.size());
    // An inactive window does not report clicks on its current item.
    w->SetActive(false);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onB);
    // The count is still 3, so the click on b was ignored. The window is made active again before
    // the double click is tested.
    EXPECT_EQ(3, w->clicked.size());
    w->SetActive(true);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, onA);
    ASSERT_EQ(1, w->doubleClicked.size());
    EXPECT_EQ(w->Model()->IndexOf(a, 1), w->doubleClicked.last());
}

TEST(ModelViewWindow, DragStartsAfterTheDragDistance)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *a = w->Model()->AddRow({QStringLiteral("main"), QStringLiteral("1")});
    s.Layout();
    QWidget *viewport = w->GetView()->viewport();
    const QPoint press = w->GetView()->visualRect(s.ViewIndex(a)).center();
    // A platform setting, so the moves are computed from it rather than written as fixed pixel
    // counts.
    const int distance = QApplication::startDragDistance();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
    // Calls the event filter directly with a chosen button state, which lets the test describe a
    // move without the left button after a press.
    const auto move = [&](QPoint to, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
        w->eventFilter(viewport, &event);
    };
    move(press + QPoint(distance - 1, 0), Qt::LeftButton);
    EXPECT_TRUE(w->drags.isEmpty());
    // Far enough, but no button is held, so this is no drag. The press point has to survive this
    // move, because the next one starts the drag from it.
    move(press + QPoint(distance, 0), Qt::NoButton);
    EXPECT_TRUE(w->drags.isEmpty());
    // The distance is the sum of both axes. With 10 pixels the move is 5 across and 5 down, which
    // counts as 10 although the straight line is about 7. The subtraction keeps the sum exact for
    // odd distances.
    move(press + QPoint(distance / 2, distance - distance / 2), Qt::LeftButton);
    ASSERT_EQ(1, w->drags.size());
    EXPECT_EQ(QStringLiteral("main"), w->drags.first().data().toString());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, press);
}

TEST(ModelViewWindow, DragCarriesTheItemText)
{
    // The base's drag, built but not run.
    class CDragWindow : public CTestTableWindow {
    public:
        using CTestTableWindow::CTestTableWindow;
        // StartDrag is a protected hook; this forwards to the base version, which builds the drag
        // and returns it without running it.
        QDrag *Drag(QModelIndex index) { return StartDrag(index); }
    };
    CDragWindow w(nullptr, kProbeHeaders);
    TestRow *a = w.Model()->AddRow({QStringLiteral("counter"), QStringLiteral("1")});
    QDrag *drag = w.Drag(w.MapFromSource(w.Model()->IndexOf(a)));
    ASSERT_NE(nullptr, drag);
    EXPECT_EQ(QStringLiteral("counter"), drag->mimeData()->text());
    EXPECT_GT(drag->pixmap().width(), 12);
    // The drag was not run, so the test deletes it itself.
    delete drag;
    EXPECT_EQ(nullptr, w.Drag(QModelIndex()));
}

TEST(ModelViewWindow, ExpandAllLimitAndMenuEntries)
{
    // The two counts lie on either side of the limit: with 3 parents ExpandAll opens them, with 20
    // it leaves the tree as it was and the menu does not offer it.
    for (int rows : {3, 20}) {
        SCOPED_TRACE(rows);
        Shown s;
        CProbeWindow *w = s.window;
        // The inner AddRow creates the parent and its result is passed to the outer one, so each
        // top-level row gets one child. Without children there would be nothing to expand.
        for (int i = 0; i < rows; ++i)
            w->Model()->AddRow({QStringLiteral("child"), QString()}, w->Model()->AddRow({QStringLiteral("r")}));
        s.Layout();
        QMenu before;
        w->AddExpandCollapseActions(&before);
        w->ExpandAll();
        EXPECT_EQ(rows < 20, w->IsAllExpanded());
        EXPECT_EQ(rows < 20, before.actions().contains(w->GetForm()->actionExpandAll));
        EXPECT_FALSE(before.actions().contains(w->GetForm()->actionCollapseAll));
        if (rows < 20) {
            // A second menu is needed because the entries are chosen from the tree's state at the
            // moment they are added.
            QMenu after;
            w->AddExpandCollapseActions(&after);
            EXPECT_FALSE(after.actions().contains(w->GetForm()->actionExpandAll));
            EXPECT_TRUE(after.actions().contains(w->GetForm()->actionCollapseAll));
            w->CollapseAll();
            EXPECT_TRUE(w->IsAllCollapsed());
        }
    }
}

TEST(ModelViewWindow, FindItem)
{
    // The order of the rows matters: worse matches come before better ones, so a search that took
    // the first hit would return the wrong row.
    CTestTableWindow w(nullptr, kProbeHeaders);
    for (const char *name : {"main_loop", "Main (int, char**)", "main (void)", "domain"})
        w.Model()->AddRow({QString::fromLatin1(name)});
    const auto found = [&](const char *text) { return w.FindItem(0, QString::fromLatin1(text)).data().toString(); };
    // The name before the parameter list counts as a full match. "main" therefore finds "main
    // (void)", passing over "main_loop", which just starts with it, and the "Main" that differs in
    // case.
    EXPECT_EQ(QStringLiteral("main (void)"), found("main"));
    // No row has this name in capitals, so the search falls back to ignoring case, and the first
    // such row wins. Text inside a name, as with "loop", is accepted when no name fits.
    EXPECT_EQ(QStringLiteral("Main (int, char**)"), found("MAIN"));
    EXPECT_EQ(QStringLiteral("main_loop"), found("loop"));
    EXPECT_EQ(QStringLiteral("domain"), found("dom"));
    EXPECT_FALSE(w.FindItem(0, QStringLiteral("absent")).isValid());
    EXPECT_EQ(QStringLiteral("main (void)"), w.FindItemByName(0, QStringLiteral("main")).data().toString());
    // FindItemByName has no such fallback: the name must match in case too.
    EXPECT_FALSE(w.FindItemByName(0, QStringLiteral("MAIN")).isValid());
    EXPECT_EQ(w.Model()->index(3, 0), w.GetModelIndex(QStringLiteral("DOMAIN"), Qt::CaseInsensitive));
    EXPECT_EQ(w.Model()->index(1, 0), w.GetModelIndexByPointer(w.Model()->Row(1)));
}

TEST(ModelViewWindow, NoContextMenuWhileEditing)
{
    Shown s;
    CProbeWindow *w = s.window;
    // The view opens an editor for editable cells, so without this the edit call below would have
    // no effect and the second half of the test would fail.
    w->SetColumnEditable(1, true);
    TestRow *a = w->Model()->AddRow({QStringLiteral("a"), QStringLiteral("1")});
    s.Layout();
    const QPoint inContent = w->GetContentRect().center();
    w->ShowContextMenu(inContent);
    ASSERT_EQ(1, w->menus.size());
    // The hook gets the position relative to the content area, while ShowContextMenu takes it
    // relative to the window.
    EXPECT_EQ(inContent - w->GetContentRect().topLeft(), w->menus.first());
    w->GetView()->edit(s.ViewIndex(a, 1));
    ASSERT_TRUE(w->IsItemBeingEdited(s.ViewIndex(a, 1)));
    w->ShowContextMenu(inContent);
    EXPECT_EQ(1, w->menus.size());
}

TEST(TreeView, LeftKey)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *a = w->Model()->AddRow({QStringLiteral("a")});
    TestRow *a1 = w->Model()->AddRow({QStringLiteral("a1")}, a);
    w->Model()->AddRow({QStringLiteral("b")});
    s.Layout();
    CTreeView *view = w->GetView();
    const auto left = [&] { QTest::keyClick(view, Qt::Key_Left); };

    // A collapsed top-level item: nothing.
    w->SetCurrentItem(s.ViewIndex(a));
    left();
    EXPECT_TRUE(w->IsCurrentItem(s.ViewIndex(a)));
    // A child: its parent collapses and becomes current.
    view->expand(s.ViewIndex(a));
    w->SetCurrentItem(s.ViewIndex(a1));
    left();
    EXPECT_TRUE(w->IsCurrentItem(s.ViewIndex(a)));
    EXPECT_FALSE(view->isExpanded(s.ViewIndex(a)));
    // Scrolled to the right: it only scrolls, even on an expanded item.
    view->expand(s.ViewIndex(a));
    // Far wider than the 700-pixel host, so the view has something to scroll to on the right.
    view->header()->resizeSection(0, 3000);
    s.Layout();
    QScrollBar *bar = view->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int before = bar->value();
    left();
    // While the view can still scroll left, the key moves it by a single step and leaves the tree
    // alone. Collapsing starts once the left edge is reached.
    EXPECT_EQ(before - bar->singleStep(), bar->value());
    EXPECT_TRUE(view->isExpanded(s.ViewIndex(a)));
}

TEST(TreeView, BranchAreaClicks)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *leaf = w->Model()->AddRow({QStringLiteral("leaf")});
    TestRow *parent = w->Model()->AddRow({QStringLiteral("parent")});
    w->Model()->AddRow({QStringLiteral("child")}, parent);
    s.Layout();
    CTreeView *view = w->GetView();
    QSignalSpy aboutToExpand(view, &CTreeView::AboutToExpand);
    const QRect leafRect = view->visualRect(s.ViewIndex(leaf));
    EXPECT_TRUE(view->GetBranchRect(s.ViewIndex(leaf)).isNull());
    // Five pixels left of the item is inside the indentation. The click still emits AboutToExpand
    // for a row without children, but the row does not become expanded.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(leafRect.left() - 5, leafRect.center().y()));
    EXPECT_EQ(1, aboutToExpand.size());
    EXPECT_FALSE(view->isExpanded(s.ViewIndex(leaf)));
    const QRect branch = view->GetBranchRect(s.ViewIndex(parent));
    ASSERT_FALSE(branch.isNull());
    // QRect::right() is the last pixel inside the rectangle, so a difference of 1 means that the
    // branch area touches the item without a gap or an overlap.
    EXPECT_EQ(view->visualRect(s.ViewIndex(parent)).left() - 1, branch.right());
    EXPECT_EQ(branch.height(), branch.width());
    // A double click also contains a first press. The row must end up expanded, not toggled twice
    // back to collapsed, and the window's double-click hook must not run for the branch area.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, branch.center());
    EXPECT_TRUE(view->isExpanded(s.ViewIndex(parent)));
    EXPECT_TRUE(w->doubleClicked.isEmpty());
}

TEST(TreeView, Settings)
{
    CTreeView view(true);
    EXPECT_NE(nullptr, view.GetTableHeader());
    EXPECT_NE(nullptr, view.GetItemDelegate());
    EXPECT_EQ(14, view.indentation());
    EXPECT_TRUE(view.isSortingEnabled());
    // Lets Qt take one row's height for the whole view instead of asking for the height of each
    // row, which matters with long lists. It holds as long as rows do not differ in height.
    EXPECT_TRUE(view.uniformRowHeights());
    // Leaves the double click on an item to editing and to the window's hook.
    EXPECT_FALSE(view.expandsOnDoubleClick());
    EXPECT_EQ(QAbstractItemView::SingleSelection, view.selectionMode());
    EXPECT_EQ(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed, view.editTriggers());
    EXPECT_FALSE(CTreeView(false).isSortingEnabled());
}

TEST(ItemDelegate, SizeHintWithoutWindowAndPen)
{
    CTreeView view(false);
    auto *delegate = view.GetItemDelegate();
    QStyleOptionViewItem option;
    option.font = view.font();
    // An invalid index has no column to measure, so the delegate answers with a fixed size.
    EXPECT_EQ(QSize(135, 27), delegate->sizeHint(option, QModelIndex()));
    CTestTableModel model(nullptr, {QStringLiteral("Header text")});
    view.setModel(&model);
    model.AddRow({QStringLiteral("x")});
    const QFontMetrics metrics(option.font);
    // The width comes from the header text plus two zeros as margin, not from the cell: the "x" in
    // the row has no influence.
    EXPECT_EQ(QSize(metrics.horizontalAdvance(QStringLiteral("Header text00")), metrics.lineSpacing()),
              delegate->sizeHint(option, model.index(0, 0)));

    // Painting leaves a black pen, with or without grid lines.
    view.resize(200, 100);
    QImage image(200, 100, QImage::Format_ARGB32);
    for (bool grid : {true, false}) {
        delegate->SetGridLines(grid, grid);
        QPainter painter(&image);
        // Starts from a pen that is not black, so that the check after painting shows that the
        // delegate set the colour itself.
        painter.setPen(Qt::red);
        option.rect = view.visualRect(model.index(0, 0));
        delegate->paint(&painter, option, model.index(0, 0));
        EXPECT_EQ(QColor(Qt::black), painter.pen().color());
    }
}

TEST(ItemDelegate, ColorRangesAndKeys)
{
    CTestTableWindow w(nullptr, kProbeHeaders);
    TestRow *a = w.Model()->AddRow({QStringLiteral("alpha"), QStringLiteral("beta")});
    CItemDelegate *delegate = w.GetView()->GetItemDelegate();
    const QModelIndex name = w.Model()->IndexOf(a, 0);
    const QModelIndex value = w.Model()->IndexOf(a, 1);
    // The key of a cell grows by one per column, so neighbouring cells of a row do not share a
    // mark.
    EXPECT_EQ(CItemDelegate::GetItemKey(name) + 1, CItemDelegate::GetItemKey(value));
    delegate->SetItemColorRange(name, ITEM_COLOR_RANGE {1, 2, 0xFF0000});
    delegate->SetItemColorRange(name, ITEM_COLOR_RANGE {2, 3, 0x00FF00});
    ITEM_COLOR_RANGE range;
    ASSERT_TRUE(delegate->GetItemColorRange(name, &range));
    // A cell holds one range: the second call replaced the first, so the start is 2 and not 1. The
    // cell next to it stays without a range.
    EXPECT_EQ(2, range.start);
    EXPECT_FALSE(delegate->GetItemColorRange(value, &range));
    // A filter pass starts from no marks.
    w.GetSortFilter()->Refilter();
    EXPECT_FALSE(delegate->GetItemColorRange(name, &range));
    delegate->SetCheckBoxColumnAlignment();
    w.SetHasExtraRow(true);
    EXPECT_TRUE(w.HasExtraRow());
    // The extra row is part of the model's rows, not added on top of them. The model has one row,
    // so the count is 1 with the extra row and 0 without it.
    EXPECT_EQ(0, w.GetRowCount(false));
    EXPECT_EQ(1, w.GetRowCount(true));
}

TEST(ModelViewWindow, ArrowKeysAndTypingScroll)
{
    Shown s;
    CProbeWindow *w = s.window;
    // Two-letter texts in alphabetical order, from "aa" for row 0. Sorting the view by text would
    // not move any row, so row numbers can be used directly below.
    for (int i = 0; i < 300; ++i)
        w->Model()->AddRow({QString(QChar(u'a' + i / 26)) + QChar(u'a' + i % 26)});
    s.Layout();
    CTreeView *view = w->GetView();
    QScrollBar *bar = view->verticalScrollBar();
    const int page = w->GetVisibleRowCount();
    ASSERT_GT(page, 3);
    view->setFocus();
    // Down from the last row of the page: the new row just becomes visible.
    w->SetCurrentItem(view->model()->index(page - 1, 0));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(page, w->GetCurrentIndex(0).row());
    // The view scrolls by one row, just enough to show the new one, and does not jump by a page or
    // centre it.
    EXPECT_EQ(1, bar->value());
    // Typing finds a row by its text and puts it at the top (letters only:
    // the digits are the display-format shortcuts).
    QTest::keyClicks(view, QStringLiteral("ha"));
    ASSERT_EQ(QStringLiteral("ha"), w->GetCurrentIndex(0).data().toString());
    // "h" is the eighth letter, so "ha" is row 7 * 26 = 182. Enough rows follow it for the view to
    // scroll it right to the top.
    EXPECT_EQ(7 * 26, bar->value());
}

TEST(ModelViewWindow, HeaderMenuOffersTheHideableColumns)
{
    Shown s;
    CProbeWindow *w = s.window;
    w->Model()->AddRow(kProbeHeaders);
    w->SetColumnHideable(1, false);
    QStringList entries;
    // The timer is started first because ShowContextMenu does not return while the header menu is
    // open. It fires inside the menu's event loop, reads the entries and closes the menu; without
    // the close, the test would hang.
    QTimer::singleShot(50, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                entries.append(action->text() + (action->isChecked() ? QStringLiteral("+") : QStringLiteral("-")));
            menu->close();
        }
    });
    w->SetColumnVisible(2, false);
    // A right click on the header reaches the column menu.
    w->ShowContextMenu(w->GetHeaderRect().center());
    // "Value" is left out because it may not be hidden. "Count" stays in the menu although it is
    // hidden, without a check mark, so that it can be shown again.
    EXPECT_EQ((QStringList {"Name+", "Count-"}), entries);
    EXPECT_TRUE(w->menus.isEmpty());
}

TEST(ModelViewWindow, Lookups)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *a = w->Model()->AddRow({QStringLiteral("a")});
    TestRow *a0 = w->Model()->AddRow({QStringLiteral("a0")}, a);
    TestRow *a1 = w->Model()->AddRow({QStringLiteral("a1")}, a);
    TestRow *a10 = w->Model()->AddRow({QStringLiteral("a10")}, a1);
    TestRow *b = w->Model()->AddRow({QStringLiteral("b")});
    for (int i = 0; i < 200; ++i)
        w->Model()->AddRow({QStringLiteral("z%1").arg(i)});
    s.Layout();
    w->ExpandItem(s.ViewIndex(a));
    w->ExpandItem(s.ViewIndex(a1));
    // Expanding moves the rows below, so the items are laid out again before the lookups that
    // depend on row positions.
    s.Layout();
    const auto text = [](const QModelIndex &i) { return i.data().toString(); };

    EXPECT_EQ(QStringLiteral("a1"), text(w->GetNextSibling(s.ViewIndex(a0))));
    EXPECT_FALSE(w->GetNextSibling(s.ViewIndex(a)).isValid());  // top level
    EXPECT_EQ(QStringLiteral("a"), text(w->GetTopLevelParent(s.ViewIndex(a10))));
    // Below means the next row on screen, which can be on another level: under the expanded a1
    // that is its child a10.
    EXPECT_EQ(QStringLiteral("a10"), text(w->GetItemBelow(s.ViewIndex(a1))));
    // Three rows down from a0: a1, a10, then b, across two changes of level.
    EXPECT_EQ(QStringLiteral("b"), text(w->GetItemAtOffset(s.ViewIndex(a0), 3)));
    EXPECT_EQ(QStringLiteral("a0"), text(w->GetItemAbove(s.ViewIndex(a1))));
    EXPECT_EQ(QStringLiteral("a1"), text(w->GetItemAtTopEdge(s.ViewIndex(a10))));
    EXPECT_EQ(QStringLiteral("b"), text(w->GetItemAtBottomEdge(s.ViewIndex(a10))));
    // The path gives the row number on each level: row 0 is a, its row 1 is a1, and that item's
    // row 0 is a10.
    EXPECT_EQ(QStringLiteral("a10"), text(w->GetItemByRowPath(0, {0, 1, 0})));
    EXPECT_EQ(3, w->GetRowIndexes(s.ViewIndex(b)).size());
    // Children: all, or only through expanded ones.
    QStringList children;
    for (const QModelIndex &i : w->GetChildItems(w->Model()->IndexOf(a), true, false))
        children.append(text(i));
    EXPECT_EQ((QStringList {"a0", "a1", "a10"}), children);

    // All rows in view order, the visible ones mapped to the model.
    const QModelIndexList all = w->GetAllItems(0, true);
    // The 5 named rows and the 200 filler rows. Children follow their parent, which puts a10 at
    // position 3, after a, a0 and a1.
    ASSERT_EQ(205, all.size());
    EXPECT_EQ(w->Model()->IndexOf(a10), all.at(3));
    const QModelIndexList visible = w->GetVisibleItems(0);
    EXPECT_GE(visible.size(), w->GetVisibleRowCount());
    // One more than the full rows is allowed, for a row that is partly cut off at the bottom edge.
    EXPECT_LE(visible.size(), w->GetVisibleRowCount() + 1);
    EXPECT_EQ(w->Model()->IndexOf(a), visible.first());
    // Top-level row 201 is the last filler row: a and b are rows 0 and 1, and the fillers start at
    // 2.
    const QModelIndex last = s.ViewIndex(w->Model()->Row(201));
    EXPECT_FALSE(w->IsItemVisible(last));
    // A range from above to below the viewport spans it.
    EXPECT_TRUE(w->IsItemVisible(s.ViewIndex(a), last));
    w->ScrollToItem(last, QAbstractItemView::PositionAtTop);
    EXPECT_TRUE(w->IsItemVisible(last));
    EXPECT_FALSE(w->IsItemVisible(s.ViewIndex(a)));
    // Now the start of the range is above the viewport and its end is inside, which also counts as
    // visible.
    EXPECT_TRUE(w->IsItemVisible(s.ViewIndex(a), last));
}

TEST(ModelViewWindow, StateChangesRepaintAndSignalOnce)
{
    Shown s;
    CProbeWindow *w = s.window;
    w->Model()->AddRow({QStringLiteral("a"), QStringLiteral("1")});
    // A repaint shows up as dataChanged on the source model, so the number of signals stands for
    // the number of repaints.
    QSignalSpy changed(w->Model(), &QAbstractItemModel::dataChanged);
    QSignalSpy activation(w, &CWindow::ActivationChanged);
    QSignalSpy state(w, &CWindow::StateChanged);
    w->SetActive(true);
    // The window is active from the start, so setting the same state again does not send a signal.
    EXPECT_EQ(0, activation.size());
    w->SetActive(false);
    w->SetActive(false);
    EXPECT_EQ(1, activation.size());
    EXPECT_EQ(1, changed.size());  // the greyed content repaints
    w->SetEnabled(false);
    w->SetEnabled(false);
    EXPECT_EQ(1, state.size());
    // A hidden window does not repaint its items.
    changed.clear();
    // Hiding the dock hides the window in it; the events are processed before the repaint is
    // requested.
    w->GetDock()->hide();
    QApplication::processEvents();
    w->Repaint();
    EXPECT_EQ(0, changed.size());
}

TEST(TreeView, ToolTips)
{
    Shown s;
    CProbeWindow *w = s.window;
    TestRow *named = w->Model()->AddRow({QStringLiteral("counter"), QStringLiteral("7")});
    TestRow *empty = w->Model()->AddRow({QString()});
    s.Layout();
    CTreeView *view = w->GetView();
    CToolTip *tip = CToolTip::_GetSingleton();
    // Sends the help event directly instead of hovering and waiting for the system's delay. The
    // result tells whether the view handled the event.
    const auto help = [&](TestRow *row) {
        const QPoint pos = view->visualRect(s.ViewIndex(row)).center();
        QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
        return QApplication::sendEvent(view->viewport(), &event);
    };
    EXPECT_TRUE(help(named));
    EXPECT_EQ(QStringLiteral("counter"), tip->GetText());
    // The text is set at once, but the tooltip itself is still waiting to be shown, so the test
    // checks the request and not its visibility.
    EXPECT_TRUE(tip->IsRequestPending());
    // An empty text hides the tooltip instead of showing an empty one.
    help(empty);
    EXPECT_FALSE(tip->isVisible());
    // The tooltip is a single object shared by the whole program, so a request still open here
    // could show up in a later test.
    tip->Hide();
}
