/* The Cortex-M part of the task switcher: SysTick drives the tick, PendSV
 * switches the tasks on their process stacks (the handlers use the main stack). */
#include "tasks.h"

#define SYST_CSR (*(volatile uint32_t *)0xE000E010)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04)
#define SCB_SHPR3 (*(volatile uint32_t *)0xE000ED20)
#define ICSR_PENDSVSET (1u << 28)

uint32_t *TaskInitContext(uint32_t *stackTop, void (*entry)(void))
{
    /* r4-r11 as PendSV saves them, then the frame the core pops on return:
     * r0-r3, r12, lr, pc, xpsr (the Thumb bit set). */
    uint32_t *sp = stackTop - 16;
    for (int i = 0; i < 16; i++)
        sp[i] = 0;
    sp[14] = (uint32_t)entry & ~1u;
    sp[15] = 0x01000000u;
    return sp;
}

void SysTick_Handler(void)
{
    SchedulerTick();
    SCB_ICSR = ICSR_PENDSVSET;
}

/* Saves r4-r11 of the running task on its stack and its stack pointer in
 * its Task, lets the scheduler choose, and returns into the chosen task. */
__attribute__((naked)) void PendSV_Handler(void)
{
    __asm volatile(
        "mrs r0, psp\n"
        "stmdb r0!, {r4-r11}\n"
        "ldr r3, =g_currentTask\n"
        "ldr r2, [r3]\n"
        "str r0, [r2]\n"
        "push {r3, lr}\n"
        "bl SchedulerSwitch\n"
        "pop {r3, lr}\n"
        "ldr r2, [r3]\n"
        "ldr r0, [r2]\n"
        "ldmia r0!, {r4-r11}\n"
        "msr psp, r0\n"
        "bx lr\n"
        ".ltorg\n");
}

void TaskYield(void)
{
    SCB_ICSR = ICSR_PENDSVSET;
    __asm volatile("dsb\n"
                   "isb\n" ::: "memory");
}

void StartScheduler(Task *first)
{
    SCB_SHPR3 = 0xFFFF0000u;   /* SysTick and PendSV at the lowest priority */
    SYST_RVR = TICK_CYCLES - 1;
    SYST_CVR = 0;
    SYST_CSR = 7;              /* core clock, interrupt, enable */
    /* The first task runs on its process stack from the frame built for it,
     * with no return address, as every task starts. */
    uint32_t *frame = first->sp + 8;
    __asm volatile("msr psp, %0\n"
                   "movs r0, #2\n"
                   "msr control, r0\n"
                   "isb\n"
                   "movs r0, #0\n"
                   "mov lr, r0\n"
                   "bx %1\n"
                   :
                   : "r"(frame + 8), "r"(frame[6] | 1u)
                   : "r0", "memory");
    for (;;) {
    }
}
