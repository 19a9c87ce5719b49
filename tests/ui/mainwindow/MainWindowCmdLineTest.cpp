// A project made from the command line's device options: the command list, the project file it lands in, and what stays untouched.
#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// The OnProjectLoad lines of a project text that start with a command name,
// but for the register description files (a test of their own checks them).
QStringList CommandLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Has to come before the test below, since "Project.AddSvdFile" also starts with
        // "Project." and would be taken there.
        if (t.startsWith(QLatin1String("Project.AddSvdFile")))
            continue;
        // Looks at the start of the trimmed line, so indentation doesn't matter and a comment that
        // merely mentions a command, such as "// keeps Project.SetDevice out of the way", is left
        // out.
        if (t.startsWith(QLatin1String("Project.")) || t.startsWith(QLatin1String("File.")))
            lines << t;
    }
    // File order and duplicates are kept, so comparing the result with an expected list also
    // catches a command that is misplaced, left over or written twice.
    return lines;
}

// Runs each test on the main window fixture with the global CmdLineOptions free to be overwritten.
// Parse() fills that global, CreateProjectFromCmdLine() is then called without arguments, and
// TearDown puts the saved options back so that no test's device or project path reaches the next
// one.
class MainWindowCmdLine : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        m_saved = CmdLineOptions;
    }
    void TearDown() override
    {
        // Restored before the base class takes its part down, the reverse of the order in SetUp.
        CmdLineOptions = m_saved;
        MainWindowFixture::TearDown();
    }
    // The options as the parser leaves them for these arguments.
    void Parse(const QStringList &args)
    {
        // The parser gets a full argument list, so a program name stands in front of the options
        // as it does in argv.
        ReadCommandLineOptions(CmdLineOptions, QStringList{QStringLiteral("tavix")} + args);
    }

    CMDLINE_OPTIONS m_saved;
    // googletest builds a new fixture object for each test, so each one starts with an empty
    // directory, which Qt removes together with the object.
    QTemporaryDir m_dir;
};

// One command line and what must come of it; commands is compared just when made is true, so the
// refused cases leave it empty.
struct CmdLineCase {
    const char *name;
    QStringList args;
    bool made;              // a project was made
    QStringList commands;   // OnProjectLoad's command lines, in order
};

TEST_F(MainWindowCmdLine, OptionsBecomeTheProjectsCommandsInTheirOrder)
{
    // Without a serial number the second argument is still written, as an empty text.
    const QString usb = QStringLiteral("Project.SetHostIF (\"USB\", \"\");");
    // Device, host interface and target interface are each needed: the first three rows leave out
    // one of them and expect no project. In the row with every option, -jtagconfig and -speed come
    // first on the command line, yet SetDevice leads and SetJTAGConfig ends the script. A scan
    // chain gives a line for "1,5" but none for "3", "1,,5" or text that is no number, while the
    // rest of the project is still made.
    const CmdLineCase cases[] = {
        {"no device", {"-usb", "-if", "SWD"}, false, {}},
        {"no target interface", {"-device", "SIM-CM4", "-usb"}, false, {}},
        {"no host interface", {"-device", "SIM-CM4", "-if", "SWD"}, false, {}},
        {"usb without serial number: two arguments all the same",
         {"-device", "SIM-CM4", "-usb", "-if", "SWD"},
         true,
         {"Project.SetDevice (\"SIM-CM4\");", usb, "Project.SetTargetIF (\"SWD\");"}},
        {"every option in the fixed order",
         {"-jtagconfig", "1,5", "-speed", "4000", "-device", "SIM-CM4", "-if", "JTAG", "-usb", "123",
          "-vexloscriptfile", "board.vexloscript"},
         true,
         {"Project.SetDevice (\"SIM-CM4\");", "Project.SetHostIF (\"USB\", \"123\");",
          "Project.SetTargetIF (\"JTAG\");", "Project.SetTIFSpeed (\"4000\");",
          "Project.SetVexloScript (\"board.vexloscript\");", "Project.SetJTAGConfig (1, 5);"}},
        {"a scan chain of one number writes no JTAG line",
         {"-device", "SIM-CM4", "-usb", "-if", "JTAG", "-jtagconfig", "3"},
         true,
         {"Project.SetDevice (\"SIM-CM4\");", usb, "Project.SetTargetIF (\"JTAG\");"}},
        {"an empty part between two commas writes no JTAG line",
         {"-device", "SIM-CM4", "-usb", "-if", "JTAG", "-jtagconfig", "1,,5"},
         true,
         {"Project.SetDevice (\"SIM-CM4\");", usb, "Project.SetTargetIF (\"JTAG\");"}},
        {"a scan chain that is no number is not written as script code",
         {"-device", "SIM-CM4", "-usb", "-if", "JTAG", "-jtagconfig", "1,2);Util.Log(\"x\""},
         true,
         {"Project.SetDevice (\"SIM-CM4\");", usb, "Project.SetTargetIF (\"JTAG\");"}},
        {"a quote in a value stays inside its text",
         {"-device", "SIM\"); Util.Log(\"x", "-usb", "-if", "SWD"},
         true,
         {"Project.SetDevice (\"SIM\\\"); Util.Log(\\\"x\");", usb, "Project.SetTargetIF (\"SWD\");"}},
    };
    for (const CmdLineCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the project of the case before, whose script text could
        // otherwise be mistaken for this one's.
        CProject::GetInstance()->Close();
        // Nothing may remain from the previous case: if the SWD of the first row were kept, the
        // second row, which gives no -if, would make a project.
        Parse(c.args);
        EXPECT_EQ(c.made, m_main->CreateProjectFromCmdLine());
        if (!c.made)
            continue;
        EXPECT_EQ(c.commands, CommandLines(VScript::GetText()));
        EXPECT_TRUE(VScript::GetFilePath().isEmpty()) << "no project option: a project without a file";
        // The arguments that built the texts do not stay behind to enable actions.
        for (int id : {ACTION_PROJECT_SET_DEVICE, ACTION_PROJECT_SET_HOST_IF, ACTION_PROJECT_SET_TARGET_IF,
                       ACTION_PROJECT_SET_JTAG_CONFIG, ACTION_FILE_OPEN})
            EXPECT_TRUE(GuiAction::GetArgs(id).isEmpty()) << id;
    }
}

