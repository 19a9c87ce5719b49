// The simulated core and memory of one device on the Unicorn engine.
#pragma once

#include "platform/vexlo/VexloDevices_p.h"
#include "platform/vexlo/VexloInterrupts_p.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct uc_struct;

namespace Vexlo {

// Why an emulation run ended. Append only: tests print the numbers. The
// last two never leave the target: an exception return to complete, and a
// stop at a block boundary to deliver an interrupt.
enum class StopReason { SliceDone, Breakpoint, DataEvent, Semihosting, SwBreak, Fault, ExceptionReturn, InterruptCheck };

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
class Target {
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
    // *executed is 1, or 0 when the instruction halted. No interrupt is taken
    // while stepping (it stays pending), but an exception return completes.
    StopReason Step(uint64_t *executed);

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
    int Init(const char **error);
    int MapRegion(uint32_t addr, uint32_t size, MemKind kind);
    int MapInterrupts();
    int UcReg(uint32_t index) const;
    StopReason RunFrom(uint64_t maxInsts, uint64_t *executed);
    // Instructions in [addr, addr + size), a run of straight-line code.
    uint32_t CountInsts(uint32_t addr, uint32_t size) const;
    // The same for a block the engine enters, remembered for blocks in flash.
    uint32_t BlockInsts(uint32_t start, uint32_t end);
    StopReason ClassifyException() const;
    bool IsRiscvSemihosting(uint32_t pc) const;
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

    const DeviceDesc &m_dev;
    const CoreDesc &m_core;
    uc_struct *m_uc = nullptr;
    void *m_resetContext = nullptr;     // CPU state right after creation
    std::vector<Region> m_regions;
    std::unique_ptr<Interrupts> m_irq;
    std::vector<std::unique_ptr<uint8_t[]>> m_memory;
    std::vector<uint32_t> m_breakAddrs;  // sorted
    std::vector<size_t> m_watchHooks;
    WatchSink *m_watchSink = nullptr;
    ItmSink *m_itmSink = nullptr;
    size_t m_itmHook = 0;
    bool m_suppressWatch = false;       // set while stepping off an access
    StopReason m_hookStop = StopReason::SliceDone;
    bool m_hookStopped = false;
    InstTrace *m_trace = nullptr;

    // Instruction count of the current run, kept by the block hook: every
    // block entered counts whole, and a run that ends inside a block takes
    // back the instructions from the PC to the block's end.
    uint64_t m_runInsts = 0;
    // Instructions that passed their condition in this run, counted by the
    // instruction hook, which stops the run before the one past the limit.
    uint64_t m_passedInsts = 0, m_passLimit = 0;
    uint32_t m_blockStart = 0, m_blockEnd = 0;

    // Instruction counts of blocks in flash, by block start (direct-mapped):
    // counting a block's instructions anew on every entry cost a sixth of
    // the run time. Only flash, which nothing but Write changes (the
    // firmware cannot write it), so an entry stays true until Write drops
    // them all.
    struct BlockCount {
        uint32_t start = 1, end = 0, insts = 0;   // start 1: empty (blocks start on even addresses)
    };
    static constexpr size_t kBlockCountSlots = 4096;
    std::unique_ptr<BlockCount[]> m_blockCounts{new BlockCount[kBlockCountSlots]};
};

} // namespace Vexlo
