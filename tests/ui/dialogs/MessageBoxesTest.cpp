// The fixed boxes with their exact texts, the third-button question and the "Clear?" confirmation.
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/Window.h"

#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "tests/support/ModalWatcher.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using TestSupport::ModalWatcher;

namespace {

using SB = QDialogButtonBox;

// What a box showed, read while it was up.
struct Seen {
    QString Title;
    QString Text;
    // Copies of a QPixmap share their cache key, so equal keys mean the same picture without
    // comparing pixels.
    qint64 IconKey = 0;  // cache key of the icon pixmap; 0 without icon
    SB::StandardButtons Buttons;
    QString CheckBox;    // empty when hidden
    QWidget *Parent = nullptr;
};

// Runs a box function, records what the box showed and answers with `button`
// (ticking the check box when `tick`). Returns the function's answer.
int AnswerBox(const std::function<int()> &ask, SB::StandardButton button, Seen *seen = nullptr, bool tick = false,
        bool *shown = nullptr)
{
    // Capturing by reference works because the callback runs inside ask(), while this function's
    // arguments are still alive.
    ModalWatcher watcher([&](QWidget *w) {
        auto *box = qobject_cast<CMessageBox *>(w);
        ASSERT_NE(nullptr, box);
        // Everything is copied out before the button is pressed, since the box may be gone once
        // the function returns. If no box comes up, seen keeps what it held before.
        if (seen) {
            seen->Title = box->windowTitle();
            seen->Text = box->labelMessage->text();
            seen->IconKey = box->labelIcon->isHidden() ? 0 : box->labelIcon->pixmap().cacheKey();
            seen->Buttons = box->buttonBox->standardButtons();
            seen->CheckBox = box->checkBoxDoNotShowAgain->isHidden() ? QString() : box->checkBoxDoNotShowAgain->text();
            seen->Parent = box->parentWidget();
        }
        // Set in both directions, so the outcome doesn't depend on the check box's initial state.
        box->checkBoxDoNotShowAgain->setChecked(tick);
        if (button == SB::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->buttonBox->button(button)->click();
    });
    const int answer = ask();
    // The answer alone can't tell a click from a remembered reply. Tests about remembering pass
    // shown to learn which one it was.
    if (shown)
        *shown = watcher.Seen() > 0;
    return answer;
}

qint64 IconKey(const char *name)
{
    // A null name gives 0, the value Seen holds for a hidden icon, so boxes with and without an
    // icon go through the same comparison. It relies on GetPixmap handing out the same shared
    // pixmap for the same name.
    return name ? GetPixmap(QString::fromLatin1(name)).cacheKey() : 0;
}

// Each test starts with no remembered answers and with check boxes switched on. An entry left from
// another test would keep a box from coming up.
class MessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettingsStore::Clear();
        SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 1, false);
    }
    void TearDown() override { CSettingsStore::Clear(); }
};

// Title of the boxes that have no heading of their own.
const char *const kProduct = "Tavix - The Vexlo Debugger";
const char *const kDnsa = "Do not show again";

} // namespace

