// Unicorn on its own, as a user of the engine runs firmware with it: the reference of vexlo_bench.
//
//   unicorn_alone <elf> <arm|rv32> <cpu model> <flash addr> <flash size> <ram addr> <ram size> <start addr> [variants]
//
// Maps the flash (read, write and execute) and the RAM as plain memory and
// nothing else, loads the firmware, starts it as the core does after a reset
// and runs it to the start address. Of the set-ups that run the firmware
// this is the fastest: the engine's stores are slowest (by a half) to RAM
// whose backing shares one of the engine's tables of 1024 page records with
// the flash's, so a placeholder mapped between the two fills the flash's
// table (with a device's smaller flash); the flash's permissions, a
// further region and backing memory of the user's own (on 2 MB bounds, huge
// pages advised) cost or gain nothing measurable ("variants" measures the
// set-ups side by side with the sizes given, by processor time, and exits).
// Then, for every line "run <n>" on standard input, runs exactly n
// instructions on from where it stopped, counted the engine's own way (its
// instruction count, the only hook), and answers "ok <seconds> <cpu seconds>"
// for the emulation call alone, by the clock and by the thread's processor
// time; "error <text>" when the engine failed. Prints
// "ready" once at the start address. Numbers are decimal or 0x-prefixed
// hexadecimal.
#include "TestElf.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <time.h>

namespace {

uint32_t Number(const char *text)
{
    return uint32_t(std::strtoul(text, nullptr, 0));
}

// Null, after the engine's error is printed.
uc_engine *Fail(const char *what, uc_err e)
{
    std::printf("error %s: %s\n", what, uc_strerror(e));
    return nullptr;
}

struct Args {
    bool arm = true;
    int model = 0;
    uint32_t flash = 0, flashSize = 0, ram = 0, ramSize = 0, start = 0;
};

// How the engine is set up beside the reference's plain map.
struct Setup {
    const char *name;
    bool placeholder = true, flashWritable = true, ppb = false, ownBacking = false;
};

// Zeroed memory on a 2 MB bound with huge pages advised, for the engine to
// use as a region's backing; it lives as long as the process.
void *OwnBacking(size_t size)
{
    constexpr size_t kHuge = size_t(2) << 20;
    void *p = std::aligned_alloc(kHuge, (size + kHuge - 1) / kHuge * kHuge);
    if (p) {
        std::memset(p, 0, size);
        (void)madvise(p, size, MADV_HUGEPAGE);
    }
    return p;
}

uc_err Map(uc_engine *uc, uint64_t addr, size_t size, uint32_t perms, bool ownBacking)
{
    if (!ownBacking)
        return uc_mem_map(uc, addr, size, perms);
    void *backing = OwnBacking(size);
    return backing ? uc_mem_map_ptr(uc, addr, size, perms, backing) : UC_ERR_NOMEM;
}

// The engine with the firmware loaded, run from reset to the start address;
// null when it failed (the reason printed).
uc_engine *OpenAtStart(const TestElf &elf, const Args &a, const Setup &s)
{
    uc_engine *uc = nullptr;
    uc_err e = a.arm ? uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc)
                     : uc_open(UC_ARCH_RISCV, UC_MODE_RISCV32, &uc);
    if (e != UC_ERR_OK)
        return Fail("open", e);
    uint32_t page = 0;
    if ((e = uc_ctl_set_cpu_model(uc, a.model)) != UC_ERR_OK || (e = uc_ctl_get_page_size(uc, &page)) != UC_ERR_OK)
        return Fail("cpu model", e);
    // Backings follow each other in steps of 64 pages.
    const uint64_t table = uint64_t(page) * 1024, step = uint64_t(page) * 64;
    const uint64_t filler = s.placeholder ? (table - (a.flashSize + step - 1) / step * step % table) % table : 0;
    const uint32_t fillerAddr = 0x60000000;
    if ((e = Map(uc, a.flash, a.flashSize, s.flashWritable ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_EXEC,
                 s.ownBacking))
            != UC_ERR_OK
        || (filler && (e = uc_mem_map(uc, fillerAddr, filler, UC_PROT_NONE)) != UC_ERR_OK)
        || (e = Map(uc, a.ram, a.ramSize, UC_PROT_ALL, s.ownBacking)) != UC_ERR_OK
        || (filler && (e = uc_mem_unmap(uc, fillerAddr, filler)) != UC_ERR_OK)
        || (s.ppb && a.arm && (e = uc_mem_map(uc, 0xE0000000, 0x100000, UC_PROT_ALL)) != UC_ERR_OK))
        return Fail("map", e);
    for (const TestElf::Segment &seg : elf.Segments())
        if ((e = uc_mem_write(uc, seg.loadAddr, seg.bytes.data(), seg.bytes.size())) != UC_ERR_OK)
            return Fail("load", e);
    // Reset: Cortex-M takes SP and PC from the vector table at the flash
    // base, RV32 starts at the flash base.
    uint64_t pc = a.flash;
    if (a.arm) {
        uint32_t vectors[2] = {};
        if ((e = uc_mem_read(uc, a.flash, vectors, sizeof vectors)) != UC_ERR_OK)
            return Fail("vector table", e);
        uc_reg_write(uc, UC_ARM_REG_SP, &vectors[0]);
        pc = vectors[1];
    }
    if ((e = uc_emu_start(uc, pc | (a.arm ? 1 : 0), a.start, 0, 0)) != UC_ERR_OK)
        return Fail("run to start", e);
    return uc;
}

