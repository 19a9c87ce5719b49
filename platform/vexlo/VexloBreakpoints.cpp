// Code breakpoints and data events of the simulated probe.
#include "platform/vexlo/VexloBreakpoints_p.h"

#include <algorithm>

namespace Vexlo {
namespace {

constexpr uint32_t kHardBits = 0xFFFFFF00u;    // the type word allows a comparator
constexpr uint32_t kSoftBits = 0x000000F0u;    // the type word allows a software breakpoint
constexpr uint32_t kMaxSoft = 1024;
constexpr uint32_t kMaxAddrMaskBits = 15;      // largest watched block: 32 KiB
constexpr uint8_t kAccessBits = 0x17;          // direction, size, privilege

// The size code of the access byte for an access of n bytes.
uint8_t SizeCode(int n)
{
    // The code is the base-two logarithm of the size, shifted left by one to sit in bits 1 and 2
    // of the access byte: 4 bytes give 2 << 1 = 4. Bit 0 stays free for the direction, which
    // Matches adds.
    switch (n) {
    case 2: return 2;
    case 4: return 4;
    case 8: return 6;
    default: return 0;
    }
}

} // namespace

void Breakpoints::Reset(const CoreDesc *core)
{
    // The handle counters are not reset, so a handle from before the reset does not soon name a
    // new breakpoint or event. With a null core all comparator counts are 0, and SetEvent then
    // refuses every valid event.
    m_bps.clear();
    m_events.clear();
    m_numHw = core ? core->numHwBps : 0;
    m_numAddrComps = core ? core->numAddrComps : 0;
    m_numDataComps = core ? core->numDataComps : 0;
}

int Breakpoints::SetBP(uint32_t addr, uint32_t typeWord, MemKind kind)
{
    // An address holds at most one breakpoint. Setting it again returns the first handle, ignores
    // the new type word and uses no further comparator.
    for (BP &b : m_bps)
        if (b.addr == addr)
            return b.handle;
    uint32_t hwUsed = 0;
    for (const BP &b : m_bps)
        hwUsed += b.impFlags == VEXLO_BP_IMP_HARD;
    uint32_t flags = 0;
    // A type word of 0xFFFFFFF0 allows both kinds: it takes a comparator while one is free, and
    // falls back to software once all are used, if the session has enabled that.
    if ((typeWord & kHardBits) && hwUsed < m_numHw)
        flags = VEXLO_BP_IMP_HARD;
    else if ((typeWord & kSoftBits) && m_softEnabled && m_bps.size() - hwUsed < kMaxSoft) {
        // Software breakpoints exist only in flash and RAM; for another memory kind flags stays 0
        // and the call fails.
        if (kind == MemKind::Flash)
            flags = VEXLO_BP_IMP_SOFT_FLASH;
        else if (kind == MemKind::Ram)
            flags = VEXLO_BP_IMP_SOFT_RAM;
    }
    if (!flags)
        return 0;
    m_bps.push_back({m_nextBP, addr, typeWord, flags, 0});
    // Handles stay positive and unique; -1 is "all".
    m_nextBP = m_nextBP == 0x7FFFFFFF ? 1 : m_nextBP + 1;
    return m_bps.back().handle;
}

int Breakpoints::ClearBP(int handle)
{
    if (handle == -1) {
        m_bps.clear();
        return 0;
    }
    auto it = std::find_if(m_bps.begin(), m_bps.end(), [&](const BP &b) { return b.handle == handle; });
    if (it == m_bps.end())
        return -1;
    m_bps.erase(it);
    return 0;
}

int Breakpoints::FindBP(uint32_t addr) const
{
    for (const BP &b : m_bps)
        if (b.addr == addr)
            return b.handle;
    return 0;
}

int Breakpoints::GetBPInfo(int index, VEXLOARM_BP_INFO *info) const
{
    // A null info asks for the number of breakpoints.
    if (!info)
        return NumBPs();
    if (info->SizeOfStruct < sizeof(VEXLOARM_BP_INFO))
        return -1;
    const BP *bp = nullptr;
    // With index -1 the caller names the breakpoint in info->Handle, which must therefore be
    // filled in before the call. Other indexes follow the order of creation, so they shift when an
    // earlier breakpoint is cleared.
    if (index == -1) {
        for (const BP &b : m_bps)
            if (uint32_t(b.handle) == info->Handle)
                bp = &b;
    } else if (index >= 0 && index < NumBPs()) {
        bp = &m_bps[size_t(index)];
    }
    if (!bp)
        return -1;
    info->Handle = uint32_t(bp->handle);
    info->Addr = bp->addr;
    info->Type = bp->type;
    info->ImpFlags = bp->impFlags;
    info->UseCnt = bp->hits;
    info->Reserved = 0;
    return 0;
}

void Breakpoints::CountHit(uint32_t addr)
{
    for (BP &b : m_bps)
        if (b.addr == addr)
            b.hits++;
}

std::vector<uint32_t> Breakpoints::BreakAddrs() const
{
    std::vector<uint32_t> v;
    for (const BP &b : m_bps)
        v.push_back(b.addr);
    return v;
}

int Breakpoints::CheckEvent(const VEXLOARM_DATA_EVENT &ev)
{
    // The size must match exactly here, while the info calls also accept a larger structure.
    if (ev.SizeOfStruct != sizeof(VEXLOARM_DATA_EVENT) || ev.Type != VEXLO_EVENT_TYPE_DATA)
        return VEXLO_EVENT_ERR_UNKNOWN;
    // Address masks cover a naturally aligned block of low address bits.
    if ((ev.AddrMask & (ev.AddrMask + 1)) != 0 || ev.AddrMask >= (1u << kMaxAddrMaskBits))
        return VEXLO_EVENT_ERR_INVALID_ADDR_MASK;
    if (ev.AccessMask & ~kAccessBits)
        return VEXLO_EVENT_ERR_INVALID_ACC_MASK;
    // Value comparators compare whole bytes.
    for (int i = 0; i < 4; i++) {
        // A mask of 0x0000FF00 passes, as byte 1 is ignored whole; 0x00000F00 is refused for
        // covering half of it.
        uint8_t m = uint8_t(ev.DataMask >> (8 * i));
        if (m != 0 && m != 0xFF)
            return VEXLO_EVENT_ERR_INVALID_DATA_MASK;
    }
    return 0;
}

uint32_t Breakpoints::UsedComparators(bool data) const
{
    uint32_t n = 0;
    for (const Event &e : m_events)
        n += data ? e.dataComps : e.comparators;
    return n;
}

int Breakpoints::SetEvent(const VEXLOARM_DATA_EVENT &ev, uint32_t *handle)
{
    int rc = CheckEvent(ev);
    if (rc != 0)
        return rc;
    // Set mask bits are ignored in the comparison, so a mask of all ones means any value matches
    // and no data comparator is needed.
    const bool valueMatch = ev.DataMask != 0xFFFFFFFFu;
    // The two address checks return different errors. With four comparators and three used, a
    // plain event still fits, but a value match needs two and gets NO_MORE_ADDR_COMP; with all
    // four used, both get NO_MORE_EVENTS.
    if (UsedComparators(false) >= m_numAddrComps)
        return VEXLO_EVENT_ERR_NO_MORE_EVENTS;
    // A value match links a second address comparator to a data comparator.
    uint32_t comps = valueMatch ? 2 : 1;
    if (UsedComparators(false) + comps > m_numAddrComps)
        return VEXLO_EVENT_ERR_NO_MORE_ADDR_COMP;
    if (valueMatch && UsedComparators(true) >= m_numDataComps)
        return VEXLO_EVENT_ERR_NO_MORE_DATA_COMP;
    Event e{m_nextEvent, ev, comps, valueMatch ? 1u : 0u, 0};
    m_nextEvent = m_nextEvent == 0x7FFFFFFF ? 1 : m_nextEvent + 1;
    m_events.push_back(e);
    if (handle)
        *handle = e.handle;
    return 0;
}

int Breakpoints::ClearEvent(uint32_t handle)
{
    if (handle == 0xFFFFFFFFu) {
        m_events.clear();
        return 0;
    }
    auto it = std::find_if(m_events.begin(), m_events.end(),
                           [&](const Event &e) { return e.handle == handle; });
    if (it == m_events.end())
        return -1;
    m_events.erase(it);
    return 0;
}

int Breakpoints::GetEventInfo(int index, VEXLOARM_WP_INFO *info) const
{
    // The count is returned before info is looked at, so info may be null for index -1.
    if (index == -1)
        return NumEvents();
    if (!info || info->SizeOfStruct < sizeof(VEXLOARM_WP_INFO) || index < 0 || index >= NumEvents())
        return -1;
    const Event &e = m_events[size_t(index)];
    info->Handle = e.handle;
    info->Addr = e.rec.Addr;
    info->AddrMask = e.rec.AddrMask;
    info->Data = e.rec.Data;
    info->DataMask = e.rec.DataMask;
    info->Access = e.rec.Access;
    info->AccessMask = e.rec.AccessMask;
    info->HitCnt = e.hits;
    info->Reserved = 0;
    return 0;
}

std::vector<std::pair<uint32_t, uint32_t>> Breakpoints::WatchRanges() const
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (const Event &e : m_events) {
        // Both ends are inclusive: address 0x20000006 with mask 3 gives 0x20000004 to 0x20000007.
        uint32_t first = e.rec.Addr & ~e.rec.AddrMask;
        v.push_back({first, first + e.rec.AddrMask});
    }
    return v;
}

