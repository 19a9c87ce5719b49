// The engine and main window as the program entry builds them: every service and hook installed by the program, every link carrying its signal.
#include "MainWindowFixture.h"

#include "core/TaskContext.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/FileFinder.h"
#include "script/GuiAction.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/SideBar.h"
#include "ui/code/SourceWindow.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/data/browsers/CallStackWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/data/symbols/GlobalsWindow.h"
#include "ui/data/symbols/WatchWindow.h"
#include "ui/framework/StatusBar.h"

#include <QLabel>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using TestSupport::ConsoleLines;
using TestSupport::MainWindowFixture;

class ProgramWiring : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Start();
    }
    void TearDown() override
    {
        CFileFinder::GetInstance()->Reset();
        MainWindowFixture::TearDown();
    }
    template <class T> T *Window(int id) const
    {
        auto *window = qobject_cast<T *>(Tool(id));
        EXPECT_NE(nullptr, window) << id;
        return window;
    }
    // An action text that follows the state, spoilt by hand: the main
    // window's UpdateActions, reached through a link, sets it again.
    void SpoilActions() { m_main->form.actionWindowShowFullScreen->setText(QStringLiteral("spoilt")); }
    bool ActionsUpdated() const { return m_main->form.actionWindowShowFullScreen->text() != QStringLiteral("spoilt"); }
};

TEST_F(ProgramWiring, EveryServiceAndHookTheWindowsAndTheEngineReadIsInstalled)
{
    const RTOS_TASK_SERVICES &tasks = BreakpointTasks::Services();
    EXPECT_TRUE(tasks.GetCurrTaskID);
    EXPECT_TRUE(tasks.GetTaskId);
    EXPECT_TRUE(tasks.GetTaskName);
    EXPECT_TRUE(tasks.GetTaskNames);
    EXPECT_TRUE(tasks.UpdateIfHidden);
    auto *registers = Window<CRegisterWindow>(TOOL_WINDOW_REGISTERS);
    ASSERT_NE(nullptr, registers);
    EXPECT_TRUE(registers->HasTaskSelection());
    EXPECT_TRUE(registers->IsCurrentTaskSelected()) << "no task shown: the CPU's registers";
    EXPECT_TRUE(TaskContext::HasCoreRegNameSource());
    // Without a plugin the services answer as no RTOS does.
    EXPECT_EQ(0u, BreakpointTasks::GetCurrTaskID());
    EXPECT_EQ(QStringList(), BreakpointTasks::GetTaskNames());
    EXPECT_EQ(7u, BreakpointTasks::FilterTaskId(QStringLiteral("7")));

    // The main window gone, nothing points into it any more.
    m_main->close();
    delete m_main;
    m_main = nullptr;
    EXPECT_FALSE(BreakpointTasks::Services().UpdateIfHidden);
    EXPECT_FALSE(TaskContext::HasCoreRegNameSource());
}

