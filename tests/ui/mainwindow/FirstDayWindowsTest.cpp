// Smaller things a new user meets in the tool windows of the assembled program on the shipped demo projects, each reached by keys, clicks and menus.
#include "ShippedProject.h"

#include "tests/support/LogFileCapture.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/trace/TimelineWindow.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <functional>

namespace {

using namespace TestSupport;

class FirstDayWindows : public ShippedDemo {
protected:
    // The table opened from the View menu, once it shows rows; null (with the
    // failure reported) when it does not.
    CModelViewWindow *OpenTable(int Id, const char *Title)
    {
        if (Menu({QStringLiteral("View"), QLatin1String(Title)}) != QString()) {
            ADD_FAILURE() << Title << " is not in the View menu";
            return nullptr;
        }
        auto *window = qobject_cast<CModelViewWindow *>(Tool(Id));
        if (!window || !PumpUntil([&] { return window->IsVisible() && window->GetView()->model() &&
                                               window->GetView()->model()->rowCount() > 0; }, kSessionWaitMs)) {
            ADD_FAILURE() << Title << " shows no rows";
            return nullptr;
        }
        return window;
    }
};

// The cells of the rows the window shows whose text is wider than the room
// its cell gives it: the delegate clips text at the cell's edge.
QStringList CutCells(CModelViewWindow *window)
{
    CTreeView *view = window->GetView();
    QStyle *style = view->style();
    // The item's text margins on both sides and the delegate's own indent.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 4;
    QStringList out;
    for (QModelIndex row = view->indexAt(QPoint(1, 1)).siblingAtColumn(0);
         row.isValid() && view->visualRect(row).top() < view->viewport()->height(); row = view->indexBelow(row)) {
        for (int col = 0; col < view->model()->columnCount(row.parent()); ++col) {
            if (view->header()->isSectionHidden(col))
                continue;
            const QModelIndex cell = row.siblingAtColumn(col);
            const QString text = cell.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QVariant fontValue = cell.data(Qt::FontRole);
            const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : view->font();
            int need = QFontMetrics(font).horizontalAdvance(text) + margins;
            // A row without its icon (a function without breakpoint) may
            // still answer a null one, which the delegate leaves out.
            const QVariant decoration = cell.data(Qt::DecorationRole);
            if (!decoration.value<QIcon>().isNull() || !decoration.value<QPixmap>().isNull())
                need += 16 + margins;
            if (cell.data(Qt::CheckStateRole).isValid())
                need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + margins;
            const int room = view->visualRect(cell).width();
            if (need > room)
                out << QStringLiteral("%1 / %2: \"%3\" needs %4 px, has %5")
                           .arg(row.data().toString(), view->model()->headerData(col, Qt::Horizontal).toString(), text)
                           .arg(need).arg(room);
        }
    }
    return out;
}

// The Value column's texts show in the table value font, a fixed-pitch one
// (the register values line up digit under digit), in rows as high as it.
void ExpectValuesInTheValueFont(CModelViewWindow *window)
{
    CTreeView *view = window->GetView();
    const int col = 1;
    ASSERT_EQ(QStringLiteral("Value"), view->model()->headerData(col, Qt::Horizontal).toString());
    int values = 0;
    for (QModelIndex row = view->indexAt(QPoint(1, 1)).siblingAtColumn(0);
         row.isValid() && view->visualRect(row).top() < view->viewport()->height(); row = view->indexBelow(row)) {
        const QModelIndex cell = row.siblingAtColumn(col);
        if (cell.data(Qt::DisplayRole).toString().isEmpty())
            continue;
        SCOPED_TRACE(row.data().toString().toStdString());
        ++values;
        const QFont font = cell.data(Qt::FontRole).value<QFont>();
        EXPECT_EQ(QFontInfo(GetFont(FONT_ITEM_VALUE)).family(), QFontInfo(font).family());
        const QFontMetrics metrics(font);
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('W')), metrics.horizontalAdvance(QLatin1Char('i')));
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('0')), metrics.horizontalAdvance(QLatin1Char('1')));
        EXPECT_GE(view->visualRect(cell).height(), metrics.height());
    }
    EXPECT_GT(values, 0) << "no register value shown";
}

