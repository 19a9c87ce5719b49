// The program's main window on a real X server, saved into the gallery: a restored user-file layout and the task window of the RTOS plugin (the session's pictures come from the shipped demo project, in FirstSessionScreensTest).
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

#include "foundation/FileHelpers.h"
#include "script/Project.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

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
