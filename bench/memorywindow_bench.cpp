// Paging a memory window through 16 MB of the simulated target, beside a plain QTableView showing the same hex lines.
//   ninja memorywindow_bench && bench/memorywindow_bench [--mib N] [--rounds N]
// The shape a user has: a memory window about 160 characters wide and 70
// lines high (32 bytes per line) paged with Page Down from the start of flash
// through 16 MB (program, erased flash and unmapped space, which the probe
// reports byte by byte), and the slider dragged across the same range. For
// every page: the time to paint the whole view (goal: 16 ms, one frame), the
// time from the key to the page shown with its bytes read, and the target
// read jobs it took (goal: one per page, none while the slider is dragged).
// The reference paints the same number of lines of the same text per page: a
// QTableView over a model that formats each 32-byte line on demand.
#include "BenchStats.h"

#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/MemCache.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/TextEdit.h"

#include "tests/support/EventPump.h"
#include "tests/support/WindowTestHost.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace TestSupport;

namespace {

constexpr U32 kStart = 0x08000000;

// One row per 32-byte line of the range, formatted when the view asks.
class HexLinesModel : public QAbstractTableModel {
public:
    HexLinesModel(const QByteArray &image, U32 start, U32 size) : m_image(image), m_start(start), m_rows(int(size / 32)) {}
    int rowCount(const QModelIndex &) const override { return m_rows; }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        const U32 addr = m_start + U32(index.row()) * 32;
        QString line = QStringLiteral("%1  ").arg(addr, 8, 16, QLatin1Char('0')).toUpper();
        QString text;
        for (U32 i = 0; i < 32; ++i) {
            const U32 off = addr - m_start + i;
            if (off < U32(m_image.size())) {
                const U8 b = U8(m_image[off]);
                line += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
                text += b >= 0x21 && b <= 0x7E ? QChar(b) : QLatin1Char('.');
            } else {
                line += QStringLiteral("-- ");
                text += QLatin1Char('.');
            }
            if (i % 8 == 7)
                line += QLatin1Char(' ');
        }
        return line + text;
    }

private:
    QByteArray m_image;
    U32 m_start;
    int m_rows;
};

double Ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void PrintLine(const char *what, const BenchSamples &s, const char *unit, int decimals = 2)
{
    std::printf("  %-44s %s\n", what, s.Text(unit, decimals).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int mib = 16, rounds = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--mib"))
            mib = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[++i]);
    }
    const U32 range = U32(mib) * 1024 * 1024;

    CEngine engine;
    const QString error = StartSession(engine.Device(), kCortexM_O0);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "no target: %s\n", qPrintable(error));
        return 1;
    }
    CTestHostWindow host;
    host.setGeometry(20, 20, 1400, 1000);
    auto *window = static_cast<CMemoryWindow *>(host.AddDocked(
        QStringLiteral("Memory Content1"), Qt::BottomDockWidgetArea,
        [](CDockWindow *dock) -> CWindow * { return new CMemoryWindow(dock); }));
    host.show();
    // The window takes most of the host's height, as a user gives a memory dock.
    host.resizeDocks({window->GetDock()}, {900}, Qt::Vertical);
    if (!QTest::qWaitForWindowExposed(&host)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    PumpUntil([&] { return window->Content().VisibleLines > 40; });
    CTextEdit *editor = window->Form().textEditor;
    QWidget *viewport = editor->viewport();
    const CMemoryContent &content = window->Content();
    const auto shown = [&] {
        if (window->IsReadPending() || !content.HasView())
            return false;
        for (U32 i = 0; i < content.View.Length; ++i)
            if (content.View.Status[i] == MEM_BYTE_UNKNOWN || content.View.Status[i] == MEM_BYTE_REQUESTED)
                return false;
        return true;
    };
    CDevice &dev = engine.Device();

    std::printf("Memory window: %d lines of %u bytes (%u bytes a page), %d MiB from 0x%08X, %d round(s)\n",
                content.VisibleLines, content.Layout.BytesPerLine, content.ViewSize(), mib, kStart, rounds);
    std::vector<double> paintMs, pageMs, jobsPerPage;
    U32 lastImageByte = 0;
    QByteArray image;
    for (int round = 0; round < rounds; ++round) {
        // Every round reads the target again: the data provider would answer from its cache.
        MEMCACHE_Invalidate();
        window->GoToAddress(kStart, true);
        PumpUntil(shown);
        while (content.View.Addr + content.ViewSize() < kStart + range) {
            const U64 jobs = dev.JobsExecuted();
            QElapsedTimer page;
            page.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
            if (!PumpUntil(shown, 10000)) {
                std::fprintf(stderr, "page at 0x%08X not shown\n", content.View.Addr);
                return 1;
            }
            QElapsedTimer paint;
            paint.start();
            viewport->repaint();
            paintMs.push_back(Ms(paint));
            pageMs.push_back(Ms(page));
            jobsPerPage.push_back(double(dev.JobsExecuted() - jobs));
            if (round == 0) {
                // The bytes the pages showed, for the reference's model.
                for (U32 i = 0; i < content.View.Length; ++i) {
                    const U32 off = content.View.Addr + i - kStart;
                    if (off >= U32(image.size()))
                        image.resize(off + 1);
                    image[off] = char(content.View.Data[i]);
                    if (content.View.Status[i] == MEM_BYTE_VALID)
                        lastImageByte = std::max(lastImageByte, off + 1);
                }
            }
        }
    }
    image.truncate(lastImageByte);

    // The wheel: 200 notches down, each three lines, of which only the uncovered ones are read.
    std::vector<double> wheelJobs, wheelMs;
    MEMCACHE_Invalidate();
    window->GoToAddress(kStart, true);
    PumpUntil(shown);
    for (int i = 0; i < 200; ++i) {
        const U64 jobs = dev.JobsExecuted();
        QElapsedTimer notch;
        notch.start();
        QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        PumpUntil(shown, 10000);
        viewport->repaint();
        wheelMs.push_back(Ms(notch));
        wheelJobs.push_back(double(dev.JobsExecuted() - jobs));
    }

    // The slider dragged across the range in 200 moves, then let go.
    std::vector<double> dragJobs;
    QScrollBar *bar = window->Form().scrollBar;
    MEMCACHE_Invalidate();
    window->GoToAddress(kStart, true);
    PumpUntil(shown);
    const U64 beforeDrag = dev.JobsExecuted();
    bar->setSliderDown(true);
    std::vector<double> dragPaintMs;
    for (int i = 1; i <= 200; ++i) {
        bar->setSliderPosition(int(I64(kStart + U64(range) * i / 200) - 0x7FFFFFFF));
        QElapsedTimer paint;
        paint.start();
        viewport->repaint();
        dragPaintMs.push_back(Ms(paint));
    }
    QApplication::processEvents();
    const U64 duringDrag = dev.JobsExecuted() - beforeDrag;
    bar->setSliderDown(false);
    PumpUntil(shown, 10000);
    const U64 afterDrag = dev.JobsExecuted() - beforeDrag;

    // The reference: the same lines in a plain table view of the same size and font.
    QTableView table;
    HexLinesModel model(image, kStart, range);
    table.setModel(&model);
    table.setFont(editor->font());
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.verticalHeader()->setDefaultSectionSize(window->GetLineHeight());
    table.horizontalHeader()->setStretchLastSection(true);
    table.setGeometry(20, 20, viewport->width(), viewport->height());
    table.show();
    if (!QTest::qWaitForWindowExposed(&table))
        return 1;
    const int rowsPerPage = content.VisibleLines - 1;
    std::vector<double> refPaintMs;
    for (int round = 0; round < rounds; ++round) {
        for (int row = 0; row < model.rowCount(QModelIndex()); row += rowsPerPage) {
            table.verticalScrollBar()->setValue(row);
            QElapsedTimer paint;
            paint.start();
            table.viewport()->repaint();
            refPaintMs.push_back(Ms(paint));
        }
    }

    const BenchSamples ours(paintMs), ref(refPaintMs), pages(pageMs), jobs(jobsPerPage), drag(dragPaintMs);
    std::printf("Paging with Page Down (%zu pages):\n", paintMs.size());
    PrintLine("memory window: paint of one page", ours, "ms");
    PrintLine("QTableView of the same lines: paint of one page", ref, "ms");
    std::printf("  %-44s %.2f (ours / reference)\n", "ratio of the medians", ref.Median() > 0 ? ours.Median() / ref.Median() : 0.0);
    std::printf("  %-44s %.2f ms (goal 16 ms)\n", "memory window: 99th percentile paint", ours.Percentile(99));
    PrintLine("memory window: key to page read and shown", pages, "ms");
    PrintLine("device jobs per page", jobs, "", 1);
    std::printf("Wheel, 200 notches of three lines (%u bytes) each:\n", 3 * content.Layout.BytesPerLine);
    PrintLine("memory window: notch to lines read and painted", BenchSamples(wheelMs), "ms");
    PrintLine("device jobs per notch", BenchSamples(wheelJobs), "", 1);
    std::printf("Dragging the slider across %d MiB (200 moves):\n", mib);
    PrintLine("memory window: paint per move", drag, "ms");
    std::printf("  %-44s %llu while dragging, %llu after letting go\n", "device jobs",
                static_cast<unsigned long long>(duringDrag), static_cast<unsigned long long>(afterDrag));
    engine.Stop();
    return 0;
}
