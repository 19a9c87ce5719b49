// Dialog base, colour box, combo box, text edit, popup menu and menu separators.
#include "ui/framework/Appearance.h"
#include "ui/framework/ColorBox.h"
#include "ui/framework/Colors.h"
#include "ui/framework/ComboBox.h"
#include "ui/framework/Dialog.h"
#include "ui/framework/MenuSeparator.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TableView.h"
#include "ui/framework/TextEdit.h"

#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "tests/support/ModalWatcher.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

#include <gtest/gtest.h>

using TestSupport::ModalWatcher;

namespace {

// Stands in for the main window's Edit.Color handler: records each run.
class EditColorRecorder {
public:
    EditColorRecorder()
    {
        m_action.setObjectName(QStringLiteral("actionEditColor"));
        // The command runs through the bound action, so the action must be bound and enabled
        // before a colour box issues Edit.Color.
        GuiAction::Bind(ACTION_EDIT_COLOR, &m_action);
        GuiAction::SetEnabled(ACTION_EDIT_COLOR, true, true);
        // The arguments are read while the action is being triggered, so each run keeps its own
        // list. Capturing this is sound because the action is a member and its connection ends
        // with it.
        QObject::connect(&m_action, &QAction::triggered, [this] { Runs.append(GuiAction::GetArgs(ACTION_EDIT_COLOR)); });
    }
    QList<QStringList> Runs;

private:
    QAction m_action;
};

class ColorBoxTest : public ::testing::Test {
protected:
    // Colours are state of the whole process. Both the stored settings and the loaded appearance
    // are reset, so each test starts from the default colours.
    void SetUp() override
    {
        CSettingsStore::Clear();
        ResetAppearance();
    }
    void TearDown() override { ResetAppearance(); }
};

// An item that is not in the list counts as not bold, so a false result does not show that the
// item exists. An item without a font of its own yields a default QFont, which is not bold either.
bool IsItemBold(const QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    return i >= 0 && box->itemData(i, Qt::FontRole).value<QFont>().bold();
}

} // namespace

TEST(Dialog, EscapeReportsTwoAndButtonsReportQtsResult)
{
    CDialog dialog;
    EXPECT_EQ(QDialog::Rejected, dialog.GetResult());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // Escape has its own result, 2, apart from QDialog::Rejected (0) and QDialog::Accepted (1), so
    // a caller can tell it from a Cancel button.
    EXPECT_EQ(2, dialog.GetResult());

    CDialog accepted;
    auto *ok = new QPushButton(QStringLiteral("OK"), &accepted);
    QObject::connect(ok, &QPushButton::clicked, &accepted, &QDialog::accept);
    // exec() returns only after the dialog is closed, so the click has to be prepared beforehand
    // and run from inside the dialog's event loop.
    ModalWatcher watcher([ok](QWidget *) { ok->click(); });
    accepted.exec();
    EXPECT_EQ(QDialog::Accepted, accepted.GetResult());
}

TEST_F(ColorBoxTest, EmptyListDisablesTheChooser)
{
    CColorBox box;
    box.SetColors({});
    EXPECT_FALSE(box.comboBoxColor->isEnabled());
    EXPECT_FALSE(box.frameColorChooser->isEnabled());
    // With no item there is no current colour, and -1 stands for that instead of an id.
    EXPECT_EQ(-1, box.GetCurrentItemId());
    // The sample field takes the dialog's window colour, so it shows no colour that could be
    // mistaken for a choice.
    EXPECT_TRUE(box.editBoxColor->styleSheet().contains(box.editBoxColor->palette().color(QPalette::Window).name()));
}

TEST_F(ColorBoxTest, ItemsSortedByDisplayNameWithTheLaterIdOfAName)
{
    CColorBox box;
    // The ids are passed out of order on purpose: Syntax Text comes first here but last in the
    // list, and Callsite Row Active moves to the top.
    box.SetColors({COLOR_SYNTAX_TEXT, COLOR_CALL_SITE_ACTIVE, COLOR_INLINE_ASM_BACKG, COLOR_EXEC_PROFILE_GOOD_INSTR});
    EXPECT_EQ(QStringList({QStringLiteral("Callsite Row Active"), QStringLiteral("Execution Profile - good instruction"),
                           QStringLiteral("Inline Assembly Code"), QStringLiteral("Syntax Text")}),
              CComboBox::GetItemTexts(box.comboBoxColor));
    // The item that is first after sorting becomes current, not the id passed first.
    EXPECT_EQ(COLOR_CALL_SITE_ACTIVE, box.GetCurrentItemId());
    EXPECT_EQ(QStringLiteral("Callsite highlight"), box.comboBoxColor->toolTip());
    EXPECT_TRUE(box.editBoxColor->styleSheet().contains(QStringLiteral("#fffcd6")));
    // Nothing can be reset as long as the colour still has its default.
    EXPECT_FALSE(box.buttonResetColor->isEnabled());
    EXPECT_TRUE(CComboBox::GetItemTexts(nullptr).isEmpty());
}

