// The window list's lookup and the Window commands, run from the windows' own actions and as commands.
#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"
#include "tests/support/PlaceholderWindow.h"

#include "script/GuiAction.h"
#include "tests/support/WindowTestHost.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::CPcWindow;
using TestSupport::CTestHostWindow;

namespace {

// Registers and Watched Data (both with content), Call Stack (a placeholder,
// not modifiable), the last one tabbed behind Registers.
class WindowCommands : public ::testing::Test {
protected:
    // The windows are added in the order the lookup test later expects from the list: Registers,
    // Watched Data, Call Stack. The waits at the end let the host become visible before a test
    // asks what is visible or focused.
    void SetUp() override
    {
        m_registers = m_host.AddDocked<CPcWindow>(QStringLiteral("Registers"));
        m_watch = m_host.AddDocked<CPcWindow>(QStringLiteral("Watched Data"), Qt::LeftDockWidgetArea);
        m_stack = m_host.AddDocked<CPlaceholderWindow>(QStringLiteral("Call Stack"));
        m_host.tabifyDockWidget(m_registers->GetDock(), m_stack->GetDock());
        // Raising Registers after the two docks are tabbed settles which one is in front. The
        // tests rely on Call Stack being hidden behind it, so this must stay after the tabifying.
        m_registers->GetDock()->raise();
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        // Keyboard focus goes only to a widget in the active window, and the close without a name
        // depends on it.
        QApplication::setActiveWindow(&m_host);
        QTest::qWait(20);
    }
    // The result and error text of one command run.
    QString Run(int id, const QVariant &a = QVariant(), const QVariant &b = QVariant())
    {
        // The error text is read only after the command has run. Trimming makes a success without
        // error text read "0" instead of "0 ", while a failure reads like "-1 unknown window".
        GuiAction::Reset(id);
        const qint64 rc = GuiAction::Perform(id, a, b);
        return QStringLiteral("%1 %2").arg(rc).arg(GuiAction::GetError(id)).trimmed();
    }
    // Runs a command that succeeds; the arguments its handler left for the
    // console's echo at the end of the run.
    QStringList EchoedArgs(int id, const QVariant &a = QVariant())
    {
        // Qt calls slots in the order they were connected, so this listener, connected just before
        // the run, reads the arguments after the slots connected earlier have had their turn.
        QStringList left;
        const auto echo = QObject::connect(GuiAction::GetAction(id), &QAction::triggered,
                                           [&left, id] { left = GuiAction::GetArgs(id); });
        EXPECT_EQ(QStringLiteral("0"), Run(id, a));
        // The listener writes to a local variable by reference, and the action can be triggered
        // again after this function returns, so the connection has to end here. The check above
        // does not return on failure, so this line is still reached.
        QObject::disconnect(echo);
        return left;
    }

    CTestHostWindow m_host;
    CPcWindow *m_registers = nullptr;
    CPcWindow *m_watch = nullptr;
    CWindow *m_stack = nullptr;
};

} // namespace

TEST_F(WindowCommands, LookupPrefersVisibleWindowsAndKnowsOldNames)
{
    CWindowList &list = m_host.Windows();
    // List order is the order of adding, and a window behind a tab is listed too.
    EXPECT_EQ((QList<CWindow *>{m_registers, m_watch, m_stack}), list.GetWindows());
    EXPECT_EQ(m_stack, list.GetWindowByName(QStringLiteral("call stack"), false, false)) << "without case";
    EXPECT_EQ(nullptr, list.GetWindowByName(QStringLiteral("call stack"), true, false)) << "behind a tab: not visible";
    // Part of a name is no match: "Stack" does not find "Call Stack".
    EXPECT_EQ(nullptr, list.GetWindowByName(QStringLiteral("Stack"), false, false));

    // Two windows of one name: the visible one first, whatever the order.
    auto *second = m_host.AddDocked<CPcWindow>(QStringLiteral("Call Stack"), Qt::BottomDockWidgetArea);
    QTest::qWait(20);
    // The new window comes after m_stack in the list, so finding it shows that visibility counts
    // before order.
    EXPECT_EQ(second, list.GetWindowByName(QStringLiteral("Call Stack"), false, false));
    second->GetDock()->hide();
    QTest::qWait(20);
    EXPECT_EQ(m_stack, list.GetWindowByName(QStringLiteral("Call Stack"), false, false)) << "both hidden: list order";

    auto *dataBreakpoints = m_host.AddDocked<CPcWindow>(QStringLiteral("Breakpoints on Data"));
    // The last argument admits old names: "Data Breakpoints" leads to the window now called
    // "Breakpoints on Data" only when it is true.
    EXPECT_EQ(dataBreakpoints, list.GetWindowByName(QStringLiteral("Data Breakpoints"), false, true));
    EXPECT_EQ(nullptr, list.GetWindowByName(QStringLiteral("Data Breakpoints"), false, false));
    EXPECT_EQ(nullptr, list.GetWindowByName(QStringLiteral("data breakpoints"), false, true)) << "old names keep their case";
}

