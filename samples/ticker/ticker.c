/* Ticker: a counter that keeps going and a semihosting line every so many
 * counts, as firmware that logs through the debugger does. The data graph
 * samples g_ticks while the debugger serves the program's output. */
#include <stdint.h>

#include "../common/semihosting.h"

volatile uint32_t g_ticks;      /* one more each pass */
volatile float g_level;         /* a sawtooth between 0 and 1 */
volatile uint32_t g_lines;      /* lines written to the debugger's console */

static void Tick(void)
{
    g_ticks++;
    g_level = (float)(g_ticks % 1000u) / 1000.0f;
}

int main(void)
{
    for (;;) {
        Tick();
        if (g_ticks % 20000u == 0) {
            SemiCall(SYS_WRITE0, (uintptr_t) "tick\n");
            g_lines++;
        }
    }
    return 0;
}
