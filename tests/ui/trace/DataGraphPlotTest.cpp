// The data graph plot and its navigation: time-scale, Y-axis and scroll rules; curves drawn at the sampled values, zoom regions and their history, following the newest samples and panning, on a firmware counter sampled on the simulated Cortex-M.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "device/Device.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/DockWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using TestSupport::MainWindowFixture;
using TestSupport::PumpUntil;

// --- Rules ---------------------------------------------------------------------------------------------

TEST(DataGraphPlotRules, EveryTimeScaleEntryMatchesItsText)
{
    const struct {
        int index;
        U64 us;
    } cases[] = {{0, 10},        {1, 20},        {2, 50},        {3, 100},       {4, 200},
                 {5, 500},       {6, 1000},      {8, 5000},      {9, 10000},     {12, 100000},
                 {14, 500000},   {15, 1000000},  {16, 2000000},  {17, 5000000},  {18, 10000000},
                 {19, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c.us, CDataGraphWindow::GetTimeScaleOfEntry(c.index)) << "entry " << c.index;
}

TEST(DataGraphPlotRules, ATimeScaleSelectsTheSmallestEntryNotBelowIt)
{
    const struct {
        U64 us;
        int entry;
    } cases[] = {{0, 19},      {1, 0},       {10, 0},      {11, 1},        {250, 5},        {500, 5},
                 {1000, 6},    {1001, 7},    {4999, 8},    {200000, 13},   {5000000, 17},   {5000001, 18},
                 {9999999, 18}, {10000000, 18}, {123456789, 18}};
    for (const auto &c : cases)
        EXPECT_EQ(c.entry, CDataGraphWindow::GetTimeScaleEntryFor(c.us)) << c.us << " us";
}

TEST(DataGraphPlotRules, TheYAxisCoversTheValuesInWholeSteps)
{
    const struct {
        double lo, hi;
        int height;
        U64 step;
        double bottom;
    } cases[] = {
        {0, 0.4, 250, 1, 0},          // the smallest step is 1
        {-7, 12, 200, 10, -10},       // 4 x 5 from -10 falls short of 12: the next step
        {3, 4, 200, 1, 3},            // a flat curve (3 made 3..4) keeps its own level
        {0, 1000, 100, 500, 0},       // exactly full
        {-5, 5, 100, 10, -10},        // a negative minimum on a step boundary still goes one lower
        {0, 100, 40, 1, 0},           // under one division: no steps
        {1000, 99000, 500, 10000, 0}, // large values
    };
    for (const auto &c : cases) {
        const auto [step, bottom] = CDataGraphWindow::GetYAxis(c.lo, c.hi, c.height);
        EXPECT_EQ(c.step, step) << c.lo << ".." << c.hi << " on " << c.height;
        EXPECT_DOUBLE_EQ(c.bottom, bottom) << c.lo << ".." << c.hi << " on " << c.height;
        if (c.height >= 50) {
            EXPECT_LE(bottom, c.lo);
            EXPECT_GE(bottom + (c.height / 50) * double(step), c.hi);
        }
    }
}

TEST(DataGraphPlotRules, TheScrollRangeIsTheDataSpanBeyondTheView)
{
    const struct {
        double dataMin, dataMax, visMin, visMax, usPerPixel;
        I64 max;
    } cases[] = {
        {0, 10000, 0, 3000, 10, 700},          // 7000 us more than the view, 10 us a pixel
        {5000, 15000, 7000, 10000, 10, 700},   // the offset of the data does not matter
        {0, 1000, 0, 3000, 10, -200},          // the view is wider: no scrolling (negative)
        {0, 10000, 0, 3000, 0, 0},             // no scale yet
        {0, 1e9, 0, 1e6, 1000, 999000},        // 16 minutes at 1 s / division
    };
    for (const auto &c : cases) {
        DATA_GRAPH_VIEW v;
        v.dataXMin = c.dataMin;
        v.dataXMax = c.dataMax;
        v.visXMin = c.visMin;
        v.visXMax = c.visMax;
        v.usPerPixel = c.usPerPixel;
        EXPECT_EQ(c.max, CDataGraphWindow::GetScrollMaximum(v)) << c.dataMax << " / " << c.usPerPixel;
    }
}

// The block table answers as a walk over every point would, while the
// series grows, replaces its last point, and loses its oldest points.
TEST(DataGraphRangeIndex, AnswersAsTheSeriesDoesWhileItGrowsAndIsTrimmed)
{
    SAMPLE_SERIES s;
    CDataGraphRangeIndex index;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-50, 50), hold(0, 3);
    U64 time = 100;
    int v = 0;
    auto check = [&](const char *stage) {
        index.Sync(s);
        std::uniform_real_distribution<double> at(double(s.times.first()) - 50, double(s.times.last()) + 50);
        for (int q = 0; q < 300; q++) {
            double a = at(random), b = at(random);
            if (a > b)
                std::swap(a, b);
            if (q % 50 == 0)
                a = double(s.times.first()), b = double(s.times.last()) + 1;
            EXPECT_EQ(s.GetMinMax(a, b), index.GetMinMax(s, a, b)) << stage << ": " << a << ".." << b;
        }
    };
    const struct {
        int points;   // samples added before the check
        bool trim;
    } steps[] = {{1, false}, {70, false}, {64 * 5, false}, {3, false}, {25000, false}, {10, true}, {700, false},
                 {12000, true}, {5, false}};
    for (const auto &step : steps) {
        for (int k = 0; k < step.points; k++) {
            // Runs of equal values make the series move its end marker.
            if (hold(random) == 0)
                v = value(random);
            (void)s.AddSample(time, double(v));
            time += 10;
        }
        if (step.trim)
            s.Trim();
        check(step.trim ? "trimmed" : "grown");
    }
    // A block that ends with a run's end marker: the next change replaces
    // that marker, so the block must not be summed up before it is settled.
    SAMPLE_SERIES edge;
    CDataGraphRangeIndex edgeIndex;
    for (int k = 0; k < int(CDataGraphRangeIndex::kBlock) - 1; k++)
        (void)edge.AddSample(U64(k), double(k % 2));
    (void)edge.AddSample(U64(CDataGraphRangeIndex::kBlock - 1), double((CDataGraphRangeIndex::kBlock - 2) % 2));
    ASSERT_EQ(CDataGraphRangeIndex::kBlock, edge.values.size());
    edgeIndex.Sync(edge);
    (void)edge.AddSample(U64(CDataGraphRangeIndex::kBlock), 1000);
    ASSERT_EQ(CDataGraphRangeIndex::kBlock, edge.values.size()) << "the marker was replaced";
    edgeIndex.Sync(edge);
    EXPECT_EQ(std::make_pair(0.0, 1000.0), edgeIndex.GetMinMax(edge, 0, double(CDataGraphRangeIndex::kBlock) + 1));

    // Emptied and filled again from the same first time: the owner starts afresh.
    const qsizetype before = s.times.size();
    s.ResetAll();
    for (qsizetype k = 0; k < before + 100; k++)
        (void)s.AddSample(100 + U64(k) * 10, double((k * 7919) % 1000));
    index.Invalidate();
    check("refilled");
}

