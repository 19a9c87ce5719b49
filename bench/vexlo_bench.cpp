// Simulated instructions per second of the probe library on the demo firmware (no breakpoints,
// breakpoints, trace, watchpoint) beside Unicorn run on its own over the same firmware, and QEMU.
//
// Both sides run on one processor, the one the benchmark starts on, and are
// compared by processor time: on a shared machine (virtual processors, other
// builds) one processor can run the same code at half the speed of another
// for seconds, and a process that waits for a processor loses clock time it
// did not use, so each side's figure by the clock swung by a factor of two
// from run to run, and their ratio with it. The ratio by the clock is
// printed beside.
#include "BenchStats.h"
#include "PipedProcess.h"
#include "QemuMonitor.h"
#include "TestElf.h"
#include "TestTarget.h"

#include <unicorn/unicorn.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 7;
// Instructions of one sample, the same on both sides: a few tenths of a second.
constexpr uint64_t kSampleInsts = 30000000;
// Time of one sample of the watchpoint halts.
constexpr double kSampleSeconds = 0.25;
// Passes of the main loop single-stepped to learn which code runs.
constexpr uint32_t kLearnPasses = 24;

struct Firmware {
    const char *file;
    const char *device;
    bool arm;
    int ucModel;    // the engine's model of the device's core
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The processor time of the whole process: the probe's run thread and the
// polling of this one.
double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Million instructions per second of one sample, by processor time and by the clock.
struct Mips {
    double cpu = 0, wall = 0;
};

// The samples of one case, ours and Unicorn alone's in turn.
struct Beside {
    std::vector<Mips> ours, ref;
    std::vector<double> passes;
};

// One sample of ours: kSampleInsts instructions run as the debugger runs the
// target (go, look now and then whether it still runs, halt), million
// instructions per second from the probe's instruction counter; *passes the
// main loop's passes per second (from g_counter). False when the target
// halted by itself.
bool OursSample(uint32_t counter, Mips *mips, double *passes)
{
    uint32_t n0 = 0, n1 = 0;
    VEXLOARM_ReadMem(counter, 4, &n0);
    const uint64_t c0 = VEXLO_SIM_GetCycleCount();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    for (uint64_t c = c0; c - c0 < kSampleInsts; c = VEXLO_SIM_GetCycleCount()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (VEXLOARM_IsHalted() != 0)
            return false;
    }
    (void)VEXLOARM_Halt();
    const double secs = Seconds(t0), cpuSecs = ProcessCpuSeconds() - cpu0;
    if (VEXLOARM_IsHalted() != 1 || cpuSecs <= 0)
        return false;
    VEXLOARM_ReadMem(counter, 4, &n1);
    const double insts = double(VEXLO_SIM_GetCycleCount() - c0);
    *mips = {insts / cpuSecs / 1e6, insts / secs / 1e6};
    *passes = double(n1 - n0) / secs;
    return true;
}

// Unicorn on its own (bench/unicorn_alone) over the same firmware in its
// fastest plain set-up, stopped at the same place; each sample runs the same number of instructions as
// ours, counted the engine's own way.
class UnicornAlone {
public:
    bool Start(const std::string &elf, const Firmware &fw, const VEXLOARM_DEVICE_INFO &info, uint32_t start)
    {
        auto hex = [](uint32_t v) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08x", v);
            return std::string(buf);
        };
        // The plain map of the fastest set-up: at least a megabyte of flash
        // and 256 KB of RAM, whatever the device has.
        const uint32_t flashSize = std::max<uint32_t>(info.FlashSize, 1u << 20);
        const uint32_t ramSize = std::max<uint32_t>(info.RAMSize, 256u << 10);
        std::string line;
        return m_child.Start(UNICORN_ALONE, {elf, fw.arm ? "arm" : "rv32", std::to_string(fw.ucModel),
                                             hex(info.FlashAddr), hex(flashSize), hex(info.RAMAddr),
                                             hex(ramSize), hex(start)})
               && m_child.ReadLine(&line, 10000) && line == "ready";
    }
    bool Sample(Mips *mips)
    {
        std::string line;
        double secs = 0, cpuSecs = 0;
        if (!m_child.Write("run " + std::to_string(kSampleInsts) + "\n") || !m_child.ReadLine(&line, 60000)
            || std::sscanf(line.c_str(), "ok %lf %lf", &secs, &cpuSecs) != 2 || secs <= 0 || cpuSecs <= 0)
            return false;
        *mips = {double(kSampleInsts) / cpuSecs / 1e6, double(kSampleInsts) / secs / 1e6};
        return true;
    }

private:
    PipedProcess m_child;
};

