/* A small device's firmware as it is written for real: an interrupt handler
 * feeds received bytes into a ring buffer, a command parser driven by a
 * table of state handlers consumes them, a recursive walk sums a tree of
 * settings, small helpers the compiler inlines or leaves by a tail call,
 * a text built into a char buffer from a table of names, and 64-bit
 * counters. It makes three rounds, then stops in Done and idles.
 * The interrupt is pended by the program itself (PendSV on Cortex-M, the
 * machine timer due at once on RV32), so that it is taken at one place on
 * every run. */
#include <stdint.h>

#define RING_SIZE 8u

struct ring {
    uint8_t data[RING_SIZE];
    uint32_t head; /* next slot to write */
    uint32_t tail; /* next slot to read */
};

enum state { ST_IDLE, ST_LENGTH, ST_BODY, ST_COUNT };

struct parser {
    enum state state;
    uint32_t want;
    uint32_t got;
    char text[12];
};

struct setting {
    int32_t value;
    const struct setting *left;
    const struct setting *right;
};

typedef enum state (*handler_fn)(struct parser *p, uint8_t byte);

static struct ring g_rx;
static struct parser g_parser;
volatile uint64_t g_bytes;    /* bytes received since reset */
volatile uint64_t g_checks;   /* running checksum over every command */
volatile uint32_t g_irqs;
volatile uint32_t g_done;
volatile int32_t g_sink;      /* keeps values alive when optimised */
char g_report[32];

/* What the line delivers: a length byte, then that many bytes. */
static const uint8_t kWire[] = {3, 'a', 'b', 'c', 2, 'o', 'k', 4, 'r', 'u', 'n', '!'};
static uint32_t g_wireAt;

static const char *const kStateNames[ST_COUNT] = {"idle", "length", "body"};

static const struct setting kLeaves[3] = {{4, 0, 0}, {9, 0, 0}, {1, 0, 0}};
static const struct setting kMid = {6, &kLeaves[0], &kLeaves[1]};
static const struct setting kRoot = {2, &kMid, &kLeaves[2]};

void PendReceive(void);

static uint32_t RingNext(uint32_t at)
{
    return (at + 1u) % RING_SIZE;
}

static int RingPut(struct ring *r, uint8_t byte)
{
    uint32_t next = RingNext(r->head);
    if (next == r->tail)
        return 0; /* full: the byte is lost */
    r->data[r->head] = byte;
    r->head = next;
    return 1;
}

static int RingGet(struct ring *r, uint8_t *byte)
{
    if (r->tail == r->head)
        return 0;
    *byte = r->data[r->tail];
    r->tail = RingNext(r->tail);
    return 1;
}

/* The receive interrupt's work: the next bytes of the wire into the ring. */
void ReceiveIrq(void)
{
    uint32_t n = 0;
    g_irqs++;
    while (n < 4 && g_wireAt < sizeof kWire) {
        if (!RingPut(&g_rx, kWire[g_wireAt]))
            break;
        g_wireAt++;
        n++;
    }
    g_bytes += n;
}

__attribute__((noinline)) uint64_t Mix(uint64_t sum, uint8_t byte)
{
    uint64_t next = (sum << 5) + sum;
    return next ^ byte;
}

/* Ends in a call the compiler makes a jump. */
__attribute__((noinline)) uint64_t Check(uint64_t sum, uint8_t byte)
{
    g_sink = byte;
    return Mix(sum + 1u, byte);
}

static enum state OnIdle(struct parser *p, uint8_t byte)
{
    (void)byte;
    p->got = 0;
    return ST_LENGTH;
}

static enum state OnLength(struct parser *p, uint8_t byte)
{
    p->want = byte < sizeof p->text ? byte : sizeof p->text - 1u;
    p->got = 0;
    return p->want ? ST_BODY : ST_IDLE;
}

static enum state OnBody(struct parser *p, uint8_t byte)
{
    p->text[p->got++] = (char)byte;
    g_checks = Check(g_checks, byte);
    if (p->got < p->want) /* stop: body more */
        return ST_BODY;
    p->text[p->got] = '\0';
    return ST_IDLE;
}

static const handler_fn kHandlers[ST_COUNT] = {OnIdle, OnLength, OnBody};

__attribute__((noinline)) enum state Feed(struct parser *p, uint8_t byte)
{
    enum state from = p->state;
    p->state = kHandlers[from](p, byte);
    return p->state;
}

/* The sum of a tree of settings, depth first. */
__attribute__((noinline)) int32_t SumSettings(const struct setting *s, int32_t depth)
{
    if (!s)
        return 0;
    int32_t below = SumSettings(s->left, depth + 1);
    below += SumSettings(s->right, depth + 1);
    return s->value * depth + below;
}

static char *PutText(char *out, const char *text)
{
    while (*text)
        *out++ = *text++; /* stop: put text */
    return out;
}

static char *PutNumber(char *out, uint64_t value)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = (char)('0' + (uint32_t)(value & 7u));
        value >>= 3;
    } while (value);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

/* "<state> <bytes in octal> <text>" into the report buffer. */
__attribute__((noinline)) uint32_t Report(const struct parser *p)
{
    char *out = g_report; /* stop: report start */
    out = PutText(out, kStateNames[p->state]);
    *out++ = ' ';
    out = PutNumber(out, g_bytes);
    *out++ = ' ';
    out = PutText(out, p->text); /* stop: report text */
    *out = '\0';
    return (uint32_t)(out - g_report);
}

__attribute__((noinline)) uint32_t Poll(uint32_t round)
{
    uint8_t byte = 0;
    uint32_t taken = 0;
    PendReceive(); /* stop: pend receive */
    while (RingGet(&g_rx, &byte)) {
        Feed(&g_parser, byte);
        taken++;
    }
    g_sink = SumSettings(&kRoot, (int32_t)round);
    return taken + Report(&g_parser); /* stop: report call */
}

__attribute__((noinline)) void Done(uint32_t length)
{
    g_done = length; /* stop: done */
}

int main(void)
{
    uint32_t length = 0;
    for (uint32_t round = 0; round < 3; round++)
        length += Poll(round); /* stop: poll */
    Done(length);
    for (;;)
        g_sink++;
}

#if defined(__arm__)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04)
#define ICSR_PENDSVSET (1u << 28)

void PendSV_Handler(void)
{
    ReceiveIrq();
}

/* Pends the receive interrupt: taken after the barrier. */
__attribute__((noinline)) void PendReceive(void)
{
    SCB_ICSR = ICSR_PENDSVSET;
    __asm volatile("dsb\n\tisb" ::: "memory"); /* stop: pended */
}
#else
#include "../common/rv32/clint.h"

__attribute__((interrupt("machine"), aligned(4))) void MachineTimer_Handler(void)
{
    CLINT_MTIMECMP_HI = 0xFFFFFFFFu; /* no further interrupt */
    ReceiveIrq();
} /* stop: handler end */

/* Pends the receive interrupt: the machine timer's, due at once. */
__attribute__((noinline)) void PendReceive(void)
{
    static uint32_t ready;
    if (!ready) {
        /* mtimecmp has no defined reset value (QEMU's is 0): never due
         * before the first pend, or the interrupt would also be taken
         * where it is enabled. */
        CLINT_MTIMECMP_HI = 0xFFFFFFFFu;
        __asm volatile("csrw mtvec, %0" : : "r"(MachineTimer_Handler)); /* direct mode */
        __asm volatile("csrs mie, %0" : : "r"(1u << 7));
        __asm volatile("csrs mstatus, %0" : : "r"(1u << 3));
        ready = 1;
    }
    ClintSetCompare(ClintTime());
}
#endif
