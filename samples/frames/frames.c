/* Frames firmware: the shapes whose frames, locals and source steps the
 * debugger is compared with gdb on: a direct recursion, a call through a
 * function pointer, a function inlined in pieces, a call as a function's last
 * instruction and one-line functions. Lines marked "stop:" are where the
 * tests halt; keep them on their own lines. */
#include <stdint.h>

typedef int32_t (*step_fn)(int32_t x);

struct node {
    int32_t value;
    const struct node *next;
};

volatile int32_t g_sink;   /* keeps values alive at -O2 */
volatile uint32_t g_rounds;

static const struct node g_list[4] = {
    {5, &g_list[1]},
    {7, &g_list[2]},
    {11, &g_list[3]},
    {13, 0},
};

__attribute__((noinline, noipa)) int32_t Square(int32_t x) { return x * x; } /* stop: square */

__attribute__((noinline, noipa)) int32_t Cube(int32_t x) { return Square(x) * x; }

/* Inlined into Blend; at -O2 Blend's own work lies between its pieces. */
static inline __attribute__((always_inline)) int32_t Mix(int32_t a, int32_t b)
{
    int32_t m = a * 7;
    g_sink = m;
    for (int32_t i = 0; i < b; i++)
        m += Square(i + a);
    g_sink = m;
    return m;
}

__attribute__((noinline, noipa)) int32_t Walk(const struct node *s, int32_t depth)
{
    int32_t here = s->value + depth;
    if (!s->next)
        return Square(here) + depth; /* stop: bottom */
    int32_t below = Walk(s->next, depth + 1); /* stop: walk */
    g_sink = below;
    return below + here;
}

__attribute__((noinline, noipa)) int32_t Apply(volatile step_fn *fn, int32_t x)
{
    step_fn f = *fn;
    int32_t r = f(x); /* stop: apply */
    g_sink = r;
    return r - x;
}

__attribute__((noinline, noipa)) int32_t Blend(int32_t a, int32_t b)
{
    int32_t x = a * 5 + (int32_t)g_rounds;
    int32_t y = Mix(a, b) + x;
    g_sink = x; /* stop: blend */
    return x + y;
}

volatile step_fn g_step = Cube;

/* Never returns: the call to it is its caller's last instruction. */
__attribute__((noreturn, noinline, noipa)) void Run(int32_t seed)
{
    for (;;) {
        int32_t w = Walk(&g_list[0], seed);
        int32_t a = Apply(&g_step, w & 7);
        int32_t b = Blend(a & 15, 3);
        g_sink = w + a + b;
        g_rounds++;
    }
}

int main(void)
{
    g_sink = Square(3);
    Run(g_sink & 1);
}
