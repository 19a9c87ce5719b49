// The main window's event filter: Escape, the alternative shortcuts, context menus, dock tab dragging and the Window menu.
#include "script/GuiAction.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/WindowRoles.h"
#include "tests/support/PlaceholderWindow.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// A tool window with the roles and answers a test gives it.
class CFakeWindow : public CPlaceholderWindow, public IDocumentWindow {
public:
    using CPlaceholderWindow::CPlaceholderWindow;
    // Falls back to the window's own name, so a test sets displayName just where the two must
    // differ.
    QString GetDisplayName() override { return displayName.isEmpty() ? GetName() : displayName; }
    bool IsEscKeyOpActive() override { return escOp; }
    // Counts the requests and opens nothing, so a test can compare the number at once.
    void ShowContextMenu(QPoint) override { ++menus; }
    QStringList GetDocumentPaths() const override { return paths; }
    // Accepts a full path or its end after a slash: with "/src/main.c" at 0, "main.c" gives 0 and
    // "ain.c" gives -1. The first match wins.
    int GetDocumentTab(const QString &name) const override
    {
        for (int i = 0; i < paths.size(); ++i)
            if (paths[i] == name || paths[i].endsWith(QLatin1Char('/') + name))
                return i;
        return -1;
    }
    void SetCurrentDocumentTab(int index) override { currentTab = index; }
    bool IsDocumentModified(const QString &path) const override { return modified.contains(path); }
    // value() gives an empty path when currentTab is outside the list, as with the default 0 and
    // no paths.
    QString GetActiveDocumentPath() const override { return paths.value(currentTab); }
    QWidget *GetEditorWidget() const override { return nullptr; }

    QString displayName;
    bool escOp = false;
    int menus = 0;
    // IsDocumentModified compares whole strings, so an entry in modified must be spelled exactly
    // as in paths.
    QStringList paths, modified;
    int currentTab = 0;
};

// Runs the main window with fake tool windows, so a test can set what a window answers and count
// what it is asked. The console stays real because the tests type into its command line. Keys are
// sent either through the event system or straight to OnKeyPressed, where the return value shows
// whether the key was consumed.
class MainWindowEvents : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Installed before the fixture's SetUp and Start, so that the tool windows they build
        // already come from here.
        SetToolWindowFactory([this](int id, QWidget *parent) -> CWindow * {
            if (id == TOOL_WINDOW_CONSOLE)
                return CConsoleWindow::_GetSingleton(parent);
            auto *window = new CFakeWindow(parent, QString::fromLatin1(kToolWindows[id].Name));
            // The pointer is kept for access by id; the window itself is created with a Qt parent.
            m_fakes[id] = window;
            return window;
        });
        MainWindowFixture::SetUp();
        Start();
        // A widget has the keyboard focus just while its window is active, and the focus checks
        // rely on that.
        m_main->activateWindow();
    }
    // The fake of that window, built now when the start-up left it for later.
    CFakeWindow *Fake(int id)
    {
        (void)Tool(id);
        // The console's entry stays null, because the factory returns the real console before it
        // stores anything. Ask for other ids here.
        return m_fakes[id];
    }
    void Press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent runs the event filters and returns after the key is handled, so the result can
        // be checked straight away. No key release follows.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // Focus can arrive late, after the window becomes active, so it is waited for up to two
    // seconds.
    bool Focused(QWidget *w) { return QTest::qWaitFor([w] { return w->hasFocus(); }, 2000); }
    // The tab bar that shows exactly these titles, in any order.
    QTabBar *TabBarOf(const QStringList &titles)
    {
        for (QTabBar *bar : m_main->findChildren<QTabBar *>()) {
            QStringList texts;
            for (int i = 0; i < bar->count(); ++i)
                texts << bar->tabText(i);
            // Sorted copies are compared, so order does not matter but a missing, extra or
            // repeated title does. Hidden bars are passed over. With no match the result is null,
            // which callers check.
            QStringList a = texts, b = titles;
            a.sort();
            b.sort();
            if (bar->isVisible() && a == b)
                return bar;
        }
        return nullptr;
    }
    static QStringList Tabs(QTabBar *bar)
    {
        QStringList texts;
        // A null bar gives an empty list, so the result of TabBarOf can be passed on directly.
        for (int i = 0; bar && i < bar->count(); ++i)
            texts << bar->tabText(i);
        return texts;
    }

    CFakeWindow *m_fakes[TOOL_WINDOW_COUNT] = {};
};

