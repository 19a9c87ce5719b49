// Simulated instructions per second of the probe library on the demo firmware.
#include "TestElf.h"
#include "TestTarget.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr double kSeconds = 1.0;

// Lets the target run for a while; million instructions per second.
double Measure()
{
    const uint64_t start = VEXLO_SIM_GetCycleCount();
    const auto t0 = std::chrono::steady_clock::now();
    VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    (void)VEXLOARM_Halt();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (VEXLOARM_IsHalted() != 1)
        return -1;
    return double(VEXLO_SIM_GetCycleCount() - start) / secs / 1e6;
}

int Bench(const char *file, const char *device)
{
    TestElf elf;
    if (elf.Load(TestTarget::SamplePath(file)) != 0) {
        printf("%s: %s\n", file, elf.Error().c_str());
        return -1;
    }
    if (TestTarget::Connect(device) != 0 || TestTarget::Download(elf) != 0 || VEXLOARM_Reset() != 0) {
        printf("%s: cannot connect and download\n", file);
        return -1;
    }
    VEXLOARM_DEVICE_INFO info;
    info.SizeOfStruct = sizeof info;
    VEXLOARM_DEVICE_GetInfo(VEXLOARM_DEVICE_GetIndex(device), &info);

    printf("%-16s no hooks:        %8.1f MIPS\n", file, Measure());

    // Breakpoints on every comparator, at flash the program never reaches.
    for (uint32_t i = 0; i < info.NumHWBPs; i++)
        VEXLOARM_SetBPEx(info.FlashAddr + info.FlashSize - 4 * (i + 1), VEXLO_BP_TYPE_HARD);
    printf("%-16s %u breakpoints:   %8.1f MIPS\n", file, info.NumHWBPs, Measure());
    VEXLOARM_ClrBPEx(-1);

    // A watched word of RAM that the program does not touch.
    VEXLOARM_DATA_EVENT ev = {sizeof ev, VEXLO_EVENT_TYPE_DATA, info.RAMAddr + info.RAMSize / 2, 3, 0,
                              0xFFFFFFFF, 0, 0x17, {0, 0}};
    uint32_t handle = 0;
    VEXLOARM_SetDataEvent(&ev, &handle);
    printf("%-16s 1 watchpoint:    %8.1f MIPS\n", file, Measure());
    VEXLOARM_ClrDataEvent(0xFFFFFFFF);

    // Halts per second on a breakpoint hit on every pass of the main loop.
    bool found = false;
    uint32_t counter = elf.Symbol("g_counter", &found);
    uint32_t before = 0, after = 0;
    VEXLOARM_ReadMem(counter, 4, &before);
    VEXLOARM_DATA_EVENT w = {sizeof w, VEXLO_EVENT_TYPE_DATA, counter, 0, 0, 0xFFFFFFFF, 1 | 4, 0x10, {0, 0}};
    VEXLOARM_SetDataEvent(&w, &handle);
    const auto t0 = std::chrono::steady_clock::now();
    int halts = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(kSeconds)) {
        VEXLOARM_GoEx(0, VEXLO_GO_OVERSTEP_BP);
        if (TestTarget::WaitHalted() != 1)
            break;
        halts++;
    }
    VEXLOARM_ReadMem(counter, 4, &after);
    printf("%-16s watch hits:      %8d halts/s (counter +%u)\n", file, halts, after - before);
    VEXLOARM_Close();
    return 0;
}

} // namespace

int main()
{
    int rc = 0;
    rc |= Bench("demo_cortexm_O2", "SIM-CM4");
    rc |= Bench("demo_cortexm_O0", "SIM-CM4");
    rc |= Bench("demo_rv32_O2", "SIM-RV32");
    rc |= Bench("demo_rv32_O0", "SIM-RV32");
    return rc ? 1 : 0;
}
