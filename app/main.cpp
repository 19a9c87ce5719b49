// Program entry: start-up, event loop and shut-down of the process.
#include "app/Engine.h"
#include "app/Startup.h"
#include "foundation/AppConsole.h"
#include "foundation/CommandLine.h"
#include "foundation/GuiThread.h"
#include "foundation/Log.h"
#include "foundation/TerminateHandler.h"
#include "platform/Console.h"
#include "script/VScript.h"
#include "ui/framework/Fonts.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    PrepareApplicationStart(argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStartDragDistance(30);
        // The program ends when its main window has closed (below), and at a
        // terminate signal; Qt's own quit whenever no window is visible after
        // another one closed would end a project's run in the middle of its
        // script.
        QApplication::setQuitOnLastWindowClosed(false);
        // A terminate signal from here on ends the event loop once it runs;
        // a project function that pauses or waits in it ends first.
        InstallTerminateHandler();
        SetTerminateListener([] { (void)VScript::StopRunningFunction(VScript::STOP_BY_TERMINATE); });
        // The library paths stay as Qt sets them: an empty list would disable
        // Qt's own platform and image plugins on this platform.
        SetGuiThreadId(QThread::currentThreadId());
        ParseCommandLine();
        QString logRefused;
        if (const char *logPath = GetLogFilePath(); logPath && !OpenLogFile(0, logPath, &logRefused))
            std::fprintf(stderr, "The log file %s cannot be written: %s\n", logPath, logRefused.toLocal8Bit().constData());
        SetFont(FONT_APP, GetAppFont(), false);
        {
            CEngine engine;
            // A user answers: the start dialogs when the command line names
            // no project, the save question at close.
            CMainWindow::SetInteractive(true);
            CMainWindow *mainWindow = MakeMainWindow(engine);
            // Queued: the loop ends after the close event has been handled.
            // exit, not quit: quit asks every window to close again, and a
            // floating dock or toolbar (which hides itself instead) would
            // refuse it.
            QObject::connect(mainWindow, &CMainWindow::Closed, &app, [] { QCoreApplication::exit(0); },
                             Qt::QueuedConnection);

            CAppConsole *console = CAppConsole::_GetSingleton();
            if (CmdLineOptions.Debug)
                console->Attach();
            else
                Platform::ReleaseConsole();
            InstallLogQtMessageHandler();

            mainWindow->show();
            result = app.exec();

            delete mainWindow;
        }
        // Settings reach the platform store only here, so values stored while
        // the main window and the engine ended are included.
        SaveSettingsAtExit();
        LogFlush();
    }
    return result;
}
