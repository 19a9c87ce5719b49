// The simulated core and memory of one device on the Unicorn engine.
#pragma once

#include "platform/vexlo/VexloDevices_p.h"
#include "platform/vexlo/VexloInterrupts_p.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct uc_struct;

namespace Vexlo {

// Why an emulation run ended. Append only: tests print the numbers. The
// last two never leave the target: an exception return to complete, and an
// exception an instruction raised, to be taken.
// Raised: the core entered the handler of an exception an instruction
// raised while runs halt on those (SetHaltOnRaise).
enum class StopReason { SliceDone, Breakpoint, DataEvent, Semihosting, SwBreak, Fault, ExceptionReturn, Exception, Raised };

// What the last single step did besides executing an instruction.
struct StepRecord {
    bool enteredException = false;   // a handler was entered: where the interrupted code resumes
    bool synchronous = false;        // for an exception the stepped instruction raised
    bool returnedFromException = false;
    uint32_t returnAddr = 0, returnSp = 0;
};

enum class MemKind { None, Flash, Ram, Periph };

// Decides whether a watched memory access halts the target.
// Called from inside the emulation with the library lock held.
class WatchSink {
public:
    virtual ~WatchSink() = default;
    virtual bool OnWatchedAccess(bool write, uint32_t addr, int size, uint64_t value) = 0;
};

class InstTrace;
class ItmSink;

// Owns the Unicorn engine of the connected device: memory map, registers,
// breakpoints as engine exits and watch ranges as memory hooks (installed
// only while data events exist). Thread: any, always under the library lock.
// Owner: the session, from connect to disconnect.
class Target final : private RunStopHook {
public:
    struct Region {
        uint32_t addr, size;
        MemKind kind;
    };

    // Null when the engine cannot be created; the reason goes to *error.
    static std::unique_ptr<Target> Create(const DeviceDesc &dev, const CoreDesc &core,
                                          const char **error);
    ~Target();

    const DeviceDesc &Device() const { return m_dev; }
    const CoreDesc &Core() const { return m_core; }

    // Core and peripherals to their reset state; Cortex-M loads SP and PC
    // from the vector table at the flash base. 0 ok, -1 failure.
    int Reset();
    // Runs from the PC until a halt reason or until about maxInsts
    // instructions have run, taking the interrupts that become due. *executed
    // gets the exact number of instructions completed; an instruction that
    // halted (a breakpoint instruction, a fault, a watched access) is not
    // among them.
    StopReason Run(uint64_t maxInsts, uint64_t *executed);
    // Exactly one instruction, ignoring a breakpoint at the PC and watch hits;
    // *executed is 1, or 0 when the instruction halted or raised an
    // exception. An exception the core can take first (takePending) is taken
    // instead, and an exception the instruction raises is taken: the step
    // then ends at the handler's first instruction.
    StopReason Step(uint64_t *executed, bool takePending = true);
    const StepRecord &LastStep() const { return m_lastStep; }
    // Runs end (Raised) once the core has entered the handler of an
    // exception an instruction raised, until set otherwise.
    void SetHaltOnRaise(bool on) { m_haltOnRaise = on; }
    // Why the target halted on a Fault stop (a lockup, or an exception the
    // core cannot leave); empty when nothing more is known.
    const std::string &HaltMessage() const { return m_haltMessage; }
    // The oldest fault the firmware took that the debugger has not been told of.
    bool TakeNotice(FaultNotice *n) { return m_irq->TakeNotice(n); }

    uint32_t Pc() const;
    int NumRegs() const;
    int ReadReg(uint32_t index, uint64_t *value) const;   // 0 ok, -3 no such register
    int WriteReg(uint32_t index, uint64_t value);

