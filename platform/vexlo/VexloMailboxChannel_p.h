// The mailbox terminal of the simulated probe: rings of bytes in the target's RAM.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexlo {

class Target;

// Moves bytes between the host and the firmware's mailbox control block
// while the target runs. The block is looked for on every transfer until
// found (the firmware fills it after its start), at the address set or in
// the search ranges (RAM without them), and checked on every transfer: its
// fields come from the target and are never trusted. Thread: any, under the
// library lock. Owner: the session.
class MailboxChannel {
public:
    static constexpr uint32_t kSearch = 0xFFFFFFFFu;

    void SetAddr(uint32_t addr) { m_addr = addr; m_found = kSearch; }
    // Ranges of {start, size}; empty: the device's RAM.
    void SetSearchRanges(std::vector<std::pair<uint32_t, uint32_t>> ranges);
    void Start() { m_started = true; }
    void Stop() { m_started = false; }
    // Forgets the settings and the block (disconnect).
    void Reset();
    bool Started() const { return m_started; }

    // Bytes moved (0 while the block is not found), -1 for a damaged block
    // or a channel it does not have.
    int Read(Target &target, uint32_t channel, uint8_t *data, uint32_t n);
    int Write(Target &target, uint32_t channel, const uint8_t *data, uint32_t n);

    // Address of the block found, kSearch when none.
    uint32_t Found() const { return m_found; }

private:
    struct Ring {
        uint32_t at;    // target address of the ring record
        uint32_t buf, size, wr, rd;
    };
    // 1 found (*ring set), 0 not found, -1 damaged.
    int Locate(Target &target, uint32_t channel, bool up, Ring *ring);
    bool HasId(const Target &target, uint32_t addr) const;
    uint32_t Search(const Target &target, uint32_t start, uint32_t size) const;

    uint32_t m_addr = kSearch;
    uint32_t m_found = kSearch;
    std::vector<std::pair<uint32_t, uint32_t>> m_ranges;
    bool m_started = false;
};

} // namespace Vexlo
