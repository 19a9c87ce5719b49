// The mailbox terminal of the simulated probe: rings of bytes in the target's RAM.
#include "platform/vexlo/VexloMailboxChannel_p.h"

#include "platform/vexlo/VexloMailbox.h"
#include "platform/vexlo/VexloTarget_p.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Vexlo {
namespace {

// A ring larger than this is taken for a damaged block.
constexpr uint32_t kMaxRingSize = 16u << 20;
constexpr uint32_t kSearchChunk = 4096;

// Down of channel 1 lies 32 + 32 + 16 = 80 bytes into the block. The channel number is not checked
// here; Locate does that first.
uint32_t RingAddr(uint32_t cb, uint32_t channel, bool up)
{
    return cb + uint32_t(offsetof(VEXLO_MBX_CB, aChannel)) + channel * uint32_t(sizeof(VEXLO_MBX_CHANNEL))
           + (up ? uint32_t(offsetof(VEXLO_MBX_CHANNEL, Up)) : uint32_t(offsetof(VEXLO_MBX_CHANNEL, Down)));
}

// Copies between the host and a ring's bytes from offset `at` on, going
// round at the end.
template <typename Copy>
void RingCopy(uint32_t size, uint32_t at, uint32_t n, Copy copy)
{
    // Needs at < size and n <= size. With size 16, at 12 and n 10, the calls are copy(12, 0, 4)
    // and copy(0, 4, 6).
    const uint32_t first = std::min(n, size - at);
    copy(at, 0u, first);
    if (n > first)
        copy(0u, first, n - first);
}

} // namespace

// Dropping the found address makes the next Locate look again. An address set in m_addr still
// takes precedence over the ranges.
void MailboxChannel::SetSearchRanges(std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
    m_ranges = std::move(ranges);
    m_found = kSearch;
}

void MailboxChannel::Reset()
{
    m_addr = m_found = kSearch;
    m_ranges.clear();
    m_started = false;
}

// All 16 bytes are compared, zero padding included, so a longer text that merely starts with the
// identification doesn't match. A short read counts as no match.
bool MailboxChannel::HasId(const Target &target, uint32_t addr) const
{
    char id[VEXLO_MBX_ID_SIZE] = {};
    char want[VEXLO_MBX_ID_SIZE] = {};
    memcpy(want, VEXLO_MBX_ID, sizeof VEXLO_MBX_ID);
    return target.Read(addr, sizeof id, id) == sizeof id && memcmp(id, want, sizeof id) == 0;
}

uint32_t MailboxChannel::Search(const Target &target, uint32_t start, uint32_t size) const
{
    // The block is word-aligned; chunks overlap by the identification so
    // that one spanning two chunks is found.
    std::vector<char> chunk(kSearchChunk + VEXLO_MBX_ID_SIZE);
    char want[VEXLO_MBX_ID_SIZE] = {};
    memcpy(want, VEXLO_MBX_ID, sizeof VEXLO_MBX_ID);
    const uint64_t end = uint64_t(start) + size;
    // 64-bit positions keep a range that ends at the top of the address space from wrapping. The
    // start is rounded up to a word, 0x20000001 to 0x20000004.
    for (uint64_t at = (uint64_t(start) + 3) & ~3ull; at + VEXLO_MBX_ID_SIZE <= end; at += kSearchChunk) {
        const uint32_t len = uint32_t(std::min<uint64_t>(chunk.size(), end - at));
        const uint32_t got = target.Read(uint32_t(at), len, chunk.data());
        // Offsets stop below kSearchChunk because the next chunk starts there. An identification
        // at offset 4092 still fits, its last 12 bytes lying in the overlap. After a short read
        // only the bytes obtained are compared.
        for (uint32_t off = 0; off + VEXLO_MBX_ID_SIZE <= got && off < kSearchChunk; off += 4)
            if (memcmp(&chunk[off], want, sizeof want) == 0)
                return uint32_t(at + off);
    }
    return kSearch;
}

