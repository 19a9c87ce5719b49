// The program's main window in its default layout on a real X server, saved into the gallery.
#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"

#include "ui/code/SourceWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WindowTestHost.h"
#include "tests/app/EngineTarget.h"
#include "script/GuiAction.h"
#include "ui/mainwindow/TaskWindow.h"
#include <QMenu>
#include "tests/ui/mainwindow/LayoutFixture.h"
#include "tests/ui/mainwindow/DebugRoad.h"

#include "foundation/FileHelpers.h"
#include "script/Project.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindowScreens, MainWindowInItsDefaultLayout)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    // A first start: no saved layout.
    CSettingsStore::Clear();
    CMainWindow *main = new CMainWindow(engine);
    // The demo's device: its core support plugin is loaded, so the connect panel is enabled.
    EXPECT_EQ(0, main->SelectDevice(QStringLiteral("SIM-CM4")));
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    QTest::qWait(200);
    const QString error = TestSupport::SaveScreenshot(main, QStringLiteral("mainwindow"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}

// The demo halted in Square: the source window in the middle shows the PC
// line and the call sites of the unwound stack.
TEST(MainWindowScreens, MainWindowAtAHaltShowsTheSource)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    CSettingsStore::Clear();
    CMainWindow *main = new CMainWindow(engine);
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    const TestSupport::SampleFirmware &fw = TestSupport::kCortexM_O0;
    ASSERT_EQ(0, main->OpenDataFile(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(fw.file))));
    const QString started = TestSupport::StartSession(engine.Device(), fw);
    ASSERT_TRUE(started.isEmpty()) << qPrintable(started);
    (void)main->AnalyzeProgram();
    const QString demo = TestSupport::DemoSourcePath();
    const CSrcLoc squareLine(ElfApi::GetSrcFileIndex(demo), TestSupport::LineWithText(demo, "return v * v;"), 0);
    const I64 square = ElfApi::GetFirstAddrAtSrcLoc(squareLine);
    ASSERT_GT(square, 0);
    CDevice &device = engine.Device();
    ASSERT_EQ(0, device.ScheduleSetBreakpoint(U32(square), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, device.ScheduleContinue(0));
    CSourceWindow *source = main->GetSourceWindow();
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return device.IsHalted() && source->GetPcLoc().IsValid(); }));
    QTest::qWait(200);
    const QString error = TestSupport::SaveScreenshot(main, QStringLiteral("mainwindow_halt"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}

// The project user file on a real X server: a layout with a floating dock,
// tabbed and split docks and two toolbar rows, closed and reopened.
TEST(MainWindowScreens, ProjectUserFileBringsTheLayoutBack)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    CSettingsStore::Clear();
    CMainWindow *main = new CMainWindow(engine);
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("board.vdebug"));
    ASSERT_TRUE(WriteTextFile(project, QStringLiteral("void OnProjectLoad (void) {\n}\n"), true));
    const auto open = [&] {
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        ASSERT_EQ(0, main->ProjectSession()->OpenFile(project));
        ASSERT_TRUE(opened.wait(5000));
        QTest::qWait(300);
    };
    open();
    TestSupport::ArrangeTestLayout(*main);
    QTest::qWait(300);
    const QStringList before = TestSupport::DescribeLayout(*main);
    QString error = TestSupport::SaveScreenshot(main, QStringLiteral("userfile_before"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    CProject::GetInstance()->Close();
    TestSupport::ScrambleLayout(*main);
    open();
    EXPECT_EQ(before.join(QLatin1Char('\n')).toStdString(), TestSupport::DescribeLayout(*main).join(QLatin1Char('\n')).toStdString());
    error = TestSupport::SaveScreenshot(main, QStringLiteral("userfile_after"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}

// The task window of our RTOS plugin on the task switcher sample, a waiting
// task chosen: its row in the call-site colour, the running task's marked.
TEST(MainWindowScreens, TaskWindowOfTheRtosPlugin)
{
    CSettingsStore::Clear();
    CEngineTarget t;
    const std::string why = t.Start(TestSupport::kTasksCortexM_O0);
    ASSERT_TRUE(why.empty()) << why;
    bool found = false;
    const U32 ticks = t.Elf().Symbol("g_tickCount", &found);
    ASSERT_TRUE(found);
    t.RunUntilCounted(ticks, 30);
    auto *main = new CMainWindow(t.Engine());
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_OS_PLUGIN, QStringLiteral(TAVIX_BUILD_DIR "/Plugins/RTOS/RTOSPluginTasks.so")));
    auto *tasks = qobject_cast<CTaskWindow *>(main->GetPluginWindow(0));
    ASSERT_NE(nullptr, tasks);
    main->GetPluginMenu()->actions().first()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([tasks] { return tasks->GetRowCount() == 4; }, 5000));
    const int running = tasks->FindRunningTaskRow();
    tasks->SetCurrentItem(tasks->MapFromSource(tasks->GetModel()->index(running == 0 ? 1 : 0, 0)));
    QTest::qWait(200);
    const QString error = TestSupport::SaveScreenshot(main, QStringLiteral("taskwindow"));
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}

// A debug session on the demo as a user goes through it: started and halted
// at main, stepped, halted at a breakpoint, halted while running, stopped.
TEST(MainWindowScreens, DebugSessionStates)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    CSettingsStore::Clear();
    CMainWindow *main = new CMainWindow(engine);
    main->setGeometry(40, 40, 1100, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
    const QMap<QString, QString> shots = {{QStringLiteral("started"), QStringLiteral("session_started")},
                                          {QStringLiteral("stepped 5"), QStringLiteral("session_stepped")},
                                          {QStringLiteral("halted"), QStringLiteral("session_halted")},
                                          {QStringLiteral("at breakpoint"), QStringLiteral("session_breakpoint")},
                                          {QStringLiteral("stopped"), QStringLiteral("session_stopped")}};
    QStringList errors;
    QList<TestSupport::ROAD_STOP> stops;
    const QString road = TestSupport::DriveDebugRoad(*main, engine.Device(), TestSupport::kCortexM_O0,
                                                     [&](const TestSupport::ROAD_STOP &stop) {
                                                         if (!shots.contains(stop.state))
                                                             return;
                                                         QTest::qWait(300);
                                                         const QString error = TestSupport::SaveScreenshot(main, shots[stop.state]);
                                                         if (!error.isEmpty())
                                                             errors << error;
                                                     },
                                                     &stops);
    EXPECT_TRUE(road.isEmpty()) << qPrintable(road);
    EXPECT_EQ(shots.size(), std::count_if(stops.begin(), stops.end(), [&](const auto &s) { return shots.contains(s.state); }));
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(QLatin1Char('\n')));
    main->close();
    delete main;
    qInstallMessageHandler(nullptr);
}