TEST_F(WindowCommands, CommandsAddressWindowsByNameAndReportWhatFails)
{
    struct CommandCase {
        const char *name;
        int id;
        QVariant a, b;
        const char *outcome;  // result and error text
    };
    // The cases share one set of windows and run in order, so their effects add up. Call Stack,
    // hidden behind its tab, is still found by the clear command, which then refuses it with
    // "invalid parameter"; the close command does not find it at all.
    const CommandCase cases[] = {
        {"show an unknown window", ACTION_WINDOW_SHOW, "Memory Usage", {}, "-1 unknown window"},
        {"clear a window that cannot be modified", ACTION_WINDOW_CLEAR, "Call Stack", {}, "-1 invalid parameter"},
        {"clear an unknown window", ACTION_WINDOW_CLEAR, "Nowhere", {}, "-1 unknown window"},
        {"clear", ACTION_WINDOW_CLEAR, "watched data", {}, "0"},
        {"format by constant", ACTION_WINDOW_SET_DISPLAY_FORMAT, "Watched Data", "DISPLAY_FORMAT_HEX", "0"},
        {"format by display text", ACTION_WINDOW_SET_DISPLAY_FORMAT, "Watched Data", "Decimal", "0"},
        {"format by number", ACTION_WINDOW_SET_DISPLAY_FORMAT, "Watched Data", "2", "0"},
        {"no such format", ACTION_WINDOW_SET_DISPLAY_FORMAT, "Watched Data", "7", "-1 invalid parameter: 7"},
        {"format of an unknown window", ACTION_WINDOW_SET_DISPLAY_FORMAT, "Memory Usage", "16",
         "-1 unknown window: \"Memory Usage\""},
        {"too few arguments", ACTION_WINDOW_SET_DISPLAY_FORMAT, "Watched Data", {}, "-1 wrong parameter count"},
        {"close a window behind a tab", ACTION_WINDOW_CLOSE, "Call Stack", {}, "-1 unknown window"},
    };
    for (const CommandCase &c : cases)
        EXPECT_EQ(QLatin1String(c.outcome), Run(c.id, c.a, c.b)) << c.name;
    // Of the three clear cases only "watched data" succeeds, so the count is one.
    EXPECT_EQ(1, m_watch->clears);
    // Formats go from hex to decimal to "2", which is binary. The refused "7", the unknown window
    // and the call without a format leave that value alone.
    EXPECT_EQ(DISPLAY_FORMAT_BINARY, m_watch->GetDisplayFormat()) << "the last valid format";

    // Show raises a window behind a tab and echoes its own name.
    EXPECT_EQ(QStringList{"Call Stack"}, EchoedArgs(ACTION_WINDOW_SHOW, QStringLiteral("CALL STACK")));
    QTest::qWait(20);
    EXPECT_TRUE(m_stack->IsVisible());
    EXPECT_TRUE(m_registers->IsObscured());

    // Close without a name closes the focused window.
    m_watch->SetContent(true);
    m_watch->Label()->setFocusPolicy(Qt::StrongFocus);
    m_watch->Label()->setFocus();
    QTest::qWait(20);
    // The test stops here if the focus is elsewhere, because the close below would then act on
    // another window or none.
    ASSERT_EQ(m_watch, m_host.Windows().GetFocusedWindow());
    EXPECT_EQ(QStringList{"Watched Data"}, EchoedArgs(ACTION_WINDOW_CLOSE));
    EXPECT_TRUE(m_watch->GetDock()->isHidden());
    // The window is hidden by now, so closing it by name fails, while the show command after it
    // still finds it.
    EXPECT_EQ(QStringLiteral("-1 unknown window"), Run(ACTION_WINDOW_CLOSE, QStringLiteral("Watched Data")))
        << "only visible windows are closed by name";
    EXPECT_EQ(QStringLiteral("0"), Run(ACTION_WINDOW_SHOW, QStringLiteral("Watched Data")));
    EXPECT_FALSE(m_watch->GetDock()->isHidden());

    // A floating window docks again as it closes.
    m_watch->GetDock()->setFloating(true);
    EXPECT_EQ(QStringLiteral("0"), Run(ACTION_WINDOW_CLOSE, QStringLiteral("Watched Data")));
    EXPECT_FALSE(m_watch->GetDock()->isFloating());
    EXPECT_TRUE(m_watch->GetDock()->isHidden());
}

