// Cortex-M exceptions: priorities, faults and escalation, exception entry and return.
#include "platform/vexlo/VexloArmExceptions_p.h"

#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloArmBits_p.h"
#include "platform/vexlo/VexloUnicorn_p.h"

#include <algorithm>
#include <cstdio>

namespace Vexlo {
namespace {

using namespace ArmBits;

const char *ExceptionName(uint32_t exc)
{
    switch (exc) {
    case 2: return "NMI";
    case 3: return "HardFault";
    case 4: return "MemManage";
    case 5: return "BusFault";
    case 6: return "UsageFault";
    case 11: return "SVCall";
    case 14: return "PendSV";
    case 15: return "SysTick";
    default: return "exception";
    }
}

std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// The default memory map's execute-never regions: peripherals, devices and
// the system space.
bool ExecuteNever(uint32_t addr)
{
    return (addr >= 0x40000000u && addr < 0x60000000u) || addr >= 0xA0000000u;
}

// Unicorn answers reads of MSP, PSP and the mask registers with 0, and
// ignores writes of them and of CONTROL, while the core runs unprivileged in
// thread mode, as MRS and MSR of unprivileged code would. The core's own
// exception logic and the debugger are privileged: for their accesses the
// core is moved into handler mode (IPSR 1, which no exception uses) and back.
class PrivilegedAccess {
public:
    explicit PrivilegedAccess(uc_struct *uc) : m_uc(uc)
    {
        uint32_t control = 0;
        Uc::reg_read(uc, UC_ARM_REG_XPSR, &m_xpsr);
        Uc::reg_read(uc, UC_ARM_REG_CONTROL, &control);
        m_raised = (m_xpsr & kIpsrMask) == 0 && (control & kControlNPriv);
        if (m_raised) {
            const uint32_t raised = m_xpsr | 1;
            Uc::reg_write(uc, UC_ARM_REG_XPSR, &raised);
        }
    }
    ~PrivilegedAccess()
    {
        if (m_raised)
            Uc::reg_write(m_uc, UC_ARM_REG_XPSR, &m_xpsr);
    }
    PrivilegedAccess(const PrivilegedAccess &) = delete;
    PrivilegedAccess &operator=(const PrivilegedAccess &) = delete;

private:
    uc_struct *m_uc;
    uint32_t m_xpsr = 0;
    bool m_raised = false;
};

} // namespace

ArmExceptions::ArmExceptions(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core)
    : Interrupts(uc, dev, core),
      m_v6(core.coreId == VEXLO_CORE_CORTEX_M0),
      m_numExceptions(m_v6 ? kIrq0 + 32 : kMaxExceptions),
      m_prioMask(m_v6 ? 0xC0 : 0xF0)
{
    Reset();
}

void ArmExceptions::Reset()
{
    Interrupts::Reset();
    std::fill(std::begin(m_regs), std::end(m_regs), 0u);
    m_pending.reset();
    m_active.reset();
    m_irqEnabled.reset();
    std::fill(std::begin(m_priority), std::end(m_priority), uint8_t(0));
    m_shcsrEnables = 0;
    m_cfsr = m_hfsr = m_mmfar = m_bfar = 0;
    // 8-byte stack alignment on entry; ARMv6-M also traps every unaligned access.
    m_ccr = kCcrStkAlign | (m_v6 ? kCcrUnalignTrp : 0);
    m_prigroup = 0;
    // The vector table is where the reset took SP and PC from: on a part
    // that boots through the flash's alias, at 0 (as VTOR reads on QEMU's STM32).
    m_vtor = m_dev.bootAlias ? 0 : m_dev.flashAddr;
    m_cpacr = 0;
    m_fpccr = HasFpu() ? kFpccrAspen | kFpccrLspEn : 0;
    m_fpcar = m_fpdscr = 0;
    m_sysTickCtrl = m_sysTickLoad = m_sysTickVal = 0;
}

// --- Special registers ---

int ArmExceptions::ReadSpecial(int ucReg, uint32_t *value)
{
    PrivilegedAccess privileged(m_uc);
    if (Uc::reg_read(m_uc, ucReg, value) != UC_ERR_OK)
        return -1;
    // The engine also keeps a secure floating-point flag in CONTROL, which
    // these cores (without the Security Extension) do not have.
    if (ucReg == UC_ARM_REG_CONTROL)
        *value &= m_v6 ? kControlSpsel : HasFpu() ? kControlNPriv | kControlSpsel | kControlFpca
                                                  : kControlNPriv | kControlSpsel;
    return 0;
}

int ArmExceptions::WriteSpecial(int ucReg, uint32_t value)
{
    PrivilegedAccess privileged(m_uc);
    return Uc::reg_write(m_uc, ucReg, &value) == UC_ERR_OK ? 0 : -1;
}

// --- Priorities ---

int ArmExceptions::Priority(uint32_t exc) const
{
    switch (exc) {
    case kNmi: return -2;
    case kHardFault: return -1;
    default: return exc < NumExceptions() ? m_priority[exc] : kThreadPriority;
    }
}

int ArmExceptions::GroupPriority(int prio) const
{
    if (prio < 0 || m_v6)
        return prio;
    // PRIGROUP n: bits [7:n+1] are the group priority, the rest subpriority.
    return prio & ~((2 << m_prigroup) - 1) & 0xFF;
}

bool ArmExceptions::Enabled(uint32_t exc) const
{
    switch (exc) {
    case kMemManage: return m_shcsrEnables & kShcsrMemFaultEna;
    case kBusFault: return m_shcsrEnables & kShcsrBusFaultEna;
    case kUsageFault: return m_shcsrEnables & kShcsrUsgFaultEna;
    default: return exc < kIrq0 || m_irqEnabled[exc];
    }
}

int ArmExceptions::ExecutionPriority()
{
    int prio = kThreadPriority;
    if (m_active.any())
        for (uint32_t e = 1; e < NumExceptions(); e++)
            if (m_active[e])
                prio = std::min(prio, GroupPriority(Priority(e)));
    uint32_t primask = 0, basepri = 0, faultmask = 0;
    ReadSpecial(UC_ARM_REG_PRIMASK, &primask);
    if (!m_v6) {
        ReadSpecial(UC_ARM_REG_BASEPRI, &basepri);
        ReadSpecial(UC_ARM_REG_FAULTMASK, &faultmask);
    }
    if ((basepri & 0xFF) != 0)
        prio = std::min(prio, GroupPriority(int(basepri & m_prioMask)));
    if (primask & 1)
        prio = std::min(prio, 0);
    if (faultmask & 1)
        prio = std::min(prio, -1);
    return prio;
}

// The lowest group priority wins, then the lowest subpriority, then the
// lowest exception number.
uint32_t ArmExceptions::MostUrgentPending(int *group) const
{
    uint32_t best = 0;
    int bestPrio = 0;
    for (uint32_t e = 1; e < NumExceptions(); e++) {
        if (!m_pending[e] || !Enabled(e))
            continue;
        const int p = Priority(e);
        if (!best || GroupPriority(p) < GroupPriority(bestPrio)
            || (GroupPriority(p) == GroupPriority(bestPrio) && p < bestPrio)) {
            best = e;
            bestPrio = p;
        }
    }
    *group = best ? GroupPriority(bestPrio) : kThreadPriority;
    return best;
}

bool ArmExceptions::PendingMasked()
{
    int group = 0;
    return m_pending.any() && MostUrgentPending(&group) != 0 && group >= ExecutionPriority();
}

bool ArmExceptions::FpuEnabled()
{
    const uint32_t cp10 = (m_cpacr >> 20) & 3;
    if (cp10 == 3)
        return true;
    if (cp10 != 1)
        return false;
    uint32_t control = 0;
    ReadSpecial(UC_ARM_REG_CONTROL, &control);
    return (Reg(UC_ARM_REG_XPSR) & kIpsrMask) != 0 || !(control & kControlNPriv);
}

// --- Instruction checks ---

uint32_t ArmExceptions::InstChecks() const
{
    uint32_t checks = 0;
    // A core without an FPU finds no coprocessor for FP instructions either.
    if (!m_v6 && (!HasFpu() || (m_fpccr & kFpccrLspAct) || ((m_cpacr >> 20) & 3) != 3))
        checks |= kCheckFp;
    if (!m_v6 && (m_ccr & kCcrDiv0Trp))
        checks |= kCheckDiv;
    return checks;
}

bool ArmExceptions::CheckInst(uint32_t pc, const uint8_t *bytes, SyncEvent *e)
{
    const uint16_t hw1 = uint16_t(bytes[0] | bytes[1] << 8), hw2 = uint16_t(bytes[2] | bytes[3] << 8);
    if ((hw1 >> 11) < 0x1D)
        return false;   // 16 bits: neither FP nor a division
    // Coprocessor space with coprocessor 10 or 11: floating point.
    if ((hw1 & 0xEC00) == 0xEC00 && (hw2 & 0x0E00) == 0x0A00) {
        if (!HasFpu() || !FpuEnabled()) {
            *e = SyncEvent();
            e->kind = SyncEvent::NoCoprocessor;
            e->pc = pc;
            return true;
        }
        if (m_fpccr & kFpccrLspAct)
            PreserveFpState();
        return false;
    }
    // SDIV, UDIV: 11111011 1001/1011 Rn, 1111 Rd 1111 Rm.
    if ((m_ccr & kCcrDiv0Trp) && ((hw1 & 0xFFF0) == 0xFB90 || (hw1 & 0xFFF0) == 0xFBB0) && (hw2 & 0xF0F0) == 0xF0F0) {
        const uint32_t rm = hw2 & 0xF;
        const int id = rm == 13 ? UC_ARM_REG_SP : rm == 14 ? UC_ARM_REG_LR : int(UC_ARM_REG_R0 + rm);
        if (Reg(id) == 0) {
            *e = SyncEvent();
            e->kind = SyncEvent::DivideByZero;
            e->pc = pc;
            return true;
        }
    }
    return false;
}

bool ArmExceptions::AlignmentChecked() const
{
    return m_ccr & kCcrUnalignTrp;
}

// --- Faults ---

ArmExceptions::Fault ArmExceptions::ClassifyEvent(const SyncEvent &e) const
{
    Fault f;
    switch (e.kind) {
    case SyncEvent::Call: f = {kSvCall, 0, 0, 0, false, "supervisor call"}; break;
    case SyncEvent::Undefined:
    case SyncEvent::Breakpoint: f = {kUsageFault, kCfsrUndefInstr, 0, 0, false, "undefined instruction"}; break;
    case SyncEvent::InvalidState: f = {kUsageFault, kCfsrInvState, 0, 0, false, "invalid state (Thumb bit clear)"}; break;
    case SyncEvent::NoCoprocessor: f = {kUsageFault, kCfsrNoCp, 0, 0, false, "no coprocessor"}; break;
    case SyncEvent::DivideByZero: f = {kUsageFault, kCfsrDivByZero, 0, 0, false, "divide by zero"}; break;
    case SyncEvent::Misaligned: f = {kUsageFault, kCfsrUnaligned, 0, e.addr, true, "unaligned access"}; break;
    case SyncEvent::DataAccess:
        f = {kBusFault, kCfsrPreciseErr | kCfsrBfarValid, 0, e.addr, true, "precise data bus error"};
        break;
    case SyncEvent::Fetch:
        if (ExecuteNever(e.addr))
            f = {kMemManage, kCfsrIAccViol, 0, e.addr, true, "instruction fetch from an execute-never region"};
        else
            f = {kBusFault, kCfsrIBusErr, 0, e.addr, true, "instruction bus error"};
        break;
    }
    // ARMv6-M has one fault exception and no fault status registers.
    if (m_v6 && f.exc != kSvCall) {
        f.exc = kHardFault;
        f.cfsr = 0;
    }
    return f;
}

int ArmExceptions::Raise(const SyncEvent &e)
{
    const Fault f = ClassifyEvent(e);
    // The return address of an exception an instruction raised is that
    // instruction's, so that the handler may retry it; SVCall returns behind
    // the svc.
    const uint32_t returnAddr = e.kind == SyncEvent::Fetch ? e.addr : e.pc;
    return TakeFault(f, returnAddr, e.pc);
}

std::string ArmExceptions::FaultText(const Fault &f, uint32_t pc) const
{
    std::string text = std::string(ExceptionName(f.exc)) + " (" + f.what;
    if (f.addrValid)
        text += " at " + Hex(f.addr);
    return text + ") at PC " + Hex(pc);
}

std::string ArmExceptions::Context() const
{
    const uint32_t ipsr = Reg(UC_ARM_REG_XPSR) & kIpsrMask;
    if (ipsr == kHardFault || ipsr == kNmi)
        return std::string("in the ") + ExceptionName(ipsr) + " handler";
    return "with FAULTMASK set";
}

// A synchronous exception is taken at once or escalates: a configurable
// fault that is disabled, or one (SVCall too) whose priority cannot preempt
// the running code, becomes a HardFault (HFSR.FORCED); a HardFault that
// cannot preempt locks the core up.
int ArmExceptions::TakeFault(Fault f, uint32_t returnAddr, uint32_t faultPc)
{
    if (f.cfsr & kCfsrMmarValid)
        m_mmfar = f.addr;
    if (f.cfsr & kCfsrBfarValid)
        m_bfar = f.addr;
    const int current = ExecutionPriority();
    const uint32_t exc = Escalated(f, current);
    if (exc == kHardFault && current <= -1)
        return Lockup("Lockup: " + FaultText(f, faultPc) + " " + Context() + "; the core halted", faultPc);
    if (exc != kSvCall)
        NoteFault(f, exc, faultPc);
    return Enter(exc, returnAddr);
}

// --- Entry ---

int ArmExceptions::Deliver()
{
    if (m_pending.none())
        return 0;
    int group = 0;
    const uint32_t exc = MostUrgentPending(&group);
    if (!exc || group >= ExecutionPriority())
        return 0;
    // An interrupt returns to the instruction it came before.
    return Enter(exc, Reg(UC_ARM_REG_PC)) == 0 ? 1 : -1;
}

// Stacks the context and enters the handler. A frame that cannot be written
// (a stack in no memory) raises a derived BusFault (STKERR), which arrives
// late: the more urgent of the two is entered on that frame, the other stays
// pending.
int ArmExceptions::Enter(uint32_t exc, uint32_t returnAddr)
{
    const int before = ExecutionPriority();
    const uint32_t sp = Reg(UC_ARM_REG_SP);
    uint32_t excReturn = 0, frame = 0;
    const bool stacked = Stack(returnAddr, &excReturn, &frame) == 0;
    NoteEntry(returnAddr, sp);
    if (!stacked) {
        Fault d = {kBusFault, kCfsrStkErr, 0, frame, true, "stacking error"};
        if (m_v6) {
            d.exc = kHardFault;
            d.cfsr = 0;
        }
        const uint32_t derived = Escalated(d, before);
        if (derived == kHardFault && before <= -1)
            return Lockup("Lockup: " + FaultText(d, returnAddr) + " " + Context() + "; the core halted", returnAddr);
        NoteFault(d, derived, returnAddr);
        m_pending.set(exc);
        m_pending.set(derived);
        if (GroupPriority(Priority(derived)) < GroupPriority(Priority(exc))
            || (Priority(derived) == Priority(exc) && derived < exc))
            exc = derived;
    }
    return Activate(exc, excReturn);
}

uint32_t ArmExceptions::Escalated(const Fault &f, int current)
{
    m_cfsr |= f.cfsr;
    if (f.exc != kHardFault && (!Enabled(f.exc) || GroupPriority(Priority(f.exc)) >= current)) {
        if (!m_v6)
            m_hfsr |= kHfsrForced;
        return kHardFault;
    }
    return f.exc;
}

void ArmExceptions::NoteFault(const Fault &f, uint32_t taken, uint32_t pc)
{
    FaultNotice n;
    n.text = taken == f.exc ? "Fault taken: " + FaultText(f, pc)
                            : std::string("Fault taken: ") + ExceptionName(taken) + ", escalated from " + FaultText(f, pc);
    n.pc = pc;
    n.addr = f.addr;
    n.addrValid = f.addrValid;
    AddNotice(std::move(n));
}

// PushStack: the frame on the stack in use (8 words, or 26 with the
// floating-point part when the context has one), 8-byte aligned when
// CCR.STKALIGN (always for the FP frame), the gap remembered in bit 9 of the
// stacked xPSR. *frame gets the frame's address; -1 when a word could not be
// written.
int ArmExceptions::Stack(uint32_t returnAddr, uint32_t *excReturn, uint32_t *frameOut)
{
    const uint32_t xpsr = Reg(UC_ARM_REG_XPSR);
    uint32_t control = 0;
    ReadSpecial(UC_ARM_REG_CONTROL, &control);
    const bool handler = (xpsr & kIpsrMask) != 0;
    const bool psp = !handler && (control & kControlSpsel);
    const bool fp = HasFpu() && (control & kControlFpca);
    const uint32_t size = fp ? kFpFrameSize : kBasicFrameSize;
    const bool forceAlign = fp || (m_ccr & kCcrStkAlign);
    const uint32_t sp = Reg(UC_ARM_REG_SP);
    const bool gap = forceAlign && (sp & 4);
    const uint32_t frame = (sp - size) & (forceAlign ? ~7u : ~3u);
    const uint32_t words[8] = {Reg(UC_ARM_REG_R0), Reg(UC_ARM_REG_R1), Reg(UC_ARM_REG_R2), Reg(UC_ARM_REG_R3),
                               Reg(UC_ARM_REG_R12), Reg(UC_ARM_REG_LR), returnAddr & ~1u,
                               (xpsr & ~kXpsrAlign) | (gap ? kXpsrAlign : 0)};
    // Flash is read-only to the core: a frame there (or at its alias) is a bus error too.
    auto writable = [this](uint32_t addr, uint32_t n) { return !m_dev.HoldsFlash(addr, n); };
    bool ok = writable(frame, size) && Uc::mem_write(m_uc, frame, words, sizeof words) == UC_ERR_OK;
    if (fp) {
        if (m_fpccr & kFpccrLspEn) {
            // Lazy stacking: the space is reserved; the registers go there
            // when the handler first uses the FPU (PreserveFpState).
            const int prio = ExecutionPriority();
            m_fpcar = (frame + kBasicFrameSize) & ~7u;
            m_fpccr &= ~(kFpccrUser | kFpccrThread | kFpccrHfRdy | kFpccrMmRdy | kFpccrBfRdy | kFpccrMonRdy);
            m_fpccr |= kFpccrLspAct | (handler ? 0 : kFpccrThread) | (!handler && (control & kControlNPriv) ? kFpccrUser : 0)
                       | (prio > -1 ? kFpccrHfRdy : 0)
                       | ((m_shcsrEnables & kShcsrMemFaultEna) && prio > Priority(kMemManage) ? kFpccrMmRdy : 0)
                       | ((m_shcsrEnables & kShcsrBusFaultEna) && prio > Priority(kBusFault) ? kFpccrBfRdy : 0);
        } else {
            uint32_t fpWords[17];
            for (int i = 0; i < 16; i++)
                fpWords[i] = Reg(UC_ARM_REG_S0 + i);
            fpWords[16] = Reg(UC_ARM_REG_FPSCR);
            ok = ok && Uc::mem_write(m_uc, frame + kBasicFrameSize, fpWords, sizeof fpWords) == UC_ERR_OK;
        }
    }
    SetReg(UC_ARM_REG_SP, frame);
    *frameOut = frame;
    *excReturn = kExcReturnBase | (fp ? 0 : kExcReturnBasicFrame) | (handler ? 0 : kExcReturnThread)
                 | (psp ? kExcReturnPsp : 0);
    return ok ? 0 : -1;
}

// Moves the core into the handler of exc, the context already stacked:
// handler mode on the main stack, CONTROL.SPSEL and FPCA cleared, LR the
// EXC_RETURN value. A vector that cannot be read makes it a HardFault
// (VECTTBL); one without the Thumb bit faults at the handler's first
// instruction (INVSTATE).
int ArmExceptions::Activate(uint32_t exc, uint32_t excReturn)
{
    uint32_t vector = 0;
    if (Uc::mem_read(m_uc, m_vtor + 4 * exc, &vector, 4) != UC_ERR_OK) {
        if (exc == kHardFault)
            return Lockup("Lockup: the HardFault vector at " + Hex(m_vtor + 4 * exc)
                              + " cannot be read; the core halted",
                          Reg(UC_ARM_REG_PC));
        m_pending.reset(exc);
        if (!m_v6)
            m_hfsr |= kHfsrVectTbl;
        AddNotice({"Fault taken: HardFault (vector table read error at " + Hex(m_vtor + 4 * exc) + ")",
                   Reg(UC_ARM_REG_PC), m_vtor + 4 * exc, true, false});
        exc = kHardFault;
        if (Uc::mem_read(m_uc, m_vtor + 4 * exc, &vector, 4) != UC_ERR_OK)
            return Lockup("Lockup: the HardFault vector at " + Hex(m_vtor + 4 * exc)
                              + " cannot be read; the core halted",
                          Reg(UC_ARM_REG_PC));
    }
    const uint32_t xpsr = Reg(UC_ARM_REG_XPSR);
    // Handler mode first: it selects the main stack; the stack in use
    // before keeps its value in its bank.
    SetReg(UC_ARM_REG_XPSR, (xpsr & kXpsrApsrMask) | kXpsrThumb | exc);
    uint32_t control = 0;
    ReadSpecial(UC_ARM_REG_CONTROL, &control);
    WriteSpecial(UC_ARM_REG_CONTROL, control & ~(kControlSpsel | kControlFpca));
    SetReg(UC_ARM_REG_LR, excReturn);
    SetReg(UC_ARM_REG_PC, vector | 1u);   // the engine takes the Thumb state from bit 0
    m_pending.reset(exc);
    m_active.set(exc);
    if (!(vector & 1)) {
        Fault f = {kUsageFault, kCfsrInvState, 0, 0, false, "invalid state (Thumb bit clear)"};
        if (m_v6) {
            f.exc = kHardFault;
            f.cfsr = 0;
        }
        return TakeFault(f, vector & ~1u, vector & ~1u);
    }
    return 0;
}

// Lazy state preservation: the first floating-point instruction after an
// entry that only reserved the FP part of the frame writes S0-S15 and FPSCR
// there.
void ArmExceptions::PreserveFpState()
{
    uint32_t words[17];
    for (int i = 0; i < 16; i++)
        words[i] = Reg(UC_ARM_REG_S0 + i);
    words[16] = Reg(UC_ARM_REG_FPSCR);
    if (Uc::mem_write(m_uc, m_fpcar, words, sizeof words) != UC_ERR_OK && !m_v6)
        m_cfsr |= kCfsrLspErr;
    m_fpccr &= ~kFpccrLspAct;
}

// --- Return ---

void ArmExceptions::Deactivate(uint32_t exc)
{
    if (exc < NumExceptions())
        m_active.reset(exc);
    // Every return but NMI's clears FAULTMASK.
    if (exc != kNmi && !m_v6)
        WriteSpecial(UC_ARM_REG_FAULTMASK, 0);
}

// ExceptionReturn: an EXC_RETURN value that names no valid return, a return
// from an exception that is not active, or a return to thread mode while
// another exception is active raises a UsageFault (INVPC) on the frame as it
// is. Else the exception is deactivated; a pending exception that can
// preempt the code returned to is tail-chained (entered on the same frame,
// with the same EXC_RETURN), or the frame is unstacked.
int ArmExceptions::ExceptionReturn(uint32_t excReturn)
{
    const uint32_t ipsr = Reg(UC_ARM_REG_XPSR) & kIpsrMask;
    const uint32_t mode = excReturn & 0xF;
    const bool toThread = mode != kExcReturnToHandler;
    // Bits 31:5 are ones, bit 4 (the frame type) too without an FPU.
    const uint32_t ones = HasFpu() ? 0xFFFFFFE0u : 0xFFFFFFF0u;
    bool valid = (excReturn & ones) == ones
                 && (mode == kExcReturnToHandler || mode == kExcReturnToThreadMsp || mode == kExcReturnToThreadPsp)
                 && ipsr < NumExceptions() && m_active[ipsr];
    if (valid && toThread && !(m_ccr & kCcrNonBaseThrdEna) && m_active.count() != 1)
        valid = false;
    Deactivate(ipsr);
    if (!valid) {
        Fault f = {kUsageFault, kCfsrInvPc, 0, 0, false, "invalid exception return"};
        return TakeFaultOnFrame(f, excReturn);
    }
    int group = 0;
    const uint32_t next = MostUrgentPending(&group);
    if (next && group < ExecutionPriority()) {
        // The frame stays; where the code it holds resumes, for the debugger.
        uint32_t frame = 0, w[2] = {};
        ReadSpecial(toThread && (excReturn & kExcReturnPsp) ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, &frame);
        (void)Uc::mem_read(m_uc, frame + 24, w, sizeof w);   // an unreadable frame faults at the return
        const bool basic = !HasFpu() || (excReturn & kExcReturnBasicFrame);
        const bool forceAlign = !basic || (m_ccr & kCcrStkAlign);
        NoteEntry(w[0], frame + (basic ? kBasicFrameSize : kFpFrameSize) + (forceAlign && (w[1] & kXpsrAlign) ? 4 : 0));
        return Activate(next, excReturn);
    }
    return Unstack(excReturn);
}

// A fault of the exception return itself is taken on the frame as it is
// (no new stacking), with the same EXC_RETURN.
int ArmExceptions::TakeFaultOnFrame(Fault f, uint32_t excReturn)
{
    if (m_v6) {
        f.exc = kHardFault;
        f.cfsr = 0;
    }
    const int current = ExecutionPriority();
    const uint32_t exc = Escalated(f, current);
    if (exc == kHardFault && current <= -1)
        return Lockup("Lockup: " + FaultText(f, excReturn) + " " + Context() + "; the core halted", excReturn);
    NoteFault(f, exc, excReturn);
    return Activate(exc, excReturn);
}

// PopStack: the registers from the frame on the stack EXC_RETURN names; the
// FP part unless the lazy state was never preserved (then the registers
// still hold it); CONTROL.SPSEL and FPCA as EXC_RETURN says.
int ArmExceptions::Unstack(uint32_t excReturn)
{
    const bool toThread = (excReturn & 0xF) != kExcReturnToHandler;
    const bool psp = toThread && (excReturn & kExcReturnPsp);
    const bool fp = HasFpu() && !(excReturn & kExcReturnBasicFrame);
    uint32_t frame = 0;
    ReadSpecial(psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, &frame);
    uint32_t w[8] = {}, fpWords[17] = {};
    const bool read = Uc::mem_read(m_uc, frame, w, sizeof w) == UC_ERR_OK
                      && (!fp || Uc::mem_read(m_uc, frame + kBasicFrameSize, fpWords, sizeof fpWords) == UC_ERR_OK);
    const bool consistent = toThread == ((w[7] & kIpsrMask) == 0);
    if (!read || !consistent) {
        const Fault f = read ? Fault {kUsageFault, kCfsrInvPc, 0, 0, false, "invalid exception return"}
                             : Fault {kBusFault, kCfsrUnstkErr, 0, frame, true, "unstacking error"};
        return TakeFaultOnFrame(f, excReturn);
    }
    if (fp) {
        if (m_fpccr & kFpccrLspAct) {
            m_fpccr &= ~kFpccrLspAct;
        } else {
            for (int i = 0; i < 16; i++)
                SetReg(UC_ARM_REG_S0 + i, fpWords[i]);
            SetReg(UC_ARM_REG_FPSCR, fpWords[16]);
        }
    }
    const bool forceAlign = fp || (m_ccr & kCcrStkAlign);
    const uint32_t sp = frame + (fp ? kFpFrameSize : kBasicFrameSize) + (forceAlign && (w[7] & kXpsrAlign) ? 4 : 0);
    // Still in handler mode (where every register can be written): the
    // stack, CONTROL, the registers; the mode last, which selects the stack.
    WriteSpecial(psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, sp);
    uint32_t control = 0;
    ReadSpecial(UC_ARM_REG_CONTROL, &control);
    control &= ~(kControlSpsel | kControlFpca);
    WriteSpecial(UC_ARM_REG_CONTROL, control | (psp ? kControlSpsel : 0) | (fp ? kControlFpca : 0));
    const int regs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
    for (int i = 0; i < 6; i++)
        SetReg(regs[i], w[i]);
    SetReg(UC_ARM_REG_PC, w[6] | 1u);
    SetReg(UC_ARM_REG_XPSR, (w[7] & ~kXpsrAlign) | kXpsrThumb);
    if (!(w[7] & kXpsrThumb)) {
        Fault f = {kUsageFault, kCfsrInvState, 0, 0, false, "invalid state (Thumb bit clear)"};
        if (m_v6) {
            f.exc = kHardFault;
            f.cfsr = 0;
        }
        return TakeFault(f, w[6] & ~1u, w[6] & ~1u);
    }
    return 0;
}

} // namespace Vexlo
