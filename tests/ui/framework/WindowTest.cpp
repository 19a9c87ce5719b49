// The window base on its own: state and signals, standard actions and their bracketing, lookups, scrolling, drops, child events.
#include "ui/framework/DockWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/Window.h"
#include "ui/framework/WindowForm.h"

#include "core/CallStack.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "tests/support/WindowTestHost.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using TestSupport::CPcWindow;
using TestSupport::CTestHostWindow;

namespace {

// Opens the protected hooks of the base and records what reached them.
class CProbeWindow : public CWindow {
public:
    explicit CProbeWindow(QWidget *parent = nullptr, const QString &name = QStringLiteral("Probe"))
        : CWindow(parent, name)
    {
    }
    using CWindow::AddDisplayFormatMenu;
    using CWindow::ConnectSignals;
    using CWindow::UpdateActions;

    // One log for all the hooks, in the order of the calls. Setup and paint entries can come
    // between others, so tests filter by the first word or look at the head of the list.
    QStringList calls;
    // What OnPaint answers. With true, the event filter ends the event there and the child doesn't
    // get it.
    bool paintResult = false;

protected:
    // Logs the numeric id together with the action's object name, so a mix-up between the two
    // shows in the comparison.
    void SetupStandardAction(int id, QAction *action) override
    {
        calls << QStringLiteral("Setup %1 %2").arg(id).arg(action->objectName());
    }
    bool OnPaint(QWidget *widget) override
    {
        // The hook can be called without a widget, which is logged as "null" instead of being
        // dereferenced.
        calls << QStringLiteral("Paint %1").arg(widget ? widget->objectName() : QStringLiteral("null"));
        return paintResult;
    }
    void OnTooltipRequested(QPoint pos) override { calls << QStringLiteral("Tooltip %1,%2").arg(pos.x()).arg(pos.y()); }
    void OnContextMenuRequested(QPoint pos) override { calls << QStringLiteral("Menu %1,%2").arg(pos.x()).arg(pos.y()); }
    // Receives the frame index whether the evaluation succeeded or failed; the log doesn't tell
    // the two apart.
    void OnCallFrameEvaluated(int index) override { calls << QStringLiteral("Frame %1").arg(index); }
    void OnCallStackUnwinded() override { calls << QStringLiteral("Unwound"); }
};

} // namespace

