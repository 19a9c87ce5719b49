// Internals of the program database: its tables, the lock and the helpers shared by its files.
#pragma once

#include "debuginfo/ElfApi.h"
#include "debuginfo/Elf.h"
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
    // File indices are string hashes and lines small numbers: mix both into
    // every bit, since the table takes its bucket from the low bits.
    U64 h = (U64(k.file) << 32 | U32(k.line)) * 0x9E3779B97F4A7C15ull;
    return size_t(h ^ (h >> 29)) ^ seed;
}

// A line-table row as the line table keeps it.
struct LINE_ADDR {
    LINE_LOC loc;
    U32 addr;
    bool operator==(const LINE_ADDR &o) const { return loc == o.loc && addr == o.addr; }
};

// Key of the line-block cache: a line within a range.
struct LINE_BLOCK_KEY {
    U32 line;
    CAddrRange range;
    bool operator==(const LINE_BLOCK_KEY &o) const { return line == o.line && range == o.range; }
};
inline size_t qHash(const LINE_BLOCK_KEY &k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.line, k.range.Start, k.range.Size);
}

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

    // Per-symbol caches of the symbol queries (filled on first use).
    QHash<ELF_SYM_HANDLE, U32> SymSizes;
    QHash<ELF_SYM_HANDLE, int> SymAccessibilities;
    QHash<QPair<ELF_SYM_HANDLE, QString>, int> SymMemberIdxs;   // found member indices only
    QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> SymEnclosingFuncs;
    QHash<ELF_SYM_HANDLE, ELF_SYM_LOC> SymLocs;
    QHash<ELF_SYM_HANDLE, CSrcLoc> SymDeclSrcLocs, SymCallSrcLocs;
    // Locals of the scope function by address, valid for the frame selected when built;
    // emptied by SetScopeFunc.
    QHash<U32, ELF_SYM_HANDLE> LocalVarsByAddr;

    // Lookup tables by name and declaration line, and the range caches; all
    // filled on first use. Keys of different meanings live in separate tables.
    QMultiHash<QString, ELF_SYM_HANDLE> NamedSymsByName, TypesByName, ElfSymsByName, LocalVarsByName;
    ELF_SYM_HANDLE LocalVarsByNameScope = 0;   // the scope function LocalVarsByName was built for
    QMultiHash<U64, ELF_SYM_HANDLE> NamedSymsByDecl;   // (file index << 32) | line
    QHash<U32, ELF_SYM_HANDLE> NamedSymsByAddr;   // the last symbol at an address wins
    ELF_SYM_HANDLE LocalVarsByAddrScope = 0;
    QHash<ELF_SYM_HANDLE, QString> SymScopeNames;
    QHash<U32, QAddrRanges> FileFuncAddrRanges, FileRangesVsFuncs;
    QHash<CAddrRange, QAddrRanges> RangeLineSpans;      // cleared with the core's configuration
    QHash<QAddrRanges, QAddrRanges> RangesLineSpans;    // same
    QHash<U32, U32> FileLineCounts;                     // same
    QHash<LINE_BLOCK_KEY, QAddrRanges> LineBlocks;      // same
    QHash<U32, I64> FileInstCounts;                     // same
    QHash<U32, I64> FileFuncsSizes;                     // kept until the program is released
};

DB &Db();

// The value cached under the key, computed and stored on first use.
template <typename Table, typename Key, typename Compute>
typename Table::mapped_type CachedValue(Table &table, const Key &key, Compute compute)
{
    const auto it = table.constFind(key);
    if (it != table.cend())
        return it.value();
    return *table.insert(key, compute());
}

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

// Lookups, address ranges and range analysis (lock held by the caller).
QSymList _GetNamedSymsByDecl(U32 fileIndex, int line);
int _FindElfSymAddrIndex(U32 addr);             // entry at or just below; -1 outside the list
I64 _FindSrcFileIndexByName(const QString &fileName);   // the U32 file index; -1 none
QAddrRanges _ComputeSymAddrRanges(ELF_SYM_HANDLE sym);
QAddrRanges _GetRangeLineSpans(const CAddrRange &range);
QAddrRanges _GetRangesLineSpans(const QAddrRanges &ranges);
QAddrRanges _GetRangeLineBlocks(U32 line, const CAddrRange &range);
// The object pointer ("this") of a member function (0: the scope function); 0 when none.
ELF_SYM_HANDLE GetThisSym(ELF_SYM_HANDLE func);

// Symbol lookups the symbol queries and source-file queries build on (lock held by the caller).
QString _GetSymScopeText(ELF_SYM_HANDLE sym);   // cached; empty for 0
bool _PrefixSymScopeName(QString &name, ELF_SYM_HANDLE sym, int mode);
QSymList _FindNamedSymsByName(const QString &name);
QSymList _FindTypesByName(const QString &name);
QSymList _FindElfSymsByName(const QString &name);
QSymList _FindLocalVarsByName(const QString &name);
QSymList _GetNamedSymsAtAddr(U32 addr);
ELF_SYM_HANDLE _GetLocalVarAtAddr(U32 addr);   // 0 none
QSymList _GetElfSymsAtAddr(U32 addr);
QSymList _GetSymsAboveSrcLoc(const CSrcLoc &loc);
void _GetFuncLocalVars(QSymList &out, ELF_SYM_HANDLE func);
// Declaration (DW_AT_decl_line) or call-site (DW_AT_call_line) location of a symbol.
CSrcLoc _GetSymLineSrcLoc(ELF_SYM_HANDLE sym, int lineAttr);
// Nearest ancestor whose kind is one of the tags, remembered in the caller's cache; 0 none.
ELF_SYM_HANDLE GetFirstAncestorOfType(ELF_SYM_HANDLE sym, int count, const int *tags,
                                      QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> &cache);

} // namespace ElfApi
