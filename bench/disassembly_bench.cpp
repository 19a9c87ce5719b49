// Paging the disassembly window of the main window through 256 KB of code by PageDown, PageUp and the mouse wheel (through the X server), each until the new page is on the display, beside gdb disassembling the same pages in a live session.
//   ninja disassembly_bench && bench/disassembly_bench [--kb N] [program.elf]
// Runs on the X server DISPLAY names, else on an Xvfb with openbox of its
// own (QT_QPA_PLATFORM=offscreen: Qt's offscreen platform, no real display).
// Input: the firmware-shaped benchmark program (1,500 units of 40 functions,
// about 30 MB, Cortex-M, -O1) opened with File.Open's own call in the main window as the program builds it (engine,
// program database, core support plugin, every window), its disassembly
// window shown (Window.ShowDisassembly) with source lines, labels and
// encodings, scrolled to the start of the code (untimed) and clicked into.
// Input, each timed from its X event until the window has repainted its
// rows showing the new page with every row of it arranged (the window's
// update timer fetched the missing rows: disassembly into the analysis
// cache, labels and source lines; the paint's top-level update request
// returned, the backing store flushed and an X round trip done; see
// XDisplayInput.h):
// - PageDown, page after page, until N KB of code (--kb, default 256) are
//   walked;
// - PageUp, back over the last 200 of those pages;
// - a notch of the wheel toward the user, 200 times (three rows each).
// Reference: one gdb-multiarch session with the program open, as a user
// pages through code in it, fed after each of our inputs (alternately):
// `x/<rows>i <page start>` (as many instructions as our page has rows) and
// `disassemble /rs` over the address span of the same page (source lines
// and encodings, as our page shows them); each command's time by gdb's own
// clock (its output kept in gdb, no terminal cost).
// Goal: every page shown within 16 ms.
#include "BenchDisplay.h"
#include "BenchMainWindow.h"
#include "BenchStats.h"
#include "GdbSession.h"

#include "app/Engine.h"
#include "core/Core.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/mainwindow/MainWindow.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kGoalMs = 16.0;
constexpr int kBackPages = 200;
constexpr int kWheelNotches = 200;

enum KIND { KIND_PAGE_DOWN, KIND_PAGE_UP, KIND_WHEEL, KIND_COUNT };
const char *const kKindNames[KIND_COUNT] = {"PageDown", "PageUp", "wheel notch down"};

