/* The RV32 part of the task switcher: the machine timer drives the tick; its
 * trap saves the running task's registers on its stack (tasks_rv32_trap.S),
 * and this handler switches. A task that waits moves the timer to now. */
#include "tasks.h"

#define CLINT_MTIMECMP_LO (*(volatile uint32_t *)0x02004000)
#define CLINT_MTIMECMP_HI (*(volatile uint32_t *)0x02004004)
#define CLINT_MTIME_LO (*(volatile uint32_t *)0x0200BFF8)
#define CLINT_MTIME_HI (*(volatile uint32_t *)0x0200BFFC)
#define MCAUSE_MACHINE_TIMER 0x80000007u
#define FRAME_WORDS 32

void TrapEntry(void);
void StartFirstTask(uint32_t *sp);

static uint64_t g_nextTick;

static uint64_t MTime(void)
{
    uint32_t hi, lo;
    do {
        hi = CLINT_MTIME_HI;
        lo = CLINT_MTIME_LO;
    } while (hi != CLINT_MTIME_HI);
    return ((uint64_t)hi << 32) | lo;
}

static void SetTimerCompare(uint64_t when)
{
    CLINT_MTIMECMP_LO = 0xFFFFFFFFu;   /* no early interrupt while the halves change */
    CLINT_MTIMECMP_HI = (uint32_t)(when >> 32);
    CLINT_MTIMECMP_LO = (uint32_t)when;
}

uint32_t *TaskInitContext(uint32_t *stackTop, void (*entry)(void))
{
    /* Word i holds register xi; word 0 the PC the task resumes at. */
    uint32_t *sp = stackTop - FRAME_WORDS;
    for (int i = 0; i < FRAME_WORDS; i++)
        sp[i] = 0;
    sp[0] = (uint32_t)entry;
    return sp;
}

uint32_t *TrapHandler(uint32_t *sp)
{
    uint32_t cause;
    __asm volatile("csrr %0, mcause" : "=r"(cause));
    if (cause != MCAUSE_MACHINE_TIMER)
        for (;;) {
        }
    g_currentTask->sp = sp;
    if (MTime() >= g_nextTick) {
        SchedulerTick();
        g_nextTick += TICK_CYCLES;
    }
    SchedulerSwitch();
    SetTimerCompare(g_nextTick);
    return g_currentTask->sp;
}

void TaskYield(void)
{
    SetTimerCompare(0);   /* the timer interrupt is due at once */
}

void StartScheduler(Task *first)
{
    __asm volatile("csrw mtvec, %0" : : "r"(TrapEntry));
    g_nextTick = MTime() + TICK_CYCLES;
    SetTimerCompare(g_nextTick);
    __asm volatile("csrs mie, %0" : : "r"(1u << 7));   /* machine timer interrupt */
    StartFirstTask(first->sp);
}