TEST_F(ColorBoxTest, PickedColourIsStoredBoldResettableAndRunAsCommand)
{
    EditColorRecorder recorder;
    CColorBox box;
    box.SetColors({COLOR_PC_ACTIVE, COLOR_LINE_NUMBERS});
    box.comboBoxColor->setCurrentIndex(box.comboBoxColor->findText(QStringLiteral("PC Row Active")));

    // The watcher is set up before the click, because the click opens a modal dialog and does not
    // return until that is closed.
    ModalWatcher watcher([](QWidget *w) {
        auto *dialog = qobject_cast<QColorDialog *>(w);
        ASSERT_NE(nullptr, dialog);
        // The dialog must open with the colour in force, here the default that the reset further
        // down brings back.
        EXPECT_EQ(QColor(0x77, 0xFF, 0x6D), dialog->currentColor());
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog->accept();
    });
    box.buttonSelectColor->click();
    // Values are alpha, red, green, blue: the picked 10, 20, 30 with a full alpha of FF gives
    // 0xFF102030. The colour in force and the stored preference must both have it.
    EXPECT_EQ(0xFF102030u, GetColorValue(COLOR_PC_ACTIVE, COLOR_TABLE_CURRENT));
    EXPECT_EQ(0xFF102030u, GetColorValue(COLOR_PC_ACTIVE, COLOR_TABLE_PREFERENCE));
    // Bold marks a colour that differs from its default, and only the item that was changed may
    // get it.
    EXPECT_TRUE(IsItemBold(box.comboBoxColor, QStringLiteral("PC Row Active")));
    EXPECT_FALSE(IsItemBold(box.comboBoxColor, QStringLiteral("Line Number Text")));
    EXPECT_TRUE(box.buttonResetColor->isEnabled());
    ASSERT_EQ(1, recorder.Runs.size());
    // The command carries the colour's identifier and not its display name, with the value as
    // #rrggbb and without alpha.
    EXPECT_EQ(QStringList({QStringLiteral("COLOR_PC_ACTIVE"), QStringLiteral("#102030")}), recorder.Runs[0]);

    box.buttonResetColor->click();
    EXPECT_EQ(0xFF77FF6Du, GetColorValue(COLOR_PC_ACTIVE, COLOR_TABLE_PREFERENCE));
    EXPECT_FALSE(IsItemBold(box.comboBoxColor, QStringLiteral("PC Row Active")));
    EXPECT_FALSE(box.buttonResetColor->isEnabled());
    // A reset is issued as a command too, with the default colour as its value, so it counts as
    // the second run.
    ASSERT_EQ(2, recorder.Runs.size());
    // value(1) gives an empty string if the list is too short, so a wrong argument count fails the
    // comparison and does not crash.
    EXPECT_EQ(QStringLiteral("#77ff6d"), recorder.Runs[1].value(1));
}

TEST_F(ColorBoxTest, CancelledColourDialogChangesNothing)
{
    EditColorRecorder recorder;
    CColorBox box;
    box.SetColors({COLOR_LINE_NUMBERS});
    ModalWatcher watcher([](QWidget *w) {
        auto *dialog = qobject_cast<QColorDialog *>(w);
        ASSERT_NE(nullptr, dialog);
        // A new colour is chosen before the dialog is rejected; otherwise the test could not tell
        // a dropped choice from none at all.
        dialog->setCurrentColor(Qt::red);
        dialog->reject();
    });
    box.buttonSelectColor->click();
    EXPECT_FALSE(IsColorChanged(COLOR_LINE_NUMBERS));
    EXPECT_TRUE(recorder.Runs.isEmpty());
}

TEST(ComboBox, KeepsTheIconOfTheCurrentItem)
{
    CComboBox box;
    box.GetComboBox()->addItem(GetIcon(QStringLiteral("plus.png")), QStringLiteral("a"));
    box.GetComboBox()->addItem(QStringLiteral("b"));
    box.GetComboBox()->setCurrentIndex(1);
    // Item b was added without an icon, so the kept icon must be replaced by a null one and must
    // not stay that of item a.
    EXPECT_TRUE(box.GetCurrentIcon().isNull());
    box.GetComboBox()->setCurrentIndex(0);
    EXPECT_EQ(QSize(16, 16), box.GetCurrentIcon().size());
}

