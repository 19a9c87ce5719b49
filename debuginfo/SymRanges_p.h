// Internals of symbol address ranges and the symbol-table searches by address.
#pragma once

#include "debuginfo/SymHandles_p.h"

#include <vector>

// One address range {start, end (exclusive)}; addresses are 32 bits.
struct ELF_ADDR_RANGE {
    U64 start;
    U64 end;
};

// 0 with the entry's ranges (possibly none); -1 when it has neither a usable
// range list nor both low and high pc.
int _CreateDieAddrRanges(ELF_DIE *die, std::vector<ELF_ADDR_RANGE> *ranges);
// Drops the ranges kept for the last entry asked (on any release of debug information).
void _ForgetDieAddrRanges();
int _GetDieAddrRangeCnt(ELF_DIE *die);
U32 _GetDieAddrRangeLo(ELF_DIE *die, int index);
U32 _GetDieAddrRangeHi(ELF_DIE *die, int index);
int _GetSymbolAddrRangeCnt(ELF_SYM_HANDLE h);
// Every range of the symbol at once, as the count, low and high calls give
// them one by one ({low, high} pairs); empty for none.
void _GetSymbolAddrRanges(ELF_SYM_HANDLE h, std::vector<std::pair<U32, U32>> *out);
U32 _GetSymbolAddrRangeLo(ELF_SYM_HANDLE h, int index);
U32 _GetSymbolAddrRangeHi(ELF_SYM_HANDLE h, int index);
int _GetSymType(ELF_SYM_HANDLE h);
int _GetSymBinding(ELF_SYM_HANDLE h);
U32 _GetSymValue(ELF_SYM_HANDLE h);
int _GetSymbolSectionIdx2(ELF_SYM_HANDLE h);
// 1 and the symbol-array index of the function at the address, or 0.
int _FindFuncSymsAtAddr(ELF_FILE *file, U32 address, int exact, U32 *symIndex);
// Index in the symbol array of the symbol with that value and ELF type (-1: any); -1 when none.
int _FindSymIdxByAddr(ELF_FILE *file, U32 value, int type);
