// Scrolling the disassembly window page by page through 1 MB of code, beside objdump -d of the same pages.
//   ninja disassembly_bench && bench/disassembly_bench [--kb N] [program.elf]
// Input: the firmware-shaped benchmark program (1,500 units of 40 functions,
// Cortex-M, -O1), or the trace sample when it was not generated. Each page:
// a page-down of the scroll bar, the update timer's fetch of the missing rows
// (disassembly into the analysis cache, labels and source lines) and the
// paint of the page. Reference: objdump -d --start-address --stop-address over
// the address span of the same page, process start included. Goal: every
// page under 16 ms.
#include "BenchStats.h"

#include "app/Engine.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "foundation/SysVar.h"
#include "ui/code/DisassemblyWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <vector>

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

    CDisassemblyWindow window;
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
            QMetaObject::invokeMethod(&window, "OnUpdateTimerTimeout");
        }
        canvas->repaint();
    };
    fill();
    std::vector<double> ours;
    std::vector<std::pair<U32, U32>> spans;
    QElapsedTimer total;
    total.start();
    while (window.GetRowAddr(window.GetTopRow()) >= 0 && U32(window.GetRowAddr(window.GetTopRow())) < end) {
        const U32 from = U32(window.GetRowAddr(window.GetTopRow()));
        QElapsedTimer t;
        t.start();
        window.GetVScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        fill();
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        const I64 to = window.GetRowAddr(window.GetTopRow());
        if (to < 0 || U32(to) <= from)
            break;   // the end of the program's code
        spans.emplace_back(from, U32(to));
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;

    // objdump over the spans of every n-th page.
    const QString objdump = QStringLiteral("arm-none-eabi-objdump");
    std::vector<double> theirs;
    const size_t step = std::max<size_t>(1, spans.size() / 30);
    for (size_t i = 0; i < spans.size(); i += step) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(objdump, {QStringLiteral("-d"), QStringLiteral("--start-address=0x%1").arg(spans[i].first, 0, 16),
                          QStringLiteral("--stop-address=0x%1").arg(spans[i].second, 0, 16), elf});
        if (!p.waitForFinished(60000))
            break;
        theirs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const BenchSamples a(ours), b(theirs);
    std::printf("%zu pages of %d rows in %.0f ms\n", ours.size(), window.GetVisibleRowCount(), totalMs);
    std::printf("page fill and paint: ours %s, p95 %.2f ms, max %.2f ms\n", a.Text("ms", 2).c_str(), a.Percentile(95),
                a.Max());
    std::printf("objdump -d per page: %s\n", b.Text("ms", 2).c_str());
    std::printf("ratio of medians %.3f (goal: ours <= 16 ms a page)\n", b.Median() > 0 ? a.Median() / b.Median() : 0.0);
    return 0;
}
