// Cortex-M register numbering, static core information and CPU modes.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

#include <cstdint>

namespace ArmCore {

// Core register indices. 0..15 are also the DWARF register numbers, so the
// call-frame rules of the program index the register sets directly. The CFA
// is a pseudo register inside the unwindable range with no probe register.
enum ArmCoreReg : uint32_t {
    REG_SP = 13,
    REG_LR = 14,
    REG_PC = 15,
    REG_CFA = 16,
    REG_XPSR = 17,        // 17..24 follow the probe order XPSR..FPSCR
    REG_S0 = 25,          // S0..S31 = 25..56
    NUM_CORE_REGS = 57
};

// CPU modes reported by GetCPUMode. The thread modes tell the stack in use
// apart, so that the host hears of a switch to the process stack and maps
// R13 again (MapRegIndex).
enum ArmCpuMode : uint32_t {
    MODE_THREAD_PRIV = 0,
    MODE_THREAD_UNPRIV = 1,
    MODE_HANDLER = 2,
    MODE_THREAD_PRIV_PSP = 3,
    MODE_THREAD_UNPRIV_PSP = 4
};

// Execution modes reported by GetExecMode.
enum ArmExecMode : uint32_t {
    EXEC_THUMB = 0,
    EXEC_ARM = 1          // the T bit is clear: the next instruction faults
};

const CORE_STATIC_INFO& StaticInfo();
// R13 is the banked stack pointer in use: the process stack pointer while
// the thread runs on it, else the probe's active stack pointer. Reads the
// core's state for R13 only; without it R13 is the active stack pointer.
int MapRegIndex(uint32_t coreIndex);
// Probe index of a special register by name (case-insensitive); -1 when unknown.
int CPRegIndex(const char* sName);
int GetCPUMode(uint32_t* pMode);
int GetExecMode(uint32_t* pMode);
int GetCPUModeText(uint32_t mode, char* sText, uint32_t size);

}  // namespace ArmCore
