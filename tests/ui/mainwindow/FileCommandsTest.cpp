// The file commands, the recent projects and programs, and program files of every kind opened in the main window.
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/WindowTestHost.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"
#include "ui/code/SourceWindow.h"
#include "ui/data/memory/GenericMemoryDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/mainwindow/FileCommands.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

const QString kDemoElf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
const QString kDemoElfO2 = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O2.elf");

// What the Open and Load file dialogs answer in these tests; empty: cancelled.
QString g_dialogAnswer;
QString g_dialogCaption;
QString AnswerFileDialog(QWidget *, const QString &caption, const QString &, const QString &)
{
    g_dialogCaption = caption;
    return g_dialogAnswer;
}

// Converts the ELF file with objcopy into another format; false when the tool is missing.
bool ObjCopy(const QString &elf, const QString &format, const QString &out)
{
    QProcess p;
    p.start(QStringLiteral("arm-none-eabi-objcopy"), {QStringLiteral("-O"), format, elf, out});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The bytes of the core layer's program image from its lowest address to its end, gaps as 0.
QByteArray ImageBytes()
{
    const Core::IMAGE_BOUNDS bounds = Core::GetImageBounds();
    QByteArray bytes(int(bounds.endAddr - bounds.lowAddr), '\0');
    for (int i = 0; i < Core::GetImageSegmentCount(); ++i) {
        const Core::IMAGE_SEGMENT *seg = Core::GetImageSegment(i);
        memcpy(bytes.data() + (seg->addr - bounds.lowAddr), seg->data, seg->size);
    }
    return bytes;
}

class FileCommands : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        CFileCommands::SetFileDialog(&AnswerFileDialog);
        g_dialogAnswer.clear();
        g_dialogCaption.clear();
        ASSERT_TRUE(m_dir.isValid());
        Start();
        // The console's echo shows an answer and forgets it: the answers are read from the actions.
        CConsoleWindow::_GetSingleton()->RemoveCommandListener(m_main);
    }
    void TearDown() override
    {
        CFileCommands::SetFileDialog(nullptr);
        MainWindowFixture::TearDown();
    }
    QString Path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    // Runs the command as the console does, leaving its arguments, message
    // and result on the action to be read: 0, or -1 when refused.
    static int Run(int id, const QStringList &args = {})
    {
        GuiAction::SetArgList(id, args);
        return GuiAction::Trigger(id);
    }
    // A copy of a sample program under the name; false (after a skip or failure) when not built.
    bool CopySample(const QString &sample, const QString &name)
    {
        if (!QFile::exists(sample)) {
            ADD_FAILURE_OR_SKIP();
            return false;
        }
        QFile::remove(Path(name));
        return QFile::copy(sample, Path(name));
    }
    void ADD_FAILURE_OR_SKIP()
    {
        if (ToolsRequired())
            ADD_FAILURE() << "sample firmware not built";
        else
            m_skipped = true;
    }
    // A project file that opens the program named in it; waits until it has opened.
    QString WriteProject(const QString &name, const QStringList &commands = {})
    {
        const QString path = Path(name);
        EXPECT_TRUE(WriteTextFile(path, VScript::CreateProjectText(commands), true));
        return path;
    }
    void OpenProject(const QString &path)
    {
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, path));
        ASSERT_TRUE(opened.wait(5000)) << path.toStdString();
    }
    QStringList MenuPaths(QMenu *menu) const
    {
        QStringList paths;
        for (QAction *action : menu->actions()) {
            EXPECT_EQ(action->text(), action->data().toString());
            paths << action->data().toString();
        }
        return paths;
    }

    QTemporaryDir m_dir;
    bool m_skipped = false;
};

