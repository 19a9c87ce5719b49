/* Line-table firmware: optimised code where the statement rows of two or
 * more lines share one address (a line whose own code the compiler merged
 * into the next line's, the next line's row following at the same address),
 * lines whose other rows are no statements, and a loop whose rows differ by
 * discriminator only. A breakpoint on each line is compared with gdb's
 * "break rows.c:LINE". Lines marked "stop:" are where the tests halt; keep
 * them on their own lines. */
#include <stdint.h>

volatile int32_t g_sink;   /* keeps values alive when optimised */
volatile int32_t g_in = 5;

struct pair {
    int32_t lo;
    int32_t hi;
};

/* Stores through pointers: each line's store is scheduled among the others. */
__attribute__((noinline, noipa)) int32_t Fill(struct pair *p, int32_t *h, int32_t v)
{
    p->lo = v - 3;
    p->hi = v + 3;
    h[0] = v - 1;
    h[1] = v * 2 - 1;
    h[2] = v * 3 - 1;
    return p->hi - p->lo;
}

/* A block whose lines the compiler folds into the store that ends it. */
__attribute__((noinline, noipa)) int32_t Pick(int32_t kind, int32_t v)
{
    struct pair range;
    int32_t hist[3];
    const int32_t width = Fill(&range, hist, v);
    int32_t err = v - kind;
    int32_t r = 0;
    if (kind > 0) {
        int32_t e = v * 3 + g_in;
        int32_t lost = e ^ kind;
        r = lost + 1;
        g_sink = e; /* stop: block end */
    }
    g_sink = err + range.lo + hist[2];
    return r + err + width;
}

/* A byte-copy loop: GCC gives the rows of its lines discriminators, and
 * rows of one line that follow each other differ only by them. */
__attribute__((noinline, noipa)) void Copy(char *to, const char *from, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        to[i] = (char)(from[i] + 1);
    g_sink = n;
}

char g_text[8] = "rows";
char g_copy[8];

int main(void)
{
    for (;;) {
        int32_t a = Pick(g_in & 3, g_in);
        g_sink = a;
        Copy(g_copy, g_text, (g_in & 3) + 2);
    }
}