// Ours and Unicorn alone, sample by sample in turn. False when either failed.
bool MeasureBeside(UnicornAlone &alone, uint32_t counter, Beside *b)
{
    *b = Beside();
    for (int i = 0; i < kSamples; i++) {
        Mips m, r;
        double p = 0;
        if (!OursSample(counter, &m, &p) || !alone.Sample(&r))
            return false;
        b->ours.push_back(m);
        b->passes.push_back(p);
        b->ref.push_back(r);
    }
    return true;
}

uint32_t InstLength(uint32_t addr, bool arm)
{
    uint16_t parcel = 0;
    VEXLOARM_ReadMem(addr, 2, &parcel);
    if (arm)
        return (parcel >> 11) >= 0x1D ? 4 : 2;
    return (parcel & 3) == 3 ? 4 : 2;
}

// Breakpoints where a user would place them: on instructions of the
// functions the main loop runs that the loop does not reach (paths not
// taken, code after a return), found by single-stepping the loop. At most
// max addresses, spread over the candidates.
std::vector<uint32_t> NeighbourhoodBreakpoints(const TestElf &elf, bool arm, uint32_t counter, uint32_t max)
{
    std::set<uint32_t> executed;
    uint32_t c0 = 0, c = 0;
    VEXLOARM_ReadMem(counter, 4, &c0);
    c = c0;
    for (int i = 0; i < 200000 && c - c0 < kLearnPasses; i++) {
        executed.insert(TestTarget::Pc(arm));
        if (VEXLOARM_Step() != 0)
            break;
        VEXLOARM_ReadMem(counter, 4, &c);
    }
    // The executed range of each function: from its start to its last
    // executed instruction (literal pools follow that).
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (uint32_t pc : executed) {
        uint32_t start = 0, size = 0;
        if (!elf.Enclosing(pc, &start, &size))
            continue;
        if (!ranges.empty() && ranges.back().first == start)
            ranges.back().second = pc;
        else
            ranges.push_back({start, pc});
    }
    std::vector<uint32_t> candidates;
    for (const auto &r : ranges)
        for (uint32_t a = r.first; a < r.second; a += InstLength(a, arm))
            if (!executed.count(a))
                candidates.push_back(a);
    std::vector<uint32_t> picked;
    for (uint32_t i = 0; i < max && i < candidates.size(); i++)
        picked.push_back(candidates[size_t(i) * candidates.size() / std::min<size_t>(max, candidates.size())]);
    return picked;
}

// Halts per second when a watchpoint on g_counter halts every pass.
std::vector<double> WatchHits(uint32_t counter)
{
    VEXLOARM_DATA_EVENT w = {sizeof w, VEXLO_EVENT_TYPE_DATA, counter, 0, 0, 0xFFFFFFFF, 1 | 4, 0x10, {0, 0}};
    uint32_t handle = 0;
    VEXLOARM_SetDataEvent(&w, &handle);
    std::vector<double> rates;
    for (int i = 0; i < kSamples; i++) {
        const auto t0 = Clock::now();
        int halts = 0;
        while (Seconds(t0) < kSampleSeconds) {
            VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
            if (TestTarget::WaitHalted() != 1)
                break;
            halts++;
        }
        rates.push_back(halts / Seconds(t0));
    }
    VEXLOARM_ClrDataEvent(0xFFFFFFFF);
    return rates;
}

void Print(const char *file, const char *what, const BenchSamples &s, const char *unit)
{
    std::printf("%-16s %-26s %s\n", file, what, s.Text(unit).c_str());
}

// One figure of each sample.
std::vector<double> Figures(const std::vector<Mips> &samples, double Mips::*figure)
{
    std::vector<double> v;
    for (const Mips &m : samples)
        v.push_back(m.*figure);
    return v;
}

