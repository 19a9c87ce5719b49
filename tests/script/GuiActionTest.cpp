// The action registry: binding by object name and running actions by number.
#include "script/GuiAction.h"

#include <QAction>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Exercises GuiAction's registry, which is static and so shared by the whole test program, through
// small windows whose child QActions carry the object names to bind. Constructing a Window links
// its actions at once; a test then connects handlers with Handle, runs actions through Perform or
// Trigger, and reads back the result, the error text and the argument slot. A refused run reports
// itself through the notice handler, which the fixture points at g_notices. A binding ends with
// its window, so the window has to live as long as its ids are used.
QStringList g_notices;
void RecordNotice(const QString &text)
{
    g_notices.append(text);
}

// A stand-in for a window with a form: its QActions, one handler per action.
class Window : public QObject {
public:
    // Link comes after the loop because it can bind only the children that exist when it runs.
    explicit Window(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            auto *action = new QAction(this);
            action->setObjectName(QLatin1String(name));
        }
        GuiAction::Link(this);
    }
    QAction *Find(const char *name) { return findChild<QAction *>(QLatin1String(name)); }
    // The handler of the action bound to id, connected the way windows connect theirs.
    void Handle(int id, std::function<void()> handler)
    {
        // The id must be bound before this call: with a null sender QObject::connect only warns
        // and connects nothing, so the handler would not run. The window is the context object,
        // which ends the connection when the window dies.
        QObject::connect(GuiAction::GetAction(id), &QAction::triggered, this, std::move(handler));
    }
};

class GuiActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notices.clear();
        GuiAction::SetNoticeHandler(RecordNotice);
    }
    // The handler is global to GuiAction, so it is taken out again and tests outside this fixture
    // do not write to g_notices.
    void TearDown() override { GuiAction::SetNoticeHandler(nullptr); }
};

TEST_F(GuiActionTest, LinkBindsByObjectNameWithoutCase)
{
    // Three cases in one window: a name in capitals, one in its usual spelling, and one that
    // matches no record.
    Window w{"ACTIONFILEOPEN", "actionDebugHalt", "actionNoSuchThing"};
    QAction *open = w.Find("ACTIONFILEOPEN");
    EXPECT_EQ(open, GuiAction::GetAction(ACTION_FILE_OPEN));
    EXPECT_EQ(ACTION_FILE_OPEN, GuiAction::GetId(open));
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+O")), open->shortcut());
    EXPECT_EQ(QStringLiteral("Opens a document"), open->statusTip());
    // The tool tip is put together from the record's text and its key: "Open document" and
    // "Ctrl+O" give "Open document (Ctrl+O)".
    EXPECT_EQ(QStringLiteral("Open document (Ctrl+O)"), open->toolTip());
    EXPECT_EQ(QStringLiteral("Ctrl+O"), GuiAction::GetShortcut(ACTION_FILE_OPEN));
    // Unbound is -1 and not 0, because 0 is a valid id: the table is numbered from 0 to
    // GUI_ACTION_COUNT - 1.
    EXPECT_EQ(-1, GuiAction::GetId(w.Find("actionNoSuchThing")));
    // A new action is enabled for commands exactly when it is enabled in its menu.
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_FILE_OPEN, false));

    // The first window already left this name among the unlinked ones; linking it a second time
    // must keep the count at 1.
    Window again{"actionNoSuchThing"};
    EXPECT_EQ(1, GuiAction::GetUnlinkedNames().count(QStringLiteral("actionNoSuchThing")));
}

QStringList g_warnings;
// A plain function with a global list, since qInstallMessageHandler takes a function pointer that
// cannot carry captures. While installed it replaces the current handler, so messages of other
// types are dropped.
void RecordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

TEST_F(GuiActionTest, ReportUnlinkedWarnsOncePerNameSorted)
{
    // The names are given in reverse order, so a report in link order would fail the check below.
    // The second window repeats one of them to test for duplicates.
    Window a{"actionZzUnknown", "actionAaUnknown"};
    Window b{"actionZzUnknown"};
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    GuiAction::ReportUnlinked();
    // Restored before the checks, so that messages from later code go to the usual handler again.
    qInstallMessageHandler(previous);
    // The test looks for its two lines instead of comparing the whole list, so further unlinked
    // names in the report do no harm.
    const qsizetype first = g_warnings.indexOf(
        QStringLiteral("Unknown GUI action could not be linked: \"actionAaUnknown\""));
    const qsizetype second = g_warnings.indexOf(
        QStringLiteral("Unknown GUI action could not be linked: \"actionZzUnknown\""));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    // value() gives an empty string for the index -1, where at() would assert, so a missing line
    // fails the test without ending the program.
    EXPECT_EQ(1, g_warnings.count(g_warnings.value(second)));
}

