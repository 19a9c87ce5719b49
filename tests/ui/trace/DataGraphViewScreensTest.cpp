// The data graph's legend with value labels and its Samples tab on a real X server, sampling the tasks firmware's counters, for the gallery.
#include "DataGraphScreenFixture.h"

#include <QComboBox>
#include <QCursor>
#include <QScrollBar>
#include <QTabWidget>

namespace {

using TestSupport::PumpUntil;

class DataGraphViewScreens : public DataGraphScreen {};

TEST_F(DataGraphViewScreens, LegendWithValueLabelsAndSamples)
{
    StartSampling();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_HALT));
    ASSERT_TRUE(PumpUntil([&] { return Device().IsHalted(); }, 20000));
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    PlaceDock();
    if (HasFatalFailure())
        return;
    window->GetTabWidget()->setCurrentIndex(1);
    // The whole run across the plot ("Auto Div").
    window->GetTimeScaleCombo()->setCurrentIndex(19);
    TestSupport::Settle(main, 300);
    // The mouse rests on the plot, away from the legend, at two thirds of the data.
    QWidget *canvas = window->GetCanvas();
    const SAMPLE_SERIES &s = window->GetSeries(0);
    const double t = double(s.times.first()) + double(s.times.last() - s.times.first()) * 2 / 3;
    const int x = int(window->GetDataToPixel().map(QPointF(t, 0)).x());
    QCursor::setPos(canvas->mapToGlobal(QPoint(x, canvas->height() / 2)));
    window->SetCursorTime(t);
    TestSupport::Settle(main, 300);
    ASSERT_TRUE(window->IsCursorTracking());
    QString error = SaveDock(QStringLiteral("datagraph_legend_labels"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    window->GetTabWidget()->setCurrentIndex(2);
    window->GetSampleScrollBar()->setValue(120);
    window->OnValueListItemClicked(3);
    TestSupport::Settle(main, 300);
    error = SaveDock(QStringLiteral("datagraph_samples"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

} // namespace
