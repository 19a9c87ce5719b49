/* An RTOS started as the common Cortex-M ports start theirs: the first task
 * through svc 0 on its process stack, task switches in PendSV (pended by a
 * task that yields and by the SysTick tick), the registers a switch saves
 * kept on each task's stack beside the frame the core stacks. Built for
 * hardware floating point, the switch also saves s16-s31 of a task whose
 * frame is the extended one (EXC_RETURN bit 4 clear), and the core stacks
 * s0-s15 lazily. Two tasks compute with floats, one with integers only; each
 * checks that its results survive the switches. Done() is reached when every
 * task has run its rounds. */
#include <stdint.h>

#define REG(a) (*(volatile uint32_t *)(a))
#define SYST_CSR REG(0xE000E010)
#define SYST_RVR REG(0xE000E014)
#define SYST_CVR REG(0xE000E018)
#define SCB_ICSR REG(0xE000ED04)
#define SCB_SHPR2 REG(0xE000ED1C)
#define SCB_SHPR3 REG(0xE000ED20)
#define SCB_CPACR REG(0xE000ED88)
#define ICSR_PENDSVSET (1u << 28)

/* Cycles between ticks on the simulated core; rounds before the tick starts
 * (until then tasks switch only when they yield, the same on every board). */
#define TICK_CYCLES 3000u
#define YIELD_ROUNDS 2u
#define DONE_ROUNDS 6u
#define STACK_WORDS 256u
/* Interrupts at or below this priority are masked in the kernel's critical sections. */
#define MAX_SYSCALL_PRIORITY 0x50u

typedef struct Tcb {
    uint32_t *sp;            /* saved context: the switch code relies on offset 0 */
    const char *name;
    volatile uint32_t rounds;
    volatile uint32_t errors;
} Tcb;

static uint32_t g_stacks[3][STACK_WORDS] __attribute__((aligned(8)));
Tcb g_tcbs[3];
Tcb *volatile g_current;
volatile uint32_t g_ticks;
volatile uint32_t g_switches;
volatile uint32_t g_tickStarted;

void Done(void) __attribute__((noinline));
void Done(void)
{
    __asm volatile("nop");
}

void TaskExit(void)
{
    for (;;) {
    }
}

/* The context a task starts from, as PendSV would have left it: r4-r11 and
 * EXC_RETURN (thread mode, process stack, basic frame) below the frame the
 * core pops: r0 (the argument), r1-r3, r12, lr, pc, xPSR (Thumb). */
static uint32_t *InitStack(uint32_t *top, void (*entry)(Tcb *), Tcb *arg)
{
    uint32_t *sp = top - 17;
    for (int i = 0; i < 17; i++)
        sp[i] = 0;
    sp[8] = 0xFFFFFFFDu;
    sp[9] = (uint32_t)arg;
    sp[14] = (uint32_t)TaskExit;
    sp[15] = (uint32_t)entry & ~1u;
    sp[16] = 0x01000000u;
    return sp;
}

void SwitchContext(void)
{
    g_current = g_current == &g_tcbs[2] ? &g_tcbs[0] : g_current + 1;
    g_switches++;
}

static void Yield(void)
{
    SCB_ICSR = ICSR_PENDSVSET;
    __asm volatile("dsb\nisb" ::: "memory");
}

static void StartTick(void)
{
    SYST_RVR = TICK_CYCLES - 1;
    SYST_CVR = 0;
    SYST_CSR = 7;   /* core clock, interrupt, enable */
    g_tickStarted = 1;
}

void SysTick_Handler(void)
{
    g_ticks++;
    SCB_ICSR = ICSR_PENDSVSET;
}

/* The first task's context is restored by hand and entered by the
 * exception return: process stack, thread mode. */
__attribute__((naked)) void SVC_Handler(void)
{
    __asm volatile("ldr r3, =g_current\n"
                   "ldr r1, [r3]\n"
                   "ldr r0, [r1]\n"
                   "ldmia r0!, {r4-r11, r14}\n"
                   "msr psp, r0\n"
                   "isb\n"
                   "mov r0, #0\n"
                   "msr basepri, r0\n"
                   "bx r14\n"
                   ".ltorg\n");
}