TEST_F(GuiActionTest, ActionWithoutShortcutKeepsThePlainToolTip)
{
    Window w{"actionFileSaveAll"};
    // Without a key the bracketed part is left out altogether; there is no empty "()" at the end.
    EXPECT_EQ(QStringLiteral("Save all documents"), w.Find("actionFileSaveAll")->toolTip());
    EXPECT_TRUE(GuiAction::GetShortcut(ACTION_FILE_SAVE_ALL).isEmpty());
}

// Each constructor level of a window links its form again: an action that
// carries its record's texts already is left alone (every change reaches each
// menu and tool bar that shows it), and one a window changed in between gets
// them back, as the first link gave them.
TEST_F(GuiActionTest, LinkingAgainChangesOnlyWhatDiffers)
{
    Window w{"actionFileOpen", "actionFileSaveAll"};
    QAction *open = w.Find("actionFileOpen");
    // The spies start after the constructor has linked once, so they count only the changes made
    // by the second Link.
    QSignalSpy openChanged(open, &QAction::changed);
    QSignalSpy saveAllChanged(w.Find("actionFileSaveAll"), &QAction::changed);
    GuiAction::Link(&w);
    EXPECT_EQ(0, openChanged.count());
    EXPECT_EQ(0, saveAllChanged.count());
    EXPECT_EQ(open, GuiAction::GetAction(ACTION_FILE_OPEN));

    // A window gives the key away (as Add and Clear yield theirs) and renames the tip.
    open->setShortcut(QKeySequence());
    open->setToolTip(QStringLiteral("Open"));
    GuiAction::Link(&w);
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+O")), open->shortcut());
    // The empty sequence above emptied the shortcut list, so a size of 1 shows that Link put the
    // key back exactly once.
    EXPECT_EQ(1, open->shortcuts().size());
    EXPECT_EQ(QStringLiteral("Open document (Ctrl+O)"), open->toolTip());
    EXPECT_EQ(QStringLiteral("Opens a document"), open->statusTip());
}

TEST_F(GuiActionTest, LastBoundWinsAndUnlinkingEitherUnbinds)
{
    // The list type is written out because make_unique cannot deduce it from bare braces.
    auto first = std::make_unique<Window>(std::initializer_list<const char *>{"actionMemoryFill"});
    // Disabled before the second window links, so that finding it enabled below proves that the
    // later action's state was carried over.
    first->Find("actionMemoryFill")->setEnabled(false);
    auto second = std::make_unique<Window>(std::initializer_list<const char *>{"actionMemoryFill"});
    EXPECT_EQ(second->Find("actionMemoryFill"), GuiAction::GetAction(ACTION_MEMORY_FILL));
    // The earlier action takes over the enabled state of the later one.
    EXPECT_TRUE(first->Find("actionMemoryFill")->isEnabled());
    // The two directions differ here: the id leads to the newest action only, while both actions
    // still lead to the id.
    EXPECT_EQ(ACTION_MEMORY_FILL, GuiAction::GetId(first->Find("actionMemoryFill")));

    // The first window's action is no longer the one GetAction returns, yet unlinking it clears
    // the id for the second window too. A window that should keep the id would have to be linked
    // again.
    GuiAction::Unlink(first.get());
    EXPECT_EQ(nullptr, GuiAction::GetAction(ACTION_MEMORY_FILL));
    EXPECT_EQ(-1, GuiAction::GetId(first->Find("actionMemoryFill")));
    EXPECT_TRUE(GuiAction::GetShortcut(ACTION_MEMORY_FILL).isEmpty());
}

