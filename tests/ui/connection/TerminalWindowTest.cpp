// The terminal window: its texts and input bytes, and its channels in the main window on the simulated Cortex-M and RV32 targets.
#include "ui/connection/TerminalWindow.h"

#include "tests/platform/vexlo/TestElf.h"
#include "tests/support/EventPump.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "device/Device.h"
#include "device/SemiHost.h"
#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloMailbox.h"
#include "script/GuiAction.h"
#include "ui/framework/DockWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::MainWindowFixture;
using TestSupport::PumpUntil;
using TestSupport::SampleFirmware;

// The preferences the terminal reads, set as Edit.Preference would leave them.
void SetPref(int id, int value)
{
    (void)SysVar::SetValue(SysVar::Get(id), value, false);
    // The variable is written first and then a live terminal, if there is one, is told. Without
    // the second step the window's actions and filters would not follow. The window may answer a
    // change with a status line, so tests clear the text after calling this.
    if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
        terminal->SetPreference(id, value);
}

// Preferences back to their defaults, so that no test sees another's.
void ResetTerminalPrefs()
{
    // The defaults go straight into the variables and no window is told, so a living terminal
    // prints no status line. This is why both fixtures call it before their terminal or main
    // window is created.
    for (int id : {PREF_TERMINAL_EOL_FORMAT, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_ZERO_TERM_INPUT,
                   PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_CLEAR_ON_RESET}) {
        SYSVAR *var = SysVar::Get(id);
        *var->Value = *var->Default;
    }
}

// A terminal of its own, without a main window or a target.
class TerminalAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTerminalPrefs();
        // Built after the reset, so the terminal starts from default preferences. GoogleTest makes
        // a new fixture object for each test, so no text or history carries over.
        m_terminal = std::make_unique<CTerminalWindow>();
        // Tests compare the whole text, so each must start from an empty view.
        m_terminal->Clear();
    }
    void TearDown() override { ResetTerminalPrefs(); }
    QString Text() const { return m_terminal->GetText(); }

    std::unique_ptr<CTerminalWindow> m_terminal;
};

// A line typed into the terminal and the bytes the mailbox gets for it.
struct MailboxInputCase {
    const char *name;
    // UTF-8 source text. It is decoded to a QString before use, so a two-byte sequence counts as
    // one typed character.
    const char *text;
    int eol;
    // True appends a NUL after the line end.
    bool zero;
    // Rows that hold a NUL give the length explicitly, because QByteArray built from a plain C
    // string would stop at it.
    QByteArray bytes;
};
// Used twice: against the conversion function alone and against the firmware's receive buffer. In
// the first row "ab" becomes 61 62 0D 0A 00, five bytes: text, line end, then NUL. In the last row
// the UTF-8 pair C3 A9 is the one character U+00E9 and leaves as the single byte E9.
const MailboxInputCase kMailboxInput[] = {
    {"Windows line end and a NUL", "ab", EOL_FORMAT_WIN, true, QByteArray("ab\r\n\0", 5)},
    {"Unix line end", "ab", EOL_FORMAT_UNIX, false, QByteArray("ab\n")},
    {"Mac line end", "ab", EOL_FORMAT_MAC, false, QByteArray("ab\r")},
    {"no line end, no NUL", "ab", EOL_FORMAT_NONE, false, QByteArray("ab")},
    {"an empty line still ends", "", EOL_FORMAT_UNIX, false, QByteArray("\n")},
    {"an empty line with its NUL", "", EOL_FORMAT_NONE, true, QByteArray("\0", 1)},
    {"8-bit characters stay one byte", "\xc3\xa9", EOL_FORMAT_NONE, false, QByteArray("\xe9")},
};

TEST_F(TerminalAlone, LineEndsAndTerminationOfMailboxInput)
{
    for (const MailboxInputCase &c : kMailboxInput) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, CTerminalWindow::GetMBXInputBytes(QString::fromUtf8(c.text), c.eol, c.zero));
    }
}

