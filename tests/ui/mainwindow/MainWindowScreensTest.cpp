// The program's main window on a real X server, saved into the gallery after a user's input: the task window
// of the RTOS plugin on the shipped task switcher project, and a project's layout brought back by its user file.
#include "ShippedProject.h"

#include "tests/support/Screenshot.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "core/TaskContext.h"
#include "platform/vexlo/Vexlo.h"
#include "script/Project.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolBar.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/TaskWindow.h"

#include "LayoutFixture.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>

namespace {

using namespace TestSupport;

// The main window of the gallery's size, started without a project; the
// shipped project copied into a folder of the test's own and opened with
// Ctrl+O, its path typed into the file dialog.
class ProjectScreens : public ShippedProject {
protected:
    void OpenCopyOf(const QString &project)
    {
        ASSERT_TRUE(QFileInfo::exists(SamplePath(project))) << "sample firmware not built";
        StartWithoutProject();
        ASSERT_FALSE(HasFatalFailure());
        m_main->setGeometry(40, 40, 1200, 720);
        m_project = CopyOfProject(project);
        ASSERT_FALSE(m_project.isEmpty()) << "could not copy " << project.toStdString();
        OpenWithCtrlO();
        m_source = m_main->GetSourceWindow();
        ASSERT_NE(nullptr, m_source);
    }
    void OpenWithCtrlO()
    {
        {
            ModalWatcher files([this](QWidget *w) {
                if (auto *dialog = qobject_cast<QFileDialog *>(w))
                    TypeIntoFileDialog(dialog, m_project);
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([this] {
                return CProject::GetInstance()->GetFilePath() == m_project && ElfApi::GetProgramFile() != nullptr;
            }, kSessionWaitMs)) << "the project did not open; project \""
                                << CProject::GetInstance()->GetFilePath().toStdString() << "\"";
        }
        Reactivate();
    }
    void Shoot(const QString &name)
    {
        Settle(m_main, 300);
        const QString error = SaveScreenshot(m_main, name);
        EXPECT_TRUE(error.isEmpty()) << name.toStdString() << ": " << error.toStdString();
    }

    QString m_project;
};

// The shipped demo project opened with Ctrl+O, its layout changed by the
// user's clicks on dock buttons and menus.
class UserFileScreens : public ProjectScreens {
protected:
    void SetUp() override { OpenCopyOf(QStringLiteral("demo.vdebug")); }
    CDockWindow *Dock(int id) const { return m_main->GetToolWindow(id)->GetDock(); }
    // A double click on the dock's title floats it, or docks it again, as Qt's docks do.
    ::testing::AssertionResult DoubleClickTitle(int id, bool floating)
    {
        CDockWindow *dock = Dock(id);
        const QPoint title(dock->width() / 3, 6);
        MovePointer(dock, title);
        QTest::mouseDClick(dock, Qt::LeftButton, {}, title);
        if (QTest::qWaitFor([&] { return dock->isFloating() == floating && dock->isVisible(); }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << dock->objectName().toStdString() << " floating " << dock->isFloating();
    }
    // The close button of the dock's title bar.
    ::testing::AssertionResult Close(int id)
    {
        CDockWindow *dock = Dock(id);
        auto *button = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
        if (!button || !button->isVisible())
            return ::testing::AssertionFailure() << dock->objectName().toStdString() << " shows no close button";
        ClickButton(button);
        if (QTest::qWaitFor([dock] { return dock->isHidden(); }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << dock->objectName().toStdString() << " stays open";
    }
    // The toolbar dragged by its handle below its row: a row of its own, once
    // the main window's animation has put it there.
    static ::testing::AssertionResult DragToNextRow(CToolBar *bar)
    {
        const int row = bar->y();
        const QPoint handle(3, bar->height() / 2);
        Drag(bar, handle, handle + QPoint(20, bar->height() + 6));
        if (QTest::qWaitFor([&] { return !bar->isFloating() && bar->y() > row; }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the toolbar is at y " << bar->y() << ", floating " << bar->isFloating();
    }
};

// A shipped task switcher project and the name of its picture.
struct TasksProject {
    const char *project;
    const char *picture;
};
void PrintTo(const TasksProject &p, std::ostream *out) { *out << p.project; }

// The shipped task switcher project (it loads the RTOS plugin), started with
// F5, run with F5 until the tasks have switched a while, halted with Ctrl+F5.
class TaskWindowScreens : public ProjectScreens, public testing::WithParamInterface<TasksProject> {
protected:
    void SetUp() override
    {
        OpenCopyOf(QLatin1String(GetParam().project));
        ASSERT_FALSE(HasFatalFailure());
        Press(Qt::Key_F5);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; })) << ConsoleLines().join(QLatin1Char('\n')).toStdString();
        const CAddrRange ticks = ElfApi::GetAddrFromText(QStringLiteral("g_tickCount"));
        ASSERT_NE(0u, ticks.Start);
        Press(Qt::Key_F5);
        // Ctrl+F5 (Halt) is enabled once the window shows the target running.
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && StatusText() == QLatin1String("CPU running..."); },
                              kSessionWaitMs));
        // Read as a debugger reads a running target's memory, to halt after some switches.
        ASSERT_TRUE(PumpUntil([&] {
            U32 count = 0;
            return VEXLOARM_ReadMem(ticks.Start, 4, &count) == 0 && count >= 30;
        }, kSessionWaitMs));
        Press(Qt::Key_F5, Qt::ControlModifier);
        ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
    }
    // The task whose saved context frame 0 of the call stack holds: the
    // task stacks lie one after the other in g_stacks, task n's the n-th;
    // 0 when the SP lies in none of them.
    static I32 TaskOfFrameZero()
    {
        const CAddrRange stacks = ElfApi::GetAddrFromText(QStringLiteral("g_stacks"));
        const U64 sp = CCallStack::_GetSingleton()->Frame(0).GetRegValue(Core::StaticCoreInfo().SPIndex);
        if (stacks.Size == 0 || sp <= stacks.Start || sp > stacks.GetEnd())
            return 0;
        return I32((sp - 1 - stacks.Start) / (stacks.Size / 4)) + 1;
    }
    static bool IsFrameZeroUnwound()
    {
        const CCallFrame &top = CCallStack::_GetSingleton()->Frame(0);
        return top.Func && top.Func == ElfApi::GetFuncAtAddr(U32(top.GetRegValue(Core::StaticCoreInfo().PCIndex)), false);
    }
};

// The task window opened through the menu bar, a waiting task chosen by a
// click on its row: the row selected in the call-site colour, the running
// task's row marked, and the call stack on the chosen task's saved context.
TEST_P(TaskWindowScreens, AWaitingTaskChosenByAClick)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Tavix task switcher"), QStringLiteral("Tasks")}));
    auto *tasks = qobject_cast<CTaskWindow *>(m_main->GetPluginWindow(0));
    ASSERT_NE(nullptr, tasks);
    ASSERT_TRUE(PumpUntil([tasks] { return tasks->isVisible() && tasks->GetRowCount() == 4; }, kSessionWaitMs))
        << tasks->GetRowCount() << " rows";
    const QStringList names = {tasks->GetCellText(0, 1), tasks->GetCellText(1, 1), tasks->GetCellText(2, 1),
                               tasks->GetCellText(3, 1)};
    EXPECT_EQ((QStringList{QStringLiteral("Idle"), QStringLiteral("Producer"), QStringLiteral("Consumer"),
                           QStringLiteral("Worker")}),
              names);
    const int running = tasks->FindRunningTaskRow();
    ASSERT_GE(running, 0);
    EXPECT_EQ(QStringLiteral("Running"), tasks->GetCellText(running, 2));
    const int chosen = WaitingTaskRow(tasks);
    ASSERT_GE(chosen, 0);
    const I32 id = tasks->GetCellText(chosen, 0).toInt();

