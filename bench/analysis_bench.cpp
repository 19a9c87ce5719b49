// Execution analysis speed: a traced run of 10 million instructions becomes profile, coverage and timeline.
//
// Input: the profile sample firmware for Cortex-M with the real core support
// plugin; the trace walks its functions' instructions in order, one function
// after another, as a run through the main loop does (shape: instruction
// starts of real code, function changes every few dozen instructions).
// Reference: a plain brute-force count of the same trace into a hash map.
#include "BenchStats.h"
#include "ProfileFirmware.h"

#include "core/CodeProfile.h"
#include "core/Core.h"
#include "core/Timeline.h"
#include "debuginfo/Elf.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long PeakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::vector<U32> MakeTrace(ELF_FILE *file, size_t n, std::vector<std::pair<U32, U32>> *funcs)
{
    std::vector<U32> pattern;
    for (U32 i = 0; i < ELF_GetNumFuncSyms(file); ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(file, ELF_GetFuncSymIdx(file, int(i)));
        const U32 lo = U32(Core::AlignInst(ELF_GetSymAddrRangeLo(h, 0))), hi = ELF_GetSymAddrRangeHi(h, 0);
        if (hi <= lo)
            continue;
        funcs->push_back({lo, hi});
        for (U64 a = lo; a < hi; a += Core::InstAlign())
            if (Core::IsCode(a))
                pattern.push_back(U32(a));
    }
    std::vector<U32> trace;
    trace.reserve(n);
    while (trace.size() < n)
        trace.push_back(pattern[trace.size() % pattern.size()]);
    return trace;
}

// Profile (counters and per-function sums), coverage per function, timeline (newest first); seconds.
double Analyse(const std::vector<U32> &trace, const std::vector<std::pair<U32, U32>> &funcs, ELF_FILE *file)
{
    const auto t0 = std::chrono::steady_clock::now();
    CodeProfile::Reset();
    (void)TL_Init(file);
    constexpr size_t kChunk = 100000;   // the windows feed at most this much per tick
    for (size_t i = 0; i < trace.size(); i += kChunk) {
        const U32 n = U32(std::min(kChunk, trace.size() - i));
        CodeProfile::AddTracePCs(n, trace.data() + i);
        for (const auto &[lo, hi] : funcs) {
            (void)CodeProfile::GetExecCount(lo, hi);
            (void)CodeProfile::GetCoveredInstCount(lo, hi);
        }
    }
    std::vector<U32> chunk(kChunk);
    for (size_t end = trace.size(); end > 0;) {
        const size_t n = std::min(kChunk, end);
        std::copy(trace.rbegin() + std::ptrdiff_t(trace.size() - end), trace.rbegin() + std::ptrdiff_t(trace.size() - end + n),
                  chunk.begin());
        (void)TL_AddData(U32(n), chunk.data());
        end -= n;
    }
    return Seconds(t0);
}

double BruteForce(const std::vector<U32> &trace)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::unordered_map<U32, U64> counts;
    for (U32 pc : trace)
        ++counts[pc];
    volatile size_t sink = counts.size();
    (void)sink;
    return Seconds(t0);
}

} // namespace

int main()
{
    ProfileFirmware firmware;
    if (!firmware.Open())
        return 1;
    ELF_FILE *file = firmware.file;
    CodeProfile::Init();

    for (size_t n : {size_t(1000000), size_t(10000000)}) {
        std::vector<std::pair<U32, U32>> funcs;
        const std::vector<U32> trace = MakeTrace(file, n, &funcs);
        const long before = PeakRssKb();
        std::vector<double> ours, ref;
        for (int s = 0; s < 5; ++s) {
            ours.push_back(Analyse(trace, funcs, file));
            ref.push_back(BruteForce(trace));
        }
        const BenchSamples o(ours), r(ref);
        std::printf("trace of %zu instructions: profile+coverage+timeline %s; brute-force count %s; ratio %.2f\n", n,
                    o.Text("s", 3).c_str(), r.Text("s", 3).c_str(), o.Median() / r.Median());
        std::printf("  peak memory %ld KB (trace array %zu KB; growth over the run %ld KB)\n", PeakRssKb(),
                    n * 4 / 1024, PeakRssKb() - before);
        // The timeline's frames are its output: one per call in the trace.
        std::printf("  timeline frames %llu (one per call of the trace)\n", static_cast<unsigned long long>(TL_GetFrameTotal()));
    }
    std::printf("goal: the 10-million trace in at most 1 s; profile and coverage memory grows with the program, "
                "the timeline's frames (16 bytes each) with the calls in the trace\n");
    TL_Reset();
    CodeProfile::Reset();
    Core::DetachElfFile();
    ELF_Close(file);
    return 0;
}
