// Exported calls of the probe library: trace, statistics, SWO, mailbox terminal and high-speed sampling.
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloSession_p.h"

#include <cstring>
#include <string>

using Vexlo::Session;

namespace {

Session &S()
{
    return Session::Instance();
}

} // namespace

extern "C" {

int VEXLOARM_RAWTRACE_Control(uint32_t cmd, void *data)
{
    if (cmd != VEXLO_RAWTRACE_CMD_GET_CAPS || !data)
        return -1;
    // The simulated probe streams the trace to the host, so its statistics
    // can be read while the target runs, unless told to act as a probe that
    // does not ("StreamingTrace=0").
    Session::Lock lk(S());
    const uint32_t caps = S().streamingTrace ? VEXLO_RAWTRACE_CAP_STREAMING : 0u;
    memcpy(data, &caps, sizeof caps);
    return 0;
}

int VEXLO_STRACE_Config(const char *config)
{
    // "PortWidth=<n>": the simulator records every instruction whatever the
    // width, but only the widths of real trace ports are accepted.
    if (!config)
        return -1;
    const std::string text(config);
    const std::string key = "PortWidth=";
    if (text.compare(0, key.size(), key) != 0)
        return -1;
    const std::string value = text.substr(key.size());
    return value == "1" || value == "2" || value == "4" ? 0 : -1;
}

int VEXLO_STRACE_Start(void)
{
    Session::Lock lk(S());
    return S().StartTrace();
}

int VEXLO_STRACE_Stop(int target)
{
    if (target != VEXLO_STRACE_STOP_PINS && target != VEXLO_STRACE_STOP_SWO)
        return -1;
    Session::Lock lk(S());
    return S().StopTrace();
}

int VEXLO_STRACE_Read(uint32_t *pcs, uint32_t n)
{
    if (!pcs || n == 0)
        return -1;
    Session::Lock lk(S());
    if (!S().IsConnected() || !S().Trace().Started())
        return -1;
    return int(S().Trace().Read(pcs, n > 0x7FFFFFFFu ? 0x7FFFFFFFu : n));
}

int VEXLO_STRACE_GetInstStats(void *buf, uint32_t addr, uint32_t numItems, uint32_t itemSize, uint32_t flags)
{
    if (!buf || itemSize != sizeof(uint64_t) || numItems < 2 || (flags & ~VEXLO_STAT_ALL) != 0)
        return -1;
    Session::Lock lk(S());
    if (!S().IsConnected() || !S().Trace().Started())
        return -1;
    return S().Trace().GetStats(static_cast<uint64_t *>(buf), addr, numItems);
}

int VEXLOARM_SWO_EnableTarget(uint32_t cpuHz, uint32_t swoHz, int mode, uint32_t portMask)
{
    if (mode != VEXLO_SWO_MODE_UART)
        return -1;
    Session::Lock lk(S());
    return S().EnableSwo(cpuHz, swoHz, portMask);
}

int VEXLOARM_SWO_DisableTarget(uint32_t portMask)
{
    Session::Lock lk(S());
    return S().DisableSwo(portMask);
}

int VEXLOARM_SWO_Control(uint32_t cmd, void *data)
{
    if (cmd != VEXLO_SWO_CMD_FLUSH)
        return -1;
    Session::Lock lk(S());
    if (!S().IsConnected())
        return -1;
    uint32_t n = 0;
    if (data)
        memcpy(&n, data, sizeof n);
    S().Swo().Discard(data == nullptr, n);
    return 0;
}

int VEXLOARM_SWO_GetCompatibleSpeeds(uint32_t cpuHz, uint32_t maxSwoHz, uint32_t *list, uint32_t n)
{
    if (!list)
        return -1;
    return int(Vexlo::SwoCapture::CompatibleSpeeds(cpuHz, maxSwoHz, list, n > 1024 ? 1024 : n));
}

int VEXLOARM_SWO_ReadStimulus(int port, uint8_t *data, uint32_t n)
{
    if (port < 0 || !data)
        return -1;
    Session::Lock lk(S());
    if (!S().IsConnected())
        return -1;
    return int(S().Swo().Peek(uint32_t(port), data, n > 0x7FFFFFFFu ? 0x7FFFFFFFu : n));
}

int VEXLO_MBXERMINAL_Control(int cmd, void *data)
{
    (void)data;     // no command takes data
    Session::Lock lk(S());
    switch (cmd) {
    case VEXLO_MBX_CMD_START:
        if (!S().IsConnected())
            return -1;
        S().Mailbox().Start();
        return 0;
    case VEXLO_MBX_CMD_STOP:
        S().Mailbox().Stop();
        return 0;
    default:
        return -1;
    }
}

int VEXLO_MBXERMINAL_Read(int buffer, char *data, uint32_t n)
{
    Session::Lock lk(S());
    return S().MailboxTransfer(true, buffer, reinterpret_cast<uint8_t *>(data), n);
}

int VEXLO_MBXERMINAL_Write(int buffer, const char *data, uint32_t n)
{
    Session::Lock lk(S());
    // The transfer only reads from the buffer when writing.
    return S().MailboxTransfer(false, buffer, reinterpret_cast<uint8_t *>(const_cast<char *>(data)), n);
}

int VEXLO_HSS_Start(const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs, int flags)
{
    (void)flags;    // reserved: the simulator samples every range the same way
    Session::Lock lk(S());
    return S().StartSampling(blocks, count, intervalUs);
}

int VEXLO_HSS_Stop(void)
{
    Session::Lock lk(S());
    if (!S().IsConnected())
        return -1;
    S().Sampling().Stop();
    return 0;
}

int VEXLO_HSS_Read(void *data, uint32_t n)
{
    if (!data)
        return -1;
    Session::Lock lk(S());
    if (!S().IsConnected())
        return -1;
    return int(S().Sampling().Read(static_cast<uint8_t *>(data), n > 0x7FFFFFFFu ? 0x7FFFFFFFu : n));
}

} // extern "C"
