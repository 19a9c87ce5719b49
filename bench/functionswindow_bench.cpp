// The functions window taking in the 30 MB firmware-shaped program's functions while a timer measures the longest stall of the GUI event loop, beside gdb listing the same functions.
//   ninja functionswindow_bench && QT_QPA_PLATFORM=offscreen bench/functionswindow_bench [--samples N]
//       [--inlined] [--filter-only] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information; 61,502 rows) loaded into the
// program database once; the functions window docked in a host window and
// shown. --inlined takes the 60 MB program of 3,000 units whose static
// functions are all inlined (ninja bench/inlined_3000/inlined_3000x40.elf):
// 123,002 rows, 120,000 of them inline functions with one expansion each.
// --filter-only builds the list once, untimed, and times the filter alone.
// Figures: per sample the list is emptied and built again as at an opening
// (rows read on the worker thread, taken in by the GUI thread): the longest
// gap between ticks of a 1 ms timer (the longest time the window could not
// paint or take input) and the time until the rows show; beside it the same
// list built wholly on the GUI thread (Init), which is how an opening built
// it before.
// Reference: gdb-multiarch with the same file open, listing its functions
// (`info functions`) as the first command of a fresh session, the command's
// time by gdb's own clock (output kept in gdb, no terminal cost); run after
// each of our samples (alternately). gdb reads its symbol tables on that first listing, where
// our program database has them read at the opening; the same command again
// in the same session is gdb's listing from tables already read.
// Then a name filter is typed into the window's filter bar one key at a
// time and erased again, over several rounds: per keystroke the longest
// stall of the GUI event loop until its rows show.
// Goals: no stall above 30 ms while the rows are built and taken in; no
// filter keystroke holding the GUI over 100 ms.
#include "BenchStats.h"
#include "EventTimes.h"
#include "GdbSession.h"
#include "StallMeter.h"

