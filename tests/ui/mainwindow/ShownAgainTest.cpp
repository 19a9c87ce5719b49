// Tool windows brought to the front again after the target ran, halted and stepped while they were behind another tab, on the assembled program with the shipped demo projects.
#include "ShippedProject.h"

#include "WindowContent.h"

#include "foundation/MemBlock.h"
#include "ui/dialogs/InputDialog.h"

#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QDockWidget>
#include <QTabBar>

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

using ShownAgain = ShippedDemo;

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
    // The memory window goes to the demo's samples, which every round changes.
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Memory Content")}));
    {
        ModalWatcher answer([](QWidget *w) {
            if (auto *dialog = qobject_cast<CInputDialog *>(w)) {
                dialog->lineEdit->selectAll();
                QTest::keyClicks(dialog->lineEdit, QStringLiteral("g_samples"));
                QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
            }
        });
        Press(Qt::Key_G, Qt::ControlModifier);
        ASSERT_EQ(1, answer.Seen());
    }
    // Each round starts off the breakpoint's line: F5 runs to it, F10 leaves it.
    const auto stepOff = [&] {
        Press(Qt::Key_F10);
        return PumpUntil([&] { return U32(Dev().GetPC()) != LineAddr(line); }, kSessionWaitMs) && Halted();
    };
    ASSERT_TRUE(stepOff());
    for (const ShownAgainCase &c : kShownAgainCases) {
        SCOPED_TRACE(c.menu);
        CWindow *window = Tool(c.id);
        ASSERT_NE(nullptr, window);
        QDockWidget *dock = window->GetDock();
        ASSERT_NE(nullptr, dock);
        if (dock->visibleRegion().isEmpty()) {
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        }
        int tab = -1;
        QTabBar *bar = DockTabOf(m_main, dock, &tab);
        ASSERT_NE(nullptr, bar) << "not tabbed with another window";
        ClickDockTab(bar, tab == 0 ? 1 : 0);
        // Some windows keep up while behind a tab (their update mode): what
        // is hidden is the dock.
        ASSERT_TRUE(PumpUntil([&] { return dock->visibleRegion().isEmpty(); }, 5000)) << "still in front";

        Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) == LineAddr(line); }, kSessionWaitMs));
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(stepOff());
        ASSERT_TRUE(PumpUntilQuiet(200));

        if (c.byMenu) {
            ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        } else {
            bar = DockTabOf(m_main, dock, &tab);
            ASSERT_NE(nullptr, bar);
            ClickDockTab(bar, tab);
        }
        ASSERT_TRUE(PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000)) << "not in front again";
        ASSERT_TRUE(PumpUntilQuiet(300));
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
