// Target memory access of the probe session, and the flash download bracket.
#include "platform/vexlo/VexloSession_p.h"

#include <algorithm>

namespace Vexlo {

int Session::ReadBytes(uint32_t addr, uint32_t n, void *data) const
{
    if (!Usable() || (!data && n))
        return -1;
    // The address space ends at 4 GiB: a range past it is read up to there.
    uint64_t len = std::min<uint64_t>(n, 0x100000000ull - addr);
    return int(m_target->Read(addr, uint32_t(len), data));
}

int Session::WriteBytes(uint32_t addr, uint32_t n, const void *data)
{
    if (!Usable() || (!data && n) || uint64_t(addr) + n > 0x100000000ull || n > 0x7FFFFFFFu)
        return -1;
    if (n == 0)
        return 0;
    const bool flash = m_target->Overlaps(MemKind::Flash, addr, n);
    if (flash && !m_inDownload) {
        Log(2, "Writing flash at 0x%08X is only possible during a download", addr);
        return -1;
    }
    const uint64_t mapped = m_target->MappedSpan(addr);
    if (mapped < n) {
        if (!m_inDownload) {
            Log(2, "Write of %u bytes at 0x%08X reaches unmapped memory", n, addr);
            return -1;
        }
        // A download writes in many pieces, and the caller retries smaller
        // ones: the refused range is kept and told once, at the end.
        if (m_downloadError == 0)
            m_downloadError = VEXLO_DL_ERR_RANGE;
        const uint32_t start = uint32_t(addr + mapped);
        const uint64_t end = uint64_t(addr) + n;
        if (m_refusedEnd == 0 || start < m_refusedStart)
            m_refusedStart = start;
        if (end > m_refusedEnd)
            m_refusedEnd = end;
        return -1;
    }
    return int(m_target->Write(addr, n, data));
}

int Session::BeginDownload()
{
    if (!Usable())
        return -1;
    m_inDownload = true;
    m_downloadError = 0;
    m_refusedStart = 0;
    m_refusedEnd = 0;
    return 0;
}

// Without an open bracket the code of the last download is repeated, so a
// second EndDownload cannot turn a failed download into a good one.
int Session::EndDownload()
{
    if (!m_inDownload)
        return m_lastDownload;
    m_inDownload = false;
    int code = m_downloadError;
    if (m_injectedDownloadError) {
        code = m_injectedDownloadError;
        m_injectedDownloadError = 0;
    }
    if (!Usable())
        code = VEXLO_DL_ERR_CONNECTION;
    if (code == VEXLO_DL_ERR_RANGE && m_refusedEnd != 0) {
        const DeviceDesc &d = m_target->Device();
        Log(2, "Download failed (error code %d): 0x%08X..0x%08llX (%llu bytes) lies outside the memory of %s "
               "(flash 0x%08X..0x%08llX, %u KB; RAM 0x%08X..0x%08llX, %u KB)",
            code, m_refusedStart, (unsigned long long)(m_refusedEnd - 1),
            (unsigned long long)(m_refusedEnd - m_refusedStart), d.name, d.flashAddr,
            (unsigned long long)(uint64_t(d.flashAddr) + d.flashSize - 1), d.flashSize / 1024, d.ramAddr,
            (unsigned long long)(uint64_t(d.ramAddr) + d.ramSize - 1), d.ramSize / 1024);
    } else if (code) {
        Log(2, "Download failed with error code %d", code);
    }
    m_lastDownload = code;
    return code;
}

int Session::MeasureSpeed(uint32_t ramAddr) const
{
    if (!Usable() || m_running || m_target->KindAt(ramAddr) != MemKind::Ram)
        return -1;
    return int(m_target->Device().clockHz);
}

} // namespace Vexlo
