// Unicorn on its own, as a user of the engine runs firmware with it: the reference of vexlo_bench.
//
//   unicorn_alone <elf> <arm|rv32> <cpu model> <flash addr> <flash size> <ram addr> <ram size> <start addr>
//
// Maps the flash (read, write and execute) and the RAM as plain memory and
// nothing else, loads the firmware, starts it as the core does after a reset
// and runs it to the start address. Of the set-ups that run the firmware
// this is the fastest: the engine's stores are slowest (by a half) to RAM
// whose backing shares one of the engine's tables of 1024 page records with
// the flash's, so a placeholder mapped between the two fills the flash's
// table; permissions, the sizes and exits enabled cost nothing measurable. Then, for every line "run <n>"
// on standard input, runs exactly n instructions on from where it stopped,
// counted the engine's own way (its instruction count, the only hook), and
// answers "ok <seconds>" for the emulation call alone; "error <text>" when
// the engine failed. Prints "ready" once at the start address. Numbers are
// decimal or 0x-prefixed hexadecimal.
#include "TestElf.h"

#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t Number(const char *text)
{
    return uint32_t(std::strtoul(text, nullptr, 0));
}

int Fail(const char *what, uc_err e)
{
    std::printf("error %s: %s\n", what, uc_strerror(e));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: %s <elf> <arm|rv32> <cpu model> <flash addr> <flash size> <ram addr> "
                             "<ram size> <start addr>\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TestElf elf;
    if (elf.Load(argv[1]) != 0) {
        std::printf("error %s\n", elf.Error().c_str());
        return 1;
    }
    const bool arm = std::strcmp(argv[2], "arm") == 0;
    const uint32_t flash = Number(argv[4]), flashSize = Number(argv[5]);
    const uint32_t ram = Number(argv[6]), ramSize = Number(argv[7]);
    const uint32_t start = Number(argv[8]);

    uc_engine *uc = nullptr;
    uc_err e = arm ? uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc)
                   : uc_open(UC_ARCH_RISCV, UC_MODE_RISCV32, &uc);
    if (e != UC_ERR_OK)
        return Fail("open", e);
    if ((e = uc_ctl_set_cpu_model(uc, int(Number(argv[3])))) != UC_ERR_OK)
        return Fail("cpu model", e);
    uint32_t page = 0;
    if ((e = uc_ctl_get_page_size(uc, &page)) != UC_ERR_OK)
        return Fail("page size", e);
    // Backings follow each other in steps of 64 pages.
    const uint64_t table = uint64_t(page) * 1024, step = uint64_t(page) * 64;
    const uint64_t filler = (table - (flashSize + step - 1) / step * step % table) % table;
    const uint32_t fillerAddr = 0x60000000;
    if ((e = uc_mem_map(uc, flash, flashSize, UC_PROT_ALL)) != UC_ERR_OK
        || (filler && (e = uc_mem_map(uc, fillerAddr, filler, UC_PROT_NONE)) != UC_ERR_OK)
        || (e = uc_mem_map(uc, ram, ramSize, UC_PROT_ALL)) != UC_ERR_OK
        || (filler && (e = uc_mem_unmap(uc, fillerAddr, filler)) != UC_ERR_OK))
        return Fail("map", e);
    for (const TestElf::Segment &seg : elf.Segments())
        if ((e = uc_mem_write(uc, seg.loadAddr, seg.bytes.data(), seg.bytes.size())) != UC_ERR_OK)
            return Fail("load", e);

    // Reset: Cortex-M takes SP and PC from the vector table at the flash
    // base, RV32 starts at the flash base.
    uint64_t pc = flash;
    if (arm) {
        uint32_t vectors[2] = {};
        if ((e = uc_mem_read(uc, flash, vectors, sizeof vectors)) != UC_ERR_OK)
            return Fail("vector table", e);
        uc_reg_write(uc, UC_ARM_REG_SP, &vectors[0]);
        pc = vectors[1];
    }
    if ((e = uc_emu_start(uc, pc | (arm ? 1 : 0), start, 0, 0)) != UC_ERR_OK)
        return Fail("run to start", e);
    std::printf("ready\n");

    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned long long n = 0;
        if (std::sscanf(line, "run %llu", &n) != 1 || n == 0) {
            std::printf("error bad command\n");
            continue;
        }
        uint32_t now = 0;
        uc_reg_read(uc, arm ? int(UC_ARM_REG_PC) : int(UC_RISCV_REG_PC), &now);
        const auto t0 = std::chrono::steady_clock::now();
        // Until address 0: never reached, the count ends the run.
        e = uc_emu_start(uc, now | (arm ? 1 : 0), 0, 0, n);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (e != UC_ERR_OK)
            std::printf("error run: %s\n", uc_strerror(e));
        else
            std::printf("ok %.9f\n", secs);
    }
    uc_close(uc);
    return 0;
}
