// RV32 traps: the core-local timer and trap entry as the privileged architecture defines them.
#pragma once

#include "platform/vexlo/VexloInterrupts_p.h"

namespace Vexlo {

// Machine mode only: a core-local timer (mtime and mtimecmp at the usual
// CLINT addresses) and its interrupt, and the synchronous exceptions (ecall,
// ebreak, illegal instructions, faulting loads, stores and fetches,
// misaligned atomics, and misaligned loads and stores on a device whose
// core traps them: checking every access costs the simulation a factor of
// four). A trap saves the PC in mepc, the cause in mcause and the faulting
// address or instruction in mtval, moves MIE to MPIE and M to MPP and jumps
// to mtvec (interrupts to their vector in vectored mode); mret is the
// engine's own. Owned by the Target; thread: any, under the library lock.
class RvTraps final : public Interrupts {
public:
    RvTraps(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core);

    uint32_t PageAddr() const override { return kClintAddr; }
    uint32_t PageSize() const override { return kClintSize; }
    void Reset() override;
    void Advance(uint64_t cycles) override;
    uint64_t CyclesToNextEvent() const override;
    bool PendingMasked() override;
    int Deliver() override;
    int Raise(const SyncEvent &e) override;
    bool AlignmentChecked() const override { return m_dev.misalignedTraps; }

private:
    static constexpr uint32_t kClintAddr = 0x02000000;
    static constexpr uint32_t kClintSize = 0x10000;

    uint32_t ReadWord(uint32_t offset) override;
    void WriteWord(uint32_t offset, uint32_t value) override;
    uint64_t MTime() const { return m_cycles + m_mtimeOffset; }
    void Trap(uint32_t cause, uint32_t epc, uint32_t tval);

    uint32_t m_regs[0x1000 / 4] = {};   // registers without behaviour read back what was written
    uint64_t m_mtimecmp = ~0ull;
    uint64_t m_mtimeOffset = 0;         // set by a write to mtime
};

} // namespace Vexlo
