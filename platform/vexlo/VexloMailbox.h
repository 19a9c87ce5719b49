/* The memory mailbox of the simulated probe: the control block the target firmware keeps in RAM. */
#ifndef VEXLO_MAILBOX_H
#define VEXLO_MAILBOX_H

/* Shared by the probe library and the sample firmware (C, 32-bit targets).
 * The firmware defines the block as the global `_Korvel_MBX`, fills it and
 * writes the identification last; the probe finds it at the address the
 * debugger gives (the symbol's) or by searching RAM for the identification.
 * Each channel has two rings of bytes: up (target to host) and down (host
 * to target). A ring is empty when WrOff equals RdOff and holds at most
 * Size - 1 bytes; only the producer writes WrOff, only the consumer RdOff.
 * The layout is a protocol with firmware in the field: append only. */

#include <stdint.h>

#define VEXLO_MBX_ID "Korvel MBX"
#define VEXLO_MBX_ID_SIZE 16
#define VEXLO_MBX_MAX_CHANNELS 8

typedef struct VEXLO_MBX_RING {
    uint32_t Buf;       /* target address of the bytes */
    uint32_t Size;      /* bytes at Buf */
    uint32_t WrOff;     /* next byte written, 0 to Size - 1 */
    uint32_t RdOff;     /* next byte read, 0 to Size - 1 */
} VEXLO_MBX_RING;

typedef struct VEXLO_MBX_CHANNEL {
    VEXLO_MBX_RING Up;      /* read by VEXLO_MBXERMINAL_Read */
    VEXLO_MBX_RING Down;    /* written by VEXLO_MBXERMINAL_Write */
} VEXLO_MBX_CHANNEL;

typedef struct VEXLO_MBX_CB {
    char acId[VEXLO_MBX_ID_SIZE];   /* VEXLO_MBX_ID, zero-padded */
    uint32_t NumChannels;           /* 1 to VEXLO_MBX_MAX_CHANNELS */
    uint32_t Reserved[3];
    VEXLO_MBX_CHANNEL aChannel[1];  /* NumChannels of them */
} VEXLO_MBX_CB;

#ifdef __cplusplus
static_assert(sizeof(VEXLO_MBX_RING) == 16, "mailbox ring size");
static_assert(__builtin_offsetof(VEXLO_MBX_CB, NumChannels) == 16, "mailbox channel count");
static_assert(__builtin_offsetof(VEXLO_MBX_CB, aChannel) == 32, "mailbox channels");
#endif

#endif
