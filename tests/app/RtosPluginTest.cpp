// Our RTOS plugin on the task switcher sample, through the whole engine: tasks, states, a waiting task's call stack, windows.
#include "tests/app/EngineTarget.h"
#include "tests/app/FrameValues.h"
#include "tests/device/DeviceTestUtil.h"
#include "tests/support/MissingTool.h"

#include "app/Engine.h"
#include "core/Core.h"
#include "core/OSPlugin.h"
#include "core/PluginTable.h"
#include "core/TaskContext.h"
#include "device/Device.h"
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloRegs.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using TestSupport::SampleFirmware;

const QString kPlugin = QStringLiteral(TAVIX_BUILD_DIR "/Plugins/RTOS/RTOSPluginTasks.so");
// The function each task of the sample starts in, by name.
const std::map<QString, QString> kEntries = {{"Idle", "IdleTask"},
                                             {"Producer", "ProducerTask"},
                                             {"Consumer", "ConsumerTask"},
                                             {"Worker", "WorkerTask"}};

// The sample on the whole engine with our plugin loaded and its windows
// built, the scheduler run for a while and the target halted.
class RtosPluginTest : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_t.Start(GetParam());
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(OSPlugin::Load(kPlugin)) << OSPlugin::GetLastError().toStdString();
        Windows().Rebuild();
        EXPECT_EQ(0, OSPlugin::OnInit());
        EXPECT_EQ(0, OSPlugin::OnDebugStart());
        RunScheduler(30);
    }

    CPluginWindowSet &Windows() { return m_t.Engine().PluginWindows(); }
    U32 Sym(const char *name)
    {
        bool found = false;
        const U32 v = m_t.Elf().Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return GetParam().arm ? v & ~1u : v;
    }
    U32 Word(U32 addr) { return m_t.ReadU32(addr); }
    // Runs until the tick count has grown by that much, halts and waits for the unwind.
    void RunScheduler(U32 ticks) { m_t.RunUntilCounted(Sym("g_tickCount"), ticks); }
    // The running task's identifier, read straight from the sample's structures.
    U32 RunningId() { return Word(Word(Sym("g_currentTask")) + 8); }
    // The task's saved context pointer and its PC in the saved frame.
    U32 SavedPC(U32 taskAddr)
    {
        const U32 sp = Word(taskAddr);
        return GetParam().arm ? Word(sp + 14 * 4) : Word(sp);
    }
    // Function names of the displayed call stack, innermost first.
    QStringList Frames()
    {
        QStringList names;
        const CCallStack &s = *CCallStack::_GetSingleton();
        for (int i = 0; i < s.FrameCount(); i++)
            names << s.Frame(i).GetFuncText();
        return names;
    }

    CEngineTarget m_t;
};

TEST_P(RtosPluginTest, ListsTheTasksWithTheirStates)
{
    EXPECT_EQ((QStringList {"Consumer", "Idle", "Producer", "Worker"}), OSPlugin::GetTaskNames());
    EXPECT_EQ(4, OSPlugin::GetTaskCount());
    const I32 running = OSPlugin::GetCurrTaskID();
    EXPECT_EQ(RunningId(), U32(running));
    EXPECT_EQ(running, OSPlugin::GetTaskId(OSPlugin::GetTaskName(running)));

    ASSERT_EQ(0, OSPlugin::OnUpdate(0));
    const CPluginTable &t = *Windows().Table(0);
    ASSERT_EQ(QStringLiteral("Id"), t.GetTitle(0));
    ASSERT_EQ(4, t.GetRowCount());
    const int state = t.GetColumnIndex(QStringLiteral("state"));
    ASSERT_GE(state, 0);
    int runningRows = 0;
    for (int r = 0; r < t.GetRowCount(); r++) {
        const QString name = t.GetCellText(r, 1);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(QString::number(OSPlugin::GetTaskId(name)), t.GetCellText(r, 0));
        const QString st = t.GetCellText(r, state);
        EXPECT_TRUE(st == "Ready" || st == "Running" || st == "Delayed") << st.toStdString();
        // The running task's row: the state, the icon, the selection.
        const bool isRunning = t.GetCellText(r, 0).toInt() == running;
        EXPECT_EQ(isRunning, st == "Running");
        EXPECT_EQ(isRunning, !t.Cell(r, 0)->icon.isEmpty());
        if (isRunning) {
            EXPECT_EQ(r, t.GetSelectedRow());
            runningRows++;
        }
        // The idle task never runs while the worker is always ready.
        if (name == "Idle") {
            EXPECT_EQ(QStringLiteral("0"), t.GetCellText(r, t.GetColumnIndex(QStringLiteral("Run Count"))));
        }
    }
    EXPECT_EQ(1, runningRows);
    EXPECT_EQ(CPluginTable::COLUMN_FLOAT, t.GetColumnFlags(0)) << "the identifiers sort as numbers";
}

