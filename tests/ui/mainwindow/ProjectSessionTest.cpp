// Projects opened in the main window: OnProjectLoad selects the device and opens the program; broken and runaway scripts.
#include "app/Engine.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"
#include "tests/support/MissingTool.h"
#include "tests/support/RecordingListener.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Error lines of the log sink, and how often a text was logged.
class ErrorRecorder : public ILogConsole {
public:
    void Print(const QString &text, quint32, int) override { lines << text; }
    void PrintError(const QString &text) override { errors << text; }
    qsizetype Count(const QString &part) const
    {
        return std::count_if(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.contains(part); });
    }
    QStringList errors;
    QStringList lines;
};

class ProjectSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        m_engine = std::make_unique<CEngine>();
        m_window = new CMainWindow(*m_engine);
        SetLogConsole(&m_errors);
    }
    void TearDown() override
    {
        SetLogConsole(nullptr);
        m_window->close();
        delete m_window;
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
    // Opens the project as File.Open does and waits for the project model's open.
    void OpenProject(const QString &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("board.vdebug"));
        ASSERT_TRUE(WriteTextFile(path, text, true));
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        EXPECT_EQ(0, GuiAction::Perform(ACTION_FILE_OPEN, path));
        ASSERT_TRUE(opened.wait(5000));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CEngine> m_engine;
    CMainWindow *m_window = nullptr;
    ErrorRecorder m_errors;
};

TEST_F(ProjectSessionTest, TheProjectAloneSelectsTheDeviceAndOpensTheProgram)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    // The program file is named relative to the project.
    ASSERT_TRUE(QFile::copy(elf, m_dir.filePath(QStringLiteral("fw.elf"))));
    OpenProject(VScript::CreateProjectText({QStringLiteral("Project.SetDevice (\"SIM-CM4\");"),
                                            QStringLiteral("File.Open (\"fw.elf\");")}));
    EXPECT_TRUE(m_errors.errors.isEmpty()) << m_errors.errors.join('\n').toStdString();
    EXPECT_EQ("SIM-CM4", m_engine->Device().GetConfig().DeviceName);
    EXPECT_TRUE(Core::IsPluginReady());
    ASSERT_NE(nullptr, ElfApi::GetProgramFile());
    EXPECT_FALSE(ElfApi::GetFuncs().isEmpty());
    EXPECT_EQ(m_dir.filePath(QStringLiteral("fw.elf")), CProject::GetInstance()->GetDataFilePath());
    // Not connected: the product, then the project's full path.
    EXPECT_EQ(GetProductTitle(true, true) + QStringLiteral(" - ") + m_dir.filePath(QStringLiteral("board.vdebug")),
              m_window->windowTitle());

    // The next project starts without it: no program remains, and the windows hear so.
    QSignalSpy opened(m_window, &CMainWindow::DataFileOpened);
    EXPECT_EQ(0, m_window->OpenDataFile(QString()));
    EXPECT_EQ(nullptr, ElfApi::GetProgramFile());
    EXPECT_TRUE(ElfApi::GetFuncs().isEmpty());
    ASSERT_EQ(1, opened.size());
    EXPECT_TRUE(opened[0][0].toString().isEmpty());
}

