// Internals of the call-frame information: CFA, register rules and stack depth from .debug_frame.
#pragma once

#include "debuginfo/Elf.h"

#include <vector>

struct ELF_FILE;

constexpr int ELF_FRAME_COLUMNS = 512;

// One CIE of .debug_frame: what its FDEs share.
struct ELF_FRAME_CIE {
    U32 instrBegin = 0, instrEnd = 0;   // initial instructions, offsets into the section
    U64 codeAlign = 1;
    I64 dataAlign = 1;
    U8 addressSize = 4;
    U8 segmentSize = 0;
    bool augmentationData = false;      // "z": each FDE has an augmentation block
};

// One FDE: its code range and where its instructions lie in the section
// (offsets into a section of a 32-bit file fit 32 bits).
struct ELF_FRAME_FDE {
    U64 low = 0, end = 0;
    // The largest end of this and every FDE before it in the list: bounds the
    // walk back over overlapping ranges.
    U64 maxEnd = 0;
    U32 instrBegin = 0, instrEnd = 0;
    U32 cie = 0;   // index into the CIE list
};

// The file's .debug_frame, indexed in one pass over the section: a few dozen
// bytes per function, the instructions themselves read from the file's image
// when a frame is asked for.
struct ELF_FRAMES {
    bool read = false;
    const U8 *data = nullptr;   // the section in the file's image
    U64 size = 0;
    bool bigEndian = false;
    std::vector<ELF_FRAME_CIE> cies;
    // By start address; equal starts keep the section's order.
    std::vector<ELF_FRAME_FDE> fdes;
};

// One register rule of a frame row, as DWARF states it: valueType a DW_EXPR_
// kind; reg the register, or the CFA, same-value or undefined pseudo column;
// offset the (factored out) offset, or an expression's length.
struct ELF_FRAME_RULE {
    int valueType = 0;
    int offsetRelevant = 0;
    U32 reg = ELF_REG_SAME_VALUE;
    I64 offset = 0;
};

// Indexes the file's .debug_frame and sets its CFA offset factor; 0, or -1
// when the file has no call-frame information.
int _ParseCallFrameInfo(ELF_FILE *file);
// Releases the index.
void _FreeCallFrameInfo(ELF_FILE *file);
// The rules of the row of the FDE at index fde that holds pc: the CFA rule
// and, when regs is given, the ELF_FRAME_COLUMNS register rules. False when pc
// lies outside the FDE or its instructions cannot be read.
bool _GetFrameRow(const ELF_FRAMES &frames, size_t fde, U64 pc, ELF_FRAME_RULE *cfa, ELF_FRAME_RULE *regs);
// The CFA at a code address (kind 5, register + offset), cached per file; all zero when unknown.
ELF_SYM_LOC _GetCfaLoc(ELF_FILE *file, U32 pc);
// One register rule as a location. column: the register column; spColumn: the
// stack-pointer column. Warns for expression rules.
ELF_SYM_LOC _RuleToLoc(int valueType, int offsetRelevant, U32 column, U32 spColumn, U32 reg, I64 offset);
// Largest absolute CFA offset reached by FDE instructions (not the CIE's).
int _DecodeStackUsage(const U8 *instrs, U64 length, I64 dataAlign);