struct Samples {
    std::vector<double> ours, x, dis;
};

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const U32 kb = U32(user.IntOption("--kb", 256));
    QString program = QStringLiteral(TAVIX_BENCH_ELF);
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--kb"))
            ++i;
        else
            program = args.at(i);
    }
    for (int pref : {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_ENCODINGS_ASM})
        *SysVars[pref].Value = 1;
    // Started first: its start holds this thread for seconds, which between
    // the opening and the first page would let the opening's work in the
    // background finish unseen, where a user pages meanwhile.
    CGdbSession gdb;
    const bool haveGdb = gdb.Start(GdbPathOrEmpty(TAVIX_BENCH_GDB), {program});
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {program});
    if (!main)
        return 1;
    if (main->OpenDataFile(program) != 0) {
        std::fprintf(stderr, "%s did not open\n", qPrintable(program));
        return 1;
    }
    (void)GuiAction::Perform(ACTION_WINDOW_SHOW_DISASSEMBLY);
    CDisassemblyWindow *window = CDisassemblyWindow::Existing();
    if (!window || !RunEventsUntil([&] { return window->IsVisible(); })) {
        std::fprintf(stderr, "the disassembly window is not shown\n");
        return 1;
    }
    const Core::IMAGE_BOUNDS bounds = Core::GetImageBounds();
    const U32 start = U32(bounds.lowAddr);
    const U32 end = U32(std::min<U64>(bounds.endAddr, U64(start) + U64(kb) * 1024));
    QWidget *canvas = window->GetTextArea()->viewport();
    const auto top = [&] { return window->GetRowAddr(window->GetTopRow()); };
    // Every row of the page arranged (or the code ends within it).
    const auto pageArranged = [&] {
        return window->GetTopRow() >= 0 && top() >= 0
               && (window->GetRowCount() >= window->GetTopRow() + window->GetVisibleRowCount()
                   || window->GetLastRowAddr() >= I64(bounds.endAddr) - 4);
    };
    window->ScrollToAddr(start);
    if (!input.Activate(main) || !RunEventsUntil(pageArranged)
        // A window that has the keyboard already still needs the click: it selects the row the page keys move with.
        || !input.ClickUntil(canvas, [&] { return window->IsActive() && canvas->hasFocus() && window->GetSelectedRow() >= 0; })) {
        std::fprintf(stderr, "the disassembly window did not show its rows or take the keyboard\n");
        return 1;
    }
    // The click selected a row of the page: the page keys move the page with it.
    RunEventsFor(200);
    std::printf("%s\n%s: code 0x%08X..0x%08X (%u KB walked), pages of %d rows\n", user.display.Describe().c_str(),
                qPrintable(program), start, end, (end - start) / 1024, window->GetVisibleRowCount());

    if (haveGdb)   // gdb reads a compilation unit's lines at its first use: not a cost of paging
        (void)gdb.Run(QStringLiteral("disassemble /rs 0x%1,+64").arg(start, 0, 16));

    Samples samples[KIND_COUNT];
    // One input until the window shows the page it moved to, then gdb on the
    // same page; false when nothing moved (the end of the code) or gdb failed.
    const auto page = [&](KIND kind, const std::function<void()> &give) {
        // Rows of a source line, a label and its first instruction share one
        // address: a move of three rows may keep the top row's address.
        const I64 before = top();
        const int beforeRow = window->GetTopRow();
        const double ms = input.TimeToRepaint(give, canvas, [&](const QRect &painted) {
            return (top() != before || window->GetTopRow() != beforeRow) && pageArranged() && painted.contains(QRect(0, 0, canvas->width(), window->GetLineHeight()));
        }, 3000);
        if (ms < 0)
            return false;
        samples[kind].ours.push_back(ms);
        if (ms > kGoalMs) {
            // The monotonic clock at the page's end lines the page up with a profiler's samples (perf -k CLOCK_MONOTONIC).
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("  %s to 0x%08llx: %.2f ms (%d rows arranged), ended at %.4f s\n", kKindNames[kind],
                        (unsigned long long)top(), ms, window->GetRowCount(), double(now.tv_sec) + double(now.tv_nsec) / 1e9);
        }
        if (!haveGdb)
            return true;
        const U32 from = U32(top());
        const int last = std::min(window->GetRowCount(), window->GetTopRow() + window->GetVisibleRowCount()) - 1;
        const I64 to = std::max<I64>(window->GetRowAddr(last), I64(from) + 2);
        const double x = gdb.Run(QStringLiteral("x/%1i 0x%2").arg(window->GetVisibleRowCount()).arg(from, 0, 16));
        const double d = gdb.Run(QStringLiteral("disassemble /rs 0x%1,0x%2").arg(from, 0, 16).arg(U32(to), 0, 16));
        if (x < 0 || d < 0) {
            std::fprintf(stderr, "gdb: %s\n", qPrintable(gdb.LastError()));
            return false;
        }
        samples[kind].x.push_back(x);
        samples[kind].dis.push_back(d);
        return true;
    };
    while (top() >= 0 && U32(top()) < end)
        if (!page(KIND_PAGE_DOWN, [&] { input.Key(Qt::Key_PageDown); }))
            break;
    for (int p = 0; p < kBackPages; ++p)
        if (!page(KIND_PAGE_UP, [&] { input.Key(Qt::Key_PageUp); }))
            break;
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    for (int n = 0; n < kWheelNotches; ++n)
        if (!page(KIND_WHEEL, [&] { input.Wheel(canvas, middle, -1); })) {
            const QWidget *under = QApplication::widgetAt(canvas->mapToGlobal(middle));
            std::printf("the wheel stopped moving the page after %d notches: top row %d of %d arranged, "
                        "scroll bar at %d of %d; under the pointer: %s \"%s\"\n", n, window->GetTopRow(),
                        window->GetRowCount(), window->GetVScrollBar()->value(), window->GetVScrollBar()->maximum(),
                        under ? under->metaObject()->className() : "nothing",
                        under ? qPrintable(under->objectName()) : "");
            break;
        }

    double worst = 0;
    bool moved = true;
    for (int k = 0; k < KIND_COUNT; ++k) {
        const BenchSamples a(samples[k].ours), x(samples[k].x), d(samples[k].dis);
        if (a.Count() == 0) {
            // Not a figure, but what a user meets: said, and the goal is not met.
            std::printf("\n%s: no input moved the page\n", kKindNames[k]);
            moved = false;
            continue;
        }
        worst = std::max(worst, a.Max());
        std::printf("\n%s: %zu pages\n", kKindNames[k], a.Count());
        std::printf("  %-28s ours %s, p95 %.2f ms\n", "key or wheel to page shown", a.Text(" ms", 2).c_str(),
                    a.Percentile(95));
        if (x.Count() == 0)
            continue;
        std::printf("  %-28s gdb  %s, p95 %.2f ms\n", qPrintable(QStringLiteral("x/%1i per page").arg(window->GetVisibleRowCount())),
                    x.Text(" ms", 2).c_str(), x.Percentile(95));
        std::printf("  %-28s gdb  %s, p95 %.2f ms\n", "disassemble /rs per page", d.Text(" ms", 2).c_str(),
                    d.Percentile(95));
        std::printf("  ratio of medians ours / gdb %.2f (x/Ni), %.2f (disassemble /rs); of worst %.2f, %.2f\n",
                    a.Median() / x.Median(), a.Median() / d.Median(), a.Max() / x.Max(), a.Max() / d.Max());
        // A page over the goal while gdb's own pages stall too points at the
        // machine, not at the window.
        const auto over = [](const std::vector<double> &ms) {
            return std::count_if(ms.begin(), ms.end(), [](double v) { return v > kGoalMs; });
        };
        std::printf("  pages over %.0f ms: ours %td, gdb %td (x/Ni), %td (disassemble /rs)\n", kGoalMs,
                    over(samples[k].ours), over(samples[k].x), over(samples[k].dis));
    }
    if (!haveGdb)
        std::printf("gdb-multiarch missing: no reference figure\n");
    const bool met = moved && worst <= kGoalMs;
    std::printf("\ngoal: every page shown within %.0f ms: %s (worst %.2f ms)\n", kGoalMs, met ? "met" : "NOT met", worst);
    main->close();
    delete main;
    return met ? 0 : 2;
}
