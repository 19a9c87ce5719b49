// The project model: two-stage open, close, create, save, companion paths, state keys and problems.
#include "ProjectFixture.h"

#include "script/Project.h"

#include "device/Device.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the one CProject instance through opening, closing, creating and saving, with real files
// in the fixture's temporary directory and signal spies to count what it announces. Open only
// announces the project and leaves the work to a timer, so tests that use it must let events run,
// while OpenFile has done the work when it returns. The instance outlives each test, which is why
// SetUp closes whatever the test before left open. Questions and errors meant for the user end up
// in the fixture's recording host.
class ProjectTest : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        m_project = CProject::GetInstance();
        m_project->Close();
        // Closing can itself make the host reinitialise the register window, so the count is set
        // to zero after Close and not before.
        m_host.reinits = 0;
    }
    // Writes a project file whose OnProjectLoad logs the text.
    QString WriteProject(const QString &name, const QString &logText)
    {
        // The text goes into a script string literal as it is, so it must not contain quotes or
        // backslashes.
        const QString path = Path(name);
        EXPECT_TRUE(WriteTextFile(path, QStringLiteral("void OnProjectLoad (void) { Util.Log (\"%1\"); }\n").arg(logText), true));
        return path;
    }
    CProject *m_project = nullptr;
};

TEST_F(ProjectTest, TwoOpensInARowOpenTheSecondOnceItsTimerRuns)
{
    const QString a = WriteProject(QStringLiteral("a.vdebug"), QStringLiteral("a"));
    const QString b = WriteProject(QStringLiteral("b.vdebug"), QStringLiteral("b"));
    QSignalSpy aboutToOpen(m_project, &CProject::AboutToOpen);
    QSignalSpy opened(m_project, &CProject::Opened);
    QSignalSpy closed(m_project, &CProject::Closed);
    m_project->Open(a);
    m_project->Open(b);
    EXPECT_TRUE(m_project->IsOpenPending());
    // Each call announces itself at once, but no project is opened before the event loop runs.
    EXPECT_EQ(2, aboutToOpen.size());
    EXPECT_EQ(0, opened.size());
    ASSERT_TRUE(opened.wait(1000));
    // Gives a timer left over from the first Open the time to fire; without this wait a second
    // Opened signal could arrive after the check.
    QTest::qWait(30);
    ASSERT_EQ(1, opened.size());
    EXPECT_EQ(b, opened[0][0].toString());
    // One close for the one open that was carried out, not one for each call of Open.
    EXPECT_EQ(1, closed.size());
    EXPECT_EQ(b, m_project->GetFilePath());
    EXPECT_TRUE(m_project->IsLoaded());
    EXPECT_FALSE(m_project->IsModified());
    EXPECT_FALSE(m_project->IsOpenPending());
    // The script is loaded; the session control runs OnProjectLoad.
    EXPECT_TRUE(VScript::HasUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    // Only the call above logged anything, so opening loads the script without running
    // OnProjectLoad.
    EXPECT_EQ(QStringList{"b"}, m_logged);
}

TEST_F(ProjectTest, AnOpenFromARunningScriptWaitsForItToEnd)
{
    const QString b = WriteProject(QStringLiteral("b.vdebug"), QStringLiteral("b"));
    QSignalSpy opened(m_project, &CProject::Opened);
    // The command opens a project and then lets events through while it
    // waits, so the open timer fires while the script still runs.
    Handle(ACTION_FILE_NEW_PROJECT, [&] {
        m_project->Open(b);
        // Runs a nested event loop inside the script's command, long enough for the open timer to
        // fire while the function is still on the stack.
        QTest::qWait(50);
        EXPECT_EQ(0, opened.size());
    });
    ASSERT_EQ(0, VScript::LoadText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                                  "void TargetReset (void) {\n"
                                                  "  File.NewProject ();\n"
                                                  "  Util.Log (\"after the open\");\n"
                                                  "}\n")));
    // The result is not checked, as the function is stopped halfway on purpose.
    VScript::CallUserFunction(UF_TARGET_RESET);
    // Asked to close, the running function stopped at its next statement.
    EXPECT_TRUE(m_logged.isEmpty());
    // The open is carried out once the function has ended, not dropped.
    ASSERT_TRUE(opened.wait(1000));
    EXPECT_EQ(b, m_project->GetFilePath());
}

TEST_F(ProjectTest, OpeningAMissingFileKeepsTheProjectButClearsTheLoadedFlag)
{
    const QString a = WriteProject(QStringLiteral("a.vdebug"), QStringLiteral("a"));
    m_project->OpenFile(a);
    QSignalSpy opened(m_project, &CProject::Opened);
    QSignalSpy closed(m_project, &CProject::Closed);
    m_project->OpenFile(Path(QStringLiteral("missing.vdebug")));
    // Opened is sent for the failed open too, so a receiver has to ask IsLoaded to learn whether
    // it worked.
    EXPECT_EQ(1, opened.size());
    EXPECT_EQ(0, closed.size());
    EXPECT_FALSE(m_project->IsLoaded());
    EXPECT_EQ(a, m_project->GetFilePath());
}

