// Code breakpoints and data events of the simulated probe.
#pragma once

#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloTarget_p.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexlo {

// Keeps the probe's code breakpoints (hardware comparators first, software
// breakpoints as fallback) and data events (address and value comparators),
// and pushes them into the target as exits and watch ranges.
// Thread: any, under the library lock. Owner: the session.
class Breakpoints : public WatchSink {
public:
    // Forgets all breakpoints and events and takes the comparator counts of
    // the core; the soft-breakpoint switch stays as the session set it.
    void Reset(const CoreDesc *core);
    void EnableSoft(bool enable) { m_softEnabled = enable; }

    // Handle, 0 on failure. kind: memory kind at the address.
    int SetBP(uint32_t addr, uint32_t typeWord, MemKind kind);
    int ClearBP(int handle);            // -1 all; 0 ok, -1 unknown handle
    int FindBP(uint32_t addr) const;    // handle, 0 none
    int GetBPInfo(int index, VEXLOARM_BP_INFO *info) const;
    int NumBPs() const { return int(m_bps.size()); }
    void CountHit(uint32_t addr);
    std::vector<uint32_t> BreakAddrs() const;

    int SetEvent(const VEXLOARM_DATA_EVENT &ev, uint32_t *handle);  // 0 ok or VEXLO_EVENT_ERR_*
    int ClearEvent(uint32_t handle);    // 0xFFFFFFFF all; 0 ok, -1 unknown handle
    int GetEventInfo(int index, VEXLOARM_WP_INFO *info) const;
    int NumEvents() const { return int(m_events.size()); }
    std::vector<std::pair<uint32_t, uint32_t>> WatchRanges() const;

    bool OnWatchedAccess(bool write, uint32_t addr, int size, uint64_t value) override;

private:
    struct BP {
        int handle;
        uint32_t addr, type, impFlags, hits;
    };
    struct Event {
        uint32_t handle;
        VEXLOARM_DATA_EVENT rec;
        uint32_t comparators, dataComps, hits;
    };
    static int CheckEvent(const VEXLOARM_DATA_EVENT &ev);
    static bool Matches(const Event &e, bool write, uint32_t addr, int size, uint64_t value);
    uint32_t UsedComparators(bool data) const;

    std::vector<BP> m_bps;
    std::vector<Event> m_events;
    int m_nextBP = 1;
    uint32_t m_nextEvent = 1;
    bool m_softEnabled = false;
    uint32_t m_numHw = 0, m_numAddrComps = 0, m_numDataComps = 0;
};

} // namespace Vexlo
