// The device engine's program queries answered by the program database.
#pragma once

#include "device/ProgramInfo.h"

// Answers the halt handling's and source stepping's questions from the program
// database (each call takes the database mutex; the device mutex is already
// held, which is the lock order). Thread: the device thread. Owner: whoever
// attaches it with CDevice::SetProgramInfo (the main window), for the device's lifetime.
class CProgramDbInfo : public IProgramInfo {
public:
    bool GetSrcLocAtAddr(U32 addr, I64 *fileIdx, I64 *line) override;
    U64 GetFuncAtAddr(U32 addr, U32 *start, U32 *size) override;
    int GetSrcLocsAtAddr(U32 addr, I64 *fileIdx, I64 *line, int maxLocs) override;
    int GetSymKind(U64 funcHandle) override;
    bool HasLineInfoInRange(U32 start, U32 end) override;
    int GetNextCodeLine(I64 fileIdx, I64 line, int maxLines, I64 *next) override;
    int GetFirstAddrAtSrcLoc(I64 fileIdx, I64 line, U32 *addr) override;
    bool GetProgramAddrRange(U32 *start, U32 *size) override;
    int FindNextSrcLineAddr(U32 addr, U32 maxBytes, U32 *next) override;
    bool IsStmtAtAddr(U32 addr) override;
    U32 SkipPrologue(U32 addr) override;
    I64 GetLineRowStart(U32 addr) override;
    U64 GetOuterFuncAtAddr(U32 addr) override;
    bool FuncCoversAddr(U64 funcHandle, U32 addr) override;
    bool GetInlineCallSite(U64 funcHandle, I64 *fileIdx, I64 *line) override;
    U64 GetEnclosingFunc(U64 funcHandle) override;
};