    const std::vector<Region> &Regions() const { return m_regions; }
    MemKind KindAt(uint32_t addr) const;
    // The target's own bytes of [addr, addr + size) when the range lies in
    // one region, else null; valid while the target lives.
    const uint8_t *Bytes(uint32_t addr, uint32_t size) const;
    // True when some byte of [addr, addr + n) lies in memory of that kind.
    bool Overlaps(MemKind kind, uint32_t addr, uint32_t n) const;
    // Bytes mapped contiguously from addr (0 when addr is unmapped).
    uint64_t MappedSpan(uint32_t addr) const;
    // Copies the readable prefix of the range; the number of bytes copied.
    uint32_t Read(uint32_t addr, uint32_t n, void *data) const;
    // Writes the mapped prefix of the range; the number of bytes written.
    uint32_t Write(uint32_t addr, uint32_t n, const void *data);

    // Addresses where execution halts before the instruction.
    void SetBreakAddrs(const std::vector<uint32_t> &addrs);
    bool IsBreakAddr(uint32_t addr) const;
    // Address ranges [first, second] watched through memory hooks.
    void SetWatchRanges(const std::vector<std::pair<uint32_t, uint32_t>> &ranges, WatchSink *sink);
    // Runs report their blocks and conditional instructions to the trace
    // while it is set; null stops that (and costs nothing then).
    void SetTrace(InstTrace *trace) { m_trace = trace; }
    // Hooks the ITM stimulus ports (Cortex-M) while a sink is set: writes
    // go to the sink, reads find the port ready. Null removes the hooks.
    void SetItmCapture(ItmSink *sink);

private:
    Target(const DeviceDesc &dev, const CoreDesc &core) : m_dev(dev), m_core(core) {}
    // The next instruction hook stops the run (as at the run's limit).
    void StopBeforeNextInstruction() override { m_passLeft = 1; }
    bool CheckInst(uint32_t addr);
    void OnInstRare(uc_struct *uc, uint32_t addr);
    int Init(const char **error);
    int MapRegion(uint32_t addr, uint32_t size, MemKind kind);
    int MapBootAlias();
    int MapRamApart();
    int MapInterrupts();
    int UcReg(uint32_t index) const;
    bool IsSpecial(uint32_t index) const;
    StopReason RunFrom(uint64_t maxInsts, uint64_t *executed);
    StopReason StepInstruction(uint64_t *executed);
    // Instructions in [addr, addr + size), a run of straight-line code.
    uint32_t CountInsts(uint32_t addr, uint32_t size) const;
    // The same for a block the engine enters, remembered for blocks in flash;
    // *features gets its instructions' Isa::kFeature*.
    uint32_t BlockInsts(uint32_t start, uint32_t end, uint32_t *features);
    // What ended a run with an error of the engine; an exception to take
    // goes to m_sync.
    StopReason ClassifyError(int ucErr);
    StopReason ClassifyInvalidInst();
    StopReason ClassifyArmInterrupt(uint32_t intno);
    StopReason ClassifyRiscvTrap(uint32_t cause);
    // Takes the exception a run stopped for (ExceptionReturn, Exception):
    // 0 ok, -1 the core cannot go on (the target halts).
    int TakeException(StopReason r);
    bool IsRiscvSemihosting(uint32_t pc) const;
    // The data address of the RV32 load, store or AMO at pc (from its base register).
    uint32_t RiscvDataAddr(uint32_t pc) const;
    bool IsRiscvAmo(uint32_t pc) const;
    // Hooks the alignment checks while the core wants them.
    void UpdateAlignmentHook();
    void RestoreTrappedStore();
    void StopFor(const SyncEvent &e);
    // Engine exits at the breakpoints, or at the given addresses while a step
    // needs others; translations of the changed addresses are dropped.
    void ApplyExits(const std::vector<uint32_t> &changed);
    void ApplyExits(const std::vector<uint32_t> &exits, const std::vector<uint32_t> &changed);

