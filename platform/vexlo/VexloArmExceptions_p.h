// Cortex-M exceptions: the system control space, the NVIC, faults and exception entry and return.
#pragma once

#include "platform/vexlo/VexloInterrupts_p.h"

#include <bitset>
#include <string>

namespace Vexlo {

// The exception model of ARMv6-M, ARMv7-M and ARMv8-M Mainline (without the
// Security Extension) as the simulated cores have it: SysTick, PendSV,
// SVCall, NMI, the external interrupts of the NVIC (pended by software), and
// the faults with their status registers, enables and escalation to
// HardFault; priorities with PRIGROUP and the masks, pending and active
// state, preemption, tail-chaining at exception return, the basic and the
// extended floating-point frame with lazy stacking, MSP/PSP and CONTROL. A
// fault that no handler can take locks the core up: the target halts.
// ARMv6-M (Cortex-M0) has two priority bits, no configurable faults (every
// fault is a HardFault), no CCR bits to set and traps every unaligned access.
// Owned by the Target; thread: any, under the library lock.
class ArmExceptions final : public Interrupts {
public:
    ArmExceptions(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core);

    uint32_t PageAddr() const override { return kScsAddr; }
    uint32_t PageSize() const override { return kScsSize; }
    void Reset() override;
    void Advance(uint64_t cycles) override;
    uint64_t CyclesToNextEvent() const override;
    bool PendingMasked() override;
    int Deliver() override;
    int Raise(const SyncEvent &e) override;
    int ExceptionReturn(uint32_t excReturn) override;
    uint32_t InstChecks() const override;
    bool CheckInst(uint32_t pc, const uint8_t *bytes, SyncEvent *e) override;
    bool AlignmentChecked() const override;
    int ReadSpecial(int ucReg, uint32_t *value) override;
    int WriteSpecial(int ucReg, uint32_t value) override;

private:
    static constexpr uint32_t kScsAddr = 0xE000E000;
    static constexpr uint32_t kScsSize = 0x1000;
    // Exception numbers; external interrupt n is kIrq0 + n.
    enum : uint32_t {
        kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6,
        kSvCall = 11, kDebugMonitor = 12, kPendSV = 14, kSysTick = 15, kIrq0 = 16
    };
    static constexpr uint32_t kMaxExceptions = kIrq0 + 96;
    // Execution priority of thread mode with no mask set: below every exception.
    static constexpr int kThreadPriority = 256;
    using ExcSet = std::bitset<kMaxExceptions>;

    // One fault to take: the exception, the status bits it sets, and the
    // words of the user's notice.
    struct Fault {
        uint32_t exc = kHardFault;
        uint32_t cfsr = 0, hfsr = 0;      // bits to set
        uint32_t addr = 0;                // MMFAR or BFAR when the matching valid bit is set
        bool addrValid = false;           // the address is worth telling (also without a valid bit)
        const char *what = "";            // "precise data bus error"
    };

    // Register page (VexloArmScs.cpp).
    uint32_t ReadWord(uint32_t offset) override;
    void WriteWord(uint32_t offset, uint32_t value) override;
    uint32_t MergeBase(uint32_t offset) override;
    uint32_t ReadNvic(uint32_t offset) const;
    void WriteNvic(uint32_t offset, uint32_t value);
    uint32_t ReadScb(uint32_t offset);
    void WriteScb(uint32_t offset, uint32_t value);
    uint32_t Icsr();
    uint32_t Shcsr() const;
    void WriteShcsr(uint32_t value);
    void WritePriorityByte(uint32_t exc, uint32_t value);

    // Exception state (VexloArmExceptions.cpp).
    bool V6() const { return m_v6; }
    bool HasFpu() const { return m_core.hasFpu; }
    uint32_t NumExceptions() const { return m_numExceptions; }
    uint32_t PriorityMask() const { return m_prioMask; }
    int Priority(uint32_t exc) const;           // fixed ones negative
    int GroupPriority(int prio) const;          // PRIGROUP applied
    bool Enabled(uint32_t exc) const;
    int ExecutionPriority();
    // The most urgent pending enabled exception and its group priority; 0 when none.
    uint32_t MostUrgentPending(int *group) const;
    bool FpuEnabled();
    uint32_t SysTickPeriod() const { return m_sysTickLoad + 1; }
    bool SysTickCounting() const { return (m_sysTickCtrl & 1) && m_sysTickLoad != 0; }

    // Entry and return.
    int TakeFault(Fault f, uint32_t returnAddr, uint32_t faultPc);
    int TakeFaultOnFrame(Fault f, uint32_t excReturn);
    // Sets the fault's status bits; the exception taken for it: itself, or
    // HardFault (HFSR.FORCED) when it is disabled or cannot preempt.
    uint32_t Escalated(const Fault &f, int current);
    void NoteFault(const Fault &f, uint32_t taken, uint32_t pc);
    int Enter(uint32_t exc, uint32_t returnAddr);
    int Stack(uint32_t returnAddr, uint32_t *excReturn, uint32_t *frame);
    int Activate(uint32_t exc, uint32_t excReturn);
    int Unstack(uint32_t excReturn);
    void Deactivate(uint32_t exc);
    void PreserveFpState();
    Fault ClassifyEvent(const SyncEvent &e) const;
    std::string FaultText(const Fault &f, uint32_t pc) const;
    std::string Context() const;

    bool m_v6;
    uint32_t m_numExceptions;
    uint32_t m_prioMask;        // implemented priority bits
    uint32_t m_regs[kScsSize / 4] = {};   // registers without behaviour read back what was written

    ExcSet m_pending, m_active, m_irqEnabled;
    uint8_t m_priority[kMaxExceptions] = {};
    uint32_t m_shcsrEnables = 0;          // MEMFAULTENA, BUSFAULTENA, USGFAULTENA
    uint32_t m_cfsr = 0, m_hfsr = 0, m_mmfar = 0, m_bfar = 0;
    uint32_t m_ccr = 0, m_prigroup = 0, m_vtor = 0, m_cpacr = 0;
    uint32_t m_fpccr = 0, m_fpcar = 0, m_fpdscr = 0;
    uint32_t m_sysTickCtrl = 0, m_sysTickLoad = 0, m_sysTickVal = 0;
};

} // namespace Vexlo
