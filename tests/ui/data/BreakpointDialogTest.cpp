// The breakpoint properties dialog: records to fields and back, and the settings it stores when accepted.
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "ui/data/breakpoints/BreakpointDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fills the breakpoint dialog from hand-made records or typed text and compares what
// GetBreakpoint() reads back from the widgets. Record() gives each record the same address and no
// source location, so the location label falls back to the address. The RTOS task hooks and the
// settings store are static and outlive a dialog, so a test that depends on them sets or clears
// them itself. Storing is tied to accept(), while GetBreakpoint() works on a dialog that was never
// shown.
CBreakpoint Record(int state, int type, int skip, const char *task, const char *expr, bool onChange, const char *console,
                   const char *box, const char *callback)
{
    CBreakpoint bp;
    bp.Addr = 0x08000124;
    bp.State = state;
    bp.Type = type;
    bp.Condition.SkipCount = skip;
    bp.Condition.TaskFilter = QString::fromLatin1(task);
    bp.Condition.Expression = QString::fromLatin1(expr);
    bp.Condition.DoTriggerOnChange = onChange;
    bp.Actions.ConsoleText = QString::fromLatin1(console);
    bp.Actions.MsgBoxText = QString::fromLatin1(box);
    bp.Actions.ScriptCallback = QString::fromLatin1(callback);
    return bp;
}

TEST(BreakpointDialog, RecordsReadBackThroughTheFields)
{
    // Only BP_STATE_DISABLED survives as it is: off and unknown both come back as BP_STATE_ON. The
    // group is expected to be checked as soon as one action text is set, so the callback alone is
    // enough in the third row. 2500 is shown as 2, U+2008, 500, and must still read back as 2500.
    const struct {
        CBreakpoint in;
        const char *skipText;
        int backState;
        bool groupChecked;
    } cases[] = {
        {Record(BP_STATE_ON, BP_TYPE_HARD, 0, "", "", false, "", "", ""), "0", BP_STATE_ON, false},
        {Record(BP_STATE_DISABLED, BP_TYPE_SOFT, 2500, "5", "n > 2", true, "c", "m", "f"), "2\u2008500",
         BP_STATE_DISABLED, true},
        {Record(BP_STATE_OFF, BP_TYPE_ANY, 3, "Idle", "x", false, "", "", "OnHit"), "3", BP_STATE_ON, true},
        {Record(BP_STATE_UNKNOWN, 9, 1, "", "", false, "", "", ""), "1", BP_STATE_ON, false},
    };
    for (const auto &c : cases) {
        CBreakpointDialog dialog;
        dialog.SetBreakpoint(c.in);
        EXPECT_EQ(QString::fromUtf8(c.skipText), dialog.lineEditSkipCount->text());
        EXPECT_EQ(c.groupChecked, dialog.groupBoxExtraActions->isChecked());
        EXPECT_EQ(QStringLiteral("Breakpoint"), dialog.groupBox->title());
        // The label groups the hex digits with U+2008, so these are taken out before comparing.
        // text() returns a copy, so the label itself keeps them.
        EXPECT_EQ(QStringLiteral("08000124"), dialog.labelLocation->text().remove(QChar(0x2008)));
        const CBreakpoint out = dialog.GetBreakpoint();
        EXPECT_EQ(c.backState, out.State);
        // Types 0 to 2 must come back unchanged. Any other number has no entry to select, so the 9
        // of the last row reads back as BP_TYPE_ANY.
        EXPECT_EQ(c.in.Type >= 0 && c.in.Type <= 2 ? c.in.Type : BP_TYPE_ANY, out.Type);
        EXPECT_EQ(c.in.Condition.SkipCount, out.Condition.SkipCount);
        EXPECT_EQ(c.in.Condition.TaskFilter, out.Condition.TaskFilter);
        EXPECT_EQ(c.in.Condition.Expression, out.Condition.Expression);
        EXPECT_EQ(c.in.Condition.DoTriggerOnChange, out.Condition.DoTriggerOnChange);
        EXPECT_EQ(c.in.Actions.ConsoleText, out.Actions.ConsoleText);
        EXPECT_EQ(c.in.Actions.MsgBoxText, out.Actions.MsgBoxText);
        EXPECT_EQ(c.in.Actions.ScriptCallback, out.Actions.ScriptCallback);
        EXPECT_EQ(c.in.Addr, out.Addr);
        // All bits set means that no value has been read yet. The input record has the same
        // default.
        EXPECT_EQ(~0ull, out.LastValue);
        EXPECT_EQ(0u, out.HitCount);
    }
}

