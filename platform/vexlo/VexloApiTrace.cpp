// Exported calls of the probe library: simple instruction trace and its statistics.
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
    // The simulated probe streams the trace to the host: its statistics
    // can be read while the target runs.
    const uint32_t caps = VEXLO_RAWTRACE_CAP_STREAMING;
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

} // extern "C"
