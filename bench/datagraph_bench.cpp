// The data graph sampling 8 expressions at the probe's highest rate for 10 minutes of target time: memory stays bounded by the sample ring, beside an unbounded store of every record.
//   ninja datagraph_bench && QT_QPA_PLATFORM=offscreen bench/datagraph_bench [--seconds N] [--reference-seconds N]
// Input: the tasks firmware's session on the simulated Cortex-M (for the
// expressions' symbols and types), 8 global 4-byte variables in the data
// graph, and probe records shaped as the probe delivers them: a 32-bit stamp
// every 10 us (the simulated probe's fastest sampling) and the sampled bytes,
// every variable changing at every sample (the worst case: every sample is a
// point of every series). Each 25 ms of target time one read's records go
// into the ring and the update cycle's passes (2,000 records each, every
// 10 ms) move them into the series, as the window's timers do.
// Figures: resident memory (VmRSS) growth and the series' points at the
// end, the longest pass (GUI time per 10 ms tick). Reference, measured: the
// resident memory growth of an unbounded store of the same records (a
// vector of every record) and points (a vector of time and value per series,
// as a plot without a ring keeps them), filled with the records of the first
// 30 s of target time (--reference-seconds; the whole 10 minutes would take
// some 9 GB), beside our growth at the same target time. The unbounded store
// grows linearly with the time; ours stops at the ring.
#include "BenchStats.h"

#include "tests/app/EngineTarget.h"
#include "ui/trace/DataGraphSetupDataModel.h"
#include "ui/trace/DataGraphWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr U32 kPeriodUs = 10;
constexpr U32 kReadUs = 25000;
constexpr int kPassesPerRead = 3;   // the update cycle runs every 10 ms: 2.5 passes per read

const char *const kExpressions[] = {"g_tickCount", "g_switchCount", "g_produced", "g_taskCount",
                                    "g_switchLogNext", "g_tasks[0].runCount", "g_tasks[1].runCount",
                                    "g_tasks[2].runCount"};

