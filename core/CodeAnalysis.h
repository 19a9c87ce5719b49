// Code analysis caches: instruction counts of address ranges and analysis texts of instructions.
#pragma once

#include "foundation/Types.h"

#include <QString>

// Both caches belong to the current core layer and live until Reset (a
// reconfigured plugin, a changed execution mode, the disassembly view asks).
// Counts are keyed by the exact range, and lists by every range of the
// list, so no two ranges share an entry. Thread: any; the GUI thread fills
// and reads them, a program's loader empties them (see docs/threads.md).
namespace CodeAnalysis {
struct RANGE {
    U32 start;
    U32 end;   // exclusive
};
// Ranges of this many bytes or more are refused with an error message.
constexpr U32 MAX_RANGE = 100000000;

void Reset();
// Addresses of [start, end) that Core::IsCode reports; 0 for end < start or a refused range.
I64 GetInstCount(U32 start, U32 end);
I64 GetInstCountOfRanges(int count, const RANGE *ranges);

// Disassembles the unit at the address, caching its text when it has one:
// its byte size, at least the core's minimum instruction length.
int DisassembleOne(U32 addr);
// Disassembles [start, end) unit by unit, recording up to maxCount start
// addresses when the array is given. 0, -1 for an empty or refused range.
int DisassembleRange(U32 start, U32 end, U32 maxCount, U32 *addresses);
// Ranges disassembled; -1 for a null array.
int DisassembleRanges(int count, const RANGE *ranges);
// DisassembleRange over the innermost function holding the address; -1 when none or empty.
int DisassembleFuncAt(U32 addr);
// The address to disassemble from so that addr is met on an instruction
// boundary; *found tells whether a mapping or function symbol gave it.
U32 FindDisasmStart(U32 addr, bool *found);
// An instruction start whose text is cached.
bool IsKnownInst(U32 addr);
// The cached text; empty for a negative or unknown address.
QString GetInstText(I64 addr);
// The first TAB becomes blanks up to the mnemonic column, the next one a blank.
QString ExpandTabs(const QString &text);
} // namespace CodeAnalysis
