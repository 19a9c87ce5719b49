// Internals shared by the call stack unwinder and its frames.
#pragma once

#include "core/Core.h"
#include "debuginfo/Elf.h"

namespace CallStackInternals {

inline const CORE_STATIC_INFO &Info()
{
    return Core::StaticCoreInfo();
}

// The offset a consumer adds to the value read at a location.
inline I64 ValueOffset(const ELF_SYM_LOC &loc)
{
    return loc.kind == SYM_LOC_MEM_OFF || loc.kind == SYM_LOC_REG_OFF || loc.kind == SYM_LOC_DEREF_OFF ? loc.offset : 0;
}

} // namespace CallStackInternals
