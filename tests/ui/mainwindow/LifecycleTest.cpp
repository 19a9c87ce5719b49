// The main window's start-up decision, its close with the save question, its title, its error dialogs and the semihosting notices.
#include "tests/support/ModalWatcher.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/dialogs/WelcomeScreen.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/ProjectSession.h"
#include "ui/mainwindow/ProjectWizard.h"

#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace TestSupport;

namespace {

// Drives a real main window over a fresh engine through start-up, closing, title changes, error
// dialogs and semihosting notices, and checks what the user would see. A test first sets the
// interactive flag and the stored settings, then calls Start, because the start-up decision
// depends on both. Dialogs are answered by a ModalWatcher that has to exist before the call that
// opens them; its callback records what it saw and the test compares that afterwards. The project,
// the settings store, the system variables and the interactive flag are shared by the whole
// process, so the fixture and the loops reset them between runs.
const QStringList kMainWindowGroups = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};

// A main window as the program entry starts it, with a user to answer, over
// settings the test prepares first.
class Lifecycle : public ::testing::Test {
protected:
    // Prepares the shared state but builds no window: a test still has to write its settings
    // before Start makes the start-up decision.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CSettingsStore::Clear();
        CmdLineOptions = CMDLINE_OPTIONS();
        // Kept because a test can change this process-wide preference through the settings store;
        // TearDown puts the value back for the tests that follow.
        m_savedStartPref = *SysVars[PREF_START_WITH_MOST_RECENT_PROJ].Value;
        CMainWindow::SetInteractive(true);
    }
    void TearDown() override
    {
        // Has to come before the flag is cleared: Close restores the interactive flag it found, so
        // the opposite order could leave it on for the next test.
        Close();
        CMainWindow::SetInteractive(false);
        *SysVars[PREF_START_WITH_MOST_RECENT_PROJ].Value = m_savedStartPref;
        // A null handler gives Qt back its default message output, so a handler installed during
        // the test does not outlive it.
        qInstallMessageHandler(nullptr);
    }
    // Builds and shows the main window; the start-up decision runs.
    void Start()
    {
        // The engine comes first because the window is constructed on a reference to it; Close
        // takes the two down in the reverse order.
        m_engine = std::make_unique<CEngine>();
        m_main = new CMainWindow(*m_engine);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main));
        // The wait runs the event loop, so a wizard or welcome screen opened by the start-up is
        // answered in here. A watcher created after Start would be too late for it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_main->IsStartedUp(); }, 5000));
    }
    // Ends the window without questions.
    void Close()
    {
        // The flag is off during the close so that a modified project raises no save question
        // nobody would answer, then goes back to its former value for a loop that carries on with
        // its next case.
        const bool interactive = CMainWindow::IsInteractive();
        CMainWindow::SetInteractive(false);
        // The null check allows a second call: loops close the window after each case, and
        // TearDown calls Close again.
        if (m_main) {
            m_main->close();
            delete m_main;
            m_main = nullptr;
        }
        m_engine.reset();
        CMainWindow::SetInteractive(interactive);
    }
    // Writes a minimal project script with an empty load handler into the temporary directory and
    // returns its full path, the form in which the tests compare it with the project's path and
    // the title.
    QString WriteProject(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("void OnProjectLoad (void) {}\n");
        return path;
    }
    // Polls for up to five seconds, since opening a project can finish after the call that asked
    // for it. The path is compared too, because IsLoaded is already true for a new project without
    // a file.
    static bool WaitForProject(const QString &path)
    {
        return QTest::qWaitFor(
            [&] { return CProject::GetInstance()->IsLoaded() && CProject::GetInstance()->GetFilePath() == path; }, 5000);
    }
    QString Title() const { return m_main->windowTitle(); }

    // Deletes the directory and the project files in it when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_main = nullptr;
    int m_savedStartPref = 0;
};

