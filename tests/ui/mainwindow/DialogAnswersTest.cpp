// Every own dialog answered as a user answers it (OK, Cancel, Enter, Escape) on the assembled program with the shipped demo projects: what its caller does with the answer.
#include "ShippedProject.h"

#include "script/Project.h"

#include "ui/code/DisassemblyExportDialog.h"
#include "ui/code/FindReplaceDialog.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/data/breakpoints/BreakpointDialog.h"
#include "ui/data/breakpoints/WatchpointDialog.h"
#include "ui/connection/TargetInterfaceDialog.h"
#include "ui/connection/TraceSettingsDialog.h"
#include "ui/connection/VexloSettingsDialog.h"
#include "ui/data/memory/GenericMemoryDialog.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/data/memory/MemoryWindowForm.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/VariableBox.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/framework/TextEdit.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/FilterHeaderDialog.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/trace/CodeProfileExportDialog.h"
#include "ui/trace/DataGraphSettingsDialog.h"
#include "ui/trace/DataGraphWindow.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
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
    // The data breakpoint dialog filled for the counter, by its name.
    static void CounterAsDataBreakpoint(QWidget *w)
    {
        auto *dialog = qobject_cast<CWatchpointDialog *>(w);
        ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
        ClickButton(dialog->radioButtonExpression);
        // Set, not typed: the completer's list would take the answer's click.
        dialog->comboBoxExpression->setEditText(QStringLiteral("g_counter"));
        dialog->comboBoxExpression->lineEdit()->setFocus();
    }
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
                   CounterAsDataBreakpoint,
                   [&] { return watchpoints() > 0; }});

    // The same key with the focus in the source editor and the data
    // breakpoints window closed: the main window's command all the same.
    AnswerEachWay({"Data breakpoint (Ctrl+Alt+D) from the source editor",
                   [&] {
                       if (watchpoints() > 0)
                           (void)GuiAction::Perform(ACTION_BREAK_CLEAR_ALL_ON_DATA);
                       ASSERT_TRUE(PumpUntil([&] { return watchpoints() == 0; }, 5000));
                       (void)GuiAction::Perform(ACTION_WINDOW_CLOSE, QStringLiteral("Breakpoints on Data"));
                       ASSERT_TRUE(PumpUntil([&] { return !Tool(TOOL_WINDOW_WATCHPOINTS)->IsVisible(); }, 5000));
                       ClickText(line, 1);
                       ASSERT_TRUE(PumpUntil([&] { return Editor()->GetCanvas()->hasFocus(); }, 5000));
                   },
                   [&] { Press(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier); },
                   CounterAsDataBreakpoint,
                   [&] { return watchpoints() > 0; }});
    EXPECT_FALSE(m_source->GetFile(Demo()).HasUnsavedChanges) << "the key was typed into the document";
}

