/* Interrupt handlers on top of a known call chain (the part both cores
 * share): thread code main -> st_init -> timer_init -> cpu_wait spins while
 * the timer interrupt's handler calls tick_update -> tick_leaf. Every
 * caller stores after its call, so that no call is a tail call. At the end
 * the next handler hangs in handler_hang, where a halt finds it as it finds
 * a fault handler. Every argument of the chain is a constant, so that a
 * debugger shows the same values wherever the interrupt hits. Lines marked
 * "stop:" are where the tests halt; keep them on their own lines. */
#include "irqstack.h"

volatile uint32_t g_ticks;
volatile uint32_t g_spins;
volatile uint32_t g_last;
volatile uint32_t g_phase;
volatile uint32_t g_tickRuns;
volatile uint32_t g_hang;
volatile uint32_t g_hangSpins;

/* The count comes by pointer, so that the marked line's code follows the
 * function's first instruction in every build. */
__attribute__((noinline, noipa)) uint32_t tick_leaf(volatile uint32_t *count, uint32_t seen)
{
    uint32_t next = seen + 1;
    *count = next; /* stop: tick leaf */
    return next;
}

__attribute__((noinline, noipa)) void handler_hang(void)
{
    for (;;)
        g_hangSpins++; /* stop: hang */
}

__attribute__((noinline, noipa)) void tick_update(void)
{
    g_last = tick_leaf(&g_ticks, g_ticks);
    if (g_hang)
        handler_hang();
    g_tickRuns++;
}

/* The arguments stay in registers at -O2, which the interrupt's entry saves. */
__attribute__((noinline, noipa)) void cpu_wait(uint32_t until, uint32_t step)
{
    while (g_ticks < until)
        g_spins += step; /* stop: cpu wait */
}

__attribute__((noinline, noipa)) void timer_init(uint32_t cycles)
{
    g_ticks = 0;
    timer_start(cycles);
    cpu_wait(3, 5);
    g_phase = 1;
}

__attribute__((noinline, noipa)) void st_init(void)
{
    timer_init(TICK_CYCLES);
    g_phase = 2;
}

int main(void)
{
    st_init();
    core_phases();
    g_hang = 1;
    for (;;)
        g_spins++; /* stop: idle */
}