TEST_F(TerminalAlone, StatusLinesOfTheSwitches)
{
    // SWO and MBX tell a change once; semihosting tells every switch.
    m_terminal->SetCaptureSWO(true);
    // The repeated call must add no line, unlike the repeated semihosting call below. The eight
    // switch calls up to the comparison therefore give six lines.
    m_terminal->SetCaptureSWO(true);
    m_terminal->SetCaptureSemihosting(true);
    m_terminal->SetCaptureSemihosting(true);
    m_terminal->SetCaptureMBX(true);
    m_terminal->SetCaptureMBX(true);
    m_terminal->SetCaptureMBX(false);
    m_terminal->SetCaptureSWO(false);
    EXPECT_EQ(QStringLiteral(">> Output via SWO active\n>> Semihosting IO active\n>> Semihosting IO active\n"
                             ">> MBX active\n>> MBX inactive\n>> Output via SWO inactive\n"),
              Text());
    // The terminal has set the trace source to SWO itself, so switching SWO off resets it to 0.
    // The ETM case at the end of the test shows that only its own source is given back.
    EXPECT_EQ(0, *SysVars[VAR_TRACE_SOURCE].Value) << "SWO off gives the trace source back";
    EXPECT_EQ(0, *SysVars[VAR_MBX_ENABLED].Value);
    EXPECT_EQ(1, *SysVars[VAR_SEMIHOSTING_ENABLED].Value);
    EXPECT_TRUE(m_terminal->actionTerminalEnableSemi->isChecked()) << "the actions follow the variables";
    // Semihosting is the one channel still on after the sequence above, so it is switched off
    // here, which also checks that its action loses the check mark.
    m_terminal->SetCaptureSemihosting(false);
    EXPECT_FALSE(m_terminal->actionTerminalEnableSemi->isChecked());

    // Another trace source is left alone when SWO capture goes off.
    *SysVars[VAR_TRACE_SOURCE].Value = TRACE_SOURCE_ETM;
    m_terminal->SetCaptureSWO(false);
    EXPECT_EQ(int(TRACE_SOURCE_ETM), *SysVars[VAR_TRACE_SOURCE].Value);
    *SysVars[VAR_TRACE_SOURCE].Value = TRACE_SOURCE_NONE;
}

TEST_F(TerminalAlone, OutputFiltersAndWriteReports)
{
    // Control characters: escape and bytes above 126 go, tab and line breaks stay.
    SetPref(PREF_TERMINAL_NO_CONTROL_CHARS, 1);
    // Drops any status line the preference change wrote, so that only the filtered text is
    // compared.
    m_terminal->Clear();
    // Only the escape byte itself is removed, not the sequence it opens, so "[1m" stays visible.
    // FF and 7F are 255 and 127, both above 126, and go.
    m_terminal->AddText(QString::fromLatin1("a\x1b[1mb\tc\xff\x7f\r\nd"));
    EXPECT_EQ(QStringLiteral("a[1mb\tc\nd"), Text()) << "the view shows CR LF as one break";
    SetPref(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
    EXPECT_TRUE(Text().endsWith(QLatin1String(">> Enabled output of control characters\n")));
    m_terminal->Clear();
    m_terminal->AddText(QString::fromLatin1("x\x01y"));
    EXPECT_EQ(QString::fromLatin1("x\x01y"), Text());

    // Echo only when the write came back, up to its first NUL.
    m_terminal->Clear();
    // The arguments after the first are the byte count and the data. With echo off, a completed
    // write must leave the view untouched.
    m_terminal->OnDeviceWriteMBXDone(0, 3, "ab\n");
    EXPECT_TRUE(Text().isEmpty()) << "echo is off";
    SetPref(PREF_TERMINAL_ECHO_INPUT, 1);
    // Four bytes were written, but the echo stops before the NUL and shows three characters.
    m_terminal->OnDeviceWriteMBXDone(0, 4, QByteArray("ab\n\0", 4).constData());
    EXPECT_EQ(QStringLiteral("ab\n"), Text());

    // A write of 10 bytes of which 6 arrived.
    m_terminal->Clear();
    // The six bytes that arrived, "abc  d", are echoed and a line break closes them. 10 - 6 = 4
    // gives the trailing count. The report quotes the whole text with its double space reduced to
    // one, while the echo keeps both spaces.
    m_terminal->OnDeviceWriteMBXFailed(0, 10, 6, "abc  defgh");
    EXPECT_EQ(QStringLiteral("abc  d\n>> 4 trailing bytes of \"abc defgh\" could not be written to target's MBX buffer.\n"),
              Text());
    SetPref(PREF_TERMINAL_ECHO_INPUT, 0);
    m_terminal->Clear();
    // With echo off only the report appears, and with nothing delivered its count is the full 3 -
    // 0 = 3.
    m_terminal->OnDeviceWriteMBXFailed(0, 3, 0, "xyz");
    EXPECT_EQ(QStringLiteral(">> 3 trailing bytes of \"xyz\" could not be written to target's MBX buffer.\n"), Text());

    // Read data ends at its first NUL and never beyond the bytes read.
    m_terminal->Clear();
    // Only 5 bytes were read, so "hello" is shown although the buffer goes on.
    m_terminal->OnDeviceReadMBXDone(0, 4000, 5, "hello world");
    // Here 4 bytes were read but the NUL at index 2 ends the text, giving "ab".
    m_terminal->OnDeviceReadMBXDone(0, 4000, 4, QByteArray("ab\0c", 4).constData());
    // The two counts disagree on purpose: with 2 and 5 the smaller one bounds the text, which
    // leaves "SW".
    m_terminal->OnDeviceReadSWOTraceDone(0, 2, 5, reinterpret_cast<const U8 *>("SWO!!"));
    EXPECT_EQ(QStringLiteral("helloabSW"), Text());
}

TEST_F(TerminalAlone, OutputKeepsTheNewestLinesUpToItsCap)
{
    // One chunk is a thousand lines, "0000000" to "0000999". Adding whole chunks rather than
    // single lines keeps the number of AddText calls low.
    QString chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += QStringLiteral("%1\n").arg(i, 7, 10, QLatin1Char('0'));
    // At least 19000 lines more than the cap are added, so the oldest ones must have been dropped
    // by the end.
    for (int round = 0; round < CTerminalWindow::MAX_LINES / 1000 + 20; ++round)
        m_terminal->AddText(chunk);
    const QTextDocument *doc = m_terminal->OutputView()->document();
    EXPECT_EQ(CTerminalWindow::MAX_LINES, doc->blockCount());
    // Blocks count from 0 and the final line break leaves an empty last block. The last line with
    // text is therefore at blockCount - 2.
    EXPECT_EQ(QStringLiteral("0000999"), doc->findBlockByNumber(doc->blockCount() - 2).text());
    EXPECT_TRUE(doc->lastBlock().text().isEmpty()) << "the text ended with a line break";
}

TEST_F(TerminalAlone, InputLineHistoryAndEnteredText)
{
    QStringList entered;
    QObject::connect(m_terminal.get(), &CTerminalWindow::TextEntered, [&](const QString &t) { entered << t; });
    // The window has to be shown, since isVisible() is false for a child of a hidden window.
    m_terminal->show();
    QLineEdit *line = m_terminal->InputLine();
    EXPECT_TRUE(m_terminal->IsEmpty());
    EXPECT_TRUE(line->isVisible()) << "an empty terminal still takes input";
    // The empty string sends no characters, only Return. It must still be reported as an entered
    // line, yet leave no trace in the history. The second "two" is likewise reported but not
    // stored again.
    for (const char *text : {"one", "two", "two", "", "three"}) {
        QTest::keyClicks(line, QLatin1String(text));
        QTest::keyClick(line, Qt::Key_Return);
    }
    EXPECT_EQ((QStringList{"one", "two", "two", "", "three"}), entered);
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_EQ((QStringList{"one", "two", "three"}), m_terminal->GetInputHistory()) << "no empty lines, no repeats";
    // The history is one, two, three. Up gives three, two, one and then wraps to three; Down from
    // there wraps to one and goes on to two.
    QStringList recalled;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(line, key);
        recalled << line->text();
    }
    EXPECT_EQ((QStringList{"three", "two", "one", "three", "one", "two"}), recalled) << "both ends wrap";
}