TEST(Window, StartsAsAPlainChildWithItsFormAndBaseState)
{
    CDockWindow dock(nullptr);
    dock.setObjectName(QStringLiteral("Call Stack"));
    // The window's own name differs from the dock's on purpose, so the checks below show which of
    // the two is used.
    CProbeWindow window(&dock, QStringLiteral("CallStackWindow"));
    EXPECT_EQ(WINDOW_FLAGS_DEFAULT, window.GetFlags());
    // 0x0C is two bits. StateSignalsFollowTheirOwnRules shows them to be clear on hide and clear
    // on disconnect: switching the first off leaves exactly the second.
    EXPECT_EQ(0x0Cu, window.GetFlags());
    EXPECT_EQ(DISPLAY_FORMAT_AUTO, window.GetDisplayFormat());
    EXPECT_EQ(Qt::Widget, window.windowType());
    EXPECT_EQ(Qt::StrongFocus, window.focusPolicy());
    EXPECT_EQ(&dock, window.GetDock());
    EXPECT_EQ(QStringLiteral("Call Stack"), window.GetName()) << "the dock's object name, not the window's";
    EXPECT_EQ(QStringLiteral("Call Stack"), window.GetDisplayName());
    EXPECT_EQ(QStringLiteral("Call Stack"), window.GetClearAllPostfix());
    EXPECT_TRUE(window.IsEnabled());
    EXPECT_FALSE(window.IsActive());
    EXPECT_FALSE(window.HasFocus());

    CProbeWindow loose;
    EXPECT_EQ(QStringLiteral("Probe"), loose.GetName()) << "without a parent its own name";
    EXPECT_EQ(nullptr, loose.GetDock());

    // The form: seven actions bound to their records, added to the window so
    // their shortcuts work inside it, and the hidden frame.
    struct ActionRow {
        int id;
        const char *name;
        const char *shortcut;
        bool checkable;
    };
    const ActionRow rows[] = {
        {ACTION_WIN_ADD, "actionWinAdd", "Alt++", false},
        {ACTION_WIN_CLEAR, "actionWinClear", "Alt+Del", false},
        {ACTION_WIN_SET_DISPLAY_FORMAT_AUTO, "actionWinSetDisplayFormatAuto", "Alt+1", true},
        {ACTION_WIN_SET_DISPLAY_FORMAT_BINARY, "actionWinSetDisplayFormatBinary", "Alt+4", true},
        {ACTION_WIN_SET_DISPLAY_FORMAT_CHAR, "actionWinSetDisplayFormatChar", "Alt+5", true},
        {ACTION_WIN_SET_DISPLAY_FORMAT_DEC, "actionWinSetDisplayFormatDec", "Alt+3", true},
        {ACTION_WIN_SET_DISPLAY_FORMAT_HEX, "actionWinSetDisplayFormatHex", "Alt+2", true},
    };
    for (const ActionRow &row : rows) {
        SCOPED_TRACE(row.name);
        QAction *action = window.GetStandardAction(row.id);
        ASSERT_NE(nullptr, action);
        EXPECT_EQ(QLatin1String(row.name), action->objectName());
        EXPECT_EQ(QLatin1String(row.shortcut), action->shortcut().toString(QKeySequence::PortableText));
        // The tooltip repeats the shortcut, so the one for the clear action has to end in "
        // (Alt+Del)". A shortcut changed in one place only fails here.
        EXPECT_TRUE(action->toolTip().endsWith(QStringLiteral(" (%1)").arg(QLatin1String(row.shortcut))));
        // This context limits a shortcut to the window and its children. With a context as wide as
        // the main window, the same keys in several docked windows would be ambiguous to Qt.
        EXPECT_EQ(Qt::WidgetWithChildrenShortcut, action->shortcutContext());
        EXPECT_EQ(row.checkable, action->isCheckable());
        EXPECT_TRUE(window.actions().contains(action));
    }
    // A different id from ACTION_WIN_CLEAR despite the similar name. An id that isn't among the
    // window's standard actions gives null.
    EXPECT_EQ(nullptr, window.GetStandardAction(ACTION_WINDOW_CLEAR));
    EXPECT_TRUE(window.GetStandardAction(ACTION_WIN_SET_DISPLAY_FORMAT_AUTO)->isChecked());
    // isHidden() and not isVisible(): this window is never shown, so isVisible() would be false
    // whatever the form did.
    EXPECT_TRUE(window.findChild<QFrame *>(QStringLiteral("buttonFrame"))->isHidden());
}

TEST(Window, CallStackResultsReachEveryWindow)
{
    CProbeWindow a, b;
    // The signals are sent by hand from the one shared call stack object, so no target is needed
    // and both windows must have connected to it on their own.
    CCallStack *stack = CCallStack::_GetSingleton();
    emit stack->EvalFrameDone(2);
    emit stack->EvalFrameFailed(5);
    emit stack->UnwindComplete();
    // The failed frame 5 arrives at the same hook as the finished frame 2, and the order of the
    // signals is kept.
    for (CProbeWindow *w : {&a, &b})
        EXPECT_EQ((QStringList{"Frame 2", "Frame 5", "Unwound"}), w->calls.filter(QRegularExpression("^(Frame|Unwound)")));
}

