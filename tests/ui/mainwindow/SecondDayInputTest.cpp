// What a user meets on the second day through keys, clicks and menus of the assembled program on the shipped demo projects: the instruction trace after a halt, the console's menu, a project from the wizard, and value edits in the data windows.
#include "ShippedProject.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "script/ConsoleModel.h"
#include "script/Project.h"
#include "script/VScript.h"
#include "tests/support/RecordingListener.h"
#include "ui/mainwindow/ProjectWizard.h"
#include "ui/mainwindow/ToolWindows.h"
#include "ui/trace/InstTraceBuffer.h"
#include "ui/trace/InstrTraceRow.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QStyle>
#include <QTreeView>

namespace {

using namespace TestSupport;

using SecondDayInput = ShippedDemo;

// The messages Qt and the program log while it lives, besides passing them on.
class LoggedMessages {
public:
    LoggedMessages()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LoggedMessages::Handle);
    }
    ~LoggedMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LoggedMessages(const LoggedMessages &) = delete;
    LoggedMessages &operator=(const LoggedMessages &) = delete;
    QStringList Containing(const QString &part)
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.filter(part);
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (LoggedMessages *self = s_current) {
            {
                QMutexLocker lock(&self->m_mutex);
                self->m_lines << text;
            }
            if (self->m_previous)
                self->m_previous(type, context, text);
        }
    }
    static inline LoggedMessages *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
};

} // namespace

// A run to a breakpoint with the trace on: the Instruction Trace window
// shows its newest rows (the halted function's block at the top of the
// view), and every row it holds is an instruction the target executed: a
// function's name over it and its address and text, never "<unknown>" over
// "????????".
TEST_P(SecondDayInput, TheInstructionTraceShowsItsNewestRowsAndOnlyExecutedInstructions)
{
    TypeConsoleCommand(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\")"));
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Instruction Trace")}));
    auto *trace = qobject_cast<CInstrTraceWindow *>(Tool(TOOL_WINDOW_INSTR_TRACE));
    ASSERT_NE(nullptr, trace);
    const int line = Line("g_counter++;");
    ASSERT_TRUE(RunToLine(line));
    const CInstTraceBuffer *buffer = CInstTraceBuffer::_GetSingleton();
    ASSERT_TRUE(PumpUntil([&] {
        return trace->IsVisible() && trace->GetTotalInstCount() > 0 && trace->GetTotalInstCount() == buffer->NumPCs
               && !Dev().IsJobQueued(JT_READ_SIMPLE_TRACE);
    }, kSessionWaitMs)) << trace->GetTotalInstCount() << " of " << buffer->NumPCs;
    ASSERT_TRUE(PumpUntilQuiet(300));
    (void)trace->GetCanvas()->grab();

    const QList<CFuncBlock> &blocks = trace->GetBlocks();
    ASSERT_FALSE(blocks.isEmpty());
    QStringList unknown;
    for (int b = 0; b < blocks.size(); ++b) {
        const QString name = CInstrTraceWindow::GetBlockName(blocks[b]);
        if (name == QLatin1String("<unknown>"))
            unknown << QStringLiteral("block %1 of %2 is \"<unknown>\" over %3")
                           .arg(b).arg(blocks.size()).arg(InstrTraceRow::LineText(blocks[b].PCs.value(0), true));
        for (U32 pc : blocks[b].PCs)
            if (InstrTraceRow::LineText(pc, true).startsWith(QLatin1Char('?')))
                unknown << QStringLiteral("block %1 of %2 (%3) has the row %4")
                               .arg(b).arg(blocks.size()).arg(name, InstrTraceRow::LineText(pc, true));
    }
    EXPECT_EQ(QStringList(), unknown);

    // The newest block (where the target halted) is in view at the top, and
    // its newest row is the last instruction executed before the halt.
    const int newest = int(blocks.size()) - 1;
    const QRect view = trace->GetCanvas()->rect();
    EXPECT_EQ(QStringLiteral("main"), CInstrTraceWindow::GetFuncName(blocks[newest].hFunc));
    const QRect header = trace->GetItemRect(CItem{newest, -1});
    EXPECT_TRUE(view.intersects(header)) << "newest header at y " << header.top() << ", view height " << view.height()
                                         << ", scroll " << trace->GetVerticalScrollBar()->value() << " of "
                                         << trace->GetVerticalScrollBar()->maximum();
    EXPECT_EQ(newest, trace->GetItemAt(QPoint(view.width() / 2, view.top() + trace->GetHeaderRowHeight() + 2)).FuncIdx);
}