// As the program starts on the demo project: the program's opening sets the
// byte order the core plugin was just loaded with, which must not analyse the
// program a second time; a real change of byte order still does.
TEST_F(ProjectSessionTest, OpeningTheProjectAnalysesTheProgramOnce)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    ASSERT_TRUE(QFile::copy(elf, m_dir.filePath(QStringLiteral("fw.elf"))));
    // Started as the program starts: the main window hears its own plugin signals.
    m_window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->IsStartedUp(); }, 5000));
    CRecordingListener rec;
    QSignalSpy reconfigured(m_window, &CMainWindow::PluginReconfigured);
    OpenProject(VScript::CreateProjectText({QStringLiteral("Project.SetDevice (\"SIM-CM4\");"),
                                            QStringLiteral("File.Open (\"fw.elf\");")}));
    ASSERT_TRUE(Core::IsPluginReady());
    const QString analysed = QStringLiteral("Program analysed: ");
    // Notices reach the listeners in order: once the byte order set next has
    // come back, the opening's own notice has been handled everywhere.
    const auto settle = [&](int endian) {
        const QString notice = QStringLiteral("OnDeviceConfigParamChanged id=%1 value=%2").arg(DEV_CONFIG_ENDIAN).arg(endian);
        rec.Clear();
        EXPECT_EQ(0, m_engine->Device().ScheduleSetConfigParam(DEV_CONFIG_ENDIAN, endian));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rec.lines.contains(notice); }, 10000)) << notice.toStdString();
        QCoreApplication::processEvents();
    };
    struct Step {
        const char *name;
        int endian;
        int reconfigured;  // PluginReconfigured signals so far
        int analysed;      // "Program analysed" lines so far
    };
    const Step steps[] = {
        {"the opening", ENDIAN_LITTLE, 0, 1},
        {"big-endian", ENDIAN_BIG, 1, 2},
        {"big-endian again", ENDIAN_BIG, 1, 2},
        {"little-endian", ENDIAN_LITTLE, 2, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        settle(step.endian);
        EXPECT_EQ(step.reconfigured, reconfigured.count());
        EXPECT_EQ(step.analysed, m_errors.Count(analysed)) << m_errors.lines.join('\n').toStdString();
    }
}

TEST_F(ProjectSessionTest, TheTitleNamesTheProjectAndMarksItModified)
{
    const QString product = GetProductTitle(true, true);
    OpenProject(QStringLiteral("void OnProjectLoad (void) {}\n"));
    EXPECT_EQ(product + QStringLiteral(" - ") + m_dir.filePath(QStringLiteral("board.vdebug")), m_window->windowTitle());
    // A project made from commands is new and not saved yet.
    CProject::GetInstance()->Create({QStringLiteral("Util.Log (\"made\");")});
    EXPECT_TRUE(m_window->windowTitle().startsWith(product + QStringLiteral(" - *"))) << m_window->windowTitle().toStdString();
}

TEST_F(ProjectSessionTest, ABrokenProjectIsReportedAndNotApplied)
{
    // Refused before anything is closed: no open follows.
    const QString path = m_dir.filePath(QStringLiteral("board.vdebug"));
    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n"), true));
    EXPECT_LT(GuiAction::Perform(ACTION_FILE_OPEN, path), 0);
    ASSERT_FALSE(m_errors.errors.isEmpty());
    EXPECT_EQ("Project file is not valid : Unexpected end of file looking for '}' at line 3 in "
                  + m_dir.filePath(QStringLiteral("board.vdebug")).toStdString(),
              m_errors.errors[0].toStdString());
    EXPECT_EQ("", m_engine->Device().GetConfig().DeviceName);
    // The command's failure, as the console echoes it.
    const QStringList lines = TestSupport::ConsoleLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("File.Open (\"") + path + QStringLiteral("\"): Unexpected end of file looking for '}' at line 3")))
        << lines.join('\n').toStdString();
}

