// The console window on a real X server, saved into the screenshot gallery.
#include "app/Engine.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "tests/support/Screenshot.h"
#include "ui/mainwindow/ConsoleWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

// The console as a user sees it after a few commands: log lines, an echoed
// command and its output, a script line, an error, time stamps beside them,
// the shared horizontal scroll bar for the long line and a command half
// typed. The main window's handlers run the commands on the real engine.
TEST(ConsoleScreens, MessagesTimeStampsAndCommandLine)
{
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    // After the engine, which loads the saved preferences.
    SysVar::SetValue(&SysVars[PREF_SHOW_TIMESTAMPS_CONSOLE], 1, false);
    auto *window = new CMainWindow(engine);
    {
        // A console window of its own on the screen; it takes the messages over.
        CConsoleWindow console;
        console.setGeometry(120, 120, 760, 300);
        console.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));

        CConsoleModel *model = CConsoleModel::_GetSingleton();
        CConsoleWindow::Print(QStringLiteral("Tavix started"));
        CConsoleWindow::Print(QStringLiteral("Vexlo: connected to SIM-CM4 (simulated)"), QColor(0xFF00008B));
        model->ExecuteCommand(QStringLiteral("Project.SetDevice SIM-CM4"));
        model->ExecuteCommand(QStringLiteral("Util.Log \"Hello from the console\""));
        model->ExecuteCommand(QStringLiteral("Foo 1 2"));
        CConsoleWindow::Print(QStringLiteral("Registers:\n  R0 = 0x00000000\n  PC = 0x08000124"), Qt::transparent, true);
        CConsoleWindow::Print(QStringLiteral("Program file /home/user/projects/motor-control/firmware/build/debug/"
                                             "motor_control_cortexm4_with_a_long_name.elf loaded: 1234 functions"));
        while (model->Drain() > 0) {
        }
        console.CommandLine()->setText(QStringLiteral("Project.SetTIF"));
        QTest::qWait(200);
        const QString error = SaveScreenshot(&console, QStringLiteral("console"));
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    }
    delete window;
    qInstallMessageHandler(nullptr);
}
