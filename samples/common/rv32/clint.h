/* The RV32 core-local timer of the simulated devices and of QEMU's virt
 * machine: mtime and mtimecmp at the usual CLINT addresses. */
#ifndef CLINT_H
#define CLINT_H

#include <stdint.h>

#define CLINT_MTIMECMP_LO (*(volatile uint32_t *)0x02004000)
#define CLINT_MTIMECMP_HI (*(volatile uint32_t *)0x02004004)
#define CLINT_MTIME_LO (*(volatile uint32_t *)0x0200BFF8)
#define CLINT_MTIME_HI (*(volatile uint32_t *)0x0200BFFC)

/* The 64-bit time, read in halves: the high half again until it held. */
static inline uint64_t ClintTime(void)
{
    uint32_t hi, lo;
    do {
        hi = CLINT_MTIME_HI;
        lo = CLINT_MTIME_LO;
    } while (hi != CLINT_MTIME_HI);
    return ((uint64_t)hi << 32) | lo;
}

/* The time of the next timer interrupt. */
static inline void ClintSetCompare(uint64_t when)
{
    CLINT_MTIMECMP_LO = 0xFFFFFFFFu; /* no early interrupt while the halves change */
    CLINT_MTIMECMP_HI = (uint32_t)(when >> 32);
    CLINT_MTIMECMP_LO = (uint32_t)when;
}

#endif
