// Cortex-M system control space: SysTick, the NVIC and the system control block as the firmware sees them.
#include "platform/vexlo/VexloArmExceptions_p.h"

#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloArmBits_p.h"

#include <unicorn/unicorn.h>

namespace Vexlo {
namespace {

using namespace ArmBits;

// Offsets in the system control space.
constexpr uint32_t kIctr = 0x004;
constexpr uint32_t kSysTickCtrl = 0x010;   // bit 0 enable, 1 interrupt, 2 clock source, 16 count flag
constexpr uint32_t kSysTickLoad = 0x014;
// The counter registers share m_sysTickLoad and m_sysTickVal with Advance, so a firmware write
// changes the simulated timing from the next Advance call on.
constexpr uint32_t kSysTickVal = 0x018;
constexpr uint32_t kSysTickCalib = 0x01C;
// The enable and pending banks lie 0x80 bytes apart, which lets ReadNvic and WriteNvic split an
// offset into a bank (offset & ~0x7F) and a word within it (offset & 0x7F).
constexpr uint32_t kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIabr = 0x300;
// kIprEnd is exclusive: 0x5F0 - 0x400 leaves 496 priority bytes, one per possible external
// interrupt.
constexpr uint32_t kIpr = 0x400, kIprEnd = 0x5F0;
constexpr uint32_t kCpuId = 0xD00;
constexpr uint32_t kIcsr = 0xD04;
constexpr uint32_t kVtor = 0xD08;
constexpr uint32_t kAircr = 0xD0C;
constexpr uint32_t kCcr = 0xD14;
constexpr uint32_t kShpr1 = 0xD18;          // priority bytes of exceptions 4..15 from here
constexpr uint32_t kShcsr = 0xD24;
constexpr uint32_t kCfsr = 0xD28;
constexpr uint32_t kHfsr = 0xD2C;
constexpr uint32_t kMmfar = 0xD34;
constexpr uint32_t kBfar = 0xD38;
constexpr uint32_t kCpacr = 0xD88;
constexpr uint32_t kStir = 0xF00;
constexpr uint32_t kFpccr = 0xF34, kFpcar = 0xF38, kFpdscr = 0xF3C;
constexpr uint32_t kMvfr0 = 0xF40, kMvfr1 = 0xF44, kMvfr2 = 0xF48;

constexpr uint32_t kSysTickCountFlag = 1u << 16;
constexpr uint32_t kIcsrNmiPendSet = 1u << 31, kIcsrPendSvSet = 1u << 28, kIcsrPendSvClr = 1u << 27;
constexpr uint32_t kIcsrPendStSet = 1u << 26, kIcsrPendStClr = 1u << 25, kIcsrIsrPending = 1u << 22;
constexpr uint32_t kIcsrRetToBase = 1u << 11;
// The key a write must carry and the status a read returns are bitwise complements of each other.
constexpr uint32_t kAircrVectKey = 0x05FAu, kAircrVectKeyStat = 0xFA05u;
constexpr uint32_t kCpacrCp10Cp11 = 0xFu << 20;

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

// Media and FP feature registers of the FPU each core has.
uint32_t Mvfr(uint32_t coreId, int n)
{
    static const uint32_t kSingle[3] = {0x10110021, 0x11000011, 0};           // FPv4-SP (Cortex-M4)
    static const uint32_t kDouble[3] = {0x10110221, 0x12000011, 0x00000040};  // FPv5 with doubles (Cortex-M7)
    static const uint32_t kSingleV5[3] = {0x10110021, 0x11000011, 0x00000040}; // FPv5-SP (Cortex-M33)
    // n is 0, 1 or 2, the index into the tables. ReadScb calls this only for a core with an FPU,
    // so the fallback to kSingle never reaches firmware on a core without one.
    if (coreId == VEXLO_CORE_CORTEX_M7)
        return kDouble[n];
    return coreId == VEXLO_CORE_CORTEX_M33 ? kSingleV5[n] : kSingle[n];
}

// Exceptions whose active and pending state SHCSR shows.
struct ShcsrBit {
    // exc indexes m_active or m_pending, and bit is the matching mask in the SHCSR word. Shcsr and
    // WriteShcsr walk the same tables, so a read and a write cannot disagree about a position.
    uint32_t exc, bit;
};
// Plain exception numbers stand here because the enum that names them is private to ArmExceptions.
constexpr ShcsrBit kShcsrActive[] = {{4, kShcsrMemFaultAct}, {5, kShcsrBusFaultAct}, {6, kShcsrUsgFaultAct},
                                     {11, kShcsrSvCallAct},  {12, kShcsrMonitorAct},  {14, kShcsrPendSvAct},
                                     {15, kShcsrSysTickAct}};
constexpr ShcsrBit kShcsrPended[] = {{6, kShcsrUsgFaultPended}, {4, kShcsrMemFaultPended},
                                     {5, kShcsrBusFaultPended}, {11, kShcsrSvCallPended}};

} // namespace

// --- SysTick ---

void ArmExceptions::Advance(uint64_t cycles)
{
    // The cycle count goes on while SysTick is stopped; only the counter below depends on the
    // enable bit and a nonzero reload value.
    m_cycles += cycles;
    if (!SysTickCounting() || cycles == 0)
        return;
    // The counter runs down to 0 (the event), reloads on the next cycle and
    // runs down again: one event per period.
    uint64_t c = cycles;
    // Leaving 0 costs one cycle, the reload. With a load of 9 and a value of 0, one cycle gives 9
    // and ten cycles reach 0 again, which is the period of 10 that CyclesToNextEvent reports.
    if (m_sysTickVal == 0) {
        m_sysTickVal = m_sysTickLoad;
        c--;
    }
    if (c < m_sysTickVal) {
        m_sysTickVal -= uint32_t(c);
        return;
    }
    // With a load of 9 (period 10), a value of 3 and 25 cycles, past is 22 and position is 2, so
    // the counter ends at 10 - 2 = 8. The events at cycles 3, 13 and 23 merge into one count flag
    // and one pending bit, so a caller that needs each interrupt must not advance beyond the next
    // event.
    const uint64_t past = c - m_sysTickVal;   // cycles after the first event
    const uint64_t position = past % SysTickPeriod();
    m_sysTickVal = position == 0 ? 0 : uint32_t(SysTickPeriod() - position);
    m_sysTickCtrl |= kSysTickCountFlag;
    if (m_sysTickCtrl & 2)
        m_pending.set(kSysTick);
}

uint64_t ArmExceptions::CyclesToNextEvent() const
{
    // Without its interrupt SysTick has nothing to deliver, so no event is announced, though
    // Advance still sets the count flag.
    if (!SysTickCounting() || !(m_sysTickCtrl & 2))
        return ~0ull;
    return m_sysTickVal > 0 ? m_sysTickVal : uint64_t(SysTickPeriod());
}

// --- Register page ---

uint32_t ArmExceptions::MergeBase(uint32_t offset)
{
    // Set, clear and write-one-to-clear bits act only where written.
    if ((offset >= kIser && offset < kIabr) || offset == kIcsr || offset == kSysTickVal || offset == kCfsr
        || offset == kHfsr || offset == kStir)
        return 0;
    if (offset == kSysTickCtrl)
        return m_sysTickCtrl;   // a read would clear the count flag
    return ReadWord(offset);
}

uint32_t ArmExceptions::ReadWord(uint32_t offset)
{
    // The NVIC range has to be tested before the system control block. Offsets from kIprEnd up to
    // kCpuId match neither test and end in the switch, where the default reads plain storage from
    // m_regs.
    if (offset >= kIser && offset < kIprEnd)
        return ReadNvic(offset);
    if (offset >= kCpuId)
        return ReadScb(offset);
    switch (offset) {
    case kIctr: return m_v6 ? 0 : (NumExceptions() - kIrq0) / 32 - 1;
    case kSysTickCtrl: {
        const uint32_t v = m_sysTickCtrl | 4;   // the core clock drives it
        // v was copied before the flag is cleared, so the firmware sees the flag once. A debugger
        // read must leave it, or watching the register would change what a polling loop sees.
        if (!m_debugAccess)
            m_sysTickCtrl &= ~kSysTickCountFlag;  // cleared when the firmware reads it
        return v;
    }
    case kSysTickLoad: return m_sysTickLoad;
    case kSysTickVal: return m_sysTickVal;
    case kSysTickCalib: return 0x80000000u;      // no reference clock, no calibration value
    default: return m_regs[offset / 4];
    }
}

void ArmExceptions::WriteWord(uint32_t offset, uint32_t value)
{
    if (offset >= kIser && offset < kIprEnd) {
        WriteNvic(offset, value);
        return;
    }
    if (offset >= kCpuId) {
        WriteScb(offset, value);
        return;
    }
    switch (offset) {
    // Only the enable and interrupt bits are stored; the clock source bit is added on reading. The
    // count flag survives a control write, as only a firmware read or a write to the value
    // register clears it.
    case kSysTickCtrl: m_sysTickCtrl = (m_sysTickCtrl & kSysTickCountFlag) | (value & 3); break;
    // The running count is left alone, so a new load applies from the next reload. A load of 0
    // stops the counter, because SysTickCounting then returns false.
    case kSysTickLoad: m_sysTickLoad = value & 0x00FFFFFF; break;
    case kSysTickVal:
        // The written value is ignored. The counter goes to 0 without raising the event, and the
        // next Advance reloads it from the load register.
        m_sysTickVal = 0;
        m_sysTickCtrl &= ~kSysTickCountFlag;
        break;
    case kIctr: case kSysTickCalib: break;   // read-only
    default: m_regs[offset / 4] = value; break;
    }
}

// ISER/ICER read the enables, ISPR/ICPR the pending bits, IABR the active
// ones (32 interrupts a word); IPR a priority byte per interrupt.
uint32_t ArmExceptions::ReadNvic(uint32_t offset) const
{
    // Offset 0x404 covers interrupts 4 to 7, with interrupt 4 in the lowest byte. Bytes beyond the
    // interrupts of the device read as 0.
    if (offset >= kIpr) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t exc = kIrq0 + (offset - kIpr) + i;
            if (exc < NumExceptions())
                v |= uint32_t(m_priority[exc]) << (8 * i);
        }
        return v;
    }
    if (offset >= kIabr + 0x80)
        return 0;
    const ExcSet &set = offset < kIspr ? m_irqEnabled : offset < kIabr ? m_pending : m_active;
    // Offset 0x204 is word 1 of the pending bank, so first becomes 16 + 32 = 48, the exception
    // number of external interrupt 32.
    const uint32_t first = kIrq0 + 32 * ((offset & 0x7F) / 4);
    uint32_t v = 0;
    for (uint32_t i = 0; i < 32 && first + i < NumExceptions(); i++)
        if (set[first + i])
            v |= 1u << i;
    return v;
}

