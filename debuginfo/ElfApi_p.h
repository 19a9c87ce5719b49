// Internals of the program database: its tables, the lock and the helpers shared by its files.
#pragma once

#include "debuginfo/ElfApi.h"
#include "debuginfo/IntervalTree_p.h"

#include <QHash>
#include <QMultiHash>

#include <vector>

namespace ElfApi {

// A line-table row as the address table keeps it.
struct LINE_LOC {
    U32 file;
    I32 line;
    I32 column;
    bool operator==(const LINE_LOC &o) const { return file == o.file && line == o.line && column == o.column; }
};

// Key of the line table: file and line, the column ignored.
struct LINE_KEY {
    U32 file;
    I32 line;
    bool operator==(const LINE_KEY &o) const { return file == o.file && line == o.line; }
};
inline size_t qHash(const LINE_KEY &k, size_t seed = 0) noexcept
{
    return ((23u * 31u + k.file) * 31u + (U32)k.line) ^ seed;
}

// A line-table row as the line table keeps it.
struct LINE_ADDR {
    LINE_LOC loc;
    U32 addr;
    bool operator==(const LINE_ADDR &o) const { return loc == o.loc && addr == o.addr; }
};

// Every table of the database. Multi tables give their values most recently
// inserted first. Thread: only under the database mutex. Owner: the module.
struct DB {
    ELF_FILE *ElfFile = nullptr;
    QString ProgramFilePath;
    U32 ProgramAddrLow = 0;
    U32 ProgramAddrEnd = 0;
    ELF_SYM_HANDLE ScopeFunc = 0;

    QMemBlocks DataSegments;
    QAddrList ProgramAddrList;
    QSymList GlobalVars, Namespaces, CompileUnits, Types, NamedSyms;
    QSymList InlineFuncs, DwarfFuncs;   // working lists of the build
    QSymList ElfSyms, ElfFuncSyms;
    QAddrList ElfSymAddrs;
    QSymList Funcs, FuncsWithoutSrcFile, LocalVars;

    QHash<U32, QString> SrcFilePaths;
    QHash<U32, QString> SrcFileNames;
    QList<U32> SrcFileOrder;   // keys of SrcFilePaths in first-seen order
    QHash<U32, bool> SrcFileExists;
    QHash<U32, U32> SrcFileAliases, SrcFileAliasesRev;

    QMultiHash<U32, LINE_LOC> AddrToLine;
    QMultiHash<LINE_KEY, LINE_ADDR> LineToAddrs;
    QHash<U32, U32> FileFirstLineAddr, FileLastLineAddr;

    QHash<U32, CAddrRange> FileAddrRange;
    QHash<U32, QAddrRanges> FileAddrRanges;
    QHash<ELF_SYM_HANDLE, QAddrRanges> SymAddrRanges;
    QHash<ELF_SYM_HANDLE, CAddrRange> SymAddrHulls;
    QHash<ELF_SYM_HANDLE, QString> SymNames;
    QHash<ELF_SYM_HANDLE, int> SymTypes;
    QMultiHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> InlineExpansions;
    QMultiHash<U32, ELF_SYM_HANDLE> ElfSymsAtAddr;
    QMultiHash<U32, ELF_SYM_HANDLE> FileFuncs;
    QMultiHash<U32, ELF_SYM_HANDLE> FuncsAtAddr;   // cache of the function tree

    std::vector<INTERVAL> FuncIntervals, FileIntervals;
    CIntervalTree FuncIntervalTree, FileIntervalTree;
};

DB &Db();

// RAII hold of the database mutex.
using DbLock = std::lock_guard<std::recursive_mutex>;

constexpr U32 NO_FILE = 0xFFFFFFFFu;
constexpr U32 NO_ADDR = 0xFFFFFFFFu;

// Value aligned down to the core's instruction alignment; 0xFFFFFFFF stays.
U32 AlignToInst(U32 value);
// Address of an ELF symbol-table entry: its value relocated and aligned.
U32 ElfSymAddr(ELF_SYM_HANDLE sym);

// Line tables (build steps 5 and 8).
U32 _GetLowestElfFuncAddr();
void _BuildLineTables();
void _CleanUpLineTables();
QList<CSrcLoc> _GetCoveringSrcLocs(U32 addr);
CSrcLoc _GetPrevCodeLine(const CSrcLoc &loc);
QAddrList _GetLineInstAddrsFrom(const CSrcLoc &loc, I64 addr);
int _GetAddrKind(U32 addr);

// Ranges and lookups.
QAddrRanges _GetSymAddrRanges(ELF_SYM_HANDLE sym);
CAddrRange _ComputeSymAddrRange(ELF_SYM_HANDLE sym);
void _BuildFileAddrRanges();
void _BuildFuncIntervalTree();
void _BuildFileIntervalTree();
QSymList _GetFuncsAtAddr(U32 addr);
I64 _GetFileAtAddr(U32 addr);   // -1 none; takes the lock itself

} // namespace ElfApi
