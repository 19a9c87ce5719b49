// Table of the simulated devices and the names of their cores.
#include "platform/vexlo/VexloDevices_p.h"

#include "platform/vexlo/Vexlo.h"

#include <strings.h>
#include <unicorn/unicorn.h>

namespace Vexlo {
namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;
constexpr uint32_t kFlash = 0x08000000;
constexpr uint32_t kRam = 0x20000000;
const char kSim[] = "Tavix Simulator";
const char kNorthwind[] = "Northwind Micro";
const char kAurora[] = "Aurora Semiconductor";
const char kKestrel[] = "Kestrel Devices";
const char kLumen[] = "Lumen RISC";
constexpr bool kNoTrap = false;     // misaligned accesses complete
constexpr bool kBootAlias = true;   // flash mirrored at address 0

// Index 0 is a placeholder: the device index "below 1" means unknown.
const DeviceDesc kDevices[] = {
    {"Unspecified", kSim, VEXLO_CORE_NONE, 0, 0, 0, 0, 0},
    // The memory map and clocks of STM32 parts of each core: those of the
    // Cortex-M0, M3 and M4 boot through the flash alias at 0; the M7 and
    // M33 ones (as H7 and U5) have tightly coupled RAM or nothing there.
    {"SIM-CM0", kSim, VEXLO_CORE_CORTEX_M0, kFlash, 512 * KiB, kRam, 128 * KiB, 48000000, kNoTrap, kBootAlias},
    {"SIM-CM3", kSim, VEXLO_CORE_CORTEX_M3, kFlash, 512 * KiB, kRam, 128 * KiB, 72000000, kNoTrap, kBootAlias},
    {"SIM-CM4", kSim, VEXLO_CORE_CORTEX_M4, kFlash, 512 * KiB, kRam, 128 * KiB, 120000000, kNoTrap, kBootAlias},
    {"SIM-CM4-1M", kSim, VEXLO_CORE_CORTEX_M4, kFlash, 1 * MiB, kRam, 256 * KiB, 168000000, kNoTrap, kBootAlias},
    {"SIM-CM7", kSim, VEXLO_CORE_CORTEX_M7, kFlash, 2 * MiB, kRam, 512 * KiB, 400000000},
    {"SIM-CM33", kSim, VEXLO_CORE_CORTEX_M33, kFlash, 1 * MiB, kRam, 256 * KiB, 160000000},
    {"MK66FN2M0XXX18", kSim, VEXLO_CORE_CORTEX_M4, kFlash, 2 * MiB, kRam, 256 * KiB, 180000000},
    {"SIM-RV32", kSim, VEXLO_CORE_RV32, kFlash, 512 * KiB, kRam, 128 * KiB, 100000000},
    {"SIM-RV32-1M", kSim, VEXLO_CORE_RV32, kFlash, 1 * MiB, kRam, 256 * KiB, 200000000},
    {"SIM-RV32-HIRAM", kSim, VEXLO_CORE_RV32, kFlash, 512 * KiB, 0x80000000u, 128 * KiB, 100000000},
    // Parts of invented vendors, so that the device dialog has a table of
    // the usual shape to list, filter and sort: several manufacturers and
    // sizes that are not powers of two. Names stay unique and without
    // quotes (project lines carry them). Every one runs on the simulator
    // like the parts above.
    {"NWM32F103C8", kNorthwind, VEXLO_CORE_CORTEX_M3, kFlash, 512 * KiB, kRam, 128 * KiB, 72000000, kNoTrap, kBootAlias},
    {"NWM32F103RE", kNorthwind, VEXLO_CORE_CORTEX_M3, kFlash, 1000 * KiB, kRam, 128 * KiB, 72000000, kNoTrap, kBootAlias},
    {"NWM32F405RG", kNorthwind, VEXLO_CORE_CORTEX_M4, kFlash, 1 * MiB, kRam, 192 * KiB, 168000000, kNoTrap, kBootAlias},
    {"NWM32F407VG", kNorthwind, VEXLO_CORE_CORTEX_M4, kFlash, 1 * MiB, kRam, 192 * KiB, 168000000, kNoTrap, kBootAlias},
    {"NWM32F407ZG", kNorthwind, VEXLO_CORE_CORTEX_M4, kFlash, 1 * MiB, kRam, 192 * KiB, 168000000, kNoTrap, kBootAlias},
    {"NWM32F746NG", kNorthwind, VEXLO_CORE_CORTEX_M7, kFlash, 1 * MiB, kRam, 320 * KiB, 216000000},
    {"NWM32G071RB", kNorthwind, VEXLO_CORE_CORTEX_M0, kFlash, 512 * KiB, kRam, 128 * KiB, 64000000, kNoTrap, kBootAlias},
    {"NWM32L552ZE", kNorthwind, VEXLO_CORE_CORTEX_M33, kFlash, 512 * KiB, kRam, 256 * KiB, 110000000},
    {"AUR-K22FN512", kAurora, VEXLO_CORE_CORTEX_M4, kFlash, 512 * KiB, kRam, 128 * KiB, 120000000},
    {"AUR-K64FN1M0", kAurora, VEXLO_CORE_CORTEX_M4, kFlash, 1 * MiB, kRam, 256 * KiB, 120000000},
    {"AUR-LPC1768", kAurora, VEXLO_CORE_CORTEX_M3, kFlash, 512 * KiB, kRam, 128 * KiB, 100000000},
    {"AUR-LPC55S69", kAurora, VEXLO_CORE_CORTEX_M33, kFlash, 640 * KiB, kRam, 320 * KiB, 150000000},
    {"AUR-RT1062", kAurora, VEXLO_CORE_CORTEX_M7, kFlash, 2 * MiB, kRam, 1 * MiB, 600000000},
    {"KST-SAMD21J18", kKestrel, VEXLO_CORE_CORTEX_M0, kFlash, 512 * KiB, kRam, 128 * KiB, 48000000},
    {"KST-SAME54P20", kKestrel, VEXLO_CORE_CORTEX_M4, kFlash, 1 * MiB, kRam, 256 * KiB, 120000000},
    {"KST-SAME70Q21", kKestrel, VEXLO_CORE_CORTEX_M7, kFlash, 2 * MiB, kRam, 384 * KiB, 300000000},
    {"LUM-RV32-E310", kLumen, VEXLO_CORE_RV32, kFlash, 512 * KiB, kRam, 128 * KiB, 320000000, true},
    {"LUM-RV32-C3", kLumen, VEXLO_CORE_RV32, kFlash, 4 * MiB, kRam, 400 * KiB, 160000000},
    {"LUM-RV32-GD103", kLumen, VEXLO_CORE_RV32, kFlash, 1 * MiB, kRam, 128 * KiB, 108000000, kNoTrap, kBootAlias},
    {"LUM-RV32-HIRAM", kLumen, VEXLO_CORE_RV32, kFlash, 512 * KiB, 0x80000000u, 256 * KiB, 100000000},
};

const CoreDesc kCores[] = {
    {VEXLO_CORE_CORTEX_M0, "Cortex-M0", Arch::Arm, UC_CPU_ARM_CORTEX_M0, false, 4, 2, 0},
    {VEXLO_CORE_CORTEX_M3, "Cortex-M3", Arch::Arm, UC_CPU_ARM_CORTEX_M3, false, 6, 4, 1},
    {VEXLO_CORE_CORTEX_M4, "Cortex-M4", Arch::Arm, UC_CPU_ARM_CORTEX_M4, true, 6, 4, 1},
    {VEXLO_CORE_CORTEX_M7, "Cortex-M7", Arch::Arm, UC_CPU_ARM_CORTEX_M7, true, 8, 4, 1},
    {VEXLO_CORE_CORTEX_M33, "Cortex-M33", Arch::Arm, UC_CPU_ARM_CORTEX_M33, true, 8, 4, 1},
    {VEXLO_CORE_RV32, "RV32IMAC", Arch::Riscv, UC_CPU_RISCV32_BASE32, false, 4, 4, 1},
};

} // namespace

bool DeviceDesc::HoldsFlash(uint32_t addr, uint32_t n) const
{
    const uint64_t end = uint64_t(addr) + n;
    const auto overlaps = [&](uint32_t base) { return n && addr < uint64_t(base) + flashSize && end > base; };
    return overlaps(flashAddr) || (bootAlias && overlaps(0));
}

int NumDevices()
{
    return int(sizeof kDevices / sizeof kDevices[0]);
}

const DeviceDesc *GetDevice(int index)
{
    return index >= 0 && index < NumDevices() ? &kDevices[index] : nullptr;
}

int FindDevice(const char *name)
{
    if (!name)
        return -1;
    for (int i = 1; i < NumDevices(); i++)
        if (strcasecmp(kDevices[i].name, name) == 0)
            return i;
    return -1;
}

int DefaultDeviceIndex()
{
    return FindDevice("SIM-CM4");
}

const CoreDesc *GetCore(uint32_t coreId)
{
    for (const CoreDesc &c : kCores)
        if (c.coreId == coreId)
            return &c;
    return nullptr;
}

} // namespace Vexlo
