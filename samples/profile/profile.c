/* Profile firmware: loops of known bounds, a recursion reached through a
 * function pointer, and a handler that the tests enter as an interrupt
 * would (the simulated core delivers no interrupts of its own). Lines marked
 * "stop:" are where the tests halt; keep them on their own lines. */
#include <stdint.h>

#define OUTER 7
#define INNER 3
#define FACT_N 5

typedef uint32_t (*fn_t)(uint32_t n);

volatile uint32_t g_sink;
volatile uint32_t g_passes;
volatile uint32_t g_ticks;

__attribute__((noinline, noipa)) void Inner(void)
{
    g_sink = g_sink + 1u;
}

__attribute__((noinline, noipa)) uint32_t Fact(uint32_t n)
{
    if (n <= 1u)
        return 1u;
    return n * Fact(n - 1u);
}

__attribute__((noinline, noipa)) void TickHandler(void)
{
    g_ticks = g_ticks + 1u;
}

volatile fn_t g_fn = Fact;
/* Keeps the handler in the link: nothing calls it, the tests enter it. */
void (*volatile g_vector)(void) = TickHandler;

int main(void)
{
    if (!g_vector)
        return 1;
    for (;;) {
        for (int i = 0; i < OUTER; i++) {
            for (int j = 0; j < INNER; j++) {
                Inner(); /* stop: call */
            }
        }
        g_sink = g_fn(FACT_N);
        g_passes = g_passes + 1u; /* stop: pass */
    }
}
