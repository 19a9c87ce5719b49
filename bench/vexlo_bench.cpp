// Simulated instructions per second of the probe library on the demo firmware (hooks off, breakpoints, trace, watchpoint), beside QEMU.
#include "BenchStats.h"
#include "QemuMonitor.h"
#include "TestElf.h"
#include "TestTarget.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 7;
constexpr double kSampleSeconds = 0.25;
// Passes of the main loop single-stepped to learn which code runs.
constexpr uint32_t kLearnPasses = 24;

struct Firmware {
    const char *file;
    const char *device;
    bool arm;
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One sample per run of kSampleSeconds: million instructions per second
// (from the probe's instruction counter) and passes of the main loop per
// second (from g_counter). False when the target halted by itself.
bool Measure(uint32_t counter, std::vector<double> *mips, std::vector<double> *passes)
{
    for (int i = 0; i < kSamples; i++) {
        uint32_t c0 = 0, c1 = 0;
        VEXLOARM_ReadMem(counter, 4, &c0);
        const uint64_t start = VEXLO_SIM_GetCycleCount();
        const auto t0 = Clock::now();
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSampleSeconds));
        const bool stillRunning = VEXLOARM_IsHalted() == 0;
        (void)VEXLOARM_Halt();
        const double secs = Seconds(t0);
        if (!stillRunning || VEXLOARM_IsHalted() != 1)
            return false;
        VEXLOARM_ReadMem(counter, 4, &c1);
        mips->push_back(double(VEXLO_SIM_GetCycleCount() - start) / secs / 1e6);
        passes->push_back(double(c1 - c0) / secs);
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

// Passes of the main loop per second on the bare emulation engine the probe
// is built on, without a single hook: the ceiling of any simulated probe on
// it. One run for all samples (a run stopped and started again from outside
// loses its place without a hook to keep the PC); another thread reads the
// counter from the RAM buffer meanwhile. Empty when the engine does not start.
std::vector<double> BarePasses(const TestElf &elf, const VEXLOARM_DEVICE_INFO &info, bool arm, uint32_t counter)
{
    uc_engine *uc = nullptr;
    if ((arm ? uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc)
             : uc_open(UC_ARCH_RISCV, UC_MODE_RISCV32, &uc))
        != UC_ERR_OK)
        return {};
    std::vector<uint8_t> ram(info.RAMSize);
    std::vector<double> rates;
    if (counter - info.RAMAddr <= info.RAMSize - 4
        && uc_mem_map(uc, info.FlashAddr, info.FlashSize, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK
        && uc_mem_map_ptr(uc, info.RAMAddr, info.RAMSize, UC_PROT_ALL, ram.data()) == UC_ERR_OK
        && (!arm || uc_mem_map(uc, 0xE0000000, 0x100000, UC_PROT_ALL) == UC_ERR_OK)) {
        for (const TestElf::Segment &seg : elf.Segments())
            uc_mem_write(uc, seg.loadAddr, seg.bytes.data(), seg.bytes.size());
        uint64_t pc = info.FlashAddr;
        if (arm) {
            uint32_t vectors[2] = {};
            uc_mem_read(uc, info.FlashAddr, vectors, sizeof vectors);
            uc_reg_write(uc, UC_ARM_REG_SP, &vectors[0]);
            pc = vectors[1] | 1;
        }
        const auto *word = reinterpret_cast<const uint32_t *>(&ram[counter - info.RAMAddr]);
        std::thread sampler([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));   // past start-up
            for (int i = 0; i < kSamples; i++) {
                const uint32_t c0 = __atomic_load_n(word, __ATOMIC_RELAXED);
                const auto t0 = Clock::now();
                std::this_thread::sleep_for(std::chrono::duration<double>(kSampleSeconds));
                const uint32_t c1 = __atomic_load_n(word, __ATOMIC_RELAXED);
                rates.push_back(double(c1 - c0) / Seconds(t0));
            }
        });
        uc_emu_start(uc, pc, 0, uint64_t((0.4 + kSamples * kSampleSeconds) * 1e6), 0);
        sampler.join();
    }
    uc_close(uc);
    return rates;
}

