// Timeline painting: a 10,000,000-instruction trace panned and zoomed, one paint per step (goal: at most 16 ms).
//
// Input: the profile sample firmware for Cortex-M with the real core support
// plugin; the trace walks main's instructions in address order with the
// code of each call with a known target walked in between (three levels
// deep at most), repeated; 10 million
// entries fed to the timeline builder newest first in the window's chunks.
// Ours: the timeline window's canvas painting, which draws at most one frame
// per pixel column and call level. Reference: none; gdb and QEMU show no
// timeline of a trace and no tool we know of paints one from this trace, so
// the figures stand against the goal alone. Times are the paint's processor
// time, the best of three per step (the machine is shared).
#include "BenchStats.h"
#include "ProfileFirmware.h"

#include "core/Core.h"
#include "core/Timeline.h"
#include "debuginfo/Elf.h"
#include "ui/trace/TimelineWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include <ctime>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The paint's own processor time: the machine runs other work beside the benchmark.
double ThreadMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The best of three paints of one step, in milliseconds.
template <typename F> double BestOfThree(F &&paint)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double t0 = ThreadMs();
        paint();
        best = std::min(best, ThreadMs() - t0);
    }
    return best;
}

// A function's instructions in address order; at each call with a known
// target the callee's walk comes in between, three levels deep at most:
// the shape of a run through nested calls.
void Walk(ELF_FILE *file, U32 lo, U32 hi, int depth, std::vector<U32> *out)
{
    for (U64 a = lo; a < hi;) {
        CORE_INST_INFO info {};
        if (!Core::IsCode(a) || Core::AnalyzeInst(a, &info) < 0 || info.Length <= 0) {
            a += Core::InstAlign();
            continue;
        }
        out->push_back(U32(a));
        // The outermost function loops: its return is never reached.
        if (depth == 0 && (info.Flags & CORE_INST_RETURN)) {
            out->pop_back();
            return;
        }
        if ((info.Flags & CORE_INST_CALL) && (info.Flags & CORE_INST_TARGET_KNOWN) && depth < 3) {
            const int sym = ELF_FindFuncSymIdx(file, U32(Core::AlignInst(info.Target)), true);
            const ELF_SYM_HANDLE h = sym >= 0 ? ELF_GetSymHandleByIdx(file, sym) : 0;
            const U32 clo = h ? U32(Core::AlignInst(ELF_GetSymAddrRangeLo(h, 0))) : 0, chi = h ? ELF_GetSymAddrRangeHi(h, 0) : 0;
            if (chi > clo && !(clo <= a && a < chi))
                Walk(file, clo, chi, depth + 1, out);
        }
        a += U64(info.Length);
    }
}

// Passes of main with its calls walked in, repeated to n entries (oldest first).
std::vector<U32> MakeTrace(ELF_FILE *file, size_t n)
{
    std::vector<U32> pattern;
    for (U32 i = 0; i < ELF_GetNumFuncSyms(file); ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, ELF_GetFuncSymIdx(file, int(i)));
        const char *name = ELF_GetSymName(h);
        if (name && std::string(name) == "main")
            Walk(file, U32(Core::AlignInst(ELF_GetSymAddrRangeLo(h, 0))), ELF_GetSymAddrRangeHi(h, 0), 0, &pattern);
    }
    std::vector<U32> trace;
    trace.reserve(n);
    while (trace.size() < n)
        trace.push_back(pattern[trace.size() % pattern.size()]);
    return trace;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProfileFirmware firmware;
    if (!firmware.Open())
        return 1;
    ELF_FILE *file = firmware.file;

    // The window first: it starts out empty, which clears the builder.
    CTimelineWindow window(nullptr);
    window.resize(1600, 420);
    window.show();
    QApplication::processEvents();
    // Without a trace session the window shows its empty text: give the canvas its size directly.
    window.GetCanvas()->setGeometry(0, 0, 1600, 380);

    constexpr size_t kInsts = 10000000;
    const std::vector<U32> trace = MakeTrace(file, kInsts);
    (void)TL_Init(file);
    std::vector<U32> chunk(CTimelineWindow::CHUNK_PCS);
    for (size_t end = trace.size(); end > 0;) {
        const size_t k = std::min<size_t>(CTimelineWindow::CHUNK_PCS, end);
        std::copy(trace.begin() + std::ptrdiff_t(end - k), trace.begin() + std::ptrdiff_t(end), chunk.begin());
        std::reverse(chunk.begin(), chunk.begin() + std::ptrdiff_t(k));
        (void)TL_AddData(U32(k), chunk.data());
        end -= k;
    }
    std::printf("trace of %zu instructions: %llu frames on %u levels\n", kInsts,
                static_cast<unsigned long long>(TL_GetFrameTotal()), TL_GetLastRow() - TL_GetFirstRow() + 1);

    QImage image(window.GetCanvas()->size(), QImage::Format_ARGB32_Premultiplied);
    // Zoom steps from the whole trace in view down to single instructions, each panned across the trace.
    const U32 fit = window.ComputeInitialZoom(window.GetNumInsts());
    std::vector<double> ours;
    int oursMax = 0;
    int worstStep = 0;
    {
        // The first paint of a process rasterises the font's glyphs: not a cost of panning.
        QPainter warm(&image);
        (void)window.PaintCanvas(warm);
    }
    for (int z = 0; z <= 10; ++z) {
        window.SetDivSizeX(U32(double(fit) * (1.0 - z / 10.0)));
        for (int pan = 0; pan < 8; ++pan) {
            window.ScrollTo(double(window.GetNumInsts()) * (pan + 0.5) / 8, 0);
            ours.push_back(BestOfThree([&] {
                QPainter p(&image);
                oursMax = std::max(oursMax, window.PaintCanvas(p));
            }));
            if (ours.back() >= *std::max_element(ours.begin(), ours.end()))
                worstStep = z * 100 + pan;
        }
    }
    std::printf("  worst paint at zoom step %d of 10, pan %d of 8\n", worstStep / 100, worstStep % 100);
    const TIMELINE_VIEW &v = window.View();
    std::printf("  last view: data %.0f..%.0f, view %.1f..%.1f, %.3f instructions per pixel\n", v.DataRect.left(),
                v.DataRect.right(), v.ViewRect.left(), v.ViewRect.right(), v.ScaleX);
    const BenchSamples o(ours);
    std::printf("paint of a %dx%d canvas, %zu pan/zoom steps (processor time, best of three per step):\n", image.width(), image.height(), ours.size());
    std::printf("  ours (one frame per pixel column and level): %s; p99 %.2f ms; at most %d frames drawn\n",
                o.Text("ms", 2).c_str(), o.Percentile(99), oursMax);
    std::printf("  reference: none (no tool we know of paints a timeline of this trace)\n");
    std::printf("goal: every paint of the 10-million trace at most 16 ms: %s\n", o.Max() <= 16 ? "met" : "NOT met");
    TL_Reset();
    Core::DetachElfFile();
    ELF_Close(file);
    return 0;
}
