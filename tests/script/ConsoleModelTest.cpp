// The console without its widgets: the ring, the drain, typed commands, history, echo and the log file.
#include "ProjectFixture.h"

#include "script/ConsoleModel.h"

#include "foundation/FileHelpers.h"
#include "foundation/Log.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <thread>
#include <vector>

namespace {

// Records what the drain hands over.
class RecordingView : public IConsoleView {
public:
    void ShowMessage(const CONSOLE_MESSAGE &m) override { messages.push_back(m); }
    void DrainDone() override { ++drains; }
    void Cleared() override { ++clears; }
    // The default of -2 means no filter, so the texts of every color come back. Any other value,
    // such as CONSOLE_COLOR_ERROR, must equal the message's ColorIndex.
    QStringList Texts(int colorIndex = -2) const
    {
        QStringList texts;
        for (const CONSOLE_MESSAGE &m : messages) {
            if (colorIndex == -2 || m.ColorIndex == colorIndex)
                texts << m.Text;
        }
        return texts;
    }
    std::vector<CONSOLE_MESSAGE> messages;
    int drains = 0;
    int clears = 0;
};

// A window as the console sees it: the two signals of its actions.
class ListenerWindow : public QObject {
    Q_OBJECT
signals:
    void ActionTriggered(QAction *action);
    void ActionPerformed(QAction *action);
};

// The console model is a singleton that outlives each test, while m_view is a member of the
// fixture and new for every test. SetUp and TearDown therefore both detach the view and empty the
// console, so that no message or view pointer passes from one test to the next.
class ConsoleModelTest : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        m_console = CConsoleModel::_GetSingleton();
        // The view is detached before Clear and attached after it, so its clears counter still
        // stands at 0 when the test body starts. ClearDiscardsWaitingMessages relies on that when
        // it expects exactly 1.
        m_console->SetView(nullptr);
        m_console->Clear();
        m_console->SetView(&m_view);
        // The console registers itself with the log sink; the fixture's
        // recorder stays what the sink sees.
        SetLogConsole(&m_log);
    }
    void TearDown() override
    {
        // Must come before the fixture is destroyed, since the singleton would otherwise keep a
        // pointer to the dead m_view.
        m_console->SetView(nullptr);
        m_console->Clear();
        // An empty name ends the logging to a file, so a log opened by one test does not receive
        // the messages of the next.
        m_console->SetLogFile(QString());
        ProjectFixture::TearDown();
    }
    // Everything posted so far, drained at once.
    void DrainAll()
    {
        // Drain returns the number of messages it handed over, at most 100 per call, so the loop
        // ends with the first call that finds nothing. With 250 waiting messages it returns 100,
        // 100, 50 and then 0.
        while (m_console->Drain() > 0) {
        }
    }
    // A handler that runs the action as a window would (CWindow::Connect):
    // triggered signal, handler, performed signal.
    void HandleAsWindow(ListenerWindow &window, int actionId, std::function<void()> handler)
    {
        // Qt runs the slots of a signal in the order they were connected, so these three connects
        // must keep their order. The window is the context object of each one: the connections end
        // with it, which matters because the lambdas hold a reference to a window that is local to
        // the test.
        QAction *action = GuiAction::GetAction(actionId);
        QObject::connect(action, &QAction::triggered, &window, [&window, action] { emit window.ActionTriggered(action); });
        QObject::connect(action, &QAction::triggered, &window, std::move(handler));
        QObject::connect(action, &QAction::triggered, &window, [&window, action] { emit window.ActionPerformed(action); });
    }

    CConsoleModel *m_console = nullptr;
    RecordingView m_view;
};

TEST_F(ConsoleModelTest, TheRingHoldsAThousandAndTheDrainTakesAHundredPerTick)
{
    m_console->SetView(nullptr);   // nothing drains until a view is there
    // The posts are numbered 0 to 1000. The ring takes 0 to 999 and turns away the newest one
    // instead of overwriting the oldest, which is why the last text seen below is "999".
    for (int i = 0; i < 1001; ++i)
        CConsoleModel::Print(QString::number(i));
    EXPECT_EQ(0, m_console->Drain());
    m_console->SetView(&m_view);
    for (int tick = 1; tick <= 10; ++tick) {
        EXPECT_EQ(100, m_console->Drain());
        // DrainDone comes once per drain that delivered messages, not once per message.
        EXPECT_EQ(tick, m_view.drains);
    }
    EXPECT_EQ(0, m_console->Drain());
    ASSERT_EQ(1000u, m_view.messages.size());
    EXPECT_EQ(QStringLiteral("999"), m_view.messages.back().Text) << "the 1,001st post was dropped";
    // Freed slots take new posts.
    CConsoleModel::Print(QStringLiteral("again"));
    EXPECT_EQ(1, m_console->Drain());
}