void ArmExceptions::WriteNvic(uint32_t offset, uint32_t value)
{
    if (offset >= kIpr) {
        for (uint32_t i = 0; i < 4; i++)
            WritePriorityByte(kIrq0 + (offset - kIpr) + i, value >> (8 * i));
        return;
    }
    if (offset >= kIabr)
        return;   // read-only
    const uint32_t first = kIrq0 + 32 * ((offset & 0x7F) / 4);
    for (uint32_t i = 0; i < 32 && first + i < NumExceptions(); i++) {
        if (!(value & (1u << i)))
            continue;
        // The default case is ICPR: IABR and everything above it has already returned, so only the
        // four set and clear banks get here.
        switch (offset & ~0x7Fu) {
        case kIser: m_irqEnabled.set(first + i); break;
        case kIcer: m_irqEnabled.reset(first + i); break;
        case kIspr: m_pending.set(first + i); break;
        default: m_pending.reset(first + i); break;
        }
    }
}

void ArmExceptions::WritePriorityByte(uint32_t exc, uint32_t value)
{
    // Exceptions below 4 have fixed priorities and are not stored here. The upper check drops
    // bytes for interrupts the device lacks, which a word write to IPR can include. Priority bits
    // outside m_prioMask are lost, so they read back as 0.
    if (exc >= 4 && exc < NumExceptions())
        m_priority[exc] = uint8_t(value & m_prioMask);
}

