/* Source-step firmware: the lines whose next, step and finish are compared
 * with gdb's in optimised code: small inlined functions, tail calls (one
 * function reached by two paths of them), a return decided in an IT block,
 * a function whose first line is halted at on every call, inline
 * expansions nested at one address and a tail call made from an inlined
 * body. Lines marked
 * "stop:" are where the tests start; keep them on their own lines. */
#include <stdint.h>

volatile int32_t g_sink;   /* keeps values alive when optimised */
volatile int32_t g_input = 9;
volatile uint32_t g_rounds;

static inline __attribute__((always_inline)) int32_t Twice(int32_t v)
{
    int32_t t = v + v; /* stop: twice */
    g_sink = t;
    return t;
}

static inline __attribute__((always_inline)) int32_t Clip(int32_t v, int32_t hi)
{
    if (v > hi)
        v = hi;
    return v;
}

__attribute__((noinline)) int32_t Limit(int32_t v, int32_t lo, int32_t hi)
{
    if (v < lo) /* stop: limit */
        return lo;
    return v > hi ? hi : v; /* stop: limit return */
}

__attribute__((noinline)) int32_t Scale(int32_t v)
{
    int32_t r = v * 3; /* stop: scale */
    g_sink = r;
    r = Twice(r) + 1; /* stop: scale twice */
    g_sink = r;
    return r;
}

__attribute__((noinline)) int32_t Forward(int32_t v)
{
    g_sink = v; /* stop: forward */
    return Scale(v + 1);
}

__attribute__((noinline)) int32_t Accumulate(int32_t n)
{
    int32_t sum = 0; /* stop: accumulate */
    for (int32_t i = 0; i < n; i++)
        sum += Clip(i * 5, 20);
    g_sink = sum;
    return sum;
}

int32_t Outer(int32_t v);

/* Two tail calls into one function by two paths that part in the middle:
 * only the ends the paths share are certain. */
__attribute__((noinline)) int32_t Settle(int32_t v)
{
    g_sink = v; /* stop: settle */
    return v + 3;
}

__attribute__((noinline)) int32_t Rise(int32_t v)
{
    g_sink = v;
    return Settle(v + 2);
}

__attribute__((noinline)) int32_t Fall(int32_t v)
{
    g_sink = -v;
    return Settle(v - 2);
}

__attribute__((noinline)) int32_t Branch(int32_t v)
{
    if (v & 1)
        return Rise(v);
    return Fall(v);
}

__attribute__((noinline)) int32_t Route(int32_t v)
{
    g_sink = v;
    return Branch(v + g_input);
}

/* A tail call made from an inlined body: Relay's expansion of Handoff ends
 * in a jump to Deposit. Past their calls through g_tick both arguments are
 * known only as values on entry: Deposit's through the jump's call site,
 * which gives it from Relay's, and that through main's call of Relay. */
__attribute__((noinline)) int32_t Tick(void)
{
    return g_input;
}

/* Called through a pointer, as a callback is: the compiler cannot tell which
 * registers the call keeps, so no value stays in one across it. */
int32_t (*volatile g_tick)(void) = Tick;

__attribute__((noinline)) int32_t Deposit(int32_t v)
{
    g_sink = v;
    g_sink = g_tick();
    return 5; /* stop: deposit */
}

static inline __attribute__((always_inline)) int32_t Handoff(int32_t v)
{
    g_sink = g_tick();
    return Deposit(v * 2);
}

__attribute__((noinline)) int32_t Relay(int32_t v)
{
    g_sink = v + 1;
    return Handoff(v);
}

int main(void)
{
    for (;;) {
        int32_t a = Limit(g_input, 0, 7); /* stop: main */
        int32_t b = Twice(a);
        int32_t c = Forward(b);
        int32_t d = Accumulate(a);
        int32_t e = Route(d);
        g_sink = a + b + c + d + e;
        g_rounds++;
        g_sink = Outer(b);
        g_sink = Relay(a);
    }
}

/* Inline expansions nested in one another that begin at one address: the
 * call of Middle in Outer starts with Middle's call of Inner. */
static inline __attribute__((always_inline)) int32_t Inner(int32_t v)
{
    g_sink = v; /* stop: inner */
    return g_input + v;
}

static inline __attribute__((always_inline)) int32_t Middle(int32_t v)
{
    return Inner(v) * 2;
}

__attribute__((noinline)) int32_t Outer(int32_t v)
{
    g_sink = v + 1; /* stop: outer */
    return Middle(v) + 1;
}
