// Tool windows brought to the front again after the target ran, halted and stepped while they were behind another tab, on the assembled program with the shipped demo project: compared with a refresh of their own, with the same window kept in front, and with one first opened late.
#include "ShippedProject.h"

#include "WindowContent.h"

#include "core/CallStack.h"
#include "foundation/MemBlock.h"
#include "ui/code/FindReplaceDialog.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/dialogs/InputDialog.h"

#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeView>

#include <cctype>
#include <ostream>
#include <set>
#include <vector>

namespace {

using namespace TestSupport;

// One tool window of the View menu, and how the user brings it back.
struct ShownAgainCase {
    const char *menu;   // its entry in the View menu
    int id;
    bool byMenu;        // brought to the front from the View menu; else by a click on its tab
};

const ShownAgainCase kShownAgainCases[] = {
    {"Call Stack", TOOL_WINDOW_CALL_STACK, false},
    {"Registers", TOOL_WINDOW_REGISTERS, false},
    {"Disassembly", TOOL_WINDOW_DISASSEMBLY, false},
    {"Memory Content", TOOL_WINDOW_MEMORY1, false},
    {"Local Data", TOOL_WINDOW_LOCAL_DATA, false},
    {"Global Data", TOOL_WINDOW_GLOBAL_DATA, true},
    {"Watched Data", TOOL_WINDOW_WATCHED_DATA, false},
    {"Breakpoints", TOOL_WINDOW_BREAKPOINTS, true},
    {"Breakpoints on Data", TOOL_WINDOW_WATCHPOINTS, false},
    {"Functions", TOOL_WINDOW_FUNCTIONS, false},
    {"Source Files", TOOL_WINDOW_SOURCE_FILES, true},
    {"Instruction Trace", TOOL_WINDOW_INSTR_TRACE, false},
    {"Code Profile", TOOL_WINDOW_CODE_PROFILE, true},
    {"Data Graph", TOOL_WINDOW_DATA_GRAPH, false},
    {"Timeline", TOOL_WINDOW_TIMELINE, false},
    {"Call Graph", TOOL_WINDOW_CALL_GRAPH, true},
    {"Memory Usage", TOOL_WINDOW_MEMORY_USAGE, false},
    {"Find Results", TOOL_WINDOW_FIND_RESULTS, false},
    {"Terminal", TOOL_WINDOW_TERMINAL, true},
    {"Console", TOOL_WINDOW_CONSOLE, false},
};

// The steps of a round a window misses behind another tab, on the program a
// fixture has started with the demo project open.
template <class Base> class ShownAgainSteps : public Base {
protected:
    // The memory window goes to the demo's samples, which every round changes.
    void ShowSamplesInMemory()
    {
        ASSERT_EQ(QString(), this->Menu({QStringLiteral("View"), QStringLiteral("Memory Content")}));
        ModalWatcher answer([](QWidget *w) {
            if (auto *dialog = qobject_cast<CInputDialog *>(w)) {
                dialog->lineEdit->selectAll();
                QTest::keyClicks(dialog->lineEdit, QStringLiteral("g_samples"));
                QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
            }
        });
        this->Press(Qt::Key_G, Qt::ControlModifier);
        ASSERT_EQ(1, answer.Seen());
    }
    // F10 leaves the breakpoint's line.
    bool StepOff(int line)
    {
        this->Press(Qt::Key_F10);
        return PumpUntil([&] { return U32(this->Dev().GetPC()) != this->LineAddr(line); }, kSessionWaitMs) && this->Halted();
    }
    // A round: F5 runs to the breakpoint's line, F10 leaves it.
    void RunRound(int line)
    {
        this->Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return U32(this->Dev().GetPC()) == this->LineAddr(line); }, kSessionWaitMs));
        ASSERT_TRUE(this->Halted());
        // The user looks at the halt before the step: a window in front
        // reads its values at each halt, not only at the last.
        ASSERT_TRUE(PumpUntilQuiet(200));
        ASSERT_TRUE(StepOff(line));
        ASSERT_TRUE(PumpUntilQuiet(200));
    }
    // The window's dock in front, from the View menu when nothing of it shows.
    void BringToFront(const ShownAgainCase &c, QDockWidget *dock)
    {
        if (dock->visibleRegion().isEmpty()) {
            ASSERT_EQ(QString(), this->Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        }
        ASSERT_TRUE(PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000)) << "not in front";
    }
    // A click on another tab of its group puts the dock behind it.
    void PutBehindAnotherTab(QDockWidget *dock)
    {
        int tab = -1;
        QTabBar *bar = DockTabOf(this->m_main, dock, &tab);
        ASSERT_NE(nullptr, bar) << "not tabbed with another window";
        ClickDockTab(bar, tab == 0 ? 1 : 0);
        // Some windows keep up while behind a tab (their update mode): what
        // is hidden is the dock.
        ASSERT_TRUE(PumpUntil([&] { return dock->visibleRegion().isEmpty(); }, 5000)) << "still in front";
    }
    // The window brought to the front as the case says: by the View menu or
    // by a click on its tab (in front already, the same input).
    void BringBack(const ShownAgainCase &c, QDockWidget *dock)
    {
        if (c.byMenu) {
            ASSERT_EQ(QString(), this->Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        } else {
            int tab = -1;
            QTabBar *bar = DockTabOf(this->m_main, dock, &tab);
            ASSERT_NE(nullptr, bar);
            ClickDockTab(bar, tab);
        }
        ASSERT_TRUE(PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000)) << "not in front again";
        ASSERT_TRUE(PumpUntilQuiet(300));
    }
};