uint32_t ArmExceptions::Icsr()
{
    // The active number comes from IPSR and not from m_active, because with nested handlers
    // several bits are set there and only IPSR tells which one is running.
    const uint32_t active = Reg(UC_ARM_REG_XPSR) & kIpsrMask;
    uint32_t pendingIrq = 0;
    // This summary bit counts pending external interrupts whether or not they are enabled, while
    // MostUrgentPending below looks only at enabled exceptions.
    for (uint32_t e = kIrq0; e < NumExceptions() && !pendingIrq; e++)
        pendingIrq = m_pending[e];
    int group = 0;
    const uint32_t vectPending = MostUrgentPending(&group);
    // RETTOBASE needs a running handler and exactly one active exception: with two active, a
    // return would resume the outer handler and not thread mode.
    return active | (active && m_active.count() == 1 ? kIcsrRetToBase : 0) | (vectPending << 12)
           | (pendingIrq ? kIcsrIsrPending : 0) | (m_pending[kNmi] ? kIcsrNmiPendSet : 0)
           | (m_pending[kPendSV] ? kIcsrPendSvSet : 0) | (m_pending[kSysTick] ? kIcsrPendStSet : 0);
}

uint32_t ArmExceptions::Shcsr() const
{
    uint32_t v = m_shcsrEnables;
    for (const ShcsrBit &b : kShcsrActive)
        if (m_active[b.exc])
            v |= b.bit;
    for (const ShcsrBit &b : kShcsrPended)
        if (m_pending[b.exc])
            v |= b.bit;
    // ARMv6-M has only the SVCall pending bit in this register, so everything else is masked off.
    return m_v6 ? v & kShcsrSvCallPended : v;
}

