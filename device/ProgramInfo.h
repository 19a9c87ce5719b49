// What the device engine asks of the program database: line and function at an address.
#pragma once

#include "debuginfo/Elf.h"
#include "foundation/Types.h"

// The queries of the halt handling and of source stepping. The program
// database implements them (each takes the database mutex itself; the device
// mutex is taken first). Stepping asks only through the first two until a
// database answers the others; their defaults know nothing.
// Thread: the device thread.
class IProgramInfo {
public:
    // Symbol kind of an inlined subroutine (its DWARF tag).
    static constexpr int SYM_KIND_INLINED = 29;

    virtual ~IProgramInfo() = default;
    // Last source location (file index, line) at the address; false when none.
    virtual bool GetSrcLocAtAddr(U32 addr, I64 *fileIdx, I64 *line) = 0;
    // Innermost function at the address (inlined subroutines included):
    // handle (0 none), start and size.
    virtual U64 GetFuncAtAddr(U32 addr, U32 *start, U32 *size) = 0;

    // Every source location at the address, in the database's order (the
    // last is GetSrcLocAtAddr's); the number stored, at most maxLocs.
    virtual int GetSrcLocsAtAddr(U32 addr, I64 *fileIdx, I64 *line, int maxLocs)
    {
        return maxLocs > 0 && GetSrcLocAtAddr(addr, fileIdx, line) ? 1 : 0;
    }
    // Symbol kind of a function handle (SYM_KIND_INLINED for inlined code); 0 unknown.
    virtual int GetSymKind(U64 /*funcHandle*/) { return 0; }
    // True when an address of [start, end) has line information.
    virtual bool HasLineInfoInRange(U32 /*start*/, U32 /*end*/) { return false; }
    // The next line after `line` in the file that has code, at most maxLines
    // below: 0 and *next, or -1.
    virtual int GetNextCodeLine(I64 /*fileIdx*/, I64 /*line*/, int /*maxLines*/, I64 * /*next*/) { return -1; }
    // Lowest address of the line: 0 and *addr, or -1.
    virtual int GetFirstAddrAtSrcLoc(I64 /*fileIdx*/, I64 /*line*/, U32 * /*addr*/) { return -1; }
    // Address range of the program's code: false when unknown.
    virtual bool GetProgramAddrRange(U32 * /*start*/, U32 * /*size*/) { return false; }
    // First address within maxBytes after addr whose line differs from the
    // line at addr: 0 and *next, or -1.
    virtual int FindNextSrcLineAddr(U32 /*addr*/, U32 /*maxBytes*/, U32 * /*next*/) { return -1; }
    // False when the line row in effect at the address is no statement: a
    // source step does not stop there.
    virtual bool IsStmtAtAddr(U32 /*addr*/) { return true; }
    // For a function's entry, where its prologue has built the frame (its
    // arguments readable); any other address as it is.
    virtual U32 SkipPrologue(U32 addr) { return addr; }
    // Start of the line-table row in effect at the address; -1 when none. A
    // source step stops only where a row begins, not in the middle of one.
    virtual I64 GetLineRowStart(U32 addr) { return addr; }
    // Outermost function at the address (the one inline expansions lie in); 0 none.
    virtual U64 GetOuterFuncAtAddr(U32 addr)
    {
        U32 start = 0, size = 0;
        return GetFuncAtAddr(addr, &start, &size);
    }
    // Whether one of the function's address ranges holds the address.
    virtual bool FuncCoversAddr(U64 funcHandle, U32 addr)
    {
        U32 start = 0, size = 0;
        return funcHandle != 0 && GetFuncAtAddr(addr, &start, &size) == funcHandle;
    }
    // Source location of an inline expansion's call: true and its file and line.
    virtual bool GetInlineCallSite(U64 /*funcHandle*/, I64 * /*fileIdx*/, I64 * /*line*/) { return false; }
    // The function or inline expansion an inline expansion lies in; 0 none.
    virtual U64 GetEnclosingFunc(U64 /*funcHandle*/) { return 0; }
};

// The answers while no program database is attached: nothing is known.
class CNullProgramInfo : public IProgramInfo {
public:
    bool GetSrcLocAtAddr(U32, I64 *, I64 *) override { return false; }
    U64 GetFuncAtAddr(U32, U32 *, U32 *) override { return 0; }
};
