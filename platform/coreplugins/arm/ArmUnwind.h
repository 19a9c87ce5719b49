// Exception entry frames: the frame a Cortex-M core stacks when it takes an exception.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

#include <cstdint>

namespace ArmCore {

// A handler returns to an EXC_RETURN value, not to code: the host asks for
// the rules of a frame at that "address", which stands for the registers
// the core stacked on exception entry. The frame lies on the stack
// EXC_RETURN names (the main stack at the frame's SP, the handler's CFA; or
// the process stack, at PSP), basic or extended (floating-point) as it says,
// with the alignment word the stacked xPSR bit 9 records. Reads the stacked
// xPSR and PSP through the host and the probe; any thread.
// GetUnwindRules: 0 with the interrupted code's rules for such a frame (R0-R3,
// R12, LR and PC from the stacked words, SP past the frame; the caller goes
// on at the stacked PC); 1 for every other frame (the host uses the
// program's call-frame information).
int GetUnwindRules(CORE_REGSET* pSet, CORE_UNWIND_REQUEST* pRequest);
// GetFrameName: "<exception entry>" for such a frame; -1 and an empty text otherwise.
int GetFrameName(CORE_REGSET* pSet, char* sText, uint32_t size);

}  // namespace ArmCore