TEST(BreakpointDialog, TypedFieldsAreReadLeniently)
{
    // A skip count that is no number, is negative or is empty reads as 0, and digit separators are
    // ignored. For tasks, "none" in any case means no filter, a trailing id in brackets is dropped
    // and runs of spaces shrink to one: "  Timer   task (7) " gives "Timer task". "0x10" stays as
    // typed, since a filter may also be a number.
    const struct {
        const char *skip;
        int skipOut;
        const char *task;
        const char *taskOut;
        const char *type;
        int typeOut;
    } cases[] = {
        {"12", 12, "none", "", "Software", BP_TYPE_SOFT},
        {"1\u2008000", 1000, "NONE", "", "Hardware", BP_TYPE_HARD},
        {"abc", 0, "Idle (2)", "Idle", "Any", BP_TYPE_ANY},
        {"-4", 0, "  Timer   task (7) ", "Timer task", "Any", BP_TYPE_ANY},
        {"", 0, "0x10", "0x10", "Any", BP_TYPE_ANY},
    };
    for (const auto &c : cases) {
        CBreakpointDialog dialog;
        // Decoded as UTF-8 because the separator U+2008 takes several bytes; the task and type
        // texts are plain ASCII.
        dialog.lineEditSkipCount->setText(QString::fromUtf8(c.skip));
        dialog.comboBoxTaskFilter->setEditText(QString::fromLatin1(c.task));
        dialog.comboBoxType->setCurrentText(QString::fromLatin1(c.type));
        const CBreakpoint out = dialog.GetBreakpoint();
        EXPECT_EQ(c.skipOut, out.Condition.SkipCount) << c.skip;
        EXPECT_EQ(QString::fromLatin1(c.taskOut), out.Condition.TaskFilter) << c.task;
        EXPECT_EQ(c.typeOut, out.Type) << c.type;
    }
}

TEST(BreakpointDialog, WithoutRtosTheTaskListHoldsOnlyNone)
{
    // Built while no task hooks are installed, so "none" is the only entry it can offer.
    CBreakpointDialog dialog;
    ASSERT_EQ(1, dialog.comboBoxTaskFilter->count());
    EXPECT_EQ(QStringLiteral("none"), dialog.comboBoxTaskFilter->itemText(0));
    ASSERT_EQ(3, dialog.comboBoxType->count());
    EXPECT_EQ(QStringLiteral("Hardware"), dialog.comboBoxType->itemText(1));
    RTOS_TASK_SERVICES s;
    s.GetTaskNames = [] { return QStringList({QStringLiteral("Idle"), QStringLiteral("Worker")}); };
    s.GetTaskId = [](const QString &n) { return n == QLatin1String("Idle") ? 2u : 9u; };
    s.GetCurrTaskID = [] { return 9u; };
    // The hooks are read while a dialog is being constructed, so a second dialog is needed to see
    // the two tasks.
    BreakpointTasks::SetServices(s);
    CBreakpointDialog withTasks;
    ASSERT_EQ(3, withTasks.comboBoxTaskFilter->count());
    EXPECT_EQ(QStringLiteral("Idle (2)"), withTasks.comboBoxTaskFilter->itemText(1));
    EXPECT_EQ(QStringLiteral("Worker (9)"), withTasks.comboBoxTaskFilter->itemText(2));
    // The icon marks the running task. GetCurrTaskID() gives 9, which is Worker at index 2, so
    // Idle at index 1 has none.
    EXPECT_TRUE(withTasks.comboBoxTaskFilter->itemIcon(1).isNull());
    EXPECT_FALSE(withTasks.comboBoxTaskFilter->itemIcon(2).isNull());
    CBreakpoint bp;
    bp.Condition.TaskFilter = QStringLiteral("Worker");
    // The filter holds the bare name, yet it must select the entry "Worker (9)" and read back
    // without the id.
    withTasks.SetBreakpoint(bp);
    EXPECT_EQ(2, withTasks.comboBoxTaskFilter->currentIndex());
    EXPECT_EQ(QStringLiteral("Worker"), withTasks.GetBreakpoint().Condition.TaskFilter);
    // Empty hooks restore the state without an RTOS, which later tests in this process count on.
    BreakpointTasks::SetServices(RTOS_TASK_SERVICES());
}