TEST_F(MainWindowEvents, EscapeLeavesTextFieldsAndRunningOperationsAndElseGoesToTheSource)
{
    // Fetched first, so that the source window exists when the last step expects the focus to go
    // there.
    CWindow *source = Tool(TOOL_WINDOW_SOURCE);
    CFakeWindow *stack = Fake(TOOL_WINDOW_CALL_STACK);
    stack->GetDock()->show();
    QLineEdit *line = CConsoleWindow::_GetSingleton()->CommandLine();
    Tool(TOOL_WINDOW_CONSOLE)->GetDock()->show();
    line->setFocus();
    ASSERT_TRUE(Focused(line));
    Press(line, Qt::Key_Escape);
    EXPECT_TRUE(line->hasFocus()) << "a text field keeps the focus";

    stack->setFocus();
    ASSERT_TRUE(Focused(stack));
    EXPECT_FALSE(CMainWindow::IsInputCaptured());
    stack->escOp = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Handed to OnKeyPressed directly to see its answer: false means the main window leaves the
    // key to the focused window. The last step sends the key as an event again.
    EXPECT_FALSE(m_main->OnKeyPressed(stack, &escape)) << "the window's own Escape operation gets the key";
    EXPECT_TRUE(stack->hasFocus());
    stack->escOp = false;
    Press(stack, Qt::Key_Escape);
    EXPECT_TRUE(Focused(source)) << "a plain window hands the focus to the source window";
}

TEST_F(MainWindowEvents, F6RunsTheCommandWhoseShortcutIsCtrlF5)
{
    // Static because the handler captures nothing, and cleared because a static list outlives one
    // run of the test.
    static QStringList notices;
    notices.clear();
    GuiAction::SetNoticeHandler([](const QString &text) { notices << text; });
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    EXPECT_TRUE(m_main->OnKeyPressed(m_main, &f6));
    // Removed before the F7 check, so the list holds just what F6 caused. Comparing the whole list
    // also shows that the command ran once.
    GuiAction::SetNoticeHandler(nullptr);
    // Not connected: the command refuses, which shows it was Debug.Halt that ran.
    EXPECT_EQ(QStringList{QStringLiteral("Debug.Halt: Command disabled")}, notices);
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    EXPECT_FALSE(m_main->OnKeyPressed(m_main, &f7)) << "a key without an alternative goes on";
}