TEST_F(TerminalAlone, ContextMenuOnlyOverTheOutput)
{
    m_terminal->resize(450, 212);
    m_terminal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_terminal.get()));
    QStringList entries;
    bool shown = false;
    // Runs from a timer, because the menu is open while the handler is still executing and the
    // test's own code cannot go on. It notes the entries and closes the menu, which lets the
    // handler return. Without a popup it does nothing, so shown stays false.
    auto closeMenu = [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shown = true;
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    entries << a->text();
            menu->close();
        }
    };
    // Under the input line: no menu.
    QTimer::singleShot(200, closeMenu);
    // The handler is given points in the terminal's own coordinates, so the centre of the input
    // line is mapped to them.
    const QPoint input = m_terminal->InputLine()->mapTo(m_terminal.get(), m_terminal->InputLine()->rect().center());
    QMetaObject::invokeMethod(m_terminal.get(), "OnContextMenuRequested", Q_ARG(QPoint, input));
    // Longer than the timer's 200 ms, so closeMenu has looked for a popup before shown is checked.
    QTest::qWait(300);
    EXPECT_FALSE(shown);

    QTimer::singleShot(200, closeMenu);
    QPlainTextEdit *view = m_terminal->OutputView();
    // Puts the real pointer on the same spot as the point passed to the handler, so that both
    // agree.
    QCursor::setPos(view->viewport()->mapToGlobal(view->viewport()->rect().center()));
    const QPoint inside = view->viewport()->mapTo(m_terminal.get(), view->viewport()->rect().center());
    QMetaObject::invokeMethod(m_terminal.get(), "OnContextMenuRequested", Q_ARG(QPoint, inside));
    // Checked without a further wait: the handler is expected to return only after the timer has
    // closed the menu.
    ASSERT_TRUE(shown);
    // Entries are compared with their raw action texts, so the mnemonic ampersands belong to the
    // expected strings.
    for (const char *entry : {"Clear On Reset", "Capture &MBX", "Capture S&WO", "Capture &Semihosting IO",
                              "Zero-Terminate Input", "Echo Input", "End Of Line Input"})
        EXPECT_TRUE(entries.contains(QLatin1String(entry))) << entry;
}

