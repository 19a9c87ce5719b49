// Painting the memory usage map of the large firmware at several zoom levels; reading its regions beside nm.
//   ninja memusage_bench && QT_QPA_PLATFORM=offscreen bench/memusage_bench [--samples N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information), its sections and every sized
// function and object.
// Reading the regions: the file opened, its sections and sized symbols taken
// into the map and the window laid out, beside what a user runs for the same
// list without us, `nm -S --size-sort` over the file (process wall time,
// output discarded); samples alternate.
// Painting: no tool we know of paints a program's memory map, so the frame
// times stand against their goal alone: one frame at most 16 ms at every
// zoom level.
#include "BenchStats.h"
#include "GdbBatch.h"

#include "debuginfo/Elf.h"
#include "debuginfo/MemMap.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

BenchSamples TimePaints(QWidget *widget, int samples)
{
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        widget->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return BenchSamples(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int samples = 30;
    const char *path = TAVIX_BENCH_FIRMWARE_LARGE;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::max(3, std::atoi(argv[++i]));
        else
            path = argv[i];
    }
    ELF_FILE *file = ELF_Open(path);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    CMemoryUsageWindow window(nullptr);
    window.resize(727, 900);
    window.show();
    QApplication::processEvents();
    // The canvas shows once the map has regions, and gets its size from the window's layout.
    QElapsedTimer shown;
    QElapsedTimer load;
    load.start();
    (void)MEMMAP_LoadProgram(file);  // always succeeds
    window.Update();
    const double loadMs = double(load.nsecsElapsed()) / 1e6;
    shown.restart();
    while (window.GetCanvas()->height() < 600 && shown.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.ScaleToFitAllRegions();
    std::printf("canvas: %d x %d pixels\n", window.GetCanvas()->width(), window.GetCanvas()->height());
    std::printf("program: %s\nregions: %d sections, %d symbols, %zu collapsed gaps; first reading %.1f ms\n",
                path, MEMMAP_GetRegionCount(REGION_SECTION), MEMMAP_GetRegionCount(REGION_SYMBOL),
                window.GetLayout().GetGapList().size(), loadMs);

    // The regions read again from the file, alternately with nm.
    std::vector<double> reads, nms;
    for (int i = 0; i < std::max(3, samples / 3); ++i) {
        (void)MEMMAP_ClearProgram();
        window.Update();
        ELF_Close(file);
        QElapsedTimer timer;
        timer.start();
        file = ELF_Open(path);
        if (!file) {
            std::fprintf(stderr, "cannot open %s again\n", path);
            return 1;
        }
        (void)MEMMAP_LoadProgram(file);
        window.Update();
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (const double ms = ProcessMs(QStringLiteral(TAVIX_BENCH_NM),
                                        {QStringLiteral("-S"), QStringLiteral("--size-sort"), QString::fromLocal8Bit(path)});
            ms > 0)
            nms.push_back(ms);
    }
    window.ScaleToFitAllRegions();
    const BenchSamples read(reads), nm(nms);
    std::printf("\n%-30s ours %s\n", "regions read and laid out", read.Text(" ms", 1).c_str());
    if (nm.Count() > 0)
        std::printf("%-30s nm   %s\n%-30s ratio of medians ours / nm %.2f\n", "nm -S --size-sort", nm.Text(" ms", 1).c_str(),
                    "", read.Median() / nm.Median());
    else
        std::printf("%-30s nm missing: no reference figure\n", "");

    // A symbol in the middle of the code: the deeper levels zoom in on it.
    MEM_REGION mid = MEM_REGION();
    (void)MEMMAP_GetRegion(REGION_SYMBOL, MEMMAP_GetRegionCount(REGION_SYMBOL) / 2, &mid);  // the list is not empty
    struct Level {
        const char *name;
        U64 size;  // 0: the whole map
    };
    const Level kLevels[] = {{"whole map", 0}, {"1 MB", 1 << 20}, {"64 KB", 1 << 16}, {"4 KB", 1 << 12},
                             {"256 B", 256}, {"16 B", 16}};
    std::printf("\npainting (no reference: no tool we know of paints this map)\n%-10s %12s %9s %8s %8s %8s\n", "zoom",
                "bytes/pixel", "relayout", "ours", "p95", "max");
    bool met = true;
    for (const Level &level : kLevels) {
        if (level.size == 0)
            window.ScaleToFitAllRegions();
        else
            window.ScaleToFit(mid.start - level.size / 2, level.size);
        // What a scroll step costs before its paint: the visible items rebuilt.
        std::vector<double> relayout;
        for (int i = 0; i < samples; ++i) {
            QElapsedTimer timer;
            timer.start();
            window.Update();
            relayout.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const BenchSamples layout(relayout);
        const BenchSamples ours = TimePaints(window.GetCanvas(), samples);
        std::printf("%-10s %12.3f %7.2fms %6.2fms %6.2fms %6.2fms\n", level.name, window.GetLayout().GetVScale(),
                    layout.Median(), ours.Median(), ours.Percentile(95), ours.Max());
        met = met && ours.Percentile(95) <= 16.0;
    }
    std::printf("\ngoal (every zoom level at most 16 ms a frame, 95th percentile of the paint): %s\n",
                met ? "met" : "MISSED");
    window.close();
    ELF_Close(file);
    return met ? 0 : 2;
}
