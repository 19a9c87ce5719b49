// Program queries of the device engine over the program database.
#include "device/ProgramDbInfo.h"

#include "debuginfo/ElfApi.h"
#include "debuginfo/ElfApiFrame.h"

#include <algorithm>

bool CProgramDbInfo::GetSrcLocAtAddr(U32 addr, I64 *fileIdx, I64 *line)
{
    CSrcLoc loc = ElfApi::GetLastSrcLocAtAddr(addr);
    if (!loc.IsValid())
        return false;
    // Of several lines at the address, the last whose row there is a
    // statement (as gdb takes it): a row the compiler marks as no statement
    // names a line whose code is scheduled there, not the one that runs. The
    // line a step starts from is the one the stop shows (the rows' order).
    const QList<CSrcLoc> locs = ElfApi::GetSrcLocsAtAddr(addr);
    if (const CSrcLoc shown = locs.size() > 1 ? ElfApi::GetPcSrcLoc(addr) : CSrcLoc(); shown.IsValid()) {
        loc = shown;
    } else if (locs.size() > 1) {
        const I64 rowAddr = ElfApi::GetExactSrcLocAtAddr(addr).IsValid() ? I64(addr) : ElfApi::GetPrevLineAddr(addr);
        for (qsizetype i = locs.size() - 1; rowAddr >= 0 && i >= 0; --i) {
            if (ElfApi::IsStmtOfLineAt(U32(rowAddr), locs[i])) {
                loc = locs[i];
                break;
            }
        }
    }
    if (fileIdx)
        *fileIdx = loc.File;
    if (line)
        *line = loc.Line;
    return true;
}

U64 CProgramDbInfo::GetFuncAtAddr(U32 addr, U32 *start, U32 *size)
{
    const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(addr, false);
    const CAddrRange r = func ? ElfApi::GetSymAddrRange(func) : CAddrRange();
    if (start)
        *start = r.Start;
    if (size)
        *size = r.Size;
    return func;
}

int CProgramDbInfo::GetSrcLocsAtAddr(U32 addr, I64 *fileIdx, I64 *line, int maxLocs)
{
    const QList<CSrcLoc> locs = ElfApi::GetSrcLocsAtAddr(addr);
    int n = 0;
    for (const CSrcLoc &loc : locs) {
        if (n >= maxLocs)
            break;
        if (fileIdx)
            fileIdx[n] = loc.File;
        if (line)
            line[n] = loc.Line;
        ++n;
    }
    return n;
}

int CProgramDbInfo::GetSymKind(U64 funcHandle)
{
    if (!funcHandle)
        return 0;
    const int type = ElfApi::GetSymType(funcHandle);
    return type == 0xFFFF ? 0 : type;
}

bool CProgramDbInfo::HasLineInfoInRange(U32 start, U32 end)
{
    return end > start && ElfApi::RangeHasLineAddr(CAddrRange(start, end - start));
}

int CProgramDbInfo::GetNextCodeLine(I64 fileIdx, I64 line, int maxLines, I64 *next)
{
    const CSrcLoc found = ElfApi::GetNextCodeLine(CSrcLoc(U32(fileIdx), I32(line), 0));
    if (!found.IsValid() || found.Line <= line || found.Line - line > maxLines)
        return -1;
    if (next)
        *next = found.Line;
    return 0;
}

int CProgramDbInfo::GetFirstAddrAtSrcLoc(I64 fileIdx, I64 line, U32 *addr)
{
    const I64 first = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(U32(fileIdx), I32(line), 0));
    if (first < 0)
        return -1;
    if (addr)
        *addr = U32(first);
    return 0;
}

bool CProgramDbInfo::GetProgramAddrRange(U32 *start, U32 *size)
{
    const CAddrRange r = ElfApi::GetProgramAddrRange();
    if (r.Size == 0)
        return false;
    if (start)
        *start = r.Start;
    if (size)
        *size = r.Size;
    return true;
}

int CProgramDbInfo::FindNextSrcLineAddr(U32 addr, U32 maxBytes, U32 *next)
{
    U32 found = 0;
    // The database searches a fixed window; a smaller limit is applied here.
    if (ElfApi::FindNextSrcLineAddr(addr, &found) != 0 || U64(found) - addr > maxBytes)
        return -1;
    if (next)
        *next = found;
    return 0;
}

bool CProgramDbInfo::IsStmtAtAddr(U32 addr)
{
    return ElfApi::IsStmtAtAddr(addr);
}

U32 CProgramDbInfo::SkipPrologue(U32 addr)
{
    return ElfApi::SkipPrologue(addr);
}

I64 CProgramDbInfo::GetLineRowStart(U32 addr)
{
    if (ElfApi::GetExactSrcLocAtAddr(addr).IsValid())
        return addr;
    return ElfApi::HasSrcLocAtAddr(addr) ? ElfApi::GetPrevLineAddr(addr) : -1;
}

U64 CProgramDbInfo::GetOuterFuncAtAddr(U32 addr)
{
    return ElfApi::GetFuncAtAddr(addr, true);
}

bool CProgramDbInfo::FuncCoversAddr(U64 funcHandle, U32 addr)
{
    if (!funcHandle)
        return false;
    const QAddrRanges ranges = ElfApi::GetSymAddrRanges(funcHandle);
    return std::any_of(ranges.begin(), ranges.end(), [addr](const CAddrRange &r) {
        return addr >= r.Start && U64(addr) < U64(r.Start) + r.Size;
    });
}

bool CProgramDbInfo::GetInlineCallSite(U64 funcHandle, I64 *fileIdx, I64 *line)
{
    const CSrcLoc call = funcHandle ? ElfApi::GetSymCallSrcLoc(funcHandle) : CSrcLoc();
    if (!call.IsValid())
        return false;
    *fileIdx = call.File;
    *line = call.Line;
    return true;
}

U64 CProgramDbInfo::GetEnclosingFunc(U64 funcHandle)
{
    // The nearest ancestor of either kind: the program database's enclosing
    // function is the subprogram, which skips the expansions an expansion
    // nested in others lies in.
    return funcHandle ? ElfApi::GetEnclosingFuncOrInline(funcHandle) : 0;
}