TEST_F(MessageBoxesTest, FixedBoxesShowTheirExactTexts)
{
    // A null icon means that none is shown, a null checkBox that the check box is hidden. ask
    // takes a plain function as it is; functions with parameters are wrapped in a lambda that
    // supplies them.
    struct Case {
        const char *name;
        std::function<int()> ask;
        const char *title;
        QString text;
        const char *icon;
        SB::StandardButtons buttons;
        const char *checkBox;
    };
    const QList<Case> cases = {
        {"reset code profile", AskResetCodeProfile, "Reset Code Profile", "Reset Execution Counters and Profiling Data?", nullptr, SB::Yes | SB::No, kDnsa},
        {"instruction cache", ShowInstrCacheNotInitializedBox, "Instruction Cache not Initialized",
         "The Vexlo firmware reports that its instruction cache is not initialized.\n"
         "This is probably due to the fact that no program file was specified.\n\n"
         "An uninitialized cache will lead to inaccuarate instruction trace data.\n\n"
         "Please use command \"Debug.ReadIntoTraceCache\" to intialize the cache manually.",
         nullptr, SB::Ok, kDnsa},
        {"setting locked", [] { return ShowSettingLockedBox(QStringLiteral("Trace Port Width")); }, "Trace Port Width",
         "This setting cannot be edited while debugging", nullptr, SB::Ok, nullptr},
        {"reload program", AskReloadProgramFile, "Reload Program File",
         "The program file has been modified by another application.<br>Do you want to reload it?", nullptr, SB::Yes | SB::No, kDnsa},
        {"stop debugging", AskStopDebugging, "Stop Debugging", "Close this Session?", "control-power-red.png", SB::Yes | SB::No, nullptr},
        {"source changed", ShowSourceFileChangedBox, kProduct,
         "This source file has changed. It no longer matches the version of\n the file used to build the application beeing debugged.",
         nullptr, SB::Ok, nullptr},
        {"download after open", AskDownloadAfterOpen, kProduct, "Program file opened. Download to target?", nullptr, SB::Yes | SB::No, nullptr},
        {"connection lost", AskAbortOnConnectionLost, "Target Connection Lost", "Failed to read target status. Abort Debug Session?",
         "control-power-red.png", SB::Yes | SB::No, nullptr},
        {"save project", AskSaveProjectChanges, "Save Project Changes?", "The current project was modified. Save changes?",
         "document--pencil.png", SB::Yes | SB::No | SB::Cancel, nullptr},
        {"save document", [] { return AskSaveDocument(QStringLiteral("main.c")); }, "Save Document Changes?",
         "main.c is modified. Save changes?", "document--pencil.png", SB::Yes | SB::No | SB::Cancel, nullptr},
        {"save documents", [] { return AskSaveDocumentChanges({QStringLiteral("a.c"), QStringLiteral("b.h")}); }, "Save Document Changes?",
         "The following documents are modified:\n\na.c\nb.h\n\nSave all changes before closing?", nullptr, SB::Yes | SB::No | SB::Cancel, nullptr},
        {"trace settings", AskSaveTraceSettings, "Trace Settings Modified", "Do you want to save the configuration to the project?",
         "document--pencil.png", SB::Yes | SB::No, kDnsa},
        {"no background access", AskAutoRefreshWithoutBgAccess, "Background Memory Access Unavailable",
         "Auto Refresh will periodically read memory.\nThe target device does not support background memory access.\n"
         "Reading memory while the target is running affects the application performance.\n\nProceed and activate Auto-Refresh?",
         nullptr, SB::Yes | SB::No, nullptr},
        {"project save error", [] { return ShowProjectSaveErrorBox(QStringLiteral("file is read-only")); }, "Project Warning",
         "Project settings could not be saved: file is read-only", "document--exclamation.png", SB::Ok, nullptr},
        {"unknown break symbol", [] { return ShowUnknownBreakSymbolBox(QStringLiteral("main")); }, "Break at Symbol",
         "Symbol main is unknown. Program halts at first instruction.", nullptr, SB::Ok, kDnsa},
        {"core plugin missing", ShowCorePluginMissingBox, "Project Warning",
         "The core support plugin for the selected MCU could not be loaded.\nIn order to specify the plugin's file location manually, "
         "add command\n'Project.SetCorePlugin(filepath)' to the project file.\n\nDebug controls are disabled.",
         "exclamation.png", SB::Ok, kDnsa},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so a box that failed to appear can't pass on the values of the row
        // before.
        Seen seen;
        // The affirmative button of the row: Yes where there is one, otherwise Ok. Both are
        // reported as 1.
        const SB::StandardButton first = c.buttons.testFlag(SB::Yes) ? SB::Yes : SB::Ok;
        // Answered without the tick, so a box that offers to remember stores nothing here.
        EXPECT_EQ(1, AnswerBox(c.ask, first, &seen));
        EXPECT_EQ(QStringLiteral("   ") + QString::fromUtf8(c.title), seen.Title);
        // Compared character by character, line breaks included. For boxes with a check box the
        // text is also what the stored answer is found by, so rewording one makes users'
        // remembered answers for it void.
        EXPECT_EQ(c.text, seen.Text);
        EXPECT_EQ(IconKey(c.icon), seen.IconKey);
        EXPECT_EQ(c.buttons, seen.Buttons);
        // A null checkBox turns into a null string, which equals the empty one recorded for a
        // hidden check box.
        EXPECT_EQ(QString::fromUtf8(c.checkBox), seen.CheckBox);
    }
}

