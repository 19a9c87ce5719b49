// The data graph window on a real X server, sampling the tasks firmware's counters, for the gallery.
#include "DataGraphScreenFixture.h"

#include <QComboBox>
#include <QCursor>
#include <QTabWidget>

namespace {

using TestSupport::PumpUntil;

class DataGraphScreens : public DataGraphScreen {};

TEST_F(DataGraphScreens, SetupAndGraphsWhileSampling)
{
    StartSampling();
    if (HasFatalFailure() || IsSkipped())
        return;
    PlaceDock();
    if (HasFatalFailure())
        return;
    for (int tab : {0, 1}) {
        window->GetTabWidget()->setCurrentIndex(tab);
        TestSupport::Settle(main, 300);
        const QString error = SaveDock(tab ? QStringLiteral("datagraph_graphs") : QStringLiteral("datagraph_setup"));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // The whole run across the plot, the mouse over it: its cursor line and time label.
    (void)GuiAction::Perform(ACTION_DEBUG_HALT);
    (void)PumpUntil([&] { return Device().IsHalted(); });
    window->GetTimeScaleCombo()->setCurrentIndex(19);
    QWidget *canvas = window->GetCanvas();
    QCursor::setPos(canvas->mapToGlobal(QPoint(canvas->width() * 2 / 3, canvas->height() / 2)));
    TestSupport::Settle(main, 300);
    canvas->update();
    TestSupport::Settle(main, 200);
    const QString plotError = SaveDock(QStringLiteral("datagraph_plot"));
    EXPECT_TRUE(plotError.isEmpty()) << plotError.toStdString();
}

} // namespace
