// The find and help commands of the main window: the find dialog preset by File.Find and Edit.Find, Find All into the docked results, the user manual.
#include "MainWindowFixture.h"

#include "ui/code/FindReplaceDialog.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/SourceWindow.h"
#include "ui/framework/DockWindow.h"

#include "foundation/AppEnvironment.h"
#include "foundation/FileFinder.h"
#include "script/GuiAction.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using TestSupport::MainWindowFixture;
using FindCommands = MainWindowFixture;

} // namespace

TEST_F(FindCommands, FindCommandsPresetTheDialog)
{
    Start();
    // The console's echo shows an answer and forgets it: here the answers
    // are read from the actions themselves.
    CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    struct Case {
        const char *name;
        int action;
        QStringList args;
        int lookInBefore;
        int lookInAfter;   // File.Find: all program sources; Edit.Find keeps the choice
        const char *error;
    };
    const Case kCases[] = {
        {"File.Find selects the program's sources", ACTION_FILE_FIND, {QStringLiteral("needle")}, 0, 2, ""},
        {"Edit.Find keeps open documents", ACTION_EDIT_FIND, {QStringLiteral("pin")}, 1, 1, ""},
        {"Edit.Find keeps the current document", ACTION_EDIT_FIND, {QStringLiteral("pin")}, 0, 0, ""},
        {"two texts are refused", ACTION_EDIT_FIND, {QStringLiteral("a"), QStringLiteral("b")}, 0, 0,
         "wrong parameter count"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        CFindReplaceDialog *dialog = CFindReplaceDialog::_GetSingleton();
        dialog->hide();
        dialog->SetLookIn(c.lookInBefore);
        GuiAction::SetArgList(c.action, c.args);
        const int rc = GuiAction::Trigger(c.action);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(QString::fromUtf8(c.error), GuiAction::GetError(c.action));
        if (*c.error)
            continue;
        EXPECT_EQ(m_main, dialog->parentWidget()) << "a child of the main window";
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(c.lookInAfter, dialog->GetLookIn());
        EXPECT_EQ(c.lookInAfter, dialog->GetLookInBox()->currentIndex());
        EXPECT_EQ(c.args.first(), dialog->GetFindWhatText());
        EXPECT_EQ(c.args.first(), dialog->GetFindWhatBox()->currentText());
    }
    CFindReplaceDialog::_GetSingleton()->hide();
}

// Find All lists into the docked results window; choosing a result opens
// the file in the source window at the match.
TEST_F(FindCommands, FindAllResultsLeadToTheSourceWindow)
{
    Start();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("util.c"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int a;\nstatic int needle_count;\n");
    }
    auto *results = qobject_cast<CFindResultsWindow *>(Tool(TOOL_WINDOW_FIND_RESULTS));
    ASSERT_TRUE(results);
    EXPECT_EQ(results, CFindResultsWindow::GetInstance());
    CFindReplaceDialog *dialog = CFindReplaceDialog::_GetSingleton();
    dialog->SetProjectFiles({path});
    dialog->SetLookIn(CFindReplaceDialog::LOOK_IN_PROJECT);
    dialog->SetFindWhatText(QStringLiteral("needle"));
    dialog->SetShowFilePaths(false);
    dialog->FindAll();
    dialog->WaitForFindAll();
    EXPECT_FALSE(dialog->isVisible()) << "Find All closes the dialog";
    ASSERT_TRUE(results->GetDock());
    EXPECT_TRUE(results->GetDock()->isVisible());
    EXPECT_EQ((QStringList{QStringLiteral("Find all 'needle', Current Project"),
                           QStringLiteral("  util.c(2): static int needle_count;"), QStringLiteral("Matching Lines: 1")}),
              results->GetText().split(QLatin1Char('\n')));
    results->SetCurrentLine(1);
    results->OnActionShowTriggered();
    CSourceWindow *source = CSourceWindow::GetInstance();
    ASSERT_TRUE(source);
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(source->GetActiveFile().FilePath).canonicalFilePath());
    EXPECT_EQ(QStringLiteral("needle"), source->GetTextEditor()->GetSelectedText());

    // File.Find without a text while the source window has the focus: the
    // selection, else the word under the cursor, searched in all sources.
    struct Case {
        const char *name;
        int line, col, len;
        const char *text;
    };
    const Case kCases[] = {
        {"selected text", 2, 11, 6, "needle"},
        {"word under the cursor", 1, 4, 0, "a"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        source->SelectTextIn(path, c.line, c.col, c.len);
        source->GetTextEditor()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return source->HasFocus(); }, 2000));
        dialog->SetLookIn(CFindReplaceDialog::LOOK_IN_CURRENT_DOCUMENT);
        GuiAction::SetArgList(ACTION_FILE_FIND, {});
        ASSERT_EQ(0, GuiAction::Trigger(ACTION_FILE_FIND));
        EXPECT_EQ(QString::fromUtf8(c.text), dialog->GetFindWhatText());
        EXPECT_EQ(int(CFindReplaceDialog::LOOK_IN_PROJECT), dialog->GetLookIn());
        dialog->hide();
    }
}

