/* Trace firmware: a deterministic run of some ten thousand instructions from
 * reset to a marked line, through calls, loops and both outcomes of
 * conditional branches, with no interrupts; for comparing the instruction
 * trace with a reference debugger's single steps. Lines marked "stop:" are
 * where the tests halt; keep them on their own lines. */
#include <stdint.h>

#define ROUNDS 140

volatile uint32_t g_acc;
volatile uint32_t g_done;
static uint32_t s_state = 7u;

__attribute__((noinline)) static uint32_t Step(uint32_t v)
{
    if (v & 1u)
        return 3u * v + 1u;
    return v >> 1;
}

__attribute__((noinline)) uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t r = a ^ (b << 3);
    for (uint32_t i = 0; i < (b & 3u); i++)
        r += i * a;
    return r;
}

int main(void)
{
    for (uint32_t i = 0; i < ROUNDS; i++) {
        s_state = Step(s_state);
        if (s_state == 1u)
            s_state = 27u + i;
        g_acc = Mix(g_acc, s_state);
    }
    g_done = 1u; /* stop: done */
    for (;;)
        g_acc = g_acc + 1u;
}
