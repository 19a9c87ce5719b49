// Every own dialog answered as a user answers it (OK, Cancel, Enter, Escape) on the assembled program with the shipped demo projects: what its caller does with the answer.
#include "ShippedProject.h"

#include "ui/code/DisassemblyExportDialog.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/data/breakpoints/BreakpointDialog.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/connection/TraceSettingsDialog.h"
#include "ui/data/memory/GenericMemoryDialog.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/data/memory/MemoryWindowForm.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/VariableBox.h"
#include "ui/framework/TextEdit.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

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
        std::function<void(QWidget *)> followUp = {};   // answers a question the caller asks after an accepting answer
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
            QPointer<QWidget> first;
            ModalWatcher watcher([&](QWidget *w) {
                if (first && w != first) {
                    if (c.followUp)
                        c.followUp(w);
                    else
                        ADD_FAILURE() << "an unexpected " << w->metaObject()->className();
                    return;
                }
                first = w;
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
    // Text typed over a line editor's text, the focus left in it.
    static void TypeOver(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Right click into a window's widget and a click on the menu's entry.
    static std::function<void()> MenuEntryOf(QWidget *widget, const QString &entry)
    {
        return [widget, entry] {
            bool clicked = false;
            PopupWatcher popup([&](QMenu *menu) {
                clicked = ClickMenuEntry(menu, entry);
                if (!clicked)
                    menu->close();
            });
            RightClick(widget, widget->rect().center());
            EXPECT_TRUE(clicked) << "no entry " << entry.toStdString();
        };
    }
    // The byte of target memory as the target reads it; -1 when it cannot be read.
    static qint64 ByteAt(U32 addr)
    {
        return GuiAction::Perform(ACTION_TARGET_READ_U8, QStringLiteral("0x%1").arg(addr, 0, 16));
    }
    static void FillTarget(U32 addr, int size, int value)
    {
        (void)GuiAction::Perform(ACTION_TARGET_FILL_MEMORY, QStringLiteral("0x%1").arg(addr, 0, 16), QString::number(size),
                                 QString::number(value));
    }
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

// Export... of the Disassembly window's context menu, a file named: the
// accepting answer writes it.
TEST_P(DialogAnswers, DisassemblyExportReachesItsCaller)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    auto *disassembly = qobject_cast<CDisassemblyWindow *>(Tool(TOOL_WINDOW_DISASSEMBLY));
    ASSERT_NE(nullptr, disassembly);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("main.csv"));
    AnswerEachWay({"Disassembly Export",
                   [&] {
                       QFile::remove(path);
                       Front("Disassembly", TOOL_WINDOW_DISASSEMBLY);
                   },
                   [&] {
                       QWidget *under = disassembly->childAt(disassembly->rect().center());
                       MenuEntryOf(under ? under : disassembly, QStringLiteral("Export..."))();
                   },
                   [&](QWidget *w) {
                       auto *dialog = qobject_cast<CDisassemblyExportDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       TypeOver(dialog->editBoxFile, path);
                   },
                   [&] { return QFileInfo(path).size() > 0; }});
}

// Fill, Save and Load of the Memory window's context menu: the fill value,
// file and range typed into the memory dialog; the answer fills the target
// memory, writes the file or loads it.
TEST_P(DialogAnswers, MemoryDialogsReachTheirCallers)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    auto *memory = qobject_cast<CMemoryWindow *>(Tool(TOOL_WINDOW_MEMORY1));
    ASSERT_NE(nullptr, memory);
    QWidget *content = memory->Form().textEditor;
    const U32 samples = Symbol("g_samples");
    const QString start = QString::number(samples, 16);
    const auto front = [&] {
        Front("Memory Content", TOOL_WINDOW_MEMORY1);
        memory->GoToAddress(samples, true);
    };
    // The samples' first word zeroed, the Memory window in front on it.
    const auto cleared = [&] {
        FillTarget(samples, 4, 0);
        ASSERT_TRUE(PumpUntil([&] { return ByteAt(samples + 3) == 0; }, 5000));
        front();
    };
    const auto range = [start](CGenericMemoryDialog *dialog, const QString &value) {
        TypeOver(dialog->editBoxAddress, start);
        if (dialog->editBoxSize->isEnabled())
            TypeOver(dialog->editBoxSize, QStringLiteral("4"));
        TypeOver(dialog->editBoxGenVal, value);
    };
    const auto memoryDialog = [](QWidget *w) {
        auto *dialog = qobject_cast<CGenericMemoryDialog *>(w);
        EXPECT_NE(nullptr, dialog) << w->metaObject()->className();
        return dialog;
    };
    AnswerEachWay({"Memory Fill",
                   cleared,
                   MenuEntryOf(content, QStringLiteral("Fill")),
                   [&](QWidget *w) {
                       if (CGenericMemoryDialog *dialog = memoryDialog(w))
                           range(dialog, QStringLiteral("A5"));
                   },
                   [&] { return ByteAt(samples + 3) == 0xA5; }});

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("samples.bin"));
    AnswerEachWay({"Memory Save",
                   [&] {
                       QFile::remove(saved);
                       front();
                   },
                   MenuEntryOf(content, QStringLiteral("Save")),
                   [&](QWidget *w) {
                       if (CGenericMemoryDialog *dialog = memoryDialog(w))
                           range(dialog, saved);
                   },
                   [&] { return QFileInfo(saved).size() == 4; }});

    const QString loaded = folder.filePath(QStringLiteral("pattern.bin"));
    {
        QFile file(loaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(4, file.write("\x5A\x5A\x5A\x5A", 4));
    }
    AnswerEachWay({"Memory Load",
                   cleared,
                   MenuEntryOf(content, QStringLiteral("Load")),
                   [&](QWidget *w) {
                       if (CGenericMemoryDialog *dialog = memoryDialog(w))
                           range(dialog, loaded);
                   },
                   [&] { return ByteAt(samples + 3) == 0x5A; }});
}