TEST(Window, StateSignalsFollowTheirOwnRules)
{
    CProbeWindow window;
    QSignalSpy state(&window, &CWindow::StateChanged);
    QSignalSpy activation(&window, &CWindow::ActivationChanged);
    QSignalSpy flag(&window, &CWindow::FlagChanged);

    // A window starts enabled, so this repeats the present state. SetActive follows the same rule
    // below: two equal calls give one signal.
    window.SetEnabled(true);
    EXPECT_EQ(0, state.count()) << "no change, no signal";
    window.SetEnabled(false);
    window.SetEnabled(false);
    EXPECT_EQ(1, state.count());
    EXPECT_FALSE(window.IsEnabled());
    window.SetActive(true);
    window.SetActive(true);
    EXPECT_EQ(1, activation.count());
    EXPECT_TRUE(window.IsActive());

    window.SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, true);
    EXPECT_EQ(1, flag.count()) << "a set flag is announced even when it was set already";
    window.SetFlag(WINDOW_FLAG_CLEAR_ON_HIDE, false);
    EXPECT_EQ(WINDOW_FLAG_CLEAR_ON_DISCONNECT, window.GetFlags());
    // Clear on hide was switched off just above, so one bit of this mask is set and one isn't, and
    // the answer is still yes.
    EXPECT_TRUE(window.TestFlag(WINDOW_FLAG_CLEAR_ON_HIDE | WINDOW_FLAG_CLEAR_ON_DISCONNECT)) << "any bit of the mask";
    EXPECT_FALSE(window.TestFlag(WINDOW_FLAG_CLEAR_ON_HIDE));
    EXPECT_FALSE(window.IsContentsModifiable());
    window.SetFlag(WINDOW_FLAG_MODIFIABLE, true);
    EXPECT_TRUE(window.IsContentsModifiable());
    // Three calls of SetFlag, three signals: clear on hide set again, clear on hide removed,
    // modifiable set.
    EXPECT_EQ(3, flag.count());
    EXPECT_EQ(-1, window.PerformAction(ACTION_WINDOW_CLEAR, QStringLiteral("Probe")));
}

TEST(Window, DisplayFormatIsStoredOnlyThroughItsSignal)
{
    CProbeWindow window;
    window.SetDisplayFormat(DISPLAY_FORMAT_DEC);
    EXPECT_EQ(DISPLAY_FORMAT_DEC, window.GetDisplayFormat());
    // Counts through the ids from automatic to hexadecimal, so these must stay consecutive: an id
    // that isn't a standard action would give a null pointer here. Exactly one of the formats may
    // be checked.
    for (int id = ACTION_WIN_SET_DISPLAY_FORMAT_AUTO; id <= ACTION_WIN_SET_DISPLAY_FORMAT_HEX; ++id)
        EXPECT_EQ(id == ACTION_WIN_SET_DISPLAY_FORMAT_DEC, window.GetStandardAction(id)->isChecked()) << id;

    // Cuts the window's connection to its own signal. SetDisplayFormat only emits, and the
    // receiving end stores the value, so the spy still counts one signal while the format stays
    // decimal.
    QObject::disconnect(&window, &CWindow::DisplayFormatChanged, &window, nullptr);
    QSignalSpy changed(&window, &CWindow::DisplayFormatChanged);
    window.SetDisplayFormat(DISPLAY_FORMAT_HEX);
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(DISPLAY_FORMAT_DEC, window.GetDisplayFormat()) << "nothing stores a value the signal did not carry home";

    struct NameCase {
        int format;
        const char *name;
    };
    // The format codes are not consecutive, and 7 belongs to none of them: its name is empty, and
    // the reverse lookup is left out for that row.
    const NameCase names[] = {{0, "DISPLAY_FORMAT_AUTO"}, {2, "DISPLAY_FORMAT_BINARY"}, {8, "DISPLAY_FORMAT_CHAR"},
                              {10, "DISPLAY_FORMAT_DEC"}, {16, "DISPLAY_FORMAT_HEX"}, {7, ""}};
    for (const NameCase &c : names) {
        EXPECT_EQ(QLatin1String(c.name), CWindow::GetDisplayFormatName(c.format));
        if (*c.name) {
            EXPECT_EQ(c.format, CWindow::GetDisplayFormatByName(QLatin1String(c.name)));
        }
    }
    // The name must match in case. The answer is -1 and not 0, because 0 is the code of the
    // automatic format.
    EXPECT_EQ(-1, CWindow::GetDisplayFormatByName(QStringLiteral("display_format_hex")));
}