// The console's context menu offers "List Commands" with the key that runs
// the same command everywhere (Help.Commands, as the command table gives
// it), not a key of one keyboard layout; and that key, pressed in the
// console, lists the commands.
TEST_P(SecondDayInput, TheConsolesMenuShowsTheCommandHelpKeyAndTheKeyWorksThere)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Console")}));
    CConsoleWindow *console = CConsoleWindow::_GetSingleton();
    ASSERT_NE(nullptr, console);
    ASSERT_TRUE(PumpUntil([&] { return console->IsVisible(); }, 5000));
    QTextEdit *view = console->MessageView();
    QString shown;
    QString entry;
    PopupWatcher menu([&](QMenu *m) {
        for (QAction *a : m->actions())
            if (WithoutMnemonic(a->text()) == QLatin1String("List Commands")) {
                entry = WithoutMnemonic(a->text());
                shown = a->shortcut().toString(QKeySequence::NativeText);
            }
        m->close();
    });
    RightClick(view->viewport(), view->viewport()->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return menu.Seen() > 0 && !QApplication::activePopupWidget(); }, 5000));
    EXPECT_EQ(QStringLiteral("List Commands"), entry);
    EXPECT_EQ(QKeySequence(QStringLiteral("Shift+F1")).toString(QKeySequence::NativeText), shown);

    // Nothing else this test does prints the name of a command it does not run.
    const auto listed = [&] {
        while (CConsoleModel::_GetSingleton()->Drain() > 0) {
        }
        return view->toPlainText().count(QLatin1String("Target.ReadU32"));
    };
    const qsizetype before = listed();
    ASSERT_TRUE(PumpUntilQuiet(100));
    Reactivate();   // the closed menu gives the activation back
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(PumpUntil([&] { return listed() > before; }, 5000)) << "the command list did not come";
}

// Stopped two calls deep and opened by its key, the Call Stack shows every
// frame's whole source place ("demo.c:38", never cut to "demo.c:3"), also
// where the Source column is not the last one and keeps its own width: the
// PC column shown from the header's menu.
TEST_P(SecondDayInput, TheCallStackShowsWholeSourcePlaces)
{
    ASSERT_TRUE(RunToLine(Line("return v * v;")));   // Square, from Distance2, from main
    Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
    auto *stack = qobject_cast<CModelViewWindow *>(Tool(TOOL_WINDOW_CALL_STACK));
    ASSERT_NE(nullptr, stack);
    QTreeView *view = stack->GetView();
    const QAbstractItemModel *model = view->model();
    const auto column = [&](const QString &title) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    };
    const int source = column(QStringLiteral("Source"));
    const int pc = column(QStringLiteral("PC"));
    ASSERT_GE(source, 0);
    ASSERT_GE(pc, 0);
    ASSERT_TRUE(PumpUntil([&] { return stack->IsVisible() && model->rowCount() >= 3; }, kSessionWaitMs))
        << model->rowCount() << " frames";
    ASSERT_TRUE(PumpUntilQuiet(200));
    // What the item delegate needs: the text and its margins on both sides.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const auto cut = [&] {
        QStringList cells;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, source);
            const QString text = cell.data().toString();
            const QVariant font = cell.data(Qt::FontRole);
            const int needed = QFontMetrics(font.isValid() ? font.value<QFont>() : view->font()).horizontalAdvance(text) + margins;
            if (view->columnWidth(source) < needed)
                cells << QStringLiteral("%1 needs %2 px, the column has %3").arg(text).arg(needed).arg(view->columnWidth(source));
        }
        return cells;
    };
    ASSERT_FALSE(view->isColumnHidden(source));
    EXPECT_EQ(QStringList(), cut());
    EXPECT_TRUE(model->index(0, source).data().toString().endsWith(QStringLiteral(":%1").arg(Line("return v * v;"))));

    ASSERT_TRUE(view->isColumnHidden(pc));
    QStringList entries;
    PopupWatcher menu([&](QMenu *m) {
        for (QAction *a : m->actions()) {
            entries << WithoutMnemonic(a->text());
            if (WithoutMnemonic(a->text()) == QLatin1String("PC")) {
                a->trigger();
                break;
            }
        }
        m->close();
    });
    QHeaderView *header = view->header();
    RightClick(header->viewport(), QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return menu.Seen() > 0 && !QApplication::activePopupWidget(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return !view->isColumnHidden(pc); }, 5000)) << entries.join(QLatin1String(", ")).toStdString();
    ASSERT_TRUE(PumpUntilQuiet(200));
    EXPECT_LT(header->visualIndex(source), header->visualIndex(pc));
    EXPECT_EQ(QStringList(), cut());
}