// The update rule of both lists, against the menus too: the newest first, no
// entry twice, a renamed project in place, gone files and foreign kinds out.
TEST_F(FileCommands, RecentListsKeepTheNewestExistingFilesOfTheirKind)
{
    QStringList projects;
    for (int i = 0; i < 5; ++i)
        projects << WriteProject(QStringLiteral("p%1.vdebug").arg(i));
    for (const QString &path : projects)
        m_main->UpdateRecentProjects(QString(), path);
    const QStringList newestFour = {projects[4], projects[3], projects[2], projects[1]};
    EXPECT_EQ(newestFour, m_main->GetRecentProjects());
    EXPECT_EQ(newestFour, MenuPaths(m_main->form.menuFileRecentProjects));

    // Opened again: to the front, nothing dropped.
    m_main->UpdateRecentProjects(QString(), projects[2]);
    EXPECT_EQ(QStringList({projects[2], projects[4], projects[3], projects[1]}), m_main->GetRecentProjects());

    // Saved under a new name: in place of the old entry, then to the front; the list does not grow.
    const QString renamed = WriteProject(QStringLiteral("renamed.vdebug"));
    m_main->UpdateRecentProjects(projects[3], renamed);
    EXPECT_EQ(QStringList({renamed, projects[2], projects[4], projects[1]}), m_main->GetRecentProjects());

    // A path that is part of another path renames only its own entry.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("sub") + m_dir.path()));
    const QString nested = WriteProject(QStringLiteral("sub") + projects[4]);
    m_main->UpdateRecentProjects(QString(), nested);
    const QString other = WriteProject(QStringLiteral("other.vdebug"));
    m_main->UpdateRecentProjects(projects[4], other);
    EXPECT_TRUE(m_main->GetRecentProjects().contains(nested)) << m_main->GetRecentProjects().join(' ').toStdString();
    EXPECT_FALSE(m_main->GetRecentProjects().contains(projects[4]));

    // A deleted file falls out at the next update.
    ASSERT_TRUE(QFile::remove(projects[2]));
    m_main->UpdateRecentProjects(QString(), projects[1]);
    EXPECT_FALSE(m_main->GetRecentProjects().contains(projects[2]));

    // Programs: ten at most, extensions compared lower-case, other kinds refused.
    QStringList programs;
    for (int i = 0; i < 11; ++i) {
        const QString path = Path(QStringLiteral("fw%1.%2").arg(i).arg(i == 10 ? QStringLiteral("HEX") : QStringLiteral("elf")));
        ASSERT_TRUE(WriteTextFile(path, QStringLiteral("x"), false));
        programs << path;
        m_main->UpdateRecentPrograms(QString(), path);
    }
    ASSERT_EQ(CMainWindow::MAX_RECENT_PROGRAMS, m_main->GetRecentPrograms().size());
    EXPECT_EQ(programs[10], m_main->GetRecentPrograms().first()) << "upper-case extension kept";
    EXPECT_FALSE(m_main->GetRecentPrograms().contains(programs[0]));
    const QString text = Path(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteTextFile(text, QStringLiteral("x"), false));
    m_main->UpdateRecentPrograms(QString(), text);
    EXPECT_FALSE(m_main->GetRecentPrograms().contains(text));
    EXPECT_EQ(MenuPaths(m_main->form.menuFileRecentPrograms), m_main->GetRecentPrograms());
}

// The lists outlive the program; what was deleted meanwhile is gone at the next start.
TEST_F(FileCommands, RecentListsSurviveARestartWithoutTheirDeletedFiles)
{
    const QString kept = WriteProject(QStringLiteral("kept.vdebug"));
    const QString gone = WriteProject(QStringLiteral("gone.vdebug"));
    m_main->UpdateRecentProjects(QString(), kept);
    m_main->UpdateRecentProjects(QString(), gone);
    const QString program = Path(QStringLiteral("fw.hex"));
    ASSERT_TRUE(WriteTextFile(program, QStringLiteral(":00000001FF\n"), false));
    m_main->UpdateRecentPrograms(QString(), program);

    m_main->close();
    delete m_main;
    m_main = nullptr;
    ASSERT_TRUE(QFile::remove(gone));
    m_engine = std::make_unique<CEngine>();
    m_main = new CMainWindow(*m_engine);
    EXPECT_EQ(QStringList({kept}), m_main->GetRecentProjects());
    EXPECT_EQ(QStringList({program}), m_main->GetRecentPrograms());
    EXPECT_EQ(QStringList({kept}), MenuPaths(m_main->form.menuFileRecentProjects));
}

