/* Vector table and reset handler of the Cortex-M samples. */
#include <stdint.h>

/* Only the address of this symbol matters: it is the initial stack pointer. */
extern uint32_t _estack;
void RuntimeStart(void);

void Reset_Handler(void)
{
    RuntimeStart();
}

void Default_Handler(void)
{
    for (;;) {
    }
}

/* Weak, so a sample's own function of the same name takes the vector slot without a change to the
   table. */
void NMI_Handler(void) __attribute__((weak, alias("Default_Handler")));
void HardFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SVC_Handler(void) __attribute__((weak, alias("Default_Handler")));
void PendSV_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));

/* The core fixes the order: word 0 loads the stack pointer at reset, word n handles exception n,
   so SysTick_Handler is at 15. */
__attribute__((section(".isr_vector"), used)) void (*const g_vectors[16])(void) = {
    (void (*)(void))&_estack, Reset_Handler, NMI_Handler, HardFault_Handler,
    Default_Handler, Default_Handler, Default_Handler, 0, 0, 0, 0,
    SVC_Handler, Default_Handler, 0, PendSV_Handler, SysTick_Handler,
};