// Each task that is not running: its saved registers give frame 0 at the PC
// its context was saved with, and the call stack unwinds from there through
// the engine's unwinder to the function the task started in.
TEST_P(RtosPluginTest, AWaitingTaskUnwindsFromItsSavedRegisters)
{
    const I32 running = OSPlugin::GetCurrTaskID();
    const U32 cpuPC = U32(m_t.Dev().GetPC());
    U32 taskAddr = Sym("g_tasks");
    const U32 taskSize = 40;   // struct Task: ten words
    for (int i = 0; i < 4; i++, taskAddr += taskSize) {
        const I32 id = I32(Word(taskAddr + 8));
        const QString name = OSPlugin::GetTaskName(id);
        SCOPED_TRACE(name.toStdString());
        const U64 unwinds = m_t.Unwinds();
        TaskContext::SelectTask(id);
        if (id == running) {
            // The running task's registers are the CPU's own.
            EXPECT_FALSE(TaskContext::IsTaskShown());
            EXPECT_EQ(-1, OSPlugin::GetTaskRegs(id, "Cortex-M", nullptr, nullptr, "PC", 1));
            continue;
        }
        ASSERT_EQ(id, TaskContext::ShownTaskId());
        ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.Unwinds() > unwinds; })) << "no unwind";
        const CCallStack &s = *CCallStack::_GetSingleton();
        ASSERT_GE(s.FrameCount(), 1);
        EXPECT_EQ(SavedPC(taskAddr), U32(s.Frame(0).PC()));
        EXPECT_EQ(SavedPC(taskAddr), U32(m_t.Dev().GetPC())) << "the device shows the task's execution state";
        // Down to the function it started in, where a task's stack ends.
        const QStringList frames = Frames();
        EXPECT_EQ(kEntries.at(name), frames.last()) << frames.join(" < ").toStdString() << "\n"
                                                    << FrameValues::Describe(s).toStdString();
        // A task that waits was switched out inside its wait.
        const U32 state = Word(taskAddr + 12);
        if (state == 2) {
            EXPECT_TRUE(frames.contains(QStringLiteral("TaskDelay"))) << frames.join(" < ").toStdString();
        }
    }
    // Back to the CPU: its own PC again, and the stack from the CPU's registers.
    const U64 unwinds = m_t.Unwinds();
    TaskContext::SwitchContext(TaskContext::CPU_CONTEXT);
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.Unwinds() > unwinds; }));
    EXPECT_EQ(cpuPC, U32(m_t.Dev().GetPC()));
    EXPECT_EQ(cpuPC, U32(CCallStack::_GetSingleton()->Frame(0).PC()));
}

TEST_P(RtosPluginTest, AStepReturnsToTheCpuContext)
{
    U32 taskAddr = Sym("g_tasks") + 40;   // Producer
    if (I32(Word(taskAddr + 8)) == OSPlugin::GetCurrTaskID())
        taskAddr += 40;
    const U64 unwinds = m_t.Unwinds();
    TaskContext::SwitchContext(I32(Word(taskAddr + 8)));
    ASSERT_TRUE(TaskContext::IsTaskShown());
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.Unwinds() > unwinds; }));
    const U64 before = m_t.Unwinds();
    m_t.Rec().Clear();
    ASSERT_EQ(0, m_t.Dev().ScheduleStepInst());
    ASSERT_TRUE(DeviceTest::WaitForLine(m_t.Rec(), "OnDeviceStepped"));
    ASSERT_TRUE(DeviceTest::PumpUntil([&] { return m_t.Unwinds() > before && !CCallStack::_GetSingleton()->IsUnwinding(); }));
    EXPECT_FALSE(TaskContext::IsTaskShown());
    U64 pc = 0;
    ASSERT_EQ(0, VEXLO_PRIV_ReadReg(GetParam().arm ? 15u : 32u, &pc));
    EXPECT_EQ(pc, CCallStack::_GetSingleton()->Frame(0).PC());
}

TEST_P(RtosPluginTest, TimelineAddressesAreTheSwitchFunctions)
{
    OS_HOOK_LIST list {};
    ASSERT_EQ(0, OSPlugin::GetTimelineAddrs(&list, nullptr, nullptr));
    const QList<U32> got(list.aAddr, list.aAddr + list.Count);
    EXPECT_TRUE(got.contains(Sym(GetParam().arm ? "PendSV_Handler" : "TrapEntry")));
    EXPECT_TRUE(got.contains(Sym("SchedulerSwitch")));
    for (U32 a : got)
        EXPECT_EQ(0u, a & 1) << "function starts, without the Thumb bit";
}