// Open by argument, by dialog and from the recent lists; what each refusal says.
TEST_F(FileCommands, OpenFindsTheFileAndOpensItByItsKind)
{
    if (!CopySample(kDemoElf, QStringLiteral("fw.elf")) || m_skipped)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    // A directory, a missing file: no file to open.
    for (const QString &bad : {m_dir.path(), Path(QStringLiteral("missing.elf"))}) {
        EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_FILE_OPEN, bad));
        EXPECT_EQ(QStringLiteral("file not found"), GuiAction::GetError(ACTION_FILE_OPEN));
    }

    // A program: the database, the project's program, the recent list.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, Path(QStringLiteral("fw.elf"))));
    EXPECT_NE(nullptr, ElfApi::GetProgramFile());
    EXPECT_EQ(Path(QStringLiteral("fw.elf")), CProject::GetInstance()->GetDataFilePath());
    EXPECT_EQ(Path(QStringLiteral("fw.elf")), m_main->GetRecentPrograms().value(0));
    EXPECT_TRUE(ConsoleLines().join('\n').contains(QLatin1String("File.Open: completed in ")));

    ASSERT_TRUE(QFile::copy(kDemoElfO2, Path(QStringLiteral("fw2.elf"))));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, Path(QStringLiteral("fw2.elf"))));

    // A source file and a file of no known kind become documents; a file
    // without an extension is a program.
    const QString source = Path(QStringLiteral("my file.c"));
    const QString notes = Path(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteTextFile(source, QStringLiteral("int x;\n"), false));
    ASSERT_TRUE(WriteTextFile(notes, QStringLiteral("text\n"), false));
    CSourceWindow *window = m_main->GetSourceWindow();
    ASSERT_NE(nullptr, window);
    for (const QString &doc : {source, notes}) {
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, doc));
        EXPECT_TRUE(window->IsOpen(doc)) << doc.toStdString();
    }
    ASSERT_TRUE(QFile::copy(kDemoElfO2, Path(QStringLiteral("firmware"))));
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, Path(QStringLiteral("firmware"))));
    EXPECT_EQ(Path(QStringLiteral("firmware")), CProject::GetInstance()->GetDataFilePath());

    // The dialog: cancelled leaves no trace; a choice becomes the argument.
    g_dialogAnswer.clear();
    EXPECT_EQ(0, Run(ACTION_FILE_OPEN));
    EXPECT_EQ(QStringLiteral("Open File"), g_dialogCaption);
    EXPECT_TRUE(GuiAction::IsWithdrawn(ACTION_FILE_OPEN));
    g_dialogAnswer = Path(QStringLiteral("fw.elf"));
    EXPECT_EQ(0, Run(ACTION_FILE_OPEN));
    EXPECT_EQ(QStringList({Path(QStringLiteral("fw.elf"))}), GuiAction::GetArgs(ACTION_FILE_OPEN));
    // A relative name found by the resolver becomes the full path.
    GuiAction::SetArgs(ACTION_PROJECT_ADD_FILE_ALIAS, QStringLiteral("alias.elf"), Path(QStringLiteral("fw2.elf")));
    ASSERT_EQ(0, GuiAction::Trigger(ACTION_PROJECT_ADD_FILE_ALIAS));
    EXPECT_EQ(0, Run(ACTION_FILE_OPEN, {QStringLiteral("alias.elf")}));
    EXPECT_EQ(QStringList({Path(QStringLiteral("fw2.elf"))}), GuiAction::GetArgs(ACTION_FILE_OPEN));
    EXPECT_EQ(m_dir.path(), m_main->GetDefaultDirOpen());

    // Recent programs by index: 0 the newest; past the end nothing, silently.
    const QStringList recent = m_main->GetRecentPrograms();
    ASSERT_GE(recent.size(), 2);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN_RECENT, QStringLiteral("1")));
    EXPECT_EQ(recent[1], CProject::GetInstance()->GetDataFilePath());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN_RECENT, QStringLiteral("10")));
    EXPECT_TRUE(GuiAction::GetError(ACTION_FILE_OPEN_RECENT).isEmpty());
    EXPECT_EQ(recent[1], CProject::GetInstance()->GetDataFilePath());
    // A menu entry opens its own path.
    m_main->form.menuFileRecentPrograms->actions().value(1)->trigger();
    EXPECT_EQ(m_main->GetRecentPrograms().value(0), CProject::GetInstance()->GetDataFilePath());
}

