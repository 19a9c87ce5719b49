// The RTOS plugin's windows in the main window, on the task switcher sample: the submenu, the task list, a task's context, a restart.
#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "tests/ui/mainwindow/TaskSavedContext.h"
#include "tests/support/MissingTool.h"
#include "tests/support/RecordingListener.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "core/OSPlugin.h"
#include "core/TaskContext.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/TaskWindow.h"

#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using TestSupport::SampleFirmware;
using TestSupport::TypeConsoleCommand;

const QString kPlugin = QStringLiteral(TAVIX_BUILD_DIR "/Plugins/RTOS/RTOSPluginTasks.so");

class MainWindowRtos : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        // The project is the process's, not the engine's: the CPU description
        // an earlier test added stays in it, and the register window would
        // load it beside this core's and name the task's registers after
        // both. The program starts with none.
        CProject::GetInstance()->ClearSvdFiles();
        const std::string why = m_t.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_FALSE(HasFatalFailure());
        m_t.RunUntilCounted(Sym("g_tickCount"), 30);
        // The CPU's own context at this halt; nothing runs after it.
        m_cpuSp = m_t.Dev().GetSP();
        m_cpuPc = m_t.Dev().GetPC();
        m_main = NewMainWindow();
    }
    void TearDown() override
    {
        delete m_main;
        qInstallMessageHandler(nullptr);
    }
    CMainWindow *NewMainWindow()
    {
        auto *main = new CMainWindow(m_t.Engine());
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        EXPECT_TRUE(QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000));
        return main;
    }
    U32 Sym(const char *name)
    {
        bool found = false;
        const U32 v = m_t.Elf().Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return GetParam().arm ? v & ~1u : v;
    }
    CTaskWindow *Tasks() { return qobject_cast<CTaskWindow *>(m_main->GetPluginWindow(0)); }
    QStringList MenuTexts(QMenu *menu)
    {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // The stack of the task with the id, [low, high], from its control block
    // in target memory (Task: id at 8, stackBase at 28, stackSize at 32, next at 36).
    std::pair<U32, U32> TaskStack(I32 id)
    {
        for (U32 t = m_t.ReadU32(Sym("g_taskList")); t; t = m_t.ReadU32(t + 36))
            if (I32(m_t.ReadU32(t + 8)) == id)
                return {m_t.ReadU32(t + 28), m_t.ReadU32(t + 28) + m_t.ReadU32(t + 32)};
        ADD_FAILURE() << "no task " << id;
        return {0, 0};
    }
    // Waits until the device has run every job scheduled so far and their
    // answers have reached every listener: a read of locations scheduled now
    // is answered after them, to every listener (the call stack takes only
    // its own frames' tags).
    bool DeviceCaughtUp()
    {
        struct Marker : CDeviceEventListener {
            U32 tag = 0xC0DEu;
            bool answered = false;
            void OnDeviceReadLocsDone(U32, const ELF_SYM_LOC *, const U64 *, const U8 *, U32 t) override { answered |= t == tag; }
            void OnDeviceReadLocsFailed(U32, const ELF_SYM_LOC *, U32 t) override { answered |= t == tag; }
        } marker;
        ELF_SYM_LOC sp {};
        sp.kind = SYM_LOC_REG;
        sp.reg = Core::StaticCoreInfo().SPIndex;
        if (m_t.Dev().ScheduleReadLocs(1, &sp, marker.tag) != 0)
            return false;
        return DeviceTest::PumpUntil([&] { return marker.answered; });
    }
    // Once the device has taken the last selection's context and the unwind
    // it started has settled, frame 0 of the call stack (whose registers the
    // register window shows) holds the context of the task: its saved SP lies
    // in its own stack, and the device's PC and SP are the frame's; for the
    // CPU's context (CPU_CONTEXT) both are the CPU's own. Two tasks may be
    // halted at one PC (both wait in the same loop), so a task's SP tells it,
    // not its PC. The device's PC and SP alone do not tell the last
    // selection's: an earlier one's may be the same, with later jobs still
    // to run.
    ::testing::AssertionResult SettlesOnContext(I32 id)
    {
        const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
        const std::pair<U32, U32> stack = id == TaskContext::CPU_CONTEXT ? std::pair<U32, U32>() : TaskStack(id);
        auto shown = [&] {
            const CCallFrame &top = CCallStack::_GetSingleton()->Frame(0);
            const U64 sp = top.GetRegValue(info.SPIndex), pc = top.GetRegValue(info.PCIndex);
            if (TaskContext::ShownTaskId() != id || m_t.Dev().GetSP() != sp || m_t.Dev().GetPC() != pc)
                return false;
            return id == TaskContext::CPU_CONTEXT ? sp == m_cpuSp && pc == m_cpuPc : sp >= stack.first && sp <= stack.second;
        };
        const bool caughtUp = DeviceCaughtUp();
        const bool settled = caughtUp && DeviceTest::PumpUntil([&] {
            return shown() && !CCallStack::_GetSingleton()->IsUnwinding();
        });
        // Nothing that was still on its way takes it back.
        DeviceTest::DrainEvents();
        if (settled && shown())
            return ::testing::AssertionSuccess();
        const CCallFrame &top = CCallStack::_GetSingleton()->Frame(0);
        // Each value goes through a stream of its own: std::hex would not last.
        auto hex = [](U64 v) { return QString::number(v, 16).toStdString(); };
        return ::testing::AssertionFailure()
               << "task " << id << " (shown: " << TaskContext::ShownTaskId() << ", device caught up " << caughtUp
               << ", unwinding " << CCallStack::_GetSingleton()->IsUnwinding() << "): frame 0 SP 0x"
               << hex(top.GetRegValue(info.SPIndex)) << " PC 0x" << hex(top.GetRegValue(info.PCIndex))
               << ", the task's stack 0x" << hex(stack.first) << "-0x" << hex(stack.second) << ", the device's SP 0x"
               << hex(m_t.Dev().GetSP()) << " PC 0x" << hex(m_t.Dev().GetPC()) << ", the CPU's SP 0x" << hex(m_cpuSp)
               << " PC 0x" << hex(m_cpuPc);
    }
    // Selects the data row in the task window as a click would.
    void Select(CTaskWindow *tasks, int row) { tasks->SetCurrentItem(tasks->MapFromSource(tasks->GetModel()->index(row, 0))); }

    CEngineTarget m_t;
    CMainWindow *m_main = nullptr;
    U64 m_cpuSp = 0, m_cpuPc = 0;
};

