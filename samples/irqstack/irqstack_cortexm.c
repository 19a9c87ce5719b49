/* The Cortex-M part: SysTick counts the ticks and pends PendSV, and a task
 * runs on the process stack (switched to by hand, as an RTOS's first task
 * is), so that exceptions interrupt code on both stacks. */
#include "irqstack.h"

#define SYST_CSR (*(volatile uint32_t *)0xE000E010)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018)
#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04)
#define ICSR_PENDSVSET (1u << 28)

volatile uint32_t g_pendsvRuns;
volatile uint32_t g_taskSpins;

/* The process stack: 8-byte aligned, as the procedure call standard wants. */
static uint32_t g_taskStack[128] __attribute__((aligned(8)));

void timer_start(uint32_t cycles)
{
    SYST_RVR = cycles - 1;
    SYST_CVR = 0;
    SYST_CSR = 7; /* core clock, interrupt, enable */
}

void SysTick_Handler(void)
{
    tick_update();
    SCB_ICSR = ICSR_PENDSVSET;
}

__attribute__((noinline, noipa)) void pendsv_work(void)
{
    uint32_t runs = g_pendsvRuns;
    g_pendsvRuns = runs + 1; /* stop: pendsv work */
}

void PendSV_Handler(void)
{
    pendsv_work();
}

__attribute__((noinline, noipa)) void task_wait(uint32_t until, uint32_t step)
{
    while (g_ticks < until)
        g_taskSpins += step; /* stop: task wait */
}

__attribute__((noinline, noipa)) void task_main(void)
{
    g_ticks = 0;
    task_wait(3, 7);
    g_taskSpins = 0;
}

/* Calls fn on the process stack whose top is given and returns on the main
 * stack: the thread mode's stack pointer is switched through CONTROL.SPSEL.
 * r5 keeps the main stack's frame, and the call-frame directives say so,
 * so that a debugger finds the caller from the process stack too. */
__attribute__((naked, noinline)) void run_on_process_stack(void (*fn)(void), uint32_t *top)
{
    __asm volatile("push {r4, r5, r6, lr}\n"
                   ".cfi_def_cfa_offset 16\n"
                   ".cfi_offset r4, -16\n"
                   ".cfi_offset r5, -12\n"
                   ".cfi_offset r6, -8\n"
                   ".cfi_offset lr, -4\n"
                   "mov r5, sp\n"
                   ".cfi_def_cfa_register r5\n"
                   "msr psp, r1\n"
                   "mrs r4, control\n"
                   "orr r1, r4, #2\n"
                   "msr control, r1\n"
                   "isb\n"
                   "blx r0\n"
                   "msr control, r4\n"
                   "isb\n"
                   "pop {r4, r5, r6, pc}\n");
}

void core_phases(void)
{
    run_on_process_stack(task_main, g_taskStack + sizeof g_taskStack / sizeof g_taskStack[0]);
    g_taskSpins = 0;
}