TEST(Window, EmptyWindowTextsFollowTheDebugState)
{
    CProbeWindow window;
    struct TextCase {
        int state;
        const char *text;
    };
    // Only running and disconnected have texts of their own. "No data" serves for halted and also
    // for the values 0 and 7, so it is the fallback.
    const TextCase cases[] = {
        {DEBUG_STATE_RUNNING, "Program running"},
        {DEBUG_STATE_HALTED, "No data"},
        {DEBUG_STATE_DISCONNECTED, "No target connection"},
        {0, "No data"},
        {7, "No data"},
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(QLatin1String(c.text), window.GetEmptyWindowText(DEBUG_STATES(c.state))) << c.state;
        // The base offers no button in any of these states; a window that wants one overrides the
        // method, as CEditWindow does in the placement tests.
        EXPECT_EQ(QString(), window.GetEmptyWindowButtonText(DEBUG_STATES(c.state)));
    }
}

TEST(Window, ConnectActionBracketsTheHandler)
{
    CProbeWindow window;
    QStringList order;
    QObject::connect(&window, &CWindow::ActionTriggered, [&](QAction *a) { order << "triggered " + a->objectName(); });
    QObject::connect(&window, &CWindow::ActionPerformed, [&](QAction *a) { order << "performed " + a->objectName(); });
    auto *action = new QAction(&window);
    action->setObjectName(QStringLiteral("actionProbe"));
    // QAction has both a slot to call and a signal that reports the call, which saves a handler
    // class with its own slot.
    auto *handler = new QAction(&window);  // a receiver whose slot logs the handler's run
    QObject::connect(handler, &QAction::triggered, [&] { order << QStringLiteral("handler"); });

    ASSERT_TRUE(window.ConnectAction(action, handler, &QAction::trigger));
    action->trigger();
    // The connections run inside trigger(), so the order is complete when it returns.
    // ActionTriggered comes before the handler and ActionPerformed after it, so listeners can
    // prepare and follow up around the work.
    EXPECT_EQ((QStringList{"triggered actionProbe", "handler", "performed actionProbe"}), order);
}

TEST(Window, ClearActionFollowsTheContent)
{
    CTestHostWindow host;
    auto *window = host.AddDocked<CPcWindow>(QStringLiteral("Registers"));
    QAction *clear = window->GetStandardAction(ACTION_WIN_CLEAR);
    // The record's QAction is the window's own (the last window linked).
    ASSERT_EQ(clear, GuiAction::GetAction(ACTION_WIN_CLEAR));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(GuiAction::IsEnabled(ACTION_WIN_CLEAR, false)) << "not marked for commands";
    // The action follows at once, without a turn of the event loop; it is shown and enabled
    // together.
    window->SetContent(true);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_WIN_CLEAR, false));
    window->Clear();
    EXPECT_FALSE(clear->isVisible());
}

TEST(Window, DisplayFormatMenuListsTheFormatsInMenuOrder)
{
    CProbeWindow window;
    // A null menu has to be accepted without effect.
    window.AddDisplayFormatMenu(QPoint(), nullptr);  // nothing to add to
    CPopupMenu menu{QPoint()};
    window.AddDisplayFormatMenu(QPoint(5, 5), &menu);
    ASSERT_EQ(1, menu.actions().size());
    QMenu *sub = menu.actions().first()->menu();
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(QStringLiteral("Display &All As"), sub->title());
    QStringList texts;
    for (QAction *a : sub->actions())
        texts << a->text();
    // The order is that of the shortcuts Alt+1 to Alt+5 and not that of the action ids, where
    // binary follows automatic.
    EXPECT_EQ((QStringList{"&Auto", "&Hexadecimal", "&Decimal", "&Binary", "&Character"}), texts);
}

