// The status bar: refreshes merged into one per 50 ms, progress, status tips and the texts it starts with.
#include "ui/framework/StatusBar.h"

#include "foundation/ProgressSink.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A main window with the one status bar, made fresh for each test.
class StatusBar : public ::testing::Test {
protected:
    // Builds the window, puts the bar into it and waits until both are on screen, because
    // isVisible() is false for any child of an unshown window and the tests check the progress
    // frame that way. The closing Refresh() lets the first refresh finish, so a test body starts
    // with none pending.
    void SetUp() override
    {
        m_main = std::make_unique<QMainWindow>();
        // Called with a parent, _GetSingleton() makes the bar; called without one, as the first
        // test does, it returns the bar that exists.
        m_bar = CStatusBar::_GetSingleton(m_main.get());
        m_main->setStatusBar(m_bar);
        m_main->resize(700, 300);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
        Refresh();
    }
    // Destroying the window destroys its child, the bar, so the next SetUp() gets a new one
    // instead of a bar with the last test's texts.
    void TearDown() override { m_main.reset(); }
    // Waits for the pending refresh.
    void Refresh() { ASSERT_TRUE(QTest::qWaitFor([&] { return !m_bar->IsRefreshPending(); }, 1000)); }
    QString Status() const { return m_bar->ui.labelStatus->text(); }

    std::unique_ptr<QMainWindow> m_main;
    // Not owned: the bar belongs to m_main, and this pointer dangles once m_main is reset.
    CStatusBar *m_bar = nullptr;
};

} // namespace

TEST_F(StatusBar, StartsReadyAndDisconnectedAfterTheFirstRefresh)
{
    EXPECT_EQ(m_bar, CStatusBar::_GetSingleton());
    EXPECT_EQ(QStringLiteral("Ready"), Status());
    EXPECT_EQ(QStringLiteral("Disconnected"), m_bar->ui.labelConnectionInfo->text());
    EXPECT_EQ(QStringLiteral("Ln 0  Ch 0"), m_bar->ui.labelWindowStatus->text()) << "two blanks";
    EXPECT_FALSE(m_bar->ui.frameProgressBar->isVisible());
    // The action text gets what is left of the bar's width after the connection frame and a fixed
    // 200 pixels.
    EXPECT_EQ(m_bar->width() - m_bar->ui.frameConnectionInfo->width() - 200, m_bar->GetWindowActionTextWidth());

    m_bar->SetActiveWindowStatus(QStringLiteral("Ln 120  Ch 7"));
    m_bar->SetConnectionInfo(QStringLiteral("SWD 4 MHz"));
    EXPECT_EQ(QStringLiteral("Disconnected"), m_bar->ui.labelConnectionInfo->text()) << "setters touch no widget";
    Refresh();
    EXPECT_EQ(QStringLiteral("SWD 4 MHz"), m_bar->ui.labelConnectionInfo->text());
    EXPECT_EQ(QStringLiteral("Ln 120  Ch 7"), m_bar->ui.labelWindowStatus->text());
}

TEST_F(StatusBar, TheSameStatusTextSchedulesNothing)
{
    // "Ready" is already the status text, so the call changes nothing and starts no refresh. The
    // different text below does start one.
    m_bar->SetStatusMessage(QStringLiteral("Ready"));
    EXPECT_FALSE(m_bar->IsRefreshPending());
    m_bar->SetStatusMessage(QStringLiteral("CPU halted"));
    EXPECT_TRUE(m_bar->IsRefreshPending());
    Refresh();
    EXPECT_EQ(QStringLiteral("CPU halted"), Status());
}

TEST_F(StatusBar, ManyProgressValuesWithinARefreshCostOneUpdate)
{
    QSignalSpy values(m_bar->ui.progressBar, &QProgressBar::valueChanged);
    m_bar->StartProgress(0, 1000);
    // The loop never returns to the event loop, so no refresh can run between the 1000 calls. The
    // bar keeps the last value, and the widget then goes to 1000 in one step with one
    // valueChanged.
    for (int v = 1; v <= 1000; ++v)
        m_bar->SetProgressValue(v);
    EXPECT_EQ(0, values.count()) << "nothing before the refresh";
    Refresh();
    EXPECT_EQ(1, values.count());
    EXPECT_EQ(1000, m_bar->GetProgressValue());
    EXPECT_EQ(0, m_bar->ui.progressBar->minimum());
    EXPECT_EQ(1000, m_bar->ui.progressBar->maximum());
    EXPECT_TRUE(m_bar->ui.frameProgressBar->isVisible());
}

