// Trap handler frames: a handler that the machine-mode trap entered returns to mepc, not to ra.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

namespace RvCore {

// GetUnwindRules. A frame whose function is the one the trap entered (the
// function at mtvec; in vectored mode the one the vector of mcause jumps to)
// was not called: its caller is the code at mepc, with every register where
// the program's call-frame information says the handler saved it (ra too).
// Answers 0 for such a frame with those rules, the PC's rule the value of
// mepc; 1 for every other frame (the host keeps the call-frame information).
// A trap entry without call-frame information keeps no rule for its CFA,
// and the stack ends with it, as gdb's does. Reads mtvec, mcause and mepc
// through the probe; any thread.
int GetUnwindRules(CORE_REGSET* pSet, CORE_UNWIND_REQUEST* pRequest);

}  // namespace RvCore
