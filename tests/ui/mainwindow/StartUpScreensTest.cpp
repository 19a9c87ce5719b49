// The real program started on a real X server in each of its start-up forms
// (a project named on the command line, with and without debug output; a
// device and a program file), shown, saved into the gallery and ended with a
// terminate signal; what it leaves behind lets the next start restore the
// project.
#include "foundation/SysVar.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Screenshot.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using TestSupport::ProgramRun;

constexpr int kStartMs = 90000;

// The whole screen, which shows the program's main window.
QString ShootScreen(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QStringLiteral("no screen");
    return TestSupport::SaveScreenArea(screen->geometry(), name);
}

} // namespace

TEST(StartUpScreens, EachStartUpFormComesUpAndTheNextStartRestoresTheProject)
{
    const QString elfSample = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    const QString projectSample = QStringLiteral(TAVIX_SAMPLES_DIR "/demo.vdebug");
    if (!QFile::exists(elfSample) || !QFile::exists(projectSample))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_FAIL() << "needs a real X server (run under tests/support/run-with-wm.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The project and its program where the program may write the project's user file.
    const QString project = dir.filePath(QStringLiteral("demo.vdebug"));
    const QString elf = dir.filePath(QStringLiteral("demo_cortexm_O0.elf"));
    ASSERT_TRUE(QFile::copy(projectSample, project));
    ASSERT_TRUE(QFile::copy(elfSample, elf));
    const QString loaded = QStringLiteral("demo_cortexm_O0.elf loaded: ");
    const QString analysed = QStringLiteral("Program analysed: ");
    const QString opened = QStringLiteral("Project file opened: ") + project;

    struct Case {
        const char *name;
        QStringList args;
        QStringList markers;
        bool projectKept;     // the recent list and the user file name the project
        bool debugOutput;     // the log also goes to standard output
    };
    const Case cases[] = {
        {"startup_project", {project}, {opened, loaded, analysed}, true, false},
        {"startup_project_debug", {project, QStringLiteral("-debug")}, {opened, loaded, analysed}, true, true},
        {"startup_device_program", {QStringLiteral("-device"), QStringLiteral("SIM-CM4"), QStringLiteral("-programfile"), elf},
         {loaded, analysed}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString userFile = project + QStringLiteral(".user");
        QFile::remove(userFile);
        ProgramRun run(QStringLiteral(TAVIX_EXECUTABLE), home.path(), home.filePath(QStringLiteral("tavix.log")));
        ASSERT_TRUE(run.Start(c.args));
        ASSERT_TRUE(run.WaitForLog(c.markers, kStartMs)) << run.Log().toStdString() << run.Output().constData();
        // The main window has settled once the program is analysed.
        QTest::qWait(1500);
        const QString shot = ShootScreen(QLatin1String(c.name));
        EXPECT_TRUE(shot.isEmpty()) << shot.toStdString();

        EXPECT_EQ(0, run.Terminate()) << run.Output().constData();
        const QString log = run.Log();
        EXPECT_FALSE(log.contains(QStringLiteral("[E]"))) << log.toStdString();
        if (c.debugOutput) {
            EXPECT_TRUE(run.Output().contains(analysed.toUtf8())) << run.Output().constData();
        }
        // Nothing of the session is lost at the end: settings, recent lists, the project's user file.
        QSettings written(home.filePath(QStringLiteral("Korvel/Tavix.conf")), QSettings::IniFormat);
        EXPECT_TRUE(written.contains(QStringLiteral("AppData/MainWindow/Geometry")));
        const QStringList recentProjects = written.value(QStringLiteral("AppData/MainWindow/RecentProjects")).toStringList();
        const QStringList recentPrograms = written.value(QStringLiteral("AppData/MainWindow/RecentPrograms")).toStringList();
        EXPECT_TRUE(recentPrograms.contains(elf)) << recentPrograms.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(c.projectKept, recentProjects.contains(project)) << recentProjects.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(c.projectKept, QFile::exists(userFile));
        if (!c.projectKept)
            continue;

        // The next start without arguments opens the most recent project
        // when the preference asks for it, from what the last run saved.
        written.setValue(QStringLiteral("AppData/Preferences/Preferences/")
                             + QString::fromLatin1(SysVars[PREF_START_WITH_MOST_RECENT_PROJ].Name),
                         1);
        written.sync();
        ProgramRun again(QStringLiteral(TAVIX_EXECUTABLE), home.path(), home.filePath(QStringLiteral("again.log")));
        ASSERT_TRUE(again.Start({}));
        EXPECT_TRUE(again.WaitForLog({opened, loaded, analysed}, kStartMs)) << again.Log().toStdString();
        EXPECT_EQ(0, again.Terminate()) << again.Output().constData();
    }
}


// A first start with no arguments opens the New Project Wizard, a modal
// dialog; a terminate signal then still ends the program as it ends without
// one: exit code 0, the settings written.
TEST(StartUpScreens, ATerminateSignalEndsTheProgramWhileAModalDialogIsOpen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        TAVIX_SKIP_MISSING() << "xwininfo (x11-utils) is not installed";
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_FAIL() << "needs a real X server (run under tests/support/run-with-wm.sh)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ProgramRun run(QStringLiteral(TAVIX_EXECUTABLE), home.path(), home.filePath(QStringLiteral("tavix.log")));
    ASSERT_TRUE(run.Start({}));
    const QDeadlineTimer deadline(kStartMs);
    while (!TestSupport::ScreenWindowTitles().contains(QStringLiteral("New Project Wizard")) && !deadline.hasExpired())
        QTest::qWait(100);
    ASSERT_TRUE(TestSupport::ScreenWindowTitles().contains(QStringLiteral("New Project Wizard")))
        << TestSupport::ScreenWindowTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(0, run.Terminate()) << run.Output().constData();
    QSettings written(home.filePath(QStringLiteral("Korvel/Tavix.conf")), QSettings::IniFormat);
    EXPECT_TRUE(written.contains(QStringLiteral("AppData/MainWindow/Geometry")));
}
