// Table of the simulated devices and the names of their cores.
#pragma once

#include <cstdint>

namespace Vexlo {

enum class Arch { Arm, Riscv };

// One simulated device: its memory map and core. Immutable, shared by all threads.
struct DeviceDesc {
    const char *name;
    const char *manufacturer;
    uint32_t coreId;
    uint32_t flashAddr, flashSize;
    uint32_t ramAddr, ramSize;
    uint32_t clockHz;
    // RV32: a misaligned load or store traps (as on cores that have no
    // hardware for it); else it completes, as the architecture allows.
    bool misalignedTraps = false;
    // The flash shows at address 0 too, for its size: the boot memory alias
    // of the parts that boot from flash mapped there (STM32 F0, F1, F4 and
    // G0, GD32VF103). Reads and fetches there see the flash, stores are
    // stores into the flash.
    bool bootAlias = false;

    // Whether some byte of [addr, addr + n) is flash, at its address or its alias.
    bool HoldsFlash(uint32_t addr, uint32_t n) const;
};

struct CoreDesc {
    uint32_t coreId;
    const char *name;
    Arch arch;
    int ucModel;            // Unicorn CPU model
    bool hasFpu;
    uint32_t numHwBps;      // breakpoint comparators
    uint32_t numAddrComps;  // data event address comparators
    uint32_t numDataComps;  // data value comparators
};

int NumDevices();
// Null for an index outside the table; index 0 is the placeholder.
const DeviceDesc *GetDevice(int index);
// Index of the device (case-insensitive), -1 when unknown.
int FindDevice(const char *name);
// The device used when none was selected.
int DefaultDeviceIndex();
// Null for an unknown core id.
const CoreDesc *GetCore(uint32_t coreId);

} // namespace Vexlo
