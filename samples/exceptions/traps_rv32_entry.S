/* Trap entries of the RV32 trap program: the caller-saved registers go into
 * a frame on the stack (word 0 ra, then t0-t2, a0-a7, t3-t6), the C handler
 * gets its address, and mret returns to mepc as the handler left it. */
    .section .text.trapentry, "ax"
    .globl TrapEntry
    .globl TimerEntry
    .globl g_trapVectors

.macro SAVE_AND_CALL handler
    addi sp, sp, -64
    sw ra, 0(sp)
    sw t0, 4(sp)
    sw t1, 8(sp)
    sw t2, 12(sp)
    sw a0, 16(sp)
    sw a1, 20(sp)
    sw a2, 24(sp)
    sw a3, 28(sp)
    sw a4, 32(sp)
    sw a5, 36(sp)
    sw a6, 40(sp)
    sw a7, 44(sp)
    sw t3, 48(sp)
    sw t4, 52(sp)
    sw t5, 56(sp)
    sw t6, 60(sp)
    mv a0, sp
    call \handler
    lw ra, 0(sp)
    lw t0, 4(sp)
    lw t1, 8(sp)
    lw t2, 12(sp)
    lw a0, 16(sp)
    lw a1, 20(sp)
    lw a2, 24(sp)
    lw a3, 28(sp)
    lw a4, 32(sp)
    lw a5, 36(sp)
    lw a6, 40(sp)
    lw a7, 44(sp)
    lw t3, 48(sp)
    lw t4, 52(sp)
    lw t5, 56(sp)
    lw t6, 60(sp)
    addi sp, sp, 64
    mret
.endm

    .balign 4
TrapEntry:
    SAVE_AND_CALL TrapRecord

    .balign 4
TimerEntry:
    SAVE_AND_CALL TimerRecord

/* Vectored mode: exceptions go to the table's start, interrupt n to word n. */
    .balign 64
g_trapVectors:
    .option push
    .option norvc
    j TrapEntry
    .rept 6
    j TrapEntry
    .endr
    j TimerEntry
    .rept 8
    j TrapEntry
    .endr
    .option pop
