// The data graph's legend, expression indicators and value label boxes, and the Samples tab against the sample ring of real sampling on the simulated targets.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSamplesDataModel.h"
#include "ui/trace/DataGraphSetupDataModel.h"

#include "device/Device.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using TestSupport::MainWindowFixture;
using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

// --- Geometry without a window ------------------------------------------------------------------

TEST(DataGraphLegendGeometry, RowsOfTheLegend)
{
    // L = 15: the title bar is int(1.2 * 15) = 18 high; rows are 17 apart from 22 on.
    struct Case {
        const char *name;
        QRect (*rect)(int, int, int);
        int row;
        QRect want;
    };
    const Case cases[] = {
        {"row 0", &CDataGraphWindow::GetLegendRowRect, 0, QRect(QPoint(0, 22), QPoint(149, 36))},
        {"row 2", &CDataGraphWindow::GetLegendRowRect, 2, QRect(QPoint(0, 56), QPoint(149, 70))},
        {"check box", &CDataGraphWindow::GetLegendCheckBoxRect, 1, QRect(QPoint(3, 39), QPoint(17, 53))},
        {"swatch", &CDataGraphWindow::GetLegendSwatchRect, 1, QRect(QPoint(25, 40), QPoint(37, 52))},
        {"text", &CDataGraphWindow::GetLegendTextRect, 0, QRect(QPoint(42, 23), QPoint(191, 35))},
    };
    EXPECT_EQ(18, CDataGraphWindow::GetLegendTitleHeight(15));
    for (const Case &c : cases)
        EXPECT_EQ(c.want, c.rect(c.row, 150, 15)) << c.name;
}

// Boxes as (top, height); all 20 wide at x = 0.
QList<QRect> Boxes(std::initializer_list<std::pair<int, int>> spans)
{
    QList<QRect> boxes;
    for (const auto &s : spans)
        boxes << QRect(0, s.first, 20, s.second);
    return boxes;
}

