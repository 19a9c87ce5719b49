// Scrolling the disassembly window page by page through 1 MB of code, beside gdb disassembling the same pages in a live session.
//   ninja disassembly_bench && bench/disassembly_bench [--kb N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units of 40 functions,
// Cortex-M, -O1), or the trace sample when it was not generated. Each page:
// a page-down of the scroll bar, the update timer's fetch of the missing rows
// (disassembly into the analysis cache, labels and source lines) and the
// paint of the page. Reference: one gdb-multiarch session with the program
// open, as a user pages through code in it, fed after each of our pages
// (alternately): `x/<rows>i <page start>` (as many instructions as our page
// has rows) and `disassemble /rs` over the address span of the same page
// (source lines and encodings, as our page shows them); each command's time
// by gdb's own clock. Goal: every page under 16 ms.
#include "BenchStats.h"
#include "GdbSession.h"

#include "app/Engine.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "ui/code/DisassemblyWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <vector>

// The window's update tick, run by the bench instead of the window's timer.
struct BenchDisassemblyWindow : CDisassemblyWindow {
    using CDisassemblyWindow::OnUpdateTimerTimeout;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    U32 kb = 1024;
    QString elf = QStringLiteral(TAVIX_BENCH_ELF);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--kb") && i + 1 < argc)
            kb = U32(std::max(1, std::atoi(argv[++i])));
        else
            elf = QString::fromLocal8Bit(argv[i]);
    }
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    for (int pref : {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_ENCODINGS_ASM})
        *SysVars[pref].Value = 1;
    if (CorePlugin::Init(0x03000001) < 0 || ElfApi::Init(elf) != ElfApi::ELF_API_OK) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(elf));
        return 1;
    }
    const Core::IMAGE_BOUNDS bounds = Core::GetImageBounds();
    const U32 start = U32(bounds.lowAddr);
    const U32 end = U32(std::min<U64>(bounds.endAddr, U64(start) + U64(kb) * 1024));
    std::printf("%s: code 0x%08X..0x%08X (%u KB walked)\n", qPrintable(elf), start, end, (end - start) / 1024);

    BenchDisassemblyWindow window;
    window.resize(800, 900);
    window.show();
    QApplication::processEvents();
    emit window.ContentChanged();
    window.ScrollToAddr(start);
    QWidget *canvas = window.GetTextArea()->viewport();
    const auto fill = [&] {
        // A few ticks of the update timer; at the end of the code the rows stop growing.
        for (int tick = 0; tick < 20; ++tick) {
            if (window.GetTopRow() >= 0 && window.GetRowCount() >= window.GetVisibleRowCount() + window.GetTopRow())
                break;
            window.OnUpdateTimerTimeout();
        }
        canvas->repaint();
    };
    fill();
    CGdbSession gdb;
    const bool haveGdb = gdb.Start(GdbPathOrEmpty(TAVIX_BENCH_GDB), {elf});
    if (haveGdb)   // gdb reads a compilation unit's lines at its first use: not a cost of paging
        (void)gdb.Run(QStringLiteral("disassemble /rs 0x%1,+64").arg(start, 0, 16));
    std::vector<double> ours, gdbX, gdbDis;
    size_t pages = 0;
    double oursTotalMs = 0;
    while (window.GetRowAddr(window.GetTopRow()) >= 0 && U32(window.GetRowAddr(window.GetTopRow())) < end) {
        const U32 from = U32(window.GetRowAddr(window.GetTopRow()));
        QElapsedTimer t;
        t.start();
        window.GetVScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        fill();
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        oursTotalMs += ours.back();
        ++pages;
        const I64 to = window.GetRowAddr(window.GetTopRow());
        if (to < 0 || U32(to) <= from)
            break;   // the end of the program's code
        if (!haveGdb)
            continue;
        const double x = gdb.Run(QStringLiteral("x/%1i 0x%2").arg(window.GetVisibleRowCount()).arg(from, 0, 16));
        const double d = gdb.Run(QStringLiteral("disassemble /rs 0x%1,0x%2").arg(from, 0, 16).arg(U32(to), 0, 16));
        if (x < 0 || d < 0) {
            std::fprintf(stderr, "gdb: %s\n", qPrintable(gdb.LastError()));
            return 1;
        }
        gdbX.push_back(x);
        gdbDis.push_back(d);
    }
    const BenchSamples a(ours), x(gdbX), d(gdbDis);
    std::printf("%zu pages of %d rows, ours %.0f ms in all\n", pages, window.GetVisibleRowCount(), oursTotalMs);
    std::printf("%-34s ours %s, p95 %.2f ms\n", "page fill and paint", a.Text(" ms", 2).c_str(), a.Percentile(95));
    if (haveGdb) {
        std::printf("%-34s gdb  %s, p95 %.2f ms\n", QStringLiteral("x/%1i per page").arg(window.GetVisibleRowCount())
                    .toLatin1().constData(), x.Text(" ms", 2).c_str(), x.Percentile(95));
        std::printf("%-34s gdb  %s, p95 %.2f ms\n", "disassemble /rs per page", d.Text(" ms", 2).c_str(), d.Percentile(95));
        std::printf("ratio of medians ours / gdb: %.2f (x/Ni), %.2f (disassemble /rs)\n", a.Median() / x.Median(),
                    a.Median() / d.Median());
    } else {
        std::printf("gdb-multiarch missing: no reference figure\n");
    }
    std::printf("goal (every page under 16 ms): %s\n", a.Max() < 16.0 ? "met" : "NOT met");
    return 0;
}