// Resident memory of the process in kilobytes.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    double seconds = 600, refSeconds = 30;
    for (int i = 1; i + 1 < argc; i++) {
        if (!strcmp(argv[i], "--seconds"))
            seconds = atof(argv[i + 1]);
        if (!strcmp(argv[i], "--reference-seconds"))
            refSeconds = atof(argv[i + 1]);
    }
    refSeconds = std::min(refSeconds, seconds);
    CEngineTarget target;
    const std::string why = target.Start(TestSupport::kTasksCortexM_O0);
    if (!why.empty()) {
        fprintf(stderr, "cannot start: %s\n", why.c_str());
        return 1;
    }
    auto *window = new CDataGraphWindow(nullptr);
    QStringList texts;
    for (const char *e : kExpressions)
        texts << QLatin1String(e);
    window->AddExpressions(texts);
    CDataGraphSetupDataModel *setup = window->GetSetupModel();
    if (setup->GetExpressionCount() != 8) {
        fprintf(stderr, "only %d expressions were accepted\n", setup->GetExpressionCount());
        return 1;
    }
    CHSSBuffer &ring = window->GetHSSBuffer();
    const auto [recordSize, layout] = ring.GetLayout();
    const U32 probeSize = recordSize - 4;
    const U32 perRead = kReadUs / kPeriodUs;
    std::vector<U8> batch(size_t(perRead) * probeSize);
    const long rssBefore = ResidentKb();
    const U64 reads = U64(seconds * 1e6 / kReadUs);
    U64 records = 0, points = 0;
    long refKbHeld = 0;
    std::vector<double> passMs;
    passMs.reserve(reads * kPassesPerRead);
    QElapsedTimer all;
    all.start();
    long rssPeak = rssBefore;
    const U64 refReads = U64(refSeconds * 1e6 / kReadUs);
    long rssAtRef = rssBefore;
    for (U64 r = 0; r < reads; r++) {
        if (r == refReads)
            rssAtRef = std::max(rssPeak, ResidentKb());
        for (U32 k = 0; k < perRead; k++, records++) {
            U8 *rec = batch.data() + size_t(k) * probeSize;
            const U32 stamp = U32(records * kPeriodUs);
            memcpy(rec, &stamp, 4);
            // Every word of every range changes at every sample.
            for (U32 off = 4; off + 4 <= probeSize; off += 4) {
                const U32 v = U32(records) * 3 + off;
                memcpy(rec + off, &v, 4);
            }
        }
        (void)ring.Insert(batch.data(), batch.size());
        for (int p = 0; p < kPassesPerRead; p++) {
            QElapsedTimer one;
            one.start();
            points += U64(setup->ProcessSamples());
            passMs.push_back(one.nsecsElapsed() / 1e6);
        }
        if (r % 4000 == 0) {
            rssPeak = std::max(rssPeak, ResidentKb());
            fprintf(stderr, "\r%5.1f%% of %.0f s target time", 100.0 * double(r) / double(reads), seconds);
        }
    }
    rssPeak = std::max(rssPeak, ResidentKb());
    if (refReads >= reads)
        rssAtRef = rssPeak;
    fprintf(stderr, "\n");

    // The reference: every record and every point of the first refSeconds kept.
    const long refBefore = ResidentKb();
    U64 refRecords = 0, refPoints = 0;
    {
        std::vector<U8> allRecords;
        std::vector<std::vector<std::pair<U64, double>>> allPoints(8);
        for (U64 r = 0; r < refReads; r++)
            for (U32 k = 0; k < perRead; k++, refRecords++) {
                U8 rec[64] = {};
                const U32 stamp = U32(refRecords * kPeriodUs);
                memcpy(rec, &stamp, 4);
                for (U32 off = 4; off + 4 <= probeSize && off + 4 <= sizeof rec; off += 4) {
                    const U32 v = U32(refRecords) * 3 + off;
                    memcpy(rec + off, &v, 4);
                    allPoints[(off / 4 - 1) % 8].emplace_back(U64(stamp), double(v));
                    refPoints++;
                }
                allRecords.insert(allRecords.end(), rec, rec + std::min<size_t>(recordSize, sizeof rec));
            }
        refKbHeld = ResidentKb() - refBefore;
    }
    U64 held = 0;
    for (int i = 0; i < setup->GetExpressionCount(); i++)
        held += U64(setup->GetSeries(i).times.size());
    const double oursMb = double(rssPeak - rssBefore) / 1024.0;
    const double oursAtRefMb = double(rssAtRef - rssBefore) / 1024.0;
    const double refMb = double(refKbHeld) / 1024.0;
    const BenchSamples pass(passMs);
    printf("Data graph: 8 expressions, one record per %u us, %.0f s of target time, %llu records, %llu points stored\n",
           kPeriodUs, seconds, (unsigned long long)records, (unsigned long long)points);
    printf("  ring %llu bytes (%u-byte records), series hold %llu points at the end\n",
           (unsigned long long)ring.GetSize(), recordSize, (unsigned long long)held);
    printf("  %-52s %10.1f MB\n", "ours: resident memory growth (peak, whole run)", oursMb);
    printf("  %-52s %10.1f MB\n", QStringLiteral("ours: resident memory growth after %1 s").arg(refSeconds).toLatin1().constData(),
           oursAtRefMb);
    printf("  %-52s %10.1f MB (%llu records, %llu points)\n",
           QStringLiteral("reference: every record and point of %1 s kept").arg(refSeconds).toLatin1().constData(), refMb,
           (unsigned long long)refRecords, (unsigned long long)refPoints);
    printf("  %-52s %10.2f\n", "ratio ours / reference at the same target time",
           refMb > 0 ? oursAtRefMb / refMb : 0.0);
    printf("  processing pass (<= 2,000 records): median %.2f ms, p99 %.2f ms, max %.2f ms (tick: 10 ms)\n",
           pass.Median(), pass.Percentile(99), pass.Max());
    printf("  wall time %.1f s\n", all.nsecsElapsed() / 1e9);
    delete window;
    return 0;
}