// --- The window without a target ---------------------------------------------------------------------------

class DataGraphPlotAlone : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Start();
        ASSERT_FALSE(HasFatalFailure());
        ShowGraphs(m_main, &m_window);
    }
    // Not built at the start-up: the View menu's entry builds and shows it.
    static void ShowGraphs(CMainWindow *main, CDataGraphWindow **shown)
    {
        main->form.actionWindowShowDataGraph->trigger();
        CDataGraphWindow *window = *shown = CDataGraphWindow::GetInstance();
        ASSERT_TRUE(window);
        ASSERT_TRUE(PumpUntil([window] { return window->IsOpen() && window->IsVisible(); }));
        CDockWindow *dock = window->GetDock();
        ASSERT_TRUE(dock);
        dock->setFloating(true);
        dock->resize(900, 480);
        window->GetTabWidget()->setCurrentIndex(1);
        ASSERT_TRUE(PumpUntil([window] { return window->GetCanvas()->width() > 600; }));
    }
    QComboBox *Scale() { return m_window->GetTimeScaleCombo(); }
    QAction *Action(const char *name) { return m_window->GetAction(QLatin1String(name)); }

    CDataGraphWindow *m_window = nullptr;
};

TEST_F(DataGraphPlotAlone, ZoomStepsStopAtTheEndsAndSkipAutoDiv)
{
    const struct {
        int from;
        const char *action;
        int to;
    } cases[] = {
        {15, "actionDataGraphZoomIn", 14},  {0, "actionDataGraphZoomIn", 0},
        {18, "actionDataGraphZoomOut", 18}, {19, "actionDataGraphZoomIn", 18},
        {19, "actionDataGraphZoomOut", 18}, {6, "actionDataGraphZoomOut", 7},
    };
    for (const auto &c : cases) {
        Scale()->setCurrentIndex(c.from);
        Action("actionDataGraphZoomIntoRegion")->setChecked(true);
        Action(c.action)->trigger();
        EXPECT_EQ(c.to, Scale()->currentIndex()) << c.action << " from " << c.from;
        EXPECT_FALSE(Action("actionDataGraphZoomIntoRegion")->isChecked()) << "each zoom step puts the tool away";
    }
}