// The CPU group of the Registers window, open at a halt, is open again when
// the user closes the window by its dock's close button and opens it from
// the View menu.
TEST_P(FirstDayWindows, TheRegistersCpuGroupStaysOpenWhenTheWindowIsReopened)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    auto *registers = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_REGISTERS));
    ASSERT_NE(nullptr, registers);
    CTreeView *view = registers->GetView();
    const auto cpuGroup = [&] { return view->model() ? view->model()->index(0, 0) : QModelIndex(); };
    ASSERT_TRUE(PumpUntil([&] { return cpuGroup().isValid() && view->isExpanded(cpuGroup()); }, kSessionWaitMs));
    const QString name = cpuGroup().data().toString();

    auto *close = registers->GetDock()->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_NE(nullptr, close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return registers->GetDock()->isHidden(); }, 5000));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Registers")}));
    ASSERT_TRUE(PumpUntil([&] { return registers->IsVisible() && cpuGroup().isValid(); }, 5000));
    QTest::qWait(300);   // the window's refresh after the show
    EXPECT_EQ(name, cpuGroup().data().toString());
    EXPECT_TRUE(view->isExpanded(cpuGroup()));
}

// The Window menu lists the open windows; the one with the focus carries a
// tick, and no open window is shown with an empty tick box.
TEST_P(FirstDayWindows, TheWindowMenuTicksOnlyTheWindowWithTheFocus)
{
    const auto windowMenuTicks = [&](QStringList *ticked, QStringList *unticked, QStringList *listed) {
        PopupWatcher watcher([&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                if (action->isSeparator() || action->menu())
                    continue;
                *listed << WithoutMnemonic(action->text());
                if (action->isCheckable())
                    (action->isChecked() ? *ticked : *unticked) << WithoutMnemonic(action->text());
            }
            menu->close();
        });
        QMenu *windowMenu = m_main->menuBar()->findChild<QMenu *>(QStringLiteral("menuWindow"));
        ASSERT_NE(nullptr, windowMenu);
        QTest::mouseClick(m_main->menuBar(), Qt::LeftButton, {},
                          m_main->menuBar()->actionGeometry(windowMenu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 5000));
    };
    struct Case {
        const char *name;
        std::function<void()> focus;
        QStringList ticked;
    };
    const Case cases[] = {
        {"Registers opened from the View menu",
         [&] {
             ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Registers")}));
             ASSERT_TRUE(PumpUntil([&] { return Tool(TOOL_WINDOW_REGISTERS)->HasFocus(); }, 5000));
         },
         {QStringLiteral("Registers")}},
        {"a click in the source editor", [&] { ClickText(1, 1); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.focus();
        QCoreApplication::processEvents();
        QStringList ticked, unticked, listed;
        windowMenuTicks(&ticked, &unticked, &listed);
        EXPECT_EQ(c.ticked, ticked);
        EXPECT_EQ(QStringList(), unticked);
        EXPECT_TRUE(listed.contains(QStringLiteral("Functions"))) << qPrintable(listed.join(QStringLiteral(", ")));
    }
}

// A session of the first day with the variable windows open: F5, a
// breakpoint by a margin click, F5 to it and two steps. Timings are debug
// notes, not warnings; a stop where no function is (the reset) has no frame
// base to warn about, and a warning always names its function.
TEST_P(FirstDayWindows, TimingsAndStopsOutsideFunctionsAreNoWarnings)
{
    const TestSupport::CLogFileCapture log;
    ASSERT_TRUE(log.IsOpen());
    for (const char *window : {"Watched Data", "Local Data", "Call Stack", "Global Data"})
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(window)}));
    TypeConsoleCommand(QStringLiteral("Watch.Add (\"g_counter\")"));
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    Press(Qt::Key_F10);
    ASSERT_TRUE(Halted());
    Press(Qt::Key_F11);
    ASSERT_TRUE(Halted());
    QTest::qWait(300);   // the windows' refresh timers
    const QStringList lines = log.Lines();
    ASSERT_FALSE(lines.filter(QStringLiteral("Updated Watched Data Window in")).isEmpty()) << "the watched data window never updated";
    const QStringList warnings = lines.filter(QStringLiteral("[W] "));
    EXPECT_EQ(QStringList(), warnings.filter(QRegularExpression(QStringLiteral(" in \\d+:\\d{3} ms$"))));
    EXPECT_EQ(QStringList(), warnings.filter(QStringLiteral("Invalid BP data location")));
    // Nothing in this session is wrong: no warning at all (but the notes
    // of Qt's offscreen platform, which a user's screen does not give).
    QStringList ours = warnings;
    ours.removeIf([](const QString &line) { return line.contains(QLatin1String("This plugin does not support")); });
    EXPECT_EQ(QStringList(), ours);
}