TEST_F(StatusBar, LabelTakesProgressTextThenTipThenStatus)
{
    struct Step {
        const char *name;
        std::function<void(CStatusBar *)> act;
        const char *label;
        bool progressShown;
    };
    // The steps run in order on the same bar and build on each other's state. The tip of the
    // fourth step stays hidden behind "Reading Memory..." and comes up when the progress ends;
    // clearing it brings back "CPU running..." from the first step. Reordering the steps changes
    // the expected labels.
    const Step steps[] = {
        {"a status text", [](CStatusBar *b) { b->SetStatusMessage(QStringLiteral("CPU running...")); }, "CPU running...", false},
        {"a progress without its own text", [](CStatusBar *b) { b->StartProgress(0, 100); }, "CPU running...", true},
        {"the progress text", [](CStatusBar *b) { b->SetProgressMessage(QStringLiteral("Reading Memory...")); },
         "Reading Memory...", true},
        {"a tip yields to the progress text", [](CStatusBar *b) { b->showMessage(QStringLiteral("Steps one instruction")); },
         "Reading Memory...", true},
        {"the end of the progress", [](CStatusBar *b) { b->EndProgress(); }, "Steps one instruction", false},
        {"the tip cleared as a menu clears it",
         [](CStatusBar *b) {
             QStatusTipEvent leave{QString()};
             QCoreApplication::sendEvent(b->parentWidget(), &leave);
         },
         "CPU running...", false},
        {"a progress message while idle is kept", [](CStatusBar *b) { b->SetProgressMessage(QStringLiteral("Writing Memory...")); },
         "CPU running...", false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act(m_bar);
        // A step only changes stored state; label and frame follow with the refresh, so they must
        // not be read before it.
        Refresh();
        EXPECT_EQ(QLatin1String(s.label), Status());
        EXPECT_EQ(s.progressShown, m_bar->ui.frameProgressBar->isVisible());
        EXPECT_TRUE(m_bar->currentMessage().isEmpty()) << "the bar's own message area never shows";
    }
    // Ending a progress normally does not count as cancelling it.
    EXPECT_FALSE(m_bar->WasCanceled());
}

TEST_F(StatusBar, MenuStatusTipsComeAndGo)
{
    // Why the bar takes tips itself: QStatusBar drops a message equal to
    // its current one, and its own message is always empty here.
    QStatusBar plain;
    QSignalSpy plainChanged(&plain, &QStatusBar::messageChanged);
    plain.showMessage(QString());
    EXPECT_EQ(0, plainChanged.count());

    QMenu menu(m_main.get());
    QAction *action = menu.addAction(QStringLiteral("Step Over"));
    action->setStatusTip(QStringLiteral("Steps over the current line"));
    // Sends the action's tip to the main window as a status tip event, as hovering over the menu
    // item would.
    action->showStatusText(m_main.get());
    Refresh();
    EXPECT_EQ(QStringLiteral("Steps over the current line"), Status());
    // Leaving the item sends an empty tip.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(m_main.get(), &leave);
    Refresh();
    EXPECT_EQ(QStringLiteral("Ready"), Status());
}

TEST_F(StatusBar, FontReachesEveryWidgetAndANewBarFollowsADeletedOne)
{
    QFont font(QStringLiteral("DejaVu Sans"), 11);
    m_bar->SetFont(font);
    EXPECT_EQ(font, m_bar->ui.labelConnectionInfo->font());
    EXPECT_EQ(font, m_bar->ui.progressBar->font());
    // Takes the bar along, so m_bar must not be used below. The reset in TearDown() then finds an
    // empty pointer and does nothing.
    m_main.reset();
    QMainWindow other;
    CStatusBar *next = CStatusBar::_GetSingleton(&other);
    EXPECT_EQ(&other, next->parentWidget());
}

// File readers and program loads report through the registered sink: the
// bar is it while it exists, on the GUI thread and from a worker thread
// (a program database built in the background) alike.
TEST_F(StatusBar, ProgressReportsReachTheBarFromAnyThread)
{
    // The message is set before StartProgress(), and the label check below expects it to survive
    // the start.
    const auto report = [](int value) {
        IProgressSink *sink = GetProgressSink();
        sink->SetProgressMessage(QStringLiteral("Loading program file..."));
        sink->StartProgress(0, 100);
        sink->SetProgressValue(value);
    };
    struct Case {
        const char *name;
        bool worker;
        int value;
    };
    // The values differ so that 40 left over from the first case can't satisfy the wait of the
    // second, which needs 70.
    const Case cases[] = {{"GUI thread", false, 40}, {"worker thread", true, 70}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.worker) {
            std::unique_ptr<QThread> worker(QThread::create([&] { report(c.value); }));
            worker->start();
            // The GUI thread blocks here and handles no events. A report that waited for the GUI
            // thread would therefore run into the 5 second limit.
            ASSERT_TRUE(worker->wait(5000));
        } else {
            report(c.value);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bar->GetProgressValue() == c.value; }, 2000));
        EXPECT_EQ(QStringLiteral("Loading program file..."), Status());
        EXPECT_TRUE(m_bar->ui.frameProgressBar->isVisible());
        GetProgressSink()->EndProgress();
        // Waits for the frame to go, so that the next case has to bring it up again itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_bar->ui.frameProgressBar->isVisible(); }, 2000));
    }
}

// Runs without the fixture because it destroys the window itself. It needs its own suite name,
// since GoogleTest does not allow TEST and TEST_F in one suite.
TEST(StatusBarProgress, TheSinkGoesWithTheBar)
{
    auto main = std::make_unique<QMainWindow>();
    ASSERT_NE(nullptr, CStatusBar::_GetSingleton(main.get()));
    // Kept for comparing addresses only; after the reset below it must not be dereferenced.
    IProgressSink *sink = GetProgressSink();
    main.reset();   // the bar with it
    EXPECT_NE(sink, GetProgressSink()) << "no report may reach a destroyed bar";
    GetProgressSink()->SetProgressValue(5);   // goes nowhere
}
