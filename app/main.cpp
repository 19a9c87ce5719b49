// Program entry: start-up, event loop and shut-down of the process.
#include "app/Engine.h"
#include "app/Startup.h"
#include "foundation/AppConsole.h"
#include "foundation/CommandLine.h"
#include "foundation/GuiThread.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/TerminateHandler.h"
#include "platform/Console.h"
#include "ui/framework/Fonts.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QThread>

int main(int argc, char *argv[])
{
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setStartDragDistance(30);
        // A terminate signal from here on ends the event loop once it runs.
        InstallTerminateHandler();
        // The library paths stay as Qt sets them: an empty list would disable
        // Qt's own platform and image plugins on this platform.
        SetGuiThreadId(QThread::currentThreadId());
        ParseCommandLine();
        if (const char *logPath = GetLogFilePath())
            OpenLogFile(0, logPath);
        SetFont(FONT_APP, GetAppFont(), false);
        {
            CEngine engine;
            // A user answers: the start dialogs when the command line names
            // no project, the save question at close.
            CMainWindow::SetInteractive(true);
            CMainWindow *mainWindow = MakeMainWindow(engine);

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
        CSettingsStore::Save();
        LogFlush();
    }
    return result;
}
