// A main window on a real X server whose data graph samples three counters of the
// tasks firmware on the simulated Cortex-M: the start of the data graph pictures.
#pragma once

#include "ui/trace/DataGraphWindow.h"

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

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class DataGraphScreen : public ::testing::Test {
protected:
    // Starts the session and samples until the first counter holds 300 points.
    void StartSampling()
    {
        const TestSupport::SampleFirmware &fw = TestSupport::kTasksCortexM_O0;
        const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file));
        if (!QFileInfo::exists(path))
            TAVIX_SKIP_MISSING() << "the tasks firmware was not built";
        CSettingsStore::Clear();
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        engine = std::make_unique<CEngine>();
        main = new CMainWindow(*engine);
        main->setGeometry(10, 10, 1260, 760);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->IsStartedUp(); }, 5000));
        // Not built at the start-up: the View menu's entry builds and shows it.
        main->form.actionWindowShowDataGraph->trigger();
        window = CDataGraphWindow::GetInstance();
        ASSERT_TRUE(window);
        const QString started = TestSupport::StartSession(Device(), fw);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(0, main->OpenDataFile(path));
        ASSERT_TRUE(TestSupport::PumpUntilQuiet());
        for (const char *expr : {"g_tickCount", "g_switchCount", "g_produced"})
            ASSERT_EQ(0, GuiAction::Perform(ACTION_WINDOW_ADD, CDataGraphWindow::kName, QLatin1String(expr)));
        ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_CONTINUE));
        ASSERT_TRUE(TestSupport::PumpUntil([this] { return window->GetSeries(0).times.size() > 300; }, 60000));
    }
    // Docks the window wide along the bottom of the main window, in front.
    void PlaceDock()
    {
        dock = window->GetDock();
        ASSERT_TRUE(dock);
        dock->setFloating(false);
        main->resizeDocks({dock}, {360}, Qt::Vertical);
        main->resizeDocks({dock}, {1200}, Qt::Horizontal);
        dock->raise();
    }
    // The dock as shown on the screen, saved under the name; empty when saved.
    QString SaveDock(const QString &name) const
    {
        return TestSupport::SaveScreenArea(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()), name);
    }
    CDevice &Device() { return engine->Device(); }
    void TearDown() override
    {
        if (main) {
            (void)GuiAction::Perform(ACTION_DEBUG_STOP);
            (void)TestSupport::PumpUntil([this] { return !Device().IsConnected(); });
            main->close();
            delete main;
        }
        engine.reset();
        qInstallMessageHandler(nullptr);
    }

    std::unique_ptr<CEngine> engine;
    CMainWindow *main = nullptr;
    CDataGraphWindow *window = nullptr;
    CDockWindow *dock = nullptr;
};
