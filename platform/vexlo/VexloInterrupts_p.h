// The simulated cores' own interrupt sources and their delivery to the firmware.
#pragma once

#include "platform/vexlo/VexloDevices_p.h"

#include <cstdint>

struct uc_struct;

namespace Vexlo {

// The least a preemptive task switcher needs of a core's interrupt machinery.
// Cortex-M: the SysTick timer, PendSV, the system control registers that
// set them up (ICSR, VTOR, SHPR2/3) and exception entry and return as the
// hardware does them (the basic 8-word frame; no floating-point frame).
// RV32: a core-local timer (mtime and mtimecmp at the usual CLINT
// addresses) and the machine timer trap; mret is the engine's own. Time is
// the virtual cycle clock, one cycle per instruction. Other registers of
// these pages read back what was written; faults are not delivered (they
// halt the target), nor is anything while the debugger steps. Thread: any,
// under the library lock. Owner: the Target.
class Interrupts {
public:
    // The device page that holds the registers: the Cortex-M system control
    // space, or the RV32 core-local interruptor.
    static constexpr uint32_t kArmScsAddr = 0xE000E000;
    static constexpr uint32_t kArmScsSize = 0x1000;
    static constexpr uint32_t kRvClintAddr = 0x02000000;
    static constexpr uint32_t kRvClintSize = 0x10000;
    // Cycles between checks while an interrupt waits behind a mask that the
    // firmware lifts without any register write the simulation sees.
    static constexpr uint64_t kMaskedRecheckCycles = 1000;

    Interrupts(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core);

    uint32_t PageAddr() const;
    uint32_t PageSize() const;
    // Maps the page so that the firmware's and the debugger's accesses reach
    // this object. 0 ok, -1 failure.
    int Map();
    // Registers and timers to their reset state.
    void Reset();

    // Time passes: the timers count.
    void Advance(uint64_t cycles);
    // Cycles until a timer raises an interrupt; UINT64_MAX when none will.
    uint64_t CyclesToNextEvent() const;
    // An interrupt waits that the core cannot take now.
    bool PendingMasked();
    // Moves the core into the handler of the most urgent interrupt it can
    // take now. 1 entered, 0 nothing to take, -1 the entry faulted (the
    // stack cannot be written, or the vector is not Thumb code).
    int Deliver();
    // Cortex-M: the core branched to an exception-return value in handler
    // mode; restores the interrupted context. 0 ok, -1 fault.
    int ExceptionReturn(uint32_t excReturn);
    // A register write may have made an interrupt pending since the last
    // call: the run should stop at the next block to deliver it.
    bool TakeCheckRequest();
    // Accesses of the debugger (not the firmware) have no side effects.
    void SetDebugAccess(bool on) { m_debugAccess = on; }

private:
    static uint64_t OnRead(uc_struct *uc, uint64_t offset, unsigned size, void *self);
    static void OnWrite(uc_struct *uc, uint64_t offset, unsigned size, uint64_t value, void *self);
    uint32_t ReadWord(uint32_t offset);
    void WriteWord(uint32_t offset, uint32_t value);

    // Cortex-M.
    uint32_t SysTickPeriod() const { return m_sysTickLoad + 1; }
    bool SysTickCounting() const { return (m_sysTickCtrl & 1) && m_sysTickLoad != 0; }
    int Priority(uint32_t exception) const;   // 0-255; 256 none
    int ExecutionPriority();
    int DeliverArm();
    // RV32.
    uint64_t MTime() const { return m_cycles + m_mtimeOffset; }
    int DeliverRiscv();

    uc_struct *m_uc;
    const DeviceDesc &m_dev;
    const CoreDesc &m_core;
    bool m_arm;
    uint64_t m_cycles = 0;            // since reset
    bool m_checkRequested = false;
    bool m_debugAccess = false;
    uint32_t m_regs[0x1000 / 4] = {}; // registers without behaviour read back what was written

    // Cortex-M: SysTick, pending and active exceptions (bit n: exception n).
    uint32_t m_sysTickCtrl = 0, m_sysTickLoad = 0, m_sysTickVal = 0;
    uint32_t m_pending = 0, m_active = 0;
    uint32_t m_vtor = 0;

    // RV32: the timer compare value and the offset a write to mtime set.
    uint64_t m_mtimecmp = ~0ull;
    uint64_t m_mtimeOffset = 0;
};

} // namespace Vexlo
