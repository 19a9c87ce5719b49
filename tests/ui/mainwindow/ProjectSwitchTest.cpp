// A user who opens one project after another, and a program whose sources moved: what each opening gives the windows.
#include "ShippedProject.h"
#include "TaskSavedContext.h"

#include "core/CallStack.h"
#include "core/Core.h"
#include "core/TaskContext.h"
#include "foundation/FileFinder.h"
#include "platform/vexlo/Vexlo.h"
#include "script/Project.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/data/browsers/SourceFilesDataModel.h"
#include "ui/data/browsers/SourceFilesWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileFilterDialog.h"
#include "ui/trace/CodeProfileWindow.h"

#include <QPlainTextEdit>
#include <QProcess>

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
    // F5 starts the session and F5 runs the task switcher until its tasks
    // have switched a while; Ctrl+F5 halts it. In the task window (opened
    // from the plugin's View submenu) a click chooses a task that waits;
    // once the Registers window (opened from the View menu, its CPU group
    // opened) shows every register the task saved, Shift+F5 ends the
    // session. What the window showed otherwise is the failure.
    void ChooseAWaitingTaskAndSeeItsRegisters(bool arm)
    {
        Press(Qt::Key_F5);
        ASSERT_TRUE(Halted());
        Press(Qt::Key_F5);
        ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && StatusText() == QLatin1String("CPU running..."); },
                              kSessionWaitMs));
        const CAddrRange ticks = ElfApi::GetAddrFromText(QStringLiteral("g_tickCount"));
        ASSERT_NE(0u, ticks.Start);
        ASSERT_TRUE(PumpUntil([&] { return ReadTarget(U32(ticks.Start)) >= 30; }, kSessionWaitMs));
        Press(Qt::Key_F5, Qt::ControlModifier);
        ASSERT_TRUE(Halted());

        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Tavix task switcher"), QStringLiteral("Tasks")}));
        auto *tasks = qobject_cast<CTaskWindow *>(m_main->GetPluginWindow(0));
        ASSERT_NE(nullptr, tasks);
        ASSERT_TRUE(PumpUntil([tasks] { return tasks->isVisible() && tasks->GetRowCount() == 4; }, kSessionWaitMs));
        ASSERT_GE(tasks->FindRunningTaskRow(), 0);
        const int chosen = WaitingTaskRow(tasks);
        ASSERT_GE(chosen, 0);
        const I32 id = tasks->GetCellText(chosen, 0).toInt();
        ASSERT_TRUE(ClickTaskRow(tasks, chosen));
        ASSERT_TRUE(PumpUntil([&] { return TaskContext::ShownTaskId() == id; }, kSessionWaitMs));

        ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Registers")}));
        auto *registers = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(TOOL_WINDOW_REGISTERS));
        ASSERT_TRUE(registers && registers->GetView());
        CTreeView *regView = registers->GetView();
        ASSERT_TRUE(PumpUntil([&] { return regView->model() && regView->model()->rowCount() > 0; }, kSessionWaitMs));
        const QModelIndex group = regView->model()->index(0, 0);
        if (!regView->isExpanded(group)) {
            QTest::mouseClick(regView->viewport(), Qt::LeftButton, {}, regView->visualRect(group).center());
            QTest::keyClick(regView, Qt::Key_Right);
        }
        const CAddrRange taskList = ElfApi::GetAddrFromText(QStringLiteral("g_taskList"));
        ASSERT_NE(0u, taskList.Start);
        std::vector<SavedTaskReg> saved
            = SavedTaskContext(ReadTarget, U32(taskList.Start), id, arm, Core::StaticCoreInfo().PCIndex);
        ASSERT_FALSE(saved.empty());
        // A Cortex-M task's SP shows in the row of the stack pointer of the
        // CPU's mode at the halt (PSP or MSP), not in R13's.
        std::erase_if(saved, [&](const SavedTaskReg &reg) { return arm && reg.coreIndex == Core::StaticCoreInfo().SPIndex; });
        // Hex digits in groups of four, a narrow space between them.
        const auto shown = [&](const SavedTaskReg &reg) {
            const QString text = CellText(registers, QRegularExpression(QStringLiteral("^%1\\b").arg(QLatin1String(reg.name))),
                                          QStringLiteral("Value"));
            QString digits;
            for (const QChar c : text)
                if (!c.isSpace())
                    digits += c;
            bool ok = false;
            const U64 value = digits.toULongLong(&ok, 16);
            return std::pair(text, ok && value == reg.value);
        };
        const bool allShown = PumpUntil([&] {
            return std::all_of(saved.cbegin(), saved.cend(), [&](const SavedTaskReg &reg) { return shown(reg).second; });
        }, kSessionWaitMs);
        for (const SavedTaskReg &reg : saved)
            EXPECT_TRUE(allShown || shown(reg).second)
                << reg.name << " of task " << id << " shows \"" << shown(reg).first.toStdString() << "\", saved 0x"
                << std::hex << reg.value;
        Press(Qt::Key_F5, Qt::ShiftModifier);
        ASSERT_TRUE(PumpUntil([&] { return !Dev().IsConnected(); }, kSessionWaitMs));
    }
    // A word of target memory, as a debugger reads it.
    static U32 ReadTarget(U32 addr)
    {
        U32 value = 0;
        return VEXLOARM_ReadMem(addr, 4, &value) == 0 ? value : 0;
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

// A user who debugs the RV32 task switcher opens the Cortex-M one, then goes
// back and forth through Recent Projects: in each session a waiting task
// chosen in the task window shows the registers it saved, whichever core the
// project before had.
TEST_F(ProjectSwitch, AChosenTaskShowsItsSavedRegistersWhicheverCoreTheProjectBeforeHad)
{
    for (const char *project : {"tasks_rv32.vdebug", "tasks.vdebug"})
        if (!QFileInfo::exists(SamplePath(QLatin1String(project))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    OpenProject(QStringLiteral("tasks_rv32.vdebug"));
    ASSERT_FALSE(HasFatalFailure());
    const QString rv32 = CProject::GetInstance()->GetFilePath();
    const QString cortexM = CopyOfProject(QStringLiteral("tasks.vdebug"));
    ASSERT_FALSE(cortexM.isEmpty());
    {
        SCOPED_TRACE("RV32, opened first");
        ChooseAWaitingTaskAndSeeItsRegisters(false);
    }
    ASSERT_FALSE(HasFatalFailure());
    OpenWithCtrlO(cortexM);
    ASSERT_FALSE(HasFatalFailure());
    {
        SCOPED_TRACE("Cortex-M after RV32");
        ChooseAWaitingTaskAndSeeItsRegisters(true);
    }
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &[project, arm] : {std::pair(rv32, false), std::pair(cortexM, true)}) {
        SCOPED_TRACE(project.toStdString());
        ASSERT_EQ(QString(), Menu({QStringLiteral("File"), QStringLiteral("Recent Projects"), project}));
        ASSERT_TRUE(PumpUntil([&] {
            return CProject::GetInstance()->GetFilePath() == project && !CProject::GetInstance()->IsOpenPending()
                   && ElfApi::GetProgramFile() != nullptr;
        }, kSessionWaitMs)) << "the project did not open";
        ChooseAWaitingTaskAndSeeItsRegisters(arm);
        ASSERT_FALSE(HasFatalFailure());
    }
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

// Two sources of one file name in two folders, both moved to new folders and
// each located by the user in the Source Files window (Enter on its row, the
// file chosen in the dialog): each opened from its function in the Functions
// window is its own file, and a click in its margin is a breakpoint at its
// own code, as addr2line names the address. By the file name alone the
// program would take the first of the two.
TEST_F(ProjectSwitch, TwoMovedSourcesOfOneNameEachKeepTheirOwnCodeOnceLocated)
{
    StartWithoutProject();
    ASSERT_FALSE(HasFatalFailure());
    QDir dir(m_projectDir.path());
    struct Source {
        const char *folder;
        const char *moved;
        const char *function;
    };
    const Source sources[] = {{"one", "oneMoved", "OneWork"}, {"two", "twoMoved", "TwoWork"}};
    // The same lines in both files: each function's code is on the same line numbers.
    for (const Source &src : sources) {
        ASSERT_TRUE(dir.mkpath(QLatin1String(src.folder)));
        QFile file(dir.filePath(QStringLiteral("%1/util.c").arg(QLatin1String(src.folder))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("int %1(int v)\n{\n    v = v * 3;\n    return v + %2;\n}\n")
                       .arg(QLatin1String(src.function), QLatin1String(src.folder[0] == 'o' ? "1" : "2"))
                       .toUtf8());
    }
    {
        QFile file(dir.filePath(QStringLiteral("main.c")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("int OneWork(int v);\nint TwoWork(int v);\nvolatile int g_sum;\n"
                   "int main(void)\n{\n    for (;;)\n        g_sum += OneWork(g_sum) + TwoWork(g_sum);\n}\n");
    }
    const QString elf = dir.filePath(QStringLiteral("twice.elf"));
    QProcess gcc;
    gcc.setWorkingDirectory(dir.path());
    gcc.start(QStringLiteral("arm-none-eabi-gcc"),
              {QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-mcpu=cortex-m4"), QStringLiteral("-mthumb"),
               QStringLiteral("-nostdlib"), QStringLiteral("-Wl,-e,main"), QStringLiteral("-o"), elf,
               QStringLiteral("main.c"), QStringLiteral("one/util.c"), QStringLiteral("two/util.c")});
    if (!gcc.waitForFinished(60000) || gcc.exitStatus() != QProcess::NormalExit)
        TAVIX_SKIP_MISSING() << "arm-none-eabi-gcc is not installed";
    ASSERT_EQ(0, gcc.exitCode()) << gcc.readAllStandardError().toStdString();
    for (const Source &src : sources)
        ASSERT_TRUE(dir.rename(QLatin1String(src.folder), QLatin1String(src.moved)));
    const QString project = WriteProject(QStringLiteral("twice.vdebug"),
                                         QStringLiteral("  Project.SetDevice (\"SIM-CM4\");\n  File.Open (\"twice.elf\");\n"));
    ASSERT_FALSE(project.isEmpty());
    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Source Files")}));
    OpenWithCtrlO(project);
    ASSERT_FALSE(HasFatalFailure());

    auto *files = qobject_cast<CSourceFilesWindow *>(m_main->GetToolWindow(TOOL_WINDOW_SOURCE_FILES));
    ASSERT_NE(nullptr, files);
    QTreeView *filesView = files->GetView();
    const QAbstractItemModel *model = filesView->model();
    const auto rowOf = [&](const QString &tail) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, CSourceFilesDataModel::COL_PATH).data().toString().endsWith(tail))
                return model->index(r, CSourceFilesDataModel::COL_FILE);
        return QModelIndex();
    };
    for (const Source &src : sources) {
        SCOPED_TRACE(src.folder);
        const QString movedPath = dir.filePath(QStringLiteral("%1/util.c").arg(QLatin1String(src.moved)));
        QModelIndex row;
        ASSERT_TRUE(PumpUntil([&] { return (row = rowOf(QStringLiteral("/%1/util.c").arg(QLatin1String(src.folder)))).isValid(); },
                              kSessionWaitMs))
            << "no row for " << src.folder << "/util.c";
        filesView->scrollTo(row);
        QTest::mouseClick(filesView->viewport(), Qt::LeftButton, {}, filesView->visualRect(row).center());
        ASSERT_EQ(row, filesView->currentIndex());
        ModalWatcher locate([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                TypeIntoFileDialog(dialog, movedPath);
        });
        QTest::keyClick(filesView, Qt::Key_Return);
        EXPECT_EQ(1, locate.Seen()) << "no Locate File dialog";
        EXPECT_TRUE(PumpUntil([&] { return rowOf(QStringLiteral("/%1/util.c").arg(QLatin1String(src.moved))).isValid(); },
                              kSessionWaitMs))
            << "the row does not show where the file was found";
    }

    ASSERT_EQ(QString(), Menu({QStringLiteral("View"), QStringLiteral("Functions")}));
    auto *functions = qobject_cast<CFunctionsWindow *>(m_main->GetToolWindow(TOOL_WINDOW_FUNCTIONS));
    ASSERT_NE(nullptr, functions);
    QTreeView *functionsView = functions->GetView();
    for (const Source &src : sources) {
        SCOPED_TRACE(src.function);
        const QString movedPath = dir.filePath(QStringLiteral("%1/util.c").arg(QLatin1String(src.moved)));
        QModelIndex row;
        ASSERT_TRUE(PumpUntil([&] {
            const QAbstractItemModel *m = functionsView->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, 0).data().toString() == QLatin1String(src.function))
                    row = m->index(r, 0);
            return row.isValid();
        }, kSessionWaitMs)) << "the Functions window does not list " << src.function;
        functionsView->scrollTo(row);
        // A double click: the first click selects the function, the second opens its source.
        const QPoint at = functionsView->visualRect(row).center();
        QTest::mouseClick(functionsView->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(functionsView->viewport(), Qt::LeftButton, {}, at);
        // The window names the file first; the margin clicked is the editor's once it holds the file.
        ASSERT_TRUE(PumpUntil([&] { return m_source->GetActiveFile().FilePath == movedPath && Editor()->GetPath() == movedPath; },
                              kSessionWaitMs))
            << "the source window shows " << m_source->GetActiveFile().FilePath.toStdString() << ", its editor "
            << Editor()->GetPath().toStdString();

        // A click in the margin of the line "return v + ...;" sets a breakpoint at that line's code.
        const int line = 4;
        std::vector<BP> before(DEVICE_NUM_BPS);
        const int known = std::max(0, Dev().GetBreakpoints(before.data()));
        ClickMargin(line);
        std::vector<BP> list(DEVICE_NUM_BPS);
        U32 added = 0;
        ASSERT_TRUE(PumpUntil([&] {
            const int n = Dev().GetBreakpoints(list.data());
            for (int i = 0; i < n; ++i)
                if (std::none_of(before.begin(), before.begin() + known, [&](const BP &bp) { return bp.address == list[size_t(i)].address; }))
                    added = list[size_t(i)].address;
            return added != 0;
        }, kSessionWaitMs)) << BreakpointsSeen(line);
        QProcess addr2line;
        addr2line.start(QStringLiteral("arm-none-eabi-addr2line"),
                        {QStringLiteral("-e"), elf, QStringLiteral("0x%1").arg(added, 0, 16)});
        if (!addr2line.waitForFinished(20000) || addr2line.exitStatus() != QProcess::NormalExit)
            TAVIX_SKIP_MISSING() << "arm-none-eabi-addr2line is not installed";
        const QString where = QString::fromUtf8(addr2line.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(where.endsWith(QStringLiteral("/%1/util.c:%2").arg(QLatin1String(src.folder)).arg(line)))
            << "the breakpoint at 0x" << std::hex << added << " is at " << where.toStdString();
        // A second click takes it away: the next file starts without it.
        ClickMargin(line);
        EXPECT_TRUE(PumpUntil([&] {
            const int n = Dev().GetBreakpoints(list.data());
            return std::none_of(list.begin(), list.begin() + std::max(n, 0), [&](const BP &bp) { return bp.address == added; });
        }, kSessionWaitMs)) << BreakpointsSeen(line);
    }
}
