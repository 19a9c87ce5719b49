// The simulated core and memory of one device on the Unicorn engine.
#include "platform/vexlo/VexloTarget_p.h"

#include "platform/vexlo/VexloIsa_p.h"
#include "platform/vexlo/VexloRegs.h"
#include "platform/vexlo/VexloSwo_p.h"
#include "platform/vexlo/VexloTrace_p.h"
#include "platform/vexlo/VexloUnicorn_p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Vexlo {
namespace {

constexpr uint32_t kPpbAddr = 0xE0000000;   // Cortex-M private peripheral bus
constexpr uint32_t kPpbSize = 0x00100000;
constexpr uint32_t kItmPorts = 0xE0000000;  // 32 stimulus port registers
constexpr uint32_t kItmPortsEnd = 0xE000007F;
constexpr uint32_t kRvMret = 0x30200073;
// Exceptions that follow each other with no instruction run between them
// (an RV32 trap vector in no memory) make the target halt after this many.
constexpr int kMaxIdleExceptions = 64;

} // namespace

std::unique_ptr<Target> Target::Create(const DeviceDesc &dev, const CoreDesc &core,
                                       const char **error)
{
    std::unique_ptr<Target> t(new Target(dev, core));
    if (t->Init(error) != 0)
        return nullptr;
    return t;
}

Target::~Target()
{
    if (m_resetContext)
        Uc::context_free(static_cast<uc_context *>(m_resetContext));
    if (m_uc)
        Uc::close(m_uc);
}

int Target::Init(const char **error)
{
    if (const char *notLoaded = Uc::Load()) {
        *error = notLoaded;
        return -1;
    }
    const bool arm = m_core.arch == Arch::Arm;
    uc_err e = arm ? Uc::open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &m_uc)
                   : Uc::open(UC_ARCH_RISCV, UC_MODE_RISCV32, &m_uc);
    if (e != UC_ERR_OK || Uc::ctl_set_cpu_model(m_uc, m_core.ucModel) != UC_ERR_OK) {
        *error = "cannot create the simulated core";
        return -1;
    }
    if (MapRegion(m_dev.flashAddr, m_dev.flashSize, MemKind::Flash) != 0 || MapBootAlias() != 0
        || MapRamApart() != 0 || MapInterrupts() != 0) {
        *error = "cannot map the device memory";
        return -1;
    }
    // The exceptions an instruction raises reach us as interrupts (the
    // engine's exception number; on RV32 the trap cause), and accesses that
    // find no memory through the invalid-memory hook, which records the
    // address; undefined instructions and ebreak end the run with an error
    // code. The block hook counts instructions. The instruction hook ends runs after a number of
    // instructions and keeps the PC exact on faults and watched accesses
    // (the engine writes the PC before each call); it replaces the engine's
    // own count, which is the same hook, because every further code hook
    // would be checked on every instruction beside it. It is not called for
    // an instruction whose condition fails inside a Thumb IT block, so the
    // block hook, which sees the whole block, keeps the exact count.
    // Breakpoints need no hook (they are exits), but the instruction hook
    // stays over all code: where it is missing, a run that ends inside a
    // block (a load or store that finds no memory, a watched access, a
    // write to the interrupt registers) leaves the PC at the block's start
    // with the instructions before the stop done. Nor can a second, narrow
    // code hook serve some blocks only: the engine calls a single code hook
    // directly, but with two it calls a loop over both on every instruction.
    uc_hook h;
    if (Uc::hook_add(m_uc, &h, UC_HOOK_INTR, reinterpret_cast<void *>(&Target::OnInterrupt), this, 1, 0) != UC_ERR_OK
        || Uc::hook_add(m_uc, &h, UC_HOOK_MEM_UNMAPPED | UC_HOOK_MEM_PROT, reinterpret_cast<void *>(&Target::OnInvalidMem),
                       this, 1, 0)
               != UC_ERR_OK
        || Uc::hook_add(m_uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void *>(&Target::OnBlock), this, 1, 0)
               != UC_ERR_OK
        || Uc::hook_add(m_uc, &h, UC_HOOK_CODE, reinterpret_cast<void *>(&Target::OnInst), this, 1, 0)
               != UC_ERR_OK
        || Uc::ctl_exits_enable(m_uc) != UC_ERR_OK) {
        *error = "cannot install the debug hooks";
        return -1;
    }
    uc_context *ctx = nullptr;
    if (Uc::context_alloc(m_uc, &ctx) != UC_ERR_OK || Uc::context_save(m_uc, ctx) != UC_ERR_OK) {
        *error = "cannot save the reset state";
        return -1;
    }
    m_resetContext = ctx;
    return 0;
}

