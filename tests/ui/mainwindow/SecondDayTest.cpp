// The windows a user keeps using on the second day, on the assembled program with the shipped demo and ticker projects: disassembly after F5, the console's newest lines, Goto Line, registers changed behind a tab, the data graph over semihosting and another program, the call graph, global data and source files back from the project user file.
#include "ShippedProject.h"

#include "WindowContent.h"

#include "ui/data/registers/RegisterWindow.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"
#include "script/ConsoleModel.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMap>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTreeView>

namespace {

using namespace TestSupport;

class SecondDay : public ShippedDemo {};

} // namespace

// The disassembly window open while F5 connects, downloads and resets shows
// every instruction's text, and keeps showing them as the user steps.
TEST_P(SecondDay, DisassemblyOpenAtTheStartShowsInstructionsAfterF5AndSteps)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Disassembly")}));
    auto *disassembly = qobject_cast<CDisassemblyWindow *>(Tool(TOOL_WINDOW_DISASSEMBLY));
    ASSERT_NE(nullptr, disassembly);
    ASSERT_TRUE(PumpUntil([&] { return disassembly->IsVisible(); }, 5000));
    const auto everyRowHasText = [&] {
        const QStringList rows = DisassemblyShown(disassembly);
        QStringList bare;
        for (const QString &row : rows)
            if (row.size() <= 9)
                bare << row;
        return ::testing::AssertionResult(!rows.isEmpty() && bare.isEmpty())
               << rows.size() << " rows, without text: " << bare.join(QLatin1String(", ")).toStdString();
    };
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    ASSERT_TRUE(PumpUntilQuiet(300));
    EXPECT_TRUE(everyRowHasText());
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const U32 pc = U32(Dev().GetPC());
        Press(Qt::Key_F11);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) != pc; }, kSessionWaitMs));
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(PumpUntilQuiet(200));
        EXPECT_TRUE(everyRowHasText());
    }
}

// A command typed into the console and its answer stay in view when the
// target runs and halts, each line with its time stamp beside it: the two
// columns scroll as one only when their lines are equally high.
TEST_P(SecondDay, TheConsoleKeepsItsNewestLinesInViewBesideTheirTimeStamps)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Console")}));
    auto *console = CConsoleWindow::_GetSingleton();
    ASSERT_NE(nullptr, console);
    QTextEdit *view = console->MessageView();
    QTextEdit *stamps = console->TimestampColumn();
    if (!stamps->isVisible()) {
        PopupWatcher menu([](QMenu *m) { EXPECT_TRUE(ClickMenuEntry(m, QStringLiteral("Timestamps"))); });
        RightClick(view->viewport(), view->viewport()->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return menu.Seen() > 0 && stamps->isVisible(); }, 5000));
    }
    // Where a column shows its line of that number, in the console's coordinates.
    const auto lineTop = [&](QTextEdit *edit, int number) {
        QTextCursor at(edit->document()->findBlockByNumber(number));
        return edit->viewport()->mapTo(console, edit->cursorRect(at).topLeft()).y();
    };
    const auto newestInView = [&]() -> ::testing::AssertionResult {
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
        QCoreApplication::processEvents();
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        const QRect last = view->cursorRect(end);
        if (last.bottom() > view->viewport()->height() || last.top() < 0)
            return ::testing::AssertionFailure() << "the newest line is out of view at y " << last.top() << " of "
                                                 << view->viewport()->height();
        // Every line in view stands beside its own time stamp.
        const int top = view->cursorForPosition(QPoint(0, 0)).blockNumber();
        for (int number = top; number < view->document()->blockCount(); ++number) {
            if (std::abs(lineTop(view, number) - lineTop(stamps, number)) > 2)
                return ::testing::AssertionFailure() << "line " << number << " at y " << lineTop(view, number)
                                                     << ", its time stamp at y " << lineTop(stamps, number);
        }
        return ::testing::AssertionSuccess();
    };
    const int line = Line("g_counter++;");
    ASSERT_TRUE(RunToLine(line));
    // Shift+F1 lists every command in the console, in a fixed-pitch font.
    Press(Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntilQuiet(200));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TypeConsoleCommand(QStringLiteral("Target.ReadU32 (0x20000000)"));
        ASSERT_TRUE(PumpUntilQuiet(100));
        EXPECT_TRUE(newestInView()) << "after the command";
        const U32 pc = U32(Dev().GetPC());
        Press(Qt::Key_F10);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) != pc; }, kSessionWaitMs));
        ASSERT_TRUE(Halted());
        Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) == LineAddr(line); }, kSessionWaitMs))
            << BreakpointsSeen(line) << ", running " << Dev().IsRunning();
        ASSERT_TRUE(Halted());
        ASSERT_TRUE(PumpUntilQuiet(200));
        EXPECT_TRUE(newestInView()) << "after the run";
    }
}

