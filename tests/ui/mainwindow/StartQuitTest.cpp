// Starts the real program offscreen (with the demo firmware, or with the demo
// project alone), lets it come up, quits it with a terminate signal and checks
// what it leaves behind: exit code, log file and the settings written at exit.
#include "foundation/FileHelpers.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Starts the program offscreen with home as its home and settings folder (or
// the config folder given) and reads its output until every marker has
// appeared, in any order (or the program ends).
QByteArray StartUntil(QProcess &p, const QString &home, const QStringList &args, const QList<QByteArray> &markers,
                      const QString &workingDir = QString(), const QString &configHome = QString())
{
    QProcessEnvironment env = TestSupport::ProgramEnvironment(QStringLiteral("offscreen"), home);
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(TAVIX_EXECUTABLE), args);
    if (!p.waitForStarted(30000))
        return QByteArray();
    QByteArray output;
    const auto seen = [&output, &markers] {
        return std::all_of(markers.begin(), markers.end(), [&output](const QByteArray &m) { return output.contains(m); });
    };
    while (!seen() && p.state() == QProcess::Running) {
        if (!p.waitForReadyRead(30000))
            break;
        output += p.readAll();
    }
    return output;
}

// A terminate signal ends the program, which exits normally.
void End(QProcess &p)
{
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
    EXPECT_EQ(0, p.exitCode());
}

} // namespace

TEST(StartQuit, StartsLogsAndWritesSettingsAtExit)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString logPath = home.path() + QStringLiteral("/tavix.log");
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    if (!QFile::exists(demo))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    QProcess p;
    const QByteArray output = StartUntil(p, home.path(),
                                         {QStringLiteral("--DEBUG"), QStringLiteral("-logfile"), logPath,
                                          QStringLiteral("-loginterval"), QStringLiteral("100000"),
                                          QStringLiteral("-programfile"), demo, QStringLiteral("-device"),
                                          QStringLiteral("SIM-CM4")},
                                         {"Program analysed", "MCU core support plugin loaded"});
    ASSERT_TRUE(output.contains(" i  Tavix V")) << output.constData();
    // The program named on the command line is loaded into the program database.
    EXPECT_TRUE(output.contains("demo_cortexm_O0.elf loaded: ")) << output.constData();
    // The device's core support plugin loads and the program's code is analysed with it.
    EXPECT_TRUE(output.contains("MCU core support plugin loaded: ")) << output.constData();
    EXPECT_TRUE(output.contains("CorePluginARM")) << output.constData();
    EXPECT_TRUE(output.contains("Program analysed: ")) << output.constData();

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
    EXPECT_EQ(0, p.exitCode());

    // The batch still held at exit is written.
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(" i  Tavix V")) << "log file written at exit";

    QSettings written(home.path() + QStringLiteral("/Korvel/Tavix.conf"), QSettings::IniFormat);
    EXPECT_TRUE(written.contains(QStringLiteral("AppData/MainWindow/Geometry"))) << "settings written at exit";
}

// The README's run command: the program started on the demo project alone,
// whose OnProjectLoad selects the device and opens the program.
TEST(StartQuit, TheDemoProjectAloneStartsTheSimulatedDeviceWithItsFirmware)
{
    const QString project = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
    if (!QFile::exists(project))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    QTemporaryDir home;
    QProcess p;
    const QByteArray output = StartUntil(p, home.path(), {project, QStringLiteral("-debug")}, {"Program analysed"});
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_TRUE(output.contains("Project file opened: ")) << output.constData();
    EXPECT_TRUE(output.contains("Device: SIM-CM4")) << output.constData();
    EXPECT_TRUE(output.contains("MCU core support plugin loaded: ")) << output.constData();
    EXPECT_TRUE(output.contains("demo_cortexm_O0.elf loaded: ")) << output.constData();
    EXPECT_TRUE(output.contains("Program analysed: ")) << output.constData();
    EXPECT_FALSE(output.contains("[E]")) << output.constData();
    EXPECT_EQ(0, p.exitCode());
}

