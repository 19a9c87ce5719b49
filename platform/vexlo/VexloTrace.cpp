// Simple instruction trace and per-instruction statistics of the simulated probe.
#include "platform/vexlo/VexloTrace_p.h"

#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloIsa_p.h"
#include "platform/vexlo/VexloTarget_p.h"

#include <algorithm>
#include <cstring>

namespace Vexlo {
namespace {

// Blocks the trace holds (16 MB): a few tenths of a second of execution,
// the newest kept when older ones must go.
constexpr size_t kRingBlocks = size_t(1) << 21;
// Blocks logged in one run before it is folded; a run is at most one slice.
constexpr size_t kLogReserve = 1 << 16;

// Bits of the per-halfword information.
constexpr uint8_t kSeen = 1;        // a block starting here was examined
constexpr uint8_t kHasCond = 2;     // that block holds IT-conditional instructions
constexpr uint8_t kCond = 4;        // an IT-conditional instruction starts here

uint64_t Key(uint32_t start, uint32_t end)
{
    return (uint64_t(start) << 32) | end;
}

size_t Hash(uint64_t key)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 20);
}

} // namespace

void InstTrace::Start(const Target &target)
{
    // Must come first: Reset nulls the target and flags set below and empties the tables that are
    // sized here.
    Reset();
    m_target = &target;
    m_recording = true;
    m_itAware = target.Core().arch == Arch::Arm;
    m_ring.resize(kRingBlocks);
    m_log.reserve(kLogReserve);
    // The size must stay a power of two, because Lookup turns a hash into an index by masking with
    // size - 1.
    m_slots.assign(1024, 0);
    if (m_itAware) {
        uint32_t offset = 0;
        for (const Target::Region &r : target.Regions()) {
            if (r.kind == MemKind::Flash || r.kind == MemKind::Ram) {
                m_regions.push_back({r.addr, r.size, offset});
                offset += r.size / 2;
            }
        }
        m_info.assign(offset, 0);
    }
}

void InstTrace::Stop()
{
    // A block logged but not yet folded belongs to no finished run.
    m_log.clear();
    // m_target stays set, since Read and GetStats still decode instruction lengths from its
    // memory.
    m_recording = false;
    m_condBlock = false;
    m_pendingBranch = nullptr;
}

void InstTrace::Reset()
{
    m_target = nullptr;
    m_recording = false;
    m_itAware = false;
    m_log.clear();
    std::vector<Block>().swap(m_ring);
    m_head = m_count = 0;
    m_frontPartial = false;
    m_lost = false;
    m_entries.clear();
    m_slots.clear();
    m_cond.clear();
    m_totalInsts = 0;
    m_pendingBranch = nullptr;
    m_regions.clear();
    std::vector<uint8_t>().swap(m_info);
    m_condBlock = false;
    m_lastWasPass = false;
}

// Unreadable memory counts as a 2-byte instruction, so that loops stepping by this length still
// advance there.
uint32_t InstTrace::InstLen(uint32_t addr) const
{
    uint16_t parcel = 0;
    if (const uint8_t *p = m_target->Bytes(addr, 2))
        memcpy(&parcel, p, 2);
    else if (m_target->Read(addr, 2, &parcel) != 2)
        return 2;
    return Isa::InstLength(m_target->Core().arch, parcel);
}

uint8_t *InstTrace::Info(uint32_t addr)
{
    // The unsigned difference tests both bounds at once: an address below the region wraps to a
    // huge value and fails. For a region at 0x20000000, address 0x20000010 maps to its byte 8.
    for (const Region &r : m_regions)
        if (addr - r.addr < r.size)
            return &m_info[r.infoOffset + (addr - r.addr) / 2];
    return nullptr;
}

void InstTrace::OnBlock(uint32_t start, uint32_t end)
{
    m_log.push_back({start, end});
    // A new block means the previous conditional instruction completed, so EndRun must not take
    // its pass back.
    m_lastWasPass = false;
    if (!m_itAware)
        return;
    uint8_t *info = Info(start);
    if (!info) {
        m_condBlock = false;
        return;
    }
    if (!(*info & kSeen))
        Learn(start, end, info);
    m_condBlock = (*info & kHasCond) != 0;
}