// The alias is a second mapping of the flash's own buffer, with the
// flash's rights (a store there is a store into the flash): the engine
// runs code there as fast as in the flash, and the bytes are the same
// whichever address wrote them. The engine finds the code it translated
// at either address through the buffer, so dropping the code of a range
// rewritten at one address drops it at the other too. Mapped before the
// RAM, so that its backing lies with the flash's, before the RAM's table.
int Target::MapBootAlias()
{
    if (!m_dev.bootAlias || m_dev.flashAddr == 0 || m_dev.flashSize == 0 || m_bytes.empty())
        return 0;
    if (Uc::mem_map_ptr(m_uc, 0, m_dev.flashSize, UC_PROT_READ | UC_PROT_EXEC, m_bytes.front()) != UC_ERR_OK)
        return -1;
    m_regions.push_back({0, m_dev.flashSize, MemKind::Flash});
    m_memory.push_back(nullptr);
    m_bytes.push_back(m_bytes.front());
    return 0;
}

// The engine keeps a record per page of its backing memory in tables of
// 1024 pages each, and a store to a page whose table also holds code it
// translated (the flash's) takes a slow path that costs a third of the
// run: the RAM's backing starts on a table of its own. The engine places
// each backing after the last (in steps of 64 pages), so a placeholder
// mapped for the time of the RAM's mapping fills the table of the
// backings before it (the flash's and its alias's).
int Target::MapRamApart()
{
    uint32_t page = 0;
    if (Uc::ctl_get_page_size(m_uc, &page) != UC_ERR_OK || page == 0 || (page & (page - 1)) != 0)
        return MapRegion(m_dev.ramAddr, m_dev.ramSize, MemKind::Ram);
    const uint64_t table = uint64_t(page) * 1024, step = uint64_t(page) * 64;
    uint64_t used = 0;
    for (const Region &r : m_regions)
        used += (uint64_t(r.size) + step - 1) / step * step;
    const uint64_t filler = (table - used % table) % table;
    // Any free guest range will do: it is gone before the firmware runs.
    uint32_t fillerAddr = 0;
    for (uint64_t a : {0x60000000ull, 0xA0000000ull, 0x40000000ull, 0xC0000000ull}) {
        const bool clear = a + filler <= m_dev.ramAddr || a >= uint64_t(m_dev.ramAddr) + m_dev.ramSize;
        if (filler && clear && Uc::mem_map(m_uc, a, filler, UC_PROT_NONE) == UC_ERR_OK) {
            fillerAddr = uint32_t(a);
            break;
        }
    }
    const int rc = MapRegion(m_dev.ramAddr, m_dev.ramSize, MemKind::Ram);
    if (fillerAddr)
        Uc::mem_unmap(m_uc, fillerAddr, filler);
    return rc;
}

