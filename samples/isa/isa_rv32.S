/* Instruction-set coverage for RV32IMAC with Zicsr and Zifencei: every
 * instruction kind, compressed forms included, for the core plugin tests.
 * Never executed. */
    .option arch, +c, +zicsr, +zifencei
    .section .text.main, "ax", %progbits
    .global main
    .type main, %function
main:
    lui     a0, 0x12345
    auipc   a1, 0x1
    addi    a0, a0, -42
    slti    a1, a0, 5
    sltiu   a1, a0, 5
    seqz    a1, a0
    xori    a2, a1, 0x7f
    not     a2, a1
    ori     a3, a2, 1
    andi    a4, a3, 0x3f0
    slli    a5, a4, 3
    srli    a5, a5, 1
    srai    a5, a5, 31
    add     a0, a1, a2
    sub     a0, a1, a2
    neg     a0, a1
    sll     a0, a1, a2
    slt     a0, a1, a2
    sltu    a0, a1, a2
    snez    a0, a1
    xor     a0, a1, a2
    srl     a0, a1, a2
    sra     a0, a1, a2
    or      a0, a1, a2
    and     a0, a1, a2
    mul     a0, a1, a2
    mulh    a0, a1, a2
    mulhsu  a0, a1, a2
    mulhu   a0, a1, a2
    div     a0, a1, a2
    divu    a0, a1, a2
    rem     a0, a1, a2
    remu    a0, a1, a2
    lb      a0, -1(a1)
    lh      a0, 2(a1)
    lw      a0, 2040(s2)
    lbu     a0, 0(s2)
    lhu     a0, 6(s2)
    sb      a0, -1(s2)
    sh      a0, 2(s2)
    sw      a0, -2048(s2)
    li      t0, 100000
    mv      t1, t0
    nop
    fence
    fence   r, w
    fence.i
    csrr    a0, mstatus
    csrw    mtvec, a0
    csrs    mie, a1
    csrc    mie, a1
    csrrw   a0, mscratch, a1
    csrrs   a0, 0x7c0, a1
    csrwi   mstatus, 8
    csrrci  a0, mstatus, 8
    lr.w    a0, (a1)
    sc.w    a2, a0, (a1)
    amoswap.w a0, a2, (a1)
    amoadd.w a0, a2, (a1)
    amoxor.w.aq a0, a2, (a1)
    amoand.w.rl a0, a2, (a1)
    amoor.w.aqrl a0, a2, (a1)
    amomin.w a0, a2, (a1)
    amomax.w a0, a2, (a1)
    amominu.w a0, a2, (a1)
    amomaxu.w a0, a2, (a1)
    ecall
    ebreak
    wfi
    mret
    /* compressed */
    c.addi4spn s0, sp, 16
    c.lw    a0, 4(s1)
    c.sw    a0, 8(s1)
    c.nop
    c.addi  a0, -3
    c.li    a1, 31
    c.addi16sp sp, -64
    c.lui   a2, 0x1f
    c.lui   a2, 0xfffe0
    c.srli  s0, 3
    c.srai  s0, 31
    c.andi  s0, -1
    c.sub   s0, s1
    c.xor   s0, a5
    c.or    s0, a4
    c.and   s0, a3
    c.slli  a0, 5
    c.lwsp  a0, 12(sp)
    c.swsp  a0, 252(sp)
    c.mv    a0, a1
    c.add   a0, a1
    c.ebreak
    /* semihosting sequence */
    .option push
    .option norvc
    slli    x0, x0, 0x1f
    ebreak
    srai    x0, x0, 7
    .option pop
    /* control flow */
back:
    beq     a0, a1, back
    bne     a0, a1, fwd
    blt     a0, a1, back
    bge     a0, a1, fwd
    bltu    a0, a1, back
    bgeu    a0, a1, fwd
    beqz    a0, back
    bnez    a0, fwd
    bltz    a0, back
    bgez    a0, fwd
    blez    a0, back
    bgtz    a0, fwd
    c.beqz  a0, back
    c.bnez  a0, fwd
fwd:
    jal     Leaf
    jal     t0, Leaf
    jal     a0, back
    j       back
    c.j     fwd
    c.jal   Leaf
    jalr    a5
    jalr    ra, 8(a5)
    jalr    t0, 0(a5)
    jr      a5
    c.jr    a5
    c.jalr  a5
    jalr    zero, 4(ra)
    jr      t0
    ret
    c.jr    ra
    .size main, . - main

    .type Leaf, %function
Leaf:
    ret
    .size Leaf, . - Leaf
