// The names of the current core's CPU registers, until the register descriptions name them.
#pragma once

#include <QString>

// The register window reads the CPU registers' names from the register
// description files; the script API needs them before that window exists,
// so the core registers of the two supported families are known by name
// here: on Cortex-M R0..R15, SP, LR, PC, XPSR, MSP, PSP, PRIMASK, BASEPRI,
// FAULTMASK, CONTROL, FPSCR and S0..S31; on RISC-V x0..x31, their ABI names
// (zero, ra, sp, .., fp) and pc. Names compare without case. Thread: GUI.
namespace RegisterNames {

// The core register index (the core plugin's numbering) of a name of the
// core the loaded core plugin serves; -1 when unknown or no plugin is loaded.
int CoreIndexOf(const QString &name);

} // namespace RegisterNames