using ShownAgain = ShownAgainSteps<ShippedDemo>;

// The memory lines that show bytes never read (".." in place of a value).
QStringList UnreadMemoryLines(const QStringList &lines)
{
    QStringList unread;
    for (const QString &line : lines)
        if (line.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QStringLiteral("..")))
            unread << line;
    return unread;
}

// Disassembly rows of the program image without an instruction's text.
QStringList ImageRowsWithoutText(const QStringList &rows)
{
    QStringList bare;
    for (const QString &row : rows) {
        bool ok = false;
        const U32 addr = row.left(8).toUInt(&ok, 16);
        if (!ok || row.size() > 9)
            continue;
        for (const CMemBlock &block : ElfApi::GetDataSegments())
            if (addr >= block.Start && addr - block.Start < U32(block.Data.size()))
                bare << row;
    }
    return bare;
}

} // namespace

// Behind another tab while the target runs to a breakpoint and steps, each
// window shows the current state once brought to the front again: what it
// shows then is what it shows after a refresh of its own.
TEST_P(ShownAgain, EveryToolWindowShowsTheCurrentStateWhenBroughtBack)
{
    const int line = Line("g_counter++;");
    ASSERT_GT(line, 0);
    ASSERT_FALSE(OpenEveryWindowFromTheViewMenu().isEmpty());
    ASSERT_TRUE(RunToLine(line));
    ShowSamplesInMemory();
    ASSERT_FALSE(HasFatalFailure());
    // Each round starts off the breakpoint's line.
    ASSERT_TRUE(StepOff(line));
    for (const ShownAgainCase &c : kShownAgainCases) {
        SCOPED_TRACE(c.menu);
        CWindow *window = Tool(c.id);
        ASSERT_NE(nullptr, window);
        QDockWidget *dock = window->GetDock();
        ASSERT_NE(nullptr, dock);
        BringToFront(c, dock);
        PutBehindAnotherTab(dock);
        RunRound(line);
        BringBack(c, dock);
        ASSERT_FALSE(HasFatalFailure());
        const QStringList shown = ShownContent(window);

        window->Update(U32(Dev().GetPC()));
        window->Repaint();
        ASSERT_TRUE(PumpUntilQuiet(300));
        EXPECT_EQ(ShownContent(window), shown);
        const QString text = shown.join(QLatin1Char('\n'));
        if (c.id == TOOL_WINDOW_MEMORY1) {
            EXPECT_EQ(QStringList(), UnreadMemoryLines(shown)) << text.toStdString();
        }
        if (c.id == TOOL_WINDOW_DISASSEMBLY) {
            EXPECT_EQ(QStringList(), ImageRowsWithoutText(shown)) << text.toStdString();
        }
    }
}