// What the plugin asks of the host, with the program's symbols and memory.
struct SymCase {
    const char *symbol, *member;
    int rc;
    bool addrIsOffset;   // with a member: the byte offset in the type
    I32 offset;
    U32 size;
};

TEST_P(RtosPluginTest, HostCallbacksAnswerFromTheProgram)
{
    const OS_HOST_API &h = OSPlugin::HostApi();
    const SymCase cases[] = {
        {"g_tickCount", nullptr, 0, false, 0, 4},
        {"g_tasks", nullptr, 0, false, 0, 160},
        {"Task", "runCount", 0, true, 24, 4},
        {"Task", "next", 0, true, 36, 4},
        {"Task", "nothing", -1, true, 0, 0},
        // Unknown symbols are not found at address 0.
        {"g_noSuchSymbol", nullptr, -1, false, 0, 0},
        {"g_noSuchSymbol", "runCount", -1, true, 0, 0},
    };
    for (const SymCase &c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + "." + (c.member ? c.member : ""));
        I32 addr = 77;
        U32 size = 77;
        EXPECT_EQ(c.rc, h.pfGetSymInfo(c.symbol, c.member, &addr, &size));
        if (c.rc != 0)
            continue;
        EXPECT_EQ(c.addrIsOffset ? U32(c.offset) : Sym(c.symbol), U32(addr));
        EXPECT_EQ(c.size, size);
    }
    const U32 ticks = Word(Sym("g_tickCount"));
    U32 v = 0;
    EXPECT_EQ(4, h.pfReadMem(Sym("g_tickCount"), 4, &v));
    EXPECT_EQ(ticks, v);
    v = 0xFFFFFFFF;
    EXPECT_EQ(-1, h.pfReadMem(0x40000000, 4, &v));
    EXPECT_EQ(0u, v) << "a failed read leaves zeros";
    EXPECT_EQ(-1, h.pfReadMem(Sym("g_tickCount"), 0, &v));
    U64 wide = ~0ull;
    EXPECT_EQ(4, h.pfGetVar("g_tickCount", &wide, sizeof wide));
    EXPECT_EQ(U64(ticks), wide) << "zero-extended into the buffer";
    EXPECT_EQ(4, h.pfGetVar("g_tasks[1].priority", &v, 4));
    EXPECT_EQ(2u, v);
    EXPECT_EQ(-2, h.pfGetVar("1 +", &v, 4));
    EXPECT_EQ(-5, h.pfGetVar("g_tickCount", &v, 0));
    EXPECT_EQ(-5, h.pfGetVar(nullptr, &v, 4));
}

TEST_P(RtosPluginTest, TheOtherWindowsGetTheirData)
{
    for (U32 w = 1; w < 4; w++)
        ASSERT_EQ(0, OSPlugin::OnUpdate(w)) << w;
    const CPluginTable &stacks = *Windows().Table(1);
    ASSERT_EQ(4, stacks.GetRowCount());
    const I32 running = OSPlugin::GetCurrTaskID();
    for (int r = 0; r < 4; r++) {
        const bool isRunning = OSPlugin::GetTaskId(stacks.GetCellText(r, 0)) == running;
        EXPECT_EQ(isRunning, stacks.GetCellText(r, 3) == QStringLiteral("-")) << "saved SP of row " << r;
        EXPECT_EQ(QStringLiteral("1024"), stacks.GetCellText(r, 2));
    }
    const CPluginTable &sched = *Windows().Table(2);
    ASSERT_EQ(4, sched.GetRowCount());
    EXPECT_EQ(QString::number(Word(Sym("g_tickCount"))), sched.GetCellText(0, 1));
    EXPECT_EQ(QString::number(Word(Sym("g_switchCount"))), sched.GetCellText(1, 1));
    EXPECT_EQ(OSPlugin::GetTaskName(running), sched.GetCellText(2, 1));
    const CPluginTable &log = *Windows().Table(3);
    ASSERT_EQ(8, log.GetRowCount()) << "the last eight switches";
    for (int r = 0; r < 8; r++) {
        EXPECT_TRUE(OSPlugin::GetTaskNames().contains(log.GetCellText(r, 1))) << log.GetCellText(r, 1).toStdString();
        EXPECT_NE(log.GetCellText(r, 1), log.GetCellText(r, 2));
        if (r > 0) {
            EXPECT_LE(log.GetCellText(r - 1, 0).toUInt(), log.GetCellText(r, 0).toUInt()) << "oldest first";
        }
    }
    EXPECT_EQ(OSPlugin::GetTaskName(running), log.GetCellText(7, 2)) << "the last switch went to the running task";
}

INSTANTIATE_TEST_SUITE_P(Tasks, RtosPluginTest, testing::ValuesIn(TestSupport::kTasksFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &p) { return std::string(p.param.file); });

} // namespace