// A project named first on the command line opens as File.Open opens it: a
// name relative to the working folder, or (as File.Open resolves names) to
// the program's own folder, is found, opened and kept in the recent projects
// by its full path; a missing one is reported, and the program runs on
// without a project.
TEST(StartQuit, AProjectNamedFirstOpensAsFileOpenOpensIt)
{
    const QString samples = QStringLiteral(TAVIX_SAMPLES_DIR);
    const QString project = QFileInfo(samples + QStringLiteral("/demo.vdebug")).absoluteFilePath();
    if (!QFile::exists(project))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString programDir = QFileInfo(QStringLiteral(TAVIX_EXECUTABLE)).absolutePath();
    struct Case {
        const char *name;
        QString arg;
        QString workingDir;
        bool opens;
    };
    const Case cases[] = {
        {"relative to the working folder", QStringLiteral("demo.vdebug"), samples, true},
        {"relative to the program's folder", QDir(programDir).relativeFilePath(project), elsewhere.path(), true},
        {"full path", project, elsewhere.path(), true},
        {"missing", QStringLiteral("no_such_project.vdebug"), samples, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess p;
        const QByteArray output = StartUntil(p, home.path(), {c.arg, QStringLiteral("-debug")},
                                             {c.opens ? "Program analysed" : "Could not open project file"}, c.workingDir);
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
        EXPECT_EQ(0, p.exitCode()) << output.constData();
        if (c.opens) {
            EXPECT_TRUE(output.contains("Project file opened: " + project.toUtf8())) << output.constData();
            EXPECT_TRUE(output.contains("Device: SIM-CM4")) << output.constData();
            EXPECT_FALSE(output.contains("[E]")) << output.constData();
        } else {
            EXPECT_TRUE(output.contains("[E] Could not open project file " + c.arg.toUtf8())) << output.constData();
            EXPECT_FALSE(output.contains("Project file opened: ")) << output.constData();
        }
        const QSettings written(home.path() + QStringLiteral("/Korvel/Tavix.conf"), QSettings::IniFormat);
        EXPECT_EQ(c.opens ? QStringList {project} : QStringList(),
                  written.value(QStringLiteral("AppData/MainWindow/RecentProjects")).toStringList());
    }
}

// The program a project named first on the command line opens is read while
// the main window is built, found by the project's first File.Open (here a
// name beside the project): a project that opens another program, or none,
// ends with what it opens, loaded and analysed once, and the program read
// ahead is never announced.
TEST(StartQuit, AProjectEndsWithTheProgramItOpensWhicheverItNamesFirst)
{
    const QString first = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    const QString second = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O2.elf");
    if (!QFile::exists(first) || !QFile::exists(second))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(first, dir.filePath(QStringLiteral("first.elf"))));
    ASSERT_TRUE(QFile::copy(second, dir.filePath(QStringLiteral("second.elf"))));
    const QString spare = QStringLiteral("void Spare (void) {\n  File.Open (\"first.elf\");\n}\n");
    struct Case {
        const char *name;
        QString text;
        const char *opened;   // null: none
    };
    const Case cases[] = {
        {"the program it names first",
         QStringLiteral("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n  File.Open (\"first.elf\");\n}\n"),
         "first.elf"},
        {"another program",
         spare + QStringLiteral("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n"
                                "  // File.Open (\"first.elf\");\n  File.Open (\"second.elf\");\n}\n"),
         "second.elf"},
        {"no program", spare + QStringLiteral("void OnProjectLoad (void) {\n  Project.SetDevice (\"SIM-CM4\");\n}\n"),
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString project = dir.filePath(QStringLiteral("board.vdebug"));
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(file.write(c.text.toUtf8()), 0);
        file.close();
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess p;
        const QByteArray output
            = StartUntil(p, home.path(), {project, QStringLiteral("-debug")},
                         {c.opened ? QByteArray("Program analysed") : QByteArray("MCU core support plugin loaded")},
                         home.path());
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(0, p.exitCode()) << output.constData();
        EXPECT_TRUE(output.contains("Project file opened: ")) << output.constData();
        EXPECT_FALSE(output.contains("[E]")) << output.constData();
        EXPECT_EQ(c.opened ? 1 : 0, output.count(" loaded: ") - output.count("plugin loaded: ")) << output.constData();
        if (c.opened) {
            EXPECT_TRUE(output.contains(QByteArray(c.opened) + " loaded: ")) << output.constData();
        }
        EXPECT_EQ(c.opened ? 1 : 0, output.count("Program analysed: ")) << output.constData();
    }
}

// Two instances of the program share one settings file; the first to start
// ends last. The project the other one opened stays among the recent
// projects: the first writes back its own changes over the file as it is
// then, not the settings it read at its start.
TEST(StartQuit, TwoInstancesKeepEachOthersSettings)
{
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
    const QString terminal = QStringLiteral(TAVIX_SAMPLES_DIR "/terminal.vdebug");
    if (!QFile::exists(demo) || !QFile::exists(terminal))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString recent = QStringLiteral("AppData/MainWindow/RecentProjects");
    const QString settings = home.path() + QStringLiteral("/Korvel/Tavix.conf");
    {
        QProcess earlier;
        (void)StartUntil(earlier, home.path(), {demo, QStringLiteral("-debug")}, {"Program analysed"});
        End(earlier);
    }
    QProcess first;
    (void)StartUntil(first, home.path(), {demo, QStringLiteral("-debug")}, {"Program analysed"});
    QProcess second;
    (void)StartUntil(second, home.path(), {terminal, QStringLiteral("-debug")}, {"Program analysed"});
    End(second);
    EXPECT_EQ((QStringList{terminal, demo}), QSettings(settings, QSettings::IniFormat).value(recent).toStringList());
    End(first);
    EXPECT_EQ((QStringList{terminal, demo}), QSettings(settings, QSettings::IniFormat).value(recent).toStringList())
        << "the first instance's end kept the other's project";
}

// The settings folder on a disk that is read-only, or full: the program ends
// as usual, says that the settings were not saved and why, and the settings
// file stays byte for byte as the run before left it.
TEST(StartQuit, SettingsThatCannotBeSavedAreReportedAndTheFileKept)
{
    const QString demo = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
    const QString terminal = QStringLiteral(TAVIX_SAMPLES_DIR "/terminal.vdebug");
    if (!QFile::exists(demo) || !QFile::exists(terminal))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    TestSupport::SmallDisk disk(1024 * 1024);
    if (!disk.Mounted())
        TAVIX_SKIP_MISSING() << disk.Error().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString settings = disk.FilePath(QStringLiteral("Korvel/Tavix.conf"));
    {
        QProcess earlier;
        (void)StartUntil(earlier, home.path(), {demo, QStringLiteral("-debug")}, {"Program analysed"}, QString(), disk.Path());
        End(earlier);
    }
    const QByteArray before = ReadFileBytes(settings);
    ASSERT_FALSE(before.isEmpty());
    for (const TestSupport::DISK_LIMIT &limit : {TestSupport::kDiskLimits[0], TestSupport::kDiskLimits[3]}) {
        SCOPED_TRACE(limit.name);
        ASSERT_TRUE(disk.Impose(limit));
        QProcess p;
        // Another project changes the recent projects: there is something to save.
        QByteArray output = StartUntil(p, home.path(), {terminal, QStringLiteral("-debug")}, {"Program analysed"},
                                       QString(), disk.Path());
        End(p);
        output += p.readAll();
        const QString said = QStringLiteral("The settings could not be saved to %1: %2.").arg(settings, QLatin1String(limit.reason));
        EXPECT_TRUE(output.contains(said.toUtf8())) << output.constData();
        ASSERT_TRUE(disk.Lift());
        EXPECT_EQ(before, ReadFileBytes(settings));
    }
}