// The ratio of the medians of ours and Unicorn alone's, and in *pairs the
// ratios of the sample pairs.
double Ratio(const Beside &b, double Mips::*figure, std::vector<double> *pairs)
{
    const std::vector<double> ours = Figures(b.ours, figure), ref = Figures(b.ref, figure);
    for (size_t i = 0; i < ours.size() && i < ref.size(); i++)
        pairs->push_back(ours[i] / ref[i]);
    const double refMedian = BenchSamples(ref).Median();
    return refMedian > 0 ? BenchSamples(ours).Median() / refMedian : 0;
}

// Our figure, Unicorn alone's of the same run and the ratio of the medians
// (with the spread of the ratios of the sample pairs) against its goal, by
// processor time; the ratio by the clock after it.
void PrintBeside(const char *file, const char *what, const Beside &b, double goal)
{
    Print(file, what, BenchSamples(Figures(b.ours, &Mips::cpu)), " MIPS");
    Print(file, "  Unicorn alone:", BenchSamples(Figures(b.ref, &Mips::cpu)), " MIPS");
    std::vector<double> pairs, wallPairs;
    const double ratio = Ratio(b, &Mips::cpu, &pairs), wallRatio = Ratio(b, &Mips::wall, &wallPairs);
    const BenchSamples ratios(pairs), wallRatios(wallPairs);
    char text[200];
    int n = std::snprintf(text, sizeof text, "%.2f (pairs %.2f-%.2f", ratio, ratios.Min(), ratios.Max());
    if (goal > 0)
        n += std::snprintf(text + n, sizeof text - n, "; goal %.1f: %s", goal, ratio >= goal ? "met" : "missed");
    std::snprintf(text + n, sizeof text - n, "); by the clock %.2f (pairs %.2f-%.2f)", wallRatio, wallRatios.Min(),
                  wallRatios.Max());
    std::printf("%-16s %-26s %s\n", file, "  ratio ours / alone:", text);
}

// Passes of the main loop per second on QEMU's model of an STM32F405 (the
// sample firmware's memory map), read through its monitor; empty when QEMU
// cannot run.
std::vector<double> QemuPasses(const std::string &elf, uint32_t counter)
{
    QemuMonitor qemu;
    std::vector<double> rates;
    if (!qemu.Start(QEMU_SYSTEM_ARM, {"-M", "netduinoplus2", "-kernel", elf, "-nographic", "-serial", "none"}))
        return rates;
    uint32_t c0 = 0, c1 = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // past start-up
    for (int i = 0; i < kSamples; i++) {
        const auto t0 = Clock::now();
        if (!qemu.ReadWord(counter, &c0))
            return {};
        std::this_thread::sleep_for(std::chrono::duration<double>(kSampleSeconds));
        const double secs = Seconds(t0);
        if (!qemu.ReadWord(counter, &c1))
            return {};
        rates.push_back(double(c1 - c0) / secs);
    }
    return rates;
}