// One core is enough here: the windows' own tests cover both.
INSTANTIATE_TEST_SUITE_P(Demos, ShownAgain, testing::Values("demo.vdebug"), ShippedDemoName);

namespace {

// The windows whose content follows the target's state; the lists of the
// program's functions, its files, its memory use and of found text do not,
// and the demo sets no data breakpoint.
std::vector<ShownAgainCase> CasesOf(const std::set<int> &ids, bool without)
{
    std::vector<ShownAgainCase> cases;
    for (const ShownAgainCase &c : kShownAgainCases)
        if (bool(ids.count(c.id)) != without)
            cases.push_back(c);
    return cases;
}

std::vector<ShownAgainCase> TargetStateCases()
{
    return CasesOf({TOOL_WINDOW_FUNCTIONS, TOOL_WINDOW_SOURCE_FILES, TOOL_WINDOW_MEMORY_USAGE, TOOL_WINDOW_FIND_RESULTS,
                    TOOL_WINDOW_WATCHPOINTS},
                   true);
}

void PrintTo(const ShownAgainCase &c, std::ostream *out)
{
    *out << c.menu;
}

// The same session played twice on the assembled program, each time started
// afresh on the demo project: once with the window in front throughout, once
// with it behind another tab while the target runs and steps.
class ShownBeside : public ShownAgainSteps<ShippedProject>, public testing::WithParamInterface<ShownAgainCase> {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    }
    // The session: every window opened, the demo run to a breakpoint with a
    // watch and the memory window on its samples, a step; then the window in
    // front, behind a tab or not for one more round, and brought to the front.
    // What the window shows then.
    virtual void Play(bool behindATab, QStringList *shown)
    {
        const ShownAgainCase &c = GetParam();
        OpenProject(QStringLiteral("demo.vdebug"));
        ASSERT_FALSE(HasFatalFailure());
        const int line = Line("g_counter++;");
        ASSERT_GT(line, 0);
        ASSERT_FALSE(OpenEveryWindowFromTheViewMenu().isEmpty());
        ASSERT_TRUE(RunToLine(line));
        TypeConsoleCommand(QStringLiteral("Watch.Add (\"g_counter\")"));
        ShowSamplesInMemory();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(StepOff(line));
        CWindow *window = Tool(c.id);
        ASSERT_NE(nullptr, window);
        QDockWidget *dock = window->GetDock();
        ASSERT_NE(nullptr, dock);
        BringToFront(c, dock);
        if (behindATab)
            PutBehindAnotherTab(dock);
        RunRound(line);
        BringBack(c, dock);
        ASSERT_FALSE(HasFatalFailure());
        // How long a command took is no state of the target.
        static const QRegularExpression took(QStringLiteral("\\b\\d+ ms\\b"));
        *shown = ShownContent(window).replaceInStrings(took, QStringLiteral("# ms"));
        // Messages an earlier program of this process left undrained come
        // before the start's.
        if (c.id == TOOL_WINDOW_CONSOLE)
            while (!shown->isEmpty() && !shown->first().endsWith(QLatin1String(" started")))
                shown->removeFirst();
        // These windows shown again mark what changed since they were last
        // shown, not at the halts they missed: their values are compared.
        WithoutChangeMarks(c.id, shown);
    }
    static void WithoutChangeMarks(int id, QStringList *shown)
    {
        static const QRegularExpression colour(QStringLiteral("\\{#[0-9a-f]{6}\\}"));
        if (id == TOOL_WINDOW_REGISTERS || id == TOOL_WINDOW_LOCAL_DATA || id == TOOL_WINDOW_GLOBAL_DATA
            || id == TOOL_WINDOW_WATCHED_DATA)
            shown->replaceInStrings(colour, QString());
    }
    // The session played twice, the second time with the variant: the
    // window shows the same both times.
    void ExpectTheSameBothTimes(const char *first, const char *second)
    {
        QStringList once, again;
        Play(false, &once);
        ASSERT_FALSE(HasFatalFailure());
        EndSession();
        ASSERT_FALSE(HasFatalFailure());
        Play(true, &again);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(once.isEmpty());
        EXPECT_EQ(once, again) << first << ":\n"
                               << once.join(QLatin1Char('\n')).toStdString() << "\n" << second << ":\n"
                               << again.join(QLatin1Char('\n')).toStdString();
    }
    // The session ends as the program closes; the next starts from the same
    // folder (the console names its files), without the user file this one
    // leaves there.
    void EndSession()
    {
        if (Dev().IsConnected()) {
            (void)GuiAction::Perform(ACTION_DEBUG_STOP);
            ASSERT_TRUE(PumpUntil([this] { return !Dev().IsConnected(); }, kSessionWaitMs));
        }
        // Messages left undrained would open the next session's console.
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
        m_main->close();
        delete m_main;
        m_main = nullptr;
        m_source = nullptr;
        m_engine.reset();
        ASSERT_TRUE(QDir(m_projectDir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(m_projectDir.path()));
    }
};

std::string CaseName(const testing::TestParamInfo<ShownAgainCase> &info)
{
    std::string name;
    for (const char *p = info.param.menu; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

} // namespace

// A window brought back after a run and a step it missed behind another tab
// shows what the same window shows after the same input when it stayed in
// front: the same rows and values, the same changed ones marked.
TEST_P(ShownBeside, AWindowShownAgainEqualsOneThatStayedInFront)
{
    ExpectTheSameBothTimes("in front", "shown again");
}

INSTANTIATE_TEST_SUITE_P(Demos, ShownBeside, testing::ValuesIn(TargetStateCases()), CaseName);

namespace {

// The same session played twice: once with the window opened from the View
// menu before the target runs, once with it opened for the first time after
// the halt, where the start-up has not built it.
class OpenedLate : public ShownBeside {
protected:
    // The demo project opened; its window opened from the View menu, or
    // (late) not built yet.
    void OpenDemoWith(bool late, int id, const char *menu)
    {
        OpenProject(QStringLiteral("demo.vdebug"));
        ASSERT_FALSE(HasFatalFailure());
        if (late) {
            EXPECT_EQ(nullptr, m_main->FindToolWindow(id)) << "built before anything asked for it";
        } else {
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(menu)}));
        }
    }
    void Play(bool late, QStringList *shown) override
    {
        const ShownAgainCase &c = GetParam();
        OpenDemoWith(late, c.id, c.menu);
        ASSERT_FALSE(HasFatalFailure());
        const int line = Line("g_counter++;");
        ASSERT_GT(line, 0);
        ASSERT_TRUE(RunToLine(line));
        if (late) {
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        }
        CWindow *window = m_main->FindToolWindow(c.id);
        ASSERT_NE(nullptr, window);
        QDockWidget *dock = window->GetDock();
        ASSERT_NE(nullptr, dock);
        ASSERT_TRUE(PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000)) << "not in front";
        ASSERT_TRUE(PumpUntilQuiet(300));
        *shown = ShownContent(window);
        // The window open throughout marks what the halt changed; one opened
        // after it has seen no change.
        WithoutChangeMarks(c.id, shown);
    }
};

