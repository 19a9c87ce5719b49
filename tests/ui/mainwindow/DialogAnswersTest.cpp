// Every own dialog answered as a user answers it (OK, Cancel, Enter, Escape) on the assembled program with the shipped demo projects: what its caller does with the answer.
#include "ShippedProject.h"

#include "ui/code/DisassemblyWindow.h"
#include "ui/data/breakpoints/BreakpointDialog.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <vector>

namespace {

using namespace TestSupport;

enum class DialogAnswer { Ok, Cancel, Enter, Escape };

const struct {
    DialogAnswer answer;
    const char *name;
} kDialogAnswers[] = {
    {DialogAnswer::Ok, "OK"},
    {DialogAnswer::Cancel, "Cancel"},
    {DialogAnswer::Enter, "Enter"},
    {DialogAnswer::Escape, "Escape"},
};

// The button of the dialog's button box with one of the roles; null when none.
QAbstractButton *ButtonWithRole(QWidget *dialog, std::initializer_list<QDialogButtonBox::ButtonRole> roles)
{
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>())
        for (QDialogButtonBox::ButtonRole role : roles)
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == role && button->isVisible())
                    return button;
    return nullptr;
}

// Answers the dialog as the user does: a click on its accepting or
// rejecting button, or Enter or Escape where its focus is.
void GiveAnswer(QWidget *dialog, DialogAnswer answer)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != dialog)
        focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    switch (answer) {
    case DialogAnswer::Ok: {
        QAbstractButton *ok = ButtonWithRole(dialog, {QDialogButtonBox::AcceptRole, QDialogButtonBox::YesRole});
        ASSERT_NE(nullptr, ok) << "no accepting button";
        ClickButton(ok);
        break;
    }
    case DialogAnswer::Cancel: {
        QAbstractButton *cancel = ButtonWithRole(dialog, {QDialogButtonBox::RejectRole, QDialogButtonBox::NoRole});
        ASSERT_NE(nullptr, cancel) << "no rejecting button";
        ClickButton(cancel);
        break;
    }
    case DialogAnswer::Enter:
        QTest::keyClick(focus, Qt::Key_Return);
        break;
    case DialogAnswer::Escape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    }
}

class DialogAnswers : public ShippedDemo {
protected:
    // One dialog of the program as its caller runs it: what brings it up,
    // what the user types into it, and whether the caller acted on it.
    struct Case {
        const char *name;
        std::function<void()> before;               // the state the question starts from
        std::function<void()> open;                 // the user's input that asks it
        std::function<void(QWidget *)> fill;        // the user's typing into the dialog
        std::function<bool()> acted;                // what the caller did with an accepting answer
        bool enterAccepts = true;                   // Enter is the default button's answer
    };

    // Runs the case once per answer: OK and (usually) Enter make the caller
    // act, Cancel and Escape leave everything as it was.
    void AnswerEachWay(const Case &c)
    {
        SCOPED_TRACE(c.name);
        for (const auto &a : kDialogAnswers) {
            SCOPED_TRACE(a.name);
            if (c.before)
                c.before();
            QString dialogClass;
            ModalWatcher watcher([&](QWidget *w) {
                dialogClass = QString::fromLatin1(w->metaObject()->className());
                if (c.fill)
                    c.fill(w);
                GiveAnswer(w, a.answer);
            });
            c.open();
            ASSERT_TRUE(PumpUntil([&] { return watcher.Seen() > 0 && !QApplication::activeModalWidget(); }, kSessionWaitMs))
                << "the dialog did not come up or did not close";
            ASSERT_TRUE(PumpUntilQuiet(100));
            const bool accepts = a.answer == DialogAnswer::Ok || (a.answer == DialogAnswer::Enter && c.enterAccepts);
            if (accepts)
                EXPECT_TRUE(PumpUntil(c.acted, 5000)) << dialogClass.toStdString() << ": the answer was lost";
            else
                EXPECT_FALSE(c.acted()) << dialogClass.toStdString() << ": acted on a refusal";
            Reactivate();
        }
    }
    // Brings a tool window to the front from the View menu, the focus in it.
    void Front(const char *menuEntry, int id)
    {
        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(menuEntry)}));
        ASSERT_TRUE(PumpUntil([&] { return Tool(id)->IsVisible(); }, 5000));
        ASSERT_TRUE(PumpUntil([&] { return Tool(id)->HasFocus(); }, 5000));
    }
    static std::function<void(QWidget *)> TypeLine(const QString &text)
    {
        return [text](QWidget *w) {
            auto *dialog = qobject_cast<CInputDialog *>(w);
            ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
            dialog->lineEdit->setFocus();
            dialog->lineEdit->selectAll();
            QTest::keyClicks(dialog->lineEdit, text);
        };
    }
    U32 Symbol(const char *name) const { return U32(ElfApi::GetAddrFromText(QLatin1String(name)).Start); }
};

} // namespace