// Marks the instructions that an IT inside the block makes conditional
// (they may lie past its end) before the block runs for the first time, so
// that its first run is counted like every other.
void InstTrace::Learn(uint32_t start, uint32_t end, uint8_t *info)
{
    *info |= kSeen;
    for (uint32_t a = start; a < end;) {
        uint16_t parcel = 0;
        if (m_target->Read(a, 2, &parcel) != 2)
            break;
        const uint32_t len = Isa::InstLength(Arch::Arm, parcel);
        int k = Isa::ItBlockLength(parcel);
        // Steps over the k instructions behind the IT by their own lengths: for k = 2 and an IT at
        // 0x100, a 4-byte instruction at 0x102 puts the second at 0x106.
        for (uint32_t c = a + len; k > 0; k--) {
            if (uint8_t *ci = Info(c)) {
                *ci |= kCond;
                m_cond[c].it = true;
            }
            c += InstLen(c);
        }
        a += len;
    }
    // A second pass is needed because the marks may come from an IT in an earlier block whose
    // conditional instructions spill into this one.
    for (uint32_t a = start; a < end; a += InstLen(a)) {
        const uint8_t *ai = Info(a);
        if (ai && (*ai & kCond)) {
            *info |= kHasCond;
            break;
        }
    }
}

void InstTrace::OnInst(uint32_t addr)
{
    m_lastHookAddr = addr;
    const uint8_t *info = Info(addr);
    m_lastWasPass = info && (*info & kCond);
    if (m_lastWasPass)
        m_cond[addr].passes++;
}

void InstTrace::EndRun(uint32_t pc)
{
    if (!m_recording)
        return;
    // An instruction that faulted or hit a data event has not completed;
    // it runs again on resume and passes again there.
    if (m_lastWasPass && m_lastHookAddr == pc) {
        auto it = m_cond.find(pc);
        if (it != m_cond.end() && it->second.passes)
            it->second.passes--;
    }
    m_lastWasPass = false;
    if (!m_log.empty()) {
        // The stop trims the last block: 0x100 to 0x110 with pc 0x108 becomes 0x100 to 0x108,
        // while pc 0x100 leaves it empty and it is dropped. A pc outside leaves the block whole.
        Block &last = m_log.back();
        if (pc >= last.start && pc < last.end)
            last.end = pc;
        if (last.end <= last.start)
            m_log.pop_back();
    }
    Fold();
}

void InstTrace::Fold()
{
    for (const Block &b : m_log) {
        Append(b);
        Entry &e = Lookup(b.start, b.end);
        e.count++;
        m_totalInsts += e.insts;
        for (CondInst *c : e.conds)
            c->fetches++;
        // A branch is judged by the block after it: if one ends at 0x108 and the next starts
        // there, it was not taken. The pending branch outlives the fold, so a run's last branch is
        // judged by the first block of the next run unless Discontinuity clears it.
        if (m_pendingBranch && b.start == m_pendingFallThrough)
            m_pendingBranch->notTaken++;
        m_pendingBranch = e.branch;
        m_pendingFallThrough = b.end;
    }
    m_log.clear();
}

void InstTrace::Append(const Block &b)
{
    if (m_ring.empty())
        return;
    if (m_count == m_ring.size()) {
        // The oldest block goes; the reader learns of the gap.
        m_head = (m_head + 1) % m_ring.size();
        m_count--;
        // The partial position belonged to the dropped block; the new oldest one is read from its
        // start.
        m_frontPartial = false;
        m_lost = true;
    }
    m_ring[(m_head + m_count) % m_ring.size()] = b;
    m_count++;
}

InstTrace::Entry InstTrace::MakeEntry(uint32_t start, uint32_t end)
{
    Entry e;
    e.start = start;
    e.end = end;
    e.insts = 0;
    uint32_t last = start;
    for (uint32_t a = start; a < end; a += InstLen(a)) {
        e.insts++;
        last = a;
        auto it = m_cond.find(a);
        // Pointers into m_cond stay valid as the map grows, since unordered_map does not move its
        // elements; clearing the map ends them.
        if (it != m_cond.end() && it->second.it)
            e.conds.push_back(&it->second);
    }
    uint32_t insn = 0;
    // Two bytes are enough for a short instruction at the end of memory. The length check rejects
    // a block cut inside its last instruction.
    if (m_target->Read(last, 4, &insn) >= 2 && last + InstLen(last) == end
        && Isa::IsCondBranch(m_target->Core().arch, insn)) {
        CondInst &c = m_cond[last];
        if (!c.it)
            e.branch = &c;
    }
    return e;
}

