// SWO of the simulated probe: what the target writes to its ITM stimulus ports.
#include "platform/vexlo/VexloSwo_p.h"

#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloTarget_p.h"

#include <algorithm>

namespace Vexlo {
namespace {

// ITM registers of the Cortex-M private peripheral bus.
constexpr uint32_t kItmTer = 0xE0000E00;    // trace enable, one bit per port
constexpr uint32_t kItmTcr = 0xE0000E80;    // trace control
constexpr uint32_t kItmTcrEnable = 1;       // ITMENA

uint32_t ReadWord(const Target &t, uint32_t addr)
{
    uint32_t v = 0;
    (void)t.Read(addr, 4, &v);  // the private peripheral bus is always mapped on Cortex-M
    return v;
}

void WriteWord(Target &t, uint32_t addr, uint32_t v)
{
    (void)t.Write(addr, 4, &v);
}

} // namespace

int SwoCapture::Enable(Target &target, uint32_t cpuHz, uint32_t swoHz, uint32_t portMask)
{
    if (target.Core().arch != Arch::Arm || cpuHz == 0 || swoHz == 0 || swoHz > cpuHz
        || swoHz > VEXLO_SWO_MAX_HZ || portMask == 0)
        return -1;
    m_ports |= portMask;
    WriteWord(target, kItmTcr, ReadWord(target, kItmTcr) | kItmTcrEnable);
    WriteWord(target, kItmTer, ReadWord(target, kItmTer) | portMask);
    target.SetItmCapture(this);
    return 0;
}

int SwoCapture::Disable(Target &target, uint32_t portMask)
{
    if (target.Core().arch != Arch::Arm)
        return 0;
    m_ports &= ~portMask;
    WriteWord(target, kItmTer, ReadWord(target, kItmTer) & ~portMask);
    if (m_ports == 0) {
        WriteWord(target, kItmTcr, ReadWord(target, kItmTcr) & ~kItmTcrEnable);
        target.SetItmCapture(nullptr);
    }
    return 0;
}

void SwoCapture::Reset()
{
    m_ports = 0;
    m_lastPeeked = 0;
    for (auto &q : m_queue)
        std::deque<uint8_t>().swap(q);
}

uint32_t SwoCapture::Peek(uint32_t port, uint8_t *data, uint32_t n)
{
    if (port >= kPorts || !data)
        return 0;
    m_lastPeeked = port;
    const std::deque<uint8_t> &q = m_queue[port];
    const uint32_t k = uint32_t(std::min<size_t>(n, q.size()));
    std::copy(q.begin(), q.begin() + k, data);
    return k;
}

void SwoCapture::Discard(bool all, uint32_t n)
{
    if (all) {
        for (auto &q : m_queue)
            q.clear();
        return;
    }
    std::deque<uint8_t> &q = m_queue[m_lastPeeked];
    q.erase(q.begin(), q.begin() + std::min<size_t>(n, q.size()));
}

uint32_t SwoCapture::CompatibleSpeeds(uint32_t cpuHz, uint32_t maxHz, uint32_t *list, uint32_t n)
{
    // The target divides its clock by a whole prescaler; the probe takes
    // VEXLO_SWO_MAX_HZ at most, and speeds below 1200 Hz are useless.
    const uint32_t limit = maxHz ? std::min<uint32_t>(maxHz, VEXLO_SWO_MAX_HZ) : VEXLO_SWO_MAX_HZ;
    uint32_t count = 0;
    for (uint32_t div = 1; cpuHz && count < n && cpuHz / div >= 1200; div++) {
        if (cpuHz % div == 0 && cpuHz / div <= limit)
            list[count++] = cpuHz / div;
    }
    return count;
}

void SwoCapture::OnStimulus(uint32_t port, uint64_t value, int size)
{
    if (port >= kPorts || !(m_ports & (1u << port)))
        return;
    std::deque<uint8_t> &q = m_queue[port];
    // A full queue drops what arrives, as the probe's buffer would.
    for (int i = 0; i < size && i < 8 && q.size() < kQueueBytes; i++)
        q.push_back(uint8_t(value >> (8 * i)));
}

} // namespace Vexlo
