// The main window's docks, status bar and Clear question, with the device engine running.
#include "app/Engine.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "tests/support/PlaceholderWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "script/Project.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/UserInput.h"
#include "tests/support/WindowTestHost.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace TestSupport;

namespace {

// Counts the progress notices of the device engine as every listener hears them.
class CProgressCounter : public CDeviceEventListener {
public:
    int starts = 0, values = 0, ends = 0, last = -1;
    void OnDeviceStartProgress(int, int) override { ++starts; }
    void OnDeviceSetProgressValue(int v) override
    {
        ++values;
        last = v;
    }
    void OnDeviceEndProgress() override { ++ends; }
};

class MainWindowDocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<CEngine>();
        m_main = new CMainWindow(*m_engine);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        // The queued start-up gives the project its defaults: a test that
        // ran before it on a loaded machine saw them replace its own settings.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
    }
    void TearDown() override
    {
        m_main->close();
        delete m_main;
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    CDockWindow *Dock(const char *name) { return m_main->findChild<CDockWindow *>(QLatin1String(name)); }

    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
};

} // namespace

TEST_F(MainWindowDocks, ToolWindowsSitInTheirDocksAndFollowTheCommands)
{
    ASSERT_NE(nullptr, Dock("Call Stack"));
    ASSERT_NE(nullptr, Dock("Registers"));
    EXPECT_EQ(QStringLiteral("Registers"), Dock("Registers")->windowTitle());
    auto *registers = qobject_cast<CRegisterWindow *>(Dock("Registers")->widget());
    ASSERT_TRUE(registers);
    EXPECT_EQ(registers, CRegisterWindow::GetInstance()) << "the one register window";
    EXPECT_EQ(registers, Dock("Registers")->focusProxy());
    EXPECT_TRUE(registers->IsVisible()) << "one of the docks of the default layout";
    EXPECT_EQ(qobject_cast<CStatusBar *>(m_main->statusBar()), CStatusBar::_GetSingleton());
    // The call stack, memory 2 to 4, global and local data, call graph,
    // timeline, memory usage, the control panel, source files, find results
    // and the data graph are built when first needed.
    EXPECT_EQ(13, m_main->Windows().GetWindows().size());
    EXPECT_EQ(nullptr, m_main->FindToolWindow(TOOL_WINDOW_CALL_STACK));
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id)
        (void)m_main->GetToolWindow(id);
    auto *stack = qobject_cast<CCallStackWindow *>(Dock("Call Stack")->widget());
    ASSERT_TRUE(stack);
    EXPECT_FALSE(stack->IsOpen()) << "not in the default layout";
    const QList<CWindow *> windows = m_main->Windows().GetWindows();
    ASSERT_EQ(26, windows.size());
    EXPECT_EQ(registers, windows.first()) << "creation order, the windows built at once first";
    EXPECT_EQ(stack, windows.at(12)) << "the first built when needed, before the main window";
    EXPECT_EQ(m_main, windows.last());
    // The console dock holds the console itself, open below the other docks.
    CConsoleWindow *console = CConsoleWindow::_GetSingleton();
    EXPECT_EQ(console, m_main->GetToolWindow(TOOL_WINDOW_CONSOLE));
    EXPECT_EQ(console, Dock("Console")->widget());
    EXPECT_TRUE(windows.contains(console));
    EXPECT_TRUE(console->IsOpen());
    EXPECT_EQ(Qt::BottomDockWidgetArea, m_main->dockWidgetArea(Dock("Console")));

    registers->repaint();
    EXPECT_EQ(QStringLiteral("No target connection"), registers->findChild<QLabel *>(QStringLiteral("labelEmptyWindow"))->text());

    EXPECT_EQ(0, GuiAction::Perform(ACTION_WINDOW_SHOW, QStringLiteral("call stack")));
    QTest::qWait(20);
    EXPECT_TRUE(stack->IsVisible());
    EXPECT_FALSE(Dock("Call Stack")->close());
    EXPECT_TRUE(Dock("Call Stack")->isHidden()) << "the close button ran Window.Close";
    EXPECT_FALSE(stack->IsOpen());
}