TEST_F(ProjectTest, CloseForgetsWhatWasKnown)
{
    const QString a = WriteProject(QStringLiteral("a.vdebug"), QStringLiteral("a"));
    m_project->OpenFile(a);
    m_host.reinits = 0;
    m_project->AddSvdFile(QStringLiteral("cpu.svd"));
    // An empty name is ignored: it is not listed, and the host is not asked to reinitialise for
    // it, so the count below stays at 1.
    m_project->AddSvdFile(QString());
    // The project file serves as data file because it exists, which gives GetDataFileTime a valid
    // time to forget later.
    m_project->SetDataFilePath(a);
    m_project->SetCorePluginFilePath(QStringLiteral("/x/CorePluginARM.so"));
    EXPECT_EQ(QStringList{"cpu.svd"}, m_project->GetSvdFiles());
    EXPECT_EQ(1, m_host.reinits);
    EXPECT_TRUE(m_project->GetDataFileTime().isValid());
    CFileFinder::GetInstance()->AddSearchPath(QStringLiteral("/some/where"));

    QSignalSpy closed(m_project, &CProject::Closed);
    QSignalSpy modified(m_project, &CProject::ModifiedChanged);
    m_project->Close();
    ASSERT_EQ(1, closed.size());
    EXPECT_EQ(a, closed[0][0].toString());
    EXPECT_EQ(1, modified.size());
    EXPECT_TRUE(m_project->GetFilePath().isEmpty());
    EXPECT_TRUE(m_project->GetSvdFiles().isEmpty());
    EXPECT_TRUE(m_project->GetDataFilePath().isEmpty());
    EXPECT_FALSE(m_project->GetDataFileTime().isValid());
    EXPECT_TRUE(m_project->GetCorePluginFilePath().isEmpty());
    EXPECT_EQ(2, m_host.reinits);
    // The flag tells that the last open did not fail, not that a project is present: it is true
    // here although the path is empty.
    EXPECT_TRUE(m_project->IsLoaded());
    // A running function would stop; calls answer "script is closing".
    EXPECT_EQ(VSCRIPT_OK, VScript::CallUserFunction(UF_ON_PROJECT_LOAD));
    EXPECT_TRUE(m_logged.isEmpty());
}

TEST_F(ProjectTest, CreateRunsTheNewProjectAndSavingClearsTheModifiedFlag)
{
    VScript::SetFilePath(QString());
    QSignalSpy modified(m_project, &CProject::ModifiedChanged);
    m_project->Create({QStringLiteral("Util.Log (\"created\");")});
    EXPECT_EQ(QStringList{"created"}, m_logged);
    EXPECT_TRUE(m_project->IsModified());
    ASSERT_EQ(1, modified.size());
    EXPECT_TRUE(modified[0][0].toBool());

    // A failed save is shown and keeps the flag; nothing is written.
    EXPECT_FALSE(m_project->SetFilePath(Path(QStringLiteral("no/dir/p.vdebug"))));
    EXPECT_TRUE(m_project->IsModified());
    ASSERT_EQ(1, m_host.shownErrors.size());
    EXPECT_TRUE(m_host.shownErrors[0].startsWith(QStringLiteral("file could not be written")));

    const QString path = Path(QStringLiteral("new.vdebug"));
    EXPECT_TRUE(m_project->SetFilePath(path));
    EXPECT_FALSE(m_project->IsModified());
    EXPECT_EQ(path, m_project->GetFilePath());
    // The saved file is the script's text in UTF-8 with each "\n" written as "\r\n".
    EXPECT_EQ(VScript::GetText().toUtf8().replace("\n", "\r\n"), ReadFileBytes(path));
}