TEST_F(MessageBoxesTest, AnswersOfYesNoAndCancelBoxes)
{
    EXPECT_EQ(ANSWER_NO, AnswerBox(AskSaveProjectChanges, SB::No));
    EXPECT_EQ(ANSWER_CANCEL, AnswerBox(AskSaveProjectChanges, SB::Cancel));
    // Escape counts as Cancel, and the next line shows the same for a box whose one button is Ok.
    // Callers have to expect ANSWER_CANCEL even where no Cancel button is offered.
    EXPECT_EQ(ANSWER_CANCEL, AnswerBox(AskSaveProjectChanges, SB::NoButton));
    EXPECT_EQ(ANSWER_CANCEL, AnswerBox(ShowCorePluginMissingBox, SB::NoButton));
    EXPECT_EQ(ANSWER_NO, AnswerBox(AskStopDebugging, SB::No));
}

TEST_F(MessageBoxesTest, PermanentBoxesRememberTheAnswerPerText)
{
    // A ticked No to "clear?" must never clear later without asking.
    bool shown = false;
    EXPECT_EQ(ANSWER_NO, AnswerBox(AskResetCodeProfile, SB::No, nullptr, true));
    // The reply would press Yes, so ANSWER_NO can come only from the stored answer.
    EXPECT_EQ(ANSWER_NO, AnswerBox(AskResetCodeProfile, SB::Yes, nullptr, false, &shown));
    EXPECT_FALSE(shown);
    // Placeholders make their own entries.
    EXPECT_EQ(ANSWER_YES, AnswerBox([] { return ShowUnknownBreakSymbolBox(QStringLiteral("main")); }, SB::Ok, nullptr, true));
    AnswerBox([] { return ShowUnknownBreakSymbolBox(QStringLiteral("main")); }, SB::Ok, nullptr, false, &shown);
    EXPECT_FALSE(shown);
    // The symbol name is part of the message and so of its key: the answer kept for "main" doesn't
    // cover "start", and the box comes up again.
    AnswerBox([] { return ShowUnknownBreakSymbolBox(QStringLiteral("start")); }, SB::Ok, nullptr, false, &shown);
    EXPECT_TRUE(shown);
}

