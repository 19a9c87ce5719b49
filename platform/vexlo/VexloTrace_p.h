// Simple instruction trace and per-instruction statistics of the simulated probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace Vexlo {

class Target;

// Records, while started, the instructions a target executes: a trace of
// PCs in the order of execution (oldest first, drained by Read) and, per
// instruction, how often it was fetched and how often its condition failed.
// The target calls OnBlock at the start of every block it executes and
// OnInst before every instruction of a block holding IT-conditional
// instructions that passes its condition (the engine calls nothing for one
// that fails); the end of each run folds the block log into the trace and
// the counters. So the cost while recording is one call per block, and
// nothing at all while stopped. Thread: any, under the library lock (the
// hooks run on the run thread, which holds it). Owner: the session.
class InstTrace {
public:
    InstTrace() = default;
    InstTrace(const InstTrace &) = delete;
    InstTrace &operator=(const InstTrace &) = delete;

    // Discards what was recorded and records from now on; the target must
    // stay until Reset. Stop ends recording and keeps the data readable.
    void Start(const Target &target);
    void Stop();
    // Forgets the target and all data (disconnect).
    void Reset();
    bool Recording() const { return m_recording; }
    bool Started() const { return m_target != nullptr; }

    // Hooks of the target's run.
    void OnBlock(uint32_t start, uint32_t end);
    bool CondBlock() const { return m_condBlock; }
    void OnInst(uint32_t addr);
    // A run stopped with the PC at pc: the block it stopped in ran up to pc.
    void EndRun(uint32_t pc);
    // The next instruction does not follow the last one (reset, PC written).
    void Discontinuity() { m_pendingBranch = nullptr; }

    // Up to n PCs, oldest first, removed from the trace; a marker stands
    // where older instructions were lost. The number written.
    uint32_t Read(uint32_t *pcs, uint32_t n);
    // Items for the halfword slots from start: numItems = 2n + 2 counters
    // (n fetch counters, the total fetch count, n not-taken counters, the
    // total not-taken count). The number of items written, -1 for fewer
    // than 2 items.
    int GetStats(uint64_t *items, uint32_t start, uint32_t numItems) const;
    uint64_t TotalInsts() const { return m_totalInsts; }

private:
    struct Block {
        uint32_t start, end;
    };
    // An instruction with a condition: a branch of its own (not-taken
    // counted when the next block starts behind it) or one made
    // conditional by an IT block (not-taken = fetched - passed).
    struct CondInst {
        bool it = false;
        uint64_t fetches = 0, passes = 0, notTaken = 0;
        uint64_t NotTaken() const { return it ? (fetches > passes ? fetches - passes : 0) : notTaken; }
    };
    // A distinct block: its executions and what its instructions need.
    struct Entry {
        uint32_t start = 0, end = 0, insts = 0;
        uint64_t count = 0;
        CondInst *branch = nullptr;        // its last instruction, when a conditional branch
        std::vector<CondInst *> conds;     // its IT-conditional instructions
    };
    struct Region {
        uint32_t addr, size, infoOffset;
    };

    uint32_t InstLen(uint32_t addr) const;
    uint8_t *Info(uint32_t addr);
    void Learn(uint32_t start, uint32_t end, uint8_t *info);
    Entry &Lookup(uint32_t start, uint32_t end);
    Entry MakeEntry(uint32_t start, uint32_t end);
    void Fold();
    void Append(const Block &b);

    const Target *m_target = nullptr;
    bool m_recording = false;
    bool m_itAware = false;                 // Thumb: IT blocks exist

    // Blocks of the current run, folded at its end.
    std::vector<Block> m_log;

    // The trace: a ring of blocks, expanded into PCs when read.
    std::vector<Block> m_ring;
    size_t m_head = 0, m_count = 0;
    uint32_t m_frontNext = 0;               // next PC of the oldest block when m_frontPartial
    bool m_frontPartial = false;
    bool m_lost = false;

    // Statistics.
    std::deque<Entry> m_entries;
    std::vector<uint32_t> m_slots;          // open addressing: entry index + 1, 0 free
    std::unordered_map<uint32_t, CondInst> m_cond;
    uint64_t m_totalInsts = 0;
    CondInst *m_pendingBranch = nullptr;    // the last block ended in this branch
    uint32_t m_pendingFallThrough = 0;

    // Per halfword of flash and RAM: block start seen, block holds
    // IT-conditional instructions, IT-conditional instruction.
    std::vector<Region> m_regions;
    std::vector<uint8_t> m_info;
    bool m_condBlock = false;
    uint32_t m_lastHookAddr = 0;
    bool m_lastWasPass = false;
};

} // namespace Vexlo
