/* Terminal firmware: prints through ITM stimulus port 0 (SWO) on Cortex-M,
 * echoes what the host writes into the memory mailbox `_Korvel_MBX` back to
 * the host, and changes a counter and a wave on every pass for high-speed
 * sampling. */
#include <stdarg.h>
#include <stdint.h>

#include "../common/mailbox_target.h"

#define UP_SIZE 256
#define DOWN_SIZE 64

VEXLO_MBX_CB _Korvel_MBX;               /* the mailbox control block the probe looks for */
static uint8_t s_up[UP_SIZE];           /* target to host */
static uint8_t s_down[DOWN_SIZE];       /* host to target */
volatile uint32_t g_passes;             /* incremented on every pass of the main loop */
volatile int32_t g_wave;                /* a triangle between 0 and 100, one step per pass */
volatile uint32_t g_echoed;             /* bytes echoed to the host */

#if defined(__thumb__)
#define ITM_PORT8(n) (*(volatile uint8_t *)(0xE0000000u + 4u * (n)))
#define ITM_PORT32(n) (*(volatile uint32_t *)(0xE0000000u + 4u * (n)))
#define ITM_TER (*(volatile uint32_t *)0xE0000E00u)
#define ITM_TCR (*(volatile uint32_t *)0xE0000E80u)

/* Nothing goes out unless a debugger enabled the ITM and port 0; a port
 * reads non-zero when it can take a byte. */
static void PutChar(char c)
{
    if ((ITM_TCR & 1u) == 0 || (ITM_TER & 1u) == 0)
        return;
    while (ITM_PORT32(0) == 0) {
    }
    ITM_PORT8(0) = (uint8_t)c;
}
#else
static void PutChar(char c)
{
    (void)c;    /* RISC-V has no ITM */
}
#endif

static void PutString(const char *s)
{
    while (*s)
        PutChar(*s++);
}

static void PutUnsigned(uint32_t v, uint32_t base)
{
    char digits[11];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v);
    while (n)
        PutChar(digits[--n]);
}

/* printf through the ITM: %s, %c, %d, %u, %x and %%. */
void ItmPrintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    for (; *fmt; fmt++) {
        if (*fmt != '%') {
            PutChar(*fmt);
            continue;
        }
        switch (*++fmt) {
        case 's': PutString(va_arg(ap, const char *)); break;
        case 'c': PutChar((char)va_arg(ap, int)); break;
        case 'u': PutUnsigned(va_arg(ap, uint32_t), 10); break;
        case 'x': PutUnsigned(va_arg(ap, uint32_t), 16); break;
        case 'd': {
            const int32_t v = va_arg(ap, int32_t);
            if (v < 0)
                PutChar('-');
            PutUnsigned(v < 0 ? 0u - (uint32_t)v : (uint32_t)v, 10);
            break;
        }
        case '%': PutChar('%'); break;
        case 0: fmt--; break;
        default: PutChar('?'); break;
        }
    }
    va_end(ap);
}

static void MbxInit(void)
{
    MbxSetUp(&_Korvel_MBX, s_up, UP_SIZE, s_down, DOWN_SIZE);
}

static uint32_t MbxRead(uint8_t *dst, uint32_t n)
{
    volatile VEXLO_MBX_RING *r = &_Korvel_MBX.aChannel[0].Down;
    uint32_t rd = r->RdOff, k = 0;
    const uint32_t wr = r->WrOff;
    while (rd != wr && k < n) {
        dst[k++] = s_down[rd];
        rd = (rd + 1) % DOWN_SIZE;
    }
    r->RdOff = rd;
    return k;
}

static uint32_t MbxWrite(const uint8_t *src, uint32_t n)
{
    volatile VEXLO_MBX_RING *r = &_Korvel_MBX.aChannel[0].Up;
    uint32_t wr = r->WrOff, k = 0;
    while (k < n) {
        const uint32_t next = (wr + 1) % UP_SIZE;
        if (next == r->RdOff)
            break;  /* full: the host has not read yet */
        s_up[wr] = src[k++];
        wr = next;
    }
    r->WrOff = wr;
    return k;
}

int main(void)
{
    MbxInit();
    ItmPrintf("Tavix io %s %d %u 0x%x %c%%\n", "ready", -42, 42u, 0xBEEFu, '!');
    for (;;) {
        uint8_t buf[DOWN_SIZE];
        const uint32_t n = MbxRead(buf, sizeof buf);
        if (n) {
            const uint32_t w = MbxWrite(buf, n);
            g_echoed += w;
            ItmPrintf("echo %u\n", w);
        }
        const uint32_t phase = g_passes % 200u;
        g_wave = phase < 100u ? (int32_t)phase : (int32_t)(200u - phase);
        g_passes++;
    }
    return 0;
}
