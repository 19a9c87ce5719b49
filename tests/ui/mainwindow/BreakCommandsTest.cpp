// The code breakpoint commands through the command table: properties, implementation type, the toolbar's interactive variants.
#include "MainWindowFixture.h"

#include "tests/support/EventPump.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "script/GuiAction.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/ToolBar.h"

#include <QAbstractButton>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace TestSupport;

// Breakpoint commands are run through GuiAction on a main window that has a sample ELF file open,
// and the results are read from the breakpoint book, the device and the console. The device
// carries out setting and clearing as jobs, so Settle has to come between such a command and a
// check of the device state. Refusal reads only the last console line, so it has to follow its
// command directly. The first test takes the breakpoints of one source line through edits that
// build on each other; the second covers the dialogs and the toolbar button.
class BreakCommands : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Set first, so that whatever the base fixture and Start set up already sees the build
        // directory as the install directory.
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        // Zero means the file was opened. A failed assertion in SetUp keeps GoogleTest from
        // running the test body, so the tests can rely on the debug information.
        ASSERT_EQ(0, m_main->OpenDataFile(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(kCortexM_O0.file)));
        m_demo = DemoSourcePath();
        ASSERT_FALSE(m_demo.isEmpty());
    }
    CBreakpointBook &Book() { return CBreakpointWindow::_GetSingleton()->Book(); }
    CDevice &Device() { return m_engine->Device(); }
    // The device has run every breakpoint job posted so far.
    void Settle()
    {
        (void)Device().WaitForJob(JT_SET_BP, true, -1);
        (void)Device().WaitForJob(JT_CLEAR_BP, true, -1);
        (void)Device().WaitForJob(JT_CLEAR_ALL_BPS, true, -1);
        // The waits cover the device's side. Events queued for this thread by then still have to
        // be delivered before a check.
        QCoreApplication::processEvents();
    }
    CSrcLoc Demo(int line) const { return CSrcLoc(ElfApi::GetSrcFileIndex(m_demo), line, 0); }
    // The console's answer to the last command: empty when it ran, else its refusal.
    static QString Refusal()
    {
        const QString line = ConsoleLines().last();
        // The refusal follows the first closing bracket, colon and space, three characters that
        // are skipped. A line ending in "): wrong parameter count" gives "wrong parameter count",
        // and a line without that mark gives an empty text.
        const int colon = line.indexOf(QLatin1String("): "));
        return colon < 0 ? QString() : line.mid(colon + 3);
    }

    QString m_demo;
};

} // namespace