TEST_P(MainWindowRtos, ThePluginBringsItsSubmenuAndWindowsAndATaskShowsItsOwnContext)
{
    const QStringList viewBefore = MenuTexts(m_main->form.menuView);
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_OS_PLUGIN, kPlugin)) << GuiAction::GetError(ACTION_PROJECT_SET_OS_PLUGIN).toStdString();
    QMenu *submenu = m_main->GetPluginMenu();
    ASSERT_NE(nullptr, submenu);
    EXPECT_EQ(OSPlugin::GetName(), submenu->title());
    const QStringList names = {QStringLiteral("Tasks"), QStringLiteral("RTOS Window 1"), QStringLiteral("RTOS Window 2"),
                               QStringLiteral("RTOS Window 3")};
    EXPECT_EQ(names, MenuTexts(submenu));
    // Loading it again replaces the set: one separator and one submenu before the last two entries.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_OS_PLUGIN, kPlugin));
    QStringList expected = viewBefore;
    expected.insert(expected.size() - 2, QStringLiteral("-"));
    expected.insert(expected.size() - 2, OSPlugin::GetName());
    EXPECT_EQ(expected, MenuTexts(m_main->form.menuView));
    EXPECT_EQ(4, m_main->GetPluginWindows().size());

    CTaskWindow *tasks = Tasks();
    ASSERT_NE(nullptr, tasks);
    EXPECT_TRUE(tasks->GetDock()->isHidden()) << "plugin windows start hidden";
    m_main->GetPluginMenu()->actions().first()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([tasks] { return tasks->GetRowCount() == 4; }, 5000)) << "shown: the plugin fills it";
    EXPECT_EQ(static_cast<IPluginWindow *>(tasks), OSPlugin::GetWindow(0));

    const int running = tasks->FindRunningTaskRow();
    ASSERT_GE(running, 0);
    EXPECT_EQ(QString::number(OSPlugin::GetCurrTaskID()), tasks->GetCellText(running, 0));
    const int other = running == 0 ? 1 : 0;
    const I32 otherId = tasks->GetCellText(other, 0).toInt();
    Select(tasks, other);
    EXPECT_EQ(otherId, TaskContext::ShownTaskId()) << "another task: its saved registers";
    EXPECT_EQ(tasks->GetModel()->data(tasks->GetModel()->index(other, 0), Qt::BackgroundRole).value<QColor>(),
              GetCallSiteRowColor(tasks->IsActive()));
    // Frame 0 of the call stack is the task's saved context, not the CPU's.
    EXPECT_TRUE(SettlesOnContext(otherId));
    Select(tasks, running);
    EXPECT_EQ(TaskContext::CPU_CONTEXT, TaskContext::ShownTaskId()) << "the running task is the CPU's context";
    EXPECT_TRUE(SettlesOnContext(TaskContext::CPU_CONTEXT));
    EXPECT_EQ(tasks->GetModel()->data(tasks->GetModel()->index(running, 1), Qt::BackgroundRole).value<QColor>(),
              GetPCRowColor(tasks->IsActive()));

    // A restart reopens the window that was open.
    m_main->close();
    delete m_main;
    m_main = new CMainWindow(m_t.Engine());
    EXPECT_EQ(nullptr, m_main->GetPluginWindow(0)) << "no plugin: no windows";
    ASSERT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_OS_PLUGIN, kPlugin));
    ASSERT_NE(nullptr, Tasks());
    EXPECT_FALSE(Tasks()->GetDock()->isHidden());
    EXPECT_TRUE(m_main->GetPluginWindow(1)->GetDock()->isHidden());
}