// The Code Profile window's filter row keeps each field over its column:
// once the window shows after a session, and after the user drags a
// column divider of the header, also when a filter field was opened and
// left with Escape before.
TEST_P(FirstDayWindows, CodeProfileFilterFieldsLineUpWithTheirColumns)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Code Profile")}));
    auto *profile = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_CODE_PROFILE));
    ASSERT_NE(nullptr, profile);
    CFilterHeaderView *filters = profile->GetFilterHeaderView();
    ASSERT_NE(nullptr, filters);
    ASSERT_TRUE(PumpUntil([&] { return profile->IsVisible() && filters->IsBarShown(); }, kSessionWaitMs));
    QHeaderView *header = profile->GetView()->header();
    QTableWidget *bar = filters->GetBar();
    // Field and column, both in the header's coordinates.
    const auto misfits = [&] {
        QStringList out;
        for (int col = 0; col < bar->columnCount(); ++col) {
            const int logical = filters->GetLogicalColumn(col);
            const QPoint fieldAt = bar->viewport()->mapTo(header->window(), QPoint(bar->columnViewportPosition(col), 0));
            const QPoint columnAt = header->viewport()->mapTo(header->window(), QPoint(header->sectionViewportPosition(logical), 0));
            if (fieldAt.x() != columnAt.x() || bar->columnWidth(col) != header->sectionSize(logical))
                out << QStringLiteral("%1: field %2+%3, column %4+%5")
                           .arg(header->model()->headerData(logical, Qt::Horizontal).toString())
                           .arg(fieldAt.x()).arg(bar->columnWidth(col))
                           .arg(columnAt.x()).arg(header->sectionSize(logical));
        }
        return out;
    };
    const auto settled = [&] { return PumpUntil([&] { return misfits().isEmpty(); }, 3000); };
    EXPECT_TRUE(settled()) << qPrintable(misfits().join(QStringLiteral("; ")));
    ASSERT_GE(header->count(), 2);
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualItemRect(bar->item(0, 1)).center());
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }, 3000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !qobject_cast<QLineEdit *>(QApplication::focusWidget()); }, 3000));
    const int first = header->logicalIndexAt(0);
    const int before = header->sectionSize(first);
    const int divider = header->sectionViewportPosition(first) + before - 1;
    const int y = header->viewport()->height() / 2;
    Drag(header->viewport(), QPoint(divider, y), QPoint(divider + 40, y));
    ASSERT_TRUE(PumpUntil([&] { return header->sectionSize(first) > before + 20; }, 3000))
        << "the drag did not widen the column: " << header->sectionSize(first);
    EXPECT_TRUE(settled()) << qPrintable(misfits().join(QStringLiteral("; ")));
}