TEST_F(BreakCommands, EditSetTypeAndSetCommandChangeTheLinesBreakpoints)
{
    const int line = LineWithText(m_demo, "return v * v;");
    const QString at = Demo(line).ToString();
    ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_BREAK_SET_ON_SRC, at));
    Settle();
    // One source line can stand for several addresses. The first serves as the sample, and the
    // loop below compares the skip count of the others with it.
    const QList<U32> addrs = Book().GetBPAddrsAtSrcLoc(Demo(line));
    ASSERT_FALSE(addrs.isEmpty());
    // Reads the book anew on each call, so it shows the state after the latest command.
    const auto props = [&] { return Book().GetBPProperties(addrs.first()); };

    // A callback set first, then an edit of seven arguments: the edit replaces everything.
    ASSERT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_BREAK_SET_COMMAND, at, QStringLiteral("OnHit")));
    EXPECT_EQ(QStringLiteral("OnHit"), props().Actions.ScriptCallback);

    struct EditCase {
        const char *name;
        QStringList args;
        const char *refusal;         // empty: accepted
        const char *condition;
        bool triggerOnChange;
        // Numbers are read with their prefix, so "0x10" gives 16, while "many" gives 0. 4294967295
        // is above the signed maximum and is held at 0x7FFFFFFF, or 2147483647.
        I32 skipCount;
        const char *consoleText;
        const char *callback;
    };
    const QString unknown = QStringLiteral("0x4");
    // The order of the rows matters, because a refused edit must leave what stood before. The
    // six-argument row still expects the OnHit callback set above, and the unknown location still
    // expects the 0x7FFFFFFF of the row before it.
    const EditCase cases[] = {
        {"six arguments", {at, "a", "0", "0", "", ""}, "wrong parameter count", "", false, 0, "", "OnHit"},
        {"seven replace all", {at, "g_counter == 3", "yes", "0x10", "", "hit", ""}, "", "g_counter == 3", true, 16,
         "hit", ""},
        {"trigger as a number", {at, "", "2", "5", "", "", ""}, "", "", true, 5, "", ""},
        {"no number, no skip", {at, "", "off", "many", "", "", ""}, "", "", false, 0, "", ""},
        // The properties dialog's form: the callback as an eighth argument.
        {"with a callback", {at, "x", "0", "1", "", "", "", "Cb"}, "", "x", false, 1, "", "Cb"},
        // An unsigned count beyond the record's range passes as many hits as it can.
        {"largest count", {at, "", "0", "4294967295", "", "", ""}, "", "", false, 0x7FFFFFFF, "", ""},
        {"unknown location", {unknown, "", "0", "0", "", "", ""}, "invalid parameter: 0x4", "", false, 0x7FFFFFFF,
         "", ""},
    };
    for (const EditCase &c : cases) {
        // The arguments are stored with the action first, and Trigger then runs it with them.
        GuiAction::SetArgList(ACTION_BREAK_EDIT, c.args);
        (void)GuiAction::Trigger(ACTION_BREAK_EDIT);
        EXPECT_EQ(QString::fromLatin1(c.refusal), Refusal()) << c.name;
        const CBreakpoint p = props();
        EXPECT_EQ(QString::fromLatin1(c.condition), p.Condition.Expression) << c.name;
        EXPECT_EQ(c.triggerOnChange, p.Condition.DoTriggerOnChange) << c.name;
        EXPECT_EQ(c.skipCount, p.Condition.SkipCount) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.consoleText), p.Actions.ConsoleText) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.callback), p.Actions.ScriptCallback) << c.name;
        // Every address of the line carries the line's properties.
        for (U32 a : addrs)
            EXPECT_EQ(p.Condition.SkipCount, Book().GetBPProperties(a).Condition.SkipCount) << c.name;
    }

    // The implementation type changes, the state stays.
    struct TypeCase {
        // An empty location stands for the line under test.
        const char *location;
        const char *type;
        const char *refusal;
        // The two refused rows expect BP_TYPE_SOFT because the Software row before them left it
        // so.
        int typeAfter;
    };
    const TypeCase types[] = {
        {"", "BP_TYPE_HARD", "", BP_TYPE_HARD},
        {"", "Software", "", BP_TYPE_SOFT},
        {"0x4", "BP_TYPE_HARD", "invalid parameter: 0x4", BP_TYPE_SOFT},
        {"", "Firm", "invalid parameter: Firm", BP_TYPE_SOFT},
    };
    (void)GuiAction::Perform(ACTION_BREAK_DISABLE_ON_SRC, at);
    // The breakpoint is disabled before the type changes, so a change that set it anew as enabled
    // would show in the state check.
    Settle();
    for (const TypeCase &c : types) {
        const QString location = *c.location ? QString::fromLatin1(c.location) : at;
        (void)GuiAction::Perform(ACTION_BREAK_SET_TYPE, location, QString::fromLatin1(c.type));
        EXPECT_EQ(QString::fromLatin1(c.refusal), Refusal()) << c.type;
        Settle();
        EXPECT_EQ(c.typeAfter, Book().GetBPTypeOnSrc(Demo(line))) << c.type;
        EXPECT_EQ(BP_STATE_DISABLED, Book().GetBPStateOnSrc(Demo(line))) << c.type;
    }

    // Setting the callback keeps the other properties.
    GuiAction::SetArgList(ACTION_BREAK_EDIT, {at, "g_counter > 1", "0", "3", "", "msg", "box"});
    (void)GuiAction::Trigger(ACTION_BREAK_EDIT);
    (void)GuiAction::Perform(ACTION_BREAK_SET_COMMAND, at, QStringLiteral("Later"));
    EXPECT_EQ(QString(), Refusal());
    EXPECT_EQ(QStringLiteral("Later"), props().Actions.ScriptCallback);
    EXPECT_EQ(QStringLiteral("g_counter > 1"), props().Condition.Expression);
    // Condition, skip count and message box text all come from the edit just before, so a command
    // that rebuilt the record from the callback alone would lose them.
    EXPECT_EQ(3, props().Condition.SkipCount);
    EXPECT_EQ(QStringLiteral("box"), props().Actions.MsgBoxText);
    (void)GuiAction::Perform(ACTION_BREAK_SET_COMMAND, unknown, QStringLiteral("X"));
    EXPECT_EQ(QStringLiteral("invalid parameter: 0x4"), Refusal());
}

