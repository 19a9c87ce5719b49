/* The RV32 part: the machine timer's trap goes straight to a handler that
 * the compiler saves and restores (its call-frame information says where). */
#include "irqstack.h"

#include "../common/rv32/clint.h"

static uint32_t g_period;

__attribute__((interrupt("machine"), aligned(4))) void MachineTimer_Handler(void)
{
    tick_update();
    ClintSetCompare(ClintTime() + g_period);
}

void timer_start(uint32_t cycles)
{
    g_period = cycles;
    __asm volatile("csrw mtvec, %0" : : "r"(MachineTimer_Handler)); /* direct mode */
    ClintSetCompare(ClintTime() + cycles);
    __asm volatile("csrs mie, %0" : : "r"(1u << 7));     /* machine timer interrupt */
    __asm volatile("csrs mstatus, %0" : : "r"(1u << 3)); /* interrupts on */
}

void core_phases(void)
{
}