int MailboxChannel::Locate(Target &target, uint32_t channel, bool up, Ring *ring)
{
    // The firmware may restart or overwrite its RAM between calls, so the remembered address is
    // checked again each time.
    if (m_found != kSearch && !HasId(target, m_found))
        m_found = kSearch;
    if (m_found == kSearch) {
        // A given address is the only one tried: without the identification there, RAM is not
        // searched and the result is 0.
        if (m_addr != kSearch) {
            if (HasId(target, m_addr))
                m_found = m_addr;
        } else if (m_ranges.empty()) {
            const DeviceDesc &dev = target.Device();
            m_found = Search(target, dev.ramAddr, dev.ramSize);
        } else {
            for (const auto &r : m_ranges)
                if ((m_found = Search(target, r.first, r.second)) != kSearch)
                    break;
        }
    }
    // 0 means no block was found, -1 a block whose contents fail the checks below, and 1 that the
    // ring is filled in.
    if (m_found == kSearch)
        return 0;
    // The block and its rings are the firmware's variables: in RAM, which
    // also keeps the probe from writing flash through them.
    auto inRam = [&](uint32_t a, uint32_t len) {
        // Only the first and last byte are looked up. len must not be 0, which the Size test ahead
        // of the call ensures; the 64-bit sum rejects a ring that wraps past 4 GiB.
        return target.KindAt(a) == MemKind::Ram && target.KindAt(uint32_t(uint64_t(a) + len - 1)) == MemKind::Ram
               && uint64_t(a) + len <= 0x100000000ull;
    };
    uint32_t numChannels = 0;
    if (target.Read(m_found + uint32_t(offsetof(VEXLO_MBX_CB, NumChannels)), 4, &numChannels) != 4
        || numChannels == 0 || numChannels > VEXLO_MBX_MAX_CHANNELS || channel >= numChannels)
        return -1;
    VEXLO_MBX_RING r;
    ring->at = RingAddr(m_found, channel, up);
    // The firmware can write anything here, so the values are checked on each call. Offsets below
    // Size are what RingCopy and the fill calculations rely on, and a ring of fewer than 2 bytes
    // could hold nothing.
    if (target.Read(ring->at, sizeof r, &r) != sizeof r || r.Size < 2 || r.Size > kMaxRingSize
        || r.WrOff >= r.Size || r.RdOff >= r.Size || !inRam(r.Buf, r.Size) || !inRam(ring->at, sizeof r))
        return -1;
    ring->buf = r.Buf;
    ring->size = r.Size;
    ring->wr = r.WrOff;
    ring->rd = r.RdOff;
    return 1;
}

int MailboxChannel::Read(Target &target, uint32_t channel, uint8_t *data, uint32_t n)
{
    Ring r;
    const int found = Locate(target, channel, true, &r);
    if (found <= 0)
        return found;
    // With size 16, rd 12 and wr 3 the data goes round the end: 16 - 12 + 3 = 7 bytes.
    const uint32_t avail = r.wr >= r.rd ? r.wr - r.rd : r.size - r.rd + r.wr;
    const uint32_t k = std::min(n, avail);
    RingCopy(r.size, r.rd, k, [&](uint32_t from, uint32_t to, uint32_t len) {
        (void)target.Read(r.buf + from, len, data + to);   // the ring lies in mapped memory
    });
    // RdOff moves only after the bytes are copied out, since moving it lets the firmware reuse
    // their space. WrOff belongs to the firmware and is left alone.
    const uint32_t rd = uint32_t((uint64_t(r.rd) + k) % r.size);
    if (k)
        (void)target.Write(r.at + uint32_t(offsetof(VEXLO_MBX_RING, RdOff)), 4, &rd);
    return int(k);
}

int MailboxChannel::Write(Target &target, uint32_t channel, const uint8_t *data, uint32_t n)
{
    Ring r;
    const int found = Locate(target, channel, false, &r);
    if (found <= 0)
        return found;
    const uint32_t used = r.wr >= r.rd ? r.wr - r.rd : r.size - r.rd + r.wr;
    // One byte stays free so that a full ring differs from an empty one: size 16 with 7 used takes
    // at most 8 more. The rest of data is not queued; the caller learns the accepted count from
    // the result.
    const uint32_t k = std::min(n, r.size - 1 - used);
    RingCopy(r.size, r.wr, k, [&](uint32_t to, uint32_t from, uint32_t len) {
        (void)target.Write(r.buf + to, len, data + from);
    });
    // WrOff is stored after the bytes, so firmware that sees the new offset finds the data in
    // place.
    const uint32_t wr = uint32_t((uint64_t(r.wr) + k) % r.size);
    if (k)
        (void)target.Write(r.at + uint32_t(offsetof(VEXLO_MBX_RING, WrOff)), 4, &wr);
    return int(k);
}

} // namespace Vexlo
