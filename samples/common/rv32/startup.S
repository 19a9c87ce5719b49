/* Reset entry of the RV32 samples: stack and global pointer, then C. */
    .section .text.init, "ax"
    .globl _start
_start:
    .option push
    .option norelax
    la gp, __global_pointer$
    .option pop
    la sp, _estack
    call RuntimeStart
1:  j 1b
