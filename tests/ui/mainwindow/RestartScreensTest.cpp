// Restarts after typical sessions under a window manager: the session played through a user's input on the
// assembled program and ended as a user ends it, then the real program started again on the same project with
// the settings and the project user file the session wrote. It must come up, its window on screen in the state
// it was left, and every dock where it was.
#include "ShippedProject.h"

#include "tests/support/DesktopWindows.h"
#include "tests/support/ProgramRun.h"

#include "script/Project.h"
#include "ui/framework/DockWindow.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using namespace TestSupport;

constexpr int kStartMs = 90000;
// How long the window manager's answers (map, maximise, full screen) may take to settle.
constexpr int kSettleQuietMs = 800;
constexpr int kSettleMs = 15000;
// A floating dock may come back shifted by the window manager's frame.
constexpr int kFloatingSlack = 40;

// How the window was left: its state, and its frame on screen.
struct WindowLeft {
    bool maximized = false;
    bool fullScreen = false;
    QRect frame;
};

// A dock as a project user file records it: its area, then its column and
// row in that area, or its place and size when it floats.
struct DockPlace {
    QString area;
    int x = 0, y = 0, w = 0, h = 0;
};

QMap<QString, DockPlace> DockPlaces(const QString &userFile)
{
    QFile file(userFile);
    QMap<QString, DockPlace> places;
    if (!file.open(QIODevice::ReadOnly))
        return places;
    static const QRegularExpression line(QStringLiteral(
        "^OpenWindow=\"([^\"]+)\", DockArea=(\\w+), x=(-?\\d+), y=(-?\\d+), w=(\\d+), h=(\\d+)"));
    for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        if (m.hasMatch())
            places.insert(m.captured(1), {m.captured(2), m.captured(3).toInt(), m.captured(4).toInt(),
                                          m.captured(5).toInt(), m.captured(6).toInt()});
    }
    return places;
}

QString PlacesText(const QMap<QString, DockPlace> &places)
{
    QStringList lines;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        lines << QStringLiteral("%1: %2 x=%3 y=%4 w=%5 h=%6")
                     .arg(it.key(), it->area)
                     .arg(it->x)
                     .arg(it->y)
                     .arg(it->w)
                     .arg(it->h);
    return lines.join(QLatin1Char('\n'));
}

// Every dock of the first list is open in the second at the same place:
// the same area, column and row; a floating one near the same point.
::testing::AssertionResult SameDockPlaces(const QMap<QString, DockPlace> &left, const QMap<QString, DockPlace> &back)
{
    QStringList wrong;
    if (left.keys() != back.keys())
        wrong << QStringLiteral("open docks differ");
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        const DockPlace &was = it.value();
        const DockPlace now = back.value(it.key());
        const bool floating = was.area == QLatin1String("FLOATING");
        const bool same = now.area == was.area
                          && (floating ? std::abs(now.x - was.x) <= kFloatingSlack && std::abs(now.y - was.y) <= kFloatingSlack
                                       : now.x == was.x && now.y == was.y);
        if (!same)
            wrong << it.key();
    }
    if (wrong.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong.join(QStringLiteral(", ")).toStdString() << "\nleft:\n"
                                         << PlacesText(left).toStdString() << "\nback:\n" << PlacesText(back).toStdString();
}

// Every dock of the first list at the bottom is as wide and as high in the second.
::testing::AssertionResult SameBottomDockSizes(const QMap<QString, DockPlace> &left, const QMap<QString, DockPlace> &back)
{
    QStringList wrong;
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        const DockPlace now = back.value(it.key());
        if (it->area == QLatin1String("BOTTOM") && (now.w != it->w || now.h != it->h))
            wrong << it.key();
    }
    if (wrong.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong.join(QStringLiteral(", ")).toStdString() << "\nleft:\n"
                                         << PlacesText(left).toStdString() << "\nback:\n" << PlacesText(back).toStdString();
}

