// Opening the 30 MB firmware-shaped program through the main window while a timer measures the longest stall of the GUI event loop, beside gdb loading the same file.
//   ninja programload_bench && QT_QPA_PLATFORM=offscreen bench/programload_bench [--samples N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information) opened with File.Open's own call
// on a main window with the simulated Cortex-M device selected, so the core
// support plugin analyses it and every window takes it in as at a user's
// opening. Between samples a small program is opened so that each sample
// loads the large one afresh.
// Figures: the longest gap between ticks of a 1 ms timer while the opening
// runs (the longest time the window could not paint or take input), the
// opening's total time, and the progress values the status bar showed.
// Reference: gdb-multiarch loading the same file in batch mode (`file`, then
// one symbol lookup that needs the full index), wall time of the process,
// run after each of our samples (alternately).
// Goal: no stall above 100 ms, with the progress shown.
#include "BenchStats.h"
#include "GdbBatch.h"

#include "app/Engine.h"
#include "foundation/AppEnvironment.h"
#include "ui/framework/StatusBar.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The longest gap between the ticks of a fast timer, and the progress
// values the status bar held at the ticks.
class CStallMeter {
public:
    CStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        m_worst = 0;
        m_worstEnd = 0;
        m_clock.start();
        m_progress.clear();
        m_since.start();
        m_timer.start();
    }
    void Stop()
    {
        Tick();
        m_timer.stop();
    }
    double WorstMs() const { return m_worst; }
    // When the longest stall ended, in ms from Start().
    double WorstEndMs() const { return m_worstEnd; }
    double NowMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    int ProgressValues() const { return int(m_progress.size()); }

private:
    void Tick()
    {
        const double gap = double(m_since.nsecsElapsed()) / 1e6;
        if (gap > m_worst) {
            m_worst = gap;
            m_worstEnd = NowMs();
        }
        m_since.restart();
        if (CStatusBar *bar = CStatusBar::_GetSingleton(); bar && bar->GetProgressValue() > 0)
            m_progress.insert(bar->GetProgressValue());
    }

    QTimer m_timer;
    QElapsedTimer m_since, m_clock;
    double m_worst = 0, m_worstEnd = 0;
    QSet<int> m_progress;
};

} // namespace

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
    if (!QFile::exists(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    auto *main = new CMainWindow(engine);
    main->resize(1280, 900);
    main->show();
    QElapsedTimer shown;
    shown.start();
    while (!main->IsStartedUp() && shown.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (main->SelectDevice(QStringLiteral("SIM-CM4")) < 0) {
        std::fprintf(stderr, "the simulated device's core support plugin did not load\n");
        return 1;
    }
    const QString small = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    std::printf("program: %s (%.1f MB)\n", path, double(QFile(QString::fromLocal8Bit(path)).size()) / (1 << 20));

    std::vector<double> stalls, totals, gdbTotals;
    int progressValues = 0;
    CStallMeter meter;
    for (int s = 0; s < samples; ++s) {
        if (QFile::exists(small))
            (void)main->OpenDataFile(small);
        QApplication::processEvents();
        bool done = false;
        int rc = -1;
        QElapsedTimer total;
        meter.Start();
        // When the windows had taken the program in (connected last, so called last).
        double announcedMs = -1;
        const QMetaObject::Connection announced = QObject::connect(
            main, &CMainWindow::DataFileOpened, main, [&] { announcedMs = meter.NowMs(); });
        // Opened from inside the event loop, as a menu command runs.
        QTimer::singleShot(0, main, [&] {
            total.start();
            rc = main->OpenDataFile(QString::fromLocal8Bit(path));
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(total.nsecsElapsed()) / 1e6;
        // What the opening left queued for the windows still counts.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        meter.Stop();
        if (rc != 0) {
            std::fprintf(stderr, "the program did not open (%d)\n", rc);
            return 1;
        }
        stalls.push_back(meter.WorstMs());
        totals.push_back(ms);
        progressValues = std::max(progressValues, meter.ProgressValues());
        QObject::disconnect(announced);
        const double gdbMs = GdbBatchMs(QStringLiteral(TAVIX_BENCH_GDB), path, QStringLiteral("info line main"));
        if (gdbMs > 0)
            gdbTotals.push_back(gdbMs);
        std::printf("sample %d: longest stall %.0f ms (ended at %.0f ms; the windows had the program at %.0f ms), "
                    "opening %.0f ms, %d progress values shown; gdb %.0f ms\n",
                    s + 1, meter.WorstMs(), meter.WorstEndMs(), announcedMs, ms, meter.ProgressValues(), gdbMs);
    }
    const BenchSamples stall(stalls), open(totals), gdb(gdbTotals);
    std::printf("\n%-28s ours %s\n", "longest GUI stall", stall.Text(" ms", 0).c_str());
    std::printf("%-28s ours %s\n", "program opened", open.Text(" ms", 0).c_str());
    if (gdb.Count() > 0)
        std::printf("%-28s gdb  %s\n%-28s ratio of medians ours / gdb %.2f\n", "file + info line main",
                    gdb.Text(" ms", 0).c_str(), "", open.Median() / gdb.Median());
    else
        std::printf("%-28s gdb-multiarch missing or failed: no reference figure\n", "");
    const bool met = stall.Percentile(100) <= 100.0 && progressValues > 1;
    std::printf("\ngoal (no stall above 100 ms while the program opens, progress shown): %s\n", met ? "met" : "MISSED");
    main->close();
    delete main;
    return met ? 0 : 2;
}