// Windows the start-up leaves unbuilt that show the target's or the program's state.
std::vector<ShownAgainCase> OpenedLateCases()
{
    return CasesOf({TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_LOCAL_DATA, TOOL_WINDOW_CALL_GRAPH, TOOL_WINDOW_MEMORY_USAGE, TOOL_WINDOW_GLOBAL_DATA, TOOL_WINDOW_SOURCE_FILES,
                    TOOL_WINDOW_DATA_GRAPH},
                   false);
}

} // namespace

// A window opened for the first time after a halt (the View menu builds it
// then) shows what the same window open since before the run shows: the
// program's call graph and memory use, its globals and their values, its
// source files with their sizes, instruction counts and places, a data
// graph without expressions, the call stack and the locals of the halt.
TEST_P(OpenedLate, AWindowFirstOpenedAfterAHaltEqualsOneOpenBeforeTheRun)
{
    ExpectTheSameBothTimes("open before the run", "opened after the halt");
}

INSTANTIATE_TEST_SUITE_P(Demos, OpenedLate, testing::ValuesIn(OpenedLateCases()), CaseName);

namespace {

// The same session played twice: a Find All of the find dialog after the
// halt, once with the find results window opened from the View menu before
// the run, once with no results window until the search asks for one.
class FoundLate : public OpenedLate {
protected:
    void Play(bool late, QStringList *shown) override
    {
        OpenDemoWith(late, TOOL_WINDOW_FIND_RESULTS, "Find Results");
        ASSERT_FALSE(HasFatalFailure());
        const int line = Line("g_counter++;");
        ASSERT_GT(line, 0);
        ASSERT_TRUE(RunToLine(line));
        // Ctrl+Alt+F: the find dialog over the program's sources; the text
        // typed over the word it proposes, and its Find All button.
        Press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        CFindReplaceDialog *dialog = CFindReplaceDialog::GetInstance();
        ASSERT_TRUE(PumpUntil([&] { return (dialog = CFindReplaceDialog::GetInstance()) && dialog->isVisible(); }, 5000))
            << "no find dialog";
        QLineEdit *what = dialog->GetFindWhatBox()->lineEdit();
        ASSERT_NE(nullptr, what);
        what->selectAll();
        QTest::keyClicks(what, QStringLiteral("g_counter"));
        auto *findAll = dialog->findChild<QPushButton *>(QStringLiteral("buttonFindAll"));
        ASSERT_NE(nullptr, findAll);
        ClickButton(findAll);
        CFindResultsWindow *results = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            results = qobject_cast<CFindResultsWindow *>(m_main->FindToolWindow(TOOL_WINDOW_FIND_RESULTS));
            return results && !dialog->isVisible() && results->GetText().contains(QLatin1String("Matching Lines:"));
        }, kSessionWaitMs)) << "no results";
        ASSERT_EQ(results, CFindResultsWindow::GetInstance());
        ASSERT_TRUE(PumpUntil([&] { return !results->GetDock()->visibleRegion().isEmpty(); }, 5000)) << "not in front";
        ASSERT_TRUE(PumpUntilQuiet(300));
        *shown = results->GetText().split(QLatin1Char('\n'));
        // A double click on the first result leads to its line in the source window.
        ASSERT_GT(results->GetResultCount(), 0);
        QTreeView *view = results->GetView();
        const QRect first = view->visualRect(view->model()->index(1, 0));
        ASSERT_FALSE(first.isEmpty());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
        ASSERT_TRUE(PumpUntil([&] { return m_source->GetTextEditor()->GetSelectedText() == QLatin1String("g_counter"); },
                              5000))
            << "the result leads nowhere";
        shown->append(QStringLiteral("selected in %1").arg(QFileInfo(m_source->GetActiveFile().FilePath).fileName()));
    }
};

} // namespace