int Target::MapRegion(uint32_t addr, uint32_t size, MemKind kind)
{
    // Our own buffers, so erased flash reads as 0xFF from the start.
    std::unique_ptr<uint8_t[]> mem(new uint8_t[size]);
    memset(mem.get(), kind == MemKind::Flash ? 0xFF : 0, size);
    // Peripherals never hold code (Cortex-M: an execute-never region).
    uint32_t perms = kind == MemKind::Flash ? (UC_PROT_READ | UC_PROT_EXEC)
                     : kind == MemKind::Periph ? (UC_PROT_READ | UC_PROT_WRITE)
                                               : UC_PROT_ALL;
    if (Uc::mem_map_ptr(m_uc, addr, size, perms, mem.get()) != UC_ERR_OK)
        return -1;
    m_regions.push_back({addr, size, kind});
    m_bytes.push_back(mem.get());
    m_memory.push_back(std::move(mem));
    return 0;
}

// The interrupt registers' page; on Cortex-M the rest of the private
// peripheral bus is plain memory around it (the ITM ports among it).
int Target::MapInterrupts()
{
    m_irq = Interrupts::Create(m_uc, m_dev, m_core);
    m_irq->SetStopHook(this);
    const uint32_t page = m_irq->PageAddr(), size = m_irq->PageSize();
    if (m_core.arch == Arch::Arm
        && (MapRegion(kPpbAddr, page - kPpbAddr, MemKind::Periph) != 0
            || MapRegion(page + size, kPpbAddr + kPpbSize - (page + size), MemKind::Periph) != 0))
        return -1;
    if (m_irq->Map() != 0)
        return -1;
    m_regions.push_back({page, size, MemKind::Periph});
    m_memory.push_back(nullptr);
    m_bytes.push_back(nullptr);
    return 0;
}

int Target::Reset()
{
    if (Uc::context_restore(m_uc, static_cast<uc_context *>(m_resetContext)) != UC_ERR_OK)
        return -1;
    m_hookStopped = false;
    m_haltMessage.clear();
    m_lastStep = StepRecord();
    m_trappedStore.pending = false;
    m_irq->Reset();
    if (m_core.arch == Arch::Riscv)
        return WriteReg(VEXLO_RV_PC, m_dev.flashAddr);
    uint32_t vectors[2] = {0, 0};
    if (Read(m_dev.flashAddr, sizeof vectors, vectors) != sizeof vectors)
        return -1;
    // The stack pointer's low two bits read as zero on Cortex-M.
    uint32_t sp = vectors[0] & ~3u;
    // LR resets to all ones on Cortex-M (as on QEMU): no caller's return address.
    uint32_t lr = 0xFFFFFFFFu;
    if (Uc::reg_write(m_uc, UC_ARM_REG_MSP, &sp) != UC_ERR_OK
        || Uc::reg_write(m_uc, UC_ARM_REG_SP, &sp) != UC_ERR_OK
        || Uc::reg_write(m_uc, UC_ARM_REG_LR, &lr) != UC_ERR_OK)
        return -1;
    return WriteReg(VEXLO_ARM_PC, vectors[1] & ~1u);
}

// The run goes in chunks that end where a timer raises its interrupt, so
// that it is taken at its cycle; between chunks the due interrupts are
// delivered. Time advances by the instructions executed.
StopReason Target::Run(uint64_t maxInsts, uint64_t *executed)
{
    uint64_t total = 0;
    StopReason r = StopReason::SliceDone;
    int idle = 0;
    while (total < maxInsts) {
        const int entered = m_irq->Deliver();
        if (entered < 0) {
            m_haltMessage = m_irq->HaltMessage();
            r = StopReason::Fault;
            break;
        }
        uint64_t chunk = std::min(maxInsts - total, m_irq->CyclesToNextEvent());
        if (m_irq->PendingMasked())
            chunk = std::min(chunk, Interrupts::kMaskedRecheckCycles);
        uint64_t n = 0;
        r = RunFrom(std::max<uint64_t>(chunk, 1), &n);
        total += n;
        m_irq->Advance(n);
        if (r == StopReason::ExceptionReturn || r == StopReason::Exception) {
            const uint32_t pc = Pc();
            if (TakeException(r) != 0) {
                r = StopReason::Fault;
                break;
            }
            if (r == StopReason::Exception && m_haltOnRaise) {
                r = StopReason::Raised;
                break;
            }
            idle = n ? 0 : idle + 1;
            if (idle > kMaxIdleExceptions) {
                char text[160];
                snprintf(text, sizeof text, "Exceptions repeat at PC 0x%08X without an instruction executed: the core halted", pc);
                m_haltMessage = text;
                r = StopReason::Fault;
                break;
            }
            r = StopReason::SliceDone;
        } else if (r != StopReason::SliceDone) {
            break;
        }
    }
    *executed = total;
    return r;
}

