// Views that keep up with a running target on the assembled program: the data graph behind another tab, live watches beside the fastest sampling, project-script graphs; and the source view idling without repaints.
#include "ShippedProject.h"

#include "WindowContent.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/data/symbols/SymbolsDataModel.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/TableModel.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

using namespace TestSupport;

// The ticker project: its OnProjectLoad graphs g_ticks and g_level.
class TickerSession : public ShippedProject {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("ticker.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        OpenProject(QStringLiteral("ticker.vdebug"));
    }
    CDataGraphWindow *Graph() const { return qobject_cast<CDataGraphWindow *>(Tool(TOOL_WINDOW_DATA_GRAPH)); }
    // View > Data Graph, as the user opens it.
    void OpenGraph(CDataGraphWindow **graph)
    {
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Data Graph")}));
        *graph = Graph();
        ASSERT_NE(nullptr, *graph);
    }
    // F5 resets and halts, F5 again runs.
    ::testing::AssertionResult Running()
    {
        Press(Qt::Key_F5);
        if (::testing::AssertionResult halted = Halted(); !halted)
            return halted;
        Press(Qt::Key_F5);
        if (PumpUntil([&] { return Dev().IsRunning(); }, kSessionWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the target did not run";
    }
};

// The ticker counts one up on each pass: what was sampled of g_ticks while
// the target ran, from the lowest to the highest value.
double SampledSpan(CDataGraphWindow *graph)
{
    const SAMPLE_SERIES &ticks = graph->GetSeries(0);
    return ticks.times.isEmpty() ? 0.0 : ticks.maxValue - ticks.minValue;
}

// A number as a table shows it, digit groups and all.
double NumberIn(QString text)
{
    static const QRegularExpression grouping(QStringLiteral("[^0-9.eE+-]"));
    return text.remove(grouping).toDouble();
}

} // namespace

// Behind Memory Content while the target runs, the data graph goes on
// sampling; brought to the front by its tab, its table shows what was
// recorded meanwhile.
TEST_F(TickerSession, DataGraphRecordsBehindAnotherTabAndShowsItInFront)
{
    CDataGraphWindow *graph = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenGraph(&graph));
    QDockWidget *dock = graph->GetDock();
    ASSERT_NE(nullptr, dock);
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Memory Content")}));
    int tab = -1;
    QTabBar *bar = DockTabOf(m_main, dock, &tab);
    ASSERT_NE(nullptr, bar) << "the data graph shares no tab bar";
    if (!dock->visibleRegion().isEmpty())
        ClickDockTab(bar, tab == 0 ? 1 : 0);
    ASSERT_TRUE(PumpUntil([&] { return dock->visibleRegion().isEmpty(); }, 5000)) << "the data graph is still in front";

    ASSERT_TRUE(Running());
    // A semihosting line every 20000 ticks: the run goes on past several.
    constexpr double kTicks = 5 * 20000;
    EXPECT_TRUE(PumpUntil([&] { return SampledSpan(graph) >= kTicks; }, kSessionWaitMs))
        << "g_ticks sampled behind the tab over " << SampledSpan(graph) << " ticks only";
    EXPECT_TRUE(dock->visibleRegion().isEmpty()) << "the data graph came to the front by itself";
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
    ASSERT_TRUE(PumpUntilQuiet(200));
    const SAMPLE_SERIES &ticks = graph->GetSeries(0);
    ASSERT_GE(ticks.maxValue - ticks.minValue, kTicks);

    bar = DockTabOf(m_main, dock, &tab);
    ASSERT_NE(nullptr, bar);
    ClickDockTab(bar, tab);
    ASSERT_TRUE(PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000)) << "not in front";
    ASSERT_EQ(0, graph->GetStackedWidget()->currentIndex()) << "the Setup page is shown";
    const QRegularExpression row(QStringLiteral("^g_ticks$"));
    const auto shows = [&](const QString &column, double value) {
        return NumberIn(CellText(graph, row, column)) == value;
    };
    EXPECT_TRUE(PumpUntil([&] { return shows(QStringLiteral("Min"), ticks.minValue) && shows(QStringLiteral("Max"), ticks.maxValue); },
                          5000))
        << "Min " << CellText(graph, row, QStringLiteral("Min")).toStdString() << ", Max "
        << CellText(graph, row, QStringLiteral("Max")).toStdString() << "; recorded " << ticks.minValue << " to "
        << ticks.maxValue;
}

