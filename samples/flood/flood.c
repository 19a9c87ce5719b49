/* Flood firmware: prints numbered lines through semihosting as fast as the
 * host answers, for ever, and counts the requests answered. A debugger that
 * keeps up shows the count rising for as long as the target runs; one that
 * falls behind must slow the target down, never leave it stopped. */
#include <stdint.h>

#include "../common/semihosting.h"

volatile uint32_t g_requests;   /* requests answered so far */

/* "flood <n>\n" into buf (at least 20 bytes). */
static void FormatLine(char *buf, uint32_t n)
{
    static const char prefix[] = "flood ";
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    int k = 0;
    for (; prefix[k]; k++)
        buf[k] = prefix[k];
    while (count)
        buf[k++] = digits[--count];
    buf[k++] = '\n';
    buf[k] = 0;
}

int main(void)
{
    char line[20];
    for (;;) {
        FormatLine(line, g_requests);
        SemiCall(SYS_WRITE0, (uintptr_t)line);
        g_requests++;
    }
    return 0;
}