TEST_F(MessageBoxesTest, ThirdButtonRemembersYesAndNoIsNeverRemembered)
{
    Seen seen;
    {
        // This box is read by its own watcher because AnswerBox doesn't record button texts or
        // centring. The inner scope ends the watcher before AnswerBox sets up another.
        ModalWatcher reader([&](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            // The third button is registered under the RestoreDefaults role and given its own
            // label, so it is looked up by that role.
            QAbstractButton *always = box->buttonBox->button(SB::RestoreDefaults);
            ASSERT_NE(nullptr, always);
            EXPECT_EQ(QStringLiteral("    Yes and do not show again    "), always->text());
            // Centred in spite of having three buttons, whereas SetButtons with Yes, No and Cancel
            // leaves them uncentred.
            EXPECT_TRUE(box->buttonBox->centerButtons());
            // The third button takes over the part of the check box, so the two aren't offered
            // together.
            EXPECT_TRUE(box->checkBoxDoNotShowAgain->isHidden());
            EXPECT_EQ(GetPixmap(QStringLiteral("document--pencil.png")).cacheKey(), box->labelIcon->pixmap().cacheKey());
            box->buttonBox->button(SB::No)->click();
        });
        EXPECT_EQ(ANSWER_NO, AskEditDocument());
        // The checks above sit in the callback and would be skipped silently if no box came up.
        // The count proves that they ran once.
        ASSERT_EQ(1, reader.Seen());
    }

    bool shown = false;
    // The box has to come up although it was just answered with No.
    EXPECT_EQ(ANSWER_NO, AnswerBox(AskEditDocument, SB::No, nullptr, false, &shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(ANSWER_CANCEL, AnswerBox(AskEditDocument, SB::NoButton));
    // The box coming up here shows that neither the No nor the Escape before it was kept.
    EXPECT_EQ(ANSWER_YES, AnswerBox(AskEditDocument, SB::Yes, nullptr, false, &shown));
    EXPECT_TRUE(shown);
    // This button answers Yes and stores it. The next call would press No but gets ANSWER_YES
    // without a box.
    EXPECT_EQ(ANSWER_YES, AnswerBox(AskEditDocument, SB::RestoreDefaults));
    EXPECT_EQ(ANSWER_YES, AnswerBox(AskEditDocument, SB::No, nullptr, false, &shown));
    EXPECT_FALSE(shown);
    // The third button is offered even when check boxes are switched off.
    SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 0, false);
    // A different question with its own text, so the Yes remembered for AskEditDocument doesn't
    // answer it. The same click is stored even while check boxes are off, as the last call of this
    // test shows.
    AnswerBox(AskStartWithModifiedSources, SB::RestoreDefaults, &seen);
    EXPECT_TRUE(seen.Buttons.testFlag(SB::RestoreDefaults));
    EXPECT_EQ(QStringLiteral("   ") + QLatin1String(kProduct), seen.Title);
    EXPECT_EQ(QStringLiteral("Source files have been modified and might not match the files used to build the application.\nStart debugging?"),
              seen.Text);
    EXPECT_EQ(ANSWER_YES, AnswerBox(AskStartWithModifiedSources, SB::No, nullptr, false, &shown));
    EXPECT_FALSE(shown);
    SysVar::SetValue(&SysVars[PREF_DIALOG_SHOW_DNSA], 1, false);
}

namespace {
// A window that names what Clear All clears, as every debugger window does.
class PostfixWindow : public CWindow {
public:
    // Has no parent, so a search for the postfix that starts inside it ends at this window.
    PostfixWindow() : CWindow(nullptr, QStringLiteral("Postfix")) {}
    QString GetClearAllPostfix() override { return QStringLiteral("Breakpoints"); }
};
} // namespace

TEST_F(MessageBoxesTest, ClearConfirmationTexts)
{
    struct Case { const char *name; const char *action; const char *postfix; const char *text; };
    // The mnemonic is dropped, "All" becomes "all", and the postfix and "? " are added. The match
    // is case-sensitive but not bound to whole words: in the third row "ALL" stays while
    // "Allocations" becomes "allocations". An empty postfix adds no extra space.
    const Case cases[] = {
        {"window postfix", "Clear &All", "Breakpoints", "Clear all Breakpoints? "},
        {"no postfix", "Clear &All", "", "Clear all? "},
        {"only capital All changes", "Clear ALL Allocations", "", "Clear ALL allocations? "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QString::fromUtf8(c.text), GetClearConfirmationText(QString::fromUtf8(c.action), QString::fromUtf8(c.postfix)));
    }

    // Window, inner widget and action are declared from parent to child. Locals are destroyed in
    // reverse, so each child leaves its parent first; in the other order the parent would delete
    // an object on the stack.
    PostfixWindow window;
    QWidget inner(&window);
    // The action belongs to the inner widget and not to the window itself, so finding
    // "Breakpoints" means going up through the parents.
    QAction inWindow(QStringLiteral("Clear &All"), &inner);
    EXPECT_EQ(QStringLiteral("Breakpoints"), FindClearAllPostfix(&inWindow));
    Seen seen;
    EXPECT_EQ(ANSWER_YES, AnswerBox([&] { return AskClearConfirmation(&inWindow); }, SB::Yes, &seen));
    EXPECT_EQ(QStringLiteral("   Clear All"), seen.Title);
    EXPECT_EQ(QStringLiteral("Clear all Breakpoints? "), seen.Text);
    EXPECT_EQ(IconKey("broom.png"), seen.IconKey);
    EXPECT_EQ(QString::fromLatin1(kDnsa), seen.CheckBox);

    // Without a parent there is no window to ask, so the postfix is empty and the text falls back
    // to "Clear all? ".
    QAction loose(QStringLiteral("Clear &All"));
    EXPECT_TRUE(FindClearAllPostfix(&loose).isEmpty());
    AnswerBox([&] { return AskClearConfirmation(&loose); }, SB::No, &seen);
    EXPECT_EQ(QStringLiteral("Clear all? "), seen.Text);
    // A null action is allowed: the title becomes "Clear" and the text "Clear? ".
    AnswerBox([] { return AskClearConfirmation(nullptr); }, SB::No, &seen);
    EXPECT_EQ(QStringLiteral("   Clear"), seen.Title);
    EXPECT_EQ(QStringLiteral("Clear? "), seen.Text);
}

TEST_F(MessageBoxesTest, BoxesBelongToTheMainWindow)
{
    Seen seen;
    // No widget named "MainWindow" has been made in this test yet, and the box comes up without a
    // parent.
    AnswerBox(AskDownloadAfterOpen, SB::No, &seen);
    EXPECT_EQ(nullptr, seen.Parent);
    QWidget main;
    // The main window is recognised by its object name. It is looked up on each call, so the
    // second box finds a window that didn't exist for the first, even though it isn't shown.
    main.setObjectName(QStringLiteral("MainWindow"));
    AnswerBox(AskDownloadAfterOpen, SB::No, &seen);
    EXPECT_EQ(&main, seen.Parent);
}