// A Find All into a find results window that did not exist until then lists
// what one open since before the run lists, and its results lead to their
// lines in the source window.
TEST_P(FoundLate, FindAllIntoAWindowNotYetBuiltEqualsOneOpenBefore)
{
    ExpectTheSameBothTimes("open before the run", "first built by the search");
}

INSTANTIATE_TEST_SUITE_P(Demos, FoundLate, testing::ValuesIn(CasesOf({TOOL_WINDOW_FIND_RESULTS}, false)), CaseName);

namespace {

// The same session played twice: the demo started with Average as the
// break-at symbol, which makes its entry the data graph's reset location;
// g_counter graphed and sampled while the loop runs; a breakpoint set on
// Average's entry while it runs. Once with the data graph opened from the
// View menu before the session, once with it first opened after the start.
class GraphedLate : public OpenedLate {
protected:
    void Play(bool late, QStringList *shown) override
    {
        OpenDemoWith(late, TOOL_WINDOW_DATA_GRAPH, "Data Graph");
        ASSERT_FALSE(HasFatalFailure());
        TypeConsoleCommand(QStringLiteral("Edit.SysVar (\"VAR_BREAK_AT_THIS_SYMBOL\", \"Average\")"));
        const U32 average = U32(ElfApi::GetAddrFromText(QStringLiteral("Average")).Start) & ~1u;
        Press(Qt::Key_F5);
        ASSERT_TRUE(Halted());
        ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) == average; }, kSessionWaitMs)) << "not stopped at the break-at symbol";
        ASSERT_TRUE(Halted());
        if (late) {
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Data Graph")}));
        }
        auto *graph = qobject_cast<CDataGraphWindow *>(m_main->FindToolWindow(TOOL_WINDOW_DATA_GRAPH));
        ASSERT_NE(nullptr, graph);
        TypeConsoleCommand(QStringLiteral("Window.Add (\"Data Graph\", \"g_counter\")"));
        ASSERT_EQ(QStringList({QStringLiteral("g_counter")}), graph->GetSetupModel()->GetExpressionTexts());
        Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && graph->GetSeries(0).times.size() >= 20; }, kSessionWaitMs))
            << "no samples";
        TypeConsoleCommand(QStringLiteral("Break.Set (0x%1)").arg(average, 0, 16));
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && U32(Dev().GetPC()) == average; }, kSessionWaitMs))
            << "no halt at Average";
        ASSERT_TRUE(Halted());
        // The reads after the halt go on until the probe has no records;
        // each read there clears what it brought.
        (void)PumpUntil([&] { return graph->GetHSSBuffer().GetCount() == 0; }, 5000);
        ASSERT_TRUE(PumpUntilQuiet(300));
        *shown = QStringList{QStringLiteral("records held at the halt on the reset location: %1")
                                 .arg(graph->GetHSSBuffer().GetCount())};
    }
};

} // namespace