TEST_F(DataGraphPlotAlone, TheWheelWalksThroughTheTimeScalesIncludingAutoDiv)
{
    QWidget *canvas = m_window->GetCanvas();
    const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
    auto wheel = [&](int dy, int dx = 0) {
        QWheelEvent e(at, canvas->mapToGlobal(at), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &e);
    };
    Scale()->setCurrentIndex(17);
    wheel(-120);
    EXPECT_EQ(18, Scale()->currentIndex());
    wheel(-120);
    EXPECT_EQ(19, Scale()->currentIndex()) << "the wheel reaches Auto Div";
    wheel(120);
    wheel(120);
    EXPECT_EQ(17, Scale()->currentIndex());
    // Sideways turns scroll rather than zoom.
    wheel(0, 120);
    EXPECT_EQ(17, Scale()->currentIndex());
}

TEST_F(DataGraphPlotAlone, ARegionSnapsToTheNextCoarserScaleAndZoomOutReturns)
{
    Scale()->setCurrentIndex(6);   // 1 ms a division: 20 us a pixel
    m_window->UpdateView();
    const QRect plot = m_window->GetPlotRect();
    const int w = plot.width() / 4;
    // A quarter of the plot is 5 x its width in microseconds: 250 us a division, shown as 500.
    m_window->SetSelectionRect(QRect(plot.left() + 10, plot.top() + 20, w, 100));
    m_window->ZoomIntoRegion();
    EXPECT_EQ(5, Scale()->currentIndex());
    ASSERT_EQ(1, m_window->GetZoomHistory().size());
    EXPECT_NEAR(w * 20.0, m_window->GetZoomHistory().first().width(), 1e-6);
    EXPECT_NEAR(100 * 0.02, m_window->GetZoomHistory().first().height(), 1e-6) << "the height in value units";
    EXPECT_TRUE(m_window->GetSelectionRect().isNull());
    // The vertical scale takes the region's height exactly.
    m_window->UpdateView();
    EXPECT_NEAR(m_window->GetZoomHistory().first().height() / plot.height(), m_window->GetPlotState().unitsPerPixel,
                1e-12);

    // A finer scale chosen by hand: zoom out steps one entry coarser and keeps the region.
    Scale()->setCurrentIndex(2);
    Action("actionDataGraphZoomOut")->trigger();
    EXPECT_EQ(3, Scale()->currentIndex());
    EXPECT_EQ(1, m_window->GetZoomHistory().size());
    Scale()->setCurrentIndex(5);
    Action("actionDataGraphZoomOut")->trigger();
    EXPECT_EQ(6, Scale()->currentIndex()) << "the last region gone: the scale before it";
    EXPECT_TRUE(m_window->GetZoomHistory().isEmpty());
    m_window->UpdateView();
    EXPECT_NEAR(0.02, m_window->GetPlotState().unitsPerPixel, 1e-12);
}

