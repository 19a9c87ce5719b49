/* A long computation before a function reached once: a run from reset to a
 * breakpoint on Reached covers about 36 million instructions. */
#include <stdint.h>

#define ROUNDS 2570000u

volatile uint32_t g_sum;

void Reached(void)
{
    g_sum++;
}

int main(void)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < ROUNDS; i++)
        sum += i ^ (sum >> 3);
    g_sum = sum;
    Reached();
    for (;;) {
    }
    return 0;
}
