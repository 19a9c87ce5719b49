// High-speed sampling of the simulated probe: memory ranges read at an interval while the target runs.
#pragma once

#include "platform/vexlo/Vexlo.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vexlo {

class Target;

// Samples a list of memory ranges every interval of simulated time while
// the target runs, into records of a 32-bit time stamp (microseconds of the
// core's clock) followed by the bytes of every range in order; the host
// drains whole records, oldest first. The run loop asks how many
// instructions may run before the next sample is due, so a sample is taken
// at its time exactly. Thread: any, under the library lock. Owner: the session.
class Sampler {
public:
    // 0, or VEXLO_HSS_ERR_*. cycle: the core's clock now (cycles since connect).
    int Start(const Target &target, const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs,
              uint64_t cycle);
    void Stop() { m_active = false; }
    // Forgets the ranges and the records (disconnect).
    void Reset();
    bool Active() const { return m_active; }

    // Instructions that may run before the next sample is due (0: now).
    uint64_t CyclesUntilDue(uint64_t cycle) const { return cycle >= m_due ? 0 : m_due - cycle; }
    // Takes the sample when it is due; a late one is taken once, and the
    // next is due one interval later.
    void SampleIfDue(const Target &target, uint64_t cycle);

    // Whole records up to n bytes; the bytes copied.
    uint32_t Read(uint8_t *data, uint32_t n);
    uint32_t RecordSize() const { return m_recordSize; }

private:
    struct Range {
        uint32_t addr, size;
    };
    std::vector<Range> m_ranges;
    uint32_t m_recordSize = 0;
    uint64_t m_period = 1, m_due = 0, m_clockHz = 1;
    bool m_active = false;
    // The records: a ring of whole records; when full the oldest goes.
    std::vector<uint8_t> m_ring;
    size_t m_slots = 0, m_head = 0, m_count = 0;
};

} // namespace Vexlo
