// The simulated cores' exceptions and interrupts: the interface the target drives.
#pragma once

#include "platform/vexlo/VexloDevices_p.h"
#include "platform/vexlo/VexloIsa_p.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

struct uc_struct;

namespace Vexlo {

// An exception an instruction raised, as the target saw it; each core turns
// it into its own (a Cortex-M fault or SVCall, an RV32 trap).
struct SyncEvent {
    enum Kind {
        Call,           // svc, ecall
        Breakpoint,     // an RV32 ebreak that is no debugger breakpoint
        Undefined,      // an undefined (illegal) instruction
        InvalidState,   // Cortex-M: execution with EPSR.T clear
        NoCoprocessor,  // Cortex-M: a coprocessor instruction, or FP while the FPU is off
        DivideByZero,   // Cortex-M: SDIV or UDIV by zero while CCR.DIV_0_TRP is set
        Misaligned,     // a data access not aligned to its size, where the core traps it
        DataAccess,     // a load or store that found no memory (or read-only memory)
        Fetch,          // an instruction fetch that found no executable memory
    };
    Kind kind = Undefined;
    uint32_t pc = 0;      // the instruction; for Call the one after it (the return address)
    uint32_t addr = 0;    // the data address (DataAccess, Misaligned) or the fetch address (Fetch)
    bool write = false;   // DataAccess, Misaligned: a store
    bool amo = false;     // RV32: an atomic memory operation
    uint32_t insn = 0;    // Undefined: the instruction's bits where known
};

// A fault the firmware took (its handler runs), or a lockup that halted the
// target: what the debugger tells the user.
struct FaultNotice {
    std::string text;     // "BusFault (precise data bus error) at 0x30000000, PC 0x08000124"
    uint32_t pc = 0, addr = 0;
    bool addrValid = false;
    bool lockup = false;
};

// How the last exception entry left the interrupted code: where and with
// which stack pointer it resumes when the handler returns.
struct EntryRecord {
    uint32_t returnAddr = 0, returnSp = 0;
};

// Ends the run in progress before its next instruction. Thread: the run's.
class RunStopHook {
public:
    virtual ~RunStopHook() = default;
    virtual void StopBeforeNextInstruction() = 0;
};

// Owned by the Target; thread: any, under the library lock. The core's own
// register page (the Cortex-M system control space, the RV32 core-local
// interruptor) is mapped here: the firmware's and the debugger's accesses
// reach ReadWord/WriteWord. Time is the virtual cycle clock, one cycle per
// instruction.
class Interrupts {
public:
    // Cycles between checks while an interrupt waits behind a mask that the
    // firmware lifts without any register write the simulation sees.
    static constexpr uint64_t kMaskedRecheckCycles = 1000;
    // Notices kept until the debugger reads them; later ones are counted.
    static constexpr size_t kMaxNotices = 16;
    // Instruction features a core may want to see before they execute
    // (InstChecks); the target finds them in the blocks it counts.
    static constexpr uint32_t kCheckFp = Isa::kFeatureCoproc;   // floating-point and coprocessor instructions
    static constexpr uint32_t kCheckDiv = Isa::kFeatureDiv;     // SDIV, UDIV

    static std::unique_ptr<Interrupts> Create(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core);
    virtual ~Interrupts() = default;

    virtual uint32_t PageAddr() const = 0;
    virtual uint32_t PageSize() const = 0;
    // Maps the page. 0 ok, -1 failure.
    int Map();
    // Registers, timers and exception state to their reset state.
    virtual void Reset();

    // Time passes: the timers count.
    virtual void Advance(uint64_t cycles) = 0;
    // Cycles until a timer raises an interrupt; UINT64_MAX when none will.
    virtual uint64_t CyclesToNextEvent() const = 0;
    // An interrupt waits that the core cannot take now.
    virtual bool PendingMasked() = 0;
    // Moves the core into the handler of the most urgent exception it can
    // take now. 1 entered, 0 nothing to take, -1 the core locked up (the
    // target halts; HaltMessage says why).
    virtual int Deliver() = 0;
    // The instruction raised e: the core enters its handler. 0 entered, -1
    // it cannot be taken (lockup; the target halts).
    virtual int Raise(const SyncEvent &e) = 0;
    // Cortex-M: the core branched to an EXC_RETURN value in handler mode;
    // returns from the exception (or tail-chains into a pending one). 0 ok,
    // -1 lockup.
    virtual int ExceptionReturn(uint32_t) { return -1; }
    // Features (kCheck*) whose instructions go to CheckInst before they execute.
    virtual uint32_t InstChecks() const { return 0; }
    // The instruction at pc (bytes: its first four) is about to execute and
    // has a checked feature: true when it raises *e instead.
    virtual bool CheckInst(uint32_t, const uint8_t *, SyncEvent *) { return false; }
    // Data accesses are checked for alignment (Misaligned) while this holds.
    virtual bool AlignmentChecked() const { return false; }
    // A special register (the engine's register id) as the debugger and the
    // core's own exception logic see it: privileged, whatever the core runs
    // as. 0 ok, -1 no such register.
    virtual int ReadSpecial(int ucReg, uint32_t *value);
    virtual int WriteSpecial(int ucReg, uint32_t value);

    // Accesses of the debugger (not the firmware) have no side effects.
    void SetDebugAccess(bool on) { m_debugAccess = on; }
    // Why the core locked up (after -1 from Deliver, Raise or ExceptionReturn).
    const std::string &HaltMessage() const { return m_haltMessage; }
    // The oldest notice not yet taken: false when none.
    bool TakeNotice(FaultNotice *n);
    // A write to the page may make an exception pending or change what the
    // core checks: the run stops before the next instruction (a stop inside
    // the write would repeat the store), through the hook.
    void SetStopHook(RunStopHook *hook) { m_stopHook = hook; }
    // The first exception entry since the last call: false when none.
    bool TakeFirstEntry(EntryRecord *r);

protected:
    Interrupts(uc_struct *uc, const DeviceDesc &dev, const CoreDesc &core) : m_uc(uc), m_dev(dev), m_core(core) {}
    virtual uint32_t ReadWord(uint32_t offset) = 0;
    virtual void WriteWord(uint32_t offset, uint32_t value) = 0;
    // The word a narrow write merges into: bits that act only where written
    // (set and clear bits) read as 0 here.
    virtual uint32_t MergeBase(uint32_t offset) { return ReadWord(offset); }
    void AddNotice(FaultNotice n);
    void NoteEntry(uint32_t returnAddr, uint32_t returnSp);
    int Lockup(std::string why, uint32_t pc);
    uint32_t Reg(int id) const;
    void SetReg(int id, uint32_t v);

    uc_struct *m_uc;
    const DeviceDesc &m_dev;
    const CoreDesc &m_core;
    uint64_t m_cycles = 0;            // since reset
    bool m_debugAccess = false;
    RunStopHook *m_stopHook = nullptr;

private:
    static uint64_t OnRead(uc_struct *uc, uint64_t offset, unsigned size, void *self);
    static void OnWrite(uc_struct *uc, uint64_t offset, unsigned size, uint64_t value, void *self);

    std::string m_haltMessage;
    std::deque<FaultNotice> m_notices;
    uint32_t m_droppedNotices = 0;
    bool m_entered = false;
    EntryRecord m_firstEntry;
};

} // namespace Vexlo
