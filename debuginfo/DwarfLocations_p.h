// Internals of DWARF data locations: location expressions and lists, constant values, register names.
#pragma once

#include "debuginfo/DwarfReader_p.h"
#include "debuginfo/SymHandles_p.h"

#include <vector>

// The data location of a symbol or entry at a program counter; all zero for none.
ELF_SYM_LOC _GetSymDataLoc(ELF_SYM_HANDLE h, U32 pc);
ELF_SYM_LOC _GetDieDataLoc(ELF_DIE *die, U32 pc);
// The location one location attribute of the entry describes at the PC.
ELF_SYM_LOC _GetDieLocation(ELF_DIE *die, U32 pc, int attrCode);
// What evaluating a location needs besides its expression: the debug object,
// the PC, the attribute, and the unit that holds the attribute, whose
// .debug_addr contribution the indexed operations (DW_OP_addrx, DW_OP_constx
// and their GNU forms) name. Without a unit an indexed operation has no value.
// ownDecoder: nested expressions (of DW_OP_entry_value) are decoded by our
// own reader, not libdwarf.
struct DW_LOC_CONTEXT {
    Dwarf_Debug dbg = nullptr;
    U32 pc = 0;
    int attrCode = 0;
    const DW_UNIT *unit = nullptr;
    bool ownDecoder = false;
    bool functionEntry = false;   // the PC is the entry of the function the described entry lies in
};
// One operation of an expression: its code, its operands as libdwarf gives
// them (a block operand as its length and a pointer to it), and its offset in
// the expression (branch targets are offsets).
struct LOC_OP {
    Dwarf_Small atom = 0;
    U64 op1 = 0, op2 = 0;
    U64 off = 0;
};
// A location expression that computes (more than a first operation with a
// closing DW_OP_stack_value, or a composite of several pieces), kept for
// evaluation in a frame: a SYM_LOC_EXPR location naming it, or all zero when
// an operation cannot be evaluated (`bad` tells which). Indexed operations
// must be resolved to DW_OP_addr and DW_OP_constu before.
ELF_SYM_LOC _RegisterLocExpr(const std::vector<LOC_OP> &ops, Dwarf_Small *bad);
// The register a DW_OP_entry_value block names alone (DW_OP_regN, DW_OP_regx);
// false for any other block.
bool _EntryValueRegister(const U8 *block, U64 length, U32 *reg);
// A DWARF expression whose result is a value, not a location (a call site's
// DW_AT_call_value and DW_AT_call_target), kept for evaluation in a frame:
// a SYM_LOC_EXPR location whose evaluation is that value (SYM_LOC_CONST), or
// all zero when the expression cannot be read.
ELF_SYM_LOC _RegisterValueExpr(ELF_FILE *file, const DW_UNIT &unit, const U8 *bytes, U64 length);
// Whether the evaluator knows the operation.
bool _IsEvaluableLocOp(Dwarf_Small atom);
// Evaluates an expression whose block operands (DW_OP_implicit_value) point into `data`.
ELF_SYM_LOC _EvalLocOps(const std::vector<LOC_OP> &ops, ELF_LOC_TARGET &target);

// Evaluates the first description of a libdwarf location head that applies at
// the PC; 0, or -1 when none applies (out all zero). Descriptions of a single
// expression apply at every PC.
int _SelectLocDesc(const DW_LOC_CONTEXT &ctx, Dwarf_Loc_Head_c head, U64 count, ELF_SYM_LOC *out);
// One description: 0 and the location, or -1 without operations.
int _EvalLocExpr(const DW_LOC_CONTEXT &ctx, Dwarf_Locdesc_c desc, U64 opCount, ELF_SYM_LOC *out);
// The same for expression bytes that our own reader decodes (for entries that
// libdwarf misreads); -1 for an empty, cut or unknown expression.
int _EvalLocBytes(const DW_LOC_CONTEXT &ctx, const U8 *bytes, U64 length, ELF_SYM_LOC *out);
// Size of DW_AT_const_value in the constant-value buffer: 4 for a number, the
// block length (at most 256) for a block, 0 when none.
int _GetDieConstValueData(ELF_DIE *die);
const U8 *_GetConstValueBuffer();
// 1 when DW_AT_location at PC 0 is memory at a fixed address (kinds 2, 3).
int _HasConstMemLoc(ELF_DIE *die);
// "unspecified", "same as caller" or "R%u", in a module buffer.
const char *_GetRegName(U32 reg);