__attribute__((naked)) void PendSV_Handler(void)
{
    __asm volatile("mrs r0, psp\n"
                   "isb\n"
                   "ldr r3, =g_current\n"
                   "ldr r2, [r3]\n"
#if defined(__ARM_FP)
                   "tst r14, #0x10\n"
                   "it eq\n"
                   "vstmdbeq r0!, {s16-s31}\n"
#endif
                   "stmdb r0!, {r4-r11, r14}\n"
                   "str r0, [r2]\n"
                   "stmdb sp!, {r0, r3}\n"
                   "mov r0, %0\n"
                   "msr basepri, r0\n"
                   "dsb\n"
                   "isb\n"
                   "bl SwitchContext\n"
                   "mov r0, #0\n"
                   "msr basepri, r0\n"
                   "ldmia sp!, {r0, r3}\n"
                   "ldr r1, [r3]\n"
                   "ldr r0, [r1]\n"
                   "ldmia r0!, {r4-r11, r14}\n"
#if defined(__ARM_FP)
                   "tst r14, #0x10\n"
                   "it eq\n"
                   "vldmiaeq r0!, {s16-s31}\n"
#endif
                   "msr psp, r0\n"
                   "isb\n"
                   "bx r14\n"
                   ".ltorg\n" ::"i"(MAX_SYSCALL_PRIORITY));
}

__attribute__((naked, noinline)) void StartFirstTask(void)
{
    __asm volatile("ldr r0, =0xE000ED08\n"   /* the main stack back to its top */
                   "ldr r0, [r0]\n"
                   "ldr r0, [r0]\n"
                   "msr msp, r0\n"
                   "mov r0, #0\n"
                   "msr control, r0\n"
                   "cpsie i\n"
                   "cpsie f\n"
                   "dsb\n"
                   "isb\n"
                   "svc 0\n"
                   "nop\n"
                   ".ltorg\n");
}

/* Work whose result is known before it starts: a change of any register it
 * keeps across a switch changes the result. */
static float FloatSeries(float seed, int n)
{
    float x = seed, y = seed * 0.5f, z = 1.0f;
    for (int i = 0; i < n; i++) {
        x = x * 0.75f + y;
        y = y * 0.5f - z * 0.25f;
        z = z + x * 0.125f;
    }
    return x + y + z;
}

static uint32_t IntSeries(uint32_t seed, int n)
{
    uint32_t a = seed, b = seed ^ 0x5A5A5A5Au, c = 7;
    for (int i = 0; i < n; i++) {
        a = a * 1664525u + 1013904223u;
        b ^= a >> 3;
        c += b & 0xFF;
    }
    return a ^ b ^ c;
}

static void NoteRound(Tcb *self)
{
    self->rounds++;
    if (self->rounds == YIELD_ROUNDS && self == &g_tcbs[0])
        StartTick();
    if (g_tcbs[0].rounds >= DONE_ROUNDS && g_tcbs[1].rounds >= DONE_ROUNDS && g_tcbs[2].rounds >= DONE_ROUNDS)
        Done();
    if (!g_tickStarted)
        Yield();
}

/* Read anew each round, so that no round's result is computed once for all. */
volatile float g_floatSeeds[2] = {1.5f, -2.25f};
volatile uint32_t g_intSeed = 12345u;

void FloatTask(Tcb *self)
{
    const int which = self == &g_tcbs[0] ? 0 : 1;
    __asm volatile("cpsid i" ::: "memory");
    const float expected = FloatSeries(g_floatSeeds[which], 400);
    __asm volatile("cpsie i" ::: "memory");
    for (;;) {
        if (FloatSeries(g_floatSeeds[which], 400) != expected)
            self->errors++;
        NoteRound(self);
    }
}

void IntTask(Tcb *self)
{
    __asm volatile("cpsid i" ::: "memory");
    const uint32_t expected = IntSeries(g_intSeed, 600);
    __asm volatile("cpsie i" ::: "memory");
    for (;;) {
        if (IntSeries(g_intSeed, 600) != expected)
            self->errors++;
        NoteRound(self);
    }
}

int main(void)
{
#if defined(__ARM_FP)
    SCB_CPACR |= 0xFu << 20;   /* full access to CP10 and CP11 */
    __asm volatile("dsb\nisb" ::: "memory");
#endif
    static const char *const names[3] = {"float A", "integer", "float B"};
    void (*const entries[3])(Tcb *) = {FloatTask, IntTask, FloatTask};
    for (int i = 0; i < 3; i++) {
        g_tcbs[i].name = names[i];
        g_tcbs[i].sp = InitStack(g_stacks[i] + STACK_WORDS, entries[i], &g_tcbs[i]);
    }
    g_current = &g_tcbs[0];
    SCB_SHPR2 = 0x00000000u;   /* SVCall */
    SCB_SHPR3 = 0xF0F00000u;   /* PendSV and SysTick at the lowest priority */
    StartFirstTask();
    return 0;
}