// After a session to a line of the demo, the texts of the Registers and
// Local Data windows fit their cells: 64-bit timer registers, type names.
TEST_P(FirstDayWindows, RegisterValuesAndLocalTypesAreNotCut)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    Press(Qt::Key_F11);
    ASSERT_TRUE(Halted());
    const std::pair<int, const char *> windows[] = {{TOOL_WINDOW_REGISTERS, "Registers"},
                                                    {TOOL_WINDOW_LOCAL_DATA, "Local Data"}};
    for (const auto &[id, title] : windows) {
        SCOPED_TRACE(title);
        // Windows open as tabs: the one opened last is the one in front.
        CModelViewWindow *window = OpenTable(id, title);
        ASSERT_NE(nullptr, window);
        QTest::qWait(300);   // the window's refresh after the halt
        EXPECT_EQ(QStringList(), CutCells(window));
        if (id == TOOL_WINDOW_REGISTERS)
            ExpectValuesInTheValueFont(window);
        // The user opens every group (the machine registers, 64-bit ones
        // among them) by a click and "*", and pages through all rows.
        CTreeView *view = window->GetView();
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex group = view->model()->index(r, 0);
            if (!view->model()->hasChildren(group) || view->isExpanded(group))
                continue;
            QTest::keyClick(view, Qt::Key_Home);
            for (int k = 0; k < r; ++k)
                QTest::keyClick(view, Qt::Key_Down);
            QTest::keyClick(view, Qt::Key_Asterisk);
        }
        QTest::keyClick(view, Qt::Key_Home);
        for (int page = 0; page < 50; ++page) {
            QTest::qWait(100);   // the refresh of the rows that came into view
            EXPECT_EQ(QStringList(), CutCells(window)) << "page " << page;
            const int before = view->verticalScrollBar()->value();
            QTest::keyClick(view, Qt::Key_PageDown);
            if (view->verticalScrollBar()->value() == before)
                break;
        }
    }
}

// Rows a table takes in after it was made show whole: the breakpoint set by
// a click in the margin, the expressions typed into the console to watch
// (a type as "const char[11]"), the program's functions with their source
// places, all of them wider than the headers the empty tables were sized to.
TEST_P(FirstDayWindows, RowsThatCameAfterTheTableWasMadeAreNotCut)
{
    ASSERT_TRUE(RunToLine(Line("return v * v;")));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Watched Data")}));
    for (const char *expression : {"g_banner", "g_sensor", "g_samples"})
        TypeConsoleCommand(QStringLiteral("Watch.Add (\"%1\")").arg(QLatin1String(expression)));
    const std::pair<int, const char *> windows[] = {{TOOL_WINDOW_BREAKPOINTS, "Breakpoints"},
                                                    {TOOL_WINDOW_WATCHED_DATA, "Watched Data"},
                                                    {TOOL_WINDOW_FUNCTIONS, "Functions"}};
    for (const auto &[id, title] : windows) {
        SCOPED_TRACE(title);
        CModelViewWindow *window = OpenTable(id, title);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(PumpUntilQuiet(300));
        EXPECT_EQ(QStringList(), CutCells(window));
    }
}

// The timeline after a run with trace on: every axis label has the room its
// text needs inside the canvas and the axis band, and none covers another.
TEST_P(FirstDayWindows, TimelineAxisLabelsAreNotCut)
{
    TypeConsoleCommand(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\")"));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Timeline")}));
    auto *timeline = qobject_cast<CTimelineWindow *>(Tool(TOOL_WINDOW_TIMELINE));
    ASSERT_NE(nullptr, timeline);
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    ASSERT_TRUE(PumpUntil([&] { return timeline->IsVisible() && timeline->GetNumInsts() > 0; }, kSessionWaitMs));
    QWidget *canvas = timeline->GetCanvas();
    ASSERT_TRUE(PumpUntil([&] {
        (void)canvas->grab();
        return !timeline->GetPaintedAxisLabels().isEmpty();
    }, kSessionWaitMs));
    const QFontMetrics fm(canvas->font());
    const QRect room = canvas->rect();
    QRect previous;
    for (const CTimelineWindow::AXIS_LABEL &label : timeline->GetPaintedAxisLabels()) {
        SCOPED_TRACE(label.Text.toStdString());
        EXPECT_GE(label.Rect.width(), fm.horizontalAdvance(label.Text));
        EXPECT_GE(label.Rect.height(), fm.height());
        EXPECT_TRUE(room.contains(label.Rect)) << label.Rect.x() << "," << label.Rect.y() << " "
                                               << label.Rect.width() << "x" << label.Rect.height() << " in "
                                               << room.width() << "x" << room.height();
        EXPECT_FALSE(previous.intersects(label.Rect));
        previous = label.Rect;
    }
}

