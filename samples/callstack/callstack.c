/* Call-stack firmware: recursion, a call through a function pointer, an
 * inlined function on the call path, and a function that overwrites its own
 * stack frame, for unwinding in the debugger. Lines marked "stop:" are where
 * the tests halt; keep them on their own lines. */
#include <stdint.h>

typedef int32_t (*op_fn)(int32_t n, int32_t acc);

volatile int32_t g_sink;            /* keeps values alive at -O2 */
volatile int32_t g_depth = 4;       /* recursion depth; tests may raise it */
volatile int32_t g_smash = 0;       /* set by a test to run Smash */
volatile uint32_t g_passes;

__attribute__((noinline, noipa)) int32_t Leaf(int32_t x)
{
    int32_t y = x * 3;
    g_sink = y;
    g_sink = y + x; /* stop: leaf */
    return y + 1;
}

/* Inlined into Recurse at every optimisation level. */
static inline __attribute__((always_inline)) int32_t Twice(int32_t v)
{
    int32_t t = Leaf(v + 2);
    g_sink = t;
    return t * 2;
}

__attribute__((noinline, noipa)) int32_t Recurse(int32_t n, int32_t acc)
{
    int32_t local = n * 10 + acc;
    int32_t r;
    if (n <= 0)
        r = Twice(local);
    else
        r = Recurse(n - 1, local);
    g_sink = r; /* no tail call: the frame stays */
    return r + local;
}

__attribute__((noinline, noipa)) int32_t Apply(volatile op_fn *fn, int32_t a, int32_t b)
{
    op_fn f = *fn;
    int32_t result = f(a, b);
    g_sink = result;
    return result - b;
}

__attribute__((noinline, noipa)) void Fill(volatile uint32_t *p, int32_t n, uint32_t pattern)
{
    for (int32_t i = 0; i < n; i++)
        p[i] = pattern;
}

/* Has its buffer overrun over its saved registers and return address (by a
 * callee, whose own frame lies below and stays intact). */
__attribute__((noinline, noipa)) void Smash(uint32_t pattern)
{
    volatile uint32_t buf[2];
    Fill(buf, 12, pattern);
    g_sink = (int32_t)buf[0]; /* stop: smashed */
}

volatile op_fn g_op = Recurse;
/* A global whose name reads as a hexadecimal number: a debugger must still
 * take it for the symbol. */
volatile uint32_t fade;

int main(void)
{
    for (;;) {
        int32_t r = Apply(&g_op, g_depth, 1);
        g_sink = r;
        g_passes++;
        fade = g_passes;
        if (g_smash)
            Smash(0xDEADBEEFu);
    }
}
