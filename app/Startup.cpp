// The main window as the program starts it, and the settings as it ends.
#include "app/Startup.h"

#include "app/Engine.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SettingsStore.h"
#include "foundation/TerminateHandler.h"
#include "platform/FontConfig.h"
#include "ui/mainwindow/MainWindow.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

void PrepareApplicationStart()
{
    Platform::StartFontConfigLoad();
}

CMainWindow *MakeMainWindow(CEngine &engine)
{
    QString device;
    const QString program = CMainWindow::ProgramNamedOnCommandLine(&device);
    CMainWindow::LoadProgramAhead(engine, program, device);
    return new CMainWindow(engine);
}

void SaveSettingsAtExit()
{
    QString why;
    if (CSettingsStore::Save(&why))
        return;
    const QString text = QStringLiteral("The settings could not be saved to %1: %2.").arg(CSettingsStore::FilePath(), why);
    // The log may go nowhere (no log file, no -debug): the terminal that
    // started the program hears it too.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Offscreen, or after a terminate signal, a box would wait for no one.
    const bool userThere = CMainWindow::IsInteractive() && !IsTerminateRequested()
                           && QGuiApplication::platformName() != QLatin1String("offscreen");
    if (userThere)
        QMessageBox::warning(nullptr, GetProductTitle(false, false),
                             text + QStringLiteral("\n\nThis session's changes to the window layout, the recent files "
                                                   "and the preferences are lost; the settings file is as it was."));
}