// A step takes an exception that waits and that the core can take, instead
// of the instruction; else it executes the instruction and takes the
// exception the instruction raises (or tail-chains at its exception
// return). An entry ends the step at the handler's first instruction, as
// gdb's stepi shows it on QEMU; an exception the instruction makes pending
// (a register write, a timer tick) is taken by the next step.
StopReason Target::Step(uint64_t *executed, bool takePending)
{
    *executed = 0;
    m_lastStep = StepRecord();
    EntryRecord entry;
    (void)m_irq->TakeFirstEntry(&entry);   // forgets the entries of earlier runs
    const int delivered = takePending ? m_irq->Deliver() : 0;
    StopReason r = StopReason::SliceDone;
    if (delivered == 0)
        r = StepInstruction(executed);
    if (delivered < 0) {
        m_haltMessage = m_irq->HaltMessage();
        r = StopReason::Fault;
    }
    m_lastStep.enteredException = m_irq->TakeFirstEntry(&entry);
    m_lastStep.returnAddr = entry.returnAddr;
    m_lastStep.returnSp = entry.returnSp;
    // A breakpoint at the next instruction is not a halt reason of a step.
    return r == StopReason::Breakpoint ? StopReason::SliceDone : r;
}

// The engine's count of one does not stop inside an IT block, so a step also
// sets an exit right behind the instruction: the run ends there, or on the
// first instruction after a branch elsewhere (never inside an IT block).
StopReason Target::StepInstruction(uint64_t *executed)
{
    const uint32_t pc = Pc();
    uint32_t word = 0;
    m_lastStep.returnedFromException = m_core.arch == Arch::Riscv && Read(pc, 4, &word) == 4 && word == kRvMret;
    uint16_t parcel = 0;
    const uint32_t next = pc + (Read(pc, 2, &parcel) == 2 ? Isa::InstLength(m_core.arch, parcel) : 2);
    std::vector<uint32_t> exits = m_breakAddrs;
    std::vector<uint32_t> changed;
    // An exit at the PC would end the run before the instruction executes.
    auto at = std::lower_bound(exits.begin(), exits.end(), pc);
    if (at != exits.end() && *at == pc) {
        exits.erase(at);
        changed.push_back(pc);
    }
    const bool exitBehind = !IsBreakAddr(next);
    if (exitBehind) {
        exits.insert(std::lower_bound(exits.begin(), exits.end(), next), next);
        changed.push_back(next);
    }
    ApplyExits(exits, changed);
    m_suppressWatch = true;
    StopReason r = RunFrom(1, executed);
    m_suppressWatch = false;
    ApplyExits(changed);
    // The block translated from the PC ends at that exit: kept, code that
    // was stepped through would run afterwards as blocks of one instruction
    // each, at a fraction of the speed.
    if (exitBehind)
        Uc::ctl_remove_cache(m_uc, pc, next);
    m_irq->Advance(*executed);
    if (r == StopReason::ExceptionReturn)
        m_lastStep.returnedFromException = true;
    m_lastStep.synchronous = r == StopReason::Exception;
    if (r == StopReason::ExceptionReturn || r == StopReason::Exception)
        r = TakeException(r) == 0 ? StopReason::SliceDone : StopReason::Fault;
    return r;
}