// Raw binary, Intel HEX and S-record files become the program image; a binary
// needs its load address and is not opened when the user gives none.
TEST_F(FileCommands, LoadAndOpenPutOtherFileKindsIntoTheProgramImage)
{
    if (!CopySample(kDemoElf, QStringLiteral("fw.elf")) || m_skipped)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    const QString elf = Path(QStringLiteral("fw.elf"));
    const QString bin = Path(QStringLiteral("fw.bin"));
    const QString hex = Path(QStringLiteral("fw.hex"));
    const QString srec = Path(QStringLiteral("fw.srec"));
    if (!ObjCopy(elf, QStringLiteral("binary"), bin) || !ObjCopy(elf, QStringLiteral("ihex"), hex)
        || !ObjCopy(elf, QStringLiteral("srec"), srec))
        TAVIX_SKIP_MISSING() << "arm-none-eabi-objcopy is not installed";
    const QByteArray flat = ReadFileBytes(bin);
    ASSERT_FALSE(flat.isEmpty());

    for (const QString &path : {hex, srec}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(0, Run(ACTION_FILE_LOAD, {path})) << GuiAction::GetError(ACTION_FILE_LOAD).toStdString();
        EXPECT_EQ(nullptr, ElfApi::GetProgramFile());
        EXPECT_EQ(0x08000000u, Core::GetImageBounds().lowAddr);
        EXPECT_EQ(flat, ImageBytes());
        EXPECT_EQ(QStringList({path}), GuiAction::GetArgs(ACTION_FILE_LOAD));
    }

    // A file with nothing to load fails, and the program before it stays:
    // larger than the address space (sparse, never read), a corrupt record.
    const QString huge = Path(QStringLiteral("huge.bin"));
    const QString corrupt = Path(QStringLiteral("corrupt.hex"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(5) << 30));
    }
    ASSERT_TRUE(WriteFileBytes(corrupt, ":ZZ not a record\n"));
    for (const QStringList &args : {QStringList{huge, QStringLiteral("0x08000000")}, QStringList{corrupt, QString()}}) {
        SCOPED_TRACE(args.first().toStdString());
        EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_FILE_LOAD, args[0], args[1]));
        EXPECT_FALSE(GuiAction::GetError(ACTION_FILE_LOAD).isEmpty());
        EXPECT_EQ(srec, CProject::GetInstance()->GetDataFilePath());
        EXPECT_EQ(flat, ImageBytes());
    }
    QFile::remove(huge);

    // A binary without an address is refused; 0 passes the check, but the opening asks.
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_FILE_LOAD, bin));
    EXPECT_EQ(QStringLiteral("Invalid Address Parameter"), GuiAction::GetError(ACTION_FILE_LOAD));
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_FILE_LOAD, bin, QStringLiteral("0x1000000000")));
    EXPECT_EQ(QStringLiteral("Invalid Address Parameter: 0x1000000000"), GuiAction::GetError(ACTION_FILE_LOAD));
    {
        ModalWatcher cancel([](QWidget *w) {
            auto *dialog = qobject_cast<CGenericMemoryDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            EXPECT_EQ(0u, dialog->GetStartAddr());
            dialog->reject();
        });
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_LOAD, bin, QStringLiteral("0")));
        EXPECT_EQ(1, cancel.Seen());
    }
    EXPECT_EQ(srec, CProject::GetInstance()->GetDataFilePath()) << "cancelled: the previous program stays";
    EXPECT_EQ(flat, ImageBytes());

    // An address above 0 is used without asking; octal and decimal as C reads them.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_LOAD, bin, QStringLiteral("0x20000100")));
    EXPECT_EQ(0x20000100u, Core::GetImageBounds().lowAddr);
    EXPECT_EQ(flat, ImageBytes());
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_LOAD, bin, QStringLiteral("010")));
    EXPECT_EQ(8u, Core::GetImageBounds().lowAddr);

    // Opened with its dialog's address.
    {
        ModalWatcher accept([](QWidget *w) {
            auto *dialog = qobject_cast<CGenericMemoryDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            dialog->editBoxAddress->setText(QStringLiteral("08004000"));
            dialog->accept();
        });
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, bin));
    }
    EXPECT_EQ(0x08004000u, Core::GetImageBounds().lowAddr);
    EXPECT_EQ(bin, CProject::GetInstance()->GetDataFilePath());

    // The ELF file again: a database and no image.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, elf));
    EXPECT_NE(nullptr, ElfApi::GetProgramFile());
    EXPECT_EQ(0x08000000u, Core::GetImageBounds().lowAddr);
}