TEST(Window, ShowLiftsSizeConstraintsAndSetsUpTheAddAndClearActions)
{
    CProbeWindow window;
    // A fixed size sets both the minimum and the maximum to 120 x 80. Showing the window must
    // reset both to Qt's defaults, or the dock around it couldn't be resized freely.
    window.setFixedSize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(QSize(0, 0), window.minimumSize());
    EXPECT_EQ(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), window.maximumSize());
    // 334 and 335 are the numeric ids of the add and clear actions, so renumbering the ids breaks
    // this line. Only the first two entries are compared, since showing the window may log more.
    EXPECT_EQ((QStringList{"Setup 334 actionWinAdd", "Setup 335 actionWinClear"}), window.calls.mid(0, 2));
}

TEST(Window, OldWindowNamesFindTheirCurrentNamesWithCase)
{
    struct AliasCase {
        const char *name;
        QStringList current;
    };
    // Each old name maps to a list of current ones. "Memory" is found and "memory" is not, and a
    // name that is still in use, such as "Registers", gives an empty list instead of itself.
    const AliasCase cases[] = {
        {"Threads", {"Tasks"}},
        {"Memory", {"Memory Content"}},
        {"Data Breakpoints", {"Breakpoints on Data"}},
        {"Vexlo Web Control", {"Vexlo Control Panel"}},
        {"memory", {}},
        {"Registers", {}},
        {"", {}},
    };
    for (const AliasCase &c : cases)
        EXPECT_EQ(c.current, CWindow::GetWindowNameAliases(QLatin1String(c.name))) << c.name;
}

TEST(Window, LookupFindsTheWindowAroundAndInsideAWidget)
{
    CDockWindow dock(nullptr);
    // Builds dock, outer, inner and label, each the child of the one before. The dock is on the
    // stack and deletes the rest with it.
    auto *outer = new CProbeWindow(&dock, QStringLiteral("Outer"));
    dock.setWidget(outer);
    auto *inner = new CProbeWindow(outer, QStringLiteral("Inner"));
    auto *label = new QLabel(inner);
    EXPECT_EQ(nullptr, CWindow::GetContainingWindow(nullptr));
    EXPECT_EQ(nullptr, CWindow::GetChildWindow(nullptr));
    // The search goes up through the parents and stops at the first window, so the label finds
    // inner and not outer.
    EXPECT_EQ(inner, CWindow::GetContainingWindow(label));
    EXPECT_EQ(inner, CWindow::GetContainingWindow(inner)) << "a window contains itself";
    // The dock lies above both windows and is none itself, so the way up ends without a result.
    EXPECT_EQ(nullptr, CWindow::GetContainingWindow(&dock));
    EXPECT_EQ(outer, CWindow::GetChildWindow(&dock));
    // The search down starts below the given widget: asked about outer it answers inner, although
    // the search upwards counts a window as its own container.
    EXPECT_EQ(inner, CWindow::GetChildWindow(outer));
    EXPECT_EQ(nullptr, CWindow::GetChildWindow(label));
    EXPECT_EQ(&dock, inner->GetDock()) << "the nearest dock among the parents";
}