StopReason Target::RunFrom(uint64_t maxInsts, uint64_t *executed)
{
    m_hookStopped = false;
    m_runInsts = 0;
    m_passLeft = maxInsts + 1;
    m_blockStart = m_blockEnd = 0;
    m_blockFeatures = 0;
    m_blockChecks = m_trace ? kTraceCheck : 0;
    m_instChecks = m_irq->InstChecks();
    UpdateAlignmentHook();
    uint64_t begin = Pc();
    if (m_core.arch == Arch::Arm)
        begin |= 1;     // stay in Thumb state
    uc_err e = Uc::emu_start(m_uc, begin, 0, 0, 0);
    RestoreTrappedStore();
    // Blocks have no branches inside, so the instructions from the PC to the
    // end of the block entered last are the ones that did not run.
    const uint32_t pc = Pc();
    if (pc >= m_blockStart && pc < m_blockEnd)
        m_runInsts -= std::min<uint64_t>(m_runInsts, CountInsts(pc, m_blockEnd - pc));
    *executed = m_runInsts;
    if (m_trace)
        m_trace->EndRun(pc);
    if (m_hookStopped)
        return m_hookStop;
    if (e != UC_ERR_OK)
        return ClassifyError(e);
    return IsBreakAddr(pc) ? StopReason::Breakpoint : StopReason::SliceDone;
}

const uint8_t *Target::Bytes(uint32_t addr, uint32_t size) const
{
    for (size_t i = 0; i < m_regions.size(); i++) {
        const Region &r = m_regions[i];
        if (addr - r.addr < r.size && size <= r.size - (addr - r.addr))
            return m_bytes[i] ? m_bytes[i] + (addr - r.addr) : nullptr;   // device registers: none of ours
    }
    return nullptr;
}

uint32_t Target::CountInsts(uint32_t addr, uint32_t size) const
{
    // This runs on every block entered outside flash: straight from the
    // memory buffer when the range lies in one region, the length from one byte.
    const uint8_t *mem = Bytes(addr, size);
    uint32_t n = 0;
    uint32_t off = 0;
    if (!mem) {
        for (uint16_t parcel = 0; off < size && Read(addr + off, 2, &parcel) == 2; n++)
            off += Isa::InstLength(m_core.arch, parcel);
        return off < size ? n + 1 : n;
    }
    if (m_core.arch == Arch::Arm) {
        for (; off < size; n++)
            off += mem[off + 1] >= 0xE8 ? 4 : 2;     // first halfword 0b11101..., 0b1111...: 32 bits
    } else {
        for (; off < size; n++)
            off += (mem[off] & 3) == 3 ? 4 : 2;
    }
    return n;
}

uint32_t Target::BlockInsts(uint32_t start, uint32_t end, uint32_t *features)
{
    BlockCount &c = m_blockCounts[(start >> 1) & (kBlockCountSlots - 1)];
    if (c.start == start && c.end == end) {
        *features = c.features;
        return c.insts;
    }
    const uint32_t n = CountInsts(start, end - start);
    const uint8_t *mem = Bytes(start, end - start);
    *features = mem ? Isa::BlockFeatures(m_core.arch, mem, end - start) : 0;
    if (start - m_dev.flashAddr < m_dev.flashSize && end - m_dev.flashAddr <= m_dev.flashSize)
        c = {start, end, n, *features};
    return n;
}

inline uint32_t Target::BlockChecks() const
{
    return (m_blockFeatures & m_instChecks) | (m_trace && m_trace->CondBlock() ? kTraceCheck : 0);
}

void Target::OnBlock(uc_struct *, uint64_t addr, uint32_t size, void *self)
{
    Target *t = static_cast<Target *>(self);
    t->m_blockStart = uint32_t(addr);
    t->m_blockEnd = uint32_t(addr + size);
    t->m_runInsts += t->BlockInsts(t->m_blockStart, t->m_blockEnd, &t->m_blockFeatures);
    if (t->m_trace)
        t->m_trace->OnBlock(t->m_blockStart, t->m_blockEnd);
    t->m_blockChecks = t->BlockChecks();
}