// Ctrl+L offers the cursor's line; the line typed over it (Enter) is where
// the cursor goes.
TEST_P(SecondDay, GotoLineOffersTheCursorsLineAndMovesTheCursor)
{
    const int from = Line("g_counter++;");
    const int to = Line("index = (index + 1)");
    ASSERT_GT(from, 0);
    ASSERT_GT(to, 0);
    ClickText(from, 1);
    QString offered;
    ModalWatcher answer([&](QWidget *w) {
        auto *dialog = qobject_cast<CInputDialog *>(w);
        ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
        offered = dialog->lineEdit->text();
        QTest::keyClicks(dialog->lineEdit, QString::number(to));   // over the selected suggestion
        QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
    });
    Press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(1, answer.Seen());
    EXPECT_EQ(QString::number(from), offered);
    EXPECT_TRUE(PumpUntil([&] { return Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line == to; }, 5000))
        << "cursor on line " << Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line;
}

// Registers a step changed while the Registers tab was behind another are
// marked when the tab comes to the front, each by the stop it changed at: a
// register is marked (level 1) when its value differs from the previous
// stop's, one that changed a stop earlier shows level 2, the others neither.
// The values at each stop come from Target.GetReg, not from the window.
TEST_P(SecondDay, RegistersChangedBehindATabAreMarkedWhenShown)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Registers")}));
    auto *registers = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_REGISTERS));
    ASSERT_NE(nullptr, registers);
    CTreeView *view = registers->GetView();
    ASSERT_TRUE(PumpUntil([&] { return view->model()->rowCount() > 0 && view->isExpanded(view->model()->index(0, 0)); }, 5000));
    ASSERT_TRUE(PumpUntilQuiet(300));
    QStringList names;
    const QModelIndex top = view->model()->index(0, 0);
    for (int row = 0; row < view->model()->rowCount(top); ++row)
        names << view->model()->index(row, 0, top).data().toString();
    ASSERT_FALSE(names.isEmpty());
    // The registers the command reads, by name, at the current stop.
    const auto valuesNow = [&] {
        QMap<QString, U64> values;
        for (const QString &name : std::as_const(names)) {
            const qint64 v = GuiAction::Perform(ACTION_TARGET_GET_REG, name);
            if (GuiAction::GetError(ACTION_TARGET_GET_REG).isEmpty())
                values.insert(name, U64(v) & 0xFFFFFFFFu);
        }
        return values;
    };
    // The values the window holds, shown or not (the model is reset as the
    // tab hides and shows: indexes anew each time).
    const auto heldValues = [&] {
        QMap<QString, U64> values;
        const QModelIndex cpu = view->model()->index(0, 0);
        for (int row = 0; row < view->model()->rowCount(cpu); ++row) {
            bool ok = false;
            QString text = view->model()->index(row, 1, cpu).data().toString();
            const U64 v = text.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))).toULongLong(&ok, 16);
            if (ok)
                values.insert(view->model()->index(row, 0, cpu).data().toString(), v);
        }
        return values;
    };
    // Whether the window holds the stop's values: a user looks at least the
    // moment the window takes to read them before the next step.
    const auto holds = [&](const QMap<QString, U64> &stop) {
        const QMap<QString, U64> held = heldValues();
        for (auto it = stop.cbegin(); it != stop.cend(); ++it)
            if (held.value(it.key(), ~0ull) != it.value())
                return false;
        return true;
    };
    QList<QMap<QString, U64>> atStop {valuesNow()};
    ASSERT_TRUE(PumpUntil([&] { return holds(atStop.last()); }, kSessionWaitMs));

    // Another window of the right-hand area joins it as a tab, in front.
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Call Stack")}));
    int tab = -1;
    QTabBar *bar = DockTabOf(m_main, registers->GetDock(), &tab);
    ASSERT_NE(nullptr, bar) << "the Registers window shares no tab bar";
    if (!registers->GetDock()->visibleRegion().isEmpty())
        ClickDockTab(bar, tab == 0 ? 1 : 0);
    ASSERT_TRUE(PumpUntil([&] { return registers->GetDock()->visibleRegion().isEmpty(); }, 5000));
    for (int step = 0; step < 2; ++step) {
        const U32 pc = U32(Dev().GetPC());
        Press(Qt::Key_F10);
        ASSERT_TRUE(PumpUntil([&] { return U32(Dev().GetPC()) != pc; }, kSessionWaitMs));
        ASSERT_TRUE(Halted());
        atStop << valuesNow();
        EXPECT_TRUE(PumpUntil([&] { return holds(atStop.last()); }, kSessionWaitMs))
            << "behind the tab, the Registers window did not read the values of stop " << step + 1;
    }
    bar = DockTabOf(m_main, registers->GetDock(), &tab);
    ASSERT_NE(nullptr, bar);
    ClickDockTab(bar, tab);
    ASSERT_TRUE(PumpUntil([&] { return !registers->GetDock()->visibleRegion().isEmpty(); }, 5000));
    ASSERT_TRUE(PumpUntilQuiet(300));
    // The model was reset as the tab was hidden and shown: indexes anew.
    const QModelIndex cpu = view->model()->index(0, 0);
    int compared = 0, changedLast = 0;
    for (int row = 0; row < view->model()->rowCount(cpu); ++row) {
        const QString name = view->model()->index(row, 0, cpu).data().toString();
        if (!atStop[0].contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        ++compared;
        const QModelIndex value = view->model()->index(row, 1, cpu);
        EXPECT_EQ(atStop[2].value(name), heldValues().value(name)) << value.data().toString().toStdString();
        const bool last = atStop[2].value(name) != atStop[1].value(name);
        const bool earlier = atStop[1].value(name) != atStop[0].value(name);
        const int level = last ? 1 : earlier ? 2 : 0;
        changedLast += last;
        const QVariant colour = value.data(Qt::ForegroundRole);
        const int shown = !colour.isValid() ? 0
                          : colour.value<QColor>() == GetChangeLevelColor(1, true) ? 1
                          : colour.value<QColor>() == GetChangeLevelColor(2, true) ? 2
                                                                                  : 0;
        EXPECT_EQ(level, shown) << QStringLiteral("%1 -> %2 -> %3")
                                       .arg(atStop[0].value(name), 8, 16, QLatin1Char('0'))
                                       .arg(atStop[1].value(name), 8, 16, QLatin1Char('0'))
                                       .arg(atStop[2].value(name), 8, 16, QLatin1Char('0'))
                                       .toStdString();
    }
    EXPECT_GE(compared, 13) << "the command reads too few of the rows: " << names.join(QLatin1String(", ")).toStdString();
    EXPECT_GT(changedLast, 0) << "the last step changed no register (the PC at least)";
}