TEST(Window, ScrollingActsOnOneOrTwoScrollBarsOnly)
{
    struct ScrollCase {
        const char *name;
        int bars;  // 0 none, 1 vertical, 2 vertical and horizontal, 3 one more
        bool moves;
    };
    const ScrollCase cases[] = {
        {"no scroll bar", 0, false},
        {"one vertical bar", 1, true},
        {"a pair of bars", 2, true},
        {"three bars: which to move is unclear", 3, false},
    };
    // The calls build on each other. With two bars the vertical one goes 500, 0, 1000, 900 and
    // then stays, while the horizontal one goes from 500 to 470, then to 1000 and to 0. With three
    // bars each stays at 500 throughout.
    for (const ScrollCase &c : cases) {
        SCOPED_TRACE(c.name);
        CProbeWindow window;
        QList<QScrollBar *> bars;
        for (int i = 0; i < c.bars; ++i) {
            // Only the second bar is horizontal, so the case with three bars has two vertical ones
            // and leaves open which of them is meant.
            auto *bar = new QScrollBar(i == 1 ? Qt::Horizontal : Qt::Vertical, &window);
            bar->setRange(0, 1000);
            bar->setValue(500);
            bars << bar;
        }
        QScrollBar *vertical = c.bars ? bars[0] : nullptr;
        QScrollBar *horizontal = c.bars >= 2 ? bars[1] : nullptr;
        window.ScrollToTop();
        if (vertical) {
            EXPECT_EQ(c.moves ? 0 : 500, vertical->value());
        }
        window.ScrollToBottom();
        if (vertical) {
            EXPECT_EQ(c.moves ? 1000 : 500, vertical->value());
        }
        // The vertical bar stands at its maximum of 1000 here, so a step of -100 gives 900; the
        // horizontal one still stands at 500 and goes to 470.
        window.ScrollBy(-30, -100);
        if (vertical) {
            EXPECT_EQ(c.moves ? 900 : 500, vertical->value());
        }
        if (horizontal) {
            EXPECT_EQ(c.moves ? 470 : 500, horizontal->value());
        }
        // Runs to the end of the range, 1000, wherever the bar stood before.
        window.ScrollToRight();
        if (horizontal) {
            EXPECT_EQ(c.moves ? 1000 : 500, horizontal->value()) << "clamped to the range";
        }
        if (vertical) {
            EXPECT_EQ(c.moves ? 900 : 500, vertical->value()) << "horizontal steps leave the vertical bar";
        }
        window.ScrollToLeft();
        if (horizontal) {
            EXPECT_EQ(c.moves ? 0 : 500, horizontal->value());
        }
    }
}

TEST(Window, DropsOfPlainTextAreAcceptedOnlyWhenTheWindowTakesDrops)
{
    struct DropCase {
        const char *name;
        bool acceptFlag;
        const char *format;
        bool accepted;
    };
    const DropCase cases[] = {
        {"plain text, drops on", true, "text/plain", true},
        {"plain text, drops off", false, "text/plain", false},
        {"other data, drops on", true, "application/x-qabstractitemmodeldatalist", false},
    };
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.name);
        CProbeWindow window;
        window.SetFlag(WINDOW_FLAG_ACCEPT_DROPS, c.acceptFlag);
        // The flag is passed on to Qt's own property, without which Qt wouldn't deliver real drags
        // to the window at all.
        EXPECT_EQ(c.acceptFlag, window.acceptDrops());
        QMimeData data;
        data.setData(QLatin1String(c.format), QByteArray("counter"));
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared beforehand, so that an accepted event after the call can only be the window's
        // doing.
        event.ignore();
        // Delivers the event before it returns, so the answer can be read on the next line.
        QCoreApplication::sendEvent(&window, &event);
        EXPECT_EQ(c.accepted, event.isAccepted());
    }
    CProbeWindow window;
    window.SetFlag(WINDOW_FLAG_ACCEPT_DROPS | WINDOW_FLAG_MODIFIABLE, true);
    EXPECT_FALSE(window.acceptDrops()) << "only the drop flag alone switches drops";
}