TEST_F(ProgramWiring, EveryLinkCarriesItsSignal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString found = dir.filePath(QStringLiteral("found.c"));
    {
        QFile f(found);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int found;\n");
    }
    auto *source = Window<CSourceWindow>(TOOL_WINDOW_SOURCE);
    auto *disassembly = Window<CDisassemblyWindow>(TOOL_WINDOW_DISASSEMBLY);
    auto *globals = Window<CGlobalsWindow>(TOOL_WINDOW_GLOBAL_DATA);
    auto *watched = Window<CWatchWindow>(TOOL_WINDOW_WATCHED_DATA);
    auto *results = Window<CFindResultsWindow>(TOOL_WINDOW_FIND_RESULTS);
    auto *callStack = Window<CCallStackWindow>(TOOL_WINDOW_CALL_STACK);
    auto *terminal = Window<CTerminalWindow>(TOOL_WINDOW_TERMINAL);
    ASSERT_TRUE(source && disassembly && globals && watched && results && callStack && terminal);
    CSemiHost &semihost = m_engine->Device().SemiHost();

    struct Link {
        const char *name;
        std::function<void()> emitIt;
        std::function<bool()> arrived;
        bool spoil = false;   // the arrival is seen in the actions' state
    };
    const Link links[] = {
        {"global data Watch -> watched data AddSymbol",
         [&] { emit globals->Watch(CSymbol(QStringLiteral("g_watchedByLink"), 0, ELF_SYM_LOC())); },
         [&] { return watched->GetExpressionTexts().contains(QStringLiteral("g_watchedByLink")); }},
        {"find results ItemSelected -> source SelectTextIn", [&] { emit results->ItemSelected(found, 1, 4, 5); },
         [&] { return source->GetActiveFile().FilePath == found; }},
        {"call stack CallStackChanged -> OnCallStackChanged",
         [&] { emit callStack->CallStackChanged(); }, [&] { return ActionsUpdated(); }, true},
        {"source DocumentStateChanged -> OnDocStateChanged",
         [&] { emit source->DocumentStateChanged(0, false); }, [&] { return ActionsUpdated(); }, true},
        {"source side bar StateChanged -> OnSideBarStateChanged",
         [&] { emit source->GetSideBar()->StateChanged(); }, [&] { return ActionsUpdated(); }, true},
        {"disassembly side bar StateChanged -> OnSideBarStateChanged",
         [&] { emit disassembly->GetSideBar()->StateChanged(); }, [&] { return ActionsUpdated(); }, true},
        {"semihosting PrintDebug -> terminal AddText", [&] { emit semihost.PrintDebug(QStringLiteral("debug-by-link\n")); },
         [&] { return terminal->GetText().contains(QStringLiteral("debug-by-link")); }},
        {"semihosting PrintError -> terminal AddText", [&] { emit semihost.PrintError(QStringLiteral("error-by-link\n")); },
         [&] { return terminal->GetText().contains(QStringLiteral("error-by-link")); }},
        {"semihosting InputRequestStarted -> OnSemihostingInputOpStarted", [&] { emit semihost.InputRequestStarted(4); },
         [&] { return CStatusBar::_GetSingleton()->ui.labelStatus->text().contains(QStringLiteral("waits for input")); }},
    };
    for (const Link &link : links) {
        SCOPED_TRACE(link.name);
        if (link.spoil)
            SpoilActions();
        ASSERT_FALSE(link.arrived()) << "arrived before the signal";
        link.emitIt();
        // The actions' state is read at once: nothing else may have updated them meanwhile.
        EXPECT_TRUE(link.spoil ? link.arrived() : QTest::qWaitFor(link.arrived, 5000));
    }
}

// The path resolver's statistics reach the console, one line per count above 0.
TEST_F(ProgramWiring, SourcePathStatisticsReachTheConsole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.filePath(QStringLiteral("moved.c")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int moved;\n");
    }
    CFileFinder *finder = CFileFinder::GetInstance();
    finder->Reset();
    finder->AddSearchPath(dir.path());
    // The finder announces a change of its counts only, measured against the
    // counts it last announced in this process, across resets: an earlier
    // test's may be these. The counts are made here and announced as the
    // finder announces them: first one file not found, then one found besides it.
    EXPECT_TRUE(finder->ResolveFilePath(QStringLiteral("lost.c")).isEmpty());
    emit finder->SrcFileResStatsChanged();
    EXPECT_TRUE(QTest::qWaitFor([] { return ConsoleLines().contains(QStringLiteral("1 source files not found")); }, 5000))
        << ConsoleLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(ConsoleLines().contains(QStringLiteral("0 source file paths resolved"))) << "a count of 0 says nothing";
    EXPECT_EQ(dir.filePath(QStringLiteral("moved.c")), finder->ResolveFilePath(QStringLiteral("moved.c")));
    emit finder->SrcFileResStatsChanged();
    EXPECT_TRUE(QTest::qWaitFor([] { return ConsoleLines().contains(QStringLiteral("1 source file paths resolved")); }, 5000))
        << ConsoleLines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
