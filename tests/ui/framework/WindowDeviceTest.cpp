// Windows driven by the real device engine on the simulated target: texts by state, updates for the current PC only, update modes.
#include "app/Engine.h"
#include "core/Core.h"
#include "device/Device.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"
#include "tests/support/PlaceholderWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using TestSupport::CPcWindow;
using TestSupport::CTestHostWindow;
using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

namespace {

// Global because qInstallMessageHandler takes a plain function pointer, which can't carry state of
// its own. NoticesOfASupersededPCUpdateNoWindow clears the list right before it installs the
// handler, so the list holds just the lines of the part under test.
QStringList g_debugMessages;

// Keeps debug lines and drops the other message types. No previous handler is called on, so while
// this one is installed Qt warnings don't reach the console either.
void CaptureMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg)
        g_debugMessages << text;
}

// Pads to eight lower-case digits, so 0x1a4 becomes 0x000001a4. The label texts and the breakpoint
// notices are compared with this form character by character.
QString Hex(U32 v)
{
    return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
}

// The label of a window's empty-window frame after a paint.
QString FrameText(CWindow *window)
{
    // repaint() paints a shown widget before it returns, so the frame read below belongs to the
    // present state and not to an earlier paint.
    window->repaint();
    const auto *frame = window->findChild<QWidget *>(QStringLiteral("buttonFrame"));
    // isVisible() is also false when a parent is hidden, so an empty result means either that the
    // window shows no frame or that the window itself isn't on screen.
    return frame->isVisible() ? window->findChild<QLabel *>(QStringLiteral("labelEmptyWindow"))->text() : QString();
}

// A host with the engine running, a register-like window with content and a
// placeholder window, both visible.
class WindowDevice : public ::testing::TestWithParam<SampleFirmware> {
protected:
    // Both windows are docked before the host is shown, and the wait for exposure comes last,
    // because which windows get updates depends on their being visible. When the assertion fails,
    // gtest skips the test body and still runs TearDown.
    void SetUp() override
    {
        m_engine = std::make_unique<CEngine>();
        m_host = std::make_unique<CTestHostWindow>();
        m_pc = m_host->AddDocked<CPcWindow>(QStringLiteral("Registers"));
        m_empty = m_host->AddDocked<CPlaceholderWindow>(QStringLiteral("Call Stack"), Qt::LeftDockWidgetArea);
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void TearDown() override
    {
        // The host goes first, so no window outlives the engine it was driven by. From here on
        // m_pc and m_empty point to nothing usable.
        m_host.reset();
        m_engine.reset();
        // Puts Qt's default handler back even when a failed assertion left a test early; otherwise
        // CaptureMessages would stay installed for the tests that follow.
        qInstallMessageHandler(nullptr);
    }
    CDevice &Device() { return m_engine->Device(); }
    // Returns once the entry halt has given m_pc its content, not merely once the connection
    // stands. Tests can then read the PC of a halted core and start from a known update list.
    void StartSession()
    {
        const QString error = TestSupport::StartSession(Device(), GetParam());
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        ASSERT_TRUE(PumpUntil([&] { return !m_pc->IsEmpty(); })) << "the halt at the entry reached the window";
    }
    // Runs a job with the GUI not looking, so its notices wait in the queue.
    void RunUnseen(const std::function<int()> &schedule, int jobType)
    {
        // A schedule call answers 0 when the job is accepted. The wait blocks this thread without
        // turning the event loop, so the notices are delivered in a later PumpUntil. The job type
        // must be that of the scheduled job, as JT_RESET goes with ScheduleReset.
        ASSERT_EQ(0, schedule());
        ASSERT_GE(Device().WaitForJob(jobType, false, -1), 0);
    }
    void StepUnseen() { RunUnseen([&] { return Device().ScheduleStepInst(); }, JT_STEP_INST); }

    std::unique_ptr<CEngine> m_engine;
    std::unique_ptr<CTestHostWindow> m_host;
    // Plain pointers to windows that live in the docks of m_host; they are never deleted here and
    // are valid until TearDown resets the host.
    CPcWindow *m_pc = nullptr;
    CWindow *m_empty = nullptr;
};

} // namespace

