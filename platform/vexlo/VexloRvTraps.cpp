// RV32 traps: the core-local timer and trap entry as the privileged architecture defines them.
#include "platform/vexlo/VexloRvTraps_p.h"

#include <cstdio>
#include <cstring>
#include <unicorn/unicorn.h>

namespace Vexlo {
namespace {

// Turns an expired timer or a synchronous fault into an RV32 machine-mode trap by rewriting the
// engine's CSRs and program counter. Time is the cycle count fed through Advance plus an offset
// that a write to mtime sets, and the timer is pending while that time is at or past mtimecmp.
// Deliver and Raise only choose the cause, return address and trap value; Trap alone changes the
// CSRs. ReadWord and WriteWord show the 64-bit timer registers to the firmware as 32-bit halves.
constexpr uint32_t kMtimecmp = 0x4000;
constexpr uint32_t kMtime = 0xBFF8;
constexpr uint32_t kMstatusMie = 1u << 3, kMstatusMpie = 1u << 7, kMstatusMpp = 3u << 11;
constexpr uint32_t kMieMtie = 1u << 7;
constexpr uint32_t kCauseInterrupt = 0x80000000u, kCauseMachineTimer = 7;

// Exception codes (mcause without the interrupt bit).
enum : uint32_t {
    kFetchMisaligned = 0, kFetchAccess = 1, kIllegal = 2, kBreakpoint = 3, kLoadMisaligned = 4, kLoadAccess = 5,
    kStoreMisaligned = 6, kStoreAccess = 7, kEcallM = 11
};

// Has no text for ecall, because Raise writes no notice for it.
const char *CauseName(uint32_t cause)
{
    switch (cause) {
    case kFetchMisaligned: return "instruction address misaligned";
    case kFetchAccess: return "instruction access fault";
    case kIllegal: return "illegal instruction";
    case kBreakpoint: return "breakpoint";
    case kLoadMisaligned: return "load address misaligned";
    case kLoadAccess: return "load access fault";
    case kStoreMisaligned: return "store/AMO address misaligned";
    case kStoreAccess: return "store/AMO access fault";
    default: return "exception";
    }
}

} // namespace

RvTraps::RvTraps(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core) : Interrupts(uc, dev, core)
{
    Reset();
}

void RvTraps::Reset()
{
    Interrupts::Reset();
    std::memset(m_regs, 0, sizeof m_regs);
    // All ones is the latest possible deadline, so the timer stays quiet until the firmware sets
    // mtimecmp or moves mtime up to it.
    m_mtimecmp = ~0ull;
    m_mtimeOffset = 0;
}

void RvTraps::Advance(uint64_t cycles)
{
    m_cycles += cycles;
}

uint64_t RvTraps::CyclesToNextEvent() const
{
    // Compared before subtracting, as the unsigned difference would wrap once the deadline has
    // passed: mtimecmp 1000 gives 600 at time 400, and 0 from time 1000 on.
    return m_mtimecmp > MTime() ? m_mtimecmp - MTime() : 0;
}

// True when the timer has expired but mstatus.MIE or mie.MTIE holds it back. This is the exact
// complement of the enable test in Deliver, so change both together.
bool RvTraps::PendingMasked()
{
    if (MTime() < m_mtimecmp)
        return false;
    return !(Reg(UC_RISCV_REG_MSTATUS) & kMstatusMie) || !(Reg(UC_RISCV_REG_MIE) & kMieMtie);
}

// The core stays in machine mode: MPP says so, and mret returns to it.
void RvTraps::Trap(uint32_t cause, uint32_t epc, uint32_t tval)
{
    const uint32_t mstatus = Reg(UC_RISCV_REG_MSTATUS);
    const uint32_t mtvec = Reg(UC_RISCV_REG_MTVEC);
    // Vectored mode sends interrupts (only) to base + 4 * cause.
    const bool vectored = (mtvec & 3) == 1 && (cause & kCauseInterrupt);
    // With mtvec 0x20000101 the timer interrupt (cause 7) enters at 0x20000100 + 28 = 0x2000011C,
    // while an exception enters at 0x20000100.
    const uint32_t handler = (mtvec & ~3u) + (vectored ? 4 * (cause & ~kCauseInterrupt) : 0);
    SetReg(UC_RISCV_REG_MEPC, epc & ~1u);
    SetReg(UC_RISCV_REG_MCAUSE, cause);
    SetReg(UC_RISCV_REG_MTVAL, tval);
    // An mstatus of 0x00000008 becomes 0x00001880. With MIE clear before the trap MPIE ends up
    // clear too, so mret does not switch interrupts on.
    SetReg(UC_RISCV_REG_MSTATUS,
           (mstatus & ~(kMstatusMie | kMstatusMpie)) | ((mstatus & kMstatusMie) ? kMstatusMpie : 0) | kMstatusMpp);
    SetReg(UC_RISCV_REG_PC, handler);
    // x2 is the stack pointer. RISC-V trap entry pushes nothing, so it still has the value of the
    // interrupted code.
    NoteEntry(epc, Reg(UC_RISCV_REG_X0 + 2));
}

int RvTraps::Deliver()
{
    if (MTime() < m_mtimecmp)
        return 0;
    if (!(Reg(UC_RISCV_REG_MSTATUS) & kMstatusMie) || !(Reg(UC_RISCV_REG_MIE) & kMieMtie))
        return 0;
    // The PC is that of the instruction not yet run, so mret resumes there.
    Trap(kCauseInterrupt | kCauseMachineTimer, Reg(UC_RISCV_REG_PC), 0);
    return 1;
}

// mtval holds the faulting address of misaligned and access faults (the
// fetch address for instruction faults) and the instruction's bits of an
// illegal instruction; 0 for ecall and ebreak (as QEMU's cores leave it).
int RvTraps::Raise(const SyncEvent &e)
{
    uint32_t cause = kIllegal, tval = 0;
    switch (e.kind) {
    case SyncEvent::Call: cause = kEcallM; break;
    case SyncEvent::Breakpoint: cause = kBreakpoint; break;
    // An atomic counts as a store whichever half of it faulted: misaligned, it gives cause 6, not
    // 4.
    case SyncEvent::Misaligned: cause = e.write || e.amo ? kStoreMisaligned : kLoadMisaligned, tval = e.addr; break;
    case SyncEvent::DataAccess: cause = e.write || e.amo ? kStoreAccess : kLoadAccess, tval = e.addr; break;
    case SyncEvent::Fetch: cause = kFetchAccess, tval = e.addr; break;
    default: cause = kIllegal, tval = e.insn; break;
    }
    // For a failed fetch the address itself is where execution stood. Otherwise mepc names the
    // trapping instruction, so a handler returning from ecall has to advance it itself.
    const uint32_t epc = e.kind == SyncEvent::Fetch ? e.addr : e.pc;
    if (cause != kEcallM) {
        char text[160];
        const bool addr = cause != kIllegal && cause != kBreakpoint;
        if (addr)
            std::snprintf(text, sizeof text, "Trap taken: %s at 0x%08X, PC 0x%08X (mcause %u)", CauseName(cause), tval,
                          epc, cause);
        else
            std::snprintf(text, sizeof text, "Trap taken: %s, PC 0x%08X (mcause %u)", CauseName(cause), epc, cause);
        AddNotice({text, epc, tval, addr, false});
    }
    Trap(cause, epc, tval);
    return 0;
}

// Offsets past the 4 KB of m_regs that are no timer register read as 0, and WriteWord drops writes
// to them.
uint32_t RvTraps::ReadWord(uint32_t offset)
{
    const uint64_t t = MTime();
    switch (offset) {
    case kMtimecmp: return uint32_t(m_mtimecmp);
    case kMtimecmp + 4: return uint32_t(m_mtimecmp >> 32);
    case kMtime: return uint32_t(t);
    case kMtime + 4: return uint32_t(t >> 32);
    default: return offset < sizeof m_regs ? m_regs[offset / 4] : 0;
    }
}

void RvTraps::WriteWord(uint32_t offset, uint32_t value)
{
    switch (offset) {
    case kMtimecmp: m_mtimecmp = (m_mtimecmp & ~0xFFFFFFFFull) | value; break;
    case kMtimecmp + 4: m_mtimecmp = (m_mtimecmp & 0xFFFFFFFFull) | (uint64_t(value) << 32); break;
    // Only the offset changes, never the cycle count. The subtraction may wrap and still be right:
    // at 5000 cycles, writing 100 stores 100 - 5000 modulo 2^64, and MTime() then gives 100.
    case kMtime: m_mtimeOffset = ((MTime() & ~0xFFFFFFFFull) | value) - m_cycles; break;
    case kMtime + 4: m_mtimeOffset = ((MTime() & 0xFFFFFFFFull) | (uint64_t(value) << 32)) - m_cycles; break;
    default:
        if (offset < sizeof m_regs)
            m_regs[offset / 4] = value;
        break;
    }
}

} // namespace Vexlo