TEST_F(Lifecycle, WithoutRecentProjectsANewProjectStartsAndTheWizardOpens)
{
    QString seen;
    ModalWatcher watcher([&](QWidget *w) {
        // The class name is recorded before the cast, so if another dialog comes up the failed
        // comparison prints which one it was.
        seen = QString::fromLatin1(w->metaObject()->className());
        if (auto *wizard = qobject_cast<CProjectWizard *>(w))
            wizard->buttonCancel->click();
    });
    Start();
    EXPECT_EQ(QStringLiteral("CProjectWizard"), seen);
    EXPECT_EQ(1, watcher.Seen()) << "no welcome screen";
    // Cancelling the wizard does not take the project away: it is loaded, but exists in memory
    // only and so has no path.
    EXPECT_TRUE(CProject::GetInstance()->IsLoaded());
    EXPECT_TRUE(CProject::GetInstance()->GetFilePath().isEmpty());
    // The new project is empty and unchanged until the user gives it settings.
    EXPECT_EQ(GetProductTitle(true, true) + QStringLiteral(" - New Project"), Title());
}

TEST_F(Lifecycle, RecentProjectsOpenTheLastOneOrLetTheWelcomeScreenChoose)
{
    const QString recent = WriteProject(QStringLiteral("recent.vdebug"));
    // With openLast 1 the recent file opens and no welcome screen appears. With 0 the screen
    // appears once: clicking buttonLoadRecent opens the file, while closing the screen leaves the
    // empty project.
    struct Case {
        const char *name;
        int openLast;
        const char *welcomeButton;   // null: the welcome screen is closed without a choice
        bool welcome;
        bool opens;
    } cases[] = {
        {"open-last preference", 1, nullptr, false, true},
        {"welcome screen: recent project", 0, "buttonLoadRecent", true, true},
        {"welcome screen closed", 0, nullptr, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because closing the previous case's window writes settings of its
        // own.
        CSettingsStore::Clear();
        CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("RecentProjects"), QStringList(recent));
        // Written to the store and not to the variable, so the cases pass only if the start-up
        // reads the stored preference.
        CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("Preferences"), QStringLiteral("Preferences")},
                                 QStringLiteral("PREF_START_WITH_MOST_RECENT_PROJ"), c.openLast);
        // The project outlives the window. Left open, the file from the first case would satisfy
        // WaitForProject in the second without anything having been opened.
        CProject::GetInstance()->Close();
        int welcomes = 0;
        ModalWatcher watcher([&](QWidget *w) {
            auto *screen = qobject_cast<CWelcomeScreen *>(w);
            if (!screen) {
                // Closed, so that the start-up goes on and the test ends.
                ADD_FAILURE() << "not the welcome screen: " << w->metaObject()->className();
                w->close();
                return;
            }
            ++welcomes;
            if (c.welcomeButton)
                screen->findChild<QPushButton *>(QLatin1String(c.welcomeButton))->click();
            else
                screen->close();
        });
        Start();
        EXPECT_EQ(c.welcome ? 1 : 0, welcomes);
        if (c.opens) {
            EXPECT_TRUE(WaitForProject(recent));
            EXPECT_EQ(GetProductTitle(true, true) + QStringLiteral(" - ") + recent, Title());
        } else {
            // No project command ran: the project stays the empty one.
            QTest::qWait(50);
            // An open still pending would leave the path empty for the moment, so the empty path
            // alone would not prove that nothing was started.
            EXPECT_FALSE(CProject::GetInstance()->IsOpenPending());
            EXPECT_TRUE(CProject::GetInstance()->GetFilePath().isEmpty());
        }
        Close();
    }
}

TEST_F(Lifecycle, AMainWindowWithoutAUserNeverAsksAtStartOrClose)
{
    CMainWindow::SetInteractive(false);
    // Closes whatever appears, so an unwanted dialog shows up as a count above 0 instead of
    // blocking the test.
    ModalWatcher watcher([](QWidget *w) { w->close(); });
    Start();
    // Even with no path and no script lines a created project counts as modified, which is the
    // state that would raise the save question for a user.
    m_main->ProjectSession()->CreateProject(QString(), {});
    ASSERT_TRUE(CProject::GetInstance()->IsModified());
    m_main->close();
    EXPECT_TRUE(m_main->IsClosing());
    EXPECT_EQ(0, watcher.Seen());
}

