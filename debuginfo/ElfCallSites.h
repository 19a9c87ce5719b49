// What a caller's call sites say of the arguments it passed: the values a callee's registers had on entry.
#pragma once

#include "debuginfo/Elf.h"
#include "debuginfo/ElfApi.h"

#include <QList>

// A target that also knows the value a register had on entry to the frame's
// function (DW_OP_entry_value); the evaluator asks a plain target for none.
class ELF_ENTRY_VALUE_TARGET : public ELF_LOC_TARGET {
public:
    virtual bool EntryValue(U32 dwarfReg, U64 *value) = 0;
};

namespace ElfApi {

// What the caller's call site says of an argument the callee `callee` (a
// function, not an inlined body) received in DWARF register `reg`, for the
// value the register had on entry, as gdb reads it: the call site of the
// function holding returnAddr - 1 whose return address is `returnAddr`, its
// parameter for the register. *value: the expression of the parameter's
// value in the caller's frame (SYM_LOC_EXPR, evaluating to a constant).
// *target: all zero when the call site names the callee, else an
// expression whose value in the caller's frame is the called address, which
// must be the callee's start. False, and nothing usable, when there is no
// such call site or parameter, the call site calls another function or does
// not say which, or the callee may call itself through tail calls (the call
// site's value is then not this entry's).
bool GetCallSiteArg(U32 returnAddr, ELF_SYM_HANDLE callee, U32 reg, ELF_SYM_LOC *value, ELF_SYM_LOC *target);

// The functions whose last act was a jump on towards `callee` (a function,
// not an inlined body) between it and the caller whose call site returns to
// returnAddr, as gdb finds them: the return addresses of those jumps (tail
// calls), the one that entered the callee first. Where several chains of
// tail calls lead from the called function to the callee, only what they
// all share at either end. Empty when the call site calls the callee
// itself, calls through a pointer, is unknown, or no chain is certain.
QList<U32> GetTailCallChain(U32 returnAddr, ELF_SYM_HANDLE callee);

} // namespace ElfApi