TEST_F(BreakCommands, TheToolbarsArgumentRunsTheInteractiveVariants)
{
    // Break.Set with 221 opens the breakpoint dialog instead of setting a breakpoint at 221.
    QString title;
    {
        // The watcher has to exist before the command, since its callback closes the dialog that
        // comes up while Perform runs.
        ModalWatcher watcher([&](QWidget *w) {
            title = w->windowTitle();
            w->close();
        });
        (void)GuiAction::Perform(ACTION_BREAK_SET, QStringLiteral("221"));
        EXPECT_EQ(1, watcher.Seen());
    }
    EXPECT_EQ(QStringLiteral("Set/Clear Breakpoint"), title);
    Settle();
    // 221 and 0xDD are the same address (13 * 16 + 13), so this check and the one after the
    // hexadecimal command look at the same breakpoint, first off, then on.
    EXPECT_EQ(BP_STATE_OFF, Device().GetBPInfo(221).state);
    // The hexadecimal text of the same number is an address.
    (void)GuiAction::Perform(ACTION_BREAK_SET, QStringLiteral("0xDD"));
    Settle();
    EXPECT_EQ(BP_STATE_ON, Device().GetBPInfo(0xDD).state);

    // The toolbar's Clear All button asks first: No keeps the breakpoints, Yes clears them.
    auto *bar = m_main->form.toolBarBreakpoints;
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(m_main->form.actionBreakClearAll));
    ASSERT_NE(nullptr, button);
    GuiAction::SetEnabled(ACTION_BREAK_CLEAR_ALL, true, true);
    // No has to come first: it must leave the breakpoint in place for Yes to clear.
    for (const bool yes : {false, true}) {
        ModalWatcher watcher([&](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            if (!box) {
                w->close();
                return;
            }
            // Buttons are found by their label without the shortcut mark, so "&Yes" matches "Yes".
            // The mark is removed from a copy, and the button keeps its text.
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->text().remove(QLatin1Char('&')) == (yes ? QLatin1String("Yes") : QLatin1String("No"))) {
                    b->click();
                    return;
                }
            // Reached only when no button matches. Closing the box lets the test fail on its
            // checks instead of waiting for an answer.
            w->close();
        });
        // A disabled button ignores the click, and the events handled since the last round may
        // have changed its state.
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(1, watcher.Seen()) << "asked, answer " << yes;
        Settle();
        EXPECT_EQ(yes ? BP_STATE_OFF : BP_STATE_ON, Device().GetBPInfo(0xDD).state) << "answer " << yes;
    }
    // From a script the same command clears at once.
    (void)GuiAction::Perform(ACTION_BREAK_SET, QStringLiteral("0xDD"));
    // The Yes answer cleared this breakpoint, so it is set again and has to reach the device
    // before the scripted clear is tried.
    Settle();
    {
        // No dialog is expected. The watcher closes one that does appear, so the count check fails
        // and the test does not hang.
        ModalWatcher watcher([](QWidget *w) { w->close(); });
        (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL);
        EXPECT_EQ(0, watcher.Seen());
    }
    Settle();
    EXPECT_EQ(BP_STATE_OFF, Device().GetBPInfo(0xDD).state);
}