// Where AltGr is Ctrl+Alt (Windows), the characters it types go into the
// document (German keys: '@' is AltGr+Q, '{' AltGr+7); Ctrl+Alt+D, which
// types no character there, opens the data breakpoint dialog and leaves the
// document as it was, also with the data breakpoints window closed.
TEST_P(DialogAnswers, AltGrCharactersAreTypedAndCtrlAltDOpensTheDataBreakpointDialog)
{
    const int line = Line("g_counter++;");
    (void)GuiAction::Perform(ACTION_WINDOW_CLOSE, QStringLiteral("Breakpoints on Data"));
    ASSERT_TRUE(PumpUntil([&] { return !Tool(TOOL_WINDOW_WATCHPOINTS)->IsVisible(); }, 5000));
    ClickText(line, 1);
    QWidget *canvas = Editor()->GetCanvas();
    ASSERT_TRUE(PumpUntil([&] { return canvas->hasFocus(); }, 5000));
    const auto lineText = [&] { return m_source->GetDocText(Demo()).split(QLatin1Char('\n')).value(line - 1); };
    const QString before = lineText();
    const struct {
        Qt::Key key;
        const char16_t *text;
    } altGr[] = {{Qt::Key_Q, u"@"}, {Qt::Key_E, u"\u20AC"}, {Qt::Key_7, u"{"},  {Qt::Key_8, u"["},   {Qt::Key_9, u"]"},
                 {Qt::Key_0, u"}"}, {Qt::Key_ssharp, u"\\"}, {Qt::Key_Plus, u"~"}, {Qt::Key_Less, u"|"}, {Qt::Key_M, u"\u00B5"}};
    QString typed;
    for (const auto &k : altGr) {
        const QString text = QString::fromUtf16(k.text);
        QTest::sendKeyEvent(QTest::Press, canvas, k.key, text, Qt::ControlModifier | Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, canvas, k.key, text, Qt::ControlModifier | Qt::AltModifier);
        typed += text;
    }
    const QString after = lineText();
    EXPECT_TRUE(after.contains(typed)) << "typed " << typed.toStdString() << ", the line reads " << after.toStdString();
    EXPECT_EQ(before.size() + typed.size(), after.size()) << after.toStdString();

    QString dialogClass;
    {
        ModalWatcher watcher([&](QWidget *w) {
            dialogClass = QString::fromLatin1(w->metaObject()->className());
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Press(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(PumpUntil([&] { return watcher.Seen() > 0 && !QApplication::activeModalWidget(); }, kSessionWaitMs))
            << "no dialog came up";
    }
    EXPECT_EQ(QStringLiteral("CWatchpointDialog"), dialogClass);
    EXPECT_EQ(after, lineText()) << "Ctrl+Alt+D typed into the document";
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

// Ctrl+Alt+C in the Data Graph window as View > Data Graph shows it (the
// Setup page in front), another sampling interval chosen: the accepting
// answer sets the common sampling rate, a refusal leaves it.
TEST_P(DialogAnswers, DataGraphSettingsReachTheirCaller)
{
    SYSVAR *speed = SysVar::Get(VAR_HSS_SPEED);
    auto *graph = qobject_cast<CDataGraphWindow *>(Tool(TOOL_WINDOW_DATA_GRAPH));
    ASSERT_NE(nullptr, graph);
    AnswerEachWay({"Data Graph Settings (Ctrl+Alt+C)",
                   [&] {
                       (void)GuiAction::Perform(ACTION_EDIT_SYS_VAR, QStringLiteral("VAR_HSS_SPEED"), QStringLiteral("1000"));
                       ASSERT_EQ(1000, *speed->Value);
                       Front("Data Graph", TOOL_WINDOW_DATA_GRAPH);
                       ASSERT_TRUE(graph->GetSetupView()->isVisible());
                   },
                   [&] { Press(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier); },
                   [](QWidget *w) {
                       auto *dialog = qobject_cast<CDataGraphSettingsDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       QComboBox *interval = dialog->comboBoxSamplingInterval;
                       const int tenMs = interval->findText(QStringLiteral("10 ms"));
                       ASSERT_GE(tenMs, 0);
                       interval->setFocus();
                       interval->setCurrentIndex(tenMs);
                   },
                   [&] { return *speed->Value == 100; }});
}

// Ctrl+F (and Ctrl+Alt+F, the find in documents) with the focus in the
// source editor or in another window, a text typed into the find dialog:
// Find Next and Enter select its next match in the document, Close and
// Escape close the dialog without a search.
TEST_P(DialogAnswers, FindReachesItsCaller)
{
    const int start = Line("g_counter++;");
    const int target = Line("(void)Average(");
    ASSERT_LT(start, target);
    const auto selectedLine = [&] {
        const CTextSelection &selection = Editor()->GetSelection();
        return selection.IsEmpty() ? -1 : Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line;
    };
    const auto findDialog = [] {
        CFindReplaceDialog *dialog = CFindReplaceDialog::GetInstance();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };
    const struct {
        const char *name;
        std::function<void()> focus;
        Qt::KeyboardModifiers mods;
    } openers[] = {
        {"Ctrl+F in the source editor", [] {}, Qt::ControlModifier},
        {"Ctrl+Alt+F in the source editor", [] {}, Qt::ControlModifier | Qt::AltModifier},
        {"Ctrl+F in the Disassembly window", [&] { Front("Disassembly", TOOL_WINDOW_DISASSEMBLY); }, Qt::ControlModifier},
    };
    for (const auto &opener : openers) {
        SCOPED_TRACE(opener.name);
        for (const auto &a : kDialogAnswers) {
            SCOPED_TRACE(a.name);
            // The main window active again as a window manager makes it
            // when the dialog closes (the offscreen platform has none).
            m_main->activateWindow();
            ClickText(start, 1);
            ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == Editor()->GetCanvas(); }, 5000));
            ASSERT_EQ(-1, selectedLine());
            opener.focus();
            Press(Qt::Key_F, opener.mods);
            ASSERT_TRUE(PumpUntil([&] { return findDialog() != nullptr; }, 5000)) << "no find dialog";
            CFindReplaceDialog *dialog = findDialog();
            dialog->activateWindow();
            QLineEdit *what = dialog->GetFindWhatBox()->lineEdit();
            TypeOver(what, QStringLiteral("(void)Average("));
            switch (a.answer) {
            case DialogAnswer::Ok: ClickButton(dialog->findChild<QPushButton *>(QStringLiteral("buttonFindNext"))); break;
            case DialogAnswer::Cancel: ClickButton(dialog->findChild<QPushButton *>(QStringLiteral("buttonClose"))); break;
            case DialogAnswer::Enter: QTest::keyClick(what, Qt::Key_Return); break;
            case DialogAnswer::Escape: QTest::keyClick(what, Qt::Key_Escape); break;
            }
            const bool accepts = a.answer == DialogAnswer::Ok || a.answer == DialogAnswer::Enter;
            if (accepts) {
                EXPECT_TRUE(PumpUntil([&] { return selectedLine() == target; }, 5000))
                    << "the search was lost: selection on line " << selectedLine();
                // Find Next leaves the dialog up for the next one.
                ASSERT_NE(nullptr, findDialog());
                ClickButton(dialog->findChild<QPushButton *>(QStringLiteral("buttonClose")));
            } else {
                ASSERT_TRUE(PumpUntilQuiet(100));
                EXPECT_EQ(-1, selectedLine()) << "searched on a refusal";
            }
            EXPECT_TRUE(PumpUntil([&] { return findDialog() == nullptr; }, 5000)) << "the dialog stayed up";
            Reactivate();
        }
    }
}

// A right click on the Functions window's filter bar, Set Filter..., a
// function's name typed: the accepting answer filters the list to it, a
// refusal leaves the list whole.
TEST_P(DialogAnswers, ColumnFilterReachesItsCaller)
{
    auto *functions = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    CFilterHeaderView *filters = functions->GetFilterHeaderView();
    ASSERT_NE(nullptr, filters);
    const auto rows = [&] {
        QStringList names;
        const QAbstractItemModel *model = functions->GetView()->model();
        for (int r = 0; model && r < model->rowCount(); ++r)
            names << model->index(r, 0).data().toString();
        return names;
    };
    int all = 0;
    AnswerEachWay({"Set Filter",
                   [&] {
                       Front("Functions", TOOL_WINDOW_FUNCTIONS);
                       bool found = false;
                       {
                           PopupWatcher popup([&](QMenu *menu) {
                               found = SetMenuEntryChecked(menu, QStringLiteral("Filter Bar"), true);
                           });
                           RightClick(functions->GetView()->viewport(), functions->GetView()->viewport()->rect().center());
                       }
                       ASSERT_TRUE(found) << "no entry Filter Bar";
                       ASSERT_TRUE(PumpUntil([&] { return filters->IsBarShown(); }, 5000));
                       filters->OnActionClearAllFiltersTriggered();
                       ASSERT_TRUE(PumpUntil([&] { return rows().size() > 1 && rows().contains(QStringLiteral("Average")); }, 5000));
                       all = int(rows().size());
                   },
                   [&] {
                       QTableWidget *bar = filters->GetBar();
                       QWidget *under = bar->viewport();
                       bool clicked = false;
                       PopupWatcher popup([&](QMenu *menu) {
                           clicked = ClickMenuEntry(menu, QStringLiteral("Set Filter..."));
                           if (!clicked)
                               menu->close();
                       });
                       RightClick(under, QPoint(bar->columnViewportPosition(0) + 4, under->height() / 2));
                       EXPECT_TRUE(clicked) << "no entry Set Filter...";
                   },
                   [](QWidget *w) {
                       auto *dialog = qobject_cast<CFilterHeaderDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       TypeOver(dialog->lineEditFilterText, QStringLiteral("Average"));
                   },
                   [&] {
                       const QStringList shown = rows();
                       return !shown.isEmpty() && int(shown.size()) < all
                              && shown.filter(QStringLiteral("Average")).size() == shown.size();
                   }});
}

// Export... of the Code Profile window's context menu after a run with the
// trace on, each answer with a report in a folder of its own: an accepting
// answer writes the report and the next export starts in its folder; a
// refusal writes nothing and remembers nothing, also when the program ends
// after an export accepted before it.
TEST_P(DialogAnswers, CodeProfileExportReachesItsCaller)
{
    (void)GuiAction::Perform(ACTION_PROJECT_SET_TRACE_SOURCE, QStringLiteral("Trace Buffer"));
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    auto *profile = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_CODE_PROFILE));
    ASSERT_NE(nullptr, profile);
    QTemporaryDir folders[std::size(kDialogAnswers)];
    int round = -1;
    QString report;
    const QStringList exports = {QStringLiteral("AppData"), QStringLiteral("CodeProfileExportDialog")};
    const auto remembered = [&] { return CSettingsStore::GetValue(exports, QStringLiteral("DefaultDirectory")).toString(); };
    QString lastAccepted;
    AnswerEachWay({"Code Profile Export",
                   [&] {
                       ++round;
                       ASSERT_TRUE(folders[round].isValid());
                       report = folders[round].filePath(QStringLiteral("profile.txt"));
                       Front("Code Profile", TOOL_WINDOW_CODE_PROFILE);
                       ASSERT_TRUE(PumpUntil([&] { return !profile->IsEmpty(); }, kSessionWaitMs));
                       if (round > 0 && QFileInfo(folders[round - 1].filePath(QStringLiteral("profile.txt"))).exists())
                           lastAccepted = QFileInfo(folders[round - 1].path()).canonicalFilePath();
                       EXPECT_EQ(lastAccepted, remembered());
                   },
                   [&] { MenuEntryOf(profile->GetView()->viewport(), QStringLiteral("Export..."))(); },
                   [&](QWidget *w) {
                       auto *dialog = qobject_cast<CCodeProfileExportDialog *>(w);
                       ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                       auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("editBoxFile"));
                       ASSERT_NE(nullptr, file);
                       TypeOver(file, report);
                   },
                   [&] { return QFileInfo(report).size() > 0; }});
    ASSERT_FALSE(HasFatalFailure());
    if (QFileInfo(report).exists())
        lastAccepted = QFileInfo(QFileInfo(report).path()).canonicalFilePath();
    // The program ended as the user ends it: File > Exit, then the window deleted.
    ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("Exit")}));
    ASSERT_TRUE(PumpUntil([&] { return !m_main->isVisible(); }, kSessionWaitMs)) << "the window did not close";
    delete m_main;   // with its windows and their dialogs
    m_main = nullptr;
    m_source = nullptr;
    EXPECT_EQ(lastAccepted, remembered()) << "the folder of a refused export was stored when the program ended";
}

