// The sample firmware builds the target tests run on: simulated device, core support plugin and core.
#pragma once

#include <cstdint>
#include <ostream>

namespace TestSupport {

struct SampleFirmware {
    const char *file;     // base name in the samples build folder, without ".elf"
    const char *device;   // device of the probe library's table
    const char *plugin;   // core support plugin's base name
    uint32_t coreId;      // core id the plugin is initialised with
    bool arm;             // Cortex-M (Thumb function symbols carry bit 0); else RV32
};
inline void PrintTo(const SampleFirmware &f, std::ostream *out) { *out << f.file; }

inline constexpr SampleFirmware kCortexM_O0 {"demo_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kCortexM_O2 {"demo_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kRv32_O0 {"demo_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false};
inline constexpr SampleFirmware kRv32_O2 {"demo_rv32_O2", "SIM-RV32", "CorePluginRISCV", 0x13000001, false};

// The call-stack firmware (recursion, a call through a pointer, an inlined
// function, a smashed frame). The RV32 builds run from RAM at 0x80000000, as
// QEMU's virt machine runs them too.
inline constexpr SampleFirmware kCallStackCortexM_O0 {"callstack_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kCallStackCortexM_O2 {"callstack_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kCallStackRv32_O0 {"callstack_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001,
                                                   false};
inline constexpr SampleFirmware kCallStackRv32_O2 {"callstack_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001,
                                                   false};
inline constexpr SampleFirmware kCallStackFirmware[] = {kCallStackCortexM_O0, kCallStackCortexM_O2, kCallStackRv32_O0,
                                                        kCallStackRv32_O2};
// The same program built by Clang, with DWARF 5 and 4.
inline constexpr SampleFirmware kCallStackClangFirmware[] = {
    {"callstack_clang_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"callstack_clang_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"callstack_clang_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"callstack_clang_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"callstack_clang_dwarf4_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"callstack_clang_dwarf4_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"callstack_clang_dwarf4_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"callstack_clang_dwarf4_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// Frames, locals and steps against gdb (samples/frames): GCC and Clang, both
// cores, -O0 and -O2; the RV32 builds run from RAM.
inline constexpr SampleFirmware kFramesFirmware[] = {
    {"frames_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"frames_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"frames_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"frames_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"frames_clang_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"frames_clang_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"frames_clang_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"frames_clang_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};
// The same program by GCC at -Og, as users debug optimised code.
inline constexpr SampleFirmware kFramesOgFirmware[] = {
    {"frames_cortexm_Og", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"frames_rv32ram_Og", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// Statement rows of two or more lines at one address (samples/rows): GCC
// -O0, -Og and -O2 and Clang -O2, both cores; the RV32 builds run from RAM.
inline constexpr SampleFirmware kRowsFirmware[] = {
    {"rows_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rows_cortexm_Og", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rows_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rows_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"rows_rv32ram_Og", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"rows_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"rows_clang_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rows_clang_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// A firmware-shaped program whose every line is stepped from and compared
// with gdb (samples/firmware): GCC -O0, -Og and -O2 and Clang -O2, both
// cores; the RV32 builds run from RAM.
inline constexpr SampleFirmware kFirmwareCortexM[] = {
    {"firmware_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"firmware_cortexm_Og", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"firmware_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"firmware_clang_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
};
inline constexpr SampleFirmware kFirmwareRv32[] = {
    {"firmware_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"firmware_rv32ram_Og", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"firmware_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
    {"firmware_clang_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// Semihosting requests of every kind, reported on the console (both cores).
inline constexpr SampleFirmware kSemihostCortexM {"semihost_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kSemihostRv32 {"semihost_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false};

// The preemptive task switcher of the RTOS plugin (SysTick and PendSV; the RV32 machine timer).
inline constexpr SampleFirmware kTasksCortexM_O0 {"tasks_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kTasksCortexM_O2 {"tasks_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kTasksRv32_O0 {"tasks_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false};
inline constexpr SampleFirmware kTasksRv32_O2 {"tasks_rv32_O2", "SIM-RV32", "CorePluginRISCV", 0x13000001, false};
inline constexpr SampleFirmware kTasksFirmware[] = {kTasksCortexM_O0, kTasksCortexM_O2, kTasksRv32_O0, kTasksRv32_O2};
// The RV32 task switcher from RAM at 0x80000000, as QEMU's virt machine runs it.
inline constexpr SampleFirmware kTasksRv32Ram_O0 {"tasks_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001,
                                                  false};

// Interrupt handlers over a known call chain (samples/irqstack): SysTick and
// PendSV over code on the main and the process stack on Cortex-M (GCC -O0,
// -Og, -O2 and Clang -O2); the machine timer's handler on RV32, from RAM as
// QEMU's virt machine runs it.
inline constexpr SampleFirmware kIrqStackCortexM_O0 {"irqstack_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true};
inline constexpr SampleFirmware kIrqStackRv32_O0 {"irqstack_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001,
                                                  false};
inline constexpr SampleFirmware kIrqStackFirmware[] = {
    kIrqStackCortexM_O0,
    {"irqstack_cortexm_Og", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"irqstack_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"irqstack_clang_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    kIrqStackRv32_O0,
    {"irqstack_rv32ram_O2", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// Every demo build, in the order parameterised tests list them.
inline constexpr SampleFirmware kDemoFirmware[] = {kCortexM_O0, kCortexM_O2, kRv32_O0, kRv32_O2};

// The session firmware that the sample projects session_*.vdebug drive by
// script (samples/session); the RV32 build runs from RAM, as in QEMU's virt machine.
inline constexpr SampleFirmware kSessionFirmware[] = {
    {"session_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"session_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// IT blocks and a loop of known length (samples/steps).
inline constexpr SampleFirmware kStepsFirmware[] = {
    {"steps_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"steps_rv32_O2", "SIM-RV32", "CorePluginRISCV", 0x13000001, false},
};

// Source steps in optimised code (samples/steps/lines.c): GCC -O0, -Og and
// -O2, Clang -O0 and -O2, on Cortex-M as gdb runs it on QEMU.
inline constexpr SampleFirmware kLinesFirmware[] = {
    {"lines_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"lines_cortexm_Og", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"lines_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"lines_clang_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"lines_clang_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
};

// The terminal's channels: semihosting console with a line read, ITM port 0
// on Cortex-M, a mailbox echo and a megabyte flood (samples/terminal).
inline constexpr SampleFirmware kTerminalFirmware[] = {
    {"terminal_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"terminal_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false},
};

// ITM printf and mailbox echo (samples/io), on devices of other clocks and memory sizes.
inline constexpr SampleFirmware kIoFirmware[] = {
    {"io_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"io_cortexm_O2", "SIM-CM7", "CorePluginARM", 0x03000001, true},
    {"io_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false},
    {"io_rv32_O2", "SIM-RV32-1M", "CorePluginRISCV", 0x13000001, false},
};

// Loops of known bounds, recursion through a pointer and a handler (samples/profile), built with
// GCC's stack-usage and call-graph reports and the link's relocations.
inline constexpr SampleFirmware kProfileFirmware[] = {
    {"profile_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"profile_rv32_O0", "SIM-RV32", "CorePluginRISCV", 0x13000001, false},
};

// A deterministic run from reset to "stop: done" without interrupts (samples/trace), for the
// trace compared with gdb's single steps in QEMU; the RV32 build runs from RAM.
inline constexpr SampleFirmware kTraceFirmware[] = {
    {"trace_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"trace_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false},
};

// Faults of every kind raised on purpose, each recorded by its handler (samples/exceptions).
inline constexpr SampleFirmware kFaultsFirmware[] = {
    {"faults_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"faults_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
};
// An RTOS started through svc, switching tasks in PendSV: on the basic frame,
// and built for the FPU on the extended frame with lazy stacking.
inline constexpr SampleFirmware kRtosFirmware[] = {
    {"rtos_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rtos_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rtos_fpu_cortexm_O0", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rtos_fpu_cortexm_O2", "SIM-CM4", "CorePluginARM", 0x03000001, true},
    {"rtos_cm7_cortexm_O2", "SIM-CM7", "CorePluginARM", 0x03000001, true},
};
// RV32 traps of every kind (samples/exceptions): from RAM as QEMU's virt
// machine runs it, and from flash on a device whose core traps misaligned
// loads and stores.
inline constexpr SampleFirmware kTrapsRv32Ram {"traps_rv32ram_O0", "SIM-RV32-HIRAM", "CorePluginRISCV", 0x13000001, false};
inline constexpr SampleFirmware kTrapsRv32 {"traps_rv32_O0", "LUM-RV32-E310", "CorePluginRISCV", 0x13000001, false};

} // namespace TestSupport