// The data graph samples at its fastest ("max" chosen in its rate box)
// while a watched variable refreshes live: both keep up, and the watched
// row stays live (not greyed) with a value that keeps changing.
TEST_F(TickerSession, LiveWatchKeepsUpWhileTheDataGraphSamplesAtItsFastest)
{
    CDataGraphWindow *graph = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenGraph(&graph));
    QComboBox *rate = graph->GetSampleRateCombo();
    rate->setFocus();
    QTest::keyClick(rate, Qt::Key_End);
    ASSERT_EQ(QStringLiteral("max"), rate->currentText());
    ASSERT_EQ(0, *SysVars[VAR_HSS_SPEED].Value) << "the fastest rate is chosen";

    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Watched Data")}));
    auto *watch = qobject_cast<CWatchWindow *>(Tool(TOOL_WINDOW_WATCHED_DATA));
    ASSERT_NE(nullptr, watch);
    TypeConsoleCommand(QStringLiteral("Watch.Add (\"g_ticks\")"));
    ASSERT_TRUE(PumpUntil([&] { return watch->GetExpressionTexts().contains(QStringLiteral("g_ticks")); }, 5000));
    ASSERT_TRUE(Running());
    TypeConsoleCommand(QStringLiteral("Edit.RefreshRate (\"g_ticks\", 5)"));
    const QModelIndex item = watch->GetSymbolsModel()->IndexOfRow(0);
    ASSERT_EQ(5, watch->GetItemRefreshRate(item));
    for (QDockWidget *dock : {graph->GetDock(), watch->GetDock()})
        ASSERT_TRUE(PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000)) << dock->windowTitle().toStdString();
    QCursor::setPos(m_main->mapToGlobal(QPoint(-50, -50)));   // a pointer over the row holds its reads

    // Each live read at 5 Hz shows another count; samples keep arriving.
    QStringList seen;
    bool greyed = false;
    const double sampledBefore = graph->GetSeries(0).maxValue;
    const bool keptUp = PumpUntil([&] {
        const QString value = item.siblingAtColumn(CSymbolsDataModel::COL_VALUE).data().toString();
        greyed = greyed || (int(item.flags()) & ITEM_FLAGS_INACTIVE);
        if (!value.isEmpty() && !seen.contains(value))
            seen << value;
        return seen.size() >= 8;
    }, kSessionWaitMs);
    EXPECT_TRUE(keptUp) << "values read live: " << seen.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(greyed) << "the watched row went grey while the target ran";
    EXPECT_GT(graph->GetSeries(0).maxValue, sampledBefore) << "the data graph stopped sampling";
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
}