// Tools > Preferences with "reset the do-not-show-again answers" ticked:
// only an accepting answer forgets the answers stored.
TEST_P(DialogAnswers, PreferencesReachTheirCaller)
{
    const QStringList timeouts = {QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")};
    const QString key = QStringLiteral("88266480");
    AnswerEachWay({"Preferences",
                   [&] { CSettingsStore::SetValue(timeouts, key, QVariant::fromValue(CMessageBox::TIMEOUT_PERMANENT)); },
                   [&] { ASSERT_EQ(QString(), Menu({QStringLiteral("Tools"), QStringLiteral("Preferences...")})); },
                   [](QWidget *w) {
                       auto *dialog = qobject_cast<CPreferencesDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       dialog->treeWidget->setCurrentItem(dialog->GetTreeItem(CPreferencesDialog::PAGE_GENERAL_APPLICATION));
                       auto *box = dialog->findChild<CVariableBox *>(QStringLiteral("variableBoxApplication"));
                       ASSERT_NE(nullptr, box);
                       auto *reset = box->findChild<QCheckBox *>(QStringLiteral("PREF_RESET_DIALOG_DNSA"));
                       ASSERT_NE(nullptr, reset);
                       ClickButton(reset);
                       ASSERT_TRUE(reset->isChecked());
                   },
                   [&] { return !CSettingsStore::Contains(timeouts, key); }});
}

// Ctrl+Alt+T, the trace source chosen: the accepting answer sets it (the
// project file kept as it was), a refusal leaves it.
TEST_P(DialogAnswers, TraceSettingsReachTheirCaller)
{
    SYSVAR *source = SysVar::Get(VAR_TRACE_SOURCE);
    AnswerEachWay({"Trace Settings (Ctrl+Alt+T)",
                   [&] {
                       (void)GuiAction::Perform(ACTION_PROJECT_SET_TRACE_SOURCE, SysVar::GetValueText(source, 0));
                       ASSERT_EQ(0, *source->Value);
                   },
                   [&] { Press(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier); },
                   [](QWidget *w) {
                       auto *dialog = qobject_cast<CTraceSettingsDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       dialog->comboBoxTraceSource->setFocus();
                       dialog->comboBoxTraceSource->setCurrentIndex(2);
                   },
                   [&] { return *source->Value == 2; },
                   true,
                   [](QWidget *w) {
                       // Whether the project file keeps the settings: no.
                       auto *box = qobject_cast<CMessageBox *>(w);
                       ASSERT_NE(nullptr, box) << w->metaObject()->className();
                       ClickButton(box->buttonBox->button(QDialogButtonBox::No));
                   }});
}

INSTANTIATE_TEST_SUITE_P(Demos, DialogAnswers, ShippedDemos(), ShippedDemoName);