// The call graph, opened on the first day into a tab beside Functions and
// left behind it, is in its tab when the project opens on a program started
// with a first start's settings, where only the project user file knows the
// layout: the start-up built no call graph, the layout builds it, and its tab
// shows the graph of the first day.
TEST_P(SecondDay, ACallGraphLeftInATabComesBackFromTheProjectUserFile)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Call Graph")}));
    CWindow *graph = m_main->FindToolWindow(TOOL_WINDOW_CALL_GRAPH);
    ASSERT_NE(nullptr, graph);
    ASSERT_TRUE(PumpUntil([&] { return !graph->GetDock()->visibleRegion().isEmpty(); }, 5000));
    ASSERT_TRUE(PumpUntilQuiet(300));
    const QStringList firstDay = ShownContent(graph);
    int tab = -1;
    QTabBar *bar = DockTabOf(m_main, graph->GetDock(), &tab);
    ASSERT_NE(nullptr, bar) << "the call graph is in no tab";
    ClickDockTab(bar, tab == 0 ? 1 : 0);
    ASSERT_TRUE(PumpUntil([&] { return graph->GetDock()->visibleRegion().isEmpty(); }, 5000)) << "still in front";

    const QString project = CProject::GetInstance()->GetFilePath();
    RestartOnFirstStartSettings();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, m_main->FindToolWindow(TOOL_WINDOW_CALL_GRAPH)) << "built before anything asked for it";
    OpenProjectFile(project);
    ASSERT_FALSE(HasFatalFailure());
    graph = m_main->FindToolWindow(TOOL_WINDOW_CALL_GRAPH);
    ASSERT_NE(nullptr, graph) << "the layout's call graph tab has no window";
    bar = DockTabOf(m_main, graph->GetDock(), &tab);
    ASSERT_NE(nullptr, bar) << "the call graph is in no tab";
    ClickDockTab(bar, tab);
    ASSERT_TRUE(PumpUntil([&] { return !graph->GetDock()->visibleRegion().isEmpty(); }, 5000)) << "not in front";
    ASSERT_TRUE(PumpUntilQuiet(300));
    EXPECT_EQ(firstDay, ShownContent(graph));
}