// The old file has a device and a target interface but no host interface, so the test covers both
// replacing a line and adding one between two others.
TEST_F(MainWindowCmdLine, AnExistingProjectFileGetsTheLinesInPlaceOfItsOldOnesAndOpens)
{
    const QString path = m_dir.filePath(QStringLiteral("board.vdebug"));
    ASSERT_TRUE(WriteTextFile(path,
                              QStringLiteral("void OnProjectLoad (void) {\n"
                                             "  // keeps Project.SetDevice out of the way\n"
                                             "  Project.SetDevice (\"OLD-DEVICE\");\n"
                                             "  Project.SetTargetIF (\"JTAG\");\n"
                                             "}\n"),
                              true));
    Parse({"-device", "SIM-CM4", "-usb", "77", "-if", "SWD", "-project", path});
    // The spy has to exist before the project is made, or an early signal would go unrecorded.
    QSignalSpy opened(CProject::GetInstance(), &CProject::Opened);
    ASSERT_TRUE(m_main->CreateProjectFromCmdLine());
    // QSignalSpy::wait counts just signals that arrive while it waits, so this relies on Opened
    // coming from the event loop after CreateProjectFromCmdLine has returned.
    ASSERT_TRUE(opened.wait(5000));
    const QString text = ReadTextFile(path);
    // Exact equality also shows that OLD-DEVICE and JTAG are gone rather than followed by the new
    // lines.
    EXPECT_EQ((QStringList{"Project.SetDevice (\"SIM-CM4\");", "Project.SetHostIF (\"USB\", \"77\");",
                           "Project.SetTargetIF (\"SWD\");"}),
              CommandLines(text));
    EXPECT_TRUE(text.contains(QLatin1String("// keeps Project.SetDevice out of the way"))) << "comments stay";
    // Both sides are made absolute, so a different spelling of the same path doesn't fail the
    // test.
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), QFileInfo(VScript::GetFilePath()).absoluteFilePath());
}

// The device's core names its register description files: they are written
// with the other lines, as paths the project finds again when it runs them.
TEST_F(MainWindowCmdLine, TheDevicesRegisterDescriptionFilesAreWrittenToo)
{
    // Comes before the project is made, because that call writes the description file lines.
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    Parse({"-device", "SIM-CM4", "-usb", "-if", "SWD"});
    ASSERT_TRUE(m_main->CreateProjectFromCmdLine());
    QStringList files;
    for (const QString &line : VScript::GetText().split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Project.AddSvdFile (\"")) && t.endsWith(QLatin1String("\");")))
            files << t.mid(20, t.size() - 23);
    }
    // Ends the test on a wrong count, before files[0] and files[1] are indexed.
    ASSERT_EQ(2, files.size()) << VScript::GetText().toStdString();
    // The directories in front depend on the machine and build, so just the end of the path is
    // compared; the general core file is expected ahead of the device's own.
    EXPECT_TRUE(files[0].endsWith(QLatin1String("/CortexM.xml"))) << files[0].toStdString();
    EXPECT_TRUE(files[1].endsWith(QLatin1String("/SimCortexM.svd"))) << files[1].toStdString();
    for (const QString &file : files)
        EXPECT_FALSE(CFileFinder::GetInstance()->ResolveFilePath(file).isEmpty()) << file.toStdString();

    // A device the probe does not know has no core and no files.
    CProject::GetInstance()->Close();
    Parse({"-device", "NO-SUCH-DEVICE", "-usb", "-if", "SWD"});
    // An unknown device name doesn't stop the project from being made; it just goes without
    // description files.
    ASSERT_TRUE(m_main->CreateProjectFromCmdLine());
    EXPECT_FALSE(VScript::GetText().contains(QLatin1String("Project.AddSvdFile")));
}

// The path lies in the fresh temporary directory, so no file is there yet. Unlike the test with an
// existing file, this one doesn't wait for Opened: the file must be on disk with its commands when
// the call returns.
TEST_F(MainWindowCmdLine, AProjectOptionForANewFileCreatesTheProjectThere)
{
    const QString path = m_dir.filePath(QStringLiteral("new.vdebug"));
    Parse({"-device", "SIM-CM4", "-usb", "-if", "SWD", "-project", path});
    ASSERT_TRUE(m_main->CreateProjectFromCmdLine());
    ASSERT_TRUE(IsExistingFile(path));
    EXPECT_EQ((QStringList{"Project.SetDevice (\"SIM-CM4\");", "Project.SetHostIF (\"USB\", \"\");",
                           "Project.SetTargetIF (\"SWD\");"}),
              CommandLines(ReadTextFile(path)));
}

} // namespace
