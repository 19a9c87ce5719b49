/* RV32 traps of every kind, raised on purpose one after another: ecall,
 * ebreak (outside semihosting), illegal instructions, misaligned and
 * faulting loads and stores, a fetch from no memory and a misaligned atomic,
 * then the machine timer interrupt with mtvec in vectored mode. The trap
 * handler records mcause, mepc, mtval and mstatus in g_traps and resumes
 * behind the instruction (after a fetch fault: at the caller). Done() is
 * reached at the end. */
#include <stdint.h>

#define REG(a) (*(volatile uint32_t *)(a))
#define MTIMECMP_LO REG(0x02004000)
#define MTIMECMP_HI REG(0x02004004)
#define MTIME_LO REG(0x0200BFF8)

/* Nothing answers here on the simulated device nor in QEMU's virt machine. */
#define NO_MEMORY 0x05000000u

typedef struct TrapRecord {
    uint32_t mcause, mepc, mtval, mstatus;
} TrapRecordT;

#define MAX_TRAPS 16
volatile TrapRecordT g_traps[MAX_TRAPS];
volatile uint32_t g_trapCount;
volatile uint32_t g_sink;
volatile uint32_t g_word[2] __attribute__((aligned(8)));

void TrapEntry(void);
extern const uint32_t g_trapVectors[];

void Done(void) __attribute__((noinline));
void Done(void)
{
    __asm volatile("nop");
}

static void Record(uint32_t mcause, uint32_t mepc)
{
    uint32_t mtval, mstatus;
    __asm volatile("csrr %0, mtval" : "=r"(mtval));
    __asm volatile("csrr %0, mstatus" : "=r"(mstatus));
    if (g_trapCount < MAX_TRAPS) {
        g_traps[g_trapCount].mcause = mcause;
        g_traps[g_trapCount].mepc = mepc;
        g_traps[g_trapCount].mtval = mtval;
        g_traps[g_trapCount].mstatus = mstatus;
    }
    g_trapCount++;
}

/* frame[0] is the interrupted ra. */
void TrapRecord(uint32_t *frame)
{
    uint32_t mcause, mepc;
    __asm volatile("csrr %0, mcause" : "=r"(mcause));
    __asm volatile("csrr %0, mepc" : "=r"(mepc));
    Record(mcause, mepc);
    if (mcause == 1)
        mepc = frame[0];   /* the fetch could not run: back to the caller */
    else
        mepc += (*(const uint16_t *)mepc & 3) == 3 ? 4 : 2;
    __asm volatile("csrw mepc, %0" ::"r"(mepc));
}

void TimerRecord(uint32_t *frame)
{
    uint32_t mcause, mepc;
    (void)frame;
    __asm volatile("csrr %0, mcause" : "=r"(mcause));
    __asm volatile("csrr %0, mepc" : "=r"(mepc));
    Record(mcause, mepc);
    MTIMECMP_HI = 0xFFFFFFFFu;   /* no further tick */
    MTIMECMP_LO = 0xFFFFFFFFu;
}

typedef void (*Function)(void);

__attribute__((noinline)) static void EnvironmentCall(void)
{
    __asm volatile("ecall" ::: "memory");
}

__attribute__((noinline)) static void Breakpoint(void)
{
    __asm volatile(".option push\n.option norvc\nebreak\n.option pop" ::: "memory");
}

__attribute__((noinline)) static void CompressedBreakpoint(void)
{
    __asm volatile(".2byte 0x9002" ::: "memory");   /* c.ebreak */
}

__attribute__((noinline)) static void IllegalInstruction(void)
{
    __asm volatile(".4byte 0xC0001073" ::: "memory");   /* csrw cycle, zero: a read-only register */
}

__attribute__((noinline)) static void IllegalCompressed(void)
{
    __asm volatile(".2byte 0x0000" ::: "memory");   /* c.unimp */
}

__attribute__((noinline)) static void LoadFromNoMemory(void)
{
    g_sink = REG(NO_MEMORY);
}

__attribute__((noinline)) static void StoreToNoMemory(void)
{
    REG(NO_MEMORY + 8) = 0x1234;
}

__attribute__((noinline)) static void FetchFromNoMemory(void)
{
    ((Function)NO_MEMORY)();
}

__attribute__((noinline)) static void MisalignedAtomic(void)
{
    uint32_t old;
    __asm volatile("amoadd.w %0, %1, (%2)" : "=r"(old) : "r"(1), "r"((uintptr_t)g_word + 2) : "memory");
    g_sink = old;
}

__attribute__((noinline)) static void MisalignedLoad(void)
{
    g_sink = *(volatile uint32_t *)((uintptr_t)g_word + 1);
}

__attribute__((noinline)) static void MisalignedStore(void)
{
    *(volatile uint16_t *)((uintptr_t)g_word + 3) = 0xBEEF;
}

static void TimerInterrupt(void)
{
    __asm volatile("csrw mtvec, %0" ::"r"((uintptr_t)g_trapVectors | 1u));
    MTIMECMP_HI = 0;
    MTIMECMP_LO = MTIME_LO + 50;
    __asm volatile("csrs mie, %0" ::"r"(1u << 7));
    __asm volatile("csrsi mstatus, 8" ::: "memory");
    for (volatile int i = 0; i < 200; i++) {
    }
    __asm volatile("csrci mstatus, 8" ::: "memory");
}

int main(void)
{
    __asm volatile("csrw mtvec, %0" ::"r"((uintptr_t)TrapEntry));
    EnvironmentCall();
    Breakpoint();
    CompressedBreakpoint();
    IllegalInstruction();
    IllegalCompressed();
    LoadFromNoMemory();
    StoreToNoMemory();
    FetchFromNoMemory();
    MisalignedAtomic();
    /* The traps QEMU's virt machine does not raise (it completes misaligned
     * loads and stores) come last, after the mark. */
    Done();
    MisalignedLoad();
    MisalignedStore();
    TimerInterrupt();
    for (;;)
        Done();
}
