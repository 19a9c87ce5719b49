// The functions window taking in the 30 MB firmware-shaped program's functions while a timer measures the longest stall of the GUI event loop, beside gdb listing the same functions.
//   ninja functionswindow_bench && QT_QPA_PLATFORM=offscreen bench/functionswindow_bench [--samples N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information) loaded into the program database
// once; the functions window docked in a host window and shown.
// Figures: per sample the list is emptied and built again as at an opening
// (rows read on the worker thread, taken in by the GUI thread): the longest
// gap between ticks of a 1 ms timer (the longest time the window could not
// paint or take input) and the time until the rows show; beside it the same
// list built wholly on the GUI thread (Init), which is how an opening built
// it before.
// Reference: gdb-multiarch loading the file in batch mode and listing its
// functions (`info functions`), wall time of the process.
// Goal: no stall above 30 ms while the rows are built and taken in.
#include "BenchStats.h"
#include "GdbBatch.h"
#include "StallMeter.h"

#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "tests/support/WindowTestHost.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int samples = 3;
    const char *path = TAVIX_BENCH_FIRMWARE_LARGE;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::max(1, std::atoi(argv[++i]));
        else
            path = argv[i];
    }
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    if (ElfApi::Init(QString::fromLocal8Bit(path)) != ElfApi::ELF_API_OK) {
        std::fprintf(stderr, "cannot load %s\n", path);
        return 1;
    }
    std::printf("program: %s (%.1f MB, %lld functions)\n", path,
                double(QFile(QString::fromLocal8Bit(path)).size()) / (1 << 20), (long long)ElfApi::GetFuncs().size());
    TestSupport::CTestHostWindow host;
    host.setGeometry(40, 40, 1100, 720);
    auto *window = host.AddDocked<CFunctionsWindow>(QStringLiteral("Functions"));
    host.show();
    QApplication::processEvents();

    std::vector<double> stalls, shown, onGui;
    CStallMeter meter;
    for (int s = 0; s < samples; ++s) {
        window->GetFunctionsModel()->Clear();
        QApplication::processEvents();
        QElapsedTimer total;
        meter.Start();
        total.start();
        window->StartBuild();
        while (window->IsBuilding())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(total.nsecsElapsed()) / 1e6;
        // What the rows left queued for the view (its layout, a paint) still counts.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        stalls.push_back(meter.Stop());
        shown.push_back(ms);

        window->GetFunctionsModel()->Clear();
        QApplication::processEvents();
        QElapsedTimer gui;
        gui.start();
        window->Init();
        onGui.push_back(double(gui.nsecsElapsed()) / 1e6);
        std::printf("sample %d: %d rows, longest stall %.0f ms, rows shown after %.0f ms; built on the GUI thread %.0f ms\n",
                    s + 1, window->GetFunctionsModel()->TopLevelCount(), stalls.back(), ms, onGui.back());
    }
    const BenchSamples stall(stalls), show(shown), gui(onGui);
    const double gdbMs = GdbBatchMs(QStringLiteral(TAVIX_BENCH_GDB), path, QStringLiteral("info functions"));
    std::printf("\n%-40s %12s %12s %12s\n", "", "ours", "gdb", "ratio");
    std::printf("%-40s %10.0fms %12s %12s\n", "longest GUI stall (median)", stall.Median(), "-", "-");
    std::printf("%-40s %10.0fms %12s %12s\n", "built wholly on the GUI thread (median)", gui.Median(), "-", "-");
    if (gdbMs > 0)
        std::printf("%-40s %10.0fms %10.0fms %11.2fx\n", "functions listed (median)", show.Median(), gdbMs,
                    show.Median() / gdbMs);
    else
        std::printf("%-40s %10.0fms %12s %12s\n", "functions listed (median)", show.Median(), "n/a", "-");
    std::printf("stall %s; listed %s\n", stall.Text("ms", 0).c_str(), show.Text("ms", 0).c_str());
    const bool met = stall.Percentile(100) <= 30.0;
    std::printf("\ngoal (no stall above 30 ms while the functions window takes in the program): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 2;
}