// A task filter of a breakpoint names a task by name or by number; the
// program's own RTOS host answers which task runs, so the target stops in
// that task only: TaskDelay runs in the producer and the consumer.
TEST_P(MainWindowRtos, ATaskFilterStopsOnlyInTheNamedTask)
{
    TypeConsoleCommand(QStringLiteral("Project.SetOSPlugin(\"%1\")").arg(kPlugin));
    ASSERT_TRUE(OSPlugin::IsLoaded());
    const I32 consumer = OSPlugin::GetTaskId(QStringLiteral("Consumer"));
    const I32 producer = OSPlugin::GetTaskId(QStringLiteral("Producer"));
    ASSERT_GT(consumer, 0);
    ASSERT_GT(producer, 0);
    ASSERT_NE(consumer, producer);
    const U32 delay = Sym("TaskDelay");
    // The first line of TaskDelay's body: a breakpoint's properties name its line.
    int line = 0;
    {
        QFile f(QStringLiteral(TAVIX_SOURCE_DIR "/samples/tasks/tasks.c"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (int n = 1; !f.atEnd() && !line; ++n)
            if (f.readLine().contains("Task *self = g_currentTask;"))
                line = n;
    }
    ASSERT_GT(line, 0);
    const QString location = QStringLiteral("tasks.c:%1").arg(line);
    CRecordingListener halted;
    struct Case {
        const char *name;
        QString filter;
        I32 task;
    } cases[] = {
        {"by name", QStringLiteral("Consumer"), consumer},
        {"by number", QString::number(producer), producer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TypeConsoleCommand(QStringLiteral("Break.SetOnSrc(\"%1\")").arg(location));
        TypeConsoleCommand(QStringLiteral("Break.Edit(\"%1\", \"\", 0, 0, \"%2\", \"\", \"\")").arg(location, c.filter));
        for (int stop = 0; stop < 3; ++stop) {
            const qsizetype halts = halted.Matching(QStringLiteral("OnDeviceHaltDone")).size();
            TypeConsoleCommand(QStringLiteral("Debug.Continue()"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return halted.Matching(QStringLiteral("OnDeviceHaltDone")).size() > halts && m_t.Dev().IsHalted(); },
                10000));
            const U32 pc = U32(m_t.Dev().GetPC());
            EXPECT_GE(pc, delay) << std::hex << pc;
            EXPECT_LT(pc, delay + 0x60) << std::hex << pc << " stops at TaskDelay, nowhere else";
            EXPECT_EQ(c.task, OSPlugin::GetCurrTaskID()) << "halted in the filter's task only";
        }
        TypeConsoleCommand(QStringLiteral("Break.ClearAll()"));
    }
}

// While a task is selected in the task window, the register window shows that
// task's saved registers; the running task's are the CPU's.
TEST_P(MainWindowRtos, TheRegisterWindowShowsTheSelectedTasksRegisters)
{
    TypeConsoleCommand(QStringLiteral("Project.SetOSPlugin(\"%1\")").arg(kPlugin));
    m_main->GetPluginMenu()->actions().first()->trigger();
    CTaskWindow *tasks = Tasks();
    ASSERT_NE(nullptr, tasks);
    ASSERT_TRUE(QTest::qWaitFor([tasks] { return tasks->GetRowCount() == 4; }, 5000));
    TypeConsoleCommand(QStringLiteral("Window.Show(\"Registers\")"));
    auto *registers = CRegisterWindow::GetInstance();
    ASSERT_NE(nullptr, registers);
    EXPECT_TRUE(registers->IsCurrentTaskSelected());

    // The core's CPU description, as a project's Project.AddSvdFile loads it.
    const QString cpuSvd = registers->GetCpuSVDFileForCore(int(m_main->SelectedCoreId()));
    ASSERT_FALSE(cpuSvd.isEmpty());
    TypeConsoleCommand(QStringLiteral("Project.AddSvdFile(\"%1\")").arg(cpuSvd));
    ASSERT_TRUE(registers->HasCpuSvdFile());
    const CORE_STATIC_INFO &info = Core::StaticCoreInfo();
    const QStringList names = TaskContext::CoreRegNames();
    ASSERT_GT(names.size(), int(info.SPIndex));
    EXPECT_EQ(registers->GetRegNames(int(info.SPIndex), false).value(0), names[int(info.SPIndex)])
        << "the plugin is asked by the register window's names";

    const int running = tasks->FindRunningTaskRow();
    ASSERT_GE(running, 0);
    const int other = running == 0 ? 1 : 0;
    const I32 otherId = tasks->GetCellText(other, 0).toInt();
    const int third = running == 2 ? 1 : 2;
    const I32 thirdId = tasks->GetCellText(third, 0).toInt();
    Select(tasks, other);
    ASSERT_NE(TaskContext::CPU_CONTEXT, TaskContext::ShownTaskId());
    EXPECT_FALSE(registers->IsCurrentTaskSelected()) << "the register window follows the task window";
    // The task's saved registers, read by those names, are the selected frame's.
    EXPECT_TRUE(SettlesOnContext(otherId));
    // Each of them, not only its SP and PC: a name of another core's
    // description would leave its register unread.
    const auto saved = TestSupport::SavedTaskContext([this](U32 addr) { return m_t.ReadU32(addr); }, Sym("g_taskList"),
                                                     otherId, GetParam().arm, info.PCIndex);
    EXPECT_FALSE(saved.empty());
    for (const TestSupport::SavedTaskReg &reg : saved) {
        const CCallFrame &top = CCallStack::_GetSingleton()->Frame(0);
        EXPECT_TRUE(top.IsRegValid(reg.coreIndex)) << reg.name << " is not read";
        EXPECT_EQ(reg.value, top.GetRegValue(reg.coreIndex)) << reg.name;
    }
    Select(tasks, running);
    // Frame 0 takes the CPU's registers at once, as it takes a task's: the
    // windows never show one context while another is selected.
    EXPECT_EQ(m_cpuSp, CCallStack::_GetSingleton()->Frame(0).GetRegValue(info.SPIndex));
    EXPECT_EQ(m_cpuPc, CCallStack::_GetSingleton()->Frame(0).GetRegValue(info.PCIndex));
    EXPECT_TRUE(registers->IsCurrentTaskSelected());
    EXPECT_TRUE(SettlesOnContext(TaskContext::CPU_CONTEXT));
    // Quick clicks while the unwinds of the earlier ones still run: the last
    // selection is what the call stack and the register window settle on.
    for (const int row : {other, running, third, other, running, third})
        Select(tasks, row);
    EXPECT_TRUE(SettlesOnContext(thirdId));
    for (const int row : {running, other, third, running})
        Select(tasks, row);
    EXPECT_TRUE(SettlesOnContext(TaskContext::CPU_CONTEXT));
}

INSTANTIATE_TEST_SUITE_P(Tasks, MainWindowRtos, testing::Values(TestSupport::kTasksCortexM_O0, TestSupport::kTasksRv32_O0),
                         [](const testing::TestParamInfo<SampleFirmware> &info) { return std::string(info.param.file); });

} // namespace