TEST_F(FindCommands, ManualAndCommandHelp)
{
    // An installation without the guide: an empty folder.
    QTemporaryDir bare;
    SetInstallDirForTest(bare.path());
    Start();
    CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    // No manual installed: the message names the file where it belongs.
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_HELP_MANUAL));
    EXPECT_EQ(QStringLiteral("file not found: ") + CFileFinder::ExpandMacros(QStringLiteral("$(DocDir)/"))
                  + QStringLiteral("Tavix_UserGuide.html"),
              GuiAction::GetError(ACTION_HELP_MANUAL));
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_HELP_MANUAL, QStringLiteral("x")));
    EXPECT_EQ(QStringLiteral("wrong parameter count"), GuiAction::GetError(ACTION_HELP_MANUAL));
    // The command help goes to the console, which comes to the front.
    CWindow *console = Tool(TOOL_WINDOW_CONSOLE);
    ASSERT_TRUE(console && console->GetDock());
    console->GetDock()->hide();
    EXPECT_EQ(0, GuiAction::Perform(ACTION_HELP_COMMANDS));
    EXPECT_TRUE(console->GetDock()->isVisible());
    EXPECT_TRUE(TestSupport::ConsoleLines().join(QLatin1Char('\n')).contains(QStringLiteral("Help.Manual")));
}

// F1 in the started program opens the user guide built beside it, and the
// guide's reference has a row for every command of the command table, with
// the command text of every named one.
TEST_F(FindCommands, F1OpensTheShippedUserGuideThatListsEveryCommand)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    Start();
    const QString guide = CFileFinder::GetInstance()->ResolveFilePath(QStringLiteral("Tavix_UserGuide.html"));
    ASSERT_TRUE(QFileInfo(guide).isFile()) << qPrintable(guide);
    EXPECT_EQ(QFileInfo(QStringLiteral(TAVIX_BUILD_DIR "/Doc/Tavix_UserGuide.html")).canonicalFilePath(),
              QFileInfo(guide).canonicalFilePath());

    m_main->activateWindow();
    QTest::keyClick(m_main, Qt::Key_F1);
    const QString console = TestSupport::ConsoleLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(console.contains(QLatin1String("Help.Manual"))) << "F1 ran the command:\n" << qPrintable(console);
    EXPECT_FALSE(console.contains(QLatin1String("file not found"))) << qPrintable(console);

    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QStringList missing;
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const GUI_ACTION &r = GuiAction::GetRecord(id);
        if (!html.contains(QStringLiteral("<tr id=\"%1\">").arg(r.ObjectName)))
            missing << r.ObjectName;
        const QString name = GuiAction::GetCommandName(id);
        if (!name.isEmpty() && !html.contains(QStringLiteral("<code>%1</code>").arg(name)))
            missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join(QLatin1String(", ")));
    for (const char *section : {"The first session", "Source window", "Projects", "Script functions"})
        EXPECT_TRUE(html.contains(QLatin1String(section))) << section;
}