int Bench(const Firmware &fw)
{
    TestElf elf;
    if (elf.Load(TestTarget::SamplePath(fw.file)) != 0) {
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
    // Past start-up into the main loop.
    const int h = VEXLOARM_SetBPEx(elf.Symbol("main") & ~1u, VEXLO_BP_TYPE_ANY);
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    if (!found || TestTarget::WaitHalted() != 1 || VEXLOARM_ClrBPEx(h) != 0) {
        std::printf("%s: does not reach main\n", fw.file);
        return -1;
    }
    int rc = 0;
    std::vector<double> mips, passes;
    if (!Measure(counter, &mips, &passes))
        rc = -1;
    Print(fw.file, "no breakpoints:", BenchSamples(mips), " MIPS");
    const BenchSamples ours(passes);

    const std::vector<uint32_t> bps = NeighbourhoodBreakpoints(elf, fw.arm, counter, info.NumHWBPs);
    for (uint32_t a : bps)
        VEXLOARM_SetBPEx(a, VEXLO_BP_TYPE_HARD);
    mips.clear();
    passes.clear();
    char what[64];
    std::snprintf(what, sizeof what, "%zu breakpoints near:", bps.size());
    if (!Measure(counter, &mips, &passes)) {
        std::printf("%-16s a breakpoint in the loop's neighbourhood was hit\n", fw.file);
        rc = -1;
    }
    Print(fw.file, what, BenchSamples(mips), " MIPS");

    // The same with the instruction trace recording (and its statistics).
    mips.clear();
    passes.clear();
    std::snprintf(what, sizeof what, "%zu bps near, trace on:", bps.size());
    if (VEXLO_STRACE_Start() != 0 || !Measure(counter, &mips, &passes)) {
        std::printf("%-16s the trace did not start or the target halted\n", fw.file);
        rc = -1;
    }
    Print(fw.file, what, BenchSamples(mips), " MIPS");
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
    mips.clear();
    passes.clear();
    if (!Measure(counter, &mips, &passes))
        rc = -1;
    Print(fw.file, "1 watchpoint near:", BenchSamples(mips), " MIPS");
    VEXLOARM_ClrDataEvent(0xFFFFFFFF);

    Print(fw.file, "watch hit every pass:", BenchSamples(WatchHits(counter)), " halts/s");
    VEXLOARM_Close();

    Print(fw.file, "main loop passes:", ours, "/s");
    const BenchSamples bare(BarePasses(elf, info, fw.arm, counter));
    if (bare.Count() == 0) {
        std::printf("%-16s the bare engine did not run\n", fw.file);
        rc = -1;
    } else {
        Print(fw.file, "bare engine, no hooks:", bare, "/s");
        std::printf("%-16s %-26s %.2f\n", fw.file, "ratio ours / bare engine:", ours.Median() / bare.Median());
    }
    if (fw.arm) {
        const BenchSamples ref(QemuPasses(TestTarget::SamplePath(fw.file), counter));
        if (ref.Count() == 0) {
            std::printf("%-16s QEMU did not run\n", fw.file);
            rc = -1;
        } else {
            Print(fw.file, "QEMU main loop passes:", ref, "/s");
            std::printf("%-16s %-26s %.2f\n", fw.file, "ratio ours / QEMU:", ours.Median() / ref.Median());
        }
    } else {
        std::printf("%-16s no reference: the RV32 firmware's memory map matches no QEMU board\n", fw.file);
    }
    return rc;
}

} // namespace

int main()
{
    const Firmware firmware[] = {
        {"demo_cortexm_O2", "SIM-CM4", true},
        {"demo_cortexm_O0", "SIM-CM4", true},
        {"demo_rv32_O2", "SIM-RV32", false},
        {"demo_rv32_O0", "SIM-RV32", false},
    };
    std::printf("Simulated target running the demo firmware, %d samples of %.2f s each\n", kSamples, kSampleSeconds);
    int rc = 0;
    for (const Firmware &fw : firmware)
        rc |= Bench(fw);
    return rc ? 1 : 0;
}