// The window lies on the screen: a user can reach its title bar, its edges and its status bar.
::testing::AssertionResult OnScreen(const DesktopWindow &window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (window.id != 0 && screen.contains(window.frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window.Text().toStdString() << " is not within the screen "
                                         << screen.width() << "x" << screen.height();
}

// The session's main window under the window manager, played by a user's
// input; its settings written into a home folder of the test's own, as the
// program writes them at its end, for the program started again.
class Restart : public ShippedProject {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The settings this process writes at the end of the first day are
        // the ones the program started again reads.
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_home.path());
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_FAIL() << "needs a real X server with a window manager (tests/support/run-with-wm.sh)";
        ASSERT_TRUE(QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug")))) << "sample firmware not built";
        OpenProject(QStringLiteral("demo.vdebug"));
        ASSERT_FALSE(HasFatalFailure());
        m_project = m_projectDir.filePath(QStringLiteral("demo.vdebug"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        (void)WaitUntilSettled(m_main->winId(), kSettleQuietMs, kSettleMs);
    }
    QString UserFile() const { return CProject::GetUserFilePath(m_project); }
    CDockWindow *Dock(int id) const { return m_main->GetToolWindow(id)->GetDock(); }
    // The title bar the window manager draws above the window: the point a hand aims at.
    QPoint TitleBarPoint() const
    {
        const QRect frame = m_main->frameGeometry();
        return QPoint(frame.left() + frame.width() / 3, frame.top() + (m_main->geometry().top() - frame.top()) / 2);
    }
    // A double click on the title bar: the window manager maximises.
    void MaximizeByTitleBar()
    {
        ASSERT_GT(m_main->geometry().top(), m_main->frameGeometry().top()) << "the window manager drew no title bar";
        ASSERT_TRUE(DoubleClickOnScreen(TitleBarPoint()));
        ASSERT_TRUE(PumpUntil([&] { return m_main->isMaximized(); }, kSettleMs)) << "the window manager did not maximise";
    }
    // The title bar dragged by the offset: the window manager moves the window there.
    void MoveByTitleBar(QPoint offset)
    {
        const QPoint was = m_main->frameGeometry().topLeft();
        ASSERT_TRUE(DragOnScreen(TitleBarPoint(), TitleBarPoint() + offset));
        ASSERT_TRUE(PumpUntil([&] { return m_main->frameGeometry().topLeft() == was + offset; }, kSettleMs))
            << "moved to " << m_main->frameGeometry().x() << "," << m_main->frameGeometry().y();
    }
    // The middle of a dock's title bar, on the screen.
    QPoint DockTitlePoint(int id) const
    {
        const CDockWindow *dock = Dock(id);
        const auto *close = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"),
                                                               Qt::FindDirectChildrenOnly);
        const int y = close ? close->geometry().center().y() : 8;
        return dock->mapToGlobal(QPoint(dock->width() / 3, y));
    }
    // The close button of a dock's title bar clicked, by the pointer on the screen.
    void CloseDockByItsButton(int id)
    {
        auto *close = Dock(id)->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"),
                                                             Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(close && close->isVisible());
        ASSERT_TRUE(ClickOnScreen(close->mapToGlobal(close->rect().center())));
    }
    // Ends the first day as the user does (Alt+F4 through the window manager,
    // or File > Exit) and as the program ends after it: the window deleted,
    // the engine gone, the settings written. The window as it was left.
    WindowLeft QuitFirstDay(bool altF4)
    {
        Reactivate();
        (void)PumpUntilQuiet(200, 5000);
        const DesktopWindow shown = WaitUntilSettled(m_main->winId(), kSettleQuietMs, kSettleMs);
        WindowLeft left{m_main->isMaximized(), m_main->isFullScreen(), shown.frame};
        EXPECT_TRUE(OnScreen(shown)) << "before the quit";
        if (altF4) {
            EXPECT_TRUE(ActivateOnScreen(m_main->winId()));
            EXPECT_TRUE(PressKeysOnScreen(QStringLiteral("alt+F4")));
        } else {
            EXPECT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("Exit")}));
        }
        EXPECT_TRUE(PumpUntil([&] { return !m_main->isVisible(); }, kSettleMs)) << "the window did not close";
        EndProgram();
        return left;
    }
    // The real program started again, its main window found and settled;
    // with no project named, the Welcome dialog's recent list opens it.
    struct Again {
        std::unique_ptr<ProgramRun> run;
        DesktopWindow window;
    };
    Again StartAgain(const QString &name, bool fromWelcome)
    {
        Again again;
        again.run = std::make_unique<ProgramRun>(QStringLiteral(TAVIX_EXECUTABLE), m_home.path(),
                                                 m_home.filePath(name + QStringLiteral(".log")));
        if (!again.run->Start(fromWelcome ? QStringList() : QStringList{m_project})) {
            ADD_FAILURE() << "the program did not start";
            return again;
        }
        if (fromWelcome) {
            // The dialog has the product's name alone as its title, the main window the version after it.
            DesktopWindow welcome;
            EXPECT_TRUE(PumpUntil([&] {
                welcome = FindProcessWindow(again.run->ProcessId(), QStringLiteral("^Tavix - The Vexlo Debugger$"));
                return welcome.id != 0 || !again.run->IsRunning();
            }, kStartMs)) << "no Welcome dialog: " << ScreenWindowTitles().join(QStringLiteral(", ")).toStdString();
            // Enter opens the most recent project.
            EXPECT_TRUE(ActivateOnScreen(welcome.id));
            EXPECT_TRUE(PressKeysOnScreen(QStringLiteral("Return")));
        }
        const QStringList markers = {QStringLiteral("Project file opened: ") + m_project,
                                     QStringLiteral("Program analysed: ")};
        if (!again.run->WaitForLog(markers, kStartMs)) {
            ADD_FAILURE() << "the program did not open the project (" << again.run->EndText().toStdString() << "):\n"
                          << again.run->Log().toStdString() << again.run->Output().constData();
            return again;
        }
        DesktopWindow main;
        EXPECT_TRUE(PumpUntil([&] {
            main = FindProcessWindow(again.run->ProcessId(), QStringLiteral("^Tavix - .*demo"));
            return main.id != 0 || !again.run->IsRunning();
        }, kStartMs)) << ScreenWindowTitles().join(QStringLiteral(", ")).toStdString();
        if (main.id != 0)
            again.window = WaitUntilSettled(main.id, kSettleQuietMs, kSettleMs);
        if (!again.run->IsRunning())
            ADD_FAILURE() << "the program ended (" << again.run->EndText().toStdString() << "):\n"
                          << again.run->Log().toStdString() << again.run->Output().constData();
        return again;
    }
    // The program started again ends as a user ends it, by Alt+F4, and writes its layout.
    void QuitAgain(Again &again)
    {
        if (!again.run || !again.run->IsRunning())
            return;
        EXPECT_TRUE(ActivateOnScreen(again.window.id));
        EXPECT_TRUE(PressKeysOnScreen(QStringLiteral("alt+F4")));
        EXPECT_EQ(0, again.run->WaitForExit(kStartMs))
            << again.run->EndText().toStdString() << "; on screen: "
            << ScreenWindowTitles().join(QStringLiteral(", ")).toStdString() << "\n" << again.run->Log().toStdString();
    }
    // The state and place the window was left in.
    static ::testing::AssertionResult SameWindow(const WindowLeft &left, const DesktopWindow &back)
    {
        const bool same = left.maximized == back.IsMaximized() && left.fullScreen == back.IsFullScreen()
                          && (left.maximized || left.fullScreen || left.frame == back.frame);
        if (same)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "left " << (left.maximized ? "maximised" : "")
                                             << (left.fullScreen ? "full screen" : "") << " at " << left.frame.x() << ","
                                             << left.frame.y() << " " << left.frame.width() << "x" << left.frame.height()
                                             << "; back as " << back.Text().toStdString();
    }
    // Starts the program again on the session just ended and checks that it
    // shows the window and the docks as they were left; it ends by Alt+F4.
    void ExpectBackAsLeft(const WindowLeft &left, const QString &name, bool fromWelcome)
    {
        SCOPED_TRACE(name.toStdString());
        const QMap<QString, DockPlace> leftDocks = DockPlaces(UserFile());
        ASSERT_FALSE(leftDocks.isEmpty()) << "no layout in " << UserFile().toStdString();
        Again again = StartAgain(name, fromWelcome);
        ASSERT_NE(0u, again.window.id);
        EXPECT_TRUE(OnScreen(again.window));
        EXPECT_TRUE(SameWindow(left, again.window));
        QuitAgain(again);
        // What it wrote at its end is the layout it showed.
        const QMap<QString, DockPlace> backDocks = DockPlaces(UserFile());
        EXPECT_TRUE(SameDockPlaces(leftDocks, backDocks));
        EXPECT_TRUE(SameBottomDockSizes(leftDocks, backDocks));
    }

    QTemporaryDir m_home;
    QString m_project;
};