// A project that would not load leaves the one open so far as it was:
// its path, its program in the program database, its script's functions.
TEST_F(ProjectSessionTest, AProjectThatWouldNotLoadLeavesThePreviousProjectAndProgram)
{
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(elf))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    ASSERT_TRUE(QFile::copy(elf, m_dir.filePath(QStringLiteral("fw.elf"))));
    OpenProject(QStringLiteral("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n  File.Open (\"fw.elf\");\n}\n"
                               "void AfterTargetHalt (void) {}\n"));
    const QString good = m_dir.filePath(QStringLiteral("board.vdebug"));
    ASSERT_EQ(good, CProject::GetInstance()->GetFilePath());
    ASSERT_NE(nullptr, ElfApi::GetProgramFile());
    const QString title = m_window->windowTitle();

    struct Case {
        const char *name;
        QByteArray text;
        const char *error;   // the start of File.Open's error
    };
    const Case cases[] = {
        {"unclosed.vdebug", "void OnProjectLoad (void) {\n  File.Open (\"x.elf\");\n", "Unexpected end of file"},
        {"noload.vdebug", "void Other (void) {}\n", "Required user function missing: "},
        {"empty.vdebug", "", "empty file"},
        {"zero.vdebug", QByteArray("void OnProjectLoad (void) {}\n") + QByteArray(1, '\0') + QByteArray("void X (void) {}\n"), "invalid zero character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        QSignalSpy closed(CProject::GetInstance(), &CProject::Closed);
        m_errors.errors.clear();
        EXPECT_LT(GuiAction::Perform(ACTION_FILE_OPEN, path), 0);
        const QString echo = TestSupport::ConsoleLines().join('\n');
        EXPECT_TRUE(echo.contains(QStringLiteral("File.Open (\"") + path + QStringLiteral("\"): ") + QLatin1String(c.error)))
            << echo.right(400).toStdString();
        ASSERT_FALSE(m_errors.errors.isEmpty());
        EXPECT_TRUE(m_errors.errors[0].startsWith(QStringLiteral("Project file is not valid : ")));
        EXPECT_TRUE(m_errors.errors[0].endsWith(path)) << m_errors.errors[0].toStdString();
        QTest::qWait(50);   // longer than the project's open delay
        EXPECT_EQ(0, closed.size());
        EXPECT_EQ(good, CProject::GetInstance()->GetFilePath());
        EXPECT_EQ(m_dir.filePath(QStringLiteral("fw.elf")), CProject::GetInstance()->GetDataFilePath());
        EXPECT_NE(nullptr, ElfApi::GetProgramFile());
        EXPECT_FALSE(ElfApi::GetFuncs().isEmpty());
        EXPECT_TRUE(VScript::HasUserFunction(UF_AFTER_TARGET_HALT));
        EXPECT_FALSE(m_window->GetRecentProjects().contains(path));
        EXPECT_EQ(title, m_window->windowTitle());
    }
}

TEST_F(ProjectSessionTest, ARunawayOnProjectLoadEndsAndIsReported)
{
    VScript::SetStepLimit(200000);
    OpenProject(QStringLiteral("void OnProjectLoad (void) {\n  while (1) { }\n}\n"));
    VScript::SetStepLimit(VScript::DEFAULT_STEP_LIMIT);
    ASSERT_EQ(1, m_errors.errors.size());
    EXPECT_EQ("Error in project file: Script step limit exceeded at line 2 in " + m_dir.filePath(QStringLiteral("board.vdebug")).toStdString(),
              m_errors.errors[0].toStdString());
}

// A project that opens itself, or two that open each other, would reopen
// without end: the open from a loading project is refused and said.
TEST_F(ProjectSessionTest, AProjectOpenedWhileAProjectLoadsIsRefused)
{
    const QString self = m_dir.filePath(QStringLiteral("board.vdebug"));
    const QString other = m_dir.filePath(QStringLiteral("other.vdebug"));
    ASSERT_TRUE(WriteTextFile(other, QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n}\n").arg(self),
                              true));
    struct Case { const char *name; QString opens; };
    for (const Case &c : {Case{"itself", self}, Case{"one that opens it back", other}}) {
        SCOPED_TRACE(c.name);
        m_errors.errors.clear();
        QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
        OpenProject(QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n}\n").arg(c.opens));
        QCoreApplication::processEvents();
        EXPECT_EQ(1, opened.count());
        EXPECT_EQ(self, CProject::GetInstance()->GetFilePath());
        LogFlush();
        ASSERT_FALSE(m_errors.errors.isEmpty());
        EXPECT_TRUE(m_errors.errors[0].startsWith(QStringLiteral("Cannot open project \"%1\" while project").arg(c.opens)))
            << m_errors.errors.join('\n').toStdString();
    }
}