// An instruction of a checked kind is about to run: true when it raises an
// exception instead (the run stops before it). Lazy FP preservation may
// change what is checked.
bool Target::CheckInst(uint32_t addr)
{
    uint8_t bytes[4] = {};
    if (Read(addr, 4, bytes) >= 2 && m_irq->CheckInst(addr, bytes, &m_sync)) {
        StopFor(m_sync);
        return true;
    }
    m_instChecks = m_irq->InstChecks();
    m_blockChecks = BlockChecks();
    return false;
}

// Stops before the instruction past the run's limit, as the engine's own
// count does; an instruction it stops before has not run.
void Target::OnInst(uc_struct *uc, uint64_t addr, uint32_t, void *self)
{
    // Runs on every instruction: the usual case tests and falls through.
    Target *t = static_cast<Target *>(self);
    t->m_lastInstPc = uint32_t(addr);
    if (--t->m_passLeft == 0 || t->m_blockChecks) [[unlikely]]
        t->OnInstRare(uc, uint32_t(addr));
}

void Target::OnInstRare(uc_struct *uc, uint32_t addr)
{
    if (m_passLeft == 0) {
        Uc::emu_stop(uc);
        return;
    }
    // Only blocks with an instruction of a checked kind pay for the check.
    if ((m_blockChecks & ~kTraceCheck) && CheckInst(addr))
        return;
    if (m_blockChecks & kTraceCheck)
        m_trace->OnInst(addr);
}

void Target::OnMemAccess(uc_struct *uc, int type, uint64_t addr, int size, int64_t value,
                         void *self)
{
    Target *t = static_cast<Target *>(self);
    if (t->m_suppressWatch || !t->m_watchSink || t->m_hookStopped)
        return;
    const bool write = type == UC_MEM_WRITE;
    uint64_t v = uint64_t(value);
    if (!write) {
        // A read hook runs before the load: the value is still in memory.
        v = 0;
        if (size > 0 && size <= 8)
            (void)t->Read(uint32_t(addr), uint32_t(size), &v);
    }
    if (!t->m_watchSink->OnWatchedAccess(write, uint32_t(addr), size, v))
        return;
    // The PC stays on the accessing instruction (a store has reached memory,
    // a load has not); resuming executes it again with watch hits suppressed.
    t->m_hookStop = StopReason::DataEvent;
    t->m_hookStopped = true;
    Uc::emu_stop(uc);
}

uint32_t Target::Pc() const
{
    uint32_t pc = 0;
    Uc::reg_read(m_uc, m_core.arch == Arch::Arm ? int(UC_ARM_REG_PC) : int(UC_RISCV_REG_PC), &pc);
    return pc;
}

int Target::NumRegs() const
{
    if (m_core.arch == Arch::Riscv)
        return VEXLO_RV_NUM_REGS;
    return m_core.hasFpu ? VEXLO_ARM_NUM_REGS : VEXLO_ARM_S0;
}

