/* Private register access of the simulated probe library for our core
 * support plugins. The engine never calls these: it reaches CPU registers
 * only through the core plugin, and the plugin reaches them here.
 * Register indices are the library's own ("probe indices"); the plugins map
 * their core register numbers onto them (MapRegIndex). Values are shared
 * with the plugins: append only. */
#ifndef VEXLO_REGS_H
#define VEXLO_REGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cortex-M probe register indices. */
enum VEXLO_ARM_REG {
    VEXLO_ARM_R0 = 0,       /* R0..R12 = 0..12 */
    VEXLO_ARM_SP = 13,      /* the active stack pointer (MSP or PSP) */
    VEXLO_ARM_LR = 14,
    VEXLO_ARM_PC = 15,
    VEXLO_ARM_XPSR = 16,
    VEXLO_ARM_MSP = 17,
    VEXLO_ARM_PSP = 18,
    VEXLO_ARM_PRIMASK = 19,
    VEXLO_ARM_BASEPRI = 20,
    VEXLO_ARM_FAULTMASK = 21,
    VEXLO_ARM_CONTROL = 22,
    VEXLO_ARM_FPSCR = 23,
    VEXLO_ARM_S0 = 24,      /* S0..S31 = 24..55 (cores with an FPU) */
    VEXLO_ARM_NUM_REGS = 56
};

/* RV32 probe register indices. */
enum VEXLO_RV_REG {
    VEXLO_RV_X0 = 0,        /* x0..x31 = 0..31 (x1 ra, x2 sp, x8 s0/fp) */
    VEXLO_RV_PC = 32,
    VEXLO_RV_NUM_REGS = 33
};

/* RV32 machine-mode control and status registers: read and written by name
 * through the core plugin, outside the core register set (NumRegs). */
enum VEXLO_RV_CSR {
    VEXLO_RV_MSTATUS = 64,
    VEXLO_RV_MISA = 65,
    VEXLO_RV_MIE = 66,
    VEXLO_RV_MTVEC = 67,
    VEXLO_RV_MSCRATCH = 68,
    VEXLO_RV_MEPC = 69,
    VEXLO_RV_MCAUSE = 70,
    VEXLO_RV_MTVAL = 71,
    VEXLO_RV_MIP = 72,
    VEXLO_RV_MHARTID = 73,
    VEXLO_RV_CSR_END = 74
};

/* Reads one register of the connected, halted core into *value.
 * 0 ok; -1 not connected; -2 running; -3 no such register; -4 null pointer. */
int VEXLO_PRIV_ReadReg(uint32_t index, uint64_t *value);

/* Writes one register of the connected, halted core (the low 32 bits).
 * Results as for VEXLO_PRIV_ReadReg. */
int VEXLO_PRIV_WriteReg(uint32_t index, uint64_t value);

/* Number of probe register indices of the connected core; 0 when none. */
int VEXLO_PRIV_GetNumRegs(void);

#ifdef __cplusplus
}
#endif

#endif