TEST_F(ConsoleModelTest, MessagesAreCutAndCountTheirLines)
{
    CConsoleModel::Print(QString(1500, QLatin1Char('x')));
    CConsoleModel::Print(QStringLiteral("one\ntwo\nthree"), QColor(0xFF112233), true);
    CConsoleModel::Print(QString());
    CConsoleModel::PrintError(QStringLiteral("bad"));
    // A character outside the basic plane is never cut in half.
    CConsoleModel::Print(QString(999, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600"));
    DrainAll();
    // Five posts give four messages, because the empty text posts nothing. The indexes below
    // therefore skip it: the error is number 2 and the text with the emoji number 3.
    ASSERT_EQ(4u, m_view.messages.size());
    EXPECT_EQ(1000, m_view.messages[0].Text.size());
    EXPECT_EQ(3, m_view.messages[1].LineCount);
    EXPECT_TRUE(m_view.messages[1].FixedPitch);
    EXPECT_EQ(0xFF112233u, m_view.messages[1].Argb);
    // A message printed with a color of its own carries this index, and the color itself is in
    // Argb.
    EXPECT_EQ(CONSOLE_COLOR_ARGB, m_view.messages[1].ColorIndex);
    EXPECT_EQ(CONSOLE_COLOR_ERROR, m_view.messages[2].ColorIndex);
    // The emoji takes two UTF-16 units, so the text has 1001. A plain cut at 1000 would leave the
    // first half of the pair, so the cut falls one unit earlier, at 999.
    EXPECT_EQ(999, m_view.messages[3].Text.size());
    // Equality is allowed since both posts can fall into the same microsecond.
    EXPECT_LE(m_view.messages[0].ElapsedUs, m_view.messages[2].ElapsedUs);
}

TEST_F(ConsoleModelTest, ManyThreadsPostAtOnceAndNoMessageIsLostOrMixed)
{
    constexpr int kThreads = 4;
    // 4 times 200 makes 800 posts, which fit into the 1000 slots of the ring. The main thread is
    // blocked in join while they arrive and cannot drain, so a product above 1000 would lose
    // messages and fail the test.
    constexpr int kPosts = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // thread runs.
        threads.emplace_back([t] {
            for (int i = 0; i < kPosts; ++i)
                CConsoleModel::Print(QStringLiteral("thread %1 message %2 ").arg(t).arg(i).repeated(10));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The queued update from the other threads arms the drain timer.
    QTest::qWait(CConsoleModel::DRAIN_INTERVAL_MS * 2);
    DrainAll();
    ASSERT_EQ(static_cast<size_t>(kThreads * kPosts), m_view.messages.size());
    QSet<QString> seen;
    for (const CONSOLE_MESSAGE &m : m_view.messages) {
        // Each text is one piece repeated ten times, so its first tenth is that piece: "thread 1
        // message 23 " has 20 characters and the text 200, well below the cut at 1000. A text
        // mixed from two posts would not match its own repetition.
        const QString first = m.Text.left(m.Text.size() / 10);
        EXPECT_EQ(first.repeated(10), m.Text);
        seen.insert(first);
    }
    // The set folds duplicates, so 800 distinct pieces show that no post came twice in place of a
    // lost one.
    EXPECT_EQ(kThreads * kPosts, seen.size());
}

TEST_F(ConsoleModelTest, TheDrainRunsOnItsOwnAfterAPost)
{
    CConsoleModel::Print(QStringLiteral("by the timer"));
    // Drain is not called here. Waiting runs the event loop, in which the timer fires, and the
    // wait ends as soon as the message is there; 2000 ms is just the upper bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view.messages.size() == size_t(1); }, 2000));
    // A steady stream of posts must not hold the drain off.
    for (int i = 0; i < 6; ++i) {
        // Posts come every half interval, six of them over about three intervals. A timer started
        // anew by each post would not fire during the loop, leaving just the first message; at
        // least two of the stream must have arrived as well.
        CConsoleModel::Print(QStringLiteral("stream"));
        QTest::qWait(CConsoleModel::DRAIN_INTERVAL_MS / 2);
    }
    EXPECT_GE(m_view.messages.size(), 3u);
}

TEST_F(ConsoleModelTest, TypedCommandsHelpAndUnknownNames)
{
    struct Case {
        const char *typed;
        // ExecuteCommand returns 0 for an unknown name and 1 for a command that was run; the next
        // test also covers 2, for a disabled one.
        int rc;
        QStringList errors;
    };
    // The help command's handler prints the list, as the main window's does.
    Handle(ACTION_HELP_COMMANDS, [this] { m_console->PrintCommandHelp(); });
    const Case cases[] = {
        {"Foo;", 0, {"Foo: unknown command. Type ? or help for a list of available commands."}},
        {"   ", 0, {"   : unknown command. Type ? or help for a list of available commands."}},
        {"HeLp", 1, {}},
        {"?", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The view collects across the cases, so the output of the previous one has to go first.
        m_view.messages.clear();
        EXPECT_EQ(c.rc, m_console->ExecuteCommand(QString::fromLatin1(c.typed)));
        DrainAll();
        EXPECT_EQ(c.errors, m_view.Texts(CONSOLE_COLOR_ERROR));
        if (c.rc == 1) {
            const QStringList help = m_view.Texts(CONSOLE_COLOR_USER);
            // An assertion that stops the test, because the lines below index into the list.
            ASSERT_GT(help.size(), 100);
            // The rule, then the header (the empty line between is no message).
            EXPECT_EQ(QString(150, QLatin1Char('-')), help[0]);
            EXPECT_TRUE(help[1].startsWith(QStringLiteral("Command")));
            EXPECT_TRUE(m_view.messages.back().FixedPitch);
        }
    }
}

TEST_F(ConsoleModelTest, TypedCommandsRunEchoAndReportErrors)
{
    QStringList order;
    Handle(ACTION_PROJECT_SET_DEVICE, [&order] {
        order << QStringLiteral("handler");
        CConsoleModel::Print(QStringLiteral("from the handler"));
        if (GuiAction::GetArg(ACTION_PROJECT_SET_DEVICE) == QLatin1String("NONE"))
            GuiAction::SetError(ACTION_PROJECT_SET_DEVICE, QStringLiteral("unknown device"));
    });
    EXPECT_EQ(1, m_console->ExecuteCommand(QStringLiteral("project.setdevice \"SIM CM4\"")));
    // The result is 1 although the handler sets an error: it tells that the command ran, not that
    // it succeeded. The error shows up as a message after the handler's own output.
    EXPECT_EQ(1, m_console->ExecuteCommand(QStringLiteral("Project.SetDevice(\"NONE\");")));
    GuiAction::SetEnabled(ACTION_PROJECT_SET_DEVICE, false, true);
    // A disabled command returns 2 without an echo and without running its handler. Its message is
    // not in the error color, so the filtered list below holds just the "unknown device" line.
    EXPECT_EQ(2, m_console->ExecuteCommand(QStringLiteral("Project.SetDevice (\"X\")")));
    GuiAction::SetEnabled(ACTION_PROJECT_SET_DEVICE, true, true);
    DrainAll();
    EXPECT_EQ((QStringList{"Project.SetDevice (\"SIM CM4\");", "from the handler", "Project.SetDevice (\"NONE\");",
                           "from the handler", "Project.SetDevice (\"NONE\"): unknown device",
                           "Project.SetDevice: Command disabled"}),
              m_view.Texts());
    EXPECT_EQ(QStringList{"Project.SetDevice (\"NONE\"): unknown device"}, m_view.Texts(CONSOLE_COLOR_ERROR));
    EXPECT_TRUE(GuiAction::GetArgs(ACTION_PROJECT_SET_DEVICE).isEmpty()) << "the arguments are cleared after the run";
}

TEST_F(ConsoleModelTest, HistoryKeepsEachCommandOnceNewestFirst)
{
    QString text;
    // Needs an empty history in the singleton; this is the one test here that calls EnterCommand.
    EXPECT_FALSE(m_console->HistoryUp(&text));
    for (const char *typed : {"Foo", "Bar", "Foo", "Baz"})
        m_console->EnterCommand(QString::fromLatin1(typed));
    // The second "Foo" does not move to the front: a command entered again keeps its old place, so
    // "Foo" stays the oldest.
    EXPECT_EQ((QStringList{"Baz", "Bar", "Foo"}), m_console->GetHistory());
    ASSERT_TRUE(m_console->HistoryUp(&text));
    EXPECT_EQ(QStringLiteral("Baz"), text);
    m_console->HistoryUp(&text);
    m_console->HistoryUp(&text);
    EXPECT_EQ(QStringLiteral("Foo"), text);
    m_console->HistoryUp(&text);
    EXPECT_EQ(QStringLiteral("Baz"), text) << "Up from the oldest wraps to the newest";
    m_console->HistoryDown(&text);
    EXPECT_EQ(QStringLiteral("Foo"), text) << "Down from the newest goes to the oldest";
    m_console->HistoryDown(&text);
    EXPECT_EQ(QStringLiteral("Bar"), text);

    // Entering a command resets the browsing position, even if the history already has it. Without
    // the reset, Down from "Bar" would give "Baz" instead of wrapping to "Foo".
    m_console->EnterCommand(QStringLiteral("Bar"));
    m_console->HistoryDown(&text);
    EXPECT_EQ(QStringLiteral("Foo"), text) << "after an entry, Down shows the oldest";
    // Output of the earlier entries is drained and thrown away first, so that the check below sees
    // nothing but what the empty lines post.
    DrainAll();
    m_view.messages.clear();
    m_console->EnterCommand(QString());
    m_console->EnterCommand(QString());
    DrainAll();
    EXPECT_TRUE(m_view.messages.empty()) << "an empty line prints nothing";
    // An empty line is kept in the history like any other entry, and likewise just once.
    EXPECT_EQ(1, m_console->GetHistory().count(QString()));
}

TEST_F(ConsoleModelTest, CommandNamesComplete)
{
    QStringList candidates;
    // Matching ignores case, and the result takes the spelling of the command table.
    EXPECT_EQ(QStringLiteral("Project.SetDevice"), m_console->Complete(QStringLiteral("project.setd"), &candidates));
    EXPECT_EQ(QStringList{"Project.SetDevice"}, candidates);
    // Several: as far as they agree, every one offered.
    EXPECT_EQ(QStringLiteral("Project.SetTrace"), m_console->Complete(QStringLiteral("Project.SetTr"), &candidates));
    // After "Project.SetTrace" the three names go on with P, S and T, so the completion stops
    // there.
    EXPECT_EQ((QStringList{"Project.SetTracePortWidth", "Project.SetTraceSource", "Project.SetTraceTiming"}), candidates);
    // Alias names count; arguments and unknown names are left alone.
    EXPECT_EQ(QStringLiteral("Project.SetPeripheralFile"), m_console->Complete(QStringLiteral("Project.SetPer")));
    EXPECT_EQ(QStringLiteral("Zz"), m_console->Complete(QStringLiteral("Zz"), &candidates));
    // The list still held the three names from above, so Complete has to empty it when nothing
    // matches.
    EXPECT_TRUE(candidates.isEmpty());
    EXPECT_EQ(QStringLiteral("File.Open a"), m_console->Complete(QStringLiteral("File.Open a")));
}

TEST_F(ConsoleModelTest, ActionsOfListenersAreEchoedWithTheirErrors)
{
    ListenerWindow window;
    m_console->AddCommandListener(&window);
    m_console->AddCommandListener(&window);   // ignored: each line below comes once

    HandleAsWindow(window, ACTION_UTIL_SLEEP, [] { CConsoleModel::Print(QStringLiteral("sleeping")); });
    // File.NewProject echoes after its run.
    HandleAsWindow(window, ACTION_FILE_NEW_PROJECT, [] { CConsoleModel::Print(QStringLiteral("new project")); });
    HandleAsWindow(window, ACTION_EDIT_PREFERENCE, [] {
        GuiAction::SetError(ACTION_EDIT_PREFERENCE, QStringLiteral("invalid parameter"));
    });
    HandleAsWindow(window, ACTION_FILE_CLOSE, [] { GuiAction::ClearArgs(ACTION_FILE_CLOSE); });
    GuiAction::Perform(ACTION_UTIL_SLEEP, 10);
    GuiAction::Perform(ACTION_FILE_NEW_PROJECT);
    GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_SHOW_TOOLTIPS"), 5);
    GuiAction::Perform(ACTION_FILE_CLOSE, QStringLiteral("a.c"));
    DrainAll();
    // Util.Sleep and Edit.Preference are echoed before their handlers run, and an error follows as
    // a line of its own that repeats the arguments. No line is expected for File.Close, whose
    // handler clears its arguments during the run.
    EXPECT_EQ((QStringList{"Util.Sleep (10);", "sleeping", "new project", "File.NewProject();",
                           "Edit.Preference (PREF_SHOW_TOOLTIPS, 5);",
                           "Edit.Preference (PREF_SHOW_TOOLTIPS, 5): invalid parameter"}),
              m_view.Texts());

    // The handler stays connected to the action, so its own output still comes while the echo is
    // gone.
    m_console->RemoveCommandListener(&window);
    m_view.messages.clear();
    GuiAction::Perform(ACTION_UTIL_SLEEP, 10);
    DrainAll();
    EXPECT_EQ(QStringList{"sleeping"}, m_view.Texts());
}

TEST_F(ConsoleModelTest, LogFileGetsEveryLineAndIsCutPastItsLimit)
{
    const QString path = Path(QStringLiteral("console.log"));
    ASSERT_TRUE(m_console->SetLogFile(path));
    CConsoleModel::Print(QStringLiteral("first\nsecond"));
    CConsoleModel::PrintError(QString::fromUtf8("G\xC3\xA4rt"));
    DrainAll();
    // The first line marks the file as a console log, which a later session may write anew.
    const QByteArray written = ReadFileBytes(path);
    EXPECT_TRUE(written.startsWith(QByteArray(CONSOLE_LOG_FIRST_LINE) + ", started ")) << written.constData();
    // The first line holds the start of the session, which differs from run to run, so it is taken
    // from the file itself; the 2 keeps its line end.
    const QByteArray firstLine = written.left(written.indexOf("\r\n") + 2);
    // A line break inside a message becomes CR LF like the end of a message, and the text is
    // written as UTF-8.
    EXPECT_EQ(firstLine + "first\r\nsecond\r\nG\xC3\xA4rt\r\n", written);

    // Past 16,000,000 bytes the file is cut to its first 16,000 before the next line.
    QFile *file = GetLogFile(1);
    ASSERT_NE(nullptr, file);
    // Fills the file to exactly one byte past the limit, whatever the lines so far take up.
    // Writing goes through the console's own QFile, so no second handle is involved.
    file->write(QByteArray(CConsoleModel::LOG_FILE_LIMIT + 1 - file->size(), 'z'));
    file->flush();
    CConsoleModel::Print(QStringLiteral("after the cut"));
    DrainAll();
    const QByteArray bytes = ReadFileBytes(path);
    // The 15 bytes are the 13 characters of "after the cut" and CR LF. The cut keeps the start of
    // the file, so the line that marks it as a console log survives.
    EXPECT_EQ(CConsoleModel::LOG_FILE_CUT + 15, bytes.size());
    EXPECT_TRUE(bytes.startsWith(firstLine + "first\r\n"));
    EXPECT_TRUE(bytes.endsWith(QByteArray(10, 'z') + "after the cut\r\n"));

    EXPECT_TRUE(m_console->SetLogFile(QString()));
    EXPECT_EQ(nullptr, GetLogFile(1));
    // A file that cannot be opened, here for want of its folder, is reported by false.
    EXPECT_FALSE(m_console->SetLogFile(Path(QStringLiteral("no/dir/console.log"))));
}

TEST_F(ConsoleModelTest, ClearDiscardsWaitingMessages)
{
    CConsoleModel::Print(QStringLiteral("waiting"));
    m_console->Clear();
    EXPECT_EQ(1, m_view.clears);
    // The message was dropped from the ring, not handed to the view; the post after it shows that
    // the ring still works.
    EXPECT_EQ(0, m_console->Drain());
    CConsoleModel::Print(QStringLiteral("after"));
    EXPECT_EQ(1, m_console->Drain());
    EXPECT_EQ(QStringList{"after"}, m_view.Texts());
}

} // namespace

#include "ConsoleModelTest.moc"