// Ctrl+Alt+J, the target interface's speed changed through its "..."
// dialog (in effect at once), then the settings dialog answered: Save
// writes the settings into the project file; Save and Close (Enter presses
// Close, which has the focus) let the caller show the register set anew,
// its groups folded; Escape writes nothing and leaves the registers as they were.
TEST_P(DialogAnswers, VexloSettingsReachTheirCaller)
{
    auto *registers = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_REGISTERS));
    ASSERT_NE(nullptr, registers);
    CTreeView *view = registers->GetView();
    const auto secondGroup = [&] { return view->model() ? view->model()->index(1, 0) : QModelIndex(); };
    const QString projectFile = CProject::GetInstance()->GetFilePath();
    const auto projectText = [&] {
        QFile file(projectFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const struct {
        DialogAnswer answer;
        const char *name;
        bool written;
        bool registersAnew;
    } cases[] = {
        {DialogAnswer::Ok, "Save", true, true},
        {DialogAnswer::Cancel, "Close", false, true},
        {DialogAnswer::Enter, "Enter", false, true},
        {DialogAnswer::Escape, "Escape", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Front("Registers", TOOL_WINDOW_REGISTERS);
        ASSERT_TRUE(PumpUntil([&] { return secondGroup().isValid(); }, kSessionWaitMs)) << "no register groups";
        view->expand(secondGroup());
        ASSERT_TRUE(view->isExpanded(secondGroup()));
        const QByteArray before = projectText();
        bool changed = false;
        int speedWas = -1, speedNow = -1;
        ModalWatcher watcher([&](QWidget *w) {
            if (auto *settings = qobject_cast<CVexloSettingsDialog *>(w)) {
                if (changed)
                    GiveAnswer(settings, c.answer);
                else   // from the dialog's own loop, where the watcher sees the dialog it opens
                    QTimer::singleShot(0, settings, [settings] { ClickButton(settings->buttonSelectTargetIF); });
            } else if (auto *target = qobject_cast<CTargetInterfaceDialog *>(w)) {
                ClickButton(target->radioButtonSpeedManual);
                speedWas = target->comboBoxSpeed->currentIndex();
                speedNow = (speedWas + 1) % target->comboBoxSpeed->count();
                target->comboBoxSpeed->setCurrentIndex(speedNow);
                changed = true;
                ClickButton(target->buttonBox->button(QDialogButtonBox::Ok));
            } else {
                ADD_FAILURE() << "an unexpected " << w->metaObject()->className();
                QTest::keyClick(w, Qt::Key_Escape);
            }
        });
        Press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(PumpUntil([&] { return changed && !QApplication::activeModalWidget(); }, kSessionWaitMs))
            << "the dialog did not come up or did not close";
        ASSERT_TRUE(PumpUntilQuiet(100));
        ASSERT_NE(speedWas, speedNow);
        EXPECT_EQ(c.written, projectText() != before) << projectText().toStdString();
        EXPECT_EQ(c.registersAnew, !view->isExpanded(secondGroup()));
        Reactivate();
    }
    CVexloSettingsDialog::ResetModified();
}

INSTANTIATE_TEST_SUITE_P(Demos, DialogAnswers, ShippedDemos(), ShippedDemoName);