// A project's OnProjectLoad graphs what its program has before any
// connection: volatile, const and typedef'd scalars are scalars, and a value
// that cannot be read yet is taken all the same; an aggregate is refused
// with its size. What was taken is sampled once the target runs.
TEST_F(ShippedProject, ProjectLoadGraphsScalarsOfEveryQualifierBeforeConnecting)
{
    struct GraphCase {
        const char *expression;
        bool taken;
    };
    const GraphCase cases[] = {
        {"g_counter", true},        // volatile uint32_t
        {"s_seed", true},           // static uint32_t, a typedef
        {"g_sensor.ticks", true},   // a member of a typedef'd struct
        {"g_sensor.flags", true},   // uint8_t
        {"*(const uint32_t *)&g_counter", true},   // const uint32_t
        {"g_sensor", false},        // a struct of 16 bytes
    };
    if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    OpenProject(QStringLiteral("demo.vdebug"), [&](const QString &copy) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromLatin1(file.readAll());
        file.close();
        QString adds;
        for (const GraphCase &c : cases)
            adds += QStringLiteral("  Window.Add (\"Data Graph\", \"%1\");\n").arg(QLatin1String(c.expression));
        const qsizetype open = text.indexOf(QStringLiteral("File.Open"));
        ASSERT_GE(open, 0);
        text.insert(text.indexOf(QLatin1Char('\n'), open) + 1, adds);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLatin1());
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(Dev().IsConnected());
    auto *graph = qobject_cast<CDataGraphWindow *>(Tool(TOOL_WINDOW_DATA_GRAPH));
    ASSERT_NE(nullptr, graph);
    const QStringList graphed = graph->GetSetupModel()->GetExpressionTexts();
    const QString console = ConsoleLines().join(QLatin1Char('\n'));
    for (const GraphCase &c : cases) {
        SCOPED_TRACE(c.expression);
        const QString refusal = QStringLiteral("Invalid expression \"%1\"").arg(QLatin1String(c.expression));
        EXPECT_EQ(c.taken, graphed.contains(QLatin1String(c.expression))) << console.toStdString();
        EXPECT_EQ(!c.taken, console.contains(refusal)) << console.toStdString();
    }
    EXPECT_TRUE(console.contains(QStringLiteral("Invalid expression \"g_sensor\". The data graph window only supports "
                                                "expressions that evaluate to base types of size <= 8 bytes")))
        << console.toStdString();

    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Data Graph")}));
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kSessionWaitMs));
    const int counter = graph->GetSetupModel()->FindExpression(QStringLiteral("g_counter"));
    ASSERT_GE(counter, 0);
    EXPECT_TRUE(PumpUntil([&] { return graph->GetSeries(counter).changeCount >= 3; }, kSessionWaitMs))
        << "g_counter changed " << graph->GetSeries(counter).changeCount << " times in the samples";
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
}

// The source view idles quietly: while another window has the focus its
// cursor is hidden and nothing repaints it; in the focused editor the cursor
// blinks by repainting its own few pixels, not the page.
TEST_F(ShippedCortexM, SourceCursorBlinksOnlyInTheFocusedEditorAndRepaintsItsOwnPixels)
{
    ASSERT_FALSE(HasFatalFailure());
    StartAtMain();
    ASSERT_FALSE(HasFatalFailure());
    QWidget *canvas = Editor()->GetCanvas();
    // What was repainted, region by region, while a watcher lived.
    struct PaintWatcher : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                rects << static_cast<QPaintEvent *>(e)->region().boundingRect();
            return false;
        }
    };
    const auto paintsOver = [&](int ms) {
        EXPECT_TRUE(PumpUntilQuiet(200));
        PaintWatcher watcher;
        canvas->installEventFilter(&watcher);
        QTest::qWait(ms);
        canvas->removeEventFilter(&watcher);
        return watcher.rects;
    };
    QList<QRect> painted;

    ClickText(Line("g_counter++;"), 3);
    ASSERT_TRUE(Editor()->HasFocus());
    painted = paintsOver(1600);
    const int h = Editor()->GetLineHeight();
    EXPECT_GE(painted.size(), 2) << "the cursor did not blink";
    for (const QRect &r : painted)
        EXPECT_TRUE(r.width() <= Editor()->GetCharWidth() && r.height() <= h)
            << "a blink repainted " << r.width() << "x" << r.height() << " pixels";

    // The console's command line takes the focus, as a click there gives it.
    QLineEdit *command = CConsoleWindow::_GetSingleton()->CommandLine();
    QTest::mouseClick(command, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return command->hasFocus() && !Editor()->HasFocus(); }, 5000));
    painted = paintsOver(1600);
    EXPECT_TRUE(painted.isEmpty()) << painted.size() << " repaints of an editor without the focus, the first "
                                   << painted.value(0).width() << "x" << painted.value(0).height();
    // No caret in the unfocused editor: no line of black pixels down its row.
    const QImage shown = canvas->grab().toImage();
    const QPoint cursor = Editor()->GetCursorTextPos();
    const int x = Editor()->GetTextLeft() + cursor.x() * Editor()->GetCharWidth();
    const int y = Editor()->RowToViewRow(cursor.y()) * h;
    int black = 0;
    for (int dy = 0; dy < h; ++dy)
        black += (shown.pixel(x, y + dy) & 0xFFFFFF) == 0;
    EXPECT_LT(black, h) << "the caret shows at column " << cursor.x() << " of an editor without the focus";
}