// Tables opened on the first day, their filter bars switched off by the
// context menu's check mark, are open again when the project opens on a
// program started with a first start's settings: the start-up built none of
// them, the project's layout builds each, with the filter bar the project's
// window states keep, the columns as wide as they were and the program's
// rows (its globals, its source files).
TEST_P(SecondDay, TablesLeftOpenComeBackWithTheirFilterBarsAndColumns)
{
    struct Case {
        const char *menu;
        int id;
    };
    const Case kCases[] = {
        {"Global Data", TOOL_WINDOW_GLOBAL_DATA},
        {"Source Files", TOOL_WINDOW_SOURCE_FILES},
    };
    const auto widths = [](QTreeView *v) {
        QList<int> out;
        for (int col = 0; col < v->header()->count(); ++col)
            out << (v->header()->isSectionHidden(col) ? -1 : v->header()->sectionSize(col));
        return out;
    };
    // A table the layout put behind another's tab comes to the front by a
    // click on its tab.
    const auto toFront = [&](CWindow *window) {
        QDockWidget *dock = window->GetDock();
        if (dock->visibleRegion().isEmpty()) {
            int tab = -1;
            if (QTabBar *bar = DockTabOf(m_main, dock, &tab))
                ClickDockTab(bar, tab);
        }
        return PumpUntil([&] { return !dock->visibleRegion().isEmpty(); }, 5000) && PumpUntilQuiet(300);
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.menu);
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(c.menu)}));
        auto *table = qobject_cast<CModelViewWindow *>(m_main->FindToolWindow(c.id));
        ASSERT_NE(nullptr, table);
        ASSERT_TRUE(toFront(table));
        CFilterHeaderView *filters = table->GetFilterHeaderView();
        ASSERT_NE(nullptr, filters);
        ASSERT_TRUE(filters->IsBarShown()) << "the window's own default";
        QTreeView *view = table->GetView();
        ASSERT_NE(nullptr, view);
        // On a row: the source files' menu is a file's.
        const QRect firstRow = view->visualRect(view->model()->index(0, 0));
        ASSERT_FALSE(firstRow.isEmpty());
        bool found = false;
        {
            PopupWatcher popup([&](QMenu *menu) { found = SetMenuEntryChecked(menu, QStringLiteral("Filter Bar"), false); });
            RightClick(view->viewport(), firstRow.center());
        }
        ASSERT_TRUE(found) << "no entry Filter Bar";
        ASSERT_TRUE(PumpUntil([&] { return !filters->IsBarShown(); }, 5000));
        const QStringList firstDay = ShownContent(table);
        ASSERT_FALSE(firstDay.isEmpty());
        const QList<int> firstDayWidths = widths(view);

        const QString project = CProject::GetInstance()->GetFilePath();
        RestartOnFirstStartSettings();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(nullptr, m_main->FindToolWindow(c.id)) << "built before anything asked for it";
        OpenProjectFile(project);
        ASSERT_FALSE(HasFatalFailure());
        table = qobject_cast<CModelViewWindow *>(m_main->FindToolWindow(c.id));
        ASSERT_NE(nullptr, table) << "the layout's table has no window";
        ASSERT_FALSE(table->GetDock()->isHidden()) << "not open";
        ASSERT_TRUE(toFront(table)) << "not in front";
        ASSERT_NE(nullptr, table->GetFilterHeaderView());
        EXPECT_FALSE(table->GetFilterHeaderView()->IsBarShown());
        EXPECT_EQ(firstDay, ShownContent(table));
        EXPECT_EQ(firstDayWidths, widths(table->GetView()));
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, SecondDay, ShippedDemos(), ShippedDemoName);