// Finds the block by linear probing or adds it. The returned reference survives later additions,
// because a deque's push_back moves no elements.
InstTrace::Entry &InstTrace::Lookup(uint32_t start, uint32_t end)
{
    const uint64_t key = Key(start, end);
    size_t mask = m_slots.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0)
            break;
        Entry &e = m_entries[slot - 1];
        if (e.start == start && e.end == end)
            return e;
    }
    m_entries.push_back(MakeEntry(start, end));
    // The table is kept at most half full, so a probe always meets a free slot: the 513th entry
    // grows 1024 slots to 2048. Rebuilding places the new entry too, hence the early return.
    if (m_entries.size() * 2 > m_slots.size()) {
        m_slots.assign(m_slots.size() * 2, 0);
        mask = m_slots.size() - 1;
        for (size_t n = 0; n < m_entries.size(); n++) {
            size_t i = Hash(Key(m_entries[n].start, m_entries[n].end)) & mask;
            while (m_slots[i])
                i = (i + 1) & mask;
            m_slots[i] = uint32_t(n + 1);
        }
        return m_entries.back();
    }
    size_t i = Hash(key) & mask;
    while (m_slots[i])
        i = (i + 1) & mask;
    m_slots[i] = uint32_t(m_entries.size());
    return m_entries.back();
}

uint32_t InstTrace::Read(uint32_t *pcs, uint32_t n)
{
    uint32_t out = 0;
    if (!m_target || !pcs)
        return 0;
    // Lost blocks were older than all that remain, so the marker goes first; it uses one of the n
    // places.
    if (m_lost && n) {
        pcs[out++] = VEXLO_STRACE_MARKER_LOST;
        m_lost = false;
    }
    while (out < n && m_count) {
        const Block &b = m_ring[m_head];
        uint32_t a = m_frontPartial ? m_frontNext : b.start;
        while (a < b.end && out < n) {
            pcs[out++] = a;
            a += InstLen(a);
        }
        // When n runs out inside a block, the next PC is kept: four 2-byte instructions from 0x100
        // read with n = 3 resume at 0x106.
        if (a < b.end) {
            m_frontNext = a;
            m_frontPartial = true;
        } else {
            m_head = (m_head + 1) % m_ring.size();
            m_count--;
            m_frontPartial = false;
        }
    }
    return out;
}

int InstTrace::GetStats(uint64_t *items, uint32_t start, uint32_t numItems) const
{
    if (!items || numItems < 2)
        return -1;
    // With numItems = 10, n is 4: fetches at 0 to 3, their total at 4, not-taken counts at 5 to 8,
    // their total at 9. An odd last item is left untouched.
    const uint32_t n = numItems / 2 - 1;
    memset(items, 0, sizeof(uint64_t) * (2 * uint64_t(n) + 2));
    uint64_t *fetch = items, *skip = items + n + 1;
    const uint64_t end = uint64_t(start) + 2ull * n;
    auto slot = [&](uint32_t a, uint64_t *idx) {
        if (a < start || a >= end || ((a - start) & 1))
            return false;
        *idx = (a - start) / 2;
        return true;
    };
    if (m_target) {
        for (const Entry &e : m_entries) {
            if (e.end <= start || e.start >= end)
                continue;
            uint64_t i;
            for (uint32_t a = e.start; a < e.end; a += InstLen(a))
                if (slot(a, &i))
                    fetch[i] += e.count;
        }
    }
    fetch[n] = m_totalInsts;
    uint64_t totalSkip = 0;
    for (const auto &c : m_cond) {
        const uint64_t nt = c.second.NotTaken();
        totalSkip += nt;
        uint64_t i;
        if (slot(c.first, &i))
            skip[i] = nt;
    }
    skip[n] = totalSkip;
    return int(std::min<uint64_t>(2ull * n + 2, 0x7FFFFFFF));
}

} // namespace Vexlo