// Documents: Close and Save by name or the active one, CloseAll and its kin.
TEST_F(FileCommands, CloseAndSaveActOnOpenDocumentsOnly)
{
    CSourceWindow *window = m_main->GetSourceWindow();
    ASSERT_NE(nullptr, window);
    // No document: Close does nothing and says nothing.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_CLOSE));
    EXPECT_TRUE(GuiAction::GetError(ACTION_FILE_CLOSE).isEmpty()) << GuiAction::GetError(ACTION_FILE_CLOSE).toStdString();
    // Save runs while the active document has changes; the handler is asked here directly.
    GuiAction::SetEnabled(ACTION_FILE_SAVE, true, true);
    EXPECT_EQ(0, Run(ACTION_FILE_SAVE, {Path(QStringLiteral("a.c"))}));
    EXPECT_EQ(QStringLiteral("file is not open"), GuiAction::GetError(ACTION_FILE_SAVE));

    QStringList docs;
    for (const char *name : {"a.c", "b c.c", "d.h"}) {
        docs << Path(QLatin1String(name));
        ASSERT_TRUE(WriteTextFile(docs.last(), QStringLiteral("int x;\r\n"), false));
        window->Open(docs.last());
    }
    GuiAction::SetEnabled(ACTION_FILE_SAVE, true, true);
    EXPECT_EQ(0, Run(ACTION_FILE_SAVE, {docs[0]}));
    EXPECT_TRUE(GuiAction::GetError(ACTION_FILE_SAVE).isEmpty());
    EXPECT_EQ(QStringLiteral("int x;\r\n"), QString::fromLatin1(ReadFileBytes(docs[0])));
    EXPECT_EQ(0, Run(ACTION_FILE_CLOSE, {Path(QStringLiteral("zz.c"))}));
    EXPECT_EQ(QStringLiteral("file is not open"), GuiAction::GetError(ACTION_FILE_CLOSE));

    // By name, quoted in the echo when it holds a blank.
    EXPECT_EQ(0, Run(ACTION_FILE_CLOSE, {docs[1]}));
    EXPECT_FALSE(window->IsOpen(docs[1]));
    EXPECT_EQ(QStringList({docs[1]}), GuiAction::GetArgs(ACTION_FILE_CLOSE));
    // Without a name: the active document.
    window->SetCurrentTab(window->GetTabNumber(docs[2]));
    ASSERT_EQ(docs[2], window->GetActiveFile().FilePath);
    GuiAction::Reset(ACTION_FILE_CLOSE);   // the run above left its arguments for reading
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_CLOSE)) << GuiAction::GetError(ACTION_FILE_CLOSE).toStdString();
    EXPECT_FALSE(window->IsOpen(docs[2]));
    EXPECT_TRUE(window->IsOpen(docs[0]));

    window->Open(docs[1]);
    window->Open(docs[2]);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_CLOSE_ALL_BUT_THIS));
    EXPECT_EQ(QStringList({docs[2]}), window->GetFilePaths());
    window->Open(docs[0]);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_CLOSE_ALL_UNEDITED));
    EXPECT_TRUE(window->GetFilePaths().isEmpty());
    window->Open(docs[0]);
    window->Open(docs[1]);
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_CLOSE_ALL));
    EXPECT_TRUE(window->GetFilePaths().isEmpty());
}