TEST_F(GuiActionTest, DestroyedWindowLeavesNothingBehind)
{
    auto w = std::make_unique<Window>(std::initializer_list<const char *>{"actionDebugHalt"});
    const QAction *halt = GuiAction::GetAction(ACTION_DEBUG_HALT);
    // Makes sure the action was bound at all; otherwise the null check after the reset would pass
    // without proving anything.
    ASSERT_NE(nullptr, halt);
    w.reset();
    EXPECT_EQ(nullptr, GuiAction::GetAction(ACTION_DEBUG_HALT));
    // The pointer now serves only as an address to look up. If the registry kept it, a new QAction
    // allocated at the same place would inherit the id.
    EXPECT_EQ(-1, GuiAction::GetId(halt));
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_DEBUG_HALT));
    // A valid id without an action is refused with a notice, unlike a number outside the table,
    // which fails without one.
    EXPECT_EQ(QStringList{"Debug.Halt: Command disabled"}, g_notices);
}

TEST_F(GuiActionTest, PerformPassesArgumentsAndReturnsTheResult)
{
    Window w{"actionFileLoad"};
    QStringList seen;
    w.Handle(ACTION_FILE_LOAD, [&] {
        // A count of -1 asks for the number of parameters in the action's own record, which is two
        // for this action.
        if (!GuiAction::CheckParamCount(ACTION_FILE_LOAD, -1))
            return;
        seen = GuiAction::GetArgs(ACTION_FILE_LOAD);
        // The sum is 0x100000000 + 2. A result cut to 32 bits would come back as 2, so this checks
        // that all 64 bits survive.
        GuiAction::SetResult(ACTION_FILE_LOAD, 0x100000000LL + seen.size());
    });
    // The texts arrive as they are: a double quote in a file name is part of it.
    EXPECT_EQ(0x100000002LL, GuiAction::Perform(ACTION_FILE_LOAD, QStringLiteral("my \"v2\".elf"), 256));
    EXPECT_EQ((QStringList{"my \"v2\".elf", "256"}), seen);
    EXPECT_TRUE(g_notices.isEmpty());
}

// No console listens here, so nothing else resets the argument slot: a run
// that passes no values must not get the list of the run before it.
TEST_F(GuiActionTest, ARunLeavesNoArgumentsForTheNext)
{
    Window w{"actionFileLoad"};
    QList<QStringList> seen;
    w.Handle(ACTION_FILE_LOAD, [&] {
        // Recorded before the count is checked, so that the run without arguments leaves an entry
        // as well.
        seen << GuiAction::GetArgs(ACTION_FILE_LOAD);
        if (GuiAction::CheckParamCount(ACTION_FILE_LOAD, -1))
            GuiAction::SetResult(ACTION_FILE_LOAD, 1);
    });
    EXPECT_EQ(1, GuiAction::Perform(ACTION_FILE_LOAD, QStringLiteral("a.elf"), QStringLiteral("0x0")));
    EXPECT_TRUE(GuiAction::GetArgs(ACTION_FILE_LOAD).isEmpty());
    // With the slot empty the count check fails and stores the error, and that turns the run into
    // RESULT_FAILED.
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_FILE_LOAD));
    EXPECT_EQ((QList<QStringList>{{"a.elf", "0x0"}, {}}), seen);
    EXPECT_EQ(QStringLiteral("wrong parameter count"), GuiAction::GetError(ACTION_FILE_LOAD));

    // A refused run keeps nothing either.
    GuiAction::SetEnabled(ACTION_FILE_LOAD, false, true);
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_FILE_LOAD, QStringLiteral("b.elf"), 1));
    EXPECT_TRUE(GuiAction::GetArgs(ACTION_FILE_LOAD).isEmpty());
    // Still two entries: the refused run did not reach the handler.
    EXPECT_EQ(2, seen.size());
}

TEST_F(GuiActionTest, NumbersThatNameNoActionFailSilently)
{
    // GUI_ACTION_COUNT is the first number past the table, so it tests the upper bound exactly.
    for (int id : {GUI_ACTION_COUNT, GUI_ACTION_COUNT + 5, -1}) {
        EXPECT_EQ(-1, GuiAction::Perform(id, 1)) << id;
        EXPECT_EQ(-1, GuiAction::Trigger(id)) << id;
    }
    EXPECT_TRUE(g_notices.isEmpty());
}