// Every dock keeps room for its title in bold (as a highlighted title is
// drawn) once the window has started: those the first start shows, whose
// titles are measured only after the first paint, those hidden, and those
// the View menu opens later, a window built then included.
TEST_F(MainWindowDocks, EveryDockKeepsRoomForItsTitleOnceStarted)
{
    for (const char *entry : {"Call Stack", "Terminal"})
        ASSERT_EQ(QString(), ClickMenuPath(m_main->menuBar(), {QStringLiteral("View"), QLatin1String(entry)})) << entry;
    QTest::qWait(20);
    const QList<CDockWindow *> docks = m_main->findChildren<CDockWindow *>();
    ASSERT_FALSE(docks.isEmpty());
    for (CDockWindow *dock : docks) {
        SCOPED_TRACE(dock->windowTitle().toStdString());
        // A window may ask for more room than its title (the terminal does).
        const QSize title = CDockWindow::GetTitleMinSize(dock);
        EXPECT_GT(title.width(), 0);
        EXPECT_GE(dock->minimumWidth(), title.width());
        EXPECT_GE(dock->minimumHeight(), title.height());
    }
    for (const char *name : {"Registers", "Functions", "Console", "Call Stack", "Terminal"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(nullptr, Dock(name));
        EXPECT_TRUE(Dock(name)->isVisible());
        EXPECT_GE(Dock(name)->width(), CDockWindow::GetTitleMinSize(Dock(name)).width());
    }
}

TEST_F(MainWindowDocks, WindowsKeptForTheSessionComeAfterTheFirstPaintUnlessTheLayoutShowsThem)
{
    // Opened as a user opens them, each works: the terminal and the
    // disassembly sit in their shown docks, the watched data window (in front
    // of the disassembly's tab) takes an expression of Watch.Add.
    for (const char *entry : {"Terminal", "Disassembly", "Watched Data"})
        ASSERT_EQ(QString(), ClickMenuPath(m_main->menuBar(), {QStringLiteral("View"), QLatin1String(entry)})) << entry;
    QTest::qWait(20);
    ASSERT_EQ(0, GuiAction::Perform(ACTION_WATCH_ADD, QStringLiteral("1+2")));
    auto *watched = qobject_cast<CWatchWindow *>(Dock("Watched Data")->widget());
    ASSERT_TRUE(watched);
    EXPECT_TRUE(watched->IsVisible());
    EXPECT_EQ(1, watched->GetRowCount(false));
    EXPECT_TRUE(qobject_cast<CTerminalWindow *>(Dock("Terminal")->widget())->IsVisible());
    EXPECT_TRUE(qobject_cast<CDisassemblyWindow *>(Dock("Disassembly")->widget())->IsOpen());

    // The next start restores that layout: the windows it shows are there
    // before the first paint, those it hides come with the start-up slot.
    m_main->close();
    delete m_main;
    m_main = new CMainWindow(*m_engine);
    for (int id : {TOOL_WINDOW_WATCHED_DATA, TOOL_WINDOW_TERMINAL, TOOL_WINDOW_DISASSEMBLY}) {
        CWindow *window = m_main->FindToolWindow(id);
        ASSERT_TRUE(window) << kToolWindows[id].Name;
        EXPECT_FALSE(window->GetDock()->isHidden()) << kToolWindows[id].Name;
        EXPECT_EQ(window, window->GetDock()->widget()) << kToolWindows[id].Name;
    }
    for (int id : {TOOL_WINDOW_WATCHPOINTS, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_INSTR_TRACE})
        EXPECT_EQ(nullptr, m_main->FindToolWindow(id)) << kToolWindows[id].Name;
    m_main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
    for (int id : {TOOL_WINDOW_WATCHPOINTS, TOOL_WINDOW_CODE_PROFILE, TOOL_WINDOW_INSTR_TRACE}) {
        CWindow *window = m_main->FindToolWindow(id);
        ASSERT_TRUE(window) << kToolWindows[id].Name;
        EXPECT_FALSE(window->IsOpen()) << kToolWindows[id].Name;
    }
    for (int id : {TOOL_WINDOW_WATCHED_DATA, TOOL_WINDOW_TERMINAL, TOOL_WINDOW_DISASSEMBLY})
        EXPECT_TRUE(m_main->FindToolWindow(id)->IsOpen()) << kToolWindows[id].Name;
    // The session's commands reach the windows built after the first paint.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_WATCH_ADD, QStringLiteral("3+4")));
    EXPECT_EQ(1, qobject_cast<CWatchWindow *>(m_main->FindToolWindow(TOOL_WINDOW_WATCHED_DATA))->GetRowCount(false));
    // The tests after this one start on a first start's layout.
    m_main->close();
    delete m_main;
    CSettingsStore::Clear();
    m_main = new CMainWindow(*m_engine);
}

TEST_F(MainWindowDocks, ClearQuestionOfTheMainWindowIsTheClearBox)
{
    CSettingsStore::Clear();
    auto *dock = new CDockWindow(m_main);
    m_main->addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto *watch = new CPcWindow(dock);
    m_main->Windows().AddDockedWindow(dock, watch, QStringLiteral("Watched Data"), QStringLiteral("Watched Data"));
    dock->show();
    watch->SetContent(true);
    watch->SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    QString question;
    ModalWatcher watcher([&](QWidget *w) {
        auto *box = qobject_cast<CMessageBox *>(w);
        ASSERT_NE(nullptr, box);
        question = box->GetMessage();
        box->buttonBox->button(QDialogButtonBox::No)->click();
    });
    watch->GetStandardAction(ACTION_WIN_CLEAR)->trigger();
    EXPECT_EQ(QStringLiteral("Clear Watched Data? "), question);
    EXPECT_EQ(0, watch->clears) << "answered No";
    EXPECT_FALSE(watch->IsEmpty());
}

TEST_F(MainWindowDocks, DeviceProgressReachesTheStatusBarOncePerRefresh)
{
    const QString error = StartSession(m_engine->Device(), kCortexM_O0);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    CStatusBar *bar = CStatusBar::_GetSingleton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->IsRefreshPending(); }, 1000));
    CProgressCounter counter;
    QSignalSpy shown(bar->ui.progressBar, &QProgressBar::valueChanged);

    // A read of 64 KiB where the target has no memory: after the whole
    // range failed, chunk by chunk, with one progress value per 64-byte chunk.
    ASSERT_EQ(0, m_engine->Device().ScheduleReadMem(0x70000000, 0x10000, 64, AW_DEFAULT, 0));
    ASSERT_TRUE(PumpUntil([&] { return counter.ends > 0; }));
    EXPECT_EQ(1, counter.starts);
    EXPECT_EQ(1024, counter.values);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->IsRefreshPending(); }, 1000));
    EXPECT_GE(shown.count(), 1);
    EXPECT_LT(shown.count(), counter.values / 8) << "values of one 50 ms period are merged into one update";
    EXPECT_EQ(counter.last, bar->GetProgressValue()) << "the last value is the one shown";
    EXPECT_FALSE(bar->ui.frameProgressBar->isVisible()) << "ended";
    EXPECT_NE(QStringLiteral("Reading Memory..."), bar->ui.labelStatus->text()) << "back to the status text";
}