// Save As: the extension added or refused, an unwritable place refused, the
// result a script reads; New Project and Save All.
TEST_F(FileCommands, ProjectSaveAsNewProjectAndSaveAll)
{
    struct Case {
        const char *name;
        QString arg;
        qint64 result;
        QString savedAs;
        const char *why;   // the refusal's reason, when it has one
    } cases[] = {
        {"no extension gets .vdebug", Path(QStringLiteral("test")), 1, Path(QStringLiteral("test.vdebug")), ""},
        {"another extension is refused", Path(QStringLiteral("test.txt")), 2, QString(), ""},
        {"a folder that does not exist", Path(QStringLiteral("nowhere/p.vdebug")), 2, QString(),
         " (No such file or directory)"},
        {"a folder of that name", m_dir.path() + QStringLiteral("/dir.vdebug"), 2, QString(),
         " (not a regular file (a folder))"},
        {"upper-case extension", Path(QStringLiteral("UP.VDEBUG")), 1, Path(QStringLiteral("UP.VDEBUG")), ""},
    };
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("dir.vdebug")));
    // Save As needs a project: a new one.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_NEW_PROJECT));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, Run(ACTION_FILE_SAVE_PROJECT_AS, {c.arg}));
        EXPECT_EQ(c.result, GuiAction::GetResult(ACTION_FILE_SAVE_PROJECT_AS) == 1 ? 1 : 2);
        if (c.result == 1) {
            EXPECT_TRUE(IsExistingFile(c.savedAs));
            EXPECT_EQ(c.savedAs, CProject::GetInstance()->GetFilePath());
            EXPECT_EQ(c.savedAs, m_main->GetRecentProjects().value(0));
        } else {
            const QString error = GuiAction::GetError(ACTION_FILE_SAVE_PROJECT_AS);
            EXPECT_TRUE(error.startsWith(QStringLiteral("invalid project filename"))) << error.toStdString();
            EXPECT_TRUE(error.endsWith(QString::fromLatin1(c.why))) << error.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("test.txt"))));
    // Saved under a new name: the list does not grow.
    const int listed = m_main->GetRecentProjects().size();
    EXPECT_EQ(1, GuiAction::Perform(ACTION_FILE_SAVE_PROJECT_AS, Path(QStringLiteral("third.vdebug"))));
    EXPECT_EQ(listed, m_main->GetRecentProjects().size());

    // Save All writes the project under its own path.
    const QString project = CProject::GetInstance()->GetFilePath();
    ASSERT_TRUE(WriteTextFile(project, QStringLiteral("x"), false));
    GuiAction::SetEnabled(ACTION_FILE_SAVE_ALL, true, true);   // the project is unchanged: the menu would not offer it
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_SAVE_ALL));
    EXPECT_TRUE(ReadTextFile(project).contains(QLatin1String("OnProjectLoad")));

    // New Project: no project file, no program, "New Project" in the title.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_NEW_PROJECT));
    EXPECT_TRUE(CProject::GetInstance()->GetFilePath().isEmpty());
    EXPECT_TRUE(CProject::GetInstance()->GetDataFilePath().isEmpty());
    EXPECT_EQ(GetProductTitle(true, true) + QStringLiteral(" - New Project"), m_main->windowTitle());
}

