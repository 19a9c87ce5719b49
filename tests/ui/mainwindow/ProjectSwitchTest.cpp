// A user who opens one project after another, and a program whose sources moved: what each opening gives the windows.
#include "ShippedProject.h"

#include "foundation/FileFinder.h"
#include "script/Project.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/browsers/SourceFilesDataModel.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileFilterDialog.h"
#include "ui/trace/CodeProfileWindow.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <vector>
#include <QTreeView>

using namespace TestSupport;

namespace {

class ProjectSwitch : public ShippedProject {
protected:
    void TearDown() override
    {
        ShippedProject::TearDown();
        // The search paths a project adds stay with the resolver, which outlives the window.
        CFileFinder::GetInstance()->Reset();
    }
    // A project file of the user's, written into the test's folder.
    QString WriteProject(const QString &name, const QString &onProjectLoad)
    {
        const QString path = m_projectDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(QStringLiteral("void OnProjectLoad (void) {\n%1}\n").arg(onProjectLoad).toUtf8());
        return file.error() == QFile::NoError ? path : QString();
    }
    // The capture entries the terminal's context menu shows ticked, opened by
    // a right click into its text.
    static QStringList TickedCaptureEntries(CTerminalWindow *terminal)
    {
        QStringList ticked;
        PopupWatcher popup([&](QMenu *menu) {
            for (QAction *action : menu->actions())
                if (action->isCheckable() && action->isChecked() && action->text().startsWith(QStringLiteral("Capture")))
                    ticked << action->text().remove(QLatin1Char('&'));
            menu->close();
        });
        QPlainTextEdit *text = terminal->findChild<QPlainTextEdit *>();
        if (!text)
            return {QStringLiteral("no text field")};
        RightClick(text->viewport(), text->viewport()->rect().center());
        return ticked;
    }
    // Ctrl+O and the project chosen in the file dialog, as a user opens it;
    // returns once the project is open (and its program, if it names one).
    void OpenWithCtrlO(const QString &project, bool withProgram = true)
    {
        ModalWatcher answer([&](QWidget *w) {
            if (auto *files = qobject_cast<QFileDialog *>(w)) {
                files->selectFile(project);
                static_cast<QDialog *>(files)->accept();
            }
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] {
            return CProject::GetInstance()->GetFilePath() == project && !CProject::GetInstance()->IsOpenPending()
                   && (!withProgram || ElfApi::GetProgramFile() != nullptr);
        }, kSessionWaitMs)) << "the project " << project.toStdString() << " did not open";
        Reactivate();
        m_source = m_main->GetSourceWindow();
    }
    // The text the terminal shows once it shows `text` (or after the wait).
    QString TerminalShows(CTerminalWindow *terminal, const char *text)
    {
        (void)PumpUntil([&] { return terminal->GetText().contains(QLatin1String(text)); }, kSessionWaitMs);
        return terminal->GetText();
    }
};

} // namespace

// The code profile's filters belong to the project that set them: the next
// project's Show Filters lists none.
TEST_F(ProjectSwitch, TheNextProjectStartsWithoutTheCodeProfilesFilters)
{
    if (!QFileInfo::exists(SamplePath(QStringLiteral("demo.vdebug"))))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    OpenProject(QStringLiteral("demo.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Code Profile")}));
    auto *profile = qobject_cast<CCodeProfileWindow *>(m_main->GetToolWindow(TOOL_WINDOW_CODE_PROFILE));
    ASSERT_NE(nullptr, profile);
    TypeConsoleCommand(QStringLiteral("Profile.Exclude (\"Average\")"));
    const auto shownFilters = [&] {
        QString history;
        Reactivate();
        QWidget *viewport = profile->GetView()->viewport();
        EXPECT_TRUE(PumpUntil([&] { return !profile->IsEmpty(); }, kSessionWaitMs)) << "the profile lists no function";
        ModalWatcher dialog([&](QWidget *w) {
            if (auto *filters = qobject_cast<CCodeProfileFilterDialog *>(w)) {
                history = filters->GetHistoryBox()->toPlainText();
                filters->reject();
            }
        });
        PopupWatcher menu([](QMenu *m) {
            if (!ClickMenuEntry(m, QStringLiteral("Show Filters...")))
                m->close();
        });
        RightClick(viewport, QPoint(viewport->width() / 2, 8));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.Seen() > 0; }, 5000)) << "Show Filters did not open";
        return history;
    };
    EXPECT_TRUE(shownFilters().contains(QStringLiteral("Profile.Exclude"))) << "the filter of the first project is listed";

    const QString second = CopyOfProject(QStringLiteral("demo_rv32.vdebug"));
    ASSERT_FALSE(second.isEmpty());
    OpenWithCtrlO(second);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(QStringLiteral("No filter commands executed"), shownFilters());
}