// A function clicked as soon as the Functions window's rows show, while the
// rest of their taking-in is still to come (the saved view, the widths), is
// the current function once the window has taken them all in.
TEST_P(FirstDayWindows, AFunctionClickedAsTheRowsShowStaysCurrent)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Functions")}));
    auto *functions = qobject_cast<CFunctionsWindow *>(Tool(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    CTreeView *view = functions->GetView();
    ASSERT_TRUE(PumpUntil([&] { return view->model() && view->model()->rowCount() > 0 && !functions->IsBuilding(); },
                          kSessionWaitMs));
    // The program opened again: the click comes in the first event after
    // its rows have shown, as a quick user's click queued meanwhile does.
    QString clicked;
    bool takingIn = false;
    const QMetaObject::Connection onRows = QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, [&] {
        if (view->model()->rowCount() == 0 || !clicked.isEmpty())
            return;
        QTimer::singleShot(0, view, [&] {
            const QModelIndex first = view->model()->index(0, 0);
            clicked = first.data().toString();
            takingIn = functions->IsBuilding();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
        });
    });
    TypeConsoleCommand(QStringLiteral("File.Open (\"") + ElfApi::GetProgramFilePath() + QStringLiteral("\")"));
    ASSERT_TRUE(PumpUntil([&] { return !clicked.isEmpty() && !functions->IsBuilding(); }, kSessionWaitMs));
    QObject::disconnect(onRows);
    EXPECT_TRUE(takingIn) << "the rows were taken in at once: nothing came after the click";
    EXPECT_EQ(clicked, view->currentIndex().data().toString());
}

// While the user pages through the disassembly right after an opening, the
// Functions window's rows wait: taking a large program's rows in holds the
// GUI thread for tens of milliseconds a step, each delaying the next page.
// The pages move meanwhile, and a click into the Functions window finds its
// rows there.
TEST_P(FirstDayWindows, FunctionRowsWaitWhileTheUserPagesTheDisassembly)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Functions")}));
    auto *functions = qobject_cast<CFunctionsWindow *>(Tool(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    ASSERT_TRUE(PumpUntil([&] { return functions->GetRowCount(false) > 0 && !functions->IsBuilding(); },
                          kSessionWaitMs));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Disassembly")}));
    auto *disassembly = qobject_cast<CDisassemblyWindow *>(Tool(TOOL_WINDOW_DISASSEMBLY));
    ASSERT_NE(nullptr, disassembly);
    ASSERT_TRUE(functions->IsVisible());
    QWidget *text = disassembly->GetTextArea();
    ASSERT_TRUE(PumpUntil([&] { return disassembly->IsVisible() && disassembly->GetTopRow() >= 0 && text->hasFocus(); },
                          kSessionWaitMs));

    TypeConsoleCommand(QStringLiteral("File.Open (\"") + ElfApi::GetProgramFilePath() + QStringLiteral("\")"));
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() / 2, text->height() / 4));
    // A key every 40 ms for a second and a half, down and back up: a held
    // key repeats faster than that.
    QElapsedTimer paging;
    paging.start();
    int keys = 0, moved = 0;
    bool rowsCame = false;
    while (paging.elapsed() < 1500) {
        const int top = disassembly->GetTopRow();
        QTest::keyClick(text, (keys++ / 4) % 2 ? Qt::Key_PageUp : Qt::Key_PageDown);
        (void)PumpUntil([] { return false; }, 40);
        moved += disassembly->GetTopRow() != top;
        rowsCame = rowsCame || !functions->IsBuilding();
    }
    EXPECT_FALSE(rowsCame) << "the rows were taken in between the keys";
    EXPECT_GT(moved, keys / 2) << moved << " of " << keys << " keys moved the page";
    // The user comes to the window: its rows are there for the first click.
    QWidget *rows = functions->GetView()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rows->width() / 2, 4));
    EXPECT_GT(functions->GetRowCount(false), 0);
    EXPECT_FALSE(functions->IsBuilding()) << "the rows were not taken in as the window took the focus";
}

