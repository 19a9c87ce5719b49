/* Instruction-set coverage for Cortex-M (ARMv6-M, ARMv7-M, ARMv7E-M with FPU,
 * ARMv8-M mainline): one encoding of each kind that changes decoding or
 * control flow, for the core plugin tests. Never executed. */
    .syntax unified
    .arch armv8-m.main
    .arch_extension dsp
    .fpu fpv5-sp-d16
    .thumb

    .section .text.main, "ax", %progbits
    .global main
    .type main, %function
    .thumb_func
main:
    /* 16-bit data processing, loads and stores */
    movs    r0, #1
    adds    r1, r0, #7
    subs    r2, r1, r0
    lsls    r3, r2, #3
    lsrs    r3, r3, #1
    asrs    r4, r3, #2
    cmp     r0, #5
    cmn     r1, r2
    ands    r0, r1
    orrs    r0, r2
    eors    r0, r3
    bics    r0, r4
    mvns    r1, r0
    muls    r2, r1, r2
    mov     r8, r0
    add     r9, r8
    cmp     r9, r8
    ldr     r0, [r1, #4]
    str     r0, [sp, #8]
    ldrb    r2, [r1, r3]
    strh    r2, [r1, #2]
    ldrsh   r2, [r1, r3]
    ldr     r0, =0x12345678
    adr     r0, literal
    add     r0, sp, #16
    add     sp, #8
    sub     sp, #8
    sxtb    r0, r1
    uxth    r0, r1
    rev     r0, r1
    push    {r4-r7, lr}
    pop     {r4-r7}
    stmia   r0!, {r1, r2}
    ldmia   r0!, {r1, r2}
    /* 32-bit data processing */
    movw    r0, #0x1234
    movt    r0, #0x5678
    add.w   r0, r1, r2, lsl #2
    sub.w   r0, r1, #0x100
    addw    r0, r1, #0xfff
    and.w   r0, r1, #0xff00ff00
    orr.w   r0, r1, r2, ror #4
    bfi     r0, r1, #4, #8
    ubfx    r0, r1, #3, #5
    sbfx    r0, r1, #3, #5
    clz     r0, r1
    rbit    r0, r1
    mul     r0, r1, r2
    mla     r0, r1, r2, r3
    mls     r0, r1, r2, r3
    umull   r0, r1, r2, r3
    smlal   r0, r1, r2, r3
    sdiv    r0, r1, r2
    udiv    r0, r1, r2
    ssat    r0, #8, r1
    usat    r0, #8, r1
    /* DSP (ARMv7E-M) */
    smlabb  r0, r1, r2, r3
    smulbb  r0, r1, r2
    qadd    r0, r1, r2
    sadd16  r0, r1, r2
    uadd8   r0, r1, r2
    sel     r0, r1, r2
    pkhbt   r0, r1, r2, lsl #8
    /* 32-bit loads and stores */
    ldr.w   r0, [r1, #0x100]
    ldr     r0, [r1, #-4]
    ldr     r0, [r1], #4
    ldr     r0, [r1, #4]!
    ldr.w   r0, [r1, r2, lsl #2]
    ldrd    r0, r1, [r2, #8]
    strd    r0, r1, [r2, #-8]
    ldrex   r0, [r1]
    strex   r2, r0, [r1]
    ldrexb  r0, [r1]
    lda     r0, [r1]
    stl     r0, [r1]
    push.w  {r4-r11, lr}
    pop.w   {r4-r11}
    stmdb   r0!, {r1-r3}
    ldmdb   r0, {r1-r3}
    pld     [r0, #64]
    /* System */
    mrs     r0, primask
    msr     basepri, r0
    cpsid   i
    cpsie   i
    dmb     sy
    dsb     sy
    isb     sy
    wfi
    wfe
    sev
    nop
    nop.w
    svc     #3
    bkpt    #1
    bkpt    #0xab
    udf     #0
    udf.w   #1000
    /* FPU */
    vldr    s0, [r0, #4]
    vstr    s1, [r0, #8]
    vadd.f32 s0, s1, s2
    vmul.f32 s0, s1, s2
    vdiv.f32 s0, s1, s2
    vsqrt.f32 s0, s1
    vcvt.s32.f32 s0, s1
    vmov    r0, s0
    vmov    s0, r0
    vcmp.f32 s0, s1
    vmrs    APSR_nzcv, fpscr
    vpush   {s16-s17}
    vpop    {s16-s17}
    /* ARMv8-M security extension */
    sg
    tt      r0, r1
    ttt     r0, r1
    bxns    lr
    blxns   r3
    /* Control flow */
    b       near
    nop
near:
    b.w     far
    beq     near
    bne.w   far
    cbz     r0, near2
    cbnz    r1, near2
    nop
    nop
near2:
    bl      Leaf
    blx     r3
    bx      r3
    it      eq
    moveq   r0, #1
    ite     ne
    addne   r0, r0, #1
    subeq   r0, r0, #1
    itt     gt
    movgt   r0, r1
    bxgt    lr
    ittet   lt
    addlt   r0, r1
    sublt   r0, r1
    movge   r0, r1
    poplt   {r4, pc}
    tbb     [pc, r0]
    .byte   0, 1
    tbh     [pc, r0, lsl #1]
    .hword  0, 1
    ldr     pc, [r0]
    ldr     pc, [sp], #4
    mov     pc, lr
    add     pc, r0
    ldmia.w sp!, {r4, pc}
    ldmia   r0, {r1, pc}
    pop     {r4, pc}
    b       literal_end
    .p2align 2
literal:
    .word   0xdeadbeef
    .ltorg
literal_end:
    bx      lr
    .p2align 8
far:
    b.w     main
    .size main, . - main

    .type Leaf, %function
    .thumb_func
Leaf:
    mov     r0, lr
    bx      lr
    .size Leaf, . - Leaf
