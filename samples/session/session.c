/* Session firmware: a counter, a table and a call in an endless loop, for a
 * debugging session that a project script drives alone (session_*.vdebug).
 * Lines marked "stop:" are where the session halts; keep them on their own lines. */
#include <stdint.h>

volatile uint32_t g_ticks;          /* counts the passes; the session writes it */
int32_t g_values[4] = {1, 2, 3, 4};
uint32_t g_total;                   /* the last sum */

static int32_t Scale(int32_t v, int32_t k)
{
    return v * k;
}

uint32_t Accumulate(int32_t k)
{
    uint32_t sum = 0;
    for (int i = 0; i < 4; i++)
        sum += (uint32_t)Scale(g_values[i], k);
    return sum;
}

int main(void)
{
    int32_t k = 3;
    for (;;) {
        g_total = Accumulate(k);
        g_ticks++; /* stop: tick */
        k++;
    }
    return 0;
}
