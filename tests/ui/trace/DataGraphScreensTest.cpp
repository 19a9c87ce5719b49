// The data graph window on a real X server, sampling the tasks firmware's counters, for the gallery.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "app/Engine.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::PumpUntil;

TEST(DataGraphScreens, SetupAndGraphsWhileSampling)
{
    const TestSupport::SampleFirmware &fw = TestSupport::kTasksCortexM_O0;
    const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
    if (!QFileInfo::exists(path))
        TAVIX_SKIP_MISSING() << "the tasks firmware was not built";
    CSettingsStore::Clear();
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    auto engine = std::make_unique<CEngine>();
    auto *main = new CMainWindow(*engine);
    main->setGeometry(10, 10, 1260, 760);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    CDevice &dev = engine->Device();
    CDataGraphWindow *window = CDataGraphWindow::GetInstance();
    ASSERT_TRUE(window);
    main->form.actionWindowShowDataGraph->trigger();
    const QString started = TestSupport::StartSession(dev, fw);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_EQ(0, main->OpenDataFile(path));
    ASSERT_TRUE(TestSupport::PumpUntilQuiet());
    for (const char *expr : {"g_tickCount", "g_switchCount", "g_produced"})
        ASSERT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, QLatin1String(expr)));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
    ASSERT_TRUE(PumpUntil([&] { return window->GetSeries(0).times.size() > 300; }, 60000));

    CDockWindow *dock = window->GetDock();
    ASSERT_TRUE(dock);
    dock->setFloating(false);
    main->resizeDocks({dock}, {360}, Qt::Vertical);
    main->resizeDocks({dock}, {1200}, Qt::Horizontal);
    dock->raise();
    for (int tab : {0, 1}) {
        window->GetTabWidget()->setCurrentIndex(tab);
        TestSupport::Settle(main, 300);
        const QString error = TestSupport::SaveScreenArea(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()),
                                                          tab ? QStringLiteral("datagraph_graphs")
                                                              : QStringLiteral("datagraph_setup"));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // The whole run across the plot, the mouse over it: its cursor line and time label.
    (void)GuiAction::Perform(ACTION_DEBUG_HALT);
    (void)PumpUntil([&] { return dev.IsHalted(); });
    window->GetTimeScaleCombo()->setCurrentIndex(19);
    QWidget *canvas = window->GetCanvas();
    QCursor::setPos(canvas->mapToGlobal(QPoint(canvas->width() * 2 / 3, canvas->height() / 2)));
    TestSupport::Settle(main, 300);
    canvas->update();
    TestSupport::Settle(main, 200);
    const QString plotError = TestSupport::SaveScreenArea(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()),
                                                          QStringLiteral("datagraph_plot"));
    EXPECT_TRUE(plotError.isEmpty()) << plotError.toStdString();

    (void)GuiAction::Perform(ACTION_DEBUG_STOP);
    (void)PumpUntil([&] { return !dev.IsConnected(); });
    main->close();
    delete main;
    engine.reset();
    qInstallMessageHandler(nullptr);
}

} // namespace