// The main window with the terminal shown, on the target, the terminal
// firmware downloaded and halted at its entry.
class TerminalTarget : public MainWindowFixture, public ::testing::WithParamInterface<SampleFirmware> {
protected:
    void SetUp() override
    {
        // Done before the base fixture builds anything, so the main window comes up with default
        // preferences.
        ResetTerminalPrefs();
        MainWindowFixture::SetUp();
        Start();
        // A fatal assertion inside a helper ends only that helper. This check stops the setup as
        // well.
        ASSERT_FALSE(HasFatalFailure());
        const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam().file));
        // A negative result means the sample could not be loaded. The file is also loaded here,
        // apart from the program opened in the main window, to look up symbol addresses.
        if (m_elf.Load(path.toStdString()) < 0)
            TAVIX_SKIP_MISSING() << path.toStdString() << " was not built";
        m_terminal = CTerminalWindow::GetInstance();
        ASSERT_TRUE(m_terminal);
        // The instance the tests drive must be the very window the main window has registered as
        // its terminal tool.
        ASSERT_EQ(m_terminal, Tool(TOOL_WINDOW_TERMINAL));
        m_main->form.actionWindowShowTerminal->trigger();
        ASSERT_TRUE(PumpUntil([this] { return m_terminal->IsOpen(); }));
        // Returns an error text; empty means the session is up. It has to be up before the program
        // is opened below.
        const QString started = TestSupport::StartSession(Dev(), GetParam());
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_EQ(0, m_main->OpenDataFile(path));
        // Drops what connecting and opening the program printed, since one test checks how the
        // text begins.
        m_terminal->Clear();
        // The answers are read from the actions, not from the console's echo.
        CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    }
    void TearDown() override
    {
        // GoogleTest also runs TearDown when SetUp failed or skipped, so there may be no
        // connection to close. The disconnect is only scheduled, so events are pumped until it is
        // done, before the base fixture takes the main window down.
        if (Dev().IsConnected()) {
            (void)Dev().ScheduleDisconnect();
            (void)PumpUntil([this] { return !Dev().IsConnected(); });
        }
        MainWindowFixture::TearDown();
        ResetTerminalPrefs();
    }
    CDevice &Dev() { return m_engine->Device(); }
    U32 Sym(const char *name)
    {
        // A missing symbol is recorded as a failure but does not stop the test, so the caller goes
        // on with whatever address the lookup returned.
        bool found = false;
        const U32 addr = m_elf.Symbol(name, &found);
        EXPECT_TRUE(found) << name;
        return addr;
    }
    // Reads through the platform library rather than the device's scheduled operations, which lets
    // tests poll counters while the firmware runs. On a failed read the test is marked failed. The
    // bytes are taken over unswapped, so target and host must share a byte order.
    U32 ReadU32(U32 addr)
    {
        U32 v = 0;
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, 4, &v));
        return v;
    }
    QByteArray ReadBytes(U32 addr, U32 n)
    {
        QByteArray bytes(int(n), '\0');
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, n, bytes.data()));
        return bytes;
    }
    // The line as if typed, then Return (key clicks know only ASCII keys).
    void Type(const QString &line)
    {
        // Setting the text replaces whatever the line held; Return then sends it just as a typed
        // line would be sent.
        m_terminal->InputLine()->setText(line);
        QTest::keyClick(m_terminal->InputLine(), Qt::Key_Return);
    }
    // Matches anywhere in the text, including output from before the call. Where the same words
    // may already be shown, clear the terminal first. Returns false on timeout.
    bool WaitForText(const QString &text, int timeoutMs = 20000)
    {
        return PumpUntil([&] { return m_terminal->GetText().contains(text); }, timeoutMs);
    }
    // Switches the channels on as a project does.
    void SwitchChannelsOn()
    {
        EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_SEMIHOSTING, QStringLiteral("on")));
        if (GetParam().arm) {
            EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_SWO, QStringLiteral("1"), QStringLiteral("auto"),
                                            QStringLiteral("auto")));
            // SWO starts once the core's clock is measured; the firmware prints at once.
            EXPECT_TRUE(PumpUntil([this] { return Dev().IsSWOTraceRunning(); }));
        }
        // Nothing above switches the mailbox on. Opening the program in SetUp must have done that
        // already.
        EXPECT_TRUE(m_terminal->IsCapturingMBX()) << "the program has the mailbox's control block";
    }
    // Runs the firmware to its console read.
    void RunToTheConsoleRead()
    {
        // The channels must be on before the target runs, or the firmware's first output would be
        // lost.
        SwitchChannelsOn();
        // The assertions from here on return from this helper only, so callers check
        // HasFatalFailure() afterwards.
        ASSERT_EQ(0, Dev().ScheduleContinue(GO_USER));
        ASSERT_TRUE(WaitForText(QStringLiteral("Semihosting: type a line\n"))) << m_terminal->GetText().toStdString();
        // The read waits with the target halted at the request.
        ASSERT_TRUE(PumpUntil([this] { return Dev().SemiHost().InputCount() > 0 && Dev().IsHalted(); }));
        QTest::qWait(100);
    }

    TestElf m_elf;
    // Borrowed from GetInstance(); the fixture does not delete it.
    CTerminalWindow *m_terminal = nullptr;
};