// The session of the crash: maximised by the title bar, F5, Call Stack and
// Breakpoints opened by their keys (each goes into a tab), Alt+F4. Started
// again from the command line, then from the Welcome dialog's recent list.
TEST_F(Restart, MaximisedWithDocksOpenedIntoTabs)
{
    MaximizeByTitleBar();
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([](U32) { return true; }));
    Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    Press(Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return Dock(TOOL_WINDOW_CALL_STACK)->isVisible() && Dock(TOOL_WINDOW_BREAKPOINTS)->isVisible(); },
                          kSessionWaitMs));
    EXPECT_FALSE(CDockWindow::GetTabifiedDocks(Dock(TOOL_WINDOW_CALL_STACK)).isEmpty());
    EXPECT_FALSE(CDockWindow::GetTabifiedDocks(Dock(TOOL_WINDOW_BREAKPOINTS)).isEmpty());
    const WindowLeft left = QuitFirstDay(true);
    ASSERT_TRUE(left.maximized);
    ExpectBackAsLeft(left, QStringLiteral("second_day"), false);
    ExpectBackAsLeft(left, QStringLiteral("third_day_from_welcome"), true);
}

// Full screen by its key, Registers floated by a double click on its title
// and Functions closed by the button of its title, File > Exit.
TEST_F(Restart, FullScreenWithAFloatingAndAClosedDock)
{
    Press(Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return m_main->isFullScreen(); }, kSettleMs));
    (void)WaitUntilSettled(m_main->winId(), kSettleQuietMs, kSettleMs);
    ASSERT_TRUE(DoubleClickOnScreen(DockTitlePoint(TOOL_WINDOW_REGISTERS)));
    CloseDockByItsButton(TOOL_WINDOW_FUNCTIONS);
    ASSERT_TRUE(PumpUntil([&] { return Dock(TOOL_WINDOW_REGISTERS)->isFloating() && Dock(TOOL_WINDOW_FUNCTIONS)->isHidden(); },
                          kSettleMs))
        << "Registers floating " << Dock(TOOL_WINDOW_REGISTERS)->isFloating() << ", Functions hidden "
        << Dock(TOOL_WINDOW_FUNCTIONS)->isHidden();
    const WindowLeft left = QuitFirstDay(false);
    ASSERT_TRUE(left.fullScreen);
    ExpectBackAsLeft(left, QStringLiteral("second_day"), false);
}