TEST_F(MainWindowDocks, ChoosingADeviceGivesTheProjectItsCpuRegisters)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CProject *project = CProject::GetInstance();
    project->ClearSvdFiles();
    auto *registers = qobject_cast<CRegisterWindow *>(Dock("Registers")->widget());
    ASSERT_TRUE(registers);
    // The plugin of the device's core names its CPU register set file: the
    // project's list becomes that file, and the window loads it.
    ASSERT_GE(m_main->SelectDevice(QStringLiteral("SIM-CM4")), 0);
    EXPECT_EQ(QStringList {QStringLiteral("$(InstallDir)/Config/CPU/CortexM.xml")}, project->GetSvdFiles());
    EXPECT_TRUE(registers->HasCpuSvdFile());
    ASSERT_FALSE(registers->GetRegModel()->GetTree().TopItems.empty());
    EXPECT_EQ(QStringLiteral("CPU"), registers->GetRegModel()->GetTree().TopItems[0]->Name);
    EXPECT_EQ(15, registers->GetVexloRegIdx(QStringLiteral("PC")));
    // A project that lists a device file keeps it before the CPU file.
    project->AddSvdFile(registers->GetPeriphSVDFileForCore(0x03000001));
    m_main->UpdateSVDFiles();
    EXPECT_EQ((QStringList {QStringLiteral("$(InstallDir)/Config/Peripherals/SimCortexM.svd"),
                            QStringLiteral("$(InstallDir)/Config/CPU/CortexM.xml")}),
              project->GetSvdFiles());
    EXPECT_TRUE(registers->HasPeripheralSvdFile());
    project->ClearSvdFiles();
}