namespace {

class TickerDataGraph : public ShippedProject {
protected:
    // The console's text, every message drained into it.
    static QString ConsoleText()
    {
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
        QCoreApplication::processEvents();
        return CConsoleWindow::_GetSingleton()->MessageView()->toPlainText();
    }
    // The data graph's expressions, as its setup table lists them.
    static QStringList GraphedExpressions() { return CDataGraphWindow::GetInstance()->GetSetupModel()->GetExpressionTexts(); }
    // Opens a program file with Ctrl+O, as the user picks it.
    void OpenProgram(const QString &path)
    {
        ModalWatcher files([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                TypeIntoFileDialog(dialog, path);
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return files.Seen() > 0 && ElfApi::GetProgramFile() && !QApplication::activeModalWidget(); },
                              kSessionWaitMs));
        ASSERT_TRUE(PumpUntilQuiet(200));
        Reactivate();
    }
};

} // namespace

// The ticker project graphs a volatile uint32_t and a float from its
// OnProjectLoad, before any connection: both are taken, no error. Another
// program that has them keeps them; one that lacks them says why.
TEST_F(TickerDataGraph, ExpressionsStayWhenTheyStillEvaluateAndTheRefusalSaysWhy)
{
    OpenProject(QStringLiteral("ticker.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    const QStringList graphed = {QStringLiteral("g_ticks"), QStringLiteral("g_level")};
    EXPECT_EQ(graphed, GraphedExpressions());
    EXPECT_FALSE(ConsoleText().contains(QLatin1String("Invalid expression"))) << ConsoleText().toStdString();

    // The same program built again, under another name.
    const QString rebuilt = m_projectDir.filePath(QStringLiteral("ticker_rebuilt.elf"));
    ASSERT_TRUE(QFile::copy(SamplePath(QStringLiteral("ticker_cortexm_O0.elf")), rebuilt));
    OpenProgram(rebuilt);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(graphed, GraphedExpressions());
    EXPECT_FALSE(ConsoleText().contains(QLatin1String("Invalid expression"))) << ConsoleText().toStdString();

    // A program without them: each refusal names the expression and that it
    // does not evaluate, not a size rule it does not break.
    OpenProgram(SamplePath(QStringLiteral("demo_cortexm_O0.elf")));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(QStringList(), GraphedExpressions());
    const QString console = ConsoleText();
    for (const QString &name : graphed)
        EXPECT_TRUE(console.contains(QStringLiteral("Invalid expression \"%1\". The expression cannot be evaluated").arg(name)))
            << name.toStdString() << "\n" << console.toStdString();
    EXPECT_FALSE(console.contains(QLatin1String("base types of size"))) << console.toStdString();
}

// With the default Clear On Resume, the samples of one run stay while the
// program writes through semihosting: the device's own resume after each
// request is no resume of the user's.
TEST_F(TickerDataGraph, SamplesOfARunSurviveSemihostingRequests)
{
    OpenProject(QStringLiteral("ticker.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Data Graph")}));
    CDataGraphWindow *graph = CDataGraphWindow::GetInstance();
    ASSERT_NE(nullptr, graph);
    ASSERT_EQ(0, graph->GetClearEventIndex()) << "Clear On Resume is the default";
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kSessionWaitMs));
    // A line every 20000 ticks: the run goes on past several of them.
    const double lines = 6;
    EXPECT_TRUE(PumpUntil([&] { return graph->GetSeries(0).maxValue >= lines * 20000; }, 60000))
        << "g_ticks sampled up to " << graph->GetSeries(0).maxValue;
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
    ASSERT_TRUE(PumpUntilQuiet(200));
    const SAMPLE_SERIES &ticks = graph->GetSeries(0);
    EXPECT_GT(ticks.maxValue - ticks.minValue, (lines - 2) * 20000)
        << "samples from g_ticks " << ticks.minValue << " to " << ticks.maxValue << " only";
}

