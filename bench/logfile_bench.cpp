// Opening the 30 MB firmware-shaped program through the main window with an application log file (-logfile) and without one, alternately.
//   ninja logfile_bench && QT_QPA_PLATFORM=offscreen taskset -c 2-7 bench/logfile_bench [--samples N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information), opened with File.Open's own call
// on a main window with the simulated Cortex-M device selected; a small
// program is opened between samples so that each loads the large one afresh.
// Figures: the opening's time with the log file and without it, taken in
// turns; the lines each opening added to the log and whether each logged
// its "File.Open: completed" line.
// Reference: the same opening without a log file, in the same run.
// Goal: with the log file at most 1.1 times the time without it, every
// opening's completion line in the log.
#include "BenchMainWindow.h"
#include "BenchStats.h"

#include "app/Engine.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kGoalRatio = 1.1;

// Switches the application log file as the -logfile option sets it at start-up.
void UseLogFile(const QString &path)
{
    LogFlush();
    CloseLogFile(0);
    CmdLineOptions.LogFile = path;
    ResetLogFilePathForTest();
    if (!path.isEmpty())
        (void)OpenLogFile(0, GetLogFilePath());
}

// Lines in the file, and how many of them tell of a completed opening.
int CountLines(const QString &path, int *completed)
{
    QFile f(path);
    *completed = 0;
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        ++lines;
        if (line.contains("File.Open: completed"))
            ++*completed;
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int samples = 5;
    const char *path = TAVIX_BENCH_FIRMWARE_LARGE;
    ParseProgramBenchArgs(argc, argv, &samples, &path);
    const QString large = QString::fromLocal8Bit(path);
    const QString small = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf");
    QTemporaryDir dir;
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {large, small});
    if (!main)
        return 1;
    std::printf("program: %s (%.1f MB)\n", path, double(QFile(large).size()) / (1 << 20));

    std::vector<double> with, without;
    std::vector<double> lines;
    int missing = 0;
    for (int s = 0; s < 2 * samples; ++s) {
        const bool logged = s % 2 == 0;
        const QString log = logged ? dir.filePath(QStringLiteral("open%1.log").arg(s)) : QString();
        UseLogFile(log);
        if (main->OpenDataFile(small) != 0)
            return 1;
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        if (main->OpenDataFile(large) != 0) {
            std::fprintf(stderr, "the program did not open\n");
            return 1;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        UseLogFile(QString());   // writes the batch still held
        if (!logged) {
            without.push_back(ms);
            std::printf("sample %d: without a log file %.0f ms\n", s / 2 + 1, ms);
            continue;
        }
        with.push_back(ms);
        int completed = 0;
        lines.push_back(CountLines(log, &completed));
        // Two openings each: the small program's and the large one's.
        missing += completed == 2 ? 0 : 1;
        std::printf("sample %d: with a log file %.0f ms, %.0f lines logged, %d completion lines\n", s / 2 + 1, ms,
                    lines.back(), completed);
    }
    const BenchSamples w(with), wo(without), l(lines);
    std::printf("\nopened with -logfile    %s\n", w.Text(" ms", 0).c_str());
    std::printf("opened without          %s\n", wo.Text(" ms", 0).c_str());
    std::printf("ratio of medians        %.2f (goal at most %.1f)\n", w.Median() / wo.Median(), kGoalRatio);
    std::printf("lines per logged opening %s; openings without their completion line: %d\n", l.Text("", 0).c_str(),
                missing);
    const bool met = w.Median() <= kGoalRatio * wo.Median() && missing == 0;
    std::printf("\ngoal (with the log file at most %.1fx, no line lost): %s\n", kGoalRatio, met ? "met" : "MISSED");
    main->close();
    delete main;
    return met ? 0 : 2;
}
