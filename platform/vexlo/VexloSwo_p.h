// SWO of the simulated probe: what the target writes to its ITM stimulus ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace Vexlo {

class Target;

// Receives the target's writes to the ITM stimulus ports (called from
// inside the emulation, with the library lock held).
class ItmSink {
public:
    virtual ~ItmSink() = default;
    virtual void OnStimulus(uint32_t port, uint64_t value, int size) = 0;
};

// Serial wire output as the probe sees it: while enabled, every byte the
// target writes to an enabled ITM stimulus port is queued per port until
// the host reads and discards it. Enabling configures the target's ITM as
// a probe does (trace enable and the port mask), and the stimulus ports
// then read as ready. Thread: any, under the library lock. Owner: the session.
class SwoCapture : public ItmSink {
public:
    // 0 ok, -1 a bad speed, no port, or a core without ITM.
    int Enable(Target &target, uint32_t cpuHz, uint32_t swoHz, uint32_t portMask);
    // Ports of the mask stop; without ports left the capture ends. 0.
    int Disable(Target &target, uint32_t portMask);
    // Forgets everything (disconnect); the target is gone or stays as it is.
    void Reset();
    bool Enabled() const { return m_ports != 0; }

    // Copies up to n bytes of the port without removing them; the number.
    uint32_t Peek(uint32_t port, uint8_t *data, uint32_t n);
    // Removes n bytes of the port last peeked at; all bytes of all ports
    // with all set.
    void Discard(bool all, uint32_t n);

    // The speeds the probe can receive for the CPU clock, fastest first.
    static uint32_t CompatibleSpeeds(uint32_t cpuHz, uint32_t maxHz, uint32_t *list, uint32_t n);

    void OnStimulus(uint32_t port, uint64_t value, int size) override;

private:
    static constexpr uint32_t kPorts = 32;
    // Bytes kept per port: a terminal reads far more often than it fills.
    static constexpr size_t kQueueBytes = 1 << 20;

    uint32_t m_ports = 0;           // enabled stimulus ports
    uint32_t m_lastPeeked = 0;
    std::deque<uint8_t> m_queue[kPorts];
};

} // namespace Vexlo