// The line, address and expression questions (one input dialog, many callers).
TEST_P(DialogAnswers, InputDialogsReachTheirCallers)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    const int target = Line("index = (index + 1)");
    const int start = Line("g_counter++;");
    const auto cursorLine = [&] { return Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line; };
    AnswerEachWay({"Goto Line (Ctrl+L)",
                   [&] { ClickText(start, 1); },
                   [&] { Press(Qt::Key_L, Qt::ControlModifier); },
                   TypeLine(QString::number(target)),
                   [&] { return cursorLine() == target; }});

    auto *memory = qobject_cast<CMemoryWindow *>(Tool(TOOL_WINDOW_MEMORY1));
    ASSERT_NE(nullptr, memory);
    const U32 samples = Symbol("g_samples");
    AnswerEachWay({"Memory Go To (Ctrl+G)",
                   [&] {
                       Front("Memory Content", TOOL_WINDOW_MEMORY1);
                       memory->GoToAddress(samples + 0x100, true);
                   },
                   [&] { Press(Qt::Key_G, Qt::ControlModifier); },
                   TypeLine(QStringLiteral("g_samples")),
                   [&] { return memory->Content().View.Addr <= samples && samples < memory->Content().View.Addr + 16; }});

    auto *disassembly = qobject_cast<CDisassemblyWindow *>(Tool(TOOL_WINDOW_DISASSEMBLY));
    ASSERT_NE(nullptr, disassembly);
    const U32 average = Symbol("Average") & ~1u;
    AnswerEachWay({"Disassembly Go To (Ctrl+G)",
                   [&] {
                       Front("Disassembly", TOOL_WINDOW_DISASSEMBLY);
                       disassembly->ShowAddr(Symbol("main") & ~1u, true, true, true);
                   },
                   [&] { Press(Qt::Key_G, Qt::ControlModifier); },
                   TypeLine(QStringLiteral("Average")),
                   [&] { return disassembly->GetRowAddr(disassembly->GetSelectedRow()) == I64(average); }});

    auto *watched = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_WATCHED_DATA));
    ASSERT_NE(nullptr, watched);
    const auto watches = [&] {
        QStringList names;
        QAbstractItemModel *model = watched->GetView()->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    };
    AnswerEachWay({"Watch (Ctrl+Alt+W)",
                   [&] {
                       if (watches().contains(QStringLiteral("g_counter")))
                           (void)GuiAction::Perform(ACTION_WINDOW_REMOVE, QStringLiteral("Watched Data"), QStringLiteral("g_counter"));
                   },
                   [&] { Press(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier); },
                   TypeLine(QStringLiteral("g_counter")),
                   [&] { return watches().contains(QStringLiteral("g_counter")); }});
}

// The dialogs of their own that keys open: the breakpoint properties and
// the data breakpoint dialog.
TEST_P(DialogAnswers, OwnDialogsReachTheirCallers)
{
    const int line = Line("g_counter++;");
    ASSERT_TRUE(RunToLine(line));
    // F8 on the line's row of the Breakpoints window: the properties dialog,
    // its Enabled box cleared; the answer disables the breakpoint.
    auto *breakpoints = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_BREAKPOINTS));
    ASSERT_NE(nullptr, breakpoints);
    const U32 addr = LineAddr(line);
    AnswerEachWay({"Breakpoint properties (F8)",
                   [&] {
                       if (Dev().GetBPInfo(addr).state != BP_STATE_ON)
                           (void)GuiAction::Perform(ACTION_BREAK_ENABLE_ON_SRC, QStringLiteral("demo.c:%1").arg(line));
                       ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(addr).state == BP_STATE_ON; }, 5000));
                       Front("Breakpoints", TOOL_WINDOW_BREAKPOINTS);
                       CTreeView *view = breakpoints->GetView();
                       ASSERT_TRUE(PumpUntil([&] { return view->model() && view->model()->rowCount() > 0; }, 5000));
                       QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
                   },
                   [&] { Press(Qt::Key_F8); },
                   [](QWidget *w) {
                       auto *dialog = qobject_cast<CBreakpointDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       ASSERT_TRUE(dialog->checkBoxEnabled->isChecked());
                       ClickButton(dialog->checkBoxEnabled);
                       ASSERT_FALSE(dialog->checkBoxEnabled->isChecked());
                   },
                   [&] { return Dev().GetBPInfo(addr).state == BP_STATE_DISABLED; }});

    // Ctrl+Alt+D in the data breakpoints window: the data breakpoint dialog
    // with the counter's name in it; the answer sets a data breakpoint on it.
    const auto watchpoints = [&] {
        std::vector<WP> list(64);
        return Dev().GetWatchpoints(list.data());
    };
    AnswerEachWay({"Data breakpoint (Ctrl+Alt+D)",
                   [&] {
                       if (watchpoints() > 0)
                           (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL_ON_DATA);
                       ASSERT_TRUE(PumpUntil([&] { return watchpoints() == 0; }, 5000));
                       Front("Breakpoints on Data", TOOL_WINDOW_WATCHPOINTS);
                   },
                   [&] { Press(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier); },
                   [](QWidget *w) {
                       auto *dialog = qobject_cast<CWatchpointDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       ClickButton(dialog->radioButtonExpression);
                       // Set, not typed: the completer's list would take the answer's click.
                       dialog->comboBoxExpression->setEditText(QStringLiteral("g_counter"));
                       dialog->comboBoxExpression->lineEdit()->setFocus();
                   },
                   [&] { return watchpoints() > 0; }});
}

INSTANTIATE_TEST_SUITE_P(Demos, DialogAnswers, ShippedDemos(), ShippedDemoName);
