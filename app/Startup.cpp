#include "app/Startup.h"

#include "app/Engine.h"
#include "ui/mainwindow/MainWindow.h"

CMainWindow *MakeMainWindow(CEngine &engine)
{
    QString device;
    const QString program = CMainWindow::ProgramNamedOnCommandLine(&device);
    CMainWindow::LoadProgramAhead(engine, program, device);
    return new CMainWindow(engine);
}
