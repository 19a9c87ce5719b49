/* The RV32 part of the task switcher: the machine timer drives the tick; its
 * trap saves the running task's registers on its stack (tasks_rv32_trap.S),
 * and this handler switches. A task that waits moves the timer to now. */
#include "tasks.h"

#include "../common/rv32/clint.h"

#define MCAUSE_MACHINE_TIMER 0x80000007u
#define FRAME_WORDS 32

void TrapEntry(void);
void StartFirstTask(uint32_t *sp);

static uint64_t g_nextTick;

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
    if (ClintTime() >= g_nextTick) {
        SchedulerTick();
        g_nextTick += TICK_CYCLES;
    }
    SchedulerSwitch();
    ClintSetCompare(g_nextTick);
    return g_currentTask->sp;
}

void TaskYield(void)
{
    ClintSetCompare(0);   /* the timer interrupt is due at once */
}

void StartScheduler(Task *first)
{
    __asm volatile("csrw mtvec, %0" : : "r"(TrapEntry));
    g_nextTick = ClintTime() + TICK_CYCLES;
    ClintSetCompare(g_nextTick);
    __asm volatile("csrs mie, %0" : : "r"(1u << 7));   /* machine timer interrupt */
    StartFirstTask(first->sp);
}
