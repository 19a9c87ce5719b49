// What a stop shows of the inline expansions whose code its PC enters.
#pragma once

#include "foundation/Types.h"

class CDevice;

// Inline levels the stop shows out of the innermost function at the PC: a
// stop where inline expansions begin is shown at their call (in the caller),
// as gdb shows it, until a step into enters them. Thread: any.
U32 DEVICE_GetInlineSkip(CDevice &dev);
