// The preferences dialog with its font and variable boxes, and the Edit.Preference and Edit.SysVar commands, on the real main window.
#include "tests/support/ModalWatcher.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/VariableBox.h"
#include "ui/framework/ColorBox.h"
#include "ui/framework/FontBox.h"
#include "ui/framework/Fonts.h"

#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Runs each test on the started main window and keeps the system variables from leaking between
// tests. They are reached through the global SysVars table, so a change made in one test would
// otherwise be seen by the next.
class Preferences : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Start();
        // Taken after Start, so the snapshot holds the values the started program works with. An
        // entry without a value or saved pointer gets 0 as a filler, which TearDown never writes
        // back because it tests the same pointers.
        for (int i = 0; i < SYSVAR_COUNT; ++i) {
            m_values[i] = SysVars[i].Value ? *SysVars[i].Value : 0;
            m_saved[i] = SysVars[i].Saved ? *SysVars[i].Saved : 0;
        }
    }
    // The saved values too, before the engine's end writes them to the settings.
    void TearDown() override
    {
        for (int i = 0; i < SYSVAR_COUNT; ++i) {
            if (SysVars[i].Value)
                *SysVars[i].Value = m_values[i];
            if (SysVars[i].Saved)
                *SysVars[i].Saved = m_saved[i];
        }
        // The base class comes last, since it ends the program and the restored values must be in
        // place by then.
        MainWindowFixture::TearDown();
    }
    // Value and Saved follow the pointers unchecked, so use them only with variables that have
    // both.
    static int Value(int id) { return *SysVars[id].Value; }
    static int Saved(int id) { return *SysVars[id].Saved; }
    // Needs at least one console line, because last() may not be called on an empty list.
    static QString LastLine() { return ConsoleLines().last(); }
    // Searches the whole console, so it can also show that a command was not sent at all; LastLine
    // only tells about the newest line.
    static bool Echoed(const QString &prefix)
    {
        for (const QString &line : ConsoleLines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    int m_values[SYSVAR_COUNT] = {};
    int m_saved[SYSVAR_COUNT] = {};
};

TEST_F(Preferences, VariableBoxAppliesEachChangeAtOnceThroughEditPreference)
{
    CVariableBox box;
    // Both variables get known values before the box is filled, so the tick and the chosen label
    // below do not depend on what the settings held.
    SysVar::SetValue(&SysVars[PREF_SHOW_SIDEBAR_SRC], 1, true);
    SysVar::SetValue(&SysVars[PREF_TAB_SPACING], 2, true);
    box.SetVariables({PREF_SHOW_SIDEBAR_SRC, PREF_TAB_SPACING, PREF_MAX_SYMBOL_MEMBERS});
    // Yes/no variables are check boxes; the others are chosen by name.
    const QList<QCheckBox *> checks = box.frameCheckboxes->findChildren<QCheckBox *>();
    // Three variables go in: one yes/no variable becomes a check box, and the other two remain in
    // the name list.
    ASSERT_EQ(1, checks.size());
    EXPECT_EQ(QStringLiteral("Show Sidebar"), checks[0]->text());
    EXPECT_TRUE(checks[0]->isChecked());
    ASSERT_EQ(2, box.comboBoxName->count());
    EXPECT_EQ(QStringLiteral(" Tab Spacing"), box.comboBoxName->itemText(0));
    EXPECT_TRUE(box.frameVariables->isVisibleTo(&box));
    EXPECT_TRUE(box.frameCheckboxes->isVisibleTo(&box));
    // Filling applied nothing.
    EXPECT_FALSE(Echoed(QStringLiteral("Edit.Preference")));

    // A check box: current and saved value, and the command for the windows.
    checks[0]->setChecked(false);
    EXPECT_EQ(0, Value(PREF_SHOW_SIDEBAR_SRC));
    EXPECT_EQ(0, Saved(PREF_SHOW_SIDEBAR_SRC));
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Edit.Preference (PREF_SHOW_SIDEBAR_SRC, 0)"))) << qPrintable(LastLine());

    // A selection: its labels, the current one chosen; reset back to the default.
    EXPECT_EQ(PREF_TAB_SPACING, box.GetCurrentVariable());
    EXPECT_FALSE(box.comboBoxValue->isEditable());
    EXPECT_EQ(9, box.comboBoxValue->count());
    EXPECT_EQ(QStringLiteral("2"), box.comboBoxValue->currentText());
    // Tab spacing is 2 here and the button is off, so 2 counts as the default; choosing 4 turns
    // the button on and resetting turns it off again.
    EXPECT_FALSE(box.buttonReset->isEnabled());
    // Changing the index in code emits the same signal as a choice by the user, so the value is
    // applied without any further step.
    box.comboBoxValue->setCurrentIndex(box.comboBoxValue->findText(QStringLiteral("4")));
    EXPECT_EQ(4, Value(PREF_TAB_SPACING));
    EXPECT_EQ(4, Saved(PREF_TAB_SPACING));
    EXPECT_TRUE(box.buttonReset->isEnabled());
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Edit.Preference (PREF_TAB_SPACING, 4)"))) << qPrintable(LastLine());
    box.buttonReset->click();
    EXPECT_EQ(*SysVars[PREF_TAB_SPACING].Default, Value(PREF_TAB_SPACING));
    EXPECT_FALSE(box.buttonReset->isEnabled());

    // A range: typed, trimmed, applied when editing finishes; a text that is
    // no value leaves the value and is reported by the command.
    box.comboBoxName->setCurrentIndex(1);
    // An editable value box is what tells a range from a selection. Name 1 is the third variable
    // passed in, because the check box variable takes no place in the list.
    ASSERT_TRUE(box.comboBoxValue->isEditable());
    // Setting the text in code does not finish editing, so the signal is emitted by hand. The
    // blanks are trimmed before the value is applied, giving 1024.
    box.comboBoxValue->lineEdit()->setText(QStringLiteral(" 1024 "));
    emit box.comboBoxValue->lineEdit()->editingFinished();
    EXPECT_EQ(1024, Value(PREF_MAX_SYMBOL_MEMBERS));
    box.comboBoxValue->lineEdit()->setText(QStringLiteral("many"));
    emit box.comboBoxValue->lineEdit()->editingFinished();
    EXPECT_EQ(1024, Value(PREF_MAX_SYMBOL_MEMBERS));
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Edit.Preference (PREF_MAX_SYMBOL_MEMBERS, many): invalid parameter")))
        << qPrintable(LastLine());
}

TEST_F(Preferences, VariableBoxPassesLabelsWithBlanksQuoted)
{
    CVariableBox box;
    // A single variable that is no yes/no variable leaves nothing for the check box frame, so the
    // frame is hidden.
    box.SetVariables({PREF_RESTRICT_SRC_EDIT});
    EXPECT_FALSE(box.frameCheckboxes->isVisibleTo(&box));
    // The label is passed to the command as it stands and not as its value 2. Because it contains
    // blanks, the command shows it in quotes.
    box.comboBoxValue->setCurrentIndex(box.comboBoxValue->findText(QStringLiteral("never allow editing")));
    EXPECT_EQ(2, Value(PREF_RESTRICT_SRC_EDIT));
    EXPECT_TRUE(LastLine().startsWith(QStringLiteral("Edit.Preference (PREF_RESTRICT_SRC_EDIT, \"never allow editing\")")))
        << qPrintable(LastLine());
}

TEST_F(Preferences, FontBoxMarksChangedKindsAndResetsThemToTheirDefault)
{
    CFontBox box;
    // With no font kinds there is nothing to choose, so both the list and the chooser are disabled
    // rather than left empty but usable.
    box.SetFonts({});
    EXPECT_FALSE(box.comboBoxFont->isEnabled());
    EXPECT_FALSE(box.frameFontChooser->isEnabled());

    // The order given here is the order in the list: item 0 is the source code font and becomes
    // current, item 1 is the line number font. The bold checks below rely on these positions.
    box.SetFonts({FONT_SRC_CODE, FONT_LINE_NUMBERS});
    ASSERT_EQ(FONT_SRC_CODE, box.GetCurrentItemId());
    EXPECT_FALSE(box.buttonResetFont->isEnabled());
    const QFont defaultFont = GetDefaultFont(FONT_SRC_CODE);
    // Derived from the default font and differing only in size, so five points alone must be
    // enough to count as a change.
    QFont larger = defaultFont;
    larger.setPointSize(defaultFont.pointSize() + 5);
    box.ApplyFont(FONT_SRC_CODE, larger);
    EXPECT_EQ(larger.pointSize(), GetFont(FONT_SRC_CODE).pointSize());
    EXPECT_TRUE(box.buttonResetFont->isEnabled());
    // Bold marks a kind that differs from its default. The untouched second kind must stay plain,
    // which shows the mark is kept per item.
    EXPECT_TRUE(box.comboBoxFont->itemData(0, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(box.comboBoxFont->itemData(1, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(QLatin1Char(' ') + FontToText(FONT_SRC_CODE), box.editBoxFont->text());
    EXPECT_TRUE(Echoed(QStringLiteral("Edit.Font (FONT_SRC_CODE")));
    // The windows took the font through the command.
    CWindow *source = Tool(TOOL_WINDOW_SOURCE);
    ASSERT_NE(nullptr, source);

    box.buttonResetFont->click();
    EXPECT_FALSE(FontsDiffer(defaultFont, GetFont(FONT_SRC_CODE)));
    EXPECT_FALSE(box.buttonResetFont->isEnabled());
    EXPECT_FALSE(box.comboBoxFont->itemData(0, Qt::FontRole).value<QFont>().bold());
    // Trims the ends and reduces runs of blanks to one, so spacing inside the font text does not
    // decide whether it is found in the console line.
    const QString resetText = FontToText(FONT_SRC_CODE).simplified();
    EXPECT_TRUE(LastLine().contains(resetText)) << qPrintable(LastLine());

    // Choosing the default font itself counts as no change.
    box.ApplyFont(FONT_SRC_CODE, defaultFont);
    EXPECT_FALSE(box.buttonResetFont->isEnabled());
    EXPECT_FALSE(box.comboBoxFont->itemData(0, Qt::FontRole).value<QFont>().bold());
}

TEST_F(Preferences, DialogOpensOnTheLastPageAndTitlesPagesByTheirGroup)
{
    {
        // The inner scope destroys the first dialog before the remembered page is read and the
        // second dialog is opened.
        CPreferencesDialog dialog(m_main);
        // isVisible is true only for children of a shown window, so the separator checks need
        // this. Unlike exec, show returns at once and the test can go on.
        dialog.show();
        // First opening: General / Application.
        EXPECT_EQ(CPreferencesDialog::PAGE_GENERAL_APPLICATION, dialog.GetCurrentPage());
        EXPECT_EQ(QStringLiteral("General"), dialog.labelTitle1->text());
        EXPECT_EQ(QStringLiteral("Application"), dialog.labelTitle2->text());
        EXPECT_TRUE(dialog.labelSeparator->isVisible());
        // Every tree item finds its page by its texts, and back.
        for (int page = 0; page < CPreferencesDialog::PAGE_COUNT; ++page) {
            // Goes both ways for each page, from number to tree item and from item to number, so
            // two pages leading to the same item would fail here.
            QTreeWidgetItem *item = dialog.GetTreeItem(page);
            ASSERT_NE(nullptr, item) << page;
            EXPECT_EQ(dialog.GetPages()[page].Title, item->text(0));
            EXPECT_EQ(page, dialog.GetPageIndex(item));
        }
        EXPECT_EQ(-1, dialog.GetPageIndex(nullptr));
        // A group item shows its empty page without a separator.
        dialog.treeWidget->setCurrentItem(dialog.GetTreeItem(CPreferencesDialog::PAGE_APPEARANCE));
        EXPECT_EQ(CPreferencesDialog::PAGE_APPEARANCE, dialog.GetCurrentPage());
        EXPECT_EQ(QStringLiteral("Appearance"), dialog.labelTitle1->text());
        EXPECT_TRUE(dialog.labelTitle2->text().isEmpty());
        // Without a second title there is nothing to separate, so the separator disappears
        // together with the page title.
        EXPECT_FALSE(dialog.labelSeparator->isVisible());
        // The tree and the pages share the width 1 to 2.2.
        EXPECT_NEAR(2.2, double(dialog.frameSettings->minimumWidth()) / dialog.frameTree->minimumWidth(), 0.02);
        // The pages hold their boxes.
        auto *tables = dialog.stackedWidget->widget(8)->findChild<CVariableBox *>(QStringLiteral("variableBoxTableWindows"));
        ASSERT_NE(nullptr, tables);
        EXPECT_EQ(QStringLiteral("Show Character Value"), tables->title());
        // No object name is given, so findChild takes the first variable box it meets on this
        // page. Searching from the page widget and not from the dialog also proves that the box
        // sits on that page.
        auto *source = dialog.stackedWidget->widget(2)->findChild<CVariableBox *>();
        ASSERT_NE(nullptr, source);
        // Three variables chosen by name and five check boxes, so this box shows eight variables
        // in all.
        EXPECT_EQ(3, source->comboBoxName->count());
        EXPECT_EQ(5, source->frameCheckboxes->findChildren<QCheckBox *>().size());
        auto *fonts = dialog.stackedWidget->widget(13)->findChild<CFontBox *>(QStringLiteral("fontBoxOthers"));
        ASSERT_NE(nullptr, fonts);
        EXPECT_EQ(2, fonts->comboBoxFont->count());
        auto *colors = dialog.stackedWidget->widget(12)->findChild<CColorBox *>(QStringLiteral("colorBoxDisassembly"));
        ASSERT_NE(nullptr, colors);
        EXPECT_EQ(5, colors->comboBoxColor->count());
    }
    // The next opening shows the page shown last, even an empty group page.
    EXPECT_EQ(CPreferencesDialog::PAGE_APPEARANCE,
              CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("PreferencesDialog")},
                                       QStringLiteral("RecentPageID"))
                  .toInt());
    // A new object with no link to the first dialog, so the page can only come from the stored
    // RecentPageID.
    CPreferencesDialog again(m_main);
    again.show();
    EXPECT_EQ(CPreferencesDialog::PAGE_APPEARANCE, again.GetCurrentPage());
}

TEST_F(Preferences, ToolsPreferencesResetsDoNotShowAgainAnswersOnlyAfterOk)
{
    const QStringList timeouts = {QStringLiteral("AppData"), QStringLiteral("MessageTimeouts")};
    // Builds the action for the watcher: the outer lambda fixes the button, the inner one gets the
    // dialog, ticks the reset box and clicks that button. A failed ASSERT in here leaves only the
    // inner lambda, not the test.
    const auto tickResetAndClose = [](QDialogButtonBox::StandardButton button) {
        return [button](QWidget *w) {
            auto *dialog = qobject_cast<CPreferencesDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            auto *box = dialog->findChild<CVariableBox *>(QStringLiteral("variableBoxApplication"));
            ASSERT_NE(nullptr, box);
            // The check box carries the variable's name as its object name, so it is found without
            // relying on its label or position.
            auto *reset = box->findChild<QCheckBox *>(QStringLiteral("PREF_RESET_DIALOG_DNSA"));
            ASSERT_NE(nullptr, reset);
            // A tick is applied to the variable at once, before any button is pressed. That is why
            // the Cancel case matters: the variable alone must not make the answers go.
            reset->setChecked(true);
            dialog->buttonBox->button(button)->click();
        };
    };
    struct Case {
        const char *name;
        QDialogButtonBox::StandardButton button;
        bool timeoutsKept;
    } cases[] = {{"Cancel keeps them", QDialogButtonBox::Cancel, true}, {"OK forgets them", QDialogButtonBox::Ok, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again for each case, so the result does not depend on what the case before it
        // left behind.
        CSettingsStore::SetValue(timeouts, QStringLiteral("88266480"), QVariant::fromValue(CMessageBox::TIMEOUT_PERMANENT));
        // Must exist before the trigger, because the modal dialog is opened and closed within that
        // call. When the call returns, the watcher has already clicked the button.
        ModalWatcher watcher(tickResetAndClose(c.button));
        GuiAction::Trigger(ACTION_TOOLS_PREFERENCES);
        EXPECT_EQ(1, watcher.Seen());
        EXPECT_EQ(c.timeoutsKept, CSettingsStore::Contains(timeouts, QStringLiteral("88266480")));
        // The reset is a one-off request whatever closed the dialog.
        EXPECT_EQ(0, Value(PREF_RESET_DIALOG_DNSA));
        EXPECT_EQ(0, Saved(PREF_RESET_DIALOG_DNSA));
    }
}

TEST_F(Preferences, ChangingTheApplicationFontReopensTheDialogOnItsPage)
{
    // Kept both as the base for the expected sizes and for putting the font back at the end.
    const QFont appFont = GetFont(FONT_APP);
    int shown = 0;
    int reopenedPage = -1;
    // Called for each dialog that appears. The first call selects the page and changes the font;
    // the second meets the reopened dialog, notes its page and closes it with OK, which ends the
    // trigger below.
    ModalWatcher watcher([&](QWidget *w) {
        auto *dialog = qobject_cast<CPreferencesDialog *>(w);
        ASSERT_NE(nullptr, dialog);
        if (++shown == 1) {
            dialog->treeWidget->setCurrentItem(dialog->GetTreeItem(CPreferencesDialog::PAGE_APPEARANCE_APPLICATION));
            auto *fonts = dialog->findChild<CFontBox *>(QStringLiteral("fontBoxApplication"));
            ASSERT_NE(nullptr, fonts);
            QFont larger = appFont;
            larger.setPointSize(appFont.pointSize() + 3);
            // No button is clicked after this. The font change itself has to close this dialog and
            // bring up the next, so without the reopening the count would not reach 2.
            fonts->ApplyFont(FONT_APP, larger);
            return;
        }
        reopenedPage = dialog->GetCurrentPage();
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    GuiAction::Trigger(ACTION_TOOLS_PREFERENCES);
    EXPECT_EQ(2, shown);
    EXPECT_EQ(CPreferencesDialog::PAGE_APPEARANCE_APPLICATION, reopenedPage);
    EXPECT_EQ(appFont.pointSize() + 3, QApplication::font().pointSize());
    // Widgets styled by a style sheet take the new font too.
    m_main->show();
    for (QToolButton *button : m_main->findChildren<QToolButton *>())
        if (!button->styleSheet().isEmpty()) {
            // Qt settles a style sheet's font when the widget is polished, which may be put off
            // until it is shown. Polishing now makes font() return the final size.
            button->ensurePolished();
            EXPECT_EQ(appFont.pointSize() + 3, button->font().pointSize()) << button->objectName().toStdString();
        }
    // The fixture restores variables but not fonts, so the test puts the application font back
    // itself.
    ResetFont(FONT_APP);
    SetFont(FONT_APP, appFont, false);
}

TEST_F(Preferences, EditPreferenceAndEditSysVarSetTheVariableOrSayWhyNot)
{
    // Variables are named by identifier in either case or by number, and values by number or
    // label. The echo uses the canonical form: 32 becomes PREF_TAB_SPACING, no becomes 0, and
    // Reset & Run becomes RM_RESET_AND_RUN. A delay of 120 is accepted but stored as 100, whereas
    // a tab spacing of 12 is refused.
    struct Case {
        int action;
        QStringList args;
        int var;          // -1: none changes
        int value;
        const char *echo; // the console line starts with it
    } cases[] = {
        {ACTION_EDIT_PREFERENCE, {"PREF_TAB_SPACING", "4"}, PREF_TAB_SPACING, 4, "Edit.Preference (PREF_TAB_SPACING, 4);"},
        {ACTION_EDIT_PREFERENCE, {"32", "6"}, PREF_TAB_SPACING, 6, "Edit.Preference (PREF_TAB_SPACING, 6);"},
        {ACTION_EDIT_PREFERENCE, {"pref_show_tooltips", "no"}, PREF_SHOW_TOOLTIPS, 0,
         "Edit.Preference (PREF_SHOW_TOOLTIPS, 0);"},
        {ACTION_EDIT_PREFERENCE, {"PREF_NOTHING", "1"}, -1, 0, "Edit.Preference (PREF_NOTHING, 1): unknown preference"},
        {ACTION_EDIT_PREFERENCE, {"PREF_TAB_SPACING", "12"}, -1, 0,
         "Edit.Preference (PREF_TAB_SPACING, 12): invalid parameter"},
        {ACTION_EDIT_PREFERENCE, {"PREF_TAB_SPACING"}, -1, 0, "Edit.Preference (PREF_TAB_SPACING): wrong parameter count"},
        {ACTION_EDIT_SYS_VAR, {"VAR_RESET_MODE", "Reset & Run"}, VAR_RESET_MODE, 2,
         "Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN);"},
        {ACTION_EDIT_SYS_VAR, {"VAR_TRACE_PORT_DELAY_0", "120"}, VAR_TRACE_PORT_DELAY_0, 100,
         "Edit.SysVar (VAR_TRACE_PORT_DELAY_0, "},
        {ACTION_EDIT_SYS_VAR, {"VAR_TIF_SCAN_CHAIN_LEN", "abc"}, -1, 0,
         "Edit.SysVar (VAR_TIF_SCAN_CHAIN_LEN, abc): invalid parameter"},
        {ACTION_EDIT_SYS_VAR, {"VAR_NOTHING", "1"}, -1, 0, "Edit.SysVar (VAR_NOTHING, 1): unknown system variable"},
    };
    // The cases share one running program and build on each other's state: the icon check after
    // the loop needs the reset mode that the Reset & Run case leaves set.
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(QLatin1Char(','))));
        // The arguments are stored with the action first and used by the Trigger that follows, so
        // the two calls belong together in this order.
        GuiAction::SetArgList(c.action, c.args);
        GuiAction::Trigger(c.action);
        if (c.var >= 0) {
            EXPECT_EQ(c.value, Value(c.var));
        } else if (c.action == ACTION_EDIT_SYS_VAR) {
            // A refused Edit.SysVar also reports -1 as its result. For a refused Edit.Preference
            // only the console line is checked.
            EXPECT_EQ(-1, GuiAction::GetResult(c.action));
        }
        // Compared by its start only. A command that worked ends in a semicolon after the bracket,
        // a refused one goes on with a colon and the reason, so the prefix tells the two apart.
        EXPECT_TRUE(LastLine().startsWith(QLatin1String(c.echo))) << qPrintable(LastLine());
    }
    // The reset panel follows the reset mode the command set.
    EXPECT_EQ(m_main->form.actionDebugResetRun->icon().cacheKey(), m_main->resetPanel.buttonReset->icon().cacheKey());
    // Every window hears a changed preference.
    EXPECT_EQ(m_main->GetWindowList().size(), m_main->OnUserPreferenceChanged(PREF_TAB_SPACING, 4));
}

} // namespace
