// The simulated core's exceptions as the engine reports them: classified, and handed to the core's exception model.
#include "platform/vexlo/VexloTarget_p.h"

#include "platform/vexlo/VexloRegs.h"
#include "platform/vexlo/VexloUnicorn_p.h"

namespace Vexlo {
namespace {

// The engine's exception numbers on Cortex-M.
constexpr uint32_t kArmExcpUdef = 1;
constexpr uint32_t kArmExcpSwi = 2;
constexpr uint32_t kArmExcpPrefetchAbort = 3;
constexpr uint32_t kArmExcpBkpt = 7;
constexpr uint32_t kArmExcpExceptionExit = 8;   // a branch to an EXC_RETURN value in handler mode
constexpr uint32_t kArmExcpNoCp = 17;
constexpr uint32_t kArmExcpInvState = 18;
constexpr uint32_t kArmExcpUnaligned = 22;
constexpr uint32_t kXpsrThumb = 1u << 24;
constexpr uint16_t kArmSemiBkpt = 0xBEAB;

// RV32 trap causes the engine raises, and instructions.
constexpr uint32_t kRvFetchMisaligned = 0, kRvFetchAccess = 1, kRvIllegal = 2, kRvBreakpoint = 3;
constexpr uint32_t kRvLoadMisaligned = 4, kRvLoadAccess = 5, kRvStoreMisaligned = 6, kRvStoreAccess = 7;
constexpr uint32_t kRvEcallU = 8, kRvEcallS = 9, kRvEcallM = 11;
constexpr uint32_t kRvEbreak = 0x00100073;
constexpr uint16_t kRvCEbreak = 0x9002;
constexpr uint32_t kRvSemiEntry = 0x01F01013;   // slli x0, x0, 0x1f
constexpr uint32_t kRvSemiExit = 0x40705013;    // srai x0, x0, 7
constexpr uint32_t kRvOpAmo = 0x2F;

} // namespace

void Target::StopFor(const SyncEvent &e)
{
    m_sync = e;
    m_hookStop = StopReason::Exception;
    m_hookStopped = true;
    Uc::emu_stop(m_uc);
}

int Target::TakeException(StopReason r)
{
    const int rc = r == StopReason::ExceptionReturn ? m_irq->ExceptionReturn(Pc() | 1) : m_irq->Raise(m_sync);
    if (rc != 0)
        m_haltMessage = m_irq->HaltMessage();
    return rc;
}

void Target::OnInterrupt(uc_struct *uc, uint32_t intno, void *self)
{
    Target *t = static_cast<Target *>(self);
    if (t->m_hookStopped) {
        Uc::emu_stop(uc);
        return;
    }
    t->m_hookStop = t->m_core.arch == Arch::Arm ? t->ClassifyArmInterrupt(intno) : t->ClassifyRiscvTrap(intno);
    t->m_hookStopped = true;
    Uc::emu_stop(uc);
}

StopReason Target::ClassifyArmInterrupt(uint32_t intno)
{
    const uint32_t pc = Pc();
    SyncEvent e;
    e.pc = pc;
    switch (intno) {
    case kArmExcpExceptionExit:
        return StopReason::ExceptionReturn;
    case kArmExcpBkpt: {
        // With a debugger attached BKPT halts the core; 0xAB asks for semihosting.
        uint16_t insn = 0;
        (void)Read(pc, 2, &insn);  // a failed read leaves a plain breakpoint
        return insn == kArmSemiBkpt ? StopReason::Semihosting : StopReason::SwBreak;
    }
    case kArmExcpSwi: e.kind = SyncEvent::Call; break;   // the PC is already behind the svc
    case kArmExcpUdef: e.kind = SyncEvent::Undefined; break;
    case kArmExcpNoCp: e.kind = SyncEvent::NoCoprocessor; break;
    case kArmExcpInvState: e.kind = SyncEvent::InvalidState; break;
    case kArmExcpUnaligned: e.kind = SyncEvent::Misaligned; break;
    case kArmExcpPrefetchAbort: {
        uint32_t xpsr = 0;
        Uc::reg_read(m_uc, UC_ARM_REG_XPSR, &xpsr);
        e.kind = (xpsr & kXpsrThumb) ? SyncEvent::Fetch : SyncEvent::InvalidState;
        e.addr = pc;
        break;
    }
    default: return StopReason::Fault;
    }
    m_sync = e;
    return StopReason::Exception;
}

// The engine reports RV32 exceptions with the PC behind the instruction:
// the instruction hook saw where it began.
StopReason Target::ClassifyRiscvTrap(uint32_t cause)
{
    SyncEvent e;
    e.pc = m_lastInstPc;
    switch (cause) {
    case kRvEcallU: case kRvEcallS: case kRvEcallM: e.kind = SyncEvent::Call; break;
    case kRvIllegal:
        e.kind = SyncEvent::Undefined;
        (void)Read(e.pc, 4, &e.insn);
        if ((e.insn & 3) != 3)
            e.insn &= 0xFFFF;
        break;
    case kRvBreakpoint:
        (void)WriteReg(VEXLO_RV_PC, e.pc);
        return ClassifyInvalidInst();
    case kRvLoadMisaligned: case kRvStoreMisaligned: case kRvLoadAccess: case kRvStoreAccess:
        e.kind = cause == kRvLoadAccess || cause == kRvStoreAccess ? SyncEvent::DataAccess : SyncEvent::Misaligned;
        e.addr = RiscvDataAddr(e.pc);
        e.write = cause == kRvStoreMisaligned || cause == kRvStoreAccess;
        e.amo = IsRiscvAmo(e.pc);
        break;
    case kRvFetchMisaligned: case kRvFetchAccess:
        e.kind = SyncEvent::Fetch;
        e.pc = e.addr = Pc();
        break;
    default: return StopReason::Fault;
    }
    m_sync = e;
    return StopReason::Exception;
}

bool Target::OnInvalidMem(uc_struct *, int, uint64_t addr, int, int64_t, void *self)
{
    static_cast<Target *>(self)->m_badAddr = uint32_t(addr);
    return false;   // the run ends with the engine's error, classified by ClassifyError
}

StopReason Target::ClassifyError(int ucErr)
{
    SyncEvent e;
    e.pc = Pc();
    switch (ucErr) {
    case UC_ERR_READ_UNMAPPED: case UC_ERR_READ_PROT: case UC_ERR_WRITE_UNMAPPED: case UC_ERR_WRITE_PROT:
        e.kind = SyncEvent::DataAccess;
        e.addr = m_badAddr;
        e.write = ucErr == UC_ERR_WRITE_UNMAPPED || ucErr == UC_ERR_WRITE_PROT;
        e.amo = m_core.arch == Arch::Riscv && IsRiscvAmo(e.pc);
        break;
    case UC_ERR_FETCH_UNMAPPED: case UC_ERR_FETCH_PROT:
        e.kind = SyncEvent::Fetch;
        e.addr = e.pc;
        break;
    case UC_ERR_INSN_INVALID:
        return ClassifyInvalidInst();
    default:
        return StopReason::Fault;
    }
    m_sync = e;
    return StopReason::Exception;
}

// An instruction the engine cannot execute, with the PC on it. Cortex-M:
// in ARM state (EPSR.T clear) any is an invalid state; a coprocessor
// instruction finds no coprocessor; the rest are undefined. RV32: ebreak
// asks for semihosting when the sequence around it says so, halts the
// target at a debugger's breakpoint, and else is a breakpoint trap.
StopReason Target::ClassifyInvalidInst()
{
    SyncEvent e;
    e.pc = Pc();
    uint32_t insn = 0;
    const uint32_t got = Read(e.pc, 4, &insn);
    if (m_core.arch == Arch::Arm) {
        uint32_t xpsr = 0;
        Uc::reg_read(m_uc, UC_ARM_REG_XPSR, &xpsr);
        const uint16_t hw1 = uint16_t(insn);
        const bool wide = (hw1 >> 11) >= 0x1D;
        if (!(xpsr & kXpsrThumb))
            e.kind = SyncEvent::InvalidState;
        else if (wide && (hw1 & 0xEC00) == 0xEC00)
            e.kind = SyncEvent::NoCoprocessor;
        else
            e.kind = SyncEvent::Undefined;
        e.insn = wide ? insn : hw1;
    } else if (got >= 2 && (insn == kRvEbreak || uint16_t(insn) == kRvCEbreak)) {
        if (insn == kRvEbreak && IsRiscvSemihosting(e.pc))
            return StopReason::Semihosting;
        if (IsBreakAddr(e.pc))
            return StopReason::SwBreak;
        e.kind = SyncEvent::Breakpoint;
    } else {
        e.kind = SyncEvent::Undefined;
        e.insn = (insn & 3) == 3 ? insn : insn & 0xFFFF;
    }
    m_sync = e;
    return StopReason::Exception;
}

bool Target::IsRiscvSemihosting(uint32_t pc) const
{
    uint32_t before = 0, after = 0;
    return Read(pc - 4, 4, &before) == 4 && Read(pc + 4, 4, &after) == 4
           && before == kRvSemiEntry && after == kRvSemiExit;
}

bool Target::IsRiscvAmo(uint32_t pc) const
{
    uint32_t insn = 0;
    return Read(pc, 4, &insn) == 4 && (insn & 0x7F) == kRvOpAmo;
}

// Base register plus offset of a load or store (AMOs have no offset), the
// compressed forms among them.
uint32_t Target::RiscvDataAddr(uint32_t pc) const
{
    uint32_t insn = 0;
    if (Read(pc, 4, &insn) < 2)
        return 0;
    auto x = [this](uint32_t r) {
        uint64_t v = 0;
        return r == 0 || ReadReg(r, &v) != 0 ? 0u : uint32_t(v);
    };
    if ((insn & 3) == 3) {
        const uint32_t op = insn & 0x7F;
        const uint32_t base = x((insn >> 15) & 31);
        if (op == 0x03)
            return base + uint32_t(int32_t(insn) >> 20);
        if (op == 0x23)
            return base + uint32_t((int32_t(insn & 0xFE000000u) >> 20) | ((insn >> 7) & 31));
        return base;
    }
    // c.lw, c.sw: rs1' and offset[5:3|2|6]; c.lwsp, c.swsp: sp-relative.
    const uint32_t q = insn & 3, f3 = (insn >> 13) & 7;
    if (q == 0 && (f3 == 2 || f3 == 6))
        return x(8 + ((insn >> 7) & 7)) + (((insn >> 10) & 7) << 3) + (((insn >> 6) & 1) << 2) + (((insn >> 5) & 1) << 6);
    if (q == 2 && f3 == 2)
        return x(2) + (((insn >> 4) & 7) << 2) + (((insn >> 12) & 1) << 5) + (((insn >> 2) & 3) << 6);
    if (q == 2 && f3 == 6)
        return x(2) + (((insn >> 9) & 0xF) << 2) + (((insn >> 7) & 3) << 6);
    return 0;
}

// --- Alignment checks ---

void Target::UpdateAlignmentHook()
{
    const bool want = m_irq->AlignmentChecked();
    if (want == m_alignHooked)
        return;
    if (want) {
        uc_hook h;
        if (Uc::hook_add(m_uc, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(&Target::OnAlignAccess),
                        this, 1, 0)
            != UC_ERR_OK)
            return;
        m_alignHook = h;
    } else {
        Uc::hook_del(m_uc, m_alignHook);
    }
    m_alignHooked = want;
    // Code translated before takes the fast path past the hooks: it is
    // translated again (a flush of the whole translation cache would cost
    // seconds).
    for (const Region &r : m_regions)
        if (r.kind == MemKind::Flash || r.kind == MemKind::Ram)
            Uc::ctl_remove_cache(m_uc, r.addr, uint64_t(r.addr) + r.size);
}

void Target::OnAlignAccess(uc_struct *, int type, uint64_t addr, int size, int64_t, void *self)
{
    Target *t = static_cast<Target *>(self);
    if (size <= 1 || !(addr & uint64_t(size - 1)) || t->m_hookStopped)
        return;
    SyncEvent e;
    e.kind = SyncEvent::Misaligned;
    e.pc = t->m_core.arch == Arch::Arm ? t->Pc() : t->m_lastInstPc;
    e.addr = uint32_t(addr);
    e.write = type == UC_MEM_WRITE;
    e.amo = t->m_core.arch == Arch::Riscv && t->IsRiscvAmo(e.pc);
    // The engine completes a store the hook stops in: what it overwrites
    // comes back when the run has ended.
    if (e.write && size <= 8 && t->Read(uint32_t(addr), uint32_t(size), t->m_trappedStore.bytes) == uint32_t(size)) {
        t->m_trappedStore.pending = true;
        t->m_trappedStore.addr = uint32_t(addr);
        t->m_trappedStore.size = uint32_t(size);
    }
    t->StopFor(e);
}

void Target::RestoreTrappedStore()
{
    if (!m_trappedStore.pending)
        return;
    m_trappedStore.pending = false;
    (void)Uc::mem_write(m_uc, m_trappedStore.addr, m_trappedStore.bytes, m_trappedStore.size);
}

} // namespace Vexlo