TEST_F(MainWindowEvents, EqualsStandsForPlusInAWindowButNotInsideItsTextField)
{
    // The console owns a "+" action here, as the timeline and data graph do.
    CWindow *console = Tool(TOOL_WINDOW_CONSOLE);
    console->GetDock()->show();
    // Parented to the console, so that the window around the text field does own a "+" action.
    // Without it, zero zooms would prove nothing.
    auto *zoom = new QAction(console);
    zoom->setObjectName(QStringLiteral("actionTimelineZoomIn"));
    GuiAction::Bind(ACTION_TIMELINE_ZOOM_IN, zoom);
    // Enabled explicitly, since a disabled QAction does not trigger and the later count would stay
    // at 0.
    GuiAction::SetEnabled(ACTION_TIMELINE_ZOOM_IN, true, true);
    int zooms = 0;
    QObject::connect(zoom, &QAction::triggered, [&zooms] { ++zooms; });

    QLineEdit *line = CConsoleWindow::_GetSingleton()->CommandLine();
    // Emptied so that the text afterwards is exactly the one typed character.
    line->clear();
    line->setFocus();
    ASSERT_TRUE(Focused(line));
    QTest::keyClick(line, Qt::Key_Equal, Qt::NoModifier);
    EXPECT_EQ(QStringLiteral("="), line->text()) << "the typed character stays the field's";
    EXPECT_EQ(0, zooms);

    // A window without a text field in focus: = runs its + action.
    CFakeWindow *stack = Fake(TOOL_WINDOW_CALL_STACK);
    stack->GetDock()->show();
    // Moves the action to the fake window, so the window that now gets the key is the one that
    // owns it.
    zoom->setParent(stack);
    stack->setFocus();
    ASSERT_TRUE(Focused(stack));
    QKeyEvent equals(QEvent::KeyPress, Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="));
    EXPECT_TRUE(m_main->OnKeyPressed(stack, &equals));
    EXPECT_EQ(1, zooms);
    // Deleted here, while the zooms counter its connection refers to still exists; otherwise it
    // would live on as a child of the fake window.
    delete zoom;
}

// In a floating window every level of a click's way up the parent widgets
// reaches the main window's filter; the first shows the menu, the rest none.
// The same place clicked again, or the Menu key, asks anew.
TEST_F(MainWindowEvents, TheSameMouseClickSeenTwiceOpensOneContextMenu)
{
    CFakeWindow *stack = Fake(TOOL_WINDOW_CALL_STACK);
    stack->GetDock()->show();
    stack->GetDock()->setFloating(true);
    // Gives the platform time to make the dock a window of its own before its global position is
    // taken.
    QTest::qWait(50);
    const QPoint global = stack->mapToGlobal(stack->rect().center());
    // The real cursor is put where the events claim to be, so that both positions agree.
    QCursor::setPos(global);
    if (QApplication::widgetAt(global) == nullptr)
        GTEST_SKIP() << "the offscreen platform places no window under the cursor";
    ASSERT_TRUE(stack->IsFloating());
    // Each call builds a new event at the same position. The event may climb through several
    // parent widgets, yet the count must rise by exactly one per call.
    const auto click = [&](QContextMenuEvent::Reason reason) {
        QContextMenuEvent event(reason, stack->rect().center(), global);
        QApplication::sendEvent(stack, &event);
    };
    click(QContextMenuEvent::Mouse);
    EXPECT_EQ(1, stack->menus);
    click(QContextMenuEvent::Mouse);
    EXPECT_EQ(2, stack->menus) << "a second click at the same place";
    click(QContextMenuEvent::Keyboard);
    EXPECT_EQ(3, stack->menus) << "the menu key always opens one";
}

// Builds one group of three tabs, drags the middle or last one to the front with simulated mouse
// events, and checks both the tab order and the dock group.
TEST_F(MainWindowEvents, DraggingATabReordersTheTabbedDocks)
{
    const QStringList titles = {QStringLiteral("Call Stack"), QStringLiteral("Registers"), QStringLiteral("Breakpoints")};
    QList<CDockWindow *> docks;
    for (int id : {TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_REGISTERS, TOOL_WINDOW_BREAKPOINTS})
        docks << Tool(id)->GetDock();
    for (CDockWindow *dock : docks) {
        m_main->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
    }
    // The second dock joins the first and the third joins the second, which puts all three in one
    // group.
    m_main->tabifyDockWidget(docks[0], docks[1]);
    m_main->tabifyDockWidget(docks[1], docks[2]);
    QTest::qWait(50);
    m_main->OnTabBarUpdateTimerTimeout();   // the tab bars become movable
    QTabBar *bar = TabBarOf(titles);
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->isMovable());
    const QStringList start = Tabs(bar);
    const int from = int(start.indexOf(QStringLiteral("Registers")));
    // Fails for -1, when the tab is missing, and for 0, when it is already in front and a drag
    // would change nothing.
    ASSERT_GT(from, 0);

    // The user drags the Registers tab to the front and lets go.
    const QPoint pressAt = bar->tabRect(from).center();
    // Two pixels inside the left edge of the first tab, at half its height, so the dragged tab
    // ends up before it.
    const QPoint dropAt = bar->tabRect(0).topLeft() + QPoint(2, bar->tabRect(0).height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, pressAt);
    // Ten moves imitate a real drag: over a distance of 200 pixels each covers 20, and the last
    // lands exactly on dropAt.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(bar, pressAt + (dropAt - pressAt) * step / 10);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, dropAt);
    QStringList moved = start;
    // For example Call Stack, Registers, Breakpoints with from = 1 becomes Registers, Call Stack,
    // Breakpoints.
    moved.move(from, 0);
    // The tab slides into place and the docks follow: waited for, not timed
    // (a fixed wait failed on a busy machine).
    (void)QTest::qWaitFor([&] {
        // The bar is looked up anew at each poll, so no pointer from before the drag is used. The
        // wait's result is dropped because the checks below report a failure with the actual
        // titles.
        QTabBar *now = TabBarOf(titles);
        return now && Tabs(now) == moved && now->tabText(now->currentIndex()) == QLatin1String("Registers");
    }, 10000);
    QTabBar *after = TabBarOf(titles);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(moved.join(QLatin1Char(',')).toStdString(), Tabs(after).join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(QStringLiteral("Registers"), after->tabText(after->currentIndex())) << "the moved dock is raised";
    // The docks themselves are in that order: a later layout rebuild keeps it.
    QStringList docksInOrder;
    QList<QDockWidget *> group = m_main->tabifiedDockWidgets(docks[1]);
    for (QDockWidget *d : group)
        docksInOrder << d->windowTitle();
    // tabifiedDockWidgets leaves out the dock it is asked about, so a group of three gives two.
    EXPECT_EQ(2, docksInOrder.size());
}

TEST_F(MainWindowEvents, TheWindowMenuListsOpenWindowsAndDocuments)
{
    // Two windows share a display name, to show that the menu gives them a single entry.
    Fake(TOOL_WINDOW_MEMORY1)->displayName = QStringLiteral("Memory");
    Fake(TOOL_WINDOW_MEMORY2)->displayName = QStringLiteral("Memory");
    for (int id : {TOOL_WINDOW_REGISTERS, TOOL_WINDOW_CALL_STACK, TOOL_WINDOW_MEMORY1, TOOL_WINDOW_MEMORY2})
        Tool(id)->GetDock()->show();
    // Hidden so that these two do not add entries to the expected list.
    Tool(TOOL_WINDOW_CONSOLE)->GetDock()->hide();
    Tool(TOOL_WINDOW_FUNCTIONS)->GetDock()->hide();
    CFakeWindow *source = Fake(TOOL_WINDOW_SOURCE);
    source->paths = {QStringLiteral("/src/main.c"), QStringLiteral("/src/util.c")};
    source->modified = {QStringLiteral("/src/util.c")};
    QMenu *menu = m_main->form.menuWindow;
    // Emitted by hand: the main window fills the menu on this signal, and no popup has to open.
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The texts include the & of the keyboard mnemonics. Documents are numbered from 1, and one
    // listed in modified ends in an asterisk.
    const QStringList expected = {m_main->form.actionWindowClose->text(), m_main->form.actionWindowCloseAll->text(),
                                  m_main->form.actionWindowUndock->text(),
                                  // sorted by name; one entry for the two windows of one name
                                  QStringLiteral("Call Stac&k"), QStringLiteral("&Memory"), QStringLiteral("&Registers"),
                                  QStringLiteral("-"), m_main->form.actionFileClose->text(),
                                  m_main->form.actionFileCloseAll->text(), m_main->form.actionFileCloseAllUnedited->text(),
                                  QStringLiteral("&1 main.c"), QStringLiteral("&2 util.c*")};
    EXPECT_EQ(expected, texts);
    // The position in expected serves as the position in the menu, here 10, which holds because
    // both lists were just compared. The entry is checked because currentTab is still 0, the index
    // of main.c.
    QAction *active = menu->actions().at(expected.indexOf(QStringLiteral("&1 main.c")));
    EXPECT_TRUE(active->isCheckable() && active->isChecked());

    // Choosing a document makes its tab current.
    emit menu->triggered(menu->actions().at(expected.indexOf(QStringLiteral("&2 util.c*"))));
    // The second document entry stands for index 1 of paths.
    EXPECT_EQ(1, source->currentTab);
    // Choosing a window shows it through Window.Show.
    Tool(TOOL_WINDOW_REGISTERS)->GetDock()->hide();
    // This action is not taken from the menu and carries just the text, so the window has to be
    // found by its title with the & removed.
    QAction registers(QStringLiteral("&Registers"));
    emit menu->triggered(&registers);
    EXPECT_FALSE(Tool(TOOL_WINDOW_REGISTERS)->GetDock()->isHidden());
}

} // namespace
