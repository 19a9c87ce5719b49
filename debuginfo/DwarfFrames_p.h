// Internals of the call-frame information: CFA, register rules and stack depth from .debug_frame.
#pragma once

#include "debuginfo/Elf.h"

struct ELF_FILE;

constexpr int ELF_FRAME_COLUMNS = 512;

// Reads the file's CIE and FDE lists and sets its CFA offset factor; 0, or -1
// when libdwarf has no frame list for it.
int _ParseCallFrameInfo(ELF_FILE *file);
// Releases the frame lists.
void _FreeCallFrameInfo(ELF_FILE *file);
// The CFA at a code address (kind 5, register + offset), cached per file; all zero when unknown.
ELF_SYM_LOC _GetCfaLoc(ELF_FILE *file, U32 pc);
// One register rule as a location. column: the register column; spColumn: the
// stack-pointer column. Warns for expression rules.
ELF_SYM_LOC _RuleToLoc(int valueType, int offsetRelevant, U32 column, U32 spColumn, U32 reg, I64 offset);
// Largest absolute CFA offset reached by FDE instructions (not the CIE's).
int _DecodeStackUsage(const U8 *instrs, U64 length, I64 dataAlign);