void ArmExceptions::WriteShcsr(uint32_t value)
{
    if (m_v6) {
        m_pending[kSvCall] = (value & kShcsrSvCallPended) != 0;
        return;
    }
    // The write replaces enables, active and pending state in both directions. Firmware that wants
    // to change one enable must write back the other bits it read: writing just the MemManage
    // enable inside an SVCall handler would also mark SVCall as no longer active.
    m_shcsrEnables = value & (kShcsrMemFaultEna | kShcsrBusFaultEna | kShcsrUsgFaultEna);
    for (const ShcsrBit &b : kShcsrActive)
        m_active[b.exc] = (value & b.bit) != 0;
    for (const ShcsrBit &b : kShcsrPended)
        m_pending[b.exc] = (value & b.bit) != 0;
}

uint32_t ArmExceptions::ReadScb(uint32_t offset)
{
    const bool fpu = HasFpu();
    switch (offset) {
    case kCpuId: return CpuId(m_core.coreId);
    case kIcsr: return Icsr();
    case kVtor: return m_vtor;
    // Since the read returns the complement of the key, writing a read value straight back changes
    // nothing; firmware has to put the key in first.
    case kAircr: return (kAircrVectKeyStat << 16) | (m_prigroup << 8);
    case kCcr: return m_ccr;
    // Each word holds four exceptions from number 4 on: the second word covers 8 to 11, with
    // SVCall in its top byte, and the third 12 to 15, with PendSV and SysTick in the upper two
    // bytes.
    case kShpr1: case kShpr1 + 4: case kShpr1 + 8: {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; i++)
            v |= uint32_t(m_priority[4 + (offset - kShpr1) + i]) << (8 * i);
        return v;
    }
    case kShcsr: return Shcsr();
    case kCfsr: return m_v6 ? 0 : m_cfsr;
    case kHfsr: return m_v6 ? 0 : m_hfsr;
    case kMmfar: return m_v6 ? 0 : m_mmfar;
    case kBfar: return m_v6 ? 0 : m_bfar;
    case kCpacr: return fpu ? m_cpacr : 0;
    case kStir: return 0;
    case kFpccr: return fpu ? m_fpccr : 0;
    case kFpcar: return fpu ? m_fpcar : 0;
    case kFpdscr: return fpu ? m_fpdscr : 0;
    case kMvfr0: case kMvfr1: case kMvfr2: return fpu ? Mvfr(m_core.coreId, int(offset - kMvfr0) / 4) : 0;
    default: return m_regs[offset / 4];
    }
}