TEST(DataGraphLegendGeometry, StackBoxesKeepsThemApartAndInside)
{
    struct Case {
        const char *name;
        QList<QRect> boxes;
        int top, bottom;
        QList<int> wantTops;   // empty: only the rules are checked
    };
    const Case cases[] = {
        {"one box above the room moves down", Boxes({{-5, 20}}), 0, 300, {0}},
        {"one box below the room moves up", Boxes({{290, 20}}), 0, 300, {281}},
        {"one box inside stays", Boxes({{100, 20}}), 0, 300, {100}},
        {"two apart stay", Boxes({{50, 20}, {150, 20}}), 0, 300, {50, 150}},
        // Gap needed 10, space -19: each moves half of 29 away, rounded up.
        {"two on top of each other part", Boxes({{100, 20}, {100, 20}}), 0, 300, {85, 115}},
        {"three on top of each other", Boxes({{100, 20}, {100, 20}, {100, 20}}), 0, 300, {70, 130, 100}},
        {"near the top the lower one moves further", Boxes({{5, 20}, {5, 20}}), 0, 300, {0, 30}},
        {"near the bottom the upper one moves further", Boxes({{270, 20}, {270, 20}}), 0, 289, {240, 270}},
        {"a tall first box and a short one inside it", Boxes({{100, 100}, {150, 20}}), 0, 400, {}},
        {"five boxes at one place", Boxes({{150, 20}, {150, 20}, {150, 20}, {150, 20}, {150, 20}}), 0, 400, {}},
        {"boxes out of order", Boxes({{200, 20}, {40, 20}, {45, 20}}), 0, 400, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QRect> boxes = c.boxes;
        QList<QRect *> list;
        for (QRect &r : boxes)
            list << &r;
        CDataGraphWindow::StackBoxes(list, c.top, c.bottom, 10);
        for (qsizetype k = 0; k < boxes.size(); k++) {
            EXPECT_EQ(c.boxes[k].height(), boxes[k].height()) << "box " << k << " keeps its size";
            EXPECT_EQ(c.boxes[k].left(), boxes[k].left()) << "box " << k << " moves only vertically";
            EXPECT_GE(boxes[k].top(), c.top) << "box " << k;
            EXPECT_LE(boxes[k].bottom(), c.bottom) << "box " << k;
            if (!c.wantTops.isEmpty()) {
                EXPECT_EQ(c.wantTops[k], boxes[k].top()) << "box " << k;
            }
            for (qsizetype m = k + 1; m < boxes.size(); m++) {
                const QRect &a = boxes[k], &b = boxes[m];
                const int apart = a.top() < b.top() ? b.top() - a.bottom() : a.top() - b.bottom();
                EXPECT_GE(apart, 10) << "boxes " << k << " and " << m;
            }
        }
    }
    QList<QRect *> none;
    CDataGraphWindow::StackBoxes(none, 0, 100, 10);   // nothing to do, nothing to crash
}

// --- The window on the simulated target ---------------------------------------------------------------

const QString kCounter = QStringLiteral("g_tickCount");

// The main window with the tasks firmware halted at its entry and the data
// graph shown on its Graphs tab, clearing never.
class DataGraphView : public MainWindowFixture, public ::testing::WithParamInterface<SampleFirmware> {
protected:
    void SetUp() override
    {
        (void)SysVar::SetValue(&SysVars[VAR_HSS_SPEED], 1000, false);
        MainWindowFixture::SetUp();
        Start();
        ASSERT_FALSE(HasFatalFailure());
        const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam().file));
        if (!QFileInfo::exists(path))
            TAVIX_SKIP_MISSING() << path.toStdString() << " was not built";
        // Not built at the start-up: the View menu's entry builds and shows it.
        m_main->form.actionWindowShowDataGraph->trigger();
        m_window = CDataGraphWindow::GetInstance();
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(PumpUntil([this] { return m_window->IsOpen() && m_window->IsVisible(); }));
        const QString started = TestSupport::StartSession(Dev(), GetParam());
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(0, m_main->OpenDataFile(path));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
        m_window->Clear();
        m_window->GetClearEventCombo()->setCurrentIndex(2);
        if (CDockWindow *dock = m_window->GetDock()) {
            dock->setFloating(false);
            m_main->resizeDocks({dock}, {420}, Qt::Vertical);
            m_main->resizeDocks({dock}, {900}, Qt::Horizontal);
        }
        ShowTab(1);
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
    void ShowTab(int i)
    {
        m_window->GetTabWidget()->setCurrentIndex(i);
        QApplication::processEvents();
    }
    QFrame &Legend() { return *m_window->GetLegend(); }
    // The line height whose n rows, title bar and margin make the legend's height; 0 when none does.
    int LegendLineHeight(int n)
    {
        for (int L = 1; L < 200; L++)
            if ((L + 2) * n + 4 + CDataGraphWindow::GetLegendTitleHeight(L) == Legend().height())
                return L;
        return 0;
    }
    // A mouse event on the legend at a point of the legend.
    void SendToLegend(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(at), QPointF(Legend().mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&Legend(), &e);
    }
    void ClickLegend(QPoint at)
    {
        SendToLegend(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendToLegend(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Drags the legend by its title bar so that its top-left corner lands on p (canvas pixels).
    void DragLegendTo(QPoint p)
    {
        const QPoint grip(20, 4);
        const QPoint shift = p - Legend().pos();
        SendToLegend(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(m_window->IsDraggingLegend());
        SendToLegend(QEvent::MouseMove, grip + shift / 2, Qt::NoButton, Qt::LeftButton);
        // The legend moved: its own coordinates now lie elsewhere, so the
        // global position is what carries the drag.
        const QPoint global = Legend().mapToGlobal(grip) + (p - Legend().pos());
        QMouseEvent move(QEvent::MouseMove, QPointF(Legend().mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Legend(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Legend().mapFromGlobal(global)), QPointF(global),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&Legend(), &release);
        EXPECT_FALSE(m_window->IsDraggingLegend());
    }
    void Key(QWidget *target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    // Series i holds the value v from time a to time b (microseconds).
    void Hold(int i, double v, U64 a, U64 b)
    {
        SAMPLE_SERIES &s = m_window->GetSeries(i);
        s.ResetAll();
        ASSERT_TRUE(s.AddSample(a, v));
        ASSERT_TRUE(s.AddSample(b, v));
    }
    // A plot of one millisecond and one value unit per pixel from time 0 and value 0.
    void PlainPlot()
    {
        DATA_GRAPH_VIEW view;
        view.usPerPixel = 1000;
        view.unitsPerPixel = 1;
        view.visXMax = 1000.0 * m_window->GetPlotRect().width();
        view.visYMax = m_window->GetPlotRect().height();
        m_window->SetPlotState(view);
    }
    QPoint Pixel(double t, double v) { return m_window->GetDataToPixel().map(QPointF(t, v)).toPoint(); }
    // Samples the counters while the target runs until the ring holds n
    // records, one per periodUs of the target's time. A loaded machine
    // simulates the target slowly: the fewer target seconds the records
    // take, the sooner they are there.
    void SampleRecords(U64 n, int periodUs)
    {
        (void)SysVar::SetValue(&SysVars[VAR_HSS_SPEED], 1000000 / periodUs, false);
        m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount")});
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
        ASSERT_TRUE(PumpUntil([&] { return m_window->GetHSSBuffer().GetCount() >= n; }, 120000))
            << m_window->GetStatusText().toStdString();
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_HALT));
        ASSERT_TRUE(PumpUntil([this] { return Dev().IsHalted(); }, 20000));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    }

    CDataGraphWindow *m_window = nullptr;
};

class DataGraphLegend : public DataGraphView {};

TEST_P(DataGraphLegend, ItsSizeFollowsTheExpressions)
{
    EXPECT_FALSE(Legend().isVisible()) << "no expressions, no legend";
    EXPECT_EQ(0, Legend().height());
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount"), QStringLiteral("g_produced")});
    ASSERT_EQ(3, m_window->GetSetupModel()->GetExpressionCount());
    QApplication::processEvents();
    EXPECT_TRUE(Legend().isVisible());
    // The height holds the title bar and three rows of line height + 2, plus 4.
    const int L = LegendLineHeight(3);
    EXPECT_GT(L, 5);
    EXPECT_EQ(Legend().height() - 1, CDataGraphWindow::GetLegendRowRect(2, Legend().width(), L).bottom() + 2);
    EXPECT_GE(Legend().width(), 150);
    // It starts docked top and right.
    const CDataGraphWindow::LEGEND_DOCK dock = m_window->GetLegendDock();
    EXPECT_TRUE(dock.top && dock.right && !dock.left && !dock.bottom);
    EXPECT_EQ(2, Legend().y());
    EXPECT_EQ(m_window->GetCanvas()->width() - 1 - Legend().width(), Legend().x());
    m_window->Remove(QStringLiteral("g_produced"));
    m_window->Remove(QStringLiteral("g_switchCount"));
    m_window->Remove(kCounter);
    EXPECT_FALSE(Legend().isVisible());
    EXPECT_EQ(0, Legend().height());
}

TEST_P(DataGraphLegend, ADropNearAnEdgeDocksThereAndStaysAfterAResize)
{
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount")});
    QWidget *canvas = m_window->GetCanvas();
    ASSERT_GT(canvas->width(), Legend().width() + 60);
    ASSERT_GT(canvas->height(), Legend().height() + 60);
    struct Case {
        const char *name;
        QPoint (*drop)(QSize canvas, QSize legend);
        QPoint (*want)(QSize canvas, QSize legend);
        bool top, bottom, left, right;
    };
    const Case cases[] = {
        {"10 pixels from the left edge", [](QSize, QSize) { return QPoint(10, 40); },
         [](QSize, QSize) { return QPoint(2, 40); }, false, false, true, false},
        {"near the top-left corner", [](QSize, QSize) { return QPoint(5, 3); },
         [](QSize, QSize) { return QPoint(2, 2); }, true, false, true, false},
        {"near the bottom", [](QSize, QSize) { return QPoint(30, 1000000); },
         [](QSize c, QSize l) { return QPoint(30, c.height() - 1 - l.height()); }, false, true, false, false},
        {"near the right", [](QSize c, QSize l) { return QPoint(c.width() - l.width() - 8, 30); },
         [](QSize c, QSize l) { return QPoint(c.width() - 1 - l.width(), 30); }, false, false, false, true},
        {"in the middle", [](QSize, QSize) { return QPoint(30, 30); }, [](QSize, QSize) { return QPoint(30, 30); },
         false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragLegendTo(c.drop(canvas->size(), Legend().size()));
        EXPECT_EQ(c.want(canvas->size(), Legend().size()), Legend().pos());
        const CDataGraphWindow::LEGEND_DOCK dock = m_window->GetLegendDock();
        EXPECT_EQ(c.top, dock.top != 0);
        EXPECT_EQ(c.bottom, dock.bottom != 0);
        EXPECT_EQ(c.left, dock.left != 0);
        EXPECT_EQ(c.right, dock.right != 0);
    }
    // Docked right and bottom; the window grows and the legend keeps to both edges.
    DragLegendTo(QPoint(canvas->width(), canvas->height()));
    CDockWindow *dock = m_window->GetDock();
    ASSERT_TRUE(dock);
    const QSize before = canvas->size();
    m_main->resizeDocks({dock}, {520}, Qt::Vertical);
    ASSERT_TRUE(PumpUntil([&] { return canvas->size() != before; }, 5000));
    m_window->OnSizeChanged(m_window->width(), m_window->height());
    EXPECT_EQ(QPoint(canvas->width() - 1 - Legend().width(), canvas->height() - 1 - Legend().height()), Legend().pos());
    // A legend wider than the canvas sticks to both sides, at Cr - Wl.
    const QSize normal = Legend().size();
    Legend().resize(canvas->width() + 40, normal.height());
    m_window->MoveLegend(QPoint(5, 50));
    EXPECT_TRUE(m_window->GetLegendDock().left && m_window->GetLegendDock().right);
    EXPECT_EQ(canvas->width() - 1 - Legend().width(), Legend().x());
}

TEST_P(DataGraphLegend, TheCheckBoxHidesACurveAndRowsSelect)
{
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount"), QStringLiteral("g_produced")});
    const int w = Legend().width();
    const int L = LegendLineHeight(3);
    ASSERT_GT(L, 5);
    PlainPlot();
    for (int i = 0; i < 3; i++)
        Hold(i, 40 + 30 * i, 0, 300000);
    m_window->SetCursorTime(100000);
    ASSERT_TRUE(m_window->IsCursorTracking());
    // Row 1's check box hides its curve: no indicator, no value box; the legend still lists it.
    ClickLegend(CDataGraphWindow::GetLegendCheckBoxRect(1, w, L).center());
    EXPECT_FALSE(m_window->GetSeries(1).isVisible);
    EXPECT_TRUE(m_window->GetSeries(0).isVisible && m_window->GetSeries(2).isVisible);
    m_window->BuildValueLabels();
    m_window->LayoutValueLabels();
    EXPECT_TRUE(m_window->GetIndicatorRect(1).isNull());
    EXPECT_TRUE(m_window->GetSeries(1).labelLines.isEmpty());
    EXPECT_FALSE(m_window->GetIndicatorRect(0).isNull());
    EXPECT_EQ(QStringList({QStringLiteral("40")}), m_window->GetSeries(0).labelLines);
    EXPECT_EQ(3, m_window->GetSetupModel()->GetExpressionCount());
    ClickLegend(CDataGraphWindow::GetLegendCheckBoxRect(1, w, L).center());
    EXPECT_TRUE(m_window->GetSeries(1).isVisible);
    // A click on a row's text selects the expression, which names the Show action.
    ClickLegend(CDataGraphWindow::GetLegendTextRect(2, w, L).center() - QPoint(w / 2, 0));
    EXPECT_EQ(2, m_window->GetActiveExpression());
    EXPECT_EQ(QStringLiteral("Show Only \"g_produced\""), m_window->GetAction(QStringLiteral("actionDataGraphShowGraph"))->text());
    EXPECT_TRUE(m_window->GetSeries(2).isVisible) << "a row click leaves the check box alone";
    // Up and Down walk round the list.
    const struct {
        int from, key, to;
    } keys[] = {{0, Qt::Key_Up, 2}, {2, Qt::Key_Down, 0}, {1, Qt::Key_Down, 2}, {1, Qt::Key_Up, 0}, {1, Qt::Key_A, 1}};
    for (const auto &k : keys) {
        ClickLegend(CDataGraphWindow::GetLegendRowRect(k.from, w, L).center());
        ASSERT_EQ(k.from, m_window->GetActiveExpression());
        Key(&Legend(), k.key);
        EXPECT_EQ(k.to, m_window->GetActiveExpression()) << "from " << k.from << " key " << k.key;
    }
}

TEST_P(DataGraphLegend, ValueBoxesSitBesideTheMouseWithoutOverlap)
{
    m_window->AddExpressions({kCounter, QStringLiteral("g_switchCount"), QStringLiteral("g_produced")});
    PlainPlot();
    const QRect plotRect = m_window->GetPlotRect();
    // Three curves at nearly one value: boxes alternate right, left, right,
    // and the two on the right are pushed apart.
    Hold(0, 100, 0, 300000);
    Hold(1, 101, 0, 300000);
    Hold(2, 102, 0, 300000);
    m_window->SetCursorTime(100000);
    m_window->BuildValueLabels();
    m_window->LayoutValueLabels();
    const QPoint mouse = Pixel(100000, 100);
    const QRect r0 = m_window->GetSeries(0).labelRect, r1 = m_window->GetSeries(1).labelRect,
                r2 = m_window->GetSeries(2).labelRect;
    EXPECT_EQ(mouse.x() + 12, r0.left());
    EXPECT_EQ(mouse.x() - 13, r1.right());
    EXPECT_EQ(mouse.x() + 12, r2.left());
    EXPECT_GE(qMax(r2.top() - r0.bottom(), r0.top() - r2.bottom()), 10) << "the right-hand boxes are stacked";
    for (const QRect &r : {r0, r1, r2}) {
        EXPECT_GE(r.top(), plotRect.top());
        EXPECT_LE(r.bottom(), plotRect.bottom() - 4);
    }
    EXPECT_EQ(QStringList({QStringLiteral("102")}), m_window->GetSeries(2).labelLines);
    // The indicator is the 8 x 8 box centred on the curve under the mouse.
    EXPECT_EQ(QRect(Pixel(100000, 101) - QPoint(4, 4), QSize(8, 8)), m_window->GetIndicatorRect(1));
    // A box that would pass the plot's right edge goes to the left.
    const double nearRight = 1000.0 * (plotRect.width() - 5);
    Hold(0, 100, 0, U64(nearRight) + 1000);
    m_window->GetSeries(1).isVisible = 0;
    m_window->GetSeries(2).isVisible = 0;
    m_window->SetCursorTime(nearRight);
    m_window->BuildValueLabels();
    m_window->LayoutValueLabels();
    EXPECT_EQ(Pixel(nearRight, 100).x() - 13, m_window->GetSeries(0).labelRect.right());
    // Before a curve's first point: neither indicator nor box.
    m_window->GetSeries(1).isVisible = 1;
    Hold(1, 50, 200000, 300000);
    m_window->SetCursorTime(150000);
    m_window->BuildValueLabels();
    EXPECT_TRUE(m_window->GetIndicatorRect(1).isNull());
    EXPECT_TRUE(m_window->GetSeries(1).labelLines.isEmpty());
    // A collapsed indicator shows no box; its click opens it again.
    m_window->OnExpIndicatorClicked(0);
    m_window->SetCursorTime(250000);
    m_window->BuildValueLabels();
    EXPECT_TRUE(m_window->GetSeries(0).labelLines.isEmpty());
    EXPECT_FALSE(m_window->GetIndicatorRect(0).isNull());
    m_window->OnExpIndicatorClicked(0);
    m_window->BuildValueLabels();
    EXPECT_EQ(QStringList({QStringLiteral("100")}), m_window->GetSeries(0).labelLines);
    // No mouse time, no labels at all.
    m_window->SetCursorTime(-1);
    EXPECT_FALSE(m_window->IsCursorTracking());
}

INSTANTIATE_TEST_SUITE_P(Core, DataGraphLegend, ::testing::Values(TestSupport::kTasksCortexM_O0),
                         [](const auto &) { return std::string("CortexM"); });

// --- The sample list -------------------------------------------------------------------------------------

class DataGraphSampleList : public DataGraphView {
protected:
    QWidget *Viewport() { return m_window->GetSamplesView()->viewport(); }
    QScrollBar &Bar() { return *m_window->GetSampleScrollBar(); }
    int RowHeight() { return m_window->GetRowHeight(); }
};

TEST_P(DataGraphSampleList, RowsArePagesOfTheRing)
{
    // At 10 kHz: 3000 records in 0.3 s of the target's time.
    const int periodUs = 100;
    SampleRecords(3000, periodUs);
    ASSERT_FALSE(HasFatalFailure());
    ShowTab(2);
    const CHSSBuffer &ring = m_window->GetHSSBuffer();
    const U64 count = ring.GetCount();
    ASSERT_GT(RowHeight(), 0);
    const int rows = m_window->GetRowsPerPage();
    EXPECT_EQ(Viewport()->height() / RowHeight(), rows);
    ASSERT_GT(rows, 2);
    EXPECT_EQ(int(count) - rows, Bar().maximum());
    EXPECT_TRUE(m_window->GetSampleScrollFrame()->isVisible());
    // The list shows the ring's records: consecutive indexes one sample
    // period apart from time 0, the counter rising at the firmware's rate.
    EXPECT_EQ(0.0, m_window->GetSampleTime(0));
    for (U64 i = 1; i < count; i++)
        ASSERT_EQ(double(periodUs), m_window->GetSampleTime(i) - m_window->GetSampleTime(i - 1)) << i;
    for (U64 i : {U64(0), count / 2, count - 1})
        EXPECT_EQ(ring.GetValue(m_window->GetSetupModel()->GetExpression(0), i), m_window->GetSampleValue(0, I64(i)));
    EXPECT_LT(m_window->GetSampleValue(0, 0), m_window->GetSampleValue(0, I64(count - 1)));
    EXPECT_EQ(0.0, m_window->GetSampleValue(0, I64(count))) << "no such record";
    // What a row says: the index and the value with thousands grouped, the time in the clock form.
    const QChar sep(0x2008);
    EXPECT_EQ(QStringLiteral("1") + sep + QStringLiteral("234"), m_window->GetSampleText(1234, 0));
    EXPECT_EQ(QStringLiteral("0.123 400 s"), m_window->GetSampleText(1234, 1));
    EXPECT_EQ(QStringLiteral("0.250 000 s"), m_window->GetSampleText(2500, 1));
    const double tick = m_window->GetSampleValue(0, 1234);
    EXPECT_EQ(QString::number(U64(tick)), m_window->GetSampleText(1234, 2).remove(sep));
    EXPECT_EQ(m_window->GetSampleText(1234, 2), m_window->GetSetupModel()->FormatValue(0, tick, -1, true));
    EXPECT_TRUE(m_window->GetSampleText(I64(count), 0).isEmpty()) << "no such record";
    EXPECT_EQ(0.0, m_window->GetSampleValue(2, 0)) << "no such expression";
    // Cells follow the header's sections.
    const QHeaderView *head = m_window->GetSamplesView()->header();
    ASSERT_EQ(4, head->count());
    EXPECT_EQ(QRect(QPoint(head->sectionPosition(1), 2 * RowHeight()),
                    QPoint(head->sectionPosition(2) - 1, 3 * RowHeight() - 1)),
              m_window->GetCellRect(2, 1));
    EXPECT_EQ(Viewport()->width() - 1, m_window->GetCellRect(0, 3).right());
    EXPECT_EQ(Viewport()->width() - 1, m_window->GetCellRect(0, -1).right());

    // Keys page through the records; the mark stays on its screen row.
    Bar().setValue(0);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * RowHeight() + 2));
    EXPECT_EQ(2, m_window->GetCursorRow());
    const struct {
        int key;
        int from;
        int to;
    } steps[] = {
        {Qt::Key_Down, 0, 1},
        {Qt::Key_Up, 1, 0},
        {Qt::Key_Up, 0, 0},
        {Qt::Key_PageDown, 0, rows},
        {Qt::Key_PageDown, int(count) - rows - 1, int(count) - rows},
        {Qt::Key_PageDown, int(count) - rows, int(count) - rows},
        {Qt::Key_PageUp, rows + 3, 3},
    };
    for (const auto &s : steps) {
        Bar().setValue(s.from);
        Key(Viewport(), s.key);
        EXPECT_EQ(s.to, Bar().value()) << "key " << s.key << " from " << s.from;
        EXPECT_EQ(s.to + 2, m_window->GetCursorRow());
    }
    // The wheel scrolls the same bar.
    Bar().setValue(100);
    QWheelEvent wheel(QPointF(10, 10), QPointF(Viewport()->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &wheel);
    EXPECT_GT(Bar().value(), 100);
    // The cursor row is painted in the highlight colour, the others are not.
    Bar().setValue(10);
    QApplication::processEvents();
    const QImage image = Viewport()->grab().toImage();
    const int x = m_window->GetCellRect(0, 3).left() + m_window->GetCellRect(0, 3).width() - 3;
    EXPECT_EQ(::GetColor(COLOR_HIGHLIGHT_LIGHT).rgb(), image.pixelColor(x, 2 * RowHeight() + 1).rgb());
    EXPECT_NE(::GetColor(COLOR_HIGHLIGHT_LIGHT).rgb(), image.pixelColor(x, 4 * RowHeight() + 1).rgb());
}

TEST_P(DataGraphSampleList, TheCursorRowAndThePlotMoveTogether)
{
    // Record 1000 and a page around it: 1.2 s of the target's time at 1 kHz.
    SampleRecords(1200, 1000);
    ASSERT_FALSE(HasFatalFailure());
    ShowTab(2);
    const int rows = m_window->GetRowsPerPage();
    ASSERT_GT(rows, 4);
    // Record 1000 marked in the list becomes the plot's sample time.
    Bar().setValue(1000 - 3);
    m_window->OnValueListItemClicked(3);
    ASSERT_EQ(1000, m_window->GetCursorRow());
    ShowTab(1);
    EXPECT_EQ(m_window->GetSampleTime(1000), m_window->GetSelectedTime());
    EXPECT_EQ(1000, m_window->GetSampleIndexAt(m_window->GetSelectedTime()));
    EXPECT_FALSE(m_window->IsCursorTracking()) << "the mouse time is cleared";
    // Back on the list, the same record is centred and marked.
    Bar().setValue(0);
    ShowTab(2);
    EXPECT_EQ(1000, m_window->GetCursorRow());
    EXPECT_EQ(1000 - rows / 2, Bar().value());
    // A row outside the records selects no time.
    m_window->SetCursorRow(I64(m_window->GetHSSBuffer().GetCount()) + 5);
    const double before = m_window->GetSelectedTime();
    ShowTab(1);
    EXPECT_EQ(before, m_window->GetSelectedTime());
}

TEST_P(DataGraphSampleList, AFewRecordsFitOnOnePage)
{
    m_window->AddExpressions({kCounter});
    // Five probe records of the counter: a 32-bit stamp, then the 4 bytes.
    QByteArray records;
    for (U32 k = 0; k < 5; k++) {
        const U32 stamp = 500 * k, value = 7 * k;
        records.append(reinterpret_cast<const char *>(&stamp), 4);
        records.append(reinterpret_cast<const char *>(&value), 4);
    }
    CHSSBuffer &ring = m_window->GetHSSBuffer();
    ASSERT_GT(ring.Insert(reinterpret_cast<const U8 *>(records.constData()), U64(records.size())), 0u);
    ShowTab(2);
    QApplication::processEvents();
    ASSERT_EQ(5u, ring.GetCount());
    EXPECT_EQ(5, m_window->GetRowsPerPage());
    EXPECT_EQ(0, Bar().maximum());
    EXPECT_FALSE(m_window->GetSampleScrollFrame()->isVisible());
    EXPECT_EQ(2000.0, m_window->GetSampleTime(4));
    EXPECT_EQ(28.0, m_window->GetSampleValue(0, 4));
    // Below the last record only grid lines: the row after it shows no text.
    const QImage image = Viewport()->grab().toImage();
    const QRect empty = m_window->GetCellRect(5, 0).adjusted(6, 1, -2, -2);
    const QColor base = Viewport()->palette().color(QPalette::Base);
    for (int y = empty.top(); y <= empty.bottom(); y++)
        for (int x = empty.left(); x <= empty.right(); x++)
            ASSERT_EQ(base.rgb(), image.pixelColor(x, y).rgb()) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cores, DataGraphSampleList,
                         ::testing::Values(TestSupport::kTasksCortexM_O0, TestSupport::kTasksRv32_O0),
                         [](const auto &info) { return std::string(info.param.arm ? "CortexM" : "Rv32"); });

} // namespace