TEST_P(TerminalTarget, EveryChannelShowsItsTextAndTheConsoleReadGetsTheLine)
{
    RunToTheConsoleRead();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitForText(QStringLiteral("MBX: hello from the target\n")));
    if (GetParam().arm) {
        EXPECT_TRUE(WaitForText(QStringLiteral("SWO: hello from the target\n"))) << m_terminal->GetText().toStdString();
        EXPECT_EQ(int(TRACE_SOURCE_SWO), *SysVars[VAR_TRACE_SOURCE].Value);
    }
    EXPECT_TRUE(m_terminal->GetText().contains(QLatin1String("Semihosting: hello from the target\n")));
    EXPECT_TRUE(m_terminal->GetText().startsWith(QLatin1String(">> Semihosting IO active\n")));

    // An empty line leaves the read waiting; the line typed then is the answer, without line end.
    Type(QString());
    QTest::qWait(200);
    // The request is still pending, so the empty line was not taken as the answer.
    EXPECT_GT(Dev().SemiHost().InputCount(), 0);
    Type(QStringLiteral("hello terminal"));
    EXPECT_TRUE(WaitForText(QStringLiteral("Semihosting: read \"hello terminal\"\n")));
    // "hello terminal" is 5 + 1 + 8 = 14 characters, which confirms on the target's side that no
    // line end was added.
    EXPECT_EQ(14u, ReadU32(Sym("g_lineLength")));
    EXPECT_FALSE(m_terminal->GetText().contains(QLatin1String("hello terminal\nSemihosting"))) << "no echo";
}

TEST_P(TerminalTarget, MailboxInputArrivesWithTheChosenLineEndsAndComesBack)
{
    RunToTheConsoleRead();
    ASSERT_FALSE(HasFatalFailure());
    // Answers the pending console read first. While it waits, a typed line goes to the read and
    // not to the mailbox, so the first table row would be lost.
    Type(QStringLiteral("x"));
    ASSERT_TRUE(WaitForText(QStringLiteral("read \"x\"")));
    // The firmware appends what it receives to one buffer and counts the bytes. The count taken
    // before a case is therefore the offset at which that case's bytes begin.
    const U32 received = Sym("g_received"), count = Sym("g_receivedCount");
    for (const MailboxInputCase &c : kMailboxInput) {
        SCOPED_TRACE(c.name);
        SetPref(PREF_TERMINAL_EOL_FORMAT, c.eol);
        SetPref(PREF_TERMINAL_ZERO_TERM_INPUT, c.zero ? 1 : 0);
        const U32 before = ReadU32(count);
        // Removes the previous echo; otherwise the repeated "ab" would be found at once without a
        // new one having arrived.
        m_terminal->Clear();
        Type(QString::fromUtf8(c.text));
        ASSERT_TRUE(PumpUntil([&] { return ReadU32(count) >= before + U32(c.bytes.size()); }));
        EXPECT_EQ(c.bytes, ReadBytes(received + before, U32(c.bytes.size())));
        // The firmware echoes the bytes; the view shows them up to the NUL.
        const int nul = c.bytes.indexOf('\0');
        // Trimming removes the line end, so "ab\r\n\0" leaves "ab" to look for. For the rows with
        // an empty line nothing visible remains and the search is skipped.
        const QString shown =
            Util::GetPrintableText(QString::fromLatin1(nul < 0 ? c.bytes : c.bytes.left(nul))).trimmed();
        if (!shown.isEmpty()) {
            EXPECT_TRUE(PumpUntil([&] { return m_terminal->GetText().contains(shown); }));
        }
        // A read shows its text up to a NUL only: a NUL echoed late would hide
        // the next case's echo read with it. Each case ends once the firmware
        // echoed it and the host took every byte of the echo.
        const U32 passes = ReadU32(Sym("g_passes"));
        // Address of the first channel's up ring, the direction from target to host: control
        // block, plus the offset of the channel array, plus the offset of Up within a channel.
        const U32 up = Sym("_Korvel_MBX") + U32(offsetof(VEXLO_MBX_CB, aChannel) + offsetof(VEXLO_MBX_CHANNEL, Up));
        // One further pass could be the one already under way when the counter was read. Two
        // guarantee a complete pass since then, and equal read and write offsets mean the ring is
        // empty.
        ASSERT_TRUE(PumpUntil([&] {
            return ReadU32(Sym("g_passes")) >= passes + 2
                   && ReadU32(up + U32(offsetof(VEXLO_MBX_RING, RdOff))) == ReadU32(up + U32(offsetof(VEXLO_MBX_RING, WrOff)));
        }));
    }
    // With echo on, the sent line shows once from the echo and once from the target.
    SetPref(PREF_TERMINAL_ECHO_INPUT, 1);
    SetPref(PREF_TERMINAL_EOL_FORMAT, EOL_FORMAT_UNIX);
    SetPref(PREF_TERMINAL_ZERO_TERM_INPUT, 0);
    m_terminal->Clear();
    Type(QStringLiteral("echo me"));
    // (The target's echo may come in pieces around ours, after a late echo of an earlier line.)
    EXPECT_TRUE(PumpUntil([&] {
        const QString text = m_terminal->GetText();
        // The two parts of the line are counted separately because pieces of the echoes may
        // interleave. "echo me" holds each part once, so two of each means one local and one
        // target echo.
        return text.count(QLatin1String("echo")) == 2 && text.count(QLatin1String("me\n")) == 2;
    }))
        << m_terminal->GetText().toStdString();
}