// Unicorn register id of a probe register index, -1 when none.
int Target::UcReg(uint32_t index) const
{
    if (m_core.arch == Arch::Riscv && index >= VEXLO_RV_MSTATUS && index < VEXLO_RV_CSR_END) {
        static const int kCsr[] = {UC_RISCV_REG_MSTATUS, UC_RISCV_REG_MISA,  UC_RISCV_REG_MIE,   UC_RISCV_REG_MTVEC,
                                   UC_RISCV_REG_MSCRATCH, UC_RISCV_REG_MEPC, UC_RISCV_REG_MCAUSE, UC_RISCV_REG_MTVAL,
                                   UC_RISCV_REG_MIP,     UC_RISCV_REG_MHARTID};
        static_assert(sizeof kCsr / sizeof kCsr[0] == VEXLO_RV_CSR_END - VEXLO_RV_MSTATUS);
        return kCsr[index - VEXLO_RV_MSTATUS];
    }
    if (index >= uint32_t(NumRegs()))
        return -1;
    if (m_core.arch == Arch::Riscv)
        return index == VEXLO_RV_PC ? UC_RISCV_REG_PC : int(UC_RISCV_REG_X0 + index);
    static const int kArm[] = {
        UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R4,
        UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7, UC_ARM_REG_R8, UC_ARM_REG_R9,
        UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
        UC_ARM_REG_PC, UC_ARM_REG_XPSR, UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK,
        UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL, UC_ARM_REG_FPSCR};
    if (index < sizeof kArm / sizeof kArm[0])
        return kArm[index];
    return int(UC_ARM_REG_S0 + (index - VEXLO_ARM_S0));
}

// The stack pointers, masks and CONTROL of Cortex-M are read as the debugger
// sees them: privileged, whatever the core runs as.
bool Target::IsSpecial(uint32_t index) const
{
    return m_core.arch == Arch::Arm && index >= VEXLO_ARM_MSP && index <= VEXLO_ARM_CONTROL;
}

int Target::ReadReg(uint32_t index, uint64_t *value) const
{
    int id = UcReg(index);
    uint32_t v = 0;
    if (id < 0)
        return -3;
    if (IsSpecial(index) ? m_irq->ReadSpecial(id, &v) != 0 : Uc::reg_read(m_uc, id, &v) != UC_ERR_OK)
        return -3;
    *value = v;
    return 0;
}

int Target::WriteReg(uint32_t index, uint64_t value)
{
    int id = UcReg(index);
    // x0 is wired to zero; the engine would keep a written value.
    if (m_core.arch == Arch::Riscv && index == VEXLO_RV_X0)
        return 0;
    uint32_t v = uint32_t(value);
    // The engine takes the Thumb state from bit 0 of a PC written: always set.
    if (m_core.arch == Arch::Arm && index == VEXLO_ARM_PC)
        v |= 1u;
    if (id < 0)
        return -3;
    if (IsSpecial(index) ? m_irq->WriteSpecial(id, v) != 0 : Uc::reg_write(m_uc, id, &v) != UC_ERR_OK)
        return -3;
    return 0;
}

MemKind Target::KindAt(uint32_t addr) const
{
    for (const Region &r : m_regions)
        if (addr - r.addr < r.size)
            return r.kind;
    return MemKind::None;
}

bool Target::Overlaps(MemKind kind, uint32_t addr, uint32_t n) const
{
    const uint64_t end = uint64_t(addr) + n;
    for (const Region &r : m_regions)
        if (r.kind == kind && addr < uint64_t(r.addr) + r.size && end > r.addr)
            return true;
    return false;
}

uint64_t Target::MappedSpan(uint32_t addr) const
{
    uint64_t span = 0;
    uint64_t a = addr;
    // Regions may adjoin, so follow them while they continue.
    for (bool found = true; found && a <= 0xFFFFFFFFu;) {
        found = false;
        for (const Region &r : m_regions) {
            if (a >= r.addr && a - r.addr < r.size) {
                uint64_t end = uint64_t(r.addr) + r.size;
                span += end - a;
                a = end;
                found = true;
            }
        }
    }
    return span;
}

uint32_t Target::Read(uint32_t addr, uint32_t n, void *data) const
{
    uint32_t len = uint32_t(std::min<uint64_t>(n, MappedSpan(addr)));
    m_irq->SetDebugAccess(true);
    const bool ok = !len || Uc::mem_read(m_uc, addr, data, len) == UC_ERR_OK;
    m_irq->SetDebugAccess(false);
    return ok ? len : 0;
}