// Builds a program that defines the symbol of an RTOS; false when the cross compiler is missing.
bool BuildRtosProgram(const QString &dir, const char *symbol, QString *elf)
{
    const QString source = QDir(dir).filePath(QStringLiteral("rtos.c"));
    *elf = QDir(dir).filePath(QStringLiteral("rtos.elf"));
    if (!WriteTextFile(source, QStringLiteral("int %1;\nint main(void) { return %1; }\n").arg(QLatin1String(symbol)),
                       false))
        return false;
    QProcess p;
    p.start(QStringLiteral("arm-none-eabi-gcc"), {QStringLiteral("-g"), QStringLiteral("-mcpu=cortex-m4"),
                                                  QStringLiteral("-mthumb"), QStringLiteral("-nostdlib"),
                                                  QStringLiteral("-Wl,-e,main"), QStringLiteral("-o"), *elf, source});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A project opened: recent list, OnProjectLoad's break-at symbol kept, the
// default register description, the RTOS hint; a broken one leaves the
// previous state with its error shown.
TEST_F(FileCommands, ProjectsOpenThroughTheirOwnCommandsAndReportTheirErrors)
{
    if (!CopySample(kDemoElf, QStringLiteral("fw.elf")) || m_skipped)
        TAVIX_SKIP_MISSING() << "sample firmware not built";
    const QString good = WriteProject(QStringLiteral("good.vdebug"),
                                      {QStringLiteral("Project.SetDevice (\"SIM-CM4\");"),
                                       QStringLiteral("File.Open (\"fw.elf\");"),
                                       QStringLiteral("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"Square\");")});
    OpenProject(good);
    EXPECT_EQ(good, m_main->GetRecentProjects().value(0));
    EXPECT_EQ(Path(QStringLiteral("fw.elf")), CProject::GetInstance()->GetDataFilePath());
    EXPECT_STREQ("Square", SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text) << "the reset to main comes before OnProjectLoad";
    const QString console = ConsoleLines().join('\n');
    const bool defaultLoaded = console.contains(QLatin1String("No CPU register set description file specified, loading default: "));
    const bool warned = console.contains(QLatin1String("Project Warning: no CPU register set description file specified"));
    EXPECT_FALSE(defaultLoaded && warned) << console.toStdString();

    // A broken project: its error on File.Open and in the console; nothing
    // of it applied, and the project open so far stays with its program.
    const QString broken = Path(QStringLiteral("broken.vdebug"));
    ASSERT_TRUE(WriteTextFile(broken, QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"other.elf\");\n"), true));
    EXPECT_LT(GuiAction::Perform(ACTION_FILE_OPEN, broken), 0);
    EXPECT_TRUE(ConsoleLines().join('\n').contains(QLatin1String("Project file is not valid : ")));
    EXPECT_EQ(good, CProject::GetInstance()->GetFilePath());
    EXPECT_EQ(Path(QStringLiteral("fw.elf")), CProject::GetInstance()->GetDataFilePath());

    // A program using FreeRTOS without its plugin: the hint, once per opening.
    QString rtosElf;
    if (!BuildRtosProgram(m_dir.path(), "pxCurrentTCB", &rtosElf))
        TAVIX_SKIP_MISSING() << "arm-none-eabi-gcc is not installed";
    OpenProject(WriteProject(QStringLiteral("rtos.vdebug"), {QStringLiteral("File.Open (\"rtos.elf\");")}));
    const QStringList lines = ConsoleLines();
    EXPECT_EQ(1, lines.filter(QStringLiteral("FreeRTOS-awareness is not enabled")).size()) << lines.join('\n').toStdString();
    EXPECT_EQ(0, lines.filter(QStringLiteral("Kalrix-awareness")).size());
}

} // namespace
