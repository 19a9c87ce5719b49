/* Interrupt handlers on top of a known call chain, for unwinding through
 * exception and trap entries: the part both core families share, and what
 * each core's part provides. */
#ifndef IRQSTACK_H
#define IRQSTACK_H

#include <stdint.h>

/* Core clock cycles between two timer interrupts: long enough for the
 * thread code to reach its waiting loop between them. */
#define TICK_CYCLES 2000u

extern volatile uint32_t g_ticks;

/* Shared by the handlers of both cores: counts a tick, or hangs (as a
 * fault handler does) once the thread code asked for it. */
void tick_update(void);

/* The core's part. */
void timer_start(uint32_t cycles);
/* What runs after the first chain: on Cortex-M a task on the process stack. */
void core_phases(void);

#endif