TEST(TextEdit, ControlWheelNeitherScrollsNorZooms)
{
    CTextEdit edit;
    edit.resize(200, 80);
    // 200 lines are far more than fit into 80 pixels, so there is room to scroll.
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    edit.setPlainText(lines.join(QLatin1Char('\n')));
    edit.show();
    const qreal size = edit.font().pointSizeF();
    // The turn with Control comes first, while the scroll bar is still at 0. The same turn without
    // it must then scroll, which shows that the event does reach the edit.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::NoModifier)}) {
        // An angle delta of -120 is one notch of a usual wheel, turned downwards.
        QWheelEvent e(QPointF(50, 40), edit.mapToGlobal(QPointF(50, 40)), QPoint(), QPoint(0, -120), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit.viewport(), &e);
        if (mods & Qt::ControlModifier) {
            EXPECT_EQ(0, edit.verticalScrollBar()->value());
            EXPECT_EQ(size, edit.font().pointSizeF());
        } else {
            EXPECT_GT(edit.verticalScrollBar()->value(), 0);
        }
    }
}

TEST(PopupMenu, FindActionAndStandardIcons)
{
    QMenu menu;
    QAction *copy = menu.addAction(QStringLiteral("&Copy"));
    QAction *copyAll = menu.addAction(QStringLiteral("Copy all"));
    QAction *paste = menu.addAction(QStringLiteral("Pa&ste"));
    // The & that marks a shortcut letter is left out of the comparison, so "Pa&ste" is found as
    // Paste. Upper and lower case must match, and a null menu finds nothing.
    EXPECT_EQ(copy, CPopupMenu::FindAction(&menu, QStringLiteral("Copy")));
    EXPECT_EQ(paste, CPopupMenu::FindAction(&menu, QStringLiteral("Paste")));
    EXPECT_EQ(nullptr, CPopupMenu::FindAction(&menu, QStringLiteral("copy")));
    EXPECT_EQ(nullptr, CPopupMenu::FindAction(nullptr, QStringLiteral("Copy")));
    // Icons go by the whole text of an action: Copy and Paste get one, while "Copy all" stays
    // without.
    CPopupMenu::SetStandardIcons(&menu);
    EXPECT_FALSE(copy->icon().isNull());
    EXPECT_TRUE(copyAll->icon().isNull());
    EXPECT_FALSE(paste->icon().isNull());

    QMenu plain;
    QAction *other = plain.addAction(QStringLiteral("Refresh"));
    CPopupMenu::AddActions(&plain, {new QAction(QStringLiteral("Clear"), &plain)});
    // The added action joins the one that was there, and Refresh still has no icon afterwards.
    EXPECT_EQ(2, plain.actions().size());
    EXPECT_TRUE(other->icon().isNull());
}

TEST(PopupMenu, SeparatorsNeverStartAMenuUnlessCaptioned)
{
    QMenu menu;
    // On an empty menu a plain separator adds nothing. One with a caption is added even there,
    // since it serves as a heading.
    AddMenuSeparator(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    AddMenuSeparator(&menu, QStringLiteral("Watch"));
    ASSERT_EQ(1, menu.actions().size());
    // A caption needs a widget inside a QWidgetAction, as an ordinary menu separator cannot be
    // relied on to show text in every style.
    auto *wa = qobject_cast<QWidgetAction *>(menu.actions().first());
    ASSERT_NE(nullptr, wa);
    auto *sep = qobject_cast<CMenuSeparator *>(wa->defaultWidget());
    ASSERT_NE(nullptr, sep);
    EXPECT_EQ(QStringLiteral("Watch"), sep->GetCaption());
    EXPECT_EQ(QStringLiteral("MenuSeparatorWidget"), sep->objectName());
    // The menu now has an entry, so the same call that did nothing before adds an ordinary
    // separator.
    AddMenuSeparator(&menu);
    EXPECT_TRUE(menu.actions().last()->isSeparator());
    // A null menu must be accepted without effect; the test only needs this call to return.
    AddMenuSeparator(nullptr, QStringLiteral("x"));
}

TEST(PopupMenu, ParentIsTheWidgetUnderThePosition)
{
    // No window of the program lies at this position, so the menu is created without a parent.
    CPopupMenu nowhere(QPoint(-10000, -10000));
    EXPECT_EQ(nullptr, nowhere.parentWidget());
    QWidget window;
    window.setGeometry(100, 100, 80, 60);
    window.show();
    // The window has to be on screen before it can be found by position. The point 10, 10 lies
    // inside its 80 by 60 pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CPopupMenu menu(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(&window, menu.parentWidget());
}

namespace {

// A 3 x 3 table: row 0 is the typing row (column 1 editable, a combo box in
// column 0, as the device selection has it); the other rows are read-only.
class TypingTable : public CTableView {
public:
    TypingTable()
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                auto *item = new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c));
                // Typing depends on the item's own flag: row 0 can be edited and rows 1 and 2
                // cannot.
                item->setEditable(r == 0);
                m_model.setItem(r, c, item);
            }
        setModel(&m_model);
        // Set after the model, because an index widget is kept for an index of the view's current
        // model. The view takes ownership of the combo box.
        setIndexWidget(m_model.index(0, 0), new QComboBox);
        resize(400, 200);
    }
    using CTableView::closeEditor;
    // The open line editor, if any.
    QLineEdit *Editor() const
    {
        // A closed editor stays a child until its deferred deletion and is passed over by the
        // visibility check. The line edit inside an editable combo box is passed over as well,
        // since it is no cell editor.
        for (QLineEdit *e : findChildren<QLineEdit *>())
            if (e->isVisible() && !qobject_cast<QComboBox *>(e->parentWidget()))
                return e;
        return nullptr;
    }
    QStandardItemModel m_model;
};

} // namespace

