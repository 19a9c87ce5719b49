// SWO, mailbox terminal and high-speed sampling: not simulated yet.
#include "platform/vexlo/Vexlo.h"

#include <cstring>

// These answer "not supported" so that the engine turns the features off.
// The simulation will add them with code and memory hooks that exist only
// while a feature is started, so that they cost nothing otherwise.
extern "C" {

int VEXLOARM_SWO_DisableTarget(uint32_t portMask)
{
    (void)portMask;
    return 0;
}

int VEXLOARM_SWO_Control(uint32_t cmd, void *data)
{
    (void)data;
    const uint32_t kFlush = 2;
    return cmd == kFlush ? 0 : -1;
}

int VEXLOARM_SWO_EnableTarget(uint32_t cpuHz, uint32_t swoHz, int mode, uint32_t portMask)
{
    (void)cpuHz;
    (void)swoHz;
    (void)mode;
    (void)portMask;
    return -1;
}

int VEXLOARM_SWO_GetCompatibleSpeeds(uint32_t cpuHz, uint32_t maxSwoHz, uint32_t *list, uint32_t n)
{
    (void)cpuHz;
    (void)maxSwoHz;
    (void)list;
    (void)n;
    return 0;
}

int VEXLOARM_SWO_ReadStimulus(int port, uint8_t *data, uint32_t n)
{
    (void)port;
    (void)data;
    (void)n;
    return 0;
}

int VEXLO_MBXERMINAL_Control(int cmd, void *data)
{
    (void)cmd;
    (void)data;
    return -1;
}

int VEXLO_MBXERMINAL_Read(int buffer, char *data, uint32_t n)
{
    (void)buffer;
    (void)data;
    (void)n;
    return -1;
}

int VEXLO_MBXERMINAL_Write(int buffer, const char *data, uint32_t n)
{
    (void)buffer;
    (void)data;
    (void)n;
    return -1;
}

int VEXLO_HSS_Start(const VEXLO_HSS_MEM_BLOCK_DESC *blocks, int count, int intervalUs, int flags)
{
    (void)flags;
    const int kMaxBlocks = 511;
    if (!blocks || count <= 0 || intervalUs < 0)
        return -1;
    return count > kMaxBlocks ? -3 : -4;
}

int VEXLO_HSS_Stop(void)
{
    return 0;
}

int VEXLO_HSS_Read(void *data, uint32_t n)
{
    (void)data;
    (void)n;
    return 0;
}

} // extern "C"
