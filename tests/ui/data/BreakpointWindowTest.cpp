// The breakpoint window on the simulated target: rows and columns, check boxes, actions, menus, drops, dialogs.
#include "tests/ui/data/BreakpointBookTarget.h"

#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/WindowTestHost.h"

#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "ui/data/breakpoints/BreakpointDialog.h"
#include "ui/data/breakpoints/BreakpointWindow.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using TestSupport::SampleFirmware;

namespace {

// Stands in for the command handlers: records each command's arguments.
class CCommandRecorder {
public:
    // Binds an action of its own to each command id and enables it, since a disabled QAction does
    // not trigger. Commands bound here are only written down and not carried out, so the
    // breakpoints stay as they are.
    explicit CCommandRecorder(std::initializer_list<int> ids)
    {
        for (int id : ids) {
            auto *action = new QAction(&m_owner);
            GuiAction::Bind(id, action);
            GuiAction::SetEnabled(action, true, true);
            QObject::connect(action, &QAction::triggered, [this, id] {
                // The arguments are read at the moment of the trigger and joined as the command
                // name, then the arguments in brackets, for example Break.SetOnSrc(demo.c:12).
                runs << GuiAction::GetCommandName(id) + QLatin1Char('(') + GuiAction::GetArgs(id).join(QLatin1Char(','))
                            + QLatin1Char(')');
            });
        }
    }
    // In the order of the triggers. Tests clear it between steps so that each comparison covers
    // one step.
    QStringList runs;

private:
    // Parent of the actions. Being declared after runs, it is destroyed first, so no action is
    // left that could write to a list already gone.
    QObject m_owner;
};

// Starts the sample target for the firmware under test and docks a breakpoint window in a host
// window. Tests change breakpoints through Book(), call Settle(), and then read the rows from the
// model. The host owns the window, so m_window is valid only between SetUp() and TearDown().
class BreakpointWindowFixture : public testing::TestWithParam<SampleFirmware> {
protected:
    void SetUp() override
    {
        const std::string why = m_b.Start(GetParam());
        // Start() returns the reason why it could not start; an empty text means that the target
        // is ready.
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        // The window reads its last dialog input when it is made.
        CSettingsStore::Clear();
        m_host = std::make_unique<TestSupport::CTestHostWindow>();
        m_host->setGeometry(40, 40, 900, 420);
        m_window = m_host->AddDocked<CBreakpointWindow>(QStringLiteral("Breakpoints"));
        m_host->show();
        ASSERT_EQ(m_window, CBreakpointWindow::Existing());
        m_demo = CBookTarget::FileIndex("demo.c");
    }
    // Destroys the window while the target in m_b still exists, since the window works on that
    // target.
    void TearDown() override { m_host.reset(); }
    CBreakpointBook &Book() { return m_window->Book(); }
    // Waits for the breakpoint jobs; their notices rebuild the window's rows.
    void Settle()
    {
        // Waits for all five job types, so a test need not know which of them its calls have
        // queued.
        for (int type : {JT_SET_BP, JT_SET_BPS, JT_CLEAR_BP, JT_CLEAR_BPS, JT_CLEAR_ALL_BPS})
            EXPECT_GT(m_b.Dev().WaitForJob(type, true, 10000), 0);
        CBookTarget::DrainEvents();
    }
    // An invalid parent addresses the top-level rows; passing a row's index addresses its derived
    // addresses.
    QString Cell(const QModelIndex &parent, int row, int col)
    {
        return m_window->GetBreakpointsModel()->index(row, col, parent).data().toString();
    }

