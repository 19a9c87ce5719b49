// The main window's actions and panels follow a real session on the simulated target.
#include "MainWindowFixture.h"

#include "core/Core.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

using namespace TestSupport;

// The notice handler captures nothing, so it reaches the running test's list through this pointer.
// It is null outside SetUp and TearDown.
QStringList *g_notices = nullptr;

// Reduces the state of the debug controls to one line of text, so that a test can wait for a whole
// state and print it when it does not come. Notices of refused commands are collected in
// m_notices.
class MainWindowDebugState : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        g_notices = &m_notices;
        GuiAction::SetNoticeHandler([](const QString &text) { *g_notices << text; });
    }
    void TearDown() override
    {
        // The handler goes before the pointer is cleared: a notice arriving in between would
        // dereference null.
        GuiAction::SetNoticeHandler(nullptr);
        g_notices = nullptr;
        MainWindowFixture::TearDown();
    }
    // What the debug toolbar and the Debug menu offer now: "+" enabled, "-"
    // disabled, "hidden".
    QString Offer(QAction *action) const
    {
        // Visibility is asked first, so a hidden action reads "hidden" whether or not it is
        // enabled.
        if (!action->isVisible())
            return QStringLiteral("hidden");
        return action->isEnabled() ? QStringLiteral("+") : QStringLiteral("-");
    }
    QString DebugOffers() const
    {
        const Ui_MainWindow &f = m_main->form;
        const Ui_ConnectPanel &c = m_main->connectPanel;
        // isHidden() tells whether the button itself was hidden and does not depend on its parents
        // being on screen, as isVisible() would.
        const QString panel = c.buttonConnect->isHidden() ? QStringLiteral("hidden")
                              : c.buttonConnect->isEnabled() ? QStringLiteral("+")
                                                             : QStringLiteral("-");
        return QStringLiteral("connect %1, stop %2, continue %3, halt %4, step %5, reset %6")
            .arg(panel, Offer(f.actionDebugStop), Offer(f.actionDebugContinue), Offer(f.actionDebugHalt),
                 Offer(f.actionDebugStepOver),
                 m_main->resetPanel.buttonReset->isEnabled() ? QStringLiteral("+") : QStringLiteral("-"));
    }
    bool WaitForOffers(const QString &offers)
    {
        // All six fields must match at the same moment, so a half-updated mixture is pumped past
        // and not taken for the new state.
        return PumpUntil([&] { return DebugOffers() == offers; });
    }

    QStringList m_notices;
};

// One session passes through every state in turn, and each stage starts from the state the stage
// before it waited for.
TEST_F(MainWindowDebugState, ActionsFollowConnectRunHaltAndDisconnect)
{
    CDevice &device = m_engine->Device();
    // Without the core support plugin the debug commands are refused.
    (void)CorePlugin::Deinit();
    // Called directly, since no device event has come that would refresh the actions; the offers
    // can then be read without waiting.
    m_main->UpdateActions();
    EXPECT_EQ(QStringLiteral("connect -, stop hidden, continue hidden, halt -, step -, reset -"), DebugOffers());
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_DEBUG_STEP_OVER));
    // An assertion, because last() on an empty list is not allowed.
    ASSERT_FALSE(m_notices.isEmpty());
    EXPECT_TRUE(m_notices.last().contains(QLatin1String("Command disabled"))) << m_notices.last().toStdString();

    const QString error = StartSession(device, kCortexM_O0);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    // Halted at the entry: Continue instead of Halt, Stop instead of the connect panel.
    ASSERT_TRUE(WaitForOffers(QStringLiteral("connect hidden, stop +, continue +, halt hidden, step +, reset +")))
        << DebugOffers().toStdString();
    EXPECT_FALSE(m_main->form.menuConnect->menuAction()->isVisible());
    EXPECT_FALSE(GuiAction::IsEnabled(ACTION_DEBUG_START, false)) << "already connected";
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_DEBUG_RESET, false));
    EXPECT_TRUE(m_main->form.actionViewPC->isVisible());
    EXPECT_FALSE(m_main->form.actionSetDevice->isEnabled()) << "the device cannot change while connected";
    // No breakpoint is set yet; this is the baseline for the check after the next step.
    EXPECT_FALSE(m_main->form.actionBreakClearAll->isEnabled());

    // A breakpoint the device holds can be cleared.
    ASSERT_EQ(0, device.ScheduleSetBreakpoint(U32(device.GetPC()), BP_STATE_ON, 0));
    // The 0 returned above does not show the action's new state, so events are pumped until the
    // action follows.
    ASSERT_TRUE(PumpUntil([&] { return m_main->form.actionBreakClearAll->isEnabled(); }));

    ASSERT_EQ(0, device.ScheduleContinue(GO_USER));
    ASSERT_TRUE(WaitForOffers(QStringLiteral("connect hidden, stop +, continue hidden, halt +, step -, reset +")))
        << DebugOffers().toStdString();

    ASSERT_EQ(0, device.ScheduleHalt());
    ASSERT_TRUE(WaitForOffers(QStringLiteral("connect hidden, stop +, continue +, halt hidden, step +, reset +")))
        << DebugOffers().toStdString();

    ASSERT_EQ(0, device.ScheduleDisconnect());
    // The same as the first state except for "connect +": Halt is shown again but disabled, while
    // Continue stays hidden.
    ASSERT_TRUE(WaitForOffers(QStringLiteral("connect +, stop hidden, continue hidden, halt -, step -, reset -")))
        << DebugOffers().toStdString();
    EXPECT_TRUE(m_main->connectPanel.buttonConnectMenu->isEnabled());
    EXPECT_TRUE(m_main->form.menuConnect->menuAction()->isVisible());
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_DEBUG_START, false));
    EXPECT_FALSE(m_main->form.actionViewPC->isVisible());
    EXPECT_TRUE(m_main->form.actionSetDevice->isEnabled());
}

} // namespace