#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "tests/support/WindowTestHost.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/SortFilter.h"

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
    CEventTimedApplication app(argc, argv);
    int samples = 3;
    const char *path = TAVIX_BENCH_FIRMWARE_LARGE;
    bool filterOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--inlined") == 0)
            path = TAVIX_BENCH_INLINED_LARGE;
        else if (std::strcmp(argv[i], "--filter-only") == 0)
            filterOnly = true;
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

    CStallMeter meter;
    bool met = true;
    if (filterOnly) {
        window->StartBuild();
        while (window->IsBuilding())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("%d rows\n", window->GetFunctionsModel()->TopLevelCount());
    } else {
        std::vector<double> stalls, shown, onGui, gdbList, gdbAgain;
        const QString gdbPath = GdbPathOrEmpty(TAVIX_BENCH_GDB);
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
            double gdbMs = -1, againMs = -1;
            {
                CGdbSession gdb;
                if (gdb.Start(gdbPath, {QString::fromLocal8Bit(path)})) {
                    gdbMs = gdb.Run(QStringLiteral("info functions"));
                    againMs = gdb.Run(QStringLiteral("info functions"));
                }
            }
            if (gdbMs > 0 && againMs > 0) {
                gdbList.push_back(gdbMs);
                gdbAgain.push_back(againMs);
            }
            std::printf("sample %d: %d rows, longest stall %.0f ms, rows shown after %.0f ms; built on the GUI thread %.0f ms; "
                        "gdb's info functions %.0f ms\n",
                        s + 1, window->GetFunctionsModel()->TopLevelCount(), stalls.back(), ms, onGui.back(), gdbMs);
        }
        const BenchSamples stall(stalls), show(shown), gui(onGui), gdb(gdbList), again(gdbAgain);
        std::printf("\n%-30s ours %s\n", "longest GUI stall", stall.Text(" ms", 0).c_str());
        std::printf("%-30s ours %s\n", "built wholly on the GUI thread", gui.Text(" ms", 0).c_str());
        std::printf("%-30s ours %s\n", "functions listed", show.Text(" ms", 0).c_str());
        if (gdb.Count() > 0) {
            std::printf("%-30s gdb  %s\n%-30s ratio of medians ours / gdb %.2f\n", "info functions (first)",
                        gdb.Text(" ms", 0).c_str(), "", show.Median() / gdb.Median());
            std::printf("%-30s gdb  %s\n%-30s ratio of medians ours / gdb %.2f\n", "info functions (again)",
                        again.Text(" ms", 0).c_str(), "", show.Median() / again.Median());
        }
        else
            std::printf("%-30s gdb-multiarch missing or failed: no reference figure\n", "");
        met = stall.Percentile(100) <= 30.0;
        std::printf("\ngoal (no stall above 30 ms while the functions window takes in the program): %s\n", met ? "met" : "MISSED");
    }

    // Typing a name into the filter bar and erasing it, a key at a time.
    window->SetFilterBarEnabled(true);
    QApplication::processEvents();
    CFilterHeaderView *bar = window->GetFilterHeaderView();
    CSortFilter *proxy = window->GetSortFilter();
    const QString word = QStringLiteral("step_12_3");
    QStringList keys;
    for (int n = 1; n <= word.size(); ++n)
        keys << word.left(n);
    for (int n = int(word.size()) - 1; n >= 0; --n)
        keys << word.left(n);
    std::vector<double> keyStalls, keyShown, keyEvents, keyCpu, slowest(size_t(keys.size()), 0.0);
    std::vector<double> slowestCpu(size_t(keys.size()), 0.0);
    QString slowestEvent;
    double slowestStall = 0;
    for (int s = 0; s < samples; ++s)
        for (int k = 0; k < keys.size(); ++k) {
            QElapsedTimer timer;
            app.Mark();
            meter.Start();
            timer.start();
            bar->SetColumnFilterText(0, keys.at(k));
            QApplication::processEvents();
            while (proxy->IsFilterPending())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // The view's layout and paint of the new rows.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 50)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            keyShown.push_back(double(timer.nsecsElapsed()) / 1e6 - 50.0);
            keyStalls.push_back(meter.Stop());
            keyEvents.push_back(app.LongestMs());
            keyCpu.push_back(app.LongestCpuMs());
            slowest[size_t(k)] = std::max(slowest[size_t(k)], keyStalls.back());
            slowestCpu[size_t(k)] = std::max(slowestCpu[size_t(k)], keyCpu.back());
            if (keyStalls.back() > slowestStall) {
                slowestStall = keyStalls.back();
                slowestEvent = QStringLiteral("\"%1\": %2").arg(keys.at(k), app.Longest());
            }
        }
    std::printf("\nfilter keystrokes in %d rows, longest stall of each:", window->GetFunctionsModel()->TopLevelCount());
    for (int k = 0; k < keys.size(); ++k)
        std::printf(" \"%s\" %.0f", qPrintable(keys.at(k)), slowest[size_t(k)]);
    std::printf(" ms\nmost GUI-thread CPU in one event of each:");
    for (int k = 0; k < keys.size(); ++k)
        std::printf(" \"%s\" %.0f", qPrintable(keys.at(k)), slowestCpu[size_t(k)]);
    const BenchSamples keyStall(keyStalls), keyShow(keyShown), keyEvent(keyEvents), keyCpuTime(keyCpu);
    std::printf(" ms\nthe slowest keystroke's longest event: %s", qPrintable(slowestEvent));
    std::printf("\n%-30s ours %s\n%-30s ours %s\n%-30s ours %s\n%-30s ours %s\n", "filter keystroke, stall",
                keyStall.Text(" ms", 0).c_str(), "filter keystroke, longest event", keyEvent.Text(" ms", 0).c_str(),
                "filter keystroke, event cpu", keyCpuTime.Text(" ms", 0).c_str(),
                "filter keystroke, rows shown", keyShow.Text(" ms", 0).c_str());
    const bool filterMet = keyStall.Percentile(100) <= 100.0;
    std::printf("goal (no filter keystroke holding the GUI over 100 ms): %s\n", filterMet ? "met" : "MISSED");
    return met && filterMet ? 0 : 2;
}