// The program started again on the layout a session left (the disassembly
// open, its counters column stored in the project user file) writes into the
// console only what the user does: no preference set by a window's restore.
TEST_P(SecondDayInput, AStartOnLastTimesLayoutWritesNoCommandTheUserDidNotGive)
{
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Disassembly")}));
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsConnected() && !Dev().IsRunning() && StatusText() == QLatin1String("CPU halted"); },
                          kSessionWaitMs)) << StatusText().toStdString();
    ExitAndReopenFromRecentProjects();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return Tool(TOOL_WINDOW_DISASSEMBLY)->IsVisible(); }, kSessionWaitMs))
        << "the disassembly of last time is not back";
    ASSERT_TRUE(PumpUntilQuiet(300));
    EXPECT_EQ(QStringList(), ConsoleLines().filter(QStringLiteral("Edit.Preference")));
}

INSTANTIATE_TEST_SUITE_P(Demos, SecondDayInput, ShippedDemos(), ShippedDemoName);

namespace {

enum class EditStart { F2, DoubleClick };
enum class EditEnd { Enter, Escape, FocusAway };

// The value cells of the data windows edited in place as a user edits them.
class ValueEdits : public ShippedDemo {
protected:
    // The window from the View menu, in front.
    CModelViewWindow *Front(const char *menuEntry, int id)
    {
        EXPECT_EQ(QString(), Menu({QStringLiteral("View"), QLatin1String(menuEntry)}));
        auto *window = qobject_cast<CModelViewWindow *>(Tool(id));
        EXPECT_NE(nullptr, window);
        EXPECT_TRUE(window && PumpUntil([&] { return window->IsVisible(); }, 5000));
        return window;
    }
    // The cell under the column titled `column` of the first row under parent
    // whose first cell matches.
    static QModelIndex ValueCell(CModelViewWindow *window, const QRegularExpression &name, const QModelIndex &parent = {},
                                 const QString &column = QStringLiteral("Value"))
    {
        const QAbstractItemModel *model = window->GetView()->model();
        int col = column.isEmpty() ? 0 : -1;
        for (int c = 0; col < 0 && c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == column)
                col = c;
        for (int r = 0; col >= 0 && r < model->rowCount(parent); ++r)
            if (name.match(model->index(r, 0, parent).data().toString()).hasMatch())
                return model->index(r, col, parent);
        return QModelIndex();
    }
    // Starts the edit of the cell, then ends it; false when no editor came.
    // The cell is looked up anew after events ran: a refresh may have
    // replaced the model's rows.
    bool EditAndEnd(CModelViewWindow *window, const std::function<QModelIndex()> &cell, EditStart start, EditEnd end,
                    const QString &typed)
    {
        CTreeView *view = window->GetView();
        if (!cell().isValid())
            return false;
        view->scrollTo(cell());
        QCoreApplication::processEvents();
        if (!cell().isValid())
            return false;
        const QPoint at = view->visualRect(cell()).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        if (start == EditStart::F2)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view, Qt::Key_F2);
        else
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        const auto editor = [&] {
            auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return line && view->isAncestorOf(line) ? line : nullptr;
        };
        if (!PumpUntil([&] { return editor() != nullptr; }, 5000))
            return false;
        QLineEdit *line = editor();
        if (!typed.isNull()) {
            line->selectAll();
            QTest::keyClicks(line, typed);
        }
        switch (end) {
        case EditEnd::Enter:
            QTest::keyClick(line, Qt::Key_Return);
            break;
        case EditEnd::Escape:
            QTest::keyClick(line, Qt::Key_Escape);
            break;
        case EditEnd::FocusAway:
            QTest::mouseClick(Editor()->GetCanvas(), Qt::LeftButton, {}, QPoint(40, 10));
            break;
        }
        return PumpUntil([&] { return editor() == nullptr; }, 5000) && PumpUntilQuiet(200);
    }
};

} // namespace