// The disassembly window idles quietly too: once its page has every row, no
// timer of it ticks; a page grown by a resize gets its rows, then it is
// quiet again.
TEST_F(ShippedCortexM, DisassemblyIdlesOnceItsPageHasItsRows)
{
    ASSERT_FALSE(HasFatalFailure());
    StartAtMain();
    ASSERT_FALSE(HasFatalFailure());
    Press(Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier);
    CDisassemblyWindow *window = m_main->GetDisassemblyWindow();
    ASSERT_NE(nullptr, window);
    const auto whole = [&] {
        return window->IsVisible() && window->GetTopRow() >= 0 && window->GetVisibleRowCount() > 4
               && window->GetRowCount() >= window->GetTopRow() + window->GetVisibleRowCount();
    };
    ASSERT_TRUE(PumpUntil(whole));
    struct TickCounter : QObject {
        QStringList ticked;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Timer)
                ticked << QStringLiteral("%1 ms").arg(static_cast<QTimer *>(o)->interval());
            return false;
        }
    };
    const auto ticksOver = [&](int ms) {
        EXPECT_TRUE(PumpUntilQuiet(200));
        TickCounter counter;
        const QList<QTimer *> timers = window->findChildren<QTimer *>();
        for (QTimer *timer : timers)
            timer->installEventFilter(&counter);
        QTest::qWait(ms);
        for (QTimer *timer : timers)
            timer->removeEventFilter(&counter);
        return counter.ticked;
    };
    QStringList ticked = ticksOver(500);
    EXPECT_TRUE(ticked.isEmpty()) << "ticked while idle: " << ticked.join(QStringLiteral(", ")).toStdString();

    const int rows = window->GetVisibleRowCount();
    m_main->resize(m_main->width(), m_main->height() + 300);
    ASSERT_TRUE(PumpUntil([&] { return window->GetVisibleRowCount() > rows && whole(); }))
        << window->GetVisibleRowCount() << " rows shown, " << window->GetRowCount() << " arranged";
    ticked = ticksOver(500);
    EXPECT_TRUE(ticked.isEmpty()) << "ticked while idle: " << ticked.join(QStringLiteral(", ")).toStdString();
}

// A click into a window highlights its dock's title on the screen (the
// strip in the highlight colour, the title in white) and a click elsewhere
// makes it plain again; the highlighted title's close button closes it.
TEST_F(ShippedCortexM, AClickIntoAWindowHighlightsItsTitleAndAClickElsewhereEndsIt)
{
    ASSERT_FALSE(HasFatalFailure());
    auto *functions = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    CDockWindow *dock = functions->GetDock();
    ASSERT_TRUE(dock && dock->isVisible());
    const QColor colour = GetColor(COLOR_HIGHLIGHT_DARK);
    // Pixels of the title strip on the screen in the colour (the highlight
    // colour unless given), below its top line.
    const auto titlePixels = [&](const QColor &in = QColor()) {
        QWidget *top = dock->window();
        const QImage screen = top->screen()->grabWindow(top->winId()).toImage().copy(
            QRect(dock->mapTo(top, QPoint(0, 1)), QSize(dock->width(), 11)));
        int count = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                count += QColor(screen.pixel(x, y)) == (in.isValid() ? in : colour);
        return count;
    };
    QWidget *rows = functions->GetView()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_TRUE(PumpUntil([&] { return dock->IsHighlighted(); }));
    EXPECT_TRUE(PumpUntil([&] { return titlePixels() > dock->width(); })) << titlePixels() << " pixels of the colour";
    EXPECT_GT(titlePixels(Qt::white), 10) << "the title and its close icon in white";

    QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    ASSERT_TRUE(PumpUntil([&] { return !dock->IsHighlighted(); }));
    EXPECT_TRUE(PumpUntil([&] { return titlePixels() == 0; })) << titlePixels() << " pixels of the colour";
    EXPECT_EQ(0, titlePixels(Qt::white));

    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_TRUE(PumpUntil([&] { return dock->IsHighlighted(); }));
    auto *close = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return dock->isHidden(); }, 5000));
}