// A project that switched SWO capture on is followed by one that does not:
// the terminal of the second shows what the program prints through
// semihosting, and nothing it sends out through SWO.
TEST_F(ProjectSwitch, TheNextProjectsTerminalCapturesOnlyTheChannelsItSwitchesOn)
{
    if (!QFileInfo::exists(SamplePath(QStringLiteral("terminal.vdebug"))))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    OpenProject(QStringLiteral("terminal.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Terminal")}));
    auto *terminal = CTerminalWindow::GetInstance();
    ASSERT_NE(nullptr, terminal);
    EXPECT_TRUE(TickedCaptureEntries(terminal).contains(QStringLiteral("Capture SWO")));
    // The shipped project switches SWO on: the greeting comes through it.
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    Press(Qt::Key_F5);
    EXPECT_TRUE(TerminalShows(terminal, "SWO: hello from the target\n").contains(QStringLiteral("SWO: hello")))
        << terminal->GetText().toStdString();
    Press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return !Dev().IsConnected(); }, kSessionWaitMs));

    const QString semihostingOnly = WriteProject(QStringLiteral("semihosting.vdebug"),
                                                 QStringLiteral("  Project.SetDevice (\"SIM-CM4\");\n"
                                                                "  Project.SetTargetIF (\"SWD\");\n"
                                                                "  Project.SetSemihosting (1);\n"
                                                                "  File.Open (\"terminal_cortexm_O0.elf\");\n"));
    ASSERT_FALSE(semihostingOnly.isEmpty());
    OpenWithCtrlO(semihostingOnly);
    ASSERT_FALSE(HasFatalFailure());
    // Its menu says so as soon as it is open, before any connection.
    const QStringList ticked = TickedCaptureEntries(terminal);
    EXPECT_FALSE(ticked.contains(QStringLiteral("Capture SWO"))) << ticked.join(QStringLiteral(", ")).toStdString();
    terminal->Clear();
    Press(Qt::Key_F5);
    ASSERT_TRUE(Halted());
    Press(Qt::Key_F5);
    // The program greets through SWO first, then through the mailbox: the
    // terminal reads SWO before the mailbox on each pass, so by the time the
    // mailbox's greeting shows, SWO's would have shown had it been read.
    EXPECT_TRUE(TerminalShows(terminal, "Semihosting: type a line\n").contains(QStringLiteral("Semihosting:")));
    const QString shown = TerminalShows(terminal, "MBX: hello from the target\n");
    ASSERT_TRUE(shown.contains(QStringLiteral("MBX: hello"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("SWO:"))) << shown.toStdString();
}

// A program whose sources are no longer where its debug information says:
// the project names the folder they moved to, the source window shows them
// from there and the source files window lists where they were found.
TEST_F(ProjectSwitch, SourcesFoundThroughTheProjectsSearchPathAreListedWhereTheyWereFound)
{
    const QString elf = SamplePath(QStringLiteral("demo_cortexm_O0.elf"));
    if (!QFileInfo::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    StartWithoutProject();
    ASSERT_FALSE(HasFatalFailure());
    // The program as it is after its source folder was renamed: the folder
    // its debug information names (renamed in place, same length) does not exist.
    const QString sourceDir = QStringLiteral(TAVIX_SOURCE_DIR "/samples/demo");
    const QString movedDir = QStringLiteral(TAVIX_SOURCE_DIR "/samples/gone");
    ASSERT_FALSE(QFileInfo::exists(movedDir));
    QFile in(elf);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const QByteArray from = sourceDir.toUtf8() + '/', to = movedDir.toUtf8() + '/';
    ASSERT_TRUE(bytes.contains(from)) << "the program names its source folder otherwise";
    bytes.replace(from, to);
    const QString moved = m_projectDir.filePath(QStringLiteral("moved.elf"));
    QFile out(moved);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(bytes.size(), out.write(bytes));
    out.close();
    const QString project = WriteProject(QStringLiteral("moved.vdebug"),
                                         QStringLiteral("  Project.SetDevice (\"SIM-CM4\");\n"
                                                        "  Project.AddSearchPath (\"%1\");\n"
                                                        "  File.Open (\"moved.elf\");\n").arg(sourceDir));
    ASSERT_FALSE(project.isEmpty());
    // Open before the project: the list is built before the source is found
    // and must learn the place from the search.
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Source Files")}));
    OpenWithCtrlO(project);
    ASSERT_FALSE(HasFatalFailure());
    const QString found = sourceDir + QStringLiteral("/demo.c");
    ASSERT_TRUE(PumpUntil([&] { return m_source->GetActiveFile().FilePath == found; }, kSessionWaitMs))
        << "the source window shows " << m_source->GetActiveFile().FilePath.toStdString();

    auto *files = qobject_cast<CSourceFilesWindow *>(m_main->GetToolWindow(TOOL_WINDOW_SOURCE_FILES));
    ASSERT_NE(nullptr, files);
    const QAbstractItemModel *model = files->GetView()->model();
    QString listed;
    ASSERT_TRUE(PumpUntil([&] {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, CSourceFilesDataModel::COL_FILE).data().toString() == QLatin1String("demo.c"))
                listed = model->index(r, CSourceFilesDataModel::COL_PATH).data().toString();
        return !listed.isEmpty();
    }, kSessionWaitMs)) << "demo.c is not listed";
    EXPECT_EQ(found, listed);
    // A click in the margin of the file found there is a breakpoint at the
    // line's code: the program names the line by the folder it came from.
    const int line = 62;
    const I64 lineAddr = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(movedDir + QStringLiteral("/demo.c")), line, 0));
    ASSERT_GT(lineAddr, 0);
    ClickMargin(line);
    std::vector<BP> list(DEVICE_NUM_BPS);
    EXPECT_TRUE(PumpUntil([&] {
        const int n = Dev().GetBreakpoints(list.data());
        return std::any_of(list.begin(), list.begin() + std::max(n, 0), [&](const BP &bp) { return bp.address == U32(lineAddr); });
    }, kSessionWaitMs)) << BreakpointsSeen(line);
}