// Every way of starting and ending an in-place edit of a value in the
// Watched Data, Local Data, Global Data and Registers windows leaves Qt
// nothing to complain of: the editor a delegate closes is the view's own.
TEST_P(ValueEdits, EndingAnEditLeavesNoEditorOfAnotherView)
{
    ASSERT_TRUE(RunToLine(Line("g_counter++;")));
    TypeConsoleCommand(QStringLiteral("Watch.Add (\"g_counter\")"));
    const QRegularExpression counter(QStringLiteral("^g_counter$"));
    struct Target {
        const char *name;
        const char *menu;
        int id;
        std::function<QModelIndex(CModelViewWindow *)> cell;
        QString typed;   // what the user types over the text (null: nothing)
        std::function<void()> before = {};   // the state each edit starts from
    };
    const QRegularExpression any(QStringLiteral("."));
    const Target targets[] = {
        {"a watched value", "Watched Data", TOOL_WINDOW_WATCHED_DATA,
         [&](CModelViewWindow *w) { return ValueCell(w, counter); }, QStringLiteral("7")},
        {"a watched value left as it is", "Watched Data", TOOL_WINDOW_WATCHED_DATA,
         [&](CModelViewWindow *w) { return ValueCell(w, counter); }, QString()},
        {"a watch renamed", "Watched Data", TOOL_WINDOW_WATCHED_DATA,
         [&](CModelViewWindow *w) { return ValueCell(w, counter, {}, QString()); }, QStringLiteral("g_counter")},
        // A name typed on the empty last row adds a watch while its editor is still open.
        {"a watch typed on the empty row", "Watched Data", TOOL_WINDOW_WATCHED_DATA,
         [&](CModelViewWindow *w) { return ValueCell(w, QRegularExpression(QStringLiteral("^$")), {}, QString()); },
         QStringLiteral("g_counter"),
         [] { (void)GuiAction::Perform(ACTION_WINDOW_REMOVE, QStringLiteral("Watched Data"), QStringLiteral("g_counter")); }},
        {"a local", "Local Data", TOOL_WINDOW_LOCAL_DATA,
         [&](CModelViewWindow *w) { return ValueCell(w, QRegularExpression(QStringLiteral("^index$"))); }, QStringLiteral("3")},
        {"a global", "Global Data", TOOL_WINDOW_GLOBAL_DATA,
         [&](CModelViewWindow *w) { return ValueCell(w, counter); }, QStringLiteral("9")},
        {"a register", "Registers", TOOL_WINDOW_REGISTERS,
         [&](CModelViewWindow *w) { return ValueCell(w, any, w->GetView()->model()->index(0, 0)); }, QString()},
    };
    const struct {
        EditStart start;
        EditEnd end;
        const char *name;
    } ways[] = {
        {EditStart::F2, EditEnd::Enter, "F2, Enter"},
        {EditStart::F2, EditEnd::Escape, "F2, Escape"},
        {EditStart::F2, EditEnd::FocusAway, "F2, a click elsewhere"},
        {EditStart::DoubleClick, EditEnd::Enter, "double click, Enter"},
        {EditStart::DoubleClick, EditEnd::Escape, "double click, Escape"},
        {EditStart::DoubleClick, EditEnd::FocusAway, "double click, a click elsewhere"},
    };
    for (const Target &t : targets) {
        SCOPED_TRACE(t.name);
        CModelViewWindow *window = Front(t.menu, t.id);
        ASSERT_NE(nullptr, window);
        for (const auto &way : ways) {
            SCOPED_TRACE(way.name);
            if (t.before)
                t.before();
            const auto cell = [&] { return t.cell(window); };
            ASSERT_TRUE(PumpUntil([&] { return cell().isValid(); }, kSessionWaitMs));
            LoggedMessages logged;
            EXPECT_TRUE(EditAndEnd(window, cell, way.start, way.end, t.typed)) << "no editor, or it stayed open";
            EXPECT_EQ(QStringList(), logged.Containing(QStringLiteral("closeEditor")));
            Front(t.menu, t.id);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, ValueEdits, ShippedDemos(), ShippedDemoName);

// A project the New Project Wizard makes for the Cortex-M device, started
// with F5: its generated AfterTargetReset runs before the program is in the
// erased flash, and it must not put the erased vector (0xFFFFFFFF) into SP
// or PC; the session halts at the program's reset handler.
namespace {

// The wizard itself, which the caller answers; a question before it (the open
// project's save) is answered No, and null returned.
CProjectWizard *WizardOrAnswerNo(QWidget *w)
{
    auto *wizard = qobject_cast<CProjectWizard *>(w);
    if (!wizard) {
        if (auto *box = qobject_cast<CMessageBox *>(w); box && box->buttonBox->button(QDialogButtonBox::No))
            ClickButton(box->buttonBox->button(QDialogButtonBox::No));
    }
    return wizard;
}

} // namespace

TEST_F(ShippedProject, AProjectFromTheWizardNeverSetsSPOrPCFromAnErasedVector)
{
    const QString elf = SamplePath(QStringLiteral("demo_cortexm_O0.elf"));
    if (!QFileInfo::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    StartWithoutProject();
    ASSERT_FALSE(HasFatalFailure());
    {
        int handed = 0;
        ModalWatcher answer([&](QWidget *w) {
            auto *wizard = WizardOrAnswerNo(w);
            if (!wizard)
                return;
            if (++handed > 1) {
                ADD_FAILURE() << "the wizard did not finish";
                ClickButton(wizard->buttonCancel);
                return;
            }
            // The device's name completes from a list: set, not typed.
            wizard->editBoxTargetDevice->setText(QStringLiteral("SIM-CM4"));
            ClickButton(wizard->buttonNext);
            wizard->comboBoxTargetInterface->setCurrentText(QStringLiteral("SWD"));
            ClickButton(wizard->buttonNext);
            wizard->editBoxDataFile->setText(elf);
            ClickButton(wizard->buttonNext);   // Finish
        });
        ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("New Project Wizard...")}));
        ASSERT_TRUE(PumpUntil([] { return ElfApi::GetProgramFile() != nullptr; }, kSessionWaitMs)) << "no program";
    }
    Reactivate();
    m_source = m_main->GetSourceWindow();
    ASSERT_TRUE(VScript::HasUserFunction(UF_AFTER_TARGET_RESET)) << "the wizard's project has no AfterTargetReset";
    CRecordingListener writes;
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    ASSERT_TRUE(PumpUntilQuiet(200));
    EXPECT_EQ(QStringList(), writes.Matching(QStringLiteral("OnDeviceWriteRegDone")).filter(QStringLiteral("value=0xffffffff")));
    EXPECT_NE(0xFFFFFFFFu, U32(Dev().GetPC()));
    EXPECT_NE(0xFFFFFFFFu, U32(Dev().GetSP()));
}