// The Functions window's name typed into its filter bar a key at a time and
// erased, its rows found on a pool thread as a large program's are: after
// each key the rows hold the text, sorted by name as before, and the function
// clicked before stays the current row; an empty cell shows every function
// in the order they had.
TEST_P(FirstDayWindows, FunctionsFilterKeepsTheOrderAndTheCurrentFunction)
{
    CSortFilter::SetAsyncFilterRows(2);
    struct RESTORE {
        ~RESTORE() { CSortFilter::SetAsyncFilterRows(0); }
    } restore;
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Functions")}));
    auto *functions = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    CTreeView *view = functions->GetView();
    CSortFilter *proxy = functions->GetSortFilter();
    ASSERT_TRUE(PumpUntil([&] { return functions->IsVisible() && view->model() && view->model()->rowCount() > 3; },
                          kSessionWaitMs));
    // Sorted by name with a click on its header.
    QHeaderView *header = view->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 8, header->viewport()->height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return proxy->sortColumn() == 0 && !proxy->IsFilterPending(); }, 3000));
    const Qt::SortOrder order = header->sortIndicatorOrder();
    const auto names = [&] {
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, 0).data().toString();
        return out;
    };
    const auto misordered = [&] {
        const QStringList shown = names();
        QStringList out;
        for (int r = 1; r < shown.size(); ++r) {
            const int c = QString::compare(shown[r - 1], shown[r], Qt::CaseInsensitive);
            if (order == Qt::AscendingOrder ? c > 0 : c < 0)
                out << shown[r - 1] + QStringLiteral(" before ") + shown[r];
        }
        return out;
    };
    const QStringList all = names();
    EXPECT_EQ(QStringList(), misordered());
    const int mainRow = int(all.indexOf(QStringLiteral("main")));
    ASSERT_GE(mainRow, 0) << qPrintable(all.join(QLatin1Char(',')));
    const QModelIndex main = view->model()->index(mainRow, 0);
    view->scrollTo(main);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(main).center());
    ASSERT_EQ(QStringLiteral("main"), view->currentIndex().data().toString());

    CFilterHeaderView *filters = functions->GetFilterHeaderView();
    ASSERT_NE(nullptr, filters);
    // The bar as the menu's check mark says: it shows a moment after the rows.
    bool found = false;
    {
        PopupWatcher popup([&](QMenu *menu) { found = SetMenuEntryChecked(menu, QStringLiteral("Filter Bar"), true); });
        RightClick(view->viewport(), view->visualRect(view->currentIndex()).center());
    }
    ASSERT_TRUE(found) << "no entry Filter Bar";
    ASSERT_TRUE(PumpUntil([&] { return filters->IsBarShown(); }, 5000));
    QTableWidget *bar = filters->GetBar();
    ASSERT_TRUE(PumpUntil([&] { return bar->item(0, 0) != nullptr; }, 3000));
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualItemRect(bar->item(0, 0)).center());
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }, 3000));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    editor->selectAll();
    QString typed;
    for (const Qt::Key key : {Qt::Key_M, Qt::Key_A, Qt::Key_I, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}) {
        typed = key == Qt::Key_Backspace ? typed.chopped(1) : typed + QChar(QLatin1Char(char('a' + (key - Qt::Key_A))));
        SCOPED_TRACE(typed.toStdString());
        QTest::keyClick(editor, key);
        ASSERT_TRUE(PumpUntil([&] { return !proxy->IsFilterPending(); }, 5000));
        const QStringList shown = names();
        if (typed.isEmpty()) {
            EXPECT_EQ(all, shown);
        } else {
            EXPECT_TRUE(shown.contains(QStringLiteral("main"))) << qPrintable(shown.join(QLatin1Char(',')));
            for (const QString &name : shown)
                EXPECT_TRUE(name.contains(typed, Qt::CaseInsensitive)) << name.toStdString();
            EXPECT_LT(shown.size(), all.size() + (typed.size() > 1 ? 0 : 1));
        }
        EXPECT_EQ(QStringList(), misordered());
        EXPECT_EQ(QStringLiteral("main"), view->currentIndex().data().toString());
    }

    // Sorted the other way with a second click, then typed and erased at
    // once, each key before the rows of the one before came: every function
    // again, in the new order, and the current one still.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 8, header->viewport()->height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return header->sortIndicatorOrder() != order && !proxy->IsFilterPending(); }, 3000));
    const auto descending = [&] {
        const QStringList shown = names();
        QStringList out;
        for (int r = 1; r < shown.size(); ++r)
            if (QString::compare(shown[r - 1], shown[r], Qt::CaseInsensitive) * (order == Qt::AscendingOrder ? 1 : -1) < 0)
                out << shown[r - 1] + QStringLiteral(" before ") + shown[r];
        return out;
    };
    EXPECT_EQ(QStringList(), descending());
    const QStringList allReversed = names();
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualItemRect(bar->item(0, 0)).center());
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }, 3000));
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    for (const Qt::Key key : {Qt::Key_M, Qt::Key_A, Qt::Key_Backspace, Qt::Key_Backspace})
        QTest::keyClick(editor, key);
    ASSERT_TRUE(PumpUntil([&] { return !proxy->IsFilterPending() && names().size() == all.size(); }, 5000));
    EXPECT_EQ(allReversed, names());
    EXPECT_EQ(QStringList(), descending());
    EXPECT_EQ(QStringLiteral("main"), view->currentIndex().data().toString());
}