bool Breakpoints::Matches(const Event &e, bool write, uint32_t addr, int size, uint64_t value)
{
    const uint32_t first = e.rec.Addr & ~e.rec.AddrMask;
    // The sums are done in 64 bits because a block or an access at the top of the address space
    // would wrap to 0 in 32 bits. Any overlap of the access with the block counts.
    const uint64_t last = uint64_t(first) + e.rec.AddrMask;
    if (addr > last || uint64_t(addr) + uint64_t(size) <= first)
        return false;
    uint8_t access = uint8_t((write ? 1 : 0) | SizeCode(size));
    // Bits set in AccessMask are ignored. An event for a 4-byte read has access 4; a 4-byte write
    // yields 5, which differs in bit 0 and matches only when that bit is masked.
    if ((access ^ e.rec.Access) & ~e.rec.AccessMask & kAccessBits)
        return false;
    if (e.rec.DataMask == 0xFFFFFFFFu)
        return true;
    // Compare the accessed value as seen from the watched address.
    const uint32_t delta = addr < first ? first - addr : addr - first;
    // The shift below would be undefined from 64 bits on.
    if (delta >= 8)
        return false;
    // A word 0x11223344 written at 0x20000000 with the watch at 0x20000002 gives delta 2 and v =
    // 0x1122. An access behind the watched address is shifted up instead, to its own byte
    // position.
    uint64_t v = addr < first ? value >> (8 * delta) : value << (8 * delta);
    return ((uint32_t(v) ^ e.rec.Data) & ~e.rec.DataMask) == 0;
}

bool Breakpoints::OnWatchedAccess(bool write, uint32_t addr, int size, uint64_t value)
{
    bool hit = false;
    // The loop does not stop at the first match, since every matching event counts its own hit.
    for (Event &e : m_events) {
        if (Matches(e, write, addr, size, value)) {
            e.hits++;
            hit = true;
        }
    }
    return hit;
}

} // namespace Vexlo