// The New Project Wizard's button beside the program file opens the file
// dialog where the user last opened files (here the project's folder), not in
// the program's install folder, where no user program is.
TEST_F(ShippedProject, TheWizardsProgramDialogStartsWhereTheUserLastOpenedFiles)
{
    OpenProject(QStringLiteral("demo.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = QFileInfo(CProject::GetInstance()->GetFilePath()).absolutePath();
    QStringList started;
    // The file dialog comes while the wizard's answer waits in its click.
    ModalWatcher files([&](QWidget *w) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            started << dialog->directory().absolutePath();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    ModalWatcher answer([&](QWidget *w) {
        auto *wizard = WizardOrAnswerNo(w);
        if (!wizard)
            return;
        wizard->editBoxTargetDevice->setText(QStringLiteral("SIM-CM4"));
        ClickButton(wizard->buttonNext);
        wizard->comboBoxTargetInterface->setCurrentText(QStringLiteral("SWD"));
        ClickButton(wizard->buttonNext);
        ClickButton(wizard->buttonSelectDataFile);
        ClickButton(wizard->buttonCancel);
    });
    ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("New Project Wizard...")}));
    ASSERT_TRUE(PumpUntil([&] { return !started.isEmpty() && !QApplication::activeModalWidget(); }, kSessionWaitMs))
        << "no file dialog came from the wizard";
    EXPECT_EQ(QStringList{folder}, started);
    EXPECT_NE(QDir(QStringLiteral(TAVIX_BUILD_DIR)).absolutePath(), started.value(0));
}