void ArmExceptions::WriteScb(uint32_t offset, uint32_t value)
{
    const bool fpu = HasFpu();
    switch (offset) {
    case kCpuId: case kMvfr0: case kMvfr1: case kMvfr2: break;   // read-only
    // Set bits are handled before clear bits, so a write with both for PendSV or SysTick leaves
    // the exception not pending.
    case kIcsr:
        if (value & kIcsrNmiPendSet)
            m_pending.set(kNmi);
        if (value & kIcsrPendSvSet)
            m_pending.set(kPendSV);
        if (value & kIcsrPendSvClr)
            m_pending.reset(kPendSV);
        if (value & kIcsrPendStSet)
            m_pending.set(kSysTick);
        if (value & kIcsrPendStClr)
            m_pending.reset(kSysTick);
        break;
    // The low seven bits are dropped, so the vector table is always aligned to 128 bytes.
    case kVtor: m_vtor = value & ~0x7Fu; break;
    // Writing 0x05FA0300 sets PRIGROUP to 3; the same value with another upper half is ignored.
    case kAircr:
        // Only with the key; PRIGROUP does not exist on ARMv6-M.
        if ((value >> 16) == kAircrVectKey && !m_v6)
            m_prigroup = (value >> 8) & 7;
        break;
    case kCcr:
        // ARMv6-M's bits are fixed; ARMv8-M always aligns the stack.
        if (!m_v6)
            m_ccr = (value & (kCcrNonBaseThrdEna | kCcrUserSetMPend | kCcrUnalignTrp | kCcrDiv0Trp | kCcrBfHfNmIgn
                              | kCcrStkAlign | 0x70000u))
                    | (m_core.coreId == VEXLO_CORE_CORTEX_M33 ? kCcrStkAlign : 0);
        break;
    case kShpr1: case kShpr1 + 4: case kShpr1 + 8:
        for (uint32_t i = 0; i < 4; i++)
            WritePriorityByte(4 + (offset - kShpr1) + i, value >> (8 * i));
        break;
    case kShcsr: WriteShcsr(value); break;
    case kCfsr: m_cfsr &= ~value; break;     // write one to clear
    case kHfsr: m_hfsr &= ~value; break;
    case kMmfar: m_mmfar = value; break;
    case kBfar: m_bfar = value; break;
    // Without an FPU nothing sticks, so firmware that writes the access bits and reads them back
    // finds 0.
    case kCpacr: m_cpacr = fpu ? value & kCpacrCp10Cp11 : 0; break;
    // The low nine bits name an external interrupt. It becomes pending just as through ISPR, and
    // numbers the device lacks are ignored.
    case kStir:
        if (kIrq0 + (value & 0x1FF) < NumExceptions())
            m_pending.set(kIrq0 + (value & 0x1FF));
        break;
    case kFpccr:
        if (fpu)
            m_fpccr = value & (kFpccrAspen | kFpccrLspEn | kFpccrMonRdy | kFpccrBfRdy | kFpccrMmRdy | kFpccrHfRdy
                               | kFpccrThread | kFpccrUser | kFpccrLspAct);
        break;
    case kFpcar: m_fpcar = fpu ? value & ~7u : 0; break;
    case kFpdscr: m_fpdscr = fpu ? value & 0x07C00000u : 0; break;
    default: m_regs[offset / 4] = value; break;
    }
}

} // namespace Vexlo