// Triggering a window's action runs the matching command synchronously: the event list is compared
// right after the trigger, with no event processing between. The effect must fall between
// ActionTriggered and ActionPerformed.
TEST_F(WindowCommands, WindowActionsRunTheirCommandsBetweenTheirSignals)
{
    // Content is set before the recorders are connected, so nothing this call emits ends up in the
    // events.
    m_registers->SetContent(true);
    QStringList events;
    QObject context;  // the recordings end with the test, before the windows do
    QObject::connect(m_registers, &CWindow::ActionTriggered, &context, [&](QAction *a) { events << "triggered " + a->objectName(); });
    QObject::connect(m_registers, &CWindow::ActionPerformed, &context, [&](QAction *a) { events << "performed " + a->objectName(); });
    // What runs inside a command shows the command's arguments, still attached.
    const auto during = [](int id) { return GuiAction::GetCommandName(id) + " " + GuiAction::GetArgs(id).join(QLatin1Char(',')); };
    // For hex this records "format 16 in Window.SetDisplayFormat Registers,DISPLAY_FORMAT_HEX":
    // the signal carries the number, the command's arguments the window's name and the constant's
    // name.
    QObject::connect(m_registers, &CWindow::DisplayFormatChanged, &context, [&](int f) {
        events << QStringLiteral("format %1 in ").arg(f) + during(ACTION_WINDOW_SET_DISPLAY_FORMAT);
    });
    QObject::connect(m_registers, &CWindow::ContentChanged, &context, [&] { events << "content changed in " + during(ACTION_WINDOW_CLEAR); });

    m_registers->GetStandardAction(ACTION_WIN_SET_DISPLAY_FORMAT_HEX)->trigger();
    EXPECT_EQ((QStringList{"triggered actionWinSetDisplayFormatHex",
                           "format 16 in Window.SetDisplayFormat Registers,DISPLAY_FORMAT_HEX",
                           "performed actionWinSetDisplayFormatHex"}),
              events);
    EXPECT_EQ(DISPLAY_FORMAT_HEX, m_registers->GetDisplayFormat());
    EXPECT_TRUE(m_registers->GetStandardAction(ACTION_WIN_SET_DISPLAY_FORMAT_HEX)->isChecked());

    // Emptied so that the second comparison holds the events of the clear alone.
    events.clear();
    m_registers->GetStandardAction(ACTION_WIN_CLEAR)->trigger();
    EXPECT_EQ((QStringList{"triggered actionWinClear", "content changed in Window.Clear Registers", "performed actionWinClear"}),
              events);
    EXPECT_EQ(1, m_registers->clears);
    EXPECT_TRUE(m_host.clearQuestions.isEmpty()) << "no question without the confirm flag";
}

TEST_F(WindowCommands, ConfirmedClearAsksFirstAndANoKeepsTheContent)
{
    m_watch->SetContent(true);
    m_watch->SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    QAction *clear = m_watch->GetStandardAction(ACTION_WIN_CLEAR);
    // Counting runs of the command separately from the window's clears shows that a refusal stops
    // the action before any command starts, not inside it.
    int commands = 0;
    // The command's action can outlive this test, so the connection is tied to a local object.
    // Declared after the counter, it is destroyed first, and the lambda never writes to a dead
    // variable.
    QObject context;
    QObject::connect(GuiAction::GetAction(ACTION_WINDOW_CLEAR), &QAction::triggered, &context, [&] { ++commands; });

    m_host.clearAnswer = 0;
    clear->trigger();
    EXPECT_EQ(QStringList{"&Clear"}, m_host.clearQuestions);
    EXPECT_EQ(0, commands) << "no command after No";
    EXPECT_EQ(0, m_watch->clears);
    EXPECT_FALSE(m_watch->IsEmpty());

    m_host.clearAnswer = 2;  // Escape
    clear->trigger();
    EXPECT_EQ(0, commands);

    // Of the answers 0, 2 and 1 only 1 lets the clear go on, so after three triggers both counts
    // stand at one.
    m_host.clearAnswer = 1;
    clear->trigger();
    EXPECT_EQ(1, commands);
    EXPECT_EQ(1, m_watch->clears);
    EXPECT_TRUE(m_watch->IsEmpty());

    // A window outside any host cannot ask, so it never clears.
    CPcWindow loose(nullptr);
    loose.SetContent(true);
    loose.SetFlag(WINDOW_FLAG_CONFIRM_CLEAR, true);
    loose.GetStandardAction(ACTION_WIN_CLEAR)->trigger();
    EXPECT_EQ(0, loose.clears);
}