TEST_P(TerminalTarget, ResetBannerAndClearOnReset)
{
    SwitchChannelsOn();
    m_terminal->AddText("before\n");
    ASSERT_EQ(0, Dev().ScheduleReset(RM_RESET_HALT));
    ASSERT_TRUE(WaitForText(QStringLiteral(
        "before\n\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n")));

    SetPref(PREF_TERMINAL_CLEAR_ON_RESET, 1);
    EXPECT_TRUE(m_terminal->actionTerminalClearOnReset->isChecked());
    m_terminal->AddText("stale\n");
    ASSERT_EQ(0, Dev().ScheduleReset(RM_RESET_HALT));
    // The reset is scheduled, so its effect is awaited. The window held text until now, so it can
    // become empty only through the clearing.
    ASSERT_TRUE(PumpUntil([this] { return m_terminal->IsEmpty(); }));
    // Data still read while halted at the reset PC is stale.
    m_terminal->OnDeviceReadMBXDone(0, 4000, 6, "stale\n");
    // The handlers are called directly, as if reads begun before the reset had finished late.
    // Neither may bring text back into the cleared window.
    m_terminal->OnDeviceReadSWOTraceDone(0, 4000, 6, reinterpret_cast<const U8 *>("stale\n"));
    EXPECT_TRUE(m_terminal->IsEmpty());

    // Reset and run shows no banner, and the program prints anew.
    SetPref(PREF_TERMINAL_CLEAR_ON_RESET, 0);
    ASSERT_EQ(0, Dev().ScheduleReset(RM_RESET_AND_RUN));
    // The target has not run before in this test and the window is empty, so this text can only
    // come from the new run.
    EXPECT_TRUE(WaitForText(QStringLiteral("Semihosting: type a line\n")));
    EXPECT_FALSE(m_terminal->GetText().contains(QLatin1String("TARGET RESET")));
}

TEST_P(TerminalTarget, ChannelCommandsAndTheirRefusals)
{
    // An unknown word switches semihosting off and is refused.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_SEMIHOSTING, QStringLiteral("YES")));
    // Semihosting is on first, and the word is accepted in capitals, so the refusal below has
    // something to switch off.
    EXPECT_TRUE(Dev().SemiHost().IsEnabled());
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_PROJECT_SET_SEMIHOSTING, QStringLiteral("maybe")));
    EXPECT_EQ(QStringLiteral("invalid parameter"), GuiAction::GetError(ACTION_PROJECT_SET_SEMIHOSTING));
    EXPECT_FALSE(Dev().SemiHost().IsEnabled());
    EXPECT_EQ(0, *SysVars[VAR_SEMIHOSTING_ENABLED].Value);
    EXPECT_TRUE(m_terminal->GetText().endsWith(QLatin1String(">> Semihosting IO inactive\n")));

    // An unknown word leaves the mailbox as it was; a known one marks the project's choice.
    ASSERT_TRUE(m_terminal->IsCapturingMBX());
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_PROJECT_SET_MBX, QStringLiteral("sometimes")));
    EXPECT_TRUE(m_terminal->IsCapturingMBX());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_MBX, QStringLiteral("off")));
    EXPECT_FALSE(m_terminal->IsCapturingMBX());
    EXPECT_TRUE(SysVar::IsChanged(SysVar::Get(VAR_MBX_ENABLED)));
    // The project's choice holds when the program is opened again.
    const QString path = QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QLatin1String(GetParam().file));
    ASSERT_EQ(0, m_main->OpenDataFile(path));
    // Opening the program switches the mailbox on by itself, as SwitchChannelsOn relies on. The
    // changed mark is what tells a deliberate "off" from an untouched default.
    EXPECT_FALSE(m_terminal->IsCapturingMBX());

    // Search ranges: numbers with C prefixes, anything else refused.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_ADD_MBX_SEARCH_RANGE, QStringLiteral("0x20000000"),
                                    QStringLiteral("010")));
    EXPECT_EQ(GuiAction::RESULT_FAILED,
              GuiAction::Perform(ACTION_PROJECT_ADD_MBX_SEARCH_RANGE, QStringLiteral("RAM"), QStringLiteral("16")));
    // The error names the argument that could not be read, not just the command.
    EXPECT_EQ(QStringLiteral("invalid parameter: RAM"), GuiAction::GetError(ACTION_PROJECT_ADD_MBX_SEARCH_RANGE));

    // The configuration text reaches the terminal; SWO off gives the trace source back.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_CONFIG_SEMIHOSTING, QStringLiteral("some config")));
    EXPECT_EQ(QStringLiteral("some config"), m_terminal->GetSemihostingConfig());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_SWO, QStringLiteral("1"), QStringLiteral("2 MHz"),
                                    QStringLiteral("auto")));
    // The frequency is parsed with its unit: "2 MHz" becomes 2000000.
    EXPECT_EQ(2000000, *SysVars[VAR_SWO_SPEED].Value);
    EXPECT_TRUE(m_terminal->IsCapturingSWO());
    // Switching off succeeds even though neither of the other two arguments can be read.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_PROJECT_SET_SWO, QStringLiteral("0"), QStringLiteral("x"),
                                    QStringLiteral("y")));
    EXPECT_FALSE(m_terminal->IsCapturingSWO());
    EXPECT_EQ(int(TRACE_SOURCE_NONE), *SysVars[VAR_TRACE_SOURCE].Value);
    EXPECT_EQ(2000000, *SysVars[VAR_SWO_SPEED].Value) << "an unreadable frequency keeps the old one";
    *SysVars[VAR_SWO_SPEED].Value = 0;
}

