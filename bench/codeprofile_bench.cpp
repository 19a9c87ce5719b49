// Code profile window speed: a firmware-shaped program of about 1 MB of code with
// 10,000,000 executed instructions; the time from the trace's PCs handed to the
// profile (counted in chunks of 100,000 as the trace arrives) until the window's
// tree (every function with its counts, coverage and load) is built and its top
// level read as a view shows it (goal: at most 1 s), and the full tree with lines
// and instructions as an export builds it. Reference: a plain brute-force count
// of the same 10,000,000 PCs into a hash map, summed per function over sorted
// ranges; samples alternate with ours. Peak resident memory is printed after
// loading, after the window's first tree and after the full trees.
//   ninja codeprofile_bench && bench/codeprofile_bench [program.elf]
#include "BenchStats.h"

#include "app/Engine.h"
#include "core/CodeProfile.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/AppEnvironment.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kTraceLength = 10000000;

// The process's peak resident memory so far, in MB.
double PeakMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct FUNC_RANGE {
    U32 Lo, Hi;
};

// The trace: the instructions of one function after another, as runs through
// a main loop give, repeated up to the length.
std::vector<U32> MakeTrace(std::vector<FUNC_RANGE> *Funcs, U64 *CodeBytes)
{
    std::vector<U32> pattern;
    *CodeBytes = 0;
    for (ELF_SYM_HANDLE f : ElfApi::GetFuncs()) {
        const CAddrRange r = ElfApi::GetSymAddrRange(f);
        if (!r.Size || r.Start == 0xFFFFFFFFu)
            continue;
        Funcs->push_back({r.Start, r.Start + r.Size});
        *CodeBytes += r.Size;
        for (U64 a = Core::AlignInst(r.Start); a < U64(r.Start) + r.Size; a += Core::InstAlign())
            if (Core::IsCode(a))
                pattern.push_back(U32(a));
    }
    std::vector<U32> trace;
    trace.reserve(kTraceLength);
    while (!pattern.empty() && trace.size() < kTraceLength)
        for (size_t i = 0; i < pattern.size() && trace.size() < kTraceLength; ++i)
            trace.push_back(pattern[i]);
    return trace;
}

double BruteForce(const std::vector<U32> &Trace, std::vector<FUNC_RANGE> Funcs)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::unordered_map<U32, U64> counts;
    for (U32 pc : Trace)
        ++counts[pc];
    std::vector<std::pair<U32, U64>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    U64 sum = 0;
    for (const FUNC_RANGE &f : Funcs) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(f.Lo, U64(0)));
        for (; it != sorted.end() && it->first < f.Hi; ++it)
            sum += it->second;
    }
    volatile U64 sink = sum;
    (void)sink;
    return Seconds(t0);
}

// The trace counted, then the window's first showing: the tree with function rows, every top-level cell read.
double CountBuildAndShow(CCodeProfileDataModel &Model, const std::vector<U32> &Trace)
{
    const auto t0 = std::chrono::steady_clock::now();
    CodeProfile::Reset();
    for (size_t i = 0; i < Trace.size(); i += 100000)
        CodeProfile::AddTracePCs(U32(std::min<size_t>(100000, Trace.size() - i)), Trace.data() + i);
    Model.Reload(1, false);
    for (int r = 0; r < Model.rowCount(); ++r)
        for (int c = 0; c < CCodeProfileDataModel::COL_COUNT; ++c)
            (void)Model.data(Model.index(r, c));
    return Seconds(t0);
}

double BuildFull(CCodeProfileDataModel &Model)
{
    const auto t0 = std::chrono::steady_clock::now();
    Model.Reload(0, true);
    return Seconds(t0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVIX_BENCH_FIRMWARE_1MB);
    SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
    CEngine engine;
    if (CorePlugin::Init(0x03000001) != 0 || ElfApi::Init(path) != ElfApi::ELF_API_OK) {
        std::fprintf(stderr, "could not load %s with the ARM core support plugin\n", qPrintable(path));
        return 1;
    }
    (void)Core::AnalyzeAllFunctions();
    std::vector<FUNC_RANGE> funcs;
    U64 codeBytes = 0;
    const std::vector<U32> trace = MakeTrace(&funcs, &codeBytes);

    const double loadedMB = PeakMB();
    CCodeProfileDataModel model(nullptr);
    std::vector<double> shown, full, ref;
    double shownMB = 0;
    for (int s = 0; s < 5; ++s) {
        shown.push_back(CountBuildAndShow(model, trace));
        if (s == 0)
            shownMB = PeakMB();
        full.push_back(BuildFull(model));
        ref.push_back(BruteForce(trace, funcs));
    }
    const BenchSamples o(shown), f(full), r(ref);
    std::printf("%s: %zu functions, %.2f MB of code, %zu instructions counted\n", qPrintable(path), funcs.size(),
                double(codeBytes) / 1048576.0, trace.size());
    std::printf("%-40s ours %s (goal: at most 1 s)\n", "trace counted, tree built and shown", o.Text(" s", 3).c_str());
    std::printf("%-40s ours %s\n", "full tree with lines and instructions", f.Text(" s", 3).c_str());
    std::printf("%-40s ref  %s\n", "brute-force count and per-function sums", r.Text(" s", 3).c_str());
    std::printf("%-40s ratio of medians ours / brute force %.2f\n", "", o.Median() / r.Median());
    std::printf("%-40s %.0f MB (program, its analysis and the trace)\n", "peak memory before the profile", loadedMB);
    std::printf("%-40s %.0f MB\n", "peak memory with the window's tree", shownMB);
    std::printf("%-40s %.0f MB (goal: well under 492 MB)\n", "peak memory with the full tree", PeakMB());
    return o.Median() <= 1.0 ? 0 : 2;
}