double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of exactly n instructions run on from where the engine stopped
// (and in *cpuSecs the thread's processor time of them); -1 on an error.
double RunCounted(uc_engine *uc, bool arm, uint64_t n, double *cpuSecs = nullptr)
{
    uint32_t now = 0;
    uc_reg_read(uc, arm ? int(UC_ARM_REG_PC) : int(UC_RISCV_REG_PC), &now);
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    // Until address 0: never reached, the count ends the run.
    const uc_err e = uc_emu_start(uc, now | (arm ? 1 : 0), 0, 0, n);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpuSecs)
        *cpuSecs = ThreadCpuSeconds() - cpu0;
    if (e != UC_ERR_OK) {
        std::printf("error run: %s\n", uc_strerror(e));
        return -1;
    }
    return secs;
}

// Every set-up side by side, sample by sample in turn: median and worst MIPS by processor time.
int Variants(const TestElf &elf, const Args &a)
{
    Setup setups[] = {{"plain (the reference)"}, {"no placeholder"}, {"flash read and execute only"},
                      {"private peripheral bus too"}, {"backing of our own"}};
    setups[1].placeholder = false;
    setups[2].flashWritable = false;
    setups[3].ppb = true;
    setups[4].ownBacking = true;
    constexpr int kSamples = 7;
    constexpr uint64_t kInsts = 20000000;
    std::vector<uc_engine *> engines;
    std::vector<std::vector<double>> mips(std::size(setups));
    for (const Setup &s : setups)
        if (uc_engine *uc = OpenAtStart(elf, a, s))
            engines.push_back(uc);
        else
            return 1;
    for (int i = 0; i < kSamples; i++)
        for (size_t v = 0; v < engines.size(); v++) {
            double cpuSecs = 0;
            if (RunCounted(engines[v], a.arm, kInsts, &cpuSecs) <= 0 || cpuSecs <= 0)
                return 1;
            mips[v].push_back(double(kInsts) / cpuSecs / 1e6);
        }
    for (size_t v = 0; v < engines.size(); v++) {
        std::sort(mips[v].begin(), mips[v].end());
        std::printf("%-30s median %.1f MIPS, worst %.1f MIPS\n", setups[v].name, mips[v][kSamples / 2], mips[v][0]);
        uc_close(engines[v]);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 9 && !(argc == 10 && std::strcmp(argv[9], "variants") == 0)) {
        std::fprintf(stderr, "usage: %s <elf> <arm|rv32> <cpu model> <flash addr> <flash size> <ram addr> "
                             "<ram size> <start addr> [variants]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TestElf elf;
    if (elf.Load(argv[1]) != 0) {
        std::printf("error %s\n", elf.Error().c_str());
        return 1;
    }
    Args a;
    a.arm = std::strcmp(argv[2], "arm") == 0;
    a.model = int(Number(argv[3]));
    a.flash = Number(argv[4]);
    a.flashSize = Number(argv[5]);
    a.ram = Number(argv[6]);
    a.ramSize = Number(argv[7]);
    a.start = Number(argv[8]);
    if (argc == 10)
        return Variants(elf, a);
    uc_engine *uc = OpenAtStart(elf, a, Setup {"plain"});
    if (!uc)
        return 1;
    std::printf("ready\n");

    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned long long n = 0;
        if (std::sscanf(line, "run %llu", &n) != 1 || n == 0) {
            std::printf("error bad command\n");
            continue;
        }
        double cpuSecs = 0;
        const double secs = RunCounted(uc, a.arm, n, &cpuSecs);
        if (secs >= 0)
            std::printf("ok %.9f %.9f\n", secs, cpuSecs);
    }
    uc_close(uc);
    return 0;
}