TEST_P(TerminalTarget, TogglesAndTheLineEndMenuRunThePreferenceCommand)
{
    struct Case {
        QAction *action;
        int pref;
    };
    // These three share one pattern: off by default, and one trigger flips both the variable and
    // the check mark.
    const Case toggles[] = {
        {m_terminal->actionTerminalEchoInput, PREF_TERMINAL_ECHO_INPUT},
        {m_terminal->actionTerminalZeroTermInput, PREF_TERMINAL_ZERO_TERM_INPUT},
        {m_terminal->actionTerminalClearOnReset, PREF_TERMINAL_CLEAR_ON_RESET},
    };
    for (const Case &c : toggles) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        c.action->trigger();
        EXPECT_EQ(1, *SysVars[c.pref].Value);
        EXPECT_TRUE(c.action->isChecked());
        c.action->trigger();
        EXPECT_EQ(0, *SysVars[c.pref].Value);
        EXPECT_FALSE(c.action->isChecked());
    }
    QAction mac;
    // The handler takes the line end from the action's data, so a bare action on the stack can
    // stand for a menu entry. The call is direct within one thread, so the action outlives it.
    mac.setData(EOL_FORMAT_MAC);
    QMetaObject::invokeMethod(m_terminal, "OnEndOfLineMenuActionTriggered", Q_ARG(QAction *, &mac));
    EXPECT_EQ(int(EOL_FORMAT_MAC), *SysVars[PREF_TERMINAL_EOL_FORMAT].Value);

    // The command itself: by index or name, refusals, and the echo it leaves.
    GuiAction::SetArgs(ACTION_EDIT_PREFERENCE, QStringLiteral("pref_terminal_no_control_chars"), QStringLiteral("0"));
    EXPECT_EQ(0, GuiAction::Trigger(ACTION_EDIT_PREFERENCE));
    EXPECT_TRUE(m_terminal->GetText().endsWith(QLatin1String(">> Enabled output of control characters\n")));
    // The name was given in lower case and comes back in its canonical spelling.
    EXPECT_EQ((QStringList{"PREF_TERMINAL_NO_CONTROL_CHARS",
                           SysVar::GetValueText(SysVar::Get(PREF_TERMINAL_NO_CONTROL_CHARS))}),
              GuiAction::GetArgs(ACTION_EDIT_PREFERENCE))
        << "the echo names the preference and its value";
    // The same preference, this time addressed by its number written as text.
    GuiAction::SetArgs(ACTION_EDIT_PREFERENCE, QString::number(PREF_TERMINAL_NO_CONTROL_CHARS), QStringLiteral("1"),
                       QStringLiteral("0"));
    EXPECT_EQ(0, GuiAction::Trigger(ACTION_EDIT_PREFERENCE));
    EXPECT_EQ(1, *SysVars[PREF_TERMINAL_NO_CONTROL_CHARS].Value);
    EXPECT_TRUE(GuiAction::IsWithdrawn(ACTION_EDIT_PREFERENCE)) << "a third argument 0: no echo";
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("57"),
                                                           QStringLiteral("1")));
    EXPECT_EQ(QStringLiteral("unknown preference: 57"), GuiAction::GetError(ACTION_EDIT_PREFERENCE));
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_EDIT_PREFERENCE,
                                                           QStringLiteral("PREF_TERMINAL_EOL_FORMAT"),
                                                           QStringLiteral("EOL_SIDEWAYS")));
    EXPECT_EQ(QStringLiteral("invalid parameter: EOL_SIDEWAYS"), GuiAction::GetError(ACTION_EDIT_PREFERENCE));
    // The refused name has left the value chosen through the menu above in place.
    EXPECT_EQ(int(EOL_FORMAT_MAC), *SysVars[PREF_TERMINAL_EOL_FORMAT].Value);
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_EDIT_PREFERENCE, QStringLiteral("PREF_TERMINAL_EOL_FORMAT")));
    EXPECT_EQ(QStringLiteral("wrong parameter count"), GuiAction::GetError(ACTION_EDIT_PREFERENCE));
}

