/* Terminal firmware: greets the debugger's terminal on every channel it has
 * (semihosting console, ITM stimulus port 0 on Cortex-M, the memory mailbox
 * `_Korvel_MBX`), reads one line from the semihosting console and answers
 * it, then echoes what arrives in the mailbox. With g_flood set it prints
 * g_floodBytes of numbered lines into the mailbox as fast as the host takes
 * them, keeping every byte the host sends meanwhile in g_received. */
#include <stdint.h>

#include "../common/semihosting.h"
#include "../common/mailbox_target.h"

#define UP_SIZE 4096
#define DOWN_SIZE 256
#define RECEIVED_SIZE 1024

VEXLO_MBX_CB _Korvel_MBX;               /* the mailbox control block the probe looks for */
/* The probe writes and reads these while the program runs: volatile, so
 * that no access is kept in a register or moved past the ring offsets. */
static volatile uint8_t s_up[UP_SIZE];          /* target to host */
static volatile uint8_t s_down[DOWN_SIZE];      /* host to target */

volatile uint32_t g_flood;              /* set by the debugger: print g_floodBytes, then stop */
volatile uint32_t g_floodBytes = 1024u * 1024u;
volatile uint32_t g_floodDone;          /* bytes of the flood written so far */
uint8_t g_received[RECEIVED_SIZE];      /* every byte the host sent through the mailbox, in order */
volatile uint32_t g_receivedCount;
char g_line[64];                        /* the line read from the semihosting console */
volatile uint32_t g_lineLength;
volatile uint32_t g_passes;

#if defined(__thumb__)
#define ITM_PORT8(n) (*(volatile uint8_t *)(0xE0000000u + 4u * (n)))
#define ITM_PORT32(n) (*(volatile uint32_t *)(0xE0000000u + 4u * (n)))
#define ITM_TER (*(volatile uint32_t *)0xE0000E00u)
#define ITM_TCR (*(volatile uint32_t *)0xE0000E80u)

/* Nothing goes out unless a debugger enabled the ITM and port 0. */
static void ItmString(const char *s)
{
    if ((ITM_TCR & 1u) == 0 || (ITM_TER & 1u) == 0)
        return;
    for (; *s; s++) {
        while (ITM_PORT32(0) == 0) {
        }
        ITM_PORT8(0) = (uint8_t)*s;
    }
}
#else
static void ItmString(const char *s)
{
    (void)s;    /* RISC-V has no ITM */
}
#endif

static void MbxInit(void)
{
    /* Only the ring addresses are stored: nothing is accessed through them here. */
    MbxSetUp(&_Korvel_MBX, (uint8_t *)s_up, UP_SIZE, (uint8_t *)s_down, DOWN_SIZE);
}

/* Bytes the host sent, kept in g_received as well. */
static uint32_t MbxRead(uint8_t *dst, uint32_t n)
{
    volatile VEXLO_MBX_RING *r = &_Korvel_MBX.aChannel[0].Down;
    uint32_t rd = r->RdOff, k = 0;
    const uint32_t wr = r->WrOff;
    while (rd != wr && k < n) {
        dst[k] = s_down[rd];
        if (g_receivedCount < RECEIVED_SIZE)
            g_received[g_receivedCount++] = dst[k];
        k++;
        rd = (rd + 1) % DOWN_SIZE;
    }
    r->RdOff = rd;
    return k;
}

/* Writes all n bytes, waiting while the ring is full (the host reads it). */
static void MbxWriteAll(const uint8_t *src, uint32_t n)
{
    volatile VEXLO_MBX_RING *r = &_Korvel_MBX.aChannel[0].Up;
    uint32_t wr = r->WrOff;
    for (uint32_t k = 0; k < n;) {
        const uint32_t next = (wr + 1) % UP_SIZE;
        if (next == r->RdOff)
            continue;
        s_up[wr] = src[k++];
        wr = next;
        r->WrOff = wr;
    }
}

static uint32_t StrLen(const char *s)
{
    uint32_t n = 0;
    while (s[n])
        n++;
    return n;
}

static void MbxString(const char *s)
{
    MbxWriteAll((const uint8_t *)s, StrLen(s));
}

static void SemiString(const char *s)
{
    SemiCall(SYS_WRITE0, (uintptr_t)s);
}

/* One console line from the semihosting host: its length. */
static uint32_t SemiReadLine(char *buf, uint32_t size)
{
    static const char tt[] = ":tt";
    uint32_t open[3] = {(uint32_t)(uintptr_t)tt, 0, 3};
    const int32_t handle = SemiCall(SYS_OPEN, (uintptr_t)open);
    uint32_t read[3] = {(uint32_t)handle, (uint32_t)(uintptr_t)buf, size - 1};
    const int32_t left = SemiCall(SYS_READ, (uintptr_t)read);
    uint32_t n = left >= 0 && (uint32_t)left <= size - 1 ? size - 1 - (uint32_t)left : 0;
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
        n--;
    buf[n] = 0;
    return n;
}

/* Numbered lines of eight bytes ("0000001\n"), cut at g_floodBytes. */
static void Flood(void)
{
    char line[8];
    uint8_t sink[DOWN_SIZE];
    uint32_t number = 0;
    while (g_floodDone < g_floodBytes) {
        uint32_t v = ++number;
        for (int i = 6; i >= 0; i--) {
            line[i] = (char)('0' + v % 10);
            v /= 10;
        }
        line[7] = '\n';
        uint32_t n = g_floodBytes - g_floodDone;
        if (n > sizeof line)
            n = sizeof line;
        MbxWriteAll((const uint8_t *)line, n);
        g_floodDone += n;
        (void)MbxRead(sink, sizeof sink);
    }
}

int main(void)
{
    MbxInit();
    ItmString("SWO: hello from the target\n");
    MbxString("MBX: hello from the target\n");
    SemiString("Semihosting: hello from the target\n");
    SemiString("Semihosting: type a line\n");
    g_lineLength = SemiReadLine(g_line, sizeof g_line);
    SemiString("Semihosting: read \"");
    SemiString(g_line);
    SemiString("\"\n");
    for (;;) {
        if (g_flood) {
            Flood();
            g_flood = 0;
        }
        uint8_t buf[DOWN_SIZE];
        const uint32_t n = MbxRead(buf, sizeof buf);
        if (n)
            MbxWriteAll(buf, n);
        g_passes++;
    }
    return 0;
}