TEST_F(GuiActionTest, OnlyTheCommandMarkDecidesWhetherAnActionRuns)
{
    Window w{"actionDebugHalt", "actionDebugDownloadReset"};
    int runs = 0;
    w.Handle(ACTION_DEBUG_HALT, [&] { ++runs; GuiAction::SetResult(ACTION_DEBUG_HALT, 5); });

    // The second argument of SetEnabled is the mark for commands, the third the one for the menu.
    // IsEnabled takes true to ask for the menu mark and false for the command mark.
    GuiAction::SetEnabled(ACTION_DEBUG_HALT, false, true);   // menu on, commands off
    EXPECT_EQ(-1, GuiAction::Perform(ACTION_DEBUG_HALT));
    EXPECT_EQ(0, runs);
    EXPECT_EQ(QStringList{"Debug.Halt: Command disabled"}, g_notices);

    GuiAction::SetEnabled(ACTION_DEBUG_HALT, true, false);   // menu off, commands on
    EXPECT_EQ(5, GuiAction::Perform(ACTION_DEBUG_HALT));
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(GuiAction::IsEnabled(ACTION_DEBUG_HALT, true));

    // An action without command name is named by nothing in its notice.
    GuiAction::SetEnabled(ACTION_DEBUG_DOWNLOAD_RESET, false, false);
    EXPECT_EQ(-1, GuiAction::Trigger(ACTION_DEBUG_DOWNLOAD_RESET));
    // last() is used because the notice for Debug.Halt is still in the list.
    EXPECT_EQ(QStringLiteral(": Command disabled"), g_notices.last());
}

TEST_F(GuiActionTest, CheckableActionDisabledInItsMenuStillToggles)
{
    Window w{"actionTerminalEchoInput"};
    QAction *echo = w.Find("actionTerminalEchoInput");
    echo->setCheckable(true);
    bool checkedSeen = false;
    // The state is read inside the handler, because a handler has to find the action already
    // toggled. Checking only after Trigger would miss a toggle that came too late.
    w.Handle(ACTION_TERMINAL_ECHO_INPUT, [&] { checkedSeen = echo->isChecked(); });
    GuiAction::SetEnabled(ACTION_TERMINAL_ECHO_INPUT, true, false);
    // The handler stores no result, and a run without result or error counts as 0.
    EXPECT_EQ(0, GuiAction::Trigger(ACTION_TERMINAL_ECHO_INPUT));
    EXPECT_TRUE(checkedSeen);
    EXPECT_TRUE(echo->isChecked());
}

// Each run's result is its own: a failure never reads as an earlier success.
TEST_F(GuiActionTest, ResultBelongsToItsOwnRun)
{
    Window w{"actionTargetReadU32"};
    std::function<void()> body;
    // Connected once, with the body exchanged for each case. Connecting in the loop would stack
    // the handlers, since Qt calls every connected one.
    w.Handle(ACTION_TARGET_READ_U32, [&] { body(); });
    const int id = ACTION_TARGET_READ_U32;

    struct Case {
        const char *name;
        std::function<void()> handler;
        qint64 result;
        const char *error;
    };
    const Case cases[] = {
        {"stores a value", [&] { GuiAction::SetResult(id, 7); }, 7, ""},
        {"fails without storing", [&] { GuiAction::SetError(id, QStringLiteral("not connected")); }, -1,
         "not connected"},
        {"stores nothing", [] {}, 0, ""},
        {"wrong parameter count", [&] { (void)GuiAction::CheckParamCount(id, -1); }, -1, "wrong parameter count"},
        {"error then a value", [&] {
             // The error decides: the 3 stored after it does not turn the failed run into a
             // success.
             GuiAction::SetError(id, QStringLiteral("program is running"));
             GuiAction::SetResult(id, 3);
         }, -1, "program is running"},
        {"own negative code kept", [&] {
             // SetError supplies -1 only where no negative result is stored yet, so the handler's
             // own -3 stays.
             GuiAction::SetResult(id, -3);
             GuiAction::SetError(id, QStringLiteral("step in progress"));
         }, -3, "step in progress"},
    };
    // Leaves an earlier success behind. A run that did not clear it would return 7 for the handler
    // that stores nothing, where 0 is expected.
    GuiAction::SetResult(id, 7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        body = c.handler;
        // Only the parameter-count case runs without the one argument.
        const bool noArgs = QLatin1String(c.name) == QLatin1String("wrong parameter count");
        if (noArgs)
            GuiAction::SetArgList(id, {});
        const qint64 result = noArgs ? GuiAction::Perform(id) : GuiAction::Perform(id, QStringLiteral("0x20000000"));
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.result, GuiAction::GetResult(id));
        EXPECT_EQ(QLatin1String(c.error), GuiAction::GetError(id));
    }
}