// A megabyte printed as fast as the target can: the window keeps its newest
// lines up to its cap, and every line typed meanwhile reaches the target.
TEST_P(TerminalTarget, AMegabyteFloodKeepsTheNewestLinesAndLosesNoInput)
{
    RunToTheConsoleRead();
    ASSERT_FALSE(HasFatalFailure());
    // Answers the console read, so that the lines typed later go to the mailbox.
    Type(QStringLiteral("go"));
    ASSERT_TRUE(WaitForText(QStringLiteral("read \"go\"")));
    const U32 received = Sym("g_received"), count = Sym("g_receivedCount");
    const U32 start = ReadU32(count);
    // The flag is written with the core halted, so the flood starts from a known point when the
    // target continues.
    ASSERT_EQ(0, Dev().ScheduleHalt());
    ASSERT_TRUE(PumpUntil([this] { return Dev().IsHalted(); }));
    const U32 one = 1;
    // Success here is the number of bytes written, 4, while the read call returns 0.
    ASSERT_EQ(4, VEXLOARM_WriteMem(Sym("g_flood"), 4, &one));
    ASSERT_EQ(0, Dev().ScheduleContinue(GO_USER));

    // Lines typed while the flood runs, each sent when the previous one arrived.
    QByteArray typed;
    // The total is read from the firmware and checked, because the line numbers expected below
    // follow from it.
    const U32 done = Sym("g_floodDone"), total = ReadU32(Sym("g_floodBytes"));
    ASSERT_EQ(1024u * 1024u, total);
    int line = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (ReadU32(count) == start + U32(typed.size()) && line < 20 && ReadU32(done) < total) {
                const QString text = QStringLiteral("line %1").arg(line++);
                // The newline appended here mirrors the terminal's default line end, which this
                // test does not change.
                typed += text.toLatin1() + '\n';
                Type(text);
            }
            return ReadU32(done) >= total;
        },
        180000))
        << ReadU32(done) << " bytes printed";
    // Each numbered line is seven digits and a break, 8 bytes, so 1048576 / 8 = 131072 is the last
    // number. The firmware may be done before the host has shown everything, hence the separate
    // wait.
    ASSERT_TRUE(PumpUntil([&] { return m_terminal->GetText().endsWith(QLatin1String("0131072\n")); }, 60000));
    const QTextDocument *doc = m_terminal->OutputView()->document();
    EXPECT_EQ(CTerminalWindow::MAX_LINES, doc->blockCount());
    // The last block is empty and the one before it holds 0131072, so blockCount - 3 is the line
    // before that. It shows that the end of the output has no gap there.
    EXPECT_EQ(QStringLiteral("0131071"), doc->findBlockByNumber(doc->blockCount() - 3).text());
    // Without this the input check below would pass trivially if the flood had ended before a line
    // was typed.
    EXPECT_GT(line, 0) << "input was typed during the flood";
    ASSERT_TRUE(PumpUntil([&] { return ReadU32(count) >= start + U32(typed.size()); }))
        << ReadU32(count) - start << " of " << typed.size() << " bytes: "
        << ReadBytes(received + start, ReadU32(count) - start).toStdString() << " typed: " << typed.toStdString() << " mbx " << m_terminal->IsCapturingMBX() << " " << Dev().IsMBXStarted()
        << " pending " << Dev().SemiHost().InputCount() << " text " << m_terminal->GetText().right(200).toStdString();
    EXPECT_EQ(typed, ReadBytes(received + start, U32(typed.size())));
}

// The suffix depends only on the arm flag. GoogleTest needs unique names within a suite, so a
// second firmware of the same kind in the list would need a finer suffix.
INSTANTIATE_TEST_SUITE_P(BothCores, TerminalTarget, ::testing::ValuesIn(TestSupport::kTerminalFirmware),
                         [](const auto &info) { return info.param.arm ? std::string("CortexM") : std::string("Rv32"); });

} // namespace
