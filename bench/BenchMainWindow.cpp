/*
 * Turns a benchmark's arguments into settings and brings up a main window on an engine the caller
 * has already built. Start-up needs the event loop, so the window is shown and events are pumped
 * until it reports ready, and only then is the device selected.
 */
#include "BenchMainWindow.h"

#include "app/Engine.h"
#include "foundation/AppEnvironment.h"
#include "ui/framework/Fonts.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ParseProgramBenchArgs(int argc, char **argv, int *samples, const char **program)
{
    for (int i = 1; i < argc; ++i) {
        // A trailing "--samples" with no value falls through to the else branch and is taken as
        // the program. A value that is not a number gives 0 from atoi and so 1 sample.
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            *samples = std::max(1, std::atoi(argv[++i]));
        else
            *program = argv[i];
    }
}

CMainWindow *StartBenchMainWindow(CEngine &engine, const QStringList &programs)
{
    for (const QString &program : programs) {
        if (!QFile::exists(program)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(program));
            return nullptr;
        }
    }
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    // The application font of the program entry: the window is styled with it.
    SetFont(FONT_APP, GetAppFont(), false);
    auto *main = new CMainWindow(engine);
    main->resize(1280, 900);
    main->show();
    QElapsedTimer started;
    started.start();
    while (!main->IsStartedUp() && started.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!main->IsStartedUp() || main->SelectDevice(QStringLiteral("SIM-CM4")) < 0) {
        std::fprintf(stderr, "the main window did not start, or the simulated device's core support plugin did not load\n");
        delete main;
        return nullptr;
    }
    return main;
}