// Before anything is selected, and with no session (no PC row to stand in),
// PageDown and PageUp move the disassembly window's page by a page as they
// do with a row selected: they sent it to the first rows arranged instead.
TEST_P(FirstDayWindows, DisassemblyPageKeysMoveThePageWithNothingSelected)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Disassembly")}));
    auto *window = qobject_cast<CDisassemblyWindow *>(Tool(TOOL_WINDOW_DISASSEMBLY));
    ASSERT_NE(nullptr, window);
    QWidget *text = window->GetTextArea();
    const auto whole = [&] {
        return window->IsVisible() && window->GetTopRow() >= 0 && window->GetVisibleRowCount() > 4
               && window->GetRowCount() >= window->GetTopRow() + window->GetVisibleRowCount();
    };
    ASSERT_TRUE(PumpUntil([&] { return whole() && text->hasFocus(); }, kSessionWaitMs))
        << "the disassembly did not show its rows or take the keyboard";
    ASSERT_EQ(CDisassemblyWindow::NO_SELECTION, window->GetSelectedRow());
    ASSERT_FALSE(Dev().IsConnected());
    // Keys here only move rows: an input method would load its compose
    // tables at the first of them, delaying that page.
    QInputMethodQueryEvent imQuery(Qt::ImEnabled);
    QCoreApplication::sendEvent(text, &imQuery);
    EXPECT_FALSE(imQuery.value(Qt::ImEnabled).toBool());
    const I64 start = window->GetRowAddr(window->GetTopRow());
    const int page = window->GetVisibleRowCount() - 1;
    struct Case {
        Qt::Key key;
        int rows;   // the page's move
    } cases[] = {{Qt::Key_PageDown, page}, {Qt::Key_PageDown, page}, {Qt::Key_PageUp, -page}, {Qt::Key_PageUp, -page}};
    int pressed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << ++pressed);
        const int top = window->GetTopRow();
        ASSERT_GE(top + c.rows, 0);
        const I64 expected = window->GetRowAddr(top + c.rows);
        Press(c.key);
        ASSERT_TRUE(PumpUntil(whole, 5000));
        EXPECT_EQ(expected, window->GetRowAddr(window->GetTopRow()))
            << "top row " << top << " became " << window->GetTopRow() << ", a page is " << page << " rows";
    }
    EXPECT_EQ(start, window->GetRowAddr(window->GetTopRow())) << "back where it started";
}

INSTANTIATE_TEST_SUITE_P(Demo, FirstDayWindows, ShippedDemos(), ShippedDemoName);

} // namespace