int Bench(const Firmware &fw)
{
    TestElf elf;
    const std::string path = TestTarget::SamplePath(fw.file);
    if (elf.Load(path) != 0) {
        std::printf("%s: %s\n", fw.file, elf.Error().c_str());
        return -1;
    }
    if (TestTarget::Connect(fw.device) != 0 || TestTarget::Download(elf) != 0 || VEXLOARM_Reset() != 0) {
        std::printf("%s: cannot connect and download\n", fw.file);
        return -1;
    }
    VEXLOARM_DEVICE_INFO info;
    info.SizeOfStruct = sizeof info;
    VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex(fw.device), &info);
    bool found = false;
    const uint32_t counter = elf.Symbol("g_counter", &found);
    const uint32_t dataEnd = elf.Symbol("_ebss");
    const uint32_t main = elf.Symbol("main") & ~1u;
    // Both sides start in main, past start-up.
    const int h = VEXLOARM_SetBPEx(main, VEXLO_BP_TYPE_ANY);
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    if (!found || TestTarget::WaitHalted() != 1 || VEXLOARM_ClrBPEx(h) != 0) {
        std::printf("%s: does not reach main\n", fw.file);
        return -1;
    }
    UnicornAlone alone;
    if (!alone.Start(path, fw, info, main)) {
        std::printf("%s: Unicorn alone did not start (%s)\n", fw.file, UNICORN_ALONE);
        return -1;
    }
    int rc = 0;
    Beside b;
    if (!MeasureBeside(alone, counter, &b))
        rc = -1;
    PrintBeside(fw.file, "no breakpoints:", b, 0);
    const BenchSamples ours(b.passes);

    const std::vector<uint32_t> bps = NeighbourhoodBreakpoints(elf, fw.arm, counter, info.NumHWBPs);
    for (uint32_t a : bps)
        VEXLOARM_SetBPEx(a, VEXLO_BP_TYPE_HARD);
    char what[64];
    std::snprintf(what, sizeof what, "%zu breakpoints near:", bps.size());
    if (!MeasureBeside(alone, counter, &b)) {
        std::printf("%-16s a breakpoint in the loop's neighbourhood was hit\n", fw.file);
        rc = -1;
    }
    PrintBeside(fw.file, what, b, 0.8);

    // The same with the instruction trace recording (and its statistics).
    std::snprintf(what, sizeof what, "%zu bps near, trace on:", bps.size());
    if (VEXLO_STRACE_Start() != 0 || !MeasureBeside(alone, counter, &b)) {
        std::printf("%-16s the trace did not start or the target halted\n", fw.file);
        rc = -1;
    }
    PrintBeside(fw.file, what, b, 0.6);
    std::vector<uint32_t> pcs(100000);
    if (VEXLO_STRACE_Stop(VEXLO_STRACE_STOP_PINS) != 0 || VEXLO_STRACE_Read(pcs.data(), 100000) <= 0) {
        std::printf("%-16s no trace was recorded\n", fw.file);
        rc = -1;
    }
    VEXLOARM_ClrBPEx(-1);

    // A watched word beside the program's variables, which it does not touch.
    VEXLOARM_DATA_EVENT ev = {sizeof ev, VEXLO_EVENT_TYPE_DATA, dataEnd, 3, 0, 0xFFFFFFFF, 0, 0x17, {0, 0}};
    uint32_t handle = 0;
    VEXLOARM_SetDataEvent(&ev, &handle);
    if (!MeasureBeside(alone, counter, &b))
        rc = -1;
    PrintBeside(fw.file, "1 watchpoint near:", b, 0);
    VEXLOARM_ClrDataEvent(0xFFFFFFFF);

    Print(fw.file, "watch hit every pass:", BenchSamples(WatchHits(counter)), " halts/s");
    VEXLOARM_Close();

    Print(fw.file, "main loop passes:", ours, "/s");
    if (fw.arm) {
        const BenchSamples qemu(QemuPasses(path, counter));
        if (qemu.Count() == 0) {
            std::printf("%-16s QEMU did not run\n", fw.file);
            rc = -1;
        } else {
            Print(fw.file, "QEMU main loop passes:", qemu, "/s");
            std::printf("%-16s %-26s %.2f\n", fw.file, "ratio ours / QEMU:", ours.Median() / qemu.Median());
        }
    } else {
        std::printf("%-16s no QEMU reference: the RV32 firmware's memory map matches no QEMU board\n", fw.file);
    }
    return rc;
}

} // namespace

// Arguments: names of the firmware files to run (default: all four).
int main(int argc, char **argv)
{
    const Firmware firmware[] = {
        {"demo_cortexm_O2", "SIM-CM4", true, UC_CPU_ARM_CORTEX_M4},
        {"demo_cortexm_O0", "SIM-CM4", true, UC_CPU_ARM_CORTEX_M4},
        {"demo_rv32_O2", "SIM-RV32", false, UC_CPU_RISCV32_BASE32},
        {"demo_rv32_O0", "SIM-RV32", false, UC_CPU_RISCV32_BASE32},
    };
    // The processor the benchmark starts on, for it and the programs it starts.
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0)
        CPU_SET(cpu, &one);
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::printf("cannot keep the benchmark on one processor\n");
        return 1;
    }
    std::printf("Simulated target running the demo firmware from main, %d samples of %llu million instructions "
                "each, alternated with Unicorn alone on processor %d; MIPS by processor time\n",
                kSamples, (unsigned long long)(kSampleInsts / 1000000), cpu);
    int rc = 0;
    for (const Firmware &fw : firmware) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; i++)
            wanted = wanted || std::string(argv[i]) == fw.file;
        if (wanted)
            rc |= Bench(fw);
    }
    return rc ? 1 : 0;
}
