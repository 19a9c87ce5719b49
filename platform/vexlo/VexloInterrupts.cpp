// The simulated cores' own interrupt sources and their delivery to the firmware.
#include "platform/vexlo/VexloInterrupts_p.h"

#include "platform/vexlo/Vexlo.h"

#include <algorithm>
#include <cstring>
#include <unicorn/unicorn.h>

namespace Vexlo {
namespace {

// Cortex-M system control space, offsets in its page.
constexpr uint32_t kSysTickCtrl = 0x010;   // bit 0 enable, 1 interrupt, 2 clock source, 16 count flag
constexpr uint32_t kSysTickLoad = 0x014;
constexpr uint32_t kSysTickVal = 0x018;
constexpr uint32_t kSysTickCalib = 0x01C;
constexpr uint32_t kCpuId = 0xD00;
constexpr uint32_t kIcsr = 0xD04;
constexpr uint32_t kVtor = 0xD08;
constexpr uint32_t kCcr = 0xD14;
constexpr uint32_t kShpr1 = 0xD18;         // priority bytes of exceptions 4..15 from here
constexpr uint32_t kSysTickCountFlag = 1u << 16;
constexpr uint32_t kIcsrPendSvSet = 1u << 28, kIcsrPendSvClr = 1u << 27;
constexpr uint32_t kIcsrPendStSet = 1u << 26, kIcsrPendStClr = 1u << 25;
constexpr uint32_t kExcPendSV = 14, kExcSysTick = 15;
constexpr uint32_t kExcReturnThread = 1u << 3, kExcReturnPsp = 1u << 2;
constexpr uint32_t kXpsrThumb = 1u << 24, kXpsrAlign = 1u << 9, kIpsrMask = 0x1FF;
constexpr uint32_t kControlSpsel = 1u << 1;

// RV32 core-local interruptor, offsets in its page, and the trap registers.
constexpr uint32_t kMtimecmp = 0x4000;
constexpr uint32_t kMtime = 0xBFF8;
constexpr uint32_t kMstatusMie = 1u << 3, kMstatusMpie = 1u << 7, kMstatusMpp = 3u << 11;
constexpr uint32_t kMieMtie = 1u << 7;
constexpr uint32_t kCauseMachineTimer = 0x80000007u;

uint32_t CpuId(uint32_t coreId)
{
    switch (coreId) {
    case VEXLO_CORE_CORTEX_M0: return 0x410CC200;
    case VEXLO_CORE_CORTEX_M3: return 0x412FC230;
    case VEXLO_CORE_CORTEX_M7: return 0x411FC270;
    case VEXLO_CORE_CORTEX_M33: return 0x410FD210;
    default: return 0x410FC241;   // Cortex-M4
    }
}

uint32_t Reg(uc_struct *uc, int id)
{
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
}

bool SetReg(uc_struct *uc, int id, uint32_t v)
{
    return uc_reg_write(uc, id, &v) == UC_ERR_OK;
}

} // namespace

Interrupts::Interrupts(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core)
    : m_uc(uc), m_dev(dev), m_core(core), m_arm(core.arch == Arch::Arm)
{
    Reset();
}

uint32_t Interrupts::PageAddr() const { return m_arm ? kArmScsAddr : kRvClintAddr; }
uint32_t Interrupts::PageSize() const { return m_arm ? kArmScsSize : kRvClintSize; }

int Interrupts::Map()
{
    return uc_mmio_map(m_uc, PageAddr(), PageSize(), &Interrupts::OnRead, this, &Interrupts::OnWrite, this)
                   == UC_ERR_OK
               ? 0
               : -1;
}

void Interrupts::Reset()
{
    std::memset(m_regs, 0, sizeof m_regs);
    m_cycles = 0;
    m_checkRequested = false;
    m_sysTickCtrl = m_sysTickLoad = m_sysTickVal = 0;
    m_pending = m_active = 0;
    // The vector table is where the reset took SP and PC from.
    m_vtor = m_dev.flashAddr;
    m_regs[kCcr / 4] = 0x200;   // 8-byte stack alignment on exception entry
    m_mtimecmp = ~0ull;
    m_mtimeOffset = 0;
}

void Interrupts::Advance(uint64_t cycles)
{
    m_cycles += cycles;
    if (!m_arm || !SysTickCounting() || cycles == 0)
        return;
    // The counter runs down to 0 (the event), reloads on the next cycle and
    // runs down again: one event per period.
    uint64_t c = cycles;
    if (m_sysTickVal == 0) {
        m_sysTickVal = m_sysTickLoad;
        c--;
    }
    if (c < m_sysTickVal) {
        m_sysTickVal -= uint32_t(c);
        return;
    }
    const uint64_t past = c - m_sysTickVal;   // cycles after the first event
    const uint64_t position = past % SysTickPeriod();
    m_sysTickVal = position == 0 ? 0 : uint32_t(SysTickPeriod() - position);
    m_sysTickCtrl |= kSysTickCountFlag;
    if (m_sysTickCtrl & 2)
        m_pending |= 1u << kExcSysTick;
}

uint64_t Interrupts::CyclesToNextEvent() const
{
    if (!m_arm)
        return m_mtimecmp > MTime() ? m_mtimecmp - MTime() : 0;
    if (!SysTickCounting() || !(m_sysTickCtrl & 2))
        return ~0ull;
    return m_sysTickVal > 0 ? m_sysTickVal : uint64_t(SysTickPeriod());
}

bool Interrupts::TakeCheckRequest()
{
    const bool r = m_checkRequested;
    m_checkRequested = false;
    return r;
}

bool Interrupts::PendingMasked()
{
    if (m_arm) {
        int best = 256;
        for (uint32_t n : {kExcPendSV, kExcSysTick})
            if (m_pending & (1u << n))
                best = std::min(best, Priority(n));
        return best < 256 && best >= ExecutionPriority();
    }
    if (MTime() < m_mtimecmp)
        return false;
    return !(Reg(m_uc, UC_RISCV_REG_MSTATUS) & kMstatusMie) || !(Reg(m_uc, UC_RISCV_REG_MIE) & kMieMtie);
}

int Interrupts::Deliver()
{
    return m_arm ? DeliverArm() : DeliverRiscv();
}

// --- Cortex-M ---

int Interrupts::Priority(uint32_t exception) const
{
    if (exception < 4 || exception > 15)
        return 256;
    const uint32_t offset = kShpr1 + (exception - 4);
    return (m_regs[offset / 4] >> (8 * (offset % 4))) & 0xFF;
}

int Interrupts::ExecutionPriority()
{
    int prio = 256;
    for (uint32_t n = 4; n < 16; n++)
        if (m_active & (1u << n))
            prio = std::min(prio, Priority(n));
    if (Reg(m_uc, UC_ARM_REG_PRIMASK) & 1)
        prio = std::min(prio, 0);
    const uint32_t basepri = Reg(m_uc, UC_ARM_REG_BASEPRI) & 0xFF;
    if (basepri)
        prio = std::min(prio, int(basepri));
    if (Reg(m_uc, UC_ARM_REG_FAULTMASK) & 1)
        prio = -1;
    return prio;
}

int Interrupts::DeliverArm()
{
    // The most urgent pending exception; PendSV before SysTick at equal priority.
    uint32_t exc = 0;
    int prio = 256;
    for (uint32_t n : {kExcPendSV, kExcSysTick}) {
        if ((m_pending & (1u << n)) && Priority(n) < prio) {
            exc = n;
            prio = Priority(n);
        }
    }
    if (!exc || prio >= ExecutionPriority())
        return 0;

    const uint32_t xpsr = Reg(m_uc, UC_ARM_REG_XPSR);
    const bool handler = (xpsr & kIpsrMask) != 0;
    const bool psp = !handler && (Reg(m_uc, UC_ARM_REG_CONTROL) & kControlSpsel);
    const uint32_t sp = Reg(m_uc, psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
    // The frame starts 8-byte aligned; the stacked xPSR remembers the gap.
    const bool gap = (sp - 32) & 4;
    const uint32_t frame = sp - 32 - (gap ? 4 : 0);
    const uint32_t words[8] = {Reg(m_uc, UC_ARM_REG_R0), Reg(m_uc, UC_ARM_REG_R1), Reg(m_uc, UC_ARM_REG_R2),
                               Reg(m_uc, UC_ARM_REG_R3), Reg(m_uc, UC_ARM_REG_R12), Reg(m_uc, UC_ARM_REG_LR),
                               Reg(m_uc, UC_ARM_REG_PC) & ~1u, xpsr | (gap ? kXpsrAlign : 0)};
    uint32_t vector = 0;
    if (uc_mem_write(m_uc, frame, words, sizeof words) != UC_ERR_OK
        || uc_mem_read(m_uc, m_vtor + 4 * exc, &vector, 4) != UC_ERR_OK || !(vector & 1))
        return -1;
    // The banked stack pointer first: once in handler mode SP is the main one.
    SetReg(m_uc, psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, frame);
    SetReg(m_uc, UC_ARM_REG_XPSR, (xpsr & 0xF8000000u) | kXpsrThumb | exc);
    SetReg(m_uc, UC_ARM_REG_LR, handler ? 0xFFFFFFF1u : psp ? 0xFFFFFFFDu : 0xFFFFFFF9u);
    SetReg(m_uc, UC_ARM_REG_PC, vector & ~1u);
    m_pending &= ~(1u << exc);
    m_active |= 1u << exc;
    return 1;
}

int Interrupts::ExceptionReturn(uint32_t excReturn)
{
    const bool toThread = excReturn & kExcReturnThread;
    const bool psp = toThread && (excReturn & kExcReturnPsp);
    const uint32_t frame = Reg(m_uc, psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
    uint32_t w[8] = {};
    if (uc_mem_read(m_uc, frame, w, sizeof w) != UC_ERR_OK)
        return -1;
    m_active &= ~(1u << (Reg(m_uc, UC_ARM_REG_XPSR) & kIpsrMask));
    const uint32_t sp = frame + 32 + ((w[7] & kXpsrAlign) ? 4 : 0);
    // The mode first (it selects which stack pointer SP is), then the stack.
    const uint32_t ipsr = toThread ? 0 : (w[7] & kIpsrMask);
    SetReg(m_uc, UC_ARM_REG_XPSR, (w[7] & ~(kXpsrAlign | kIpsrMask)) | ipsr);
    if (toThread) {
        const uint32_t control = Reg(m_uc, UC_ARM_REG_CONTROL);
        SetReg(m_uc, UC_ARM_REG_CONTROL, psp ? control | kControlSpsel : control & ~kControlSpsel);
    }
    SetReg(m_uc, psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, sp);
    const int regs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
    for (int i = 0; i < 6; i++)
        SetReg(m_uc, regs[i], w[i]);
    SetReg(m_uc, UC_ARM_REG_PC, w[6] & ~1u);
    return 0;
}

// --- RV32 ---

int Interrupts::DeliverRiscv()
{
    if (MTime() < m_mtimecmp)
        return 0;
    const uint32_t mstatus = Reg(m_uc, UC_RISCV_REG_MSTATUS);
    if (!(mstatus & kMstatusMie) || !(Reg(m_uc, UC_RISCV_REG_MIE) & kMieMtie))
        return 0;
    const uint32_t mtvec = Reg(m_uc, UC_RISCV_REG_MTVEC);
    const uint32_t handler = (mtvec & ~3u) + ((mtvec & 3) == 1 ? 4 * 7 : 0);
    // The core stays in machine mode: mret returns to it.
    SetReg(m_uc, UC_RISCV_REG_MEPC, Reg(m_uc, UC_RISCV_REG_PC));
    SetReg(m_uc, UC_RISCV_REG_MCAUSE, kCauseMachineTimer);
    SetReg(m_uc, UC_RISCV_REG_MTVAL, 0);
    SetReg(m_uc, UC_RISCV_REG_MSTATUS, (mstatus & ~kMstatusMie) | kMstatusMpie | kMstatusMpp);
    SetReg(m_uc, UC_RISCV_REG_PC, handler);
    return 1;
}

// --- Register page ---

uint32_t Interrupts::ReadWord(uint32_t offset)
{
    if (!m_arm) {
        const uint64_t t = MTime();
        switch (offset) {
        case kMtimecmp: return uint32_t(m_mtimecmp);
        case kMtimecmp + 4: return uint32_t(m_mtimecmp >> 32);
        case kMtime: return uint32_t(t);
        case kMtime + 4: return uint32_t(t >> 32);
        default: return offset < sizeof m_regs ? m_regs[offset / 4] : 0;
        }
    }
    switch (offset) {
    case kSysTickCtrl: {
        const uint32_t v = m_sysTickCtrl | 4;   // the core clock drives it
        if (!m_debugAccess)
            m_sysTickCtrl &= ~kSysTickCountFlag;  // cleared when the firmware reads it
        return v;
    }
    case kSysTickLoad: return m_sysTickLoad;
    case kSysTickVal: return m_sysTickVal;
    case kSysTickCalib: return 0x80000000u;      // no reference clock, no calibration value
    case kCpuId: return CpuId(m_core.coreId);
    case kIcsr: {
        const uint32_t active = Reg(m_uc, UC_ARM_REG_XPSR) & kIpsrMask;
        uint32_t pendingExc = 0;
        for (uint32_t n : {kExcPendSV, kExcSysTick})
            if ((m_pending & (1u << n)) && (!pendingExc || Priority(n) < Priority(pendingExc)))
                pendingExc = n;
        return active | (pendingExc << 12) | ((m_pending >> kExcPendSV) & 1 ? kIcsrPendSvSet : 0)
               | ((m_pending >> kExcSysTick) & 1 ? kIcsrPendStSet : 0);
    }
    case kVtor: return m_vtor;
    default: return m_regs[offset / 4];
    }
}

void Interrupts::WriteWord(uint32_t offset, uint32_t value)
{
    if (!m_arm) {
        switch (offset) {
        case kMtimecmp: m_mtimecmp = (m_mtimecmp & ~0xFFFFFFFFull) | value; break;
        case kMtimecmp + 4: m_mtimecmp = (m_mtimecmp & 0xFFFFFFFFull) | (uint64_t(value) << 32); break;
        case kMtime: m_mtimeOffset = ((MTime() & ~0xFFFFFFFFull) | value) - m_cycles; break;
        case kMtime + 4: m_mtimeOffset = ((MTime() & 0xFFFFFFFFull) | (uint64_t(value) << 32)) - m_cycles; break;
        default:
            if (offset < sizeof m_regs)
                m_regs[offset / 4] = value;
            break;
        }
        m_checkRequested = true;
        return;
    }
    switch (offset) {
    case kSysTickCtrl: m_sysTickCtrl = (m_sysTickCtrl & kSysTickCountFlag) | (value & 3); break;
    case kSysTickLoad: m_sysTickLoad = value & 0x00FFFFFF; break;
    case kSysTickVal:
        m_sysTickVal = 0;
        m_sysTickCtrl &= ~kSysTickCountFlag;
        break;
    case kCpuId: case kSysTickCalib: break;   // read-only
    case kIcsr:
        if (value & kIcsrPendSvSet)
            m_pending |= 1u << kExcPendSV;
        if (value & kIcsrPendSvClr)
            m_pending &= ~(1u << kExcPendSV);
        if (value & kIcsrPendStSet)
            m_pending |= 1u << kExcSysTick;
        if (value & kIcsrPendStClr)
            m_pending &= ~(1u << kExcSysTick);
        break;
    case kVtor: m_vtor = value & ~0x7Fu; break;
    default: m_regs[offset / 4] = value; break;
    }
    m_checkRequested = true;
}

// Accesses of 1, 2 or 4 bytes inside one word; 8-byte ones as two words.
uint64_t Interrupts::OnRead(uc_struct *, uint64_t offset, unsigned size, void *self)
{
    Interrupts *irq = static_cast<Interrupts *>(self);
    const uint32_t word = uint32_t(offset) & ~3u;
    uint64_t v = irq->ReadWord(word);
    if (size == 8)
        v |= uint64_t(irq->ReadWord(word + 4)) << 32;
    v >>= 8 * (offset & 3);
    return size >= 8 ? v : v & ((1ull << (8 * size)) - 1);
}

void Interrupts::OnWrite(uc_struct *, uint64_t offset, unsigned size, uint64_t value, void *self)
{
    Interrupts *irq = static_cast<Interrupts *>(self);
    const uint32_t word = uint32_t(offset) & ~3u;
    if (size == 8) {
        irq->WriteWord(word, uint32_t(value));
        irq->WriteWord(word + 4, uint32_t(value >> 32));
        return;
    }
    // A narrow write changes its bytes of the word as it reads back.
    const uint32_t shift = 8 * (offset & 3);
    const uint32_t mask = size >= 4 ? 0xFFFFFFFFu : ((1u << (8 * size)) - 1) << shift;
    uint32_t old = 0;   // the set and clear bits of ICSR and a write to VAL act only where written
    if (irq->m_arm && word == kSysTickCtrl)
        old = irq->m_sysTickCtrl;
    else if (!irq->m_arm || (word != kIcsr && word != kSysTickVal))
        old = irq->ReadWord(word);
    irq->WriteWord(word, (old & ~mask) | ((uint32_t(value) << shift) & mask));
}

} // namespace Vexlo