// The typing cell stays in edit mode while the user works in it: an editor
// closed with the focus inside comes back at once (Tab), Return keeps it;
// one closed without the focus stays closed.
TEST(TableView, TheTypingCellKeepsItsEditorWhileTheFocusIsInIt)
{
    struct Case {
        const char *name;
        bool focused;
        QAbstractItemDelegate::EndEditHint hint;
        bool editorAfter;     // an editor is open afterwards
        bool sameEditor;      // and it is the one that was open
    };
    const Case cases[] = {
        {"tab away", true, QAbstractItemDelegate::EditNextItem, true, false},
        {"plain close", true, QAbstractItemDelegate::NoHint, true, false},
        {"return", true, QAbstractItemDelegate::SubmitModelCache, true, true},
        {"focus elsewhere", false, QAbstractItemDelegate::NoHint, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TypingTable view;
        view.show();
        // A line edit can have the keyboard focus only in the active window, so the window is
        // activated and waited for before an editor opens.
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.edit(view.m_model.index(0, 1));
        QLineEdit *editor = view.Editor();
        ASSERT_NE(nullptr, editor);
        // Both branches make sure of the focus before closing, because the view decides by it
        // whether the editor comes back.
        if (c.focused) {
            editor->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 2000));
        } else {
            editor->clearFocus();
            ASSERT_FALSE(editor->hasFocus());
        }
        // Closing may delete the editor. The guarded pointer then becomes null, so the comparison
        // below never uses a dangling address.
        QPointer<QLineEdit> first = editor;
        view.closeEditor(editor, c.hint);
        // Editors are removed with deleteLater. Sending these events now gets rid of the old one,
        // so only an editor that was kept or opened again can be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QLineEdit *after = view.Editor();
        EXPECT_EQ(c.editorAfter, after != nullptr);
        if (after) {
            // After Return it must be the same object; after Tab or a plain close the first one is
            // gone and a new one stands in its place.
            EXPECT_EQ(c.sameEditor, after == first.data());
            // Column 2 of the row can be edited too, so Tab could have moved on to it. The centre
            // of the editor shows that it is still over column 1.
            EXPECT_TRUE(view.visualRect(view.m_model.index(0, 1)).contains(after->geometry().center()));
        }
    }
}

// The pointer is the text cursor over a cell the user can type into, and
// the arrow over read-only cells and over the combo box.
TEST(TableView, ThePointerShowsWhereTheUserCanType)
{
    TypingTable view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct Case {
        int row, column;
        Qt::CursorShape shape;
    };
    // The order makes the pointer change back and forth, so a shape left over from the case before
    // is noticed in the first four. Cell 0, 0 can be edited in the model but still expects the
    // arrow, because the combo box covers it.
    const Case cases[] = {
        {0, 1, Qt::IBeamCursor}, {1, 1, Qt::ArrowCursor}, {0, 2, Qt::IBeamCursor},
        {0, 0, Qt::ArrowCursor}, {2, 0, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        const QPointF pos = view.visualRect(view.m_model.index(c.row, c.column)).center();
        // The move is sent straight to the viewport, with its position in viewport coordinates
        // like visualRect, so the real mouse plays no part.
        QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        EXPECT_EQ(c.shape, view.viewport()->cursor().shape());
    }
}
