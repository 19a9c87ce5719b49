// Length, control-flow flags and branch targets of Thumb/Thumb-2 instructions (M profile).
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

#include <cstdint>

namespace ArmCore {

// Byte length of the Thumb instruction whose first halfword is hw1 (2 or 4).
int ThumbLength(uint16_t hw1);

// Fills length, flags and target from the instruction's halfwords (hw2 is
// read only for 32-bit instructions). Pure: no memory access, no IT context.
void DecodeThumb(uint64_t addr, uint16_t hw1, uint16_t hw2, CORE_INST_INFO* pInfo);

// When the instruction at addr is inside an IT block, the IT block's
// condition for it (0..14); -1 otherwise. Looks back through the host's
// memory reads; see the comment in the source for the limits of that.
int ItCondition(uint64_t addr);

// Address of the IT instruction whose block holds addr; -1 when none.
int64_t ItBlockStart(uint64_t addr);

// AnalyzeInst for Thumb code: reads the instruction through the host.
// 0 decoded, -1 not readable. Callable from any thread.
int AnalyzeThumb(uint64_t addr, CORE_INST_INFO* pInfo);

}  // namespace ArmCore