// What the user answers when the window closes over a modified project
// without a file, and what is left: a close never loses the changes unless
// the user said No.
TEST_F(Lifecycle, ClosingAModifiedProjectAsksAndNeverLosesTheChangesSilently)
{
    // Cancelling the save-as dialog after Yes counts as cancelling the close: the window stays
    // visible, the project stays modified and no file is written. Only a completed save or a No
    // lets the window go.
    struct Case {
        const char *name;
        QDialogButtonBox::StandardButton answer;
        const char *saveAs;   // null: the save-as dialog is cancelled
        bool closes;
        bool written;
    } cases[] = {
        {"Cancel", QDialogButtonBox::Cancel, nullptr, false, false},
        {"Yes, save-as cancelled", QDialogButtonBox::Yes, nullptr, false, false},
        {"Yes, saved", QDialogButtonBox::Yes, "p.vdebug", true, true},
        {"No", QDialogButtonBox::No, nullptr, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The "Yes, saved" case leaves this file behind; without the removal the "No" case after
        // it would find it and appear to have written it.
        QFile::remove(m_dir.filePath(QStringLiteral("p.vdebug")));
        // Off during the start so that no wizard or welcome screen appears, on again afterwards so
        // that the close does ask.
        CMainWindow::SetInteractive(false);
        Start();
        CMainWindow::SetInteractive(true);
        m_main->ProjectSession()->CreateProject(QString(), {QStringLiteral("Project.SetTargetIF (\"SWD\");")});
        ASSERT_TRUE(CProject::GetInstance()->IsModified());
        QStringList asked;
        ModalWatcher watcher([&](QWidget *w) {
            if (auto *box = qobject_cast<CMessageBox *>(w)) {
                asked << box->GetMessage();
                // Only the save question gets the case's answer; any other message box is
                // acknowledged with Ok so that the close can go on.
                const QDialogButtonBox::StandardButton button =
                    box->GetMessage().contains(QLatin1String("Save changes?")) ? c.answer : QDialogButtonBox::Ok;
                box->buttonBox->button(button)->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(w)) {
                asked << QStringLiteral("save as");
                if (c.saveAs) {
                    // Into the name field: selectFile leaves a field that has the
                    // focus as it is, and a busy machine gives it the focus first.
                    auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(nullptr, name);
                    name->setText(m_dir.filePath(QLatin1String(c.saveAs)));
                    // QFileDialog declares accept protected, so it is called through the public
                    // QDialog one; being virtual, it still runs the file dialog's version.
                    static_cast<QDialog *>(files)->accept();   // QFileDialog's own accept
                } else {
                    files->reject();
                }
            } else {
                w->close();
            }
        });
        m_main->close();
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_EQ(c.closes, m_main->IsClosing()) << qPrintable(asked.join(QLatin1Char('|')));
        EXPECT_EQ(!c.closes, m_main->isVisible());
        EXPECT_EQ(c.written, QFile::exists(m_dir.filePath(QStringLiteral("p.vdebug"))));
        if (!c.closes) {
            EXPECT_TRUE(CProject::GetInstance()->IsModified());
        }
        if (c.answer == QDialogButtonBox::Yes) {
            // The project has no file yet, so Yes cannot save directly and has to ask for a name
            // first.
            EXPECT_TRUE(asked.contains(QStringLiteral("save as"))) << qPrintable(asked.join(QLatin1Char('|')));
        }
        // In the cancelled cases the window is still open over a modified project; this ends it
        // without asking again.
        Close();
    }
}

// Follows one project from "*New Project" while unsaved to its full path without the star after
// the save.
TEST_F(Lifecycle, TitleNamesTheProjectAndMarksItModified)
{
    CMainWindow::SetInteractive(false);
    Start();
    const QString product = GetProductTitle(true, true);
    m_main->ProjectSession()->CreateProject(QString(), {});
    EXPECT_EQ(product + QStringLiteral(" - *New Project"), Title());
    const QString path = m_dir.filePath(QStringLiteral("titled.vdebug"));
    ASSERT_TRUE(m_main->ProjectSession()->SaveProject(path));
    // The modified mark goes with the save; the title follows the project's signal.
    EXPECT_EQ(product + QStringLiteral(" - ") + path, Title());
}

TEST_F(Lifecycle, NewProjectAsksToSaveTheModifiedOneFirst)
{
    CMainWindow::SetInteractive(false);
    Start();
    CMainWindow::SetInteractive(true);
    m_main->ProjectSession()->CreateProject(QString(), {QStringLiteral("Project.SetTargetIF (\"SWD\");")});
    // The script text serves as the project's identity here: unchanged text means the old project
    // was kept.
    const QString before = VScript::GetText();
    // Cancel keeps the project as it is; No replaces it by an empty one.
    for (const QDialogButtonBox::StandardButton answer : {QDialogButtonBox::Cancel, QDialogButtonBox::No}) {
        ModalWatcher watcher([answer](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            box->buttonBox->button(answer)->click();
        });
        GuiAction::Trigger(ACTION_FILE_NEW_PROJECT);
        EXPECT_EQ(1, watcher.Seen());
        // Both sides are true after Cancel, as the text still equals the snapshot, and both are
        // false after No, as the text has been replaced. Cancel has to run first, since No
        // discards the project the snapshot describes.
        EXPECT_EQ(answer == QDialogButtonBox::Cancel, VScript::GetText() == before);
    }
    EXPECT_FALSE(VScript::GetText().contains(QLatin1String("SWD")));
    EXPECT_TRUE(CProject::GetInstance()->IsLoaded());
}

TEST_F(Lifecycle, DownloadErrorDialogNamesTheProbeErrorByCode)
{
    CMainWindow::SetInteractive(false);
    Start();
    // The codes -1 to -4 have texts of their own. A code without one, here -9, still adds a row to
    // the list, with empty text.
    struct Case {
        int code;
        const char *message;
    } cases[] = {
        {-1, "Vexlo reports an unspecified error"},
        {-2, "error during compare phase"},
        {-3, "error during program/erase phase"},
        {-4, "error during verification phase"},
        {-9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QStringList texts;
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CWarningsDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            // The order of collection matters: title, text above, text below, then the list row,
            // matching texts[0] to texts[3] in the checks.
            texts << dialog->windowTitle() << dialog->labelAbove->text() << dialog->labelBelow->text();
            ASSERT_EQ(1, dialog->listBox->count());
            texts << dialog->listBox->item(0)->text();
            EXPECT_EQ(1, dialog->buttonBox->buttons().size());
            dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(1, m_main->ShowDownloadError(c.code));
        // Stops before the indexing below if the dialog never came up or the callback left early,
        // when the list would be shorter than four.
        ASSERT_EQ(4, texts.size());
        EXPECT_EQ(QStringLiteral("Unsuccessfull Data Download"), texts[0]);
        EXPECT_EQ(QStringLiteral("The data file was not downloaded correctly."), texts[1]);
        EXPECT_EQ(QStringLiteral("It is recommended to restart the debug session or to download\n"
                                 "the program file manually using command File.Download"),
                  texts[2]);
        EXPECT_EQ(QLatin1String(c.message), texts[3]);
    }
}

TEST_F(Lifecycle, ProjectErrorsDialogEditsTheFileAndStaysOpen)
{
    CMainWindow::SetInteractive(false);
    Start();
    const QString path = WriteProject(QStringLiteral("errors.vdebug"));
    CProject::GetInstance()->Open(path);
    ASSERT_TRUE(WaitForProject(path));
    QList<QUrl> opened;
    // Takes the place of the real opener, so the Open button records the URL and starts no editor.
    // The lambda refers to a local list and is held by the class, so it is removed again once the
    // dialog is done.
    CWarningsDialog::SetUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    bool stayedOpen = false;
    QStringList buttons;
    {
        // The inner block ends this watcher before the one that clicks Cancel is created, so only
        // one of them answers each dialog.
        ModalWatcher watcher([&](QWidget *w) {
            auto *dialog = qobject_cast<CWarningsDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            for (QAbstractButton *b : dialog->buttonBox->buttons())
                buttons << b->text();
            EXPECT_EQ(QStringLiteral("Project File Errors"), dialog->windowTitle());
            EXPECT_EQ(QStringLiteral("The project file contains errors:"), dialog->labelAbove->text());
            EXPECT_TRUE(dialog->buttonBox->button(QDialogButtonBox::Ignore)->isDefault());
            dialog->buttonBox->button(QDialogButtonBox::Open)->click();
            // Read right after the click on Open, before Ignore ends the dialog, to show that
            // editing the file does not close it.
            stayedOpen = dialog->isVisible();
            // A line of the list takes no selection.
            dialog->AddMessage(QStringLiteral("line"));
            EXPECT_FALSE(dialog->listBox->item(dialog->listBox->count() - 1)->flags() & Qt::ItemIsSelectable);
            dialog->buttonBox->button(QDialogButtonBox::Ignore)->click();
        });
        // Ignore answers 1, which tells the caller to go on in spite of the errors.
        EXPECT_EQ(1, m_main->ShowProjectFileErrors());
    }
    CWarningsDialog::SetUrlOpener(nullptr);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(QList<QUrl>({QUrl::fromLocalFile(path)}), opened);
    // The standard Open button carries the label "Edit", so it is found by its role above and by
    // its text here.
    EXPECT_TRUE(buttons.contains(QStringLiteral("Edit")));
    // Cancel answers 0.
    ModalWatcher cancel([](QWidget *w) {
        static_cast<CWarningsDialog *>(w)->buttonBox->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(0, m_main->ShowProjectFileErrors());
}

TEST_F(Lifecycle, SemihostingNoticesReachTheStatusBar)
{
    CMainWindow::SetInteractive(false);
    Start();
    CStatusBar *bar = CStatusBar::_GetSingleton();
    ASSERT_NE(nullptr, bar);
    // Each request of a target passes here: none is an error of its own.
    struct ErrorLines : ILogConsole {
        void Print(const QString &, quint32, int) override {}
        // Collects error lines only; ordinary output is dropped by Print, so the final check sees
        // nothing but errors.
        void PrintError(const QString &text) override { errors << text; }
        QStringList errors;
    } log;
    // The log keeps a pointer to this local object, so it has to be unset before the test returns.
    SetLogConsole(&log);
    // Waits GoogleTest sees: QTRY_COMPARE reports its failures to QtTest's
    // runner only, so outside it a text that never came passed silently.
    const auto shows = [bar](const QString &text) {
        // Polls the label for up to five seconds, since the text may appear after the call that
        // caused it.
        return QTest::qWaitFor([&] { return bar->ui.labelStatus->text() == text; }, 5000);
    };
    // The handlers are called directly, so no target is needed. Operation 0x04 is shown by its
    // name, SysWrite0.
    m_main->OnSemihostingOperationStarted(0x04, 0, 0);
    EXPECT_TRUE(shows(QStringLiteral("Processing Semihosting Request SysWrite0")))
        << bar->ui.labelStatus->text().toStdString();
    m_main->OnSemihostingOperationCompleted(0);
    EXPECT_TRUE(shows(QStringLiteral("Semihosting operation completed"))) << bar->ui.labelStatus->text().toStdString();
    m_main->OnSemihostingOperationCanceled();
    EXPECT_TRUE(shows(QStringLiteral("Semihosting operation canceled"))) << bar->ui.labelStatus->text().toStdString();
    // Flushed while the collector is still installed, so that error lines waiting in the log are
    // counted as well.
    LogFlush();
    SetLogConsole(nullptr);
    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join('\n').toStdString();
}

} // namespace