// Takes one session through disconnected, halted at the entry, running, halted, stepped and
// disconnected again. The two windows differ in one respect: m_pc gains content while halted and
// m_empty never does, so the frame texts part only in the halted state.
TEST_P(WindowDevice, WindowsShowTheStateTextsAndTheContentOfASession)
{
    EXPECT_EQ(QStringLiteral("No target connection"), FrameText(m_pc));
    EXPECT_EQ(QStringLiteral("No target connection"), FrameText(m_empty));
    StartSession();
    const U32 entry = U32(Device().GetPC());
    EXPECT_EQ(QStringLiteral("PC = ") + Hex(entry), m_pc->Label()->text());
    EXPECT_TRUE(m_pc->Label()->isVisible());
    EXPECT_EQ(QString(), FrameText(m_pc)) << "a window with content shows no frame";
    EXPECT_EQ(QStringLiteral("No data"), FrameText(m_empty)) << "halted, and nothing to show";
    EXPECT_TRUE(m_pc->GetStandardAction(ACTION_WIN_CLEAR)->isVisible());

    ASSERT_EQ(0, Device().ScheduleContinue(GO_USER));
    ASSERT_TRUE(PumpUntil([&] { return m_pc->IsEmpty(); }));
    EXPECT_EQ(QStringLiteral("Program running"), FrameText(m_pc));
    EXPECT_EQ(QStringLiteral("Program running"), FrameText(m_empty));
    EXPECT_FALSE(m_pc->GetStandardAction(ACTION_WIN_CLEAR)->isVisible()) << "nothing to clear while running";

    ASSERT_EQ(0, Device().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([&] { return !m_pc->IsEmpty(); }));
    // Where a running program stops isn't predictable, so the expected value is read from the
    // device instead of being written down.
    const U32 haltPC = U32(Device().GetPC());
    EXPECT_EQ(QStringLiteral("PC = ") + Hex(haltPC), m_pc->Label()->text());
    EXPECT_EQ(haltPC, m_pc->updates.last());

    // The halt has already left updates in the list, so the wait needs the count from before the
    // step to tell a new update from an old one.
    const int updates = m_pc->updates.size();
    ASSERT_EQ(0, Device().ScheduleStepInst());
    ASSERT_TRUE(PumpUntil([&] { return m_pc->updates.size() > updates; }));
    // Had the step left the PC where it was, the two checks below would pass on the values of the
    // halt.
    EXPECT_NE(haltPC, U32(Device().GetPC()));
    EXPECT_EQ(U32(Device().GetPC()), m_pc->updates.last());
    EXPECT_EQ(QStringLiteral("PC = ") + Hex(U32(Device().GetPC())), m_pc->Label()->text());

    // A title that differs from the name is set first; without it the check after the disconnect
    // couldn't tell a restored title from one that was never touched.
    m_pc->SetWindowTitle(QStringLiteral("Registers of the core"));
    const int clears = m_pc->clears;
    ASSERT_EQ(0, Device().ScheduleDisconnect());
    ASSERT_TRUE(PumpUntil([&] { return m_pc->clears > clears; })) << "cleared on disconnect";
    EXPECT_EQ(QStringLiteral("Registers"), m_pc->windowTitle()) << "the title returns to the window's name";
    EXPECT_EQ(QStringLiteral("No target connection"), FrameText(m_pc));
    EXPECT_EQ(QStringLiteral("No target connection"), FrameText(m_empty));
}