// A normal window moved by its title bar, a second memory window shown from
// the console, and every tool window of the View menu open; Alt+F4.
TEST_F(Restart, NormalWindowMovedWithEveryToolWindowOpen)
{
    MoveByTitleBar(QPoint(-37, -23));
    TypeConsoleCommand(QStringLiteral("Window.Show (\"Memory\")"));
    ASSERT_TRUE(PumpUntil([&] { return Dock(TOOL_WINDOW_MEMORY2)->isVisible(); }, kSettleMs))
        << ConsoleLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(OpenEveryWindowFromTheViewMenu().isEmpty());
    const WindowLeft left = QuitFirstDay(true);
    ASSERT_FALSE(left.maximized || left.fullScreen);
    ExpectBackAsLeft(left, QStringLiteral("second_day"), false);
}

// The separator between the two docks side by side at the bottom dragged
// well off the middle, File > Exit: each comes back as wide as it was left,
// not at a share of the area the layout chose.
TEST_F(Restart, DocksSideBySideAtTheBottomKeepTheirWidths)
{
    CDockWindow *left = Dock(TOOL_WINDOW_MEMORY1);
    CDockWindow *right = Dock(TOOL_WINDOW_CONSOLE);
    ASSERT_TRUE(left->isVisible() && right->isVisible());
    ASSERT_EQ(Qt::BottomDockWidgetArea, m_main->dockWidgetArea(left));
    ASSERT_EQ(Qt::BottomDockWidgetArea, m_main->dockWidgetArea(right));
    if (left->x() > right->x())
        std::swap(left, right);
    ASSERT_EQ(left->y(), right->y()) << "not side by side";
    // The separator lies in the gap between the two.
    constexpr int kDrag = 170;
    const int was = left->width();
    const QPoint separator((left->geometry().right() + right->geometry().left()) / 2, left->geometry().center().y());
    ASSERT_TRUE(DragOnScreen(m_main->mapToGlobal(separator), m_main->mapToGlobal(separator - QPoint(kDrag, 0))));
    ASSERT_TRUE(PumpUntil([&] { return left->width() < was - kDrag / 2; }, kSettleMs))
        << "the separator did not move: " << was << " -> " << left->width();
    const WindowLeft windowLeft = QuitFirstDay(false);
    ExpectBackAsLeft(windowLeft, QStringLiteral("second_day"), false);
}

// The settings carry the place of a window on a larger screen than this
// one (a laptop taken from its desk's monitor): the window comes back on
// this screen, whole.
TEST_F(Restart, AWindowLeftOnALargerScreenComesBackOnThisOne)
{
    (void)QuitFirstDay(false);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        // The geometry as the program saves it, of a window beyond this screen's right and bottom edges.
        QWidget elsewhere;
        elsewhere.setGeometry(QRect(screen.right() - 200, screen.bottom() - 150, screen.width() + 300, screen.height() + 200));
        QSettings written(m_home.filePath(QStringLiteral("Korvel/Tavix.conf")), QSettings::IniFormat);
        written.setValue(QStringLiteral("AppData/MainWindow/Geometry"), elsewhere.saveGeometry());
    }
    Again again = StartAgain(QStringLiteral("second_day"), false);
    ASSERT_NE(0u, again.window.id);
    EXPECT_TRUE(OnScreen(again.window));
    EXPECT_FALSE(again.window.IsMaximized() || again.window.IsFullScreen()) << again.window.Text().toStdString();
    QuitAgain(again);
}

} // namespace
