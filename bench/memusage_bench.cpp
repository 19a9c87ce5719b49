// Painting the memory usage map of the large firmware at several zoom levels, beside naive painting of every region.
//   ninja memusage_bench && QT_QPA_PLATFORM=offscreen bench/memusage_bench [--samples N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units x 40 functions,
// about 30 MB with its debug information), its sections and every sized
// function and object. Goal: one frame at most 16 ms at every zoom level.
// The reference draws every region's box and name through the same mapping,
// as a view without culling or grouping would.
#include "BenchStats.h"

#include "debuginfo/Elf.h"
#include "debuginfo/MemMap.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Every region of every list, drawn whether it is in view or not.
class CNaiveMapView : public QWidget {
public:
    explicit CNaiveMapView(const CMemoryUsageLayout &layout) : m_layout(layout) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::darkGray);
        for (int t = REGION_SEGMENT; t <= REGION_SYMBOL; ++t)
            for (int i = 0, n = MEMMAP_GetRegionCount(t); i < n; ++i) {
                MEM_REGION r = MEM_REGION();
                if (MEMMAP_GetRegion(t, i, &r) != MEMMAP_OK)
                    continue;
                const QRectF box = m_layout.MapToPixels(m_layout.GetRegionRect(r));
                p.setBrush(QColor(0xFB, 0xFB, 0xFD));
                p.drawRect(box);
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, CMemoryUsageLayout::GetRegionLabel(r));
            }
    }

private:
    const CMemoryUsageLayout &m_layout;
};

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
    std::printf("program: %s\nregions: %d sections, %d symbols, %zu collapsed gaps; loaded and laid out in %.1f ms\n",
                path, MEMMAP_GetRegionCount(REGION_SECTION), MEMMAP_GetRegionCount(REGION_SYMBOL),
                window.GetLayout().GetGapList().size(), loadMs);

    CNaiveMapView naive(window.GetLayout());
    naive.resize(window.GetCanvas()->size());
    naive.show();
    shown.restart();
    while (shown.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    // A symbol in the middle of the code: the deeper levels zoom in on it.
    MEM_REGION mid = MEM_REGION();
    (void)MEMMAP_GetRegion(REGION_SYMBOL, MEMMAP_GetRegionCount(REGION_SYMBOL) / 2, &mid);  // the list is not empty
    struct Level {
        const char *name;
        U64 size;  // 0: the whole map
    };
    const Level kLevels[] = {{"whole map", 0}, {"1 MB", 1 << 20}, {"64 KB", 1 << 16}, {"4 KB", 1 << 12},
                             {"256 B", 256}, {"16 B", 16}};
    std::printf("\n%-10s %12s %9s %8s %8s %14s %8s %8s\n", "zoom", "bytes/pixel", "relayout", "ours", "p95",
                "every region", "p95", "ratio");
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
        const BenchSamples ref = TimePaints(&naive, std::max(3, samples / 5));
        std::printf("%-10s %12.3f %7.2fms %6.2fms %6.2fms %12.2fms %6.2fms %7.0fx\n", level.name,
                    window.GetLayout().GetVScale(), layout.Median(), ours.Median(), ours.Percentile(95), ref.Median(),
                    ref.Percentile(95), ref.Median() / ours.Median());
        met = met && ours.Percentile(95) <= 16.0;
    }
    std::printf("\ngoal (every zoom level at most 16 ms a frame, 95th percentile of the paint): %s\n",
                met ? "met" : "MISSED");
    window.close();
    ELF_Close(file);
    return met ? 0 : 2;
}
