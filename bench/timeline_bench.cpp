// Timeline window: a 10,000,000-instruction trace zoomed by the mouse wheel and panned by PageUp and PageDown (through the X server), each until the canvas shows the new view on the display (goal: at most 16 ms).
//   ninja timeline_bench && bench/timeline_bench [--rounds N]
// Runs on the X server DISPLAY names, else on an Xvfb with openbox of its
// own (QT_QPA_PLATFORM=offscreen: Qt's offscreen platform, no real display).
// Input: the profile sample firmware for Cortex-M with the real core support
// plugin; the trace walks main's instructions in address order with the
// code of each call with a known target walked in between (three levels
// deep at most), repeated; 10 million entries fed to the timeline builder
// newest first in the window's chunks. The timeline window, 1240 x 420, is a
// window of its own on the display, the trace's timeline shown in it as
// beside a trace session (its canvas draws at most one frame per pixel
// column and call level), the canvas clicked once to take the keyboard.
// Each round, from the whole trace in view: notches of the wheel over the
// canvas one at a time, zooming in as far as the window goes; there, pages
// back (PageUp) and forth (PageDown) across the trace; then as many notches
// zooming out, back to the whole trace. Each input is timed from its X event until the
// canvas has repainted showing the view or cursor it moved to (the paint's
// top-level update request returned, the backing store flushed and an X
// round trip done; see XDisplayInput.h). Every sample counts: median and
// worst of all of them, per kind of input.
// Reference: none; gdb and QEMU show no timeline of a trace and no tool we
// know of paints one from this trace, so the figures stand against the goal
// alone.
#include "BenchDisplay.h"
#include "BenchStats.h"
#include "ProfileFirmware.h"

#include "core/Core.h"
#include "core/Timeline.h"
#include "debuginfo/Elf.h"
#include "ui/trace/TimelineWindow.h"


#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kGoalMs = 16.0;
// Between inputs, as between a user's: the window's timers run.
constexpr int kSettleMs = 30;
// No wheel notch zooms further in or out after this many.
constexpr int kMaxNotches = 200;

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

// What an input moves: the view (zoom and place) and the cursor.
struct Placed {
    double divSize, left, cursor;
    bool operator==(const Placed &o) const { return divSize == o.divSize && left == o.left && cursor == o.cursor; }
};

Placed PlaceOf(const CTimelineWindow &window)
{
    const TIMELINE_VIEW &v = window.View();
    return {v.DivSize, v.ViewRect.left(), v.CursorPos};
}

enum KIND { KIND_ZOOM_IN, KIND_PAGE, KIND_ZOOM_OUT, KIND_COUNT };
const char *const kKindNames[KIND_COUNT] = {"wheel notch zooming in", "PageUp / PageDown", "wheel notch zooming out"};

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const int rounds = user.IntOption("--rounds", 3);
    ProfileFirmware firmware;
    if (!firmware.Open())
        return 1;
    ELF_FILE *file = firmware.file;

    // The window first: it starts out empty, which clears the builder.
    CTimelineWindow window(nullptr);
    window.setGeometry(20, 100, 1240, 420);
    window.show();
    QApplication::processEvents();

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
    // Without a trace session the window shows its empty text: the canvas
    // shows the timeline fed to it, as beside a session.
    if (QWidget *content = window.centralWidget())
        content->show();
    const U32 fit = window.ComputeInitialZoom(window.GetNumInsts());
    window.SetDivSizeX(fit);
    window.ScrollTo(double(window.GetNumInsts()) / 2, 0);
    QWidget *canvas = window.GetCanvas();
    if (!input.Activate(&window)
        || !input.ClickUntil(canvas, [&] { return canvas->hasFocus(); })) {
        std::fprintf(stderr, "the timeline window did not get the keyboard focus\n");
        return 1;
    }
    RunEventsFor(200);
    std::printf("%s\ntrace of %zu instructions: %llu frames on %u levels; canvas %dx%d; %d rounds\n",
                user.display.Describe().c_str(), kInsts, static_cast<unsigned long long>(TL_GetFrameTotal()),
                TL_GetLastRow() - TL_GetFirstRow() + 1, canvas->width(), canvas->height(), rounds);

    const auto timed = [&](const std::function<void()> &give) {
        return TimeToMove(input, give, canvas, [&] { return PlaceOf(window); }, kSettleMs);
    };
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    std::vector<double> samples[KIND_COUNT];
    for (int r = 0; r < rounds; ++r) {
        window.SetDivSizeX(fit);
        window.ScrollTo(double(window.GetNumInsts()) / 2, 0);
        RunEventsFor(kSettleMs);
        // Wheel away from the user zooms in, toward the user out.
        int notches = 0;
        for (; notches < kMaxNotches; ++notches) {
            const double ms = timed([&] { input.Wheel(canvas, middle, 1); });
            if (ms < 0)
                break;
            samples[KIND_ZOOM_IN].push_back(ms);
        }
        for (int key : {Qt::Key_PageUp, Qt::Key_PageDown})
            for (int p = 0; p < 10; ++p) {
                const double ms = timed([&] { input.Key(key); });
                if (ms >= 0)
                    samples[KIND_PAGE].push_back(ms);
            }
        // As many back: the whole trace in view again.
        for (int n = 0; n < notches; ++n) {
            const double ms = timed([&] { input.Wheel(canvas, middle, -1); });
            if (ms < 0)
                break;
            samples[KIND_ZOOM_OUT].push_back(ms);
        }
    }
    const TIMELINE_VIEW &v = window.View();
    std::printf("last view: data %.0f..%.0f, view %.1f..%.1f, %.3f instructions per pixel\n", v.DataRect.left(),
                v.DataRect.right(), v.ViewRect.left(), v.ViewRect.right(), v.ScaleX);
    std::vector<double> all;
    for (int k = 0; k < KIND_COUNT; ++k) {
        if (samples[k].empty()) {
            std::fprintf(stderr, "no %s moved the view\n", kKindNames[k]);
            return 1;
        }
        all.insert(all.end(), samples[k].begin(), samples[k].end());
        std::printf("  %-26s %s\n", kKindNames[k], BenchSamples(samples[k]).Text(" ms", 2).c_str());
    }
    const BenchSamples o(all);
    std::printf("input to the repaint of the canvas, all inputs: %s; p99 %.2f ms\n", o.Text(" ms", 2).c_str(),
                o.Percentile(99));
    std::printf("reference: none (no tool we know of paints a timeline of this trace)\n");
    std::printf("goal: every input shown within %.0f ms: %s (worst %.2f ms)\n", kGoalMs, o.Max() <= kGoalMs ? "met" : "NOT met",
                o.Max());
    window.hide();
    TL_Reset();
    Core::DetachElfFile();
    ELF_Close(file);
    return o.Max() <= kGoalMs ? 0 : 2;
}