TEST(Window, SizeFollowsTheDockAndResizesAreAnnounced)
{
    CProbeWindow loose;
    // Without a dock there is no stored size to take over, and the hint falls back to 300 x 300.
    EXPECT_EQ(QSize(300, 300), loose.sizeHint());
    CDockWindow dock(nullptr);
    dock.setObjectName(QStringLiteral("Registers"));
    CProbeWindow window(&dock);
    // The dock reads w and h out of its state text, and the window passes them on as its size hint
    // of 250 x 410.
    ASSERT_TRUE(dock.SetStateText(QStringLiteral("OpenWindow=\"Registers\", w=250, h=410")));
    EXPECT_EQ(QSize(250, 410), window.sizeHint());
    QSignalSpy size(&loose, &CWindow::SizeChanged);
    loose.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&loose));
    loose.resize(222, 111);
    // Showing the window can announce sizes of its own, so the wait is for the last signal to
    // carry 222 and 111 and not for the first signal to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !size.isEmpty() && size.last() == QList<QVariant>({222, 111}); }, 1000));
}

TEST(Window, ChildEventsReachTheirHooks)
{
    CProbeWindow window;
    auto *child = new QLabel(&window);
    child->setObjectName(QStringLiteral("child"));
    child->installEventFilter(&window);

    // The filter is called directly, so its return value can be checked: false lets the event go
    // on to the child, true ends it.
    QPaintEvent paint(QRect(0, 0, 5, 5));
    EXPECT_FALSE(window.eventFilter(child, &paint));
    window.paintResult = true;
    EXPECT_TRUE(window.eventFilter(child, &paint)) << "the window painted it: the event stops";
    QHelpEvent tip(QEvent::ToolTip, QPoint(3, 4), QPoint(103, 104));
    EXPECT_FALSE(window.eventFilter(child, &tip));
    // Tooltips are switched on so that one is really up before the press; the assertion on its
    // position below confirms this.
    SysVar::SetValue(&SysVars[PREF_SHOW_TOOLTIPS], 1, false);
    CToolTip *tooltip = CToolTip::_GetSingleton();
    tooltip->SetText(QStringLiteral("counter"));
    tooltip->ShowAt(QPoint(50, 50), 1000);
    ASSERT_EQ(QPoint(50, 50), tooltip->GetRequestedPos());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(window.eventFilter(child, &press)) << "the press goes on to its target";
    EXPECT_EQ(QString(), tooltip->GetText()) << "but the tooltip is gone";
    // Hiding the tooltip also resets its requested position, so (0, 0) stands for none.
    EXPECT_EQ(QPoint(0, 0), tooltip->GetRequestedPos());
    QEvent other(QEvent::Enter);
    EXPECT_FALSE(window.eventFilter(child, &other));
    // The paint hook ran both times, whatever it answered. Neither the press nor the enter event
    // reached the paint or tooltip hook.
    EXPECT_EQ((QStringList{"Paint child", "Paint child", "Tooltip 3,4"}), window.calls.filter(QRegularExpression("^(Paint|Tooltip)")));

    // Sets the bounds for the two requests below: with a width of 100, x = 10 lies inside and x =
    // 150 outside.
    window.resize(100, 100);
    window.ShowContextMenu(QPoint(10, 10));
    window.ShowContextMenu(QPoint(150, 10));  // outside: no menu
    EXPECT_EQ(QStringList{"Menu 10,10"}, window.calls.filter(QStringLiteral("Menu")));
}

TEST(Window, TitleChangesOnlyWhenItDiffers)
{
    CDockWindow dock(nullptr);
    CProbeWindow window(&dock);
    int changes = 0;
    QObject::connect(&window, &QWidget::windowTitleChanged, [&] { ++changes; });
    window.SetWindowTitle(QStringLiteral("Memory Content @ 0x20000000"));
    // Repeats the title just set, so the counter must stay at one.
    window.SetWindowTitle(QStringLiteral("Memory Content @ 0x20000000"));
    EXPECT_EQ(1, changes);
    EXPECT_EQ(QStringLiteral("Memory Content @ 0x20000000"), window.windowTitle());
}
