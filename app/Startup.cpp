// The main window as the program starts it, and the settings as it ends.
#include "app/Startup.h"

#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/HeapRelease.h"
#include "foundation/SettingsStore.h"
#include "foundation/TerminateHandler.h"
#include "platform/FontConfig.h"
#include "ui/mainwindow/MainWindow.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

void PrepareApplicationStart(int argc, char **argv)
{
    Platform::StartFontConfigLoad();
    // Before the program's read allocates its first large block.
    HeapRelease::KeepLargeBlocksMapped();
    // The program the command line names is read while the application
    // connects to the display and the engine starts. The arguments are read
    // as the application will read them; where its own options make them
    // name another program, the load closes this one and reads that.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CMDLINE_OPTIONS options;
    ReadCommandLineOptions(options, args);
    // With -debug its opening traces the symbol module into the log, which is not open yet.
    if (options.Debug)
        return;
    QString device;
    const QString program = CMainWindow::ProgramNamedBy(args.mid(1), options, &device);
    if (!program.isEmpty() && HasElfIdentification(program))
        ElfApi::ReadProgramAtEntry(program);
}

CMainWindow *MakeMainWindow(CEngine &engine)
{
    QString device;
    const QString program = CMainWindow::ProgramNamedOnCommandLine(&device);
    if (!CMainWindow::LoadProgramAhead(engine, program, device))
        ElfApi::DropProgramReadAtEntry();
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