// A halt at the data graph's reset location (the break-at symbol the
// session stopped at) clears its samples as a reset does: a graph first
// opened after the session's start clears them there as one open since
// before it.
TEST_P(GraphedLate, AGraphOpenedAfterTheStartClearsAtTheResetLocationAsOneOpenBefore)
{
    ExpectTheSameBothTimes("open before the session", "opened after the start");
}

INSTANTIATE_TEST_SUITE_P(Demos, GraphedLate, testing::ValuesIn(CasesOf({TOOL_WINDOW_DATA_GRAPH}, false)), CaseName);

namespace {

// The same session played twice: a breakpoint in Average whose condition
// reads a local of the halt, then, halted there, a click on main's call of
// it in the source window (the caller's frame chosen), a step, a step out
// and View.Data of one of main's locals. Once with
// the call stack and local data windows opened from the View menu before
// the run, once with the case's window first opened after the step, where
// the start-up has not built it (the other opened before the run).
class StackOpenedLate : public OpenedLate {
protected:
    void Play(bool late, QStringList *shown) override
    {
        const ShownAgainCase &c = GetParam();
        OpenDemoWith(late, c.id, c.menu);
        ASSERT_FALSE(HasFatalFailure());
        const int otherId = c.id == TOOL_WINDOW_CALL_STACK ? TOOL_WINDOW_LOCAL_DATA : TOOL_WINDOW_CALL_STACK;
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(CasesOf({otherId}, false).at(0).menu)}));
        StartAtMain();
        ASSERT_FALSE(HasFatalFailure());
        const int sumLine = Line("sum += values[i];");
        const int callLine = Line("(void)Average(g_samples, NUM_SAMPLES);");
        ASSERT_GT(sumLine, 0);
        ASSERT_GT(callLine, 0);
        const QString at = CSrcLoc(ElfApi::GetSrcFileIndex(Demo()), sumLine, 0).ToString();
        TypeConsoleCommand(QStringLiteral("Break.SetOnSrc (\"%1\")").arg(at));
        TypeConsoleCommand(QStringLiteral("Break.Edit (\"%1\", \"i == 5\", 0, 0, \"\", \"\", \"\")").arg(at));
        Press(Qt::Key_F5);
        // The condition is read in the frame of this halt: the first hits,
        // with i below 5, go on.
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && U32(Dev().GetPC()) == LineAddr(sumLine); }, kSessionWaitMs))
            << "no halt on line " << sumLine;
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(PumpUntilQuiet(300));
        CCallStack *stack = CCallStack::_GetSingleton();
        ClickText(callLine, 10);
        ASSERT_TRUE(PumpUntil([&] { return stack->GetSelectedFrame() == 1; }, 5000)) << "main's frame not chosen";
        ASSERT_TRUE(PumpUntilQuiet(300));
        Press(Qt::Key_F10);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) != LineAddr(sumLine); }, kSessionWaitMs));
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(PumpUntilQuiet(300));
        *shown << QStringLiteral("selected frame after the step %1").arg(stack->GetSelectedFrame());
        // Out into main: a command's name of one of its locals is found in its scope.
        Press(Qt::Key_F11, Qt::ShiftModifier);
        ASSERT_TRUE(PumpUntil([&] {
            return Dev().IsHalted() && ElfApi::GetSymName(ElfApi::GetFuncAtAddr(U32(Dev().GetPC()), false)) == QLatin1String("main");
        }, kSessionWaitMs)) << "not back in main";
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(PumpUntilQuiet(300));
        TypeConsoleCommand(QStringLiteral("View.Data (\"index\")"));
        ASSERT_TRUE(PumpUntilQuiet(300));
        *shown << ConsoleLines().last();
        auto *memory = m_main->FindToolWindow(TOOL_WINDOW_MEMORY1);
        ASSERT_NE(nullptr, memory);
        *shown << ShownContent(memory).mid(0, 1);
        if (late) {
            EXPECT_EQ(nullptr, m_main->FindToolWindow(c.id)) << "built before anything asked for it";
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        }
        // Each brought to the front and given the focus from the View menu
        // in turn (they share a dock area), as the user looks at them.
        for (int id : {TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_LOCAL_DATA}) {
            auto *window = qobject_cast<CModelViewWindow *>(m_main->FindToolWindow(id));
            ASSERT_NE(nullptr, window);
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(CasesOf({id}, false).at(0).menu)}));
            ASSERT_TRUE(PumpUntil([&] { return !window->GetDock()->visibleRegion().isEmpty(); }, 5000)) << "not in front";
            ASSERT_TRUE(PumpUntilQuiet(300));
            *shown << window->windowTitle() << ShownContent(window);
            *shown << QStringLiteral("current row %1").arg(window->GetCurrentIndex().row());
            WithoutChangeMarks(id, shown);
        }
        *shown << QStringLiteral("selected frame %1").arg(stack->GetSelectedFrame());
    }
};

} // namespace

// Stopped by a condition on a local, with the caller's frame chosen, a step
// and a step out after it, the call stack and local data windows first
// opened then show what they show open since before the run: every frame
// with frame 0 current and main's locals; until then the stop was where the
// condition holds, frame 0 was chosen again by the step, and a command found
// main's local by its name.
TEST_P(StackOpenedLate, TheStackAndLocalsFirstOpenedAfterAConditionalHaltAndAStepEqualThoseOpenBefore)
{
    ExpectTheSameBothTimes("open before the run", "opened after the step");
}

INSTANTIATE_TEST_SUITE_P(Demos, StackOpenedLate,
                         testing::ValuesIn(CasesOf({TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_LOCAL_DATA}, false)), CaseName);
