// The main window on the simulated target: the title while connected, the download error dialog, the Halt/Continue swap while running, and a close while the target runs.
#include "tests/app/EngineTarget.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectSession.h"
#include "ui/mainwindow/SessionControl.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/mainwindow/WindowList.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::ModalWatcher;

namespace {

class LifecycleTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        ENGINE_START_OR_SKIP(t, TestSupport::kCortexM_O0);
        main = new CMainWindow(t.Engine());
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->IsStartedUp(); }, 5000));
    }
    void TearDown() override
    {
        if (main) {
            main->close();
            delete main;
        }
        VEXLO_SIM_InjectFault(VEXLO_FAULT_NONE, 0);
        qInstallMessageHandler(nullptr);
    }

    CEngineTarget t;
    CMainWindow *main = nullptr;
};

TEST_F(LifecycleTarget, WhileConnectedTheTitleNamesTheProgramOrTheProjectFileName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.vdebug"));
    const QString product = GetProductTitle(true, true);
    // A new project made while connected: through the project itself, since
    // the New Project command would first ask to end the session.
    CProject::GetInstance()->Close();
    CProject::GetInstance()->Create({});
    CProject::GetInstance()->SetDataFilePath(QString());
    ASSERT_TRUE(main->ProjectSession()->SaveProject(path));
    ASSERT_TRUE(t.Dev().IsConnected());
    main->UpdateWindowTitle();
    EXPECT_EQ(product + QStringLiteral(" - board"), main->windowTitle());
    CProject::GetInstance()->SetDataFilePath(t.ElfPath());
    main->UpdateWindowTitle();
    EXPECT_EQ(product + QStringLiteral(" - ") + t.ElfPath(), main->windowTitle());
}

TEST_F(LifecycleTarget, AFailedDownloadShowsTheProbesErrorAndTheSessionGoesOn)
{
    const int verify = *SysVars[VAR_VERIFY_DOWNLOAD].Value;
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = 1;
    ASSERT_EQ(0, VEXLO_SIM_InjectFault(VEXLO_FAULT_DOWNLOAD_ERROR, -3));
    QString message;
    ModalWatcher watcher([&](QWidget *w) {
        auto *dialog = qobject_cast<CWarningsDialog *>(w);
        ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
        EXPECT_EQ(QStringLiteral("Unsuccessfull Data Download"), dialog->windowTitle());
        if (dialog->listBox->count() > 0)
            message = dialog->listBox->item(0)->text();
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    main->SessionControl()->DownloadProgram(t.ElfPath(), CSessionControl::DOWNLOAD_PLAIN);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() > 0; }, 20000));
    EXPECT_EQ(QStringLiteral("error during program/erase phase"), message);
    EXPECT_TRUE(t.Dev().IsConnected());
    *SysVars[VAR_VERIFY_DOWNLOAD].Value = verify;
}

TEST_F(LifecycleTarget, WhileTheTargetRunsHaltTakesThePlaceOfContinue)
{
    QAction *resume = main->form.actionDebugContinue;
    QAction *halt = main->form.actionDebugHalt;
    main->UpdateActions();
    EXPECT_TRUE(resume->isVisible());
    EXPECT_FALSE(halt->isVisible());
    main->SessionControl()->ResumeTarget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Dev().IsHalted(); }, 5000));
    main->OnToolbarUpdateTimerTimeout();
    EXPECT_FALSE(resume->isVisible());
    EXPECT_TRUE(halt->isVisible());
    EXPECT_TRUE(halt->isEnabled());
    // Continue stays allowed to commands (which refuse it while running), not to the menus.
    EXPECT_FALSE(resume->isEnabled());
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_DEBUG_CONTINUE, false));
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_DEBUG_HALT, false));
    ASSERT_EQ(0, GuiAction::Trigger(ACTION_DEBUG_HALT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.Dev().IsHalted(); }, 5000));
    main->UpdateActions();
    EXPECT_TRUE(resume->isVisible());
    EXPECT_FALSE(halt->isVisible());
}

TEST_F(LifecycleTarget, ClosingWhileTheTargetRunsEndsTheDeviceThreadAndReleasesTheProgram)
{
    main->SessionControl()->ResumeTarget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Dev().IsHalted(); }, 5000));
    // Jobs still queued when the window closes are cancelled, not run.
    for (int i = 0; i < 50; ++i)
        (void)t.Dev().ScheduleHalt();
    main->close();
    EXPECT_TRUE(main->IsClosing());
    EXPECT_FALSE(t.Dev().isRunning());
    EXPECT_FALSE(ElfApi::IsProgramLoaded());
    // The settings reached the store.
    EXPECT_TRUE(CSettingsStore::Contains({QStringLiteral("AppData"), QStringLiteral("MainWindow")},
                                         QStringLiteral("Geometry")));
}


// Counts the paint events a window and its widgets receive.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w)
    {
        w->installEventFilter(this);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A change of the backtrace mode (a frame of the execution history shown
// instead of the PC) repaints every window at the toolbar timer's next
// tick; ticks without a change repaint nothing.
TEST_F(LifecycleTarget, TheToolbarTickRepaintsTheWindowsWhenTheBacktraceModeChanges)
{
    CWindow *console = main->GetToolWindow(TOOL_WINDOW_CONSOLE);
    ASSERT_NE(nullptr, console);
    main->Windows().RaiseWindow(console);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->isVisible(); }, 5000));
    // The first start's layout settles (its docks are sized once shown):
    // until then windows repaint whatever the mode.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        PaintCounter settling(main);
        QTest::qWait(150);
        return settling.paints == 0;
    }, 10000));
    struct Case {
        bool mode;
        bool repainted;
    };
    const Case ticks[] = {{false, false}, {true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case &c : ticks) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        QTest::qWait(100);   // earlier paints are done
        PaintCounter counter(main);
        CMainWindow::SetBacktraceMode(c.mode);
        main->OnToolbarUpdateTimerTimeout();
        QTest::qWait(100);
        EXPECT_EQ(c.repainted, counter.paints > 0);
    }
    CMainWindow::SetBacktraceMode(false);
}

} // namespace