// The ticker project graphs its expressions from its OnProjectLoad, which
// builds the data graph (no start-up did) and opens it. On a program started
// again with a first start's settings, nothing builds it before the project
// opens again; then the same expressions are graphed, in the window the main
// window holds, open again, and they are sampled once the target runs.
TEST_F(TickerDataGraph, AProjectsGraphComesBackAfterARestartOnAFirstStartsSettings)
{
    StartWithoutProject();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, m_main->FindToolWindow(TOOL_WINDOW_DATA_GRAPH)) << "built before anything asked for it";
    const QString copy = CopyOfProject(QStringLiteral("ticker.vdebug"));
    ASSERT_FALSE(copy.isEmpty());
    OpenProjectFile(copy);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, CDataGraphWindow::GetInstance()) << "the project's Window.Add built no graph";
    const QStringList firstDay = GraphedExpressions();
    ASSERT_EQ(QStringList({QStringLiteral("g_ticks"), QStringLiteral("g_level")}), firstDay);

    const QString project = CProject::GetInstance()->GetFilePath();
    RestartOnFirstStartSettings();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, m_main->FindToolWindow(TOOL_WINDOW_DATA_GRAPH)) << "built before anything asked for it";
    EXPECT_EQ(nullptr, CDataGraphWindow::GetInstance());
    OpenProjectFile(project);
    ASSERT_FALSE(HasFatalFailure());
    auto *graph = qobject_cast<CDataGraphWindow *>(m_main->FindToolWindow(TOOL_WINDOW_DATA_GRAPH));
    ASSERT_NE(nullptr, graph) << "the project's graph has no window";
    EXPECT_EQ(graph, CDataGraphWindow::GetInstance());
    EXPECT_EQ(firstDay, GraphedExpressions());
    QDockWidget *dock = graph->GetDock();
    ASSERT_NE(nullptr, dock);
    ASSERT_FALSE(dock->isHidden()) << "not open again";

    // F5 connects and stops at main, F5 runs: the graph the project made samples.
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kSessionWaitMs));
    const double ticks = 3 * 20000;
    EXPECT_TRUE(PumpUntil([&] { return graph->GetSeries(0).maxValue - graph->GetSeries(0).minValue >= ticks; }, 60000))
        << "g_ticks sampled from " << graph->GetSeries(0).minValue << " to " << graph->GetSeries(0).maxValue;
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(Halted());
}
