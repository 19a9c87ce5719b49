/* Instruction-step firmware: Thumb IT blocks (conditions that pass and fail,
 * flags set inside a block, a branch ending one, a load from a literal pool),
 * a loop of a known instruction count and C code that the compiler turns
 * into IT blocks and literal pools. Written in assembler where the exact
 * instructions matter. */
#include <stdint.h>

volatile uint32_t g_iterations = 10;   /* passes of CountLoop, set by the tests */
volatile uint32_t g_counter;           /* incremented on every pass of main */
volatile int32_t g_clamped;
const uint32_t g_table[5] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u};

void ItSteps(void);
void CountLoop(uint32_t iterations);

#if defined(__thumb__)
/* Registers r0-r3 and the flags take known values on every instruction, so
 * that a step sequence can be compared register by register. */
__attribute__((naked)) void ItSteps(void)
{
    __asm volatile(
        "  movs r0, #0\n"
        "  movs r1, #1\n"
        "  cmp r0, #0\n"
        "  ite eq\n"
        "  moveq r2, #10\n"            /* passes */
        "  movne r2, #20\n"            /* fails */
        "  cmp r1, #0\n"
        "  itte ne\n"
        "  addne r2, r2, #1\n"
        "  addne.w r3, r2, #0x100\n"   /* 32-bit inside the block */
        "  moveq r3, #0\n"             /* fails, last of the block */
        "  cmp r2, #11\n"
        "  itttt eq\n"
        "  ldreq r0, =0x12345678\n"    /* from the literal pool below */
        "  moveq r1, #2\n"
        "  cmpeq r1, #3\n"             /* sets the flags the next condition reads */
        "  moveq r1, #4\n"             /* fails now */
        "  cmp r1, #2\n"
        "  it eq\n"
        "  beq 1f\n"                   /* a branch ends a block */
        "  movs r0, #0\n"
        "1:\n"
        "  cmp r1, #5\n"
        "  it eq\n"
        "  moveq r1, #6\n"
        "  bx lr\n"
        "  .ltorg\n");
}

/* 1 + 7 * iterations instructions from CountLoop to CountLoopEnd; one of
 * the two conditional additions fails on every pass. */
__attribute__((naked)) void CountLoop(uint32_t iterations)
{
    (void)iterations;
    __asm volatile(
        "  movs r1, #0\n"
        "1:\n"
        "  adds r1, #1\n"
        "  tst r1, #1\n"
        "  ite ne\n"
        "  addne r2, r2, #1\n"
        "  addeq r3, r3, #1\n"
        "  cmp r1, r0\n"
        "  bne 1b\n"
        "  .global CountLoopEnd\n"
        "CountLoopEnd:\n"
        "  bx lr\n");
}
#elif defined(__riscv)
void ItSteps(void)
{
}

/* 1 + 4 * iterations instructions from CountLoop to CountLoopEnd, most of
 * them compressed. */
__attribute__((naked)) void CountLoop(uint32_t iterations)
{
    (void)iterations;
    __asm volatile(
        "  li a1, 0\n"
        "1:\n"
        "  addi a1, a1, 1\n"
        "  andi a2, a1, 1\n"
        "  add a3, a3, a2\n"
        "  bne a1, a0, 1b\n"
        "  .global CountLoopEnd\n"
        "CountLoopEnd:\n"
        "  ret\n");
}
#endif

/* Compiled with optimisation: conditional moves become IT blocks, and the
 * addresses of globals come from literal pools. */
__attribute__((noinline)) int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int main(void)
{
    for (;;) {
        ItSteps();
        CountLoop(g_iterations);
        g_clamped = Clamp((int32_t)g_counter - 5, 0, 3) + (int32_t)g_table[g_counter % 5];
        g_counter++;
    }
    return 0;
}