TEST_F(ProjectTest, SavingWithoutATextWritesTheCurrentSettings)
{
    std::unique_ptr<CDevice> device = CDevice::Create();
    DEVICE_CONFIG config = device->GetConfig();
    config.DeviceName = "SIM-CM4";
    config.ConnectMode = 1;
    // The numbers come out as the words a script uses: interface 1 becomes "SWD" and a speed of
    // 4000000 becomes "4 MHz".
    config.TargetIF = 1;
    config.Speed = 4000000;
    device->SetConfig(config);
    m_project->SetDevice(device.get());
    // The quotes in the name must be escaped in the command, or the saved project would not parse
    // when it is opened again.
    m_project->AddSvdFile(QStringLiteral("cpu \"core\".svd"));
    m_project->SetDataFilePath(QStringLiteral("/fw/demo.elf"));
    EXPECT_EQ((QStringList{"Project.SetDevice (\"SIM-CM4\");", "Project.SetHostIF (\"USB\", \"\");",
                           "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");",
                           "Project.AddSvdFile (\"cpu \\\"core\\\".svd\");", "File.Open (\"/fw/demo.elf\");"}),
              m_project->GetSettingsCommands());

    // With the script unloaded there is no text to save, so SetFilePath has to build the project
    // from the settings commands.
    ASSERT_TRUE(VScript::Unload());
    const QString path = Path(QStringLiteral("settings.vdebug"));
    EXPECT_TRUE(m_project->SetFilePath(path));
    // The test owns the device, so it is taken from the project before the unique_ptr destroys it.
    m_project->SetDevice(nullptr);
    const QByteArray saved = ReadFileBytes(path);
    EXPECT_TRUE(saved.contains("  Project.SetDevice (\"SIM-CM4\");\r\n  Project.SetHostIF (\"USB\", \"\");\r\n"));
    // File.Open is written under the user settings, apart from the Project commands above it.
    EXPECT_TRUE(saved.contains("  //\r\n  // User settings\r\n  //\r\n  File.Open (\"/fw/demo.elf\");\r\n}"));
}

TEST_F(ProjectTest, CompanionPathsAndKeys)
{
    struct UserFile {
        const char *project;
        const char *user;
    };
    const UserFile userFiles[] = {
        {"/p/proj.vdebug", "/p/proj.vdebug.user"},
        {"/p/proj.x", "/p/proj.vdebug.user"},
        // The dot of a folder is no extension: the file stays in its folder.
        {"/a.b/proj", "/a.b/proj.vdebug.user"},
        {"C:\\a.b\\proj", "C:\\a.b\\proj.vdebug.user"},
        {"", ""},
    };
    for (const UserFile &c : userFiles)
        EXPECT_EQ(QString::fromLatin1(c.user), CProject::GetUserFilePath(QString::fromLatin1(c.project))) << c.project;

    // The probe settings file: only the extension is replaced, in any case.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("vdebug")));
    // The folder has the same name as the extension, so replacing the first "vdebug" found in the
    // path would give a wrong folder.
    const QString project = Path(QStringLiteral("vdebug/x.VDEBUG"));
    ASSERT_TRUE(WriteTextFile(project, QStringLiteral("void OnProjectLoad (void) {}"), false));
    m_project->OpenFile(project);
    // Empty as long as the file does not exist. The same call finds it once it is written, so the
    // answer is not kept from before.
    EXPECT_TRUE(m_project->GetVexloSettingsFilePath().isEmpty());
    ASSERT_TRUE(WriteTextFile(Path(QStringLiteral("vdebug/x.vexlo")), QStringLiteral("<Vexlo/>"), false));
    EXPECT_EQ(Path(QStringLiteral("vdebug/x.vexlo")), m_project->GetVexloSettingsFilePath());

    // Compared with the canonical path, since the system's temporary directory may be reached
    // through a symbolic link.
    EXPECT_EQ(QDir(Path(QStringLiteral("vdebug"))).canonicalPath(), m_project->GetProjectDir());
    const U32 key = m_project->GetStateKey();
    m_project->SetDataFilePath(QStringLiteral("/FW/Demo.ELF"));
    const U32 upper = m_project->GetStateKey();
    m_project->SetDataFilePath(QStringLiteral("/fw/demo.elf"));
    // Paths that differ only in case give the same key, while having a data file at all changes
    // it.
    EXPECT_EQ(upper, m_project->GetStateKey());
    EXPECT_NE(key, upper);
    // Stored in settings, so fixed across runs: the program's own string hash.
    EXPECT_EQ((Util::Hash32(QStringLiteral("/fw/demo.elf")) + 713u) * 31u + Util::Hash32(project.toLower()), upper);
}

TEST_F(ProjectTest, ProblemsOfTheProject)
{
    const QString a = WriteProject(QStringLiteral("a.vdebug"), QStringLiteral("a"));
    m_project->OpenFile(a);
    EXPECT_TRUE(m_project->GetErrors().isEmpty());
    ASSERT_TRUE(WriteTextFile(Path(QStringLiteral("here.svd")), QStringLiteral("<device/>"), false));
    m_project->AddSvdFile(QStringLiteral("here.svd"));   // found next to the project
    m_project->AddSvdFile(QStringLiteral("gone.svd"));
    m_project->SetDataFilePath(Path(QStringLiteral("gone.elf")));
    // The SVD files come before the data file, and each is named as it was given: the bare name
    // here, the full path there.
    EXPECT_EQ((QStringList{"file not found: gone.svd", "file not found: " + Path(QStringLiteral("gone.elf"))}),
              m_project->GetErrors());
}

} // namespace