TEST_F(GuiActionTest, ErrorTextNamesTheDetailOnlyForSeveralArguments)
{
    Window w{"actionFileLoad"};
    const int id = ACTION_FILE_LOAD;
    GuiAction::SetArgList(id, {"a.elf", "0x100"});
    // With two arguments the text has to say which one is meant, so the detail follows after a
    // colon. With one argument, as below, it is dropped.
    GuiAction::SetError(id, QStringLiteral("file not found"), QStringLiteral("a.elf"));
    EXPECT_EQ(QStringLiteral("file not found: a.elf"), GuiAction::GetError(id));
    GuiAction::SetArgList(id, {"a.elf"});
    GuiAction::SetError(id, QStringLiteral("file not found"), QStringLiteral("a.elf"));
    EXPECT_EQ(QStringLiteral("file not found"), GuiAction::GetError(id));
}

TEST_F(GuiActionTest, ArgumentSlot)
{
    Window w{"actionFileLoad", "actionFileOpen", "actionFileSaveAll"};
    const QString grouped = QStringLiteral("1") + QChar(0x2008) + QStringLiteral("000");

    // Three values become two arguments. The outer pair of quotes is removed and the inner ones
    // stay, the invalid QVariant is skipped, and the group separator is taken out, so the last
    // text is "1000".
    GuiAction::SetArgs(ACTION_FILE_LOAD, QStringLiteral("\"my \"file\".elf\""), QVariant(), grouped);
    EXPECT_EQ((QStringList{"my \"file\".elf", "1000"}), GuiAction::GetAction(ACTION_FILE_LOAD)->data().toStringList());
    EXPECT_EQ((QStringList{"my \"file\".elf", "1000"}), GuiAction::GetArgs(ACTION_FILE_LOAD));
    GuiAction::SetArgs(ACTION_FILE_LOAD);
    EXPECT_TRUE(GuiAction::GetAction(ACTION_FILE_LOAD)->data().toStringList().isEmpty());
    // No arguments are stored as an empty string list and not as an invalid QVariant, so the type
    // of data() stays the same.
    EXPECT_EQ(QMetaType::QStringList, GuiAction::GetAction(ACTION_FILE_LOAD)->data().typeId());

    // GetArg: one argument, wrong count, or none at all.
    GuiAction::SetArgList(ACTION_FILE_OPEN, {"a\".elf"});
    EXPECT_EQ(QStringLiteral("a\".elf"), GuiAction::GetArg(ACTION_FILE_OPEN));
    GuiAction::SetArgList(ACTION_FILE_OPEN, {"a", "b"});
    // A null string marks the wrong count. An empty but non-null string, checked further down,
    // means that there was no argument, which is no error.
    EXPECT_TRUE(GuiAction::GetArg(ACTION_FILE_OPEN).isNull());
    EXPECT_EQ(QStringLiteral("wrong parameter count"), GuiAction::GetError(ACTION_FILE_OPEN));
    // Reset clears the two arguments as well as the error; otherwise the next GetArg would fail on
    // the count again.
    GuiAction::Reset(ACTION_FILE_OPEN);
    EXPECT_TRUE(GuiAction::GetError(ACTION_FILE_OPEN).isEmpty());
    const QString none = GuiAction::GetArg(ACTION_FILE_OPEN);
    EXPECT_TRUE(none.isEmpty() && !none.isNull());
    EXPECT_TRUE(GuiAction::GetError(ACTION_FILE_OPEN).isEmpty());
    EXPECT_TRUE(GuiAction::GetArg(ACTION_FILE_SAVE_ALL).isEmpty());

    // Withdrawn runs.
    EXPECT_EQ(w.Find("actionFileOpen"), GuiAction::ClearArgs(ACTION_FILE_OPEN));
    EXPECT_TRUE(GuiAction::IsWithdrawn(ACTION_FILE_OPEN));
    GuiAction::Reset(ACTION_FILE_OPEN);
    EXPECT_FALSE(GuiAction::IsWithdrawn(ACTION_FILE_OPEN));
    EXPECT_EQ(nullptr, GuiAction::ClearArgs(ACTION_DEBUG_STEP_OVER));   // not bound
    EXPECT_FALSE(GuiAction::IsWithdrawn(ACTION_DEBUG_STEP_OVER));
}