TEST(BreakpointDialog, AcceptStoresTheInputsAndUncheckedActionsGiveNone)
{
    CSettingsStore::Clear();
    CBreakpointDialog dialog;
    dialog.SetBreakpoint(Record(BP_STATE_ON, BP_TYPE_ANY, 4, "", "a == 1", false, "", "", "OnHit"));
    EXPECT_TRUE(dialog.lineEditConsoleText->text().isEmpty());
    EXPECT_EQ(QStringLiteral("OnHit"), dialog.lineEditScriptCallback->text());
    // The duplicate "b" and the expression already in the list check how the recent list is built:
    // the current text goes first and each text is kept once, giving "a == 1", "b".
    dialog.comboBoxExpression->addItems({QStringLiteral("b"), QStringLiteral("a == 1"), QStringLiteral("b")});
    // Adding items to an empty combo box may select the first one, so the expression is typed in
    // again.
    dialog.comboBoxExpression->setEditText(QStringLiteral("a == 1"));
    dialog.lineEditConsoleText->setText(QStringLiteral("console"));
    // Unchecking the group makes GetBreakpoint() return no actions, but the texts stay in their
    // fields and are still stored, as the console and callback checks below show.
    dialog.groupBoxExtraActions->setChecked(false);
    dialog.accept();
    const CBreakpoint out = dialog.GetBreakpoint();
    EXPECT_TRUE(out.Actions.IsEmpty());
    const QStringList g = {QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};
    EXPECT_EQ(QStringList({QStringLiteral("a == 1"), QStringLiteral("b")}),
              CSettingsStore::GetValue(g, QStringLiteral("RecentExpressionsList")).toStringList());
    EXPECT_EQ(QStringLiteral("4"), CSettingsStore::GetValue(g, QStringLiteral("SkipCount")).toString());
    EXPECT_EQ(QStringLiteral("console"), CSettingsStore::GetValue(g, QStringLiteral("ExtraActionConsoleText")).toString());
    EXPECT_EQ(QStringLiteral("OnHit"), CSettingsStore::GetValue(g, QStringLiteral("ScriptCallback")).toString());
    EXPECT_FALSE(CSettingsStore::GetValue(g, QStringLiteral("DoTriggerOnChange")).toBool());
    EXPECT_EQ(QString(), CSettingsStore::GetValue(g, QStringLiteral("FilterTaskID")).toString());
    // Cancelling stores nothing.
    CSettingsStore::Clear();
    CBreakpointDialog other;
    other.reject();
    // accept() was seen to write this key above, so its absence shows that reject() wrote nothing.
    EXPECT_FALSE(CSettingsStore::Contains(g, QStringLiteral("SkipCount")));
}

TEST(BreakpointDialog, UncheckedExtraActionsShrinkToTheirTitle)
{
    CBreakpointDialog dialog;
    dialog.show();
    // A child widget reports isVisible() only while its window is shown, so the dialog must really
    // be on screen here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int full = dialog.groupBoxExtraActions->height();
    dialog.groupBoxExtraActions->setChecked(false);
    // setChecked() emits toggled() but not clicked(), so the slot is called by name to run it
    // whichever signal it is wired to.
    QMetaObject::invokeMethod(&dialog, "OnCheckBoxExtraActionsStateChanged");
    // Keeps the event loop running so that the layout settles before the height is read.
    QTest::qWait(250);
    EXPECT_LT(dialog.groupBoxExtraActions->height(), full);
    EXPECT_FALSE(dialog.lineEditConsoleText->isVisible());
    dialog.groupBoxExtraActions->setChecked(true);
    QMetaObject::invokeMethod(&dialog, "OnCheckBoxExtraActionsStateChanged");
    QTest::qWait(250);
    EXPECT_TRUE(dialog.lineEditConsoleText->isVisible());
}

} // namespace