    static void OnBlock(uc_struct *uc, uint64_t addr, uint32_t size, void *self);
    static void OnInst(uc_struct *uc, uint64_t addr, uint32_t size, void *self);
    static void OnInterrupt(uc_struct *uc, uint32_t intno, void *self);
    static void OnMemAccess(uc_struct *uc, int type, uint64_t addr, int size, int64_t value,
                            void *self);
    static void OnItmAccess(uc_struct *uc, int type, uint64_t addr, int size, int64_t value,
                            void *self);
    static bool OnInvalidMem(uc_struct *uc, int type, uint64_t addr, int size, int64_t value, void *self);
    static void OnAlignAccess(uc_struct *uc, int type, uint64_t addr, int size, int64_t value, void *self);

    const DeviceDesc &m_dev;
    const CoreDesc &m_core;
    uc_struct *m_uc = nullptr;
    void *m_resetContext = nullptr;     // CPU state right after creation
    std::vector<Region> m_regions;
    std::unique_ptr<Interrupts> m_irq;
    std::vector<std::unique_ptr<uint8_t[]>> m_memory;   // the buffers the regions own
    std::vector<uint8_t *> m_bytes;     // each region's bytes (the flash's for its alias); null for device registers
    std::vector<uint32_t> m_breakAddrs;  // sorted
    std::vector<size_t> m_watchHooks;
    WatchSink *m_watchSink = nullptr;
    ItmSink *m_itmSink = nullptr;
    size_t m_itmHook = 0;
    bool m_suppressWatch = false;       // set while stepping off an access
    StopReason m_hookStop = StopReason::SliceDone;
    bool m_hookStopped = false;
    InstTrace *m_trace = nullptr;
    std::string m_haltMessage;
    StepRecord m_lastStep;
    bool m_haltOnRaise = false;

    // The exception a run stopped for, and what the hooks saw of it: the
    // address of the last access that found no memory, the instruction
    // last begun (RV32 reports exceptions with the PC behind it).
    SyncEvent m_sync;
    uint32_t m_badAddr = 0;
    uint32_t m_lastInstPc = 0;
    // Checks of the instructions the core wants before they execute
    // (Interrupts::kCheck*), and the features of the block being run.
    uint32_t m_instChecks = 0, m_blockFeatures = 0;
    // The two together, and kTraceCheck for a block whose IT-conditional
    // instructions the trace counts: what the instruction hook tests on
    // every instruction (the trace's other blocks cost it nothing).
    static constexpr uint32_t kTraceCheck = 1u << 31;
    uint32_t m_blockChecks = 0;
    uint32_t BlockChecks() const;
    // The alignment hook, and the bytes a misaligned store overwrote before
    // the hook could stop it (the engine completes a store it stops in).
    size_t m_alignHook = 0;
    bool m_alignHooked = false;
    struct {
        bool pending = false;
        uint32_t addr = 0, size = 0;
        uint8_t bytes[8] = {};
    } m_trappedStore;

    // Instruction count of the current run, kept by the block hook: every
    // block entered counts whole, and a run that ends inside a block takes
    // back the instructions from the PC to the block's end.
    uint64_t m_runInsts = 0;
    // Instructions that may still pass their condition in this run, plus
    // one, counted down by the instruction hook, which stops the run before
    // the one past the limit.
    uint64_t m_passLeft = 0;
    uint32_t m_blockStart = 0, m_blockEnd = 0;

    // Instruction counts of blocks in flash, by block start (direct-mapped):
    // counting a block's instructions anew on every entry cost a sixth of
    // the run time. Only flash, which nothing but Write changes (the
    // firmware cannot write it), so an entry stays true until Write drops
    // them all.
    struct BlockCount {
        uint32_t start = 1, end = 0, insts = 0;   // start 1: empty (blocks start on even addresses)
        uint32_t features = 0;                    // Isa::kFeature*
    };
    static constexpr size_t kBlockCountSlots = 4096;
    std::unique_ptr<BlockCount[]> m_blockCounts{new BlockCount[kBlockCountSlots]};
};

} // namespace Vexlo