TEST_P(WindowDevice, NoticesOfASupersededPCUpdateNoWindow)
{
    StartSession();
    // Drops the update of the entry halt, so the exact list comparison below counts only what the
    // two steps cause.
    m_pc->updates.clear();
    // Two steps done before the GUI looks: the first step's notice carries a
    // PC that is no longer current.
    StepUnseen();
    const U32 first = U32(Device().GetPC());
    StepUnseen();
    const U32 second = U32(Device().GetPC());
    // With equal PCs the first notice would still be current, and the test would prove nothing.
    ASSERT_NE(first, second);
    // Waits for the second PC and not for just any update. If the first step's notice had updated
    // the window, its PC would be in the list as well and the comparison below would fail.
    ASSERT_TRUE(PumpUntil([&] { return m_pc->updates.contains(second); }));
    EXPECT_EQ(QList<U32>{second}, m_pc->updates);

    // A reset overtaken by a step: its notice is dropped with one debug line
    // per window (the engine itself drops what it knows to be stale).
    m_pc->updates.clear();
    g_debugMessages.clear();
    // Installed only now, so that debug lines caused by the two steps above don't enter the count.
    qInstallMessageHandler(CaptureMessages);
    RunUnseen([&] { return Device().ScheduleReset(RM_RESET_HALT); }, JT_RESET);
    const U32 entry = U32(Device().GetPC());
    StepUnseen();
    const U32 stepped = U32(Device().GetPC());
    ASSERT_NE(entry, stepped);
    ASSERT_TRUE(PumpUntil([&] { return m_pc->updates.contains(stepped); }));
    // m_pc has its update, but the other window may still have notices to handle; its debug line
    // must arrive before the capture ends.
    QTest::qWait(20);
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(QList<U32>{stepped}, m_pc->updates) << "no update for the overtaken reset";
    // Two is the number of windows SetUp docks, so another window in the fixture changes this
    // count. The filter text has to match the message letter for letter, spelling included.
    EXPECT_EQ(2, g_debugMessages.filter(QStringLiteral("Not updating window as PC is superseeded")).size())
        << "once per window: " << qPrintable(g_debugMessages.join(QLatin1Char('\n')));
}

TEST_P(WindowDevice, UpdateModesDecideWhichWindowsFollowTheTarget)
{
    // Gets no SetUpdateMode call, so this window shows what the default mode does for a hidden
    // dock.
    auto *closed = m_host->AddDocked<CPcWindow>(QStringLiteral("Local Data"), Qt::LeftDockWidgetArea);
    auto *behind = m_host->AddDocked<CPcWindow>(QStringLiteral("Global Data"));
    auto *always = m_host->AddDocked<CPcWindow>(QStringLiteral("Watched Data"), Qt::BottomDockWidgetArea);
    m_host->tabifyDockWidget(m_pc->GetDock(), behind->GetDock());
    // Tabbing alone doesn't settle which dock lies in front; raising m_pc makes it the current tab
    // and leaves the other one obscured, as asserted below.
    m_pc->GetDock()->raise();
    closed->GetDock()->hide();
    always->GetDock()->hide();
    behind->SetUpdateMode(WIN_UPDATE_IF_OPEN);
    always->SetUpdateMode(WIN_UPDATE_ALWAYS);
    QTest::qWait(20);
    ASSERT_TRUE(m_pc->IsVisible());
    ASSERT_TRUE(behind->IsObscured());
    StartSession();
    // The entry halt may have updated some of the four already; from here each list holds the
    // result of one step.
    for (CPcWindow *w : {m_pc, closed, behind, always})
        w->updates.clear();

    ASSERT_EQ(0, Device().ScheduleStepInst());
    ASSERT_TRUE(PumpUntil([&] { return !m_pc->updates.isEmpty(); }));
    // The wait above ends with m_pc. The extra time gives the other windows their chance, without
    // which an empty list for the closed one would mean little.
    QTest::qWait(20);
    const U32 pc = U32(Device().GetPC());
    EXPECT_EQ(QList<U32>{pc}, m_pc->updates) << "visible";
    // (An empty list compared with == hands memcmp a null pointer in Qt 6.4.)
    EXPECT_TRUE(closed->updates.isEmpty()) << "hidden, updated only while visible";
    EXPECT_EQ(QList<U32>{pc}, behind->updates) << "behind a tab, updated while open";
    EXPECT_EQ(QList<U32>{pc}, always->updates) << "hidden, but updated always";

    // Shown again, the hidden window catches up with the current PC.
    closed->GetDock()->show();
    ASSERT_TRUE(PumpUntil([&] { return !closed->updates.isEmpty(); }));
    EXPECT_EQ(QList<U32>{pc}, closed->updates);
    EXPECT_FALSE(closed->IsEmpty());

    // Hidden, a window that clears on hide empties itself.
    const int clears = closed->clears;
    closed->GetDock()->hide();
    ASSERT_TRUE(PumpUntil([&] { return closed->clears > clears; }));
    EXPECT_TRUE(closed->IsEmpty());
}

