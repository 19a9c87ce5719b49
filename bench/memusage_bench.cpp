// The memory usage map of the large firmware read beside nm, then zoomed by Ctrl+wheel notches and paged by PageUp and PageDown through the X server, each until the map on the display shows the new view.
//   ninja memusage_bench && bench/memusage_bench [--rounds N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information), its sections and every sized
// function and object.
// Reading the regions: the file opened, its sections and sized symbols taken
// into the map and the window laid out, beside what a user runs for the same
// list without us, `nm -S --size-sort` over the file (process wall time,
// output discarded); samples alternate.
// Zooming and paging: the window, 727 x 900, is a window of its own on the
// X server DISPLAY names (else on an Xvfb with openbox of its own), the
// whole map in view and its canvas clicked once to take the keyboard. Each
// round: Ctrl+wheel notches away from the user over the middle of the map,
// one at a time, zooming in as far as the window goes; there, ten pages
// down and ten up; then as many notches zooming out. Each input is timed
// from its X event until the canvas has repainted showing the view it moved
// to and the picture is on the display (see XDisplayInput.h). No tool we
// know of paints a program's memory map, so those times stand against their
// goal alone: every input shown within 16 ms.
#include "BenchDisplay.h"
#include "BenchStats.h"
#include "GdbBatch.h"

#include "debuginfo/Elf.h"
#include "debuginfo/MemMap.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr double kGoalMs = 16.0;
// Between inputs, as between a user's: the window's timers run.
constexpr int kSettleMs = 30;
// No notch zooms further in or out after this many.
constexpr int kMaxNotches = 200;

// What an input moves: the zoom and the place in view.
struct Placed {
    double vScale;
    int top, left;
    bool operator==(const Placed &o) const { return vScale == o.vScale && top == o.top && left == o.left; }
};

Placed PlaceOf(const CMemoryUsageWindow &window)
{
    return {window.GetLayout().GetVScale(), window.GetVerticalScrollBar()->value(),
            window.GetHorizontalScrollBar()->value()};
}

enum KIND { KIND_ZOOM_IN, KIND_PAGE, KIND_ZOOM_OUT, KIND_COUNT };
const char *const kKindNames[KIND_COUNT] = {"Ctrl+wheel zooming in", "PageDown / PageUp", "Ctrl+wheel zooming out"};

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const int rounds = user.IntOption("--rounds", 2);
    const char *path = TAVIX_BENCH_FIRMWARE_LARGE;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            ++i;
        else
            path = argv[i];
    }
    ELF_FILE *file = ELF_Open(path);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    CMemoryUsageWindow window(nullptr);
    window.setGeometry(20, 40, 727, 900);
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
    std::printf("%s\ncanvas: %d x %d pixels\n", user.display.Describe().c_str(), window.GetCanvas()->width(),
                window.GetCanvas()->height());
    std::printf("program: %s\nregions: %d sections, %d symbols, %zu collapsed gaps; first reading %.1f ms\n",
                path, MEMMAP_GetRegionCount(REGION_SECTION), MEMMAP_GetRegionCount(REGION_SYMBOL),
                window.GetLayout().GetGapList().size(), loadMs);

    // The regions read again from the file, alternately with nm.
    std::vector<double> reads, nms;
    for (int i = 0; i < 10; ++i) {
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

    QWidget *canvas = window.GetCanvas();
    if (!input.Activate(&window) || !input.ClickUntil(canvas, [&] { return canvas->hasFocus(); })) {
        std::fprintf(stderr, "the memory usage window did not get the keyboard focus\n");
        return 1;
    }
    RunEventsFor(200);
    const auto timed = [&](const std::function<void()> &give) {
        return TimeToMove(input, give, canvas, [&] { return PlaceOf(window); }, kSettleMs);
    };
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    std::vector<double> times[KIND_COUNT];
    double deepest = 0;
    for (int r = 0; r < rounds; ++r) {
        window.ScaleToFitAllRegions();
        RunEventsFor(kSettleMs);
        // As far in as a notch zooms (past the deepest zoom a notch may still nudge the place).
        int notches = 0;
        for (; notches < kMaxNotches; ++notches) {
            const double scale = window.GetLayout().GetVScale();
            const double ms = timed([&] { input.Wheel(canvas, middle, 1, Qt::ControlModifier); });
            if (ms < 0 || window.GetLayout().GetVScale() == scale)
                break;
            times[KIND_ZOOM_IN].push_back(ms);
        }
        deepest = window.GetLayout().GetVScale();
        for (int key : {Qt::Key_PageDown, Qt::Key_PageUp})
            for (int p = 0; p < 10; ++p) {
                const double ms = timed([&] { input.Key(key); });
                if (ms >= 0)
                    times[KIND_PAGE].push_back(ms);
            }
        for (int n = 0; n < notches; ++n) {
            const double ms = timed([&] { input.Wheel(canvas, middle, -1, Qt::ControlModifier); });
            if (ms < 0)
                break;
            times[KIND_ZOOM_OUT].push_back(ms);
        }
    }
    std::printf("\nzooming and paging (no reference: no tool we know of paints this map); deepest zoom %.4f bytes per "
                "pixel\n", deepest);
    std::vector<double> all;
    for (int k = 0; k < KIND_COUNT; ++k) {
        if (times[k].empty()) {
            std::printf("  %-26s no input moved the view\n", kKindNames[k]);
            continue;
        }
        all.insert(all.end(), times[k].begin(), times[k].end());
        std::printf("  %-26s %s\n", kKindNames[k], BenchSamples(times[k]).Text(" ms", 2).c_str());
    }
    const bool moved = std::all_of(std::begin(times), std::end(times), [](const auto &t) { return !t.empty(); });
    const BenchSamples o(all);
    const bool met = moved && o.Max() <= kGoalMs;
    std::printf("input to the repaint of the map, all inputs: %s; p95 %.2f ms\n", o.Text(" ms", 2).c_str(),
                o.Percentile(95));
    std::printf("\ngoal (every input shown within %.0f ms): %s (worst %.2f ms)\n", kGoalMs, met ? "met" : "MISSED",
                o.Max());
    window.close();
    ELF_Close(file);
    return met ? 0 : 2;
}