uint32_t Target::Write(uint32_t addr, uint32_t n, const void *data)
{
    uint32_t len = uint32_t(std::min<uint64_t>(n, MappedSpan(addr)));
    if (!len || Uc::mem_write(m_uc, addr, data, len) != UC_ERR_OK)
        return 0;
    // Code translated from the old bytes must not run again, nor its counts stay.
    Uc::ctl_remove_cache(m_uc, addr, uint64_t(addr) + len);
    if (Overlaps(MemKind::Flash, addr, len))
        std::fill_n(m_blockCounts.get(), kBlockCountSlots, BlockCount());
    return len;
}

void Target::SetBreakAddrs(const std::vector<uint32_t> &addrs)
{
    std::vector<uint32_t> sorted = addrs;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<uint32_t> changed;
    std::set_symmetric_difference(sorted.begin(), sorted.end(), m_breakAddrs.begin(),
                                  m_breakAddrs.end(), std::back_inserter(changed));
    m_breakAddrs = std::move(sorted);
    ApplyExits(changed);
}

bool Target::IsBreakAddr(uint32_t addr) const
{
    return std::binary_search(m_breakAddrs.begin(), m_breakAddrs.end(), addr);
}

void Target::ApplyExits(const std::vector<uint32_t> &changed)
{
    ApplyExits(m_breakAddrs, changed);
}

// Exits are checked when code is translated, so translations of the
// changed addresses are dropped.
void Target::ApplyExits(const std::vector<uint32_t> &exits, const std::vector<uint32_t> &changed)
{
    std::vector<uint64_t> wide(exits.begin(), exits.end());
    Uc::ctl_set_exits(m_uc, wide.data(), wide.size());
    for (uint32_t a : changed)
        Uc::ctl_remove_cache(m_uc, a, uint64_t(a) + 1);
}

void Target::SetWatchRanges(const std::vector<std::pair<uint32_t, uint32_t>> &ranges,
                            WatchSink *sink)
{
    for (size_t h : m_watchHooks)
        Uc::hook_del(m_uc, h);
    m_watchHooks.clear();
    m_watchSink = sink;
    for (const auto &r : ranges) {
        uc_hook h;
        if (Uc::hook_add(m_uc, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                        reinterpret_cast<void *>(&Target::OnMemAccess), this, r.first, r.second)
            == UC_ERR_OK)
            m_watchHooks.push_back(h);
    }
}

void Target::SetItmCapture(ItmSink *sink)
{
    if (m_itmSink && !sink) {
        Uc::hook_del(m_uc, m_itmHook);
        m_itmHook = 0;
    } else if (!m_itmSink && sink) {
        uc_hook h;
        if (m_core.arch != Arch::Arm
            || Uc::hook_add(m_uc, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                           reinterpret_cast<void *>(&Target::OnItmAccess), this, kItmPorts, kItmPortsEnd)
                   != UC_ERR_OK)
            return;
        m_itmHook = h;
    }
    m_itmSink = sink;
    // A port reads as ready (non-zero) whenever the firmware looks.
    const uint32_t ready = 1;
    for (uint32_t a = kItmPorts; sink && a < kItmPortsEnd; a += 4)
        (void)Write(a, 4, &ready);
}

void Target::OnItmAccess(uc_struct *, int type, uint64_t addr, int size, int64_t value, void *self)
{
    Target *t = static_cast<Target *>(self);
    if (!t->m_itmSink)
        return;
    const uint32_t port = uint32_t(addr - kItmPorts) / 4;
    if (type == UC_MEM_WRITE) {
        t->m_itmSink->OnStimulus(port, uint64_t(value), size);
        return;
    }
    // Called before the load: the port's FIFO is never full.
    if (uint8_t *p = const_cast<uint8_t *>(t->Bytes(kItmPorts + 4 * port, 4))) {
        const uint32_t ready = 1;
        memcpy(p, &ready, 4);
    }
}

} // namespace Vexlo
