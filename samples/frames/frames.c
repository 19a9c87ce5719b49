/* Frames firmware: the shapes whose frames, locals and source steps the
 * debugger is compared with gdb on: a direct recursion, a call through a
 * function pointer, a function inlined in pieces, a call as a function's last
 * instruction, one-line functions, blocks and switch cases with locals of
 * their own, a structure and an array in a caller's frame, a float, a double
 * and text buffers among them, and an argument an optimised build only has
 * as the value it had at the function's entry. Lines marked
 * "stop:" are where the tests halt; keep them on their own lines. */
#include <stdint.h>

typedef int32_t (*step_fn)(int32_t x);

struct node {
    int32_t value;
    const struct node *next;
};

volatile int32_t g_sink;   /* keeps values alive at -O2 */
volatile uint32_t g_rounds;
/* Read whole, so that no floating-point arithmetic (a library call on the
 * cores without a floating-point unit) comes into the program. */
volatile float g_gains[4] = {0.5f, 0.1f, 62.75f, -3.25e-5f};
volatile double g_means[4] = {1.0 / 3.0, 0.1, 85.666666666666671, 1e300};
volatile float g_fsink;
volatile double g_dsink;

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

/* Overwrites the registers a call may clobber: a value its caller kept there
 * is gone once it runs. */
__attribute__((noinline, noipa)) int32_t Scramble(int32_t x)
{
    int32_t k = x ^ 0x5A5A; /* stop: scramble */
    g_sink = k;
    return k + 1;
}

/* Inlined into Sort, with a call of its own. */
static inline __attribute__((always_inline)) int32_t Twice(int32_t a)
{
    int32_t d = a * 2;
    return Scramble(d) + d;
}

struct span {
    int32_t lo;
    int32_t hi;
};

/* Fills its caller's structure and array through pointers, as firmware fills
 * a reading: they stay in the caller's stack frame at -O2 too. */
__attribute__((noinline, noipa)) int32_t Measure(struct span *out, int32_t *hist, int32_t v)
{
    out->lo = v - 3;
    out->hi = v + 3;
    hist[0] = v - 1;
    hist[1] = v * 2 - 1;
    hist[2] = v * 3 - 1;
    return out->hi - out->lo;
}

/* Names a reading: text (the rest of the buffer zeroed) and raw bytes that
 * are no text, written through pointers into the caller's frame. */
__attribute__((noinline, noipa)) void Label(char *text, char *raw, int32_t kind)
{
    static const char names[4][8] = {"zero", "one", "two", "three"};
    const char *from = names[kind & 3];
    /* Byte by byte, without a loop: no library call, no loop discriminators. */
    text[0] = from[0];
    text[1] = from[1];
    text[2] = from[2];
    text[3] = from[3];
    text[4] = from[4];
    text[5] = from[5];
    text[6] = from[6];
    text[7] = from[7];
    raw[0] = 1;
    raw[1] = (char)(0x80 | kind);
    raw[2] = 0x7f;
    raw[3] = (char)(kind & 1);
}

/* Blocks and switch cases with locals of their own, a name an inner block
 * shadows, a value in a register the call overwrites, a structure and an
 * array the frame holds, and at -O2 calls whose return address follows rows
 * of several lines. */
__attribute__((noinline, noipa)) int32_t Sort(int32_t kind, int32_t v, int32_t scale)
{
    struct span range;
    int32_t hist[3];
    char name[8];
    char raw[4];
    const int32_t width = Measure(&range, hist, v);
    /* scale is not needed after this line. */
    const int32_t share = v / scale;
    const float ratio = g_gains[kind & 3];
    const double mean = g_means[kind & 3];
    Label(name, raw, kind);
    int32_t err = v - kind;
    int32_t r = 0;
    if (kind > 0) {
        int32_t err = v * 3 + (int32_t)g_rounds;
        int32_t lost = err ^ kind;
        r = Scramble(lost);
        g_sink = err; /* stop: inner */
    }
    switch (kind & 3) {
    case 0: {
        int32_t zero = v + 100;
        r += Twice(zero);
        break;
    }
    case 1: {
        int32_t one = v * 7;
        int32_t half = one >> 1;
        r += Scramble(one) + half;
        break;
    }
    default: {
        int32_t other = v - 9;
        if (other > 0)
            r -= Scramble(other);
        break;
    }
    }
    g_sink = err + range.lo + hist[2] + name[0] + raw[1] + share;
    g_fsink = ratio;
    g_dsink = mean;
    return r + err + width;
}

/* Never returns: the call to it is its caller's last instruction. */
__attribute__((noreturn, noinline, noipa)) void Run(int32_t seed)
{
    for (;;) {
        int32_t w = Walk(&g_list[0], seed);
        int32_t a = Apply(&g_step, w & 7);
        int32_t b = Blend(a & 15, 3);
        int32_t s = Sort((int32_t)(g_rounds & 3), b, 4);
        g_sink = w + a + b + s;
        g_rounds++;
    }
}

int main(void)
{
    g_sink = Square(3);
    Run(g_sink & 1);
}
