// Internal operations of the system variable table shared with the value types.
#pragma once

#include "foundation/SysVarTypes.h"

namespace SysVar {

// Sets the change mark of the entry.
void _MarkChanged(const SYSVAR *entry);

// Writes the current value and, with the flag, the saved value; no mark and
// no change notification (the public setters add those).
void _Store(SYSVAR *entry, I32 value, bool alsoSaved);

} // namespace SysVar