    CBookTarget m_b;
    std::unique_ptr<TestSupport::CTestHostWindow> m_host;
    CBreakpointWindow *m_window = nullptr;
    U32 m_demo = 0xFFFFFFFFu;
};

TEST_P(BreakpointWindowFixture, RowsShowLinesWithDerivedAddressesAndTheirProperties)
{
    // A line with more than one address is needed, so that its row has children that can differ
    // from each other.
    const int line = m_b.LineWithAddrs(m_demo, 2);
    ASSERT_GT(line, 0);
    const CSrcLoc loc(m_demo, line, 0);
    const QList<U32> addrs = Book().GetBPAddrsAtSrcLoc(loc);
    ASSERT_EQ(0, Book().SetBPStateOnSrc(loc, BP_STATE_ON, BP_TYPE_ANY));
    Settle();
    CBreakpointsDataModel *model = m_window->GetBreakpointsModel();
    ASSERT_EQ(1, model->rowCount());
    EXPECT_EQ(9, model->columnCount());
    const QStringList headers = {"State", "Location", "Permitted Impl.", "Actual Impl.", "Context", "Task Filter",
                                 "Skip #", "Condition", "Script Callback"};
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(headers[c], model->headerData(c, Qt::Horizontal).toString());
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(Qt::Checked, top.data(Qt::CheckStateRole).toInt());
    // The number in brackets is the count of addresses derived from the line, and it must match
    // the number of child rows.
    EXPECT_EQ(QStringLiteral("demo.c:%1 (%2)").arg(line).arg(addrs.size()), Cell(QModelIndex(), 0, 1));
    EXPECT_EQ(addrs.size(), model->rowCount(top));
    EXPECT_FALSE(m_window->IsFlat());
    for (int i = 0; i < addrs.size(); ++i) {
        EXPECT_EQ(Util::FormatHex(addrs[i], 8, false, true), Cell(top, i, 1));
        // A child's parent is the index in column 0, even when the child is asked for in another
        // column.
        EXPECT_EQ(top, model->parent(model->index(i, 1, top)));
    }
    // Different skip counts on the derived addresses.
    CBreakpoint props;
    // Only the first address gets 1500 while the others keep 0. The line's row therefore shows
    // "<multiple>", and the child shows its own count with the digits grouped.
    props.Condition.SkipCount = 1500;
    Book().SetBPActions(addrs.first(), props);
    EXPECT_EQ(QStringLiteral("<multiple>"), Cell(QModelIndex(), 0, 6));
    EXPECT_EQ(QStringLiteral("1\u2008500"), Cell(model->index(0, 0), 0, 6));
    props.Condition.SkipCount = 0;
    props.Condition.Expression = QStringLiteral("g_counter > 2");
    props.Condition.DoTriggerOnChange = true;
    // Writes the same properties to every address of the line, so the line's row shows one common
    // value again.
    Book().SetBPActionsOnSrc(loc, props);
    EXPECT_EQ(QStringLiteral("0"), Cell(QModelIndex(), 0, 6));
    EXPECT_EQ(QStringLiteral("g_counter > 2 (trigger on change)"), Cell(QModelIndex(), 0, 7));
    EXPECT_EQ(QStringLiteral("Any"), Cell(QModelIndex(), 0, 2));

    // A derived address disabled: the line's box is partly checked.
    ASSERT_EQ(0, Book().SetBPState(addrs.last(), BP_STATE_DISABLED, BP_TYPE_ANY));
    Settle();
    // The indexes are fetched anew because the rows were rebuilt in Settle(); top from before must
    // not be used here.
    EXPECT_EQ(Qt::PartiallyChecked, model->index(0, 0).data(Qt::CheckStateRole).toInt());
    EXPECT_EQ(Qt::Unchecked, model->index(int(addrs.size()) - 1, 0, model->index(0, 0)).data(Qt::CheckStateRole).toInt());

    // Removing every top-level row empties the properties too.
    ASSERT_TRUE(model->removeRows(0, model->rowCount()));
    EXPECT_EQ(0, model->rowCount());
    // The address has no breakpoint any more, so the condition set above must be gone and not wait
    // for the next one set there.
    EXPECT_EQ(QString(), Book().GetBPProperties(addrs.first()).Condition.Expression);
}

TEST_P(BreakpointWindowFixture, CheckBoxesTypeMenuDropAndDoubleClicksRunCommands)
{
    // With these commands recorded, a click cannot change the book, so both rows stay in place for
    // the whole test.
    CCommandRecorder rec({ACTION_BREAK_ENABLE, ACTION_BREAK_DISABLE, ACTION_BREAK_ENABLE_ON_SRC,
                          ACTION_BREAK_DISABLE_ON_SRC, ACTION_BREAK_SET_TYPE, ACTION_BREAK_SET_ON_SRC,
                          ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY});
    const int line = m_b.LineWithAddrs(m_demo, 1);
    const CSrcLoc loc(m_demo, line, 0);
    // A later line with an address the first line does not have (optimised lines share addresses).
    QList<U32> addrs;
    // Walks on through the lines until one has an address that the first line lacks. The loop ends
    // with an empty list if no further line is found, which the assertion below catches.
    for (int next = m_b.LineWithAddrs(m_demo, 1, line + 1); next > 0 && addrs.isEmpty();
         next = m_b.LineWithAddrs(m_demo, 1, next + 1)) {
        addrs = Book().GetBPAddrsAtSrcLoc(CSrcLoc(m_demo, next, 0));
        // An address shared with the first line would be part of that line's row and could not
        // make a row of its own.
        addrs.removeIf([&](U32 a) { return Book().GetBPAddrsAtSrcLoc(loc).contains(a); });
    }
    ASSERT_FALSE(addrs.isEmpty());
    ASSERT_EQ(0, Book().SetBPStateOnSrc(loc, BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, Book().SetBPState(addrs.first(), BP_STATE_ON, BP_TYPE_ANY));
    Settle();
    CBreakpointsDataModel *model = m_window->GetBreakpointsModel();
    ASSERT_EQ(2, model->rowCount());
    // The book finds a line by its location text and an address by its eight hex digits.
    const BP_ITEM *srcRow = Book().FindBP(loc.ToString());
    const BP_ITEM *addrRow = Book().FindBP(Util::FormatHex(addrs.first(), 8));
    ASSERT_TRUE(srcRow && addrRow);
    const QModelIndex srcIndex = model->IndexOf(srcRow);
    const QModelIndex addrIndex = model->IndexOf(addrRow);

    // Unchecking a line must run the command for source lines, while the address row uses the
    // plain enable and disable commands.
    ASSERT_TRUE(model->setData(srcIndex, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(addrIndex, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(addrIndex, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model->setData(model->IndexOf(srcRow, 3), Qt::Checked, Qt::EditRole));   // no command
    // The line goes by its numeric form, which names the file even where two share a name.
    const QString hex = Util::FormatHex(addrs.first(), 8);
    EXPECT_EQ(QStringList({QStringLiteral("Break.DisableOnSrc(%1)").arg(loc.ToCommandString()),
                           QStringLiteral("Break.Disable(%1)").arg(hex), QStringLiteral("Break.Enable(%1)").arg(hex)}),
              rec.runs);
    rec.runs.clear();

    // Type menu entry on the current row.
    QMetaObject::invokeMethod(m_window, "OnItemClicked", Q_ARG(QModelIndex, model->IndexOf(addrRow, 1)));
    // The slot reads the type from the action's text, so an action made here works like the one in
    // the menu: "Hardware" becomes BP_TYPE_HARD.
    QAction hard(QStringLiteral("Hardware"));
    QMetaObject::invokeMethod(m_window, "OnTypeMenuActionTriggered", Q_ARG(QAction *, &hard));
    EXPECT_EQ(QStringList({QStringLiteral("Break.SetType(0x%1,BP_TYPE_HARD)").arg(hex)}), rec.runs);
    rec.runs.clear();

    // Double clicks: the State column does nothing; a line opens the source, an address the disassembly.
    QMetaObject::invokeMethod(m_window, "OnItemDoubleClicked", Q_ARG(QModelIndex, srcIndex));
    QMetaObject::invokeMethod(m_window, "OnItemDoubleClicked", Q_ARG(QModelIndex, model->IndexOf(srcRow, 1)));
    QMetaObject::invokeMethod(m_window, "OnItemDoubleClicked", Q_ARG(QModelIndex, model->IndexOf(addrRow, 4)));
    EXPECT_EQ(QStringList({QStringLiteral("View.Source()"), QStringLiteral("View.Disassembly()")}), rec.runs);
    rec.runs.clear();

    // A dropped line text sets a breakpoint on it.
    QMimeData mime;
    // The text is handed to the command as dropped, so the test does not need a line that has
    // code.
    mime.setText(QStringLiteral("demo.c:%1").arg(line + 3));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QMetaObject::invokeMethod(m_window, "OnDragDrop", Q_ARG(QDropEvent *, &drop));
    EXPECT_EQ(QStringList({QStringLiteral("Break.SetOnSrc(demo.c:%1)").arg(line + 3)}), rec.runs);
}

TEST_P(BreakpointWindowFixture, ActionsFollowTheCurrentLocation)
{
    const int line = m_b.LineWithAddrs(m_demo, 2);
    ASSERT_GT(line, 0);
    const CSrcLoc loc(m_demo, line, 0);
    const QList<U32> addrs = Book().GetBPAddrsAtSrcLoc(loc);
    struct Visible {
        bool set, clear, enable, disable, edit;
    };
    // Reads the actions afresh on each call, because a selection or a finished job changes them.
    const auto visible = [&] {
        return Visible{m_window->actionBpSet->isVisible(), m_window->actionBpClear->isVisible(),
                       m_window->actionBpEnable->isVisible(), m_window->actionBpDisable->isVisible(),
                       m_window->actionBpEditDialog->isVisible()};
    };
    const auto expect = [&](Visible v, const char *what) {
        const Visible got = visible();
        EXPECT_EQ(v.set, got.set) << what;
        EXPECT_EQ(v.clear, got.clear) << what;
        EXPECT_EQ(v.enable, got.enable) << what;
        EXPECT_EQ(v.disable, got.disable) << what;
        EXPECT_EQ(v.edit, got.edit) << what;
    };
    // A selection from another window: texts with the word.
    TestSupport::CPcWindow other(nullptr);
    // As the main window routes selections: the receiving slot sees the sender.
    QObject::connect(&other, SIGNAL(SrcLocSelected(CSrcLoc, int)), m_window, SLOT(OnSrcLocSelected(CSrcLoc, int)));
    QMetaObject::invokeMethod(m_window, "OnSrcLocSelected", Q_ARG(CSrcLoc, loc), Q_ARG(int, 0));
    expect({true, false, false, false, false}, "a line without a breakpoint");
    EXPECT_EQ(loc.ToCommandString(), m_window->GetCurrentLocationText());  // "demo.c:<line>", as the echo shows it
    EXPECT_EQ(QStringLiteral("Set"), m_window->actionBpSet->text());

    ASSERT_EQ(0, Book().SetBPStateOnSrc(loc, BP_STATE_ON, BP_TYPE_ANY));
    Settle();
    // Set and enable are hidden since neither would change anything on a line that is fully
    // enabled.
    expect({false, true, false, true, true}, "an enabled line");
    // With one address disabled, both enabling and disabling would change something, so both are
    // offered.
    ASSERT_EQ(0, Book().SetBPState(addrs.last(), BP_STATE_DISABLED, BP_TYPE_ANY));
    Settle();
    expect({false, true, true, true, true}, "a line of mixed states");
    // While both actions are visible only one may hold the shortcut, as Qt runs neither action
    // when a shortcut is ambiguous. Enable gets it here.
    EXPECT_TRUE(m_window->actionBpDisable->shortcut().isEmpty());
    EXPECT_FALSE(m_window->actionBpEnable->shortcut().isEmpty());

    // The address belongs to the line's breakpoint, so it can be disabled or edited but neither
    // set nor cleared by itself.
    QMetaObject::invokeMethod(m_window, "OnInstrSelected", Q_ARG(I64, I64(addrs.first())));
    expect({false, false, false, true, true}, "an enabled derived address");
    // -1 stands for no location, which hides all five actions.
    QMetaObject::invokeMethod(m_window, "OnInstrSelected", Q_ARG(I64, I64(-1)));
    expect({false, false, false, false, false}, "no location");

    // Comes through the connection, so the sender is another window and the texts name the
    // breakpoint. The direct call after it brings back the short texts.
    emit other.SrcLocSelected(loc, 0);
    EXPECT_EQ(QStringLiteral("Clear Breakpoint"), m_window->actionBpClear->text());
    EXPECT_EQ(QStringLiteral("Edit Breakpoint..."), m_window->actionBpEditDialog->text());
    QMetaObject::invokeMethod(m_window, "OnSrcLocSelected", Q_ARG(CSrcLoc, loc), Q_ARG(int, 0));
    EXPECT_EQ(QStringLiteral("Clear"), m_window->actionBpClear->text());
    EXPECT_EQ(QStringLiteral("Edit..."), m_window->actionBpEditDialog->text());
}

TEST_P(BreakpointWindowFixture, SetClearDialogOffersClearOnAnEnabledBreakpoint)
{
    CCommandRecorder rec({ACTION_BREAK_SET, ACTION_BREAK_CLEAR, ACTION_BREAK_SET_ON_SRC, ACTION_BREAK_CLEAR_ON_SRC});
    const QList<U32> addrs = Book().GetBPAddrsAtSrcLoc(CSrcLoc(m_demo, m_b.LineWithAddrs(m_demo, 1), 0));
    ASSERT_FALSE(addrs.isEmpty());
    ASSERT_EQ(0, Book().SetBPState(addrs.first(), BP_STATE_ON, BP_TYPE_ANY));
    Settle();
    const QString hex = Util::FormatHex(addrs.first(), 8, true);
    QStringList seen;
    // Must exist before the dialog is opened, because the opening call returns only when the
    // dialog is closed.
    TestSupport::ModalWatcher watcher([&](QWidget *w) {
        auto *dialog = qobject_cast<CInputDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        QPushButton *ok = dialog->buttonBox->button(QDialogButtonBox::Ok);
        seen << dialog->windowTitle() << dialog->lineEdit->text() << ok->text();
        // A text that is no location must disable the button at once; the change is checked
        // without leaving the dialog.
        dialog->lineEdit->setText(QStringLiteral("not a location"));
        seen << QString::number(ok->isEnabled());
        // This address has an enabled breakpoint, so the button changes from Set to Clear and OK
        // runs the clear command.
        dialog->lineEdit->setText(hex);
        seen << ok->text();
        ok->click();
    });
    m_window->OnActionBPOpenDialogTriggered();
    // The first "0" is the text the dialog starts with, as SetUp() cleared the stored input. The
    // second is the button's enabled flag for the unreadable text.
    EXPECT_EQ(QStringList({QStringLiteral("Set/Clear Breakpoint"), QStringLiteral("0"), QStringLiteral("Set"),
                           QStringLiteral("0"), QStringLiteral("Clear")}),
              seen);
    EXPECT_EQ(QStringList({QStringLiteral("Break.Clear(%1)").arg(hex)}), rec.runs);
    // The accepted text is remembered by the window for the next time the dialog opens.
    EXPECT_EQ(hex, m_window->GetLastDialogInput());
}

TEST_P(BreakpointWindowFixture, PropertiesDialogEditsTheCurrentBreakpoint)
{
    CCommandRecorder rec({ACTION_BREAK_EDIT, ACTION_BREAK_SET_COMMAND});
    const int line = m_b.LineWithAddrs(m_demo, 1);
    const CSrcLoc loc(m_demo, line, 0);
    ASSERT_EQ(0, Book().SetBPStateOnSrc(loc, BP_STATE_ON, BP_TYPE_ANY));
    Settle();
    // Makes the line the current location, which is the one the properties dialog opens for.
    QMetaObject::invokeMethod(m_window, "OnSrcLocSelected", Q_ARG(CSrcLoc, loc), Q_ARG(int, 0));
    QString location;
    TestSupport::ModalWatcher watcher([&](QWidget *w) {
        auto *dialog = qobject_cast<CBreakpointDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        location = dialog->labelLocation->text();
        dialog->comboBoxExpression->setEditText(QStringLiteral("g_counter == 3"));
        dialog->lineEditSkipCount->setText(QStringLiteral("2"));
        dialog->checkBoxEnabled->setChecked(false);
        // The group must be checked, or the dialog would return no actions and the callback below
        // would be lost.
        dialog->groupBoxExtraActions->setChecked(true);
        dialog->lineEditScriptCallback->setText(QStringLiteral("OnHit"));
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    m_window->OnActionBPEditDialogTriggered();
    ASSERT_EQ(1, watcher.Seen());
    EXPECT_EQ(QStringLiteral("demo.c:%1").arg(line), location);
    // One accepted dialog gives two commands: the edit with the condition, skip count and empty
    // fields for what was left blank, then a separate one for the script callback. The changed
    // state appears in neither.
    EXPECT_EQ(QStringList({QStringLiteral("Break.Edit(%1,g_counter == 3,0,2,,,,)").arg(loc.ToCommandString()),
                           QStringLiteral("Break.SetCommand(%1,OnHit)").arg(loc.ToCommandString())}),
              rec.runs);
    // The state changed in the dialog went to the device directly.
    Settle();
    // The recorder swallowed both commands, so the disabled state can only have come from the
    // dialog's direct change.
    EXPECT_EQ(BP_STATE_DISABLED, Book().GetBPStateOnSrc(loc));
}

// Runs each test on an unoptimised Cortex-M build and an optimised RISC-V build, where lines can
// share addresses. The firmware's file name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Demo, BreakpointWindowFixture, testing::Values(TestSupport::kCortexM_O0, TestSupport::kRv32_O2),
                         [](const testing::TestParamInfo<SampleFirmware> &i) { return std::string(i.param.file); });

} // namespace