    ASSERT_TRUE(ClickTaskRow(tasks, chosen));
    EXPECT_TRUE(PumpUntil([&] { return tasks->GetActiveRow() == chosen && TaskContext::ShownTaskId() == id; }, kSessionWaitMs))
        << "active row " << tasks->GetActiveRow() << ", shown task " << TaskContext::ShownTaskId();
    EXPECT_EQ(chosen, tasks->MapToSource(tasks->GetView()->currentIndex()).row());
    EXPECT_EQ(tasks->GetModel()->data(tasks->GetModel()->index(chosen, 0), Qt::BackgroundRole).value<QColor>(),
              GetCallSiteRowColor(tasks->IsActive()));
    // Frame 0 of the call stack is the chosen task's saved context, unwound:
    // its function is the one at its PC.
    EXPECT_TRUE(PumpUntil([&] { return TaskOfFrameZero() == id && IsFrameZeroUnwound(); }, kSessionWaitMs))
        << "frame 0 is in the stack of task " << TaskOfFrameZero() << ", not " << id;
    EXPECT_FALSE(tasks->GetModel()->data(tasks->GetModel()->index(running, 0), Qt::DecorationRole).isNull())
        << "the running task keeps its mark";
    // The register window names the function the chosen task waits in.
    const CCallFrame &top = CCallStack::_GetSingleton()->Frame(0);
    ASSERT_TRUE(top.Func);
    CWindow *registers = m_main->GetToolWindow(TOOL_WINDOW_REGISTERS);
    ASSERT_TRUE(registers && registers->isVisible());
    EXPECT_EQ(QStringLiteral("Registers @ ") + ElfApi::GetSymName(top.Func), registers->windowTitle());
    Shoot(QLatin1String(GetParam().picture));
}

INSTANTIATE_TEST_SUITE_P(Shipped, TaskWindowScreens,
                         testing::Values(TasksProject{"tasks.vdebug", "taskwindow"},
                                         TasksProject{"tasks_rv32.vdebug", "taskwindow_rv32"}),
                         [](const testing::TestParamInfo<TasksProject> &info) { return std::string(info.param.picture); });

// A layout made by the user's clicks (a dock floated by a double click on
// its title, one closed by its close button, windows opened from the View
// menu, one joining another as a tab, a toolbar shown from the View menu,
// another dragged by its handle into a row of its own) is written when the
// project is closed through the File menu, and comes back when the project
// is opened again with Ctrl+O after the user changed all of it meanwhile.
TEST_F(UserFileScreens, ProjectUserFileBringsTheLayoutBack)
{
    ASSERT_TRUE(DoubleClickTitle(TOOL_WINDOW_REGISTERS, true));
    ASSERT_TRUE(Close(TOOL_WINDOW_CONSOLE));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Call Stack")}));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Breakpoints")}));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Toolbars"), QStringLiteral("File")}));
    CToolBar *debug = m_main->form.toolBarDebug;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->form.toolBarFile->isVisible() && debug->isVisible(); }, 5000));
    ASSERT_TRUE(DragToNextRow(debug));
    Settle(m_main);
    const QStringList before = DescribeLayout(*m_main);
    // What the user did shows in the layout.
    const QStringList made = {QStringLiteral("Registers area=22 "), QStringLiteral("Breakpoints area=1 x=0 y=0 tabbed=1"),
                              QStringLiteral("Call Stack area=2 "), QStringLiteral("OpenToolbar=\"Debug\", Floating=0, x=0, y=1"),
                              QStringLiteral("OpenToolbar=\"File\", Floating=0, x=0, y=0")};
    for (const QString &place : made)
        EXPECT_EQ(1, before.filter(place).size()) << place.toStdString() << " not in\n" << before.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(before.filter(QStringLiteral("Console")).isEmpty());
    Shoot(QStringLiteral("userfile_before"));

    {
        ModalWatcher none([](QWidget *w) { ADD_FAILURE() << "asked: " << w->metaObject()->className(); });
        ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("Project")}));
        ASSERT_TRUE(PumpUntil([] { return CProject::GetInstance()->GetFilePath().isEmpty(); }, kSessionWaitMs));
    }
    EXPECT_TRUE(QFileInfo::exists(CProject::GetUserFilePath(m_project))) << "no user file beside the project";
    // Everything changed again while no project is open.
    Reactivate();
    ASSERT_TRUE(DoubleClickTitle(TOOL_WINDOW_REGISTERS, false));
    ASSERT_TRUE(Close(TOOL_WINDOW_CALL_STACK));
    ASSERT_TRUE(Close(TOOL_WINDOW_BREAKPOINTS));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Console")}));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Toolbars"), QStringLiteral("File")}));
    Settle(m_main);
    const QStringList changed = DescribeLayout(*m_main);
    for (const QString &place : made)
        EXPECT_TRUE(changed.filter(place).isEmpty()) << place.toStdString() << " still in\n" << changed.join(QLatin1Char('\n')).toStdString();

    OpenWithCtrlO();
    EXPECT_TRUE(PumpUntil([&] { return DescribeLayout(*m_main) == before; }, kSessionWaitMs));
    EXPECT_EQ(before.join(QLatin1Char('\n')).toStdString(), DescribeLayout(*m_main).join(QLatin1Char('\n')).toStdString());
    Shoot(QStringLiteral("userfile_after"));
}

} // namespace