// A project function that waits in a loop keeps the window going; the
// user's Esc stops it at once, as a failure the log names.
TEST_F(ProjectSessionTest, EscStopsAProjectFunctionThatWaitsInALoop)
{
    OpenProject(QStringLiteral("void OnProjectLoad (void) {}\n"
                               "void Wait (void) {\n  while (1) Util.Sleep (10);\n}\n"));
    QTimer::singleShot(200, m_window, [this] { QTest::keyClick(m_window, Qt::Key_Escape); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(VSCRIPT_OK, m_window->ProjectSession()->ExecScriptFunction(QStringLiteral("Wait")));
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_FALSE(VScript::IsExecuting());
    LogFlush();
    ASSERT_FALSE(m_errors.errors.isEmpty());
    EXPECT_EQ("Error in project file: Stopped by the user at line 3 in "
                  + m_dir.filePath(QStringLiteral("board.vdebug")).toStdString(),
              m_errors.errors.last().toStdString());
    // Esc with nothing running is the window's again.
    EXPECT_FALSE(VScript::StopRunningFunction());
}

TEST_F(ProjectSessionTest, ProjectCommandsReportTheirFailures)
{
    OpenProject(QStringLiteral("void OnProjectLoad (void) {}\n"
                               "int Bad (void) { return File.Open (\"missing.elf\") + Project.SetDevice (\"NO-SUCH\"); }\n"));
    EXPECT_EQ(VSCRIPT_OK, m_window->ProjectSession()->ExecScriptFunction(QStringLiteral("Bad")));
    // The console echoes each command of the main window with its failure,
    // once: one handler runs for each.
    EXPECT_EQ(0, GuiAction::Perform(ACTION_UTIL_LOG, QStringLiteral("logged once")));
    const QStringList lines = TestSupport::ConsoleLines();
    EXPECT_EQ(1, lines.count(QStringLiteral("File.Open (\"missing.elf\"): file not found"))) << lines.join('\n').toStdString();
    EXPECT_EQ(1, lines.count(QStringLiteral("Project.SetDevice (\"NO-SUCH\"): unknown device")));
    EXPECT_EQ(1, lines.count(QStringLiteral("logged once")));
    // After the window closes no event function runs any more.
    m_window->close();
    EXPECT_EQ(-1, m_window->ProjectSession()->ExecUserFunction(UF_ON_PROJECT_LOAD));
}

// Script.Exec calls a project function with up to seven numbers and answers
// its return value; a refused call says so in the log, as the command and its reason.
TEST_F(ProjectSessionTest, ScriptExecCallsAProjectFunctionWithItsNumbers)
{
    OpenProject(QStringLiteral("void OnProjectLoad (void) {}\n"
                               "int Twice (int a, int b) { return 2 * a + b; }\n"
                               "int Minus (void) { return -1; }\n"));
    EXPECT_EQ(11, GuiAction::Perform(ACTION_SCRIPT_EXEC, QStringLiteral("Twice"), QStringLiteral("5"), QStringLiteral("1")));
    // The low 32 bits, unsigned: a script's -1 is 0xFFFFFFFF to the caller.
    EXPECT_EQ(0xFFFFFFFFll, GuiAction::Perform(ACTION_SCRIPT_EXEC, QStringLiteral("Minus")));

    struct Case {
        QStringList args;
        QString error;   // the start of the logged error
    };
    const Case cases[] = {
        {{QStringLiteral("NoSuchFunc"), QStringLiteral("3")},
         QStringLiteral("Script.Exec (\"NoSuchFunc\", 3): first parameter not a function name or function unknown. "
                        "Compare with valid command syntax: \"Script.Exec(<funcname> [,<para1>, <para2>,...])\"")},
        {{}, QStringLiteral("Script.Exec: no function name given")},
    };
    for (const Case &c : cases) {
        m_errors.errors.clear();
        GuiAction::SetArgList(ACTION_SCRIPT_EXEC, c.args);
        EXPECT_EQ(0, GuiAction::Trigger(ACTION_SCRIPT_EXEC));
        EXPECT_EQ(-1, GuiAction::GetResult(ACTION_SCRIPT_EXEC)) << "no earlier result reads as this one's";
        ASSERT_FALSE(m_errors.errors.isEmpty());
        EXPECT_TRUE(m_errors.errors.last().contains(c.error)) << m_errors.errors.last().toStdString();
    }
    GuiAction::Reset(ACTION_SCRIPT_EXEC);
    // While the window closes nothing is called.
    m_window->close();
    m_errors.errors.clear();
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_SCRIPT_EXEC, QStringLiteral("Twice"), QStringLiteral("1")));
    ASSERT_FALSE(m_errors.errors.isEmpty());
    EXPECT_TRUE(m_errors.errors.last().contains(QLatin1String("first parameter not a function name"))) << m_errors.errors.last().toStdString();
}

} // namespace
