/* The target side of the simulated probe's memory mailbox: setting up the
 * control block `_Korvel_MBX` with one channel. */
#ifndef SAMPLES_MAILBOX_TARGET_H
#define SAMPLES_MAILBOX_TARGET_H

#include <stdint.h>

#include "platform/vexlo/VexloMailbox.h"

/* The identification goes in last: the probe must not find a block that
 * is still being filled. */
static inline void MbxSetUp(VEXLO_MBX_CB *cb, uint8_t *up, uint32_t upSize, uint8_t *down, uint32_t downSize)
{
    const char *id = VEXLO_MBX_ID;
    cb->NumChannels = 1;
    cb->aChannel[0].Up.Buf = (uint32_t)(uintptr_t)up;
    cb->aChannel[0].Up.Size = upSize;
    cb->aChannel[0].Down.Buf = (uint32_t)(uintptr_t)down;
    cb->aChannel[0].Down.Size = downSize;
    __asm volatile("" ::: "memory");
    for (unsigned i = 0; id[i]; i++)
        ((volatile char *)cb->acId)[i] = id[i];
}

#endif
