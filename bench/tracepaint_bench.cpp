// Painting a page of the instruction trace window holding 10,000,000 entries, beside a QTableView of the same rows.
//   ninja tracepaint_bench && bench/tracepaint_bench [--samples N]
// Input: the trace firmware's loop as the probe traces it (main, Step, main,
// Mix with its inner loop), repeated to 10,000,000 PCs, so the blocks have
// the sizes a real run gives them. Goal: one page at most 16 ms wherever
// the view stands.
#include "BenchStats.h"

#include "app/Engine.h"
#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "ui/trace/InstrTraceRow.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr U32 kEntries = 10000000;

std::vector<U32> FunctionInsts(const char *name)
{
    std::vector<U32> out;
    ElfApi::RunLocked([&] {
        for (ELF_SYM_HANDLE f : ElfApi::FindSymsByName(QString::fromLatin1(name), true, true, false, true, false)) {
            const CAddrRange r = ElfApi::GetSymAddrRange(f);
            if (r.Size == 0)
                continue;
            std::vector<U32> addrs(r.Size, 0);
            if (CodeAnalysis::DisassembleRange(r.Start, r.Start + r.Size, r.Size, addrs.data()) == 0)
                for (U32 a : addrs)
                    if (a)
                        out.push_back(a);
            break;
        }
    });
    return out;
}

// The rows as a plain Qt table shows them: one row per traced PC.
class CTraceRowsModel : public QAbstractTableModel {
public:
    explicit CTraceRowsModel(const std::vector<U32> &pcs) : m_pcs(pcs) {}
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_pcs.size()); }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return InstrTraceRow::LineText(m_pcs[size_t(index.row())], false);
    }

private:
    const std::vector<U32> &m_pcs;
};

// The window as a session shows it: no probe is connected here, so the
// connection's empty-window frame is taken off.
class CBenchTraceWindow : public CInstrTraceWindow {
public:
    using CInstrTraceWindow::CInstrTraceWindow;
    bool IsEmpty() override { return false; }
};

BenchSamples TimePaints(QWidget *canvas, const std::function<void(int)> &position, int samples)
{
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        position(i);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        canvas->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return BenchSamples(ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int samples = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--samples"))
            samples = std::max(3, std::atoi(argv[i + 1]));
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    const QString elf = QStringLiteral(TAVIX_SAMPLES_DIR "/trace_cortexm_O0.elf");
    if (CorePlugin::Init(0x03000001) < 0 || ElfApi::Init(elf) != ElfApi::ELF_API_OK) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(elf));
        return 1;
    }
    const std::vector<U32> mainInsts = FunctionInsts("main"), step = FunctionInsts("Step"), mix = FunctionInsts("Mix");
    if (mainInsts.size() < 8 || step.empty() || mix.empty()) {
        std::fprintf(stderr, "the trace firmware's functions were not found\n");
        return 1;
    }
    // One pass of the loop: main to its first call, Step, main to the next call, Mix, the rest of main.
    std::vector<U32> pass;
    const size_t third = mainInsts.size() / 3;
    pass.insert(pass.end(), mainInsts.begin(), mainInsts.begin() + third);
    pass.insert(pass.end(), step.begin(), step.end());
    pass.insert(pass.end(), mainInsts.begin() + third, mainInsts.begin() + 2 * third);
    for (int k = 0; k < 3; ++k)
        pass.insert(pass.end(), mix.begin(), mix.end());
    pass.insert(pass.end(), mainInsts.begin() + 2 * third, mainInsts.end());
    std::vector<U32> pcs;
    pcs.reserve(kEntries);
    while (pcs.size() < kEntries)
        pcs.push_back(pass[pcs.size() % pass.size()]);

    QMainWindow host;
    host.resize(700, 900);
    auto *window = new CBenchTraceWindow(&host);
    host.setCentralWidget(window);
    host.show();
    QApplication::processEvents();
    QElapsedTimer fill;
    fill.start();
    for (U32 at = 0; at < kEntries; at += CInstrTraceWindow::CHUNK_PCS)
        window->AddSimpleInstTraceData1(std::min<U32>(CInstrTraceWindow::CHUNK_PCS, kEntries - at), pcs.data() + at);
    const double fillMs = double(fill.nsecsElapsed()) / 1e6;
    QScrollBar *bar = window->GetVerticalScrollBar();
    window->RepaintDirect();
    if (!window->GetCanvas()->isVisible()) {
        std::fprintf(stderr, "the trace window's canvas is not shown\n");
        return 1;
    }
    std::printf("Instruction trace of %u entries in %lld blocks (pass of %zu instructions); blocks formed in %.0f ms\n",
                kEntries, (long long)window->GetBlocks().size(), pass.size(), fillMs);

    QTableView table;
    CTraceRowsModel model(pcs);
    table.setModel(&model);
    table.horizontalHeader()->setStretchLastSection(true);
    table.verticalHeader()->setDefaultSectionSize(window->GetInstRowHeight());
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.resize(700, 900);
    table.show();
    QApplication::processEvents();

    struct Where {
        const char *name;
        double fraction;   // of the vertical range, 0 = the oldest end
    };
    const Where where[] = {{"newest end", 1.0}, {"middle", 0.5}, {"oldest end", 0.0}};
    for (const Where &w : where) {
        const BenchSamples ours = TimePaints(window->GetCanvas(), [&](int i) {
            bar->setValue(int(bar->maximum() * w.fraction) - (i % 2) * bar->pageStep() * (w.fraction > 0 ? 1 : -1));
        }, samples);
        QScrollBar *ref = table.verticalScrollBar();
        const BenchSamples theirs = TimePaints(table.viewport(), [&](int i) {
            ref->setValue(int(ref->maximum() * (1.0 - w.fraction)) + (i % 2) * ref->pageStep() * (w.fraction > 0 ? 1 : -1));
        }, samples);
        std::printf("page at the %-10s ours %s\n%-23s QTableView %s\n%-23s ratio of medians %.2f (goal: ours <= 16 ms)\n",
                    w.name, ours.Text("ms", 2).c_str(), "", theirs.Text("ms", 2).c_str(), "",
                    theirs.Median() > 0 ? ours.Median() / theirs.Median() : 0.0);
    }
    return 0;
}