// Example with an alignment of 2 and a PC of 0x100: 0x101 falls into the same unit and counts as
// current, while 0x102 and 0xff don't. The second row relies on the PC itself being aligned.
TEST_P(WindowDevice, CurrentPCIsComparedAtTheInstructionAlignment)
{
    StartSession();
    const U32 pc = U32(Device().GetPC());
    const U32 align = Core::InstAlign();
    // With an alignment of 1 the second row would be pc + 0, a repeat of the first.
    ASSERT_GE(align, 2u) << "the core support plugin sets the alignment";
    struct PCCase {
        const char *name;
        U32 pc;
        bool current;
    };
    const PCCase cases[] = {
        {"the PC itself", pc, true},
        {"inside the same aligned unit", pc + align - 1, true},
        {"the next unit", pc + align, false},
        {"the previous unit", pc - 1, false},
        {"the no-PC value is never aligned", 0xFFFFFFFF, false},
    };
    for (const PCCase &c : cases)
        EXPECT_EQ(c.current, CWindow::IsCurrentPC(c.pc)) << c.name;
    EXPECT_EQ(DEBUG_STATE_HALTED, CWindow::GetDebugState());
}

TEST_P(WindowDevice, SingleBreakpointNoticesArriveAsListsOfOne)
{
    StartSession();
    const U32 pc = U32(Device().GetPC());
    ASSERT_EQ(0, Device().ScheduleSetBreakpoint(pc, BP_STATE_ON, BP_TYPE_ANY));
    // The set notice must be in before the clear is scheduled, which fixes the order of the two
    // entries compared at the end.
    ASSERT_TRUE(PumpUntil([&] { return !m_pc->listNotices.isEmpty(); }));
    ASSERT_EQ(0, Device().ScheduleClearBreakpoint(pc));
    ASSERT_TRUE(PumpUntil([&] { return m_pc->listNotices.size() == 2; }));
    EXPECT_EQ((QStringList{"SetBPsDone 1 " + Hex(pc), "ClearBPsDone 1 " + Hex(pc)}), m_pc->listNotices);
}

TEST_P(WindowDevice, WindowsDeletedDuringASessionHearNothingMore)
{
    StartSession();
    auto *closed = m_host->AddDocked<CPcWindow>(QStringLiteral("Local Data"), Qt::BottomDockWidgetArea);
    auto *victim = m_host->AddDocked<CPcWindow>(QStringLiteral("Global Data"), Qt::BottomDockWidgetArea);
    QTest::qWait(20);
    // Deleting the dock deletes the window as its child, so the pointer must not be used after
    // this.
    delete closed->GetDock();  // the window leaves the listeners with its dock
    // The registers window deletes another window while one step notice is
    // being delivered to all of them.
    bool deleted = false;
    // Bounds the life of the connection. The lambda refers to locals of this test, and context is
    // destroyed before them, so a signal sent during TearDown can't reach it.
    QObject context;
    QObject::connect(m_pc, &CWindow::ContentChanged, &context, [&] {
        // ContentChanged comes again with the second step, when victim is already gone; the flag
        // keeps the deletion to one.
        if (!deleted) {
            deleted = true;
            delete victim->GetDock();
        }
    });
    const int updates = m_pc->updates.size();
    ASSERT_EQ(0, Device().ScheduleStepInst());
    ASSERT_TRUE(PumpUntil([&] { return m_pc->updates.size() > updates; }));
    EXPECT_TRUE(deleted);
    ASSERT_EQ(0, Device().ScheduleStepInst());
    // With one update at the start, the first step brings the list to two and this wait asks for a
    // third, so it can't be met by the first step's notice.
    ASSERT_TRUE(PumpUntil([&] { return m_pc->updates.size() > updates + 1; })) << "later notices still arrive";
    // The two windows of the fixture remain, in the order in which SetUp added them.
    EXPECT_EQ((QList<CWindow *>{m_pc, m_empty}), m_host->Windows().GetWindows()) << "the list forgets deleted windows";
}

// Runs each test once per firmware. The lambda makes the file name part of the test name, where
// gtest allows only letters, digits and underscores and wants each name to be unique.
INSTANTIATE_TEST_SUITE_P(Demo, WindowDevice, ::testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O0),
                         [](const ::testing::TestParamInfo<SampleFirmware> &info) { return std::string(info.param.file); });