TEST_F(DataGraphPlotAlone, AnEmptyPlotKeepsItsGridAtTheEdges)
{
    m_window->UpdateView();
    const DATA_GRAPH_VIEW &v = m_window->GetPlotState();
    const QRect plot = m_window->GetPlotRect();
    ASSERT_FALSE(v.xGrid.isEmpty());
    ASSERT_FALSE(v.yGrid.isEmpty());
    EXPECT_EQ(plot.left(), v.xGrid.first());
    EXPECT_EQ(2, v.yLabelChars);
    EXPECT_TRUE(v.yGrid.contains(plot.bottom() + 1));
    for (qsizetype i = 1; i < v.xGrid.size(); i++)
        EXPECT_EQ(50, v.xGrid[i] - v.xGrid[i - 1]);
    EXPECT_FALSE(m_window->GetPlotScrollBar()->isVisible());
    QImage image(m_window->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
    m_window->RenderPlot(image);
    EXPECT_EQ(QColor(0xcc, 0xcc, 0xcc), image.pixelColor(int(v.xGrid[1]), plot.top() + 10));
}

// --- On the simulated target --------------------------------------------------------------------------------

const QString kCounter = QStringLiteral("g_tickCount");

class DataGraphPlotTarget : public DataGraphPlotAlone {
protected:
    void SetUp() override
    {
        (void)SysVar::SetValue(&SysVars[VAR_HSS_SPEED], 1000, false);
        MainWindowFixture::SetUp();
        Start();
        ASSERT_FALSE(HasFatalFailure());
        const TestSupport::SampleFirmware &fw = TestSupport::kTasksCortexM_O0;
        const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
        if (m_elf.Load(path.toStdString()) < 0)
            TAVIX_SKIP_MISSING() << path.toStdString() << " was not built";
        ShowGraphs(m_main, &m_window);
        ASSERT_FALSE(HasFatalFailure());
        const QString started = TestSupport::StartSession(Dev(), fw);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(0, m_main->OpenDataFile(path));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
        m_window->Clear();
        m_window->GetClearEventCombo()->setCurrentIndex(2);
        ASSERT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, kCounter));
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
        ASSERT_TRUE(PumpUntil([this] { return Dev().IsRunning() && Dev().IsHSSStarted(); }, 30000));
    }
    void TearDown() override
    {
        if (Dev().IsConnected()) {
            (void)Dev().ScheduleDisconnect();
            (void)PumpUntil([this] { return !Dev().IsConnected(); });
        }
        MainWindowFixture::TearDown();
    }
    CDevice &Dev() { return m_engine->Device(); }
    void Halt()
    {
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_HALT));
        ASSERT_TRUE(PumpUntil([this] { return Dev().IsHalted(); }, 20000));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet(300));
    }
    bool WaitForPoints(qsizetype n) { return PumpUntil([&] { return m_window->GetSeries(0).times.size() >= n; }, 60000); }
    void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget *canvas = m_window->GetCanvas();
        QMouseEvent e(type, QPointF(at), QPointF(canvas->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }

    TestElf m_elf;
};