TEST_F(GuiActionTest, CheckParamCount)
{
    Window w{"actionFileLoad"};
    struct Case { int minCount; QStringList args; bool ok; };
    // The record has two parameters, so -1 accepts exactly two arguments, while a minimum of 1
    // accepts one or two.
    const Case cases[] = {
        {-1, {"a.elf", "0x100"}, true},
        {-1, {"a.elf"}, false},
        {-1, {"a", "b", "c"}, false},
        {1, {"a.elf"}, true},
        {1, {"a.elf", "0x100"}, true},
        {1, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(',')).toStdString() + " min " + std::to_string(c.minCount));
        // Reset has to come before SetArgList because it empties the slot. It also removes the
        // error of the previous case, which would spoil the last check.
        GuiAction::Reset(ACTION_FILE_LOAD);
        GuiAction::SetArgList(ACTION_FILE_LOAD, c.args);
        EXPECT_EQ(c.ok, GuiAction::CheckParamCount(ACTION_FILE_LOAD, c.minCount));
        EXPECT_EQ(c.ok, GuiAction::GetError(ACTION_FILE_LOAD).isEmpty());
    }
    EXPECT_TRUE(GuiAction::CheckParamCount(ACTION_TARGET_FILL_MEMORY, -1));   // not bound
}

TEST_F(GuiActionTest, PerformListRunsOnlyEnabledActions)
{
    Window w{"actionDebugContinue", "actionDebugHalt"};
    w.Handle(ACTION_DEBUG_HALT, [] { GuiAction::SetResult(ACTION_DEBUG_HALT, 9); });
    GuiAction::SetEnabled(ACTION_DEBUG_CONTINUE, false, true);
    GuiAction::SetEnabled(ACTION_DEBUG_HALT, true, true);
    // The disabled action is skipped without a notice and without an entry, so the results do not
    // line up with the ids passed in: two ids give the single value 9.
    EXPECT_EQ(QList<qint64>{9}, GuiAction::PerformList({ACTION_DEBUG_CONTINUE, ACTION_DEBUG_HALT}));
    EXPECT_TRUE(g_notices.isEmpty());
}

TEST_F(GuiActionTest, CreateActionsMakesTheWholeTable)
{
    QObject owner;
    EXPECT_EQ(GUI_ACTION_COUNT, GuiAction::CreateActions(&owner));
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const QAction *action = GuiAction::GetAction(id);
        ASSERT_NE(nullptr, action) << id;
        EXPECT_EQ(GuiAction::GetRecord(id).ObjectName, action->objectName());
        EXPECT_EQ(id, GuiAction::GetId(action));
    }
    // Every id is bound by now, so a second call creates nothing and returns 0.
    EXPECT_EQ(0, GuiAction::CreateActions(&owner));
}

} // namespace

namespace {

TEST_F(GuiActionTest, AHandlerGetsTheBoundActionOrAnActionMadeForIt)
{
    QObject owner;
    QAction *made = GuiAction::GetOrCreateAction(ACTION_UTIL_SLEEP, &owner);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(&owner, made->parent());
    EXPECT_EQ(QStringLiteral("actionUtilSleep"), made->objectName());
    EXPECT_EQ(made, GuiAction::GetAction(ACTION_UTIL_SLEEP));
    EXPECT_TRUE(GuiAction::IsEnabled(ACTION_UTIL_SLEEP, false));
    // A second handler shares it rather than binding another one.
    QObject other;
    // The owner passed here goes unused because the id is bound already; the action remains a
    // child of the first owner and ends with it.
    EXPECT_EQ(made, GuiAction::GetOrCreateAction(ACTION_UTIL_SLEEP, &other));
    EXPECT_EQ(nullptr, GuiAction::GetOrCreateAction(GUI_ACTION_COUNT, &owner));
}

} // namespace
