// High-speed sampling of the simulated probe: memory ranges read at an interval while the target runs.
#include "platform/vexlo/VexloSampling_p.h"

#include "platform/vexlo/VexloTarget_p.h"

#include <algorithm>
#include <cstring>

namespace Vexlo {
namespace {

// The probe's memory for records (8 MB) and for one record.
constexpr size_t kBufferBytes = 8u << 20;
constexpr uint32_t kMaxRecordBytes = 64u << 10;
// Fastest sampling: one sample per 10 microseconds of the core's time.
constexpr int kMinIntervalUs = 10;

} // namespace

// Checks the whole request on local variables first, so a refused one leaves the current sampling
// as it was.
int Sampler::Start(const Target &target, const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs,
                   uint64_t cycle)
{
    if (!blocks || count <= 0 || intervalUs < 0)
        return VEXLO_HSS_ERR_UNSPECIFIED;
    if (count > VEXLO_HSS_MAX_BLOCKS)
        return VEXLO_HSS_ERR_TOO_MANY_BLOCKS;
    std::vector<Range> ranges;
    // The record starts with the 4-byte time stamp.
    uint64_t bytes = 4;
    for (int i = 0; i < count; i++) {
        const VEXLO_HSS_MEM_BLOCK_DESC &b = blocks[i];
        if (b.NumBytes == 0 || target.MappedSpan(b.Addr) < b.NumBytes)
            return VEXLO_HSS_ERR_UNSPECIFIED;
        ranges.push_back({b.Addr, b.NumBytes});
        bytes += b.NumBytes;
    }
    if (bytes > kMaxRecordBytes)
        return VEXLO_HSS_ERR_NO_MEMORY;
    m_ranges = std::move(ranges);
    m_recordSize = uint32_t(bytes);
    m_clockHz = std::max<uint64_t>(target.Device().clockHz, 1);
    // At 64 MHz an interval of 0 is raised to 10 microseconds, which gives 640 cycles. The lower
    // bound of 1 keeps a very slow clock from giving a period of zero.
    m_period = std::max<uint64_t>(uint64_t(std::max(intervalUs, kMinIntervalUs)) * m_clockHz / 1000000, 1);
    m_due = cycle;
    // Two ranges of 4 bytes make 12-byte records and 699050 slots; the 8 bytes left over are not
    // used, so no record straddles the end.
    m_slots = kBufferBytes / m_recordSize;
    m_ring.assign(m_slots * m_recordSize, 0);
    m_head = m_count = 0;
    m_active = true;
    return 0;
}

void Sampler::Reset()
{
    m_active = false;
    m_ranges.clear();
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<uint8_t>().swap(m_ring);
    m_recordSize = 0;
    m_slots = m_head = m_count = 0;
}

void Sampler::SampleIfDue(const Target &target, uint64_t cycle)
{
    if (!m_active || cycle < m_due || m_slots == 0)
        return;
    if (m_count == m_slots) {
        m_head = (m_head + 1) % m_slots;
        m_count--;
    }
    uint8_t *rec = &m_ring[((m_head + m_count) % m_slots) * m_recordSize];
    // The stamp wraps after 2^32 microseconds, about 71 minutes.
    const uint32_t stamp = uint32_t(cycle * 1000000 / m_clockHz);
    memcpy(rec, &stamp, 4);
    uint32_t off = 4;
    for (const Range &r : m_ranges) {
        const uint32_t got = target.Read(r.addr, r.size, rec + off);
        // A short read is padded with zeros, so later ranges keep their offsets and no bytes of an
        // overwritten record show through.
        memset(rec + off + got, 0, r.size - got);
        off += r.size;
    }
    m_count++;
    // With period 640 and a sample due at 1000, taking it at 1100 keeps the grid (next 1640),
    // while taking it at 1700 restarts it (next 2340).
    m_due = cycle - m_due >= m_period ? cycle + m_period : m_due + m_period;
}

uint32_t Sampler::Read(uint8_t *data, uint32_t n)
{
    if (!data || m_recordSize == 0)
        return 0;
    // A record that does not fit stays in the ring: 30 bytes of room and 12-byte records give 24
    // bytes. Stop keeps the ring, so the rest can be drained afterwards.
    const size_t k = std::min<size_t>(n / m_recordSize, m_count);
    for (size_t i = 0; i < k; i++) {
        memcpy(data + i * m_recordSize, &m_ring[m_head * m_recordSize], m_recordSize);
        m_head = (m_head + 1) % m_slots;
    }
    m_count -= k;
    return uint32_t(k * m_recordSize);
}

} // namespace Vexlo