// Every pixel column between two samples holds the curve at the first
// sample's value and nowhere else; the curve steps at the sample times.
TEST_F(DataGraphPlotTarget, CurvesStepThroughTheSampledValues)
{
    ASSERT_TRUE(WaitForPoints(400)) << m_window->GetStatusText().toStdString();
    Halt();
    ASSERT_FALSE(HasFatalFailure());
    Scale()->setCurrentIndex(9);   // 10 ms a division: a 1 ms sample spans 5 pixels
    m_window->UpdateView();
    QImage image(m_window->GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
    m_window->RenderPlot(image);
    const DATA_GRAPH_VIEW &v = m_window->GetPlotState();
    const QRect plot = m_window->GetPlotRect();
    const SAMPLE_SERIES &s = m_window->GetSeries(0);
    const QRgb curve = m_window->GetColor(0).rgb();
    ASSERT_NEAR(200.0, v.usPerPixel, 1e-9);
    int checked = 0;
    for (qsizetype k = 0; k + 1 < s.times.size(); k++) {
        const double t0 = double(s.times[k]), t1 = double(s.times[k + 1]);
        if (t0 < v.visXMin || t1 > v.visXMax)
            continue;
        const QPointF a = m_window->GetDataToPixel().map(QPointF(t0, s.values[k]));
        const QPointF b = m_window->GetDataToPixel().map(QPointF(t1, s.values[k]));
        if (b.x() - a.x() < 3)
            continue;
        const int x = int(std::lround((a.x() + b.x()) / 2));
        const int y = int(std::lround(a.y()));
        if (x <= plot.left() || x >= plot.right() || y < plot.top() || y > plot.bottom())
            continue;
        QList<int> rows;
        for (int row = 0; row < image.height(); row++)
            if (image.pixel(x, row) == curve)
                rows << row;
        ASSERT_FALSE(rows.isEmpty()) << "no curve in column " << x << " for sample " << k;
        EXPECT_LE(std::abs(rows.first() - y), 1) << "sample " << k << " value " << s.values[k];
        EXPECT_LE(std::abs(rows.last() - y), 1) << "sample " << k << " value " << s.values[k];
        checked++;
    }
    EXPECT_GT(checked, 50) << "columns compared";

    // Draw Points: a dot where a new record starts, nothing between.
    Action("actionDataGraphDrawPoints")->trigger();
    ASSERT_TRUE(m_window->IsDrawingPoints());
    m_window->RenderPlot(image);
    int dots = 0, between = 0;
    for (int x = plot.left() + 1; x < plot.right(); x++) {
        const double t = m_window->GetPixelToData().map(QPointF(x, 0)).x();
        const I64 k = s.GetIndexAt(t);
        if (k < 0 || k + 1 >= s.times.size())
            continue;
        const int y = int(std::lround(m_window->GetDataToPixel().map(QPointF(t, s.GetValueAt(t))).y()));
        if (y < plot.top() || y > plot.bottom())
            continue;
        int found = 0;
        for (int row = 0; row < image.height(); row++)
            found += image.pixel(x, row) == curve;
        (found ? dots : between)++;
        EXPECT_LE(found, 1) << "one dot a column at most, column " << x;
    }
    EXPECT_GT(dots, 50);
    EXPECT_GT(between, 2 * dots) << "a record of 1 ms spans 5 columns, one of them dotted";
    Action("actionDataGraphDrawPoints")->trigger();

    // A series of one point shows as a line held 100 ms from it.
    {
        SAMPLE_SERIES &live = m_window->GetSeries(0);
        const SAMPLE_SERIES saved = live;
        const DATA_GRAPH_VIEW savedView = m_window->GetPlotState();
        live.times = {5000};
        live.values = {7};
        m_window->SetBufferTimes(5000, 5000);
        m_window->RenderPlot(image);
        const QPointF from = m_window->GetDataToPixel().map(QPointF(5000, 7));
        const QPointF to = m_window->GetDataToPixel().map(QPointF(105000, 7));
        EXPECT_NEAR(500, to.x() - from.x(), 1) << "100 ms at 200 us a pixel";
        for (int x : {int(from.x()) + 5, int((from.x() + to.x()) / 2), int(to.x()) - 5})
            EXPECT_EQ(curve, image.pixel(x, int(std::lround(from.y())))) << "column " << x;
        live = saved;
        m_window->SetBufferTimes(savedView.bufferStartTime, savedView.bufferEndTime);
    }

    // Zoomed out to the whole run, many samples share a column: one bar
    // from the column's lowest to its highest value.
    Scale()->setCurrentIndex(19);
    m_window->UpdateView();
    m_window->RenderPlot(image);
    ASSERT_GT(m_window->GetPlotState().usPerPixel, 200.0);
    const double mid = (double(s.times.first()) + double(s.times.last())) / 2;
    const int x = int(std::lround(m_window->GetDataToPixel().map(QPointF(mid, 0)).x()));
    int lowest = image.height(), highest = -1;
    for (int row = 0; row < image.height(); row++)
        if (image.pixel(x, row) == curve) {
            lowest = qMin(lowest, row);
            highest = qMax(highest, row);
        }
    const double from = m_window->GetPixelToData().map(QPointF(x, 0)).x();
    const auto [lo, hi] = s.GetMinMax(from - m_window->GetPlotState().usPerPixel, from + m_window->GetPlotState().usPerPixel);
    const double yLo = m_window->GetDataToPixel().map(QPointF(mid, lo)).y();
    const double yHi = m_window->GetDataToPixel().map(QPointF(mid, hi)).y();
    EXPECT_LE(lowest, int(std::lround(yHi)) + 1);
    EXPECT_GE(highest, int(std::lround(yLo)) - 1);
}

TEST_F(DataGraphPlotTarget, TwoRegionsInAndTwoZoomsOutRestoreTheView)
{
    ASSERT_TRUE(WaitForPoints(300));
    Halt();
    ASSERT_FALSE(HasFatalFailure());
    Scale()->setCurrentIndex(9);   // 10 ms a division
    QScrollBar *bar = m_window->GetPlotScrollBar();
    m_window->UpdateView();
    ASSERT_TRUE(PumpUntil([&] { return bar->isVisible(); })) << "the run is longer than the view";
    m_window->CentreOn(double(m_window->GetSeries(0).times[150]), 0);
    m_window->UpdateView();
    const double before = (m_window->GetPlotState().visXMin + m_window->GetPlotState().visXMax) / 2;
    const QRect plot = m_window->GetPlotRect();

    m_window->SetSelectionRect(QRect(plot.left() + 100, plot.top() + 50, plot.width() / 3, 120));
    m_window->ZoomIntoRegion();
    const QRectF first = m_window->GetZoomHistory().last();
    EXPECT_LT(Scale()->currentIndex(), 9);
    m_window->UpdateView();
    EXPECT_NEAR(first.center().x(), (m_window->GetPlotState().visXMin + m_window->GetPlotState().visXMax) / 2,
                2 * m_window->GetPlotState().usPerPixel)
        << "the view centres on the region";
    m_window->SetSelectionRect(QRect(plot.left() + 200, plot.top() + 80, plot.width() / 5, 60));
    m_window->ZoomIntoRegion();
    EXPECT_EQ(2, m_window->GetZoomHistory().size());

    Action("actionDataGraphZoomOut")->trigger();
    EXPECT_EQ(1, m_window->GetZoomHistory().size());
    m_window->UpdateView();
    EXPECT_NEAR(first.center().x(), (m_window->GetPlotState().visXMin + m_window->GetPlotState().visXMax) / 2,
                2 * m_window->GetPlotState().usPerPixel);
    Action("actionDataGraphZoomOut")->trigger();
    EXPECT_TRUE(m_window->GetZoomHistory().isEmpty());
    EXPECT_EQ(9, Scale()->currentIndex());
    m_window->UpdateView();
    EXPECT_NEAR(before, (m_window->GetPlotState().visXMin + m_window->GetPlotState().visXMax) / 2,
                2 * m_window->GetPlotState().usPerPixel);

    // Reset View returns to the start of the data.
    Action("actionDataGraphZoomIntoRegion")->setChecked(true);
    Action("actionDataGraphResetView")->trigger();
    EXPECT_EQ(0, bar->value());
    EXPECT_FALSE(Action("actionDataGraphZoomIntoRegion")->isChecked());
}

TEST_F(DataGraphPlotTarget, TheViewFollowsTheNewestSamplesUntilScrolledBack)
{
    Scale()->setCurrentIndex(6);   // 1 ms a division: the run outgrows the view at once
    QScrollBar *bar = m_window->GetPlotScrollBar();
    ASSERT_TRUE(PumpUntil([&] { return bar->isVisible() && bar->maximum() > 500; }, 60000))
        << m_window->GetStatusText().toStdString();
    // While it runs the view sits at the right end and shows the newest sample.
    for (int round = 0; round < 3; round++) {
        const int seen = bar->maximum();
        ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > seen + 100; }, 30000));
        EXPECT_EQ(bar->maximum(), bar->value());
        m_window->UpdateView();
        const DATA_GRAPH_VIEW &v = m_window->GetPlotState();
        const double newest = double(m_window->GetSeries(0).times.last());
        EXPECT_GE(newest, v.visXMin);
        EXPECT_LE(newest, v.visXMax);
    }
    // Scrolled back, the view stays where it was while the data grows.
    bar->setValue(bar->maximum() - 300);
    const int kept = bar->value();
    const int seen = bar->maximum();
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > seen + 200; }, 30000));
    EXPECT_EQ(kept, bar->value());
    // Samples arriving beyond the view only move the scroll bar; the canvas is left alone.
    // The test answers one change a call: let it take in all there are.
    for (int i = 0; i < 16 && m_window->NeedsRepaint(); i++) {
    }
    EXPECT_FALSE(m_window->NeedsRepaint()) << "nothing changed";
    const int grown = bar->maximum();
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > grown + 100; }, 30000));
    EXPECT_FALSE(m_window->NeedsRepaint()) << "the new samples are out of view";
    EXPECT_EQ(kept, bar->value());
    m_window->SetCursorTime(m_window->GetPlotState().visXMin + 1000);
    EXPECT_TRUE(m_window->NeedsRepaint()) << "the mouse time moved";
    EXPECT_FALSE(m_window->NeedsRepaint());

    // Dragging to the left moves to later times; dragging up and down does not move the view.
    Halt();
    ASSERT_FALSE(HasFatalFailure());
    const QRect plot = m_window->GetPlotRect();
    const QPoint start(plot.center());
    const int from = bar->value();
    SendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, start - QPoint(100, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(from + 100, bar->value(), 2);
    EXPECT_EQ(Qt::ClosedHandCursor, m_window->GetCanvas()->cursor().shape());
    SendMouse(QEvent::MouseMove, start - QPoint(100, -80), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(from + 100, bar->value(), 2);
    SendMouse(QEvent::MouseButtonRelease, start - QPoint(100, -80), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Qt::ArrowCursor, m_window->GetCanvas()->cursor().shape());
    // A click puts the sample cursor at the time under the mouse.
    SendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(m_window->GetPixelToData().map(QPointF(start)).x(), m_window->GetSelectedTime(),
                m_window->GetPlotState().usPerPixel);
}

} // namespace
