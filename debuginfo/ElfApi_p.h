// Internals of the program database: its tables, the lock and the helpers shared by its files.
#pragma once

#include "debuginfo/ElfApi.h"
#include "debuginfo/Elf.h"
#include "debuginfo/IntervalTree_p.h"
#include "debuginfo/NoInitAllocator_p.h"
#include "debuginfo/ParallelTasks_p.h"

#include <QHash>
#include <QMultiHash>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <tuple>
#include <vector>

namespace ElfApi {

// A line-table row as the database keeps it. noStmt: at this address the
// row's line has no-statement rows only.
struct LINE_ENTRY {
    U32 addr;
    U32 file;
    I32 line;
    U32 column : 31;   // never negative
    U32 noStmt : 1;
};
// The rows of every line table, by address (megabytes for a large program).
using LINE_TABLE = std::vector<LINE_ENTRY, ELF_NO_INIT_ALLOCATOR<LINE_ENTRY>>;
// Positions in the line table, in another order.
using LINE_ORDER = std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>>;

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

// Values by key in one sorted vector, filled once and then searched: it answers
// as the hash tables it replaces did (the most recently added value first) for
// a fraction of their memory and none of their per-value allocations.
// Thread: under the database mutex.
template <typename K, typename V>
class CSortedMultiMap {
public:
    void Add(K key, V value) { m_items.push_back({key, value}); }
    // Sorts what was added (stable: the adding order stays within a key); call before searching.
    // Room reserved for a little more than was added stays: giving it back
    // would copy the whole table beside itself.
    void Seal()
    {
        _ParallelStableSort(m_items, [](const Item &a, const Item &b) { return a.first < b.first; });
        if (m_items.capacity() - m_items.size() > m_items.size() / 8)
            m_items.shrink_to_fit();
    }
    void Reserve(size_t n) { m_items.reserve(n); }
    void Clear() { m_items = {}; }
    bool IsEmpty() const { return m_items.empty(); }
    bool Contains(K key) const { const auto r = Range(key); return r.first != r.second; }
    size_t Size() const { return m_items.size(); }
    // The positions [first, last) of the key's values in ForEach's order (the most recently added last).
    std::pair<size_t, size_t> Positions(K key) const
    {
        const auto [begin, end] = Range(key);
        return {size_t(begin - m_items.begin()), size_t(end - m_items.begin())};
    }
    K KeyAt(size_t position) const { return m_items[position].first; }
    V ValueAt(size_t position) const { return m_items[position].second; }
    // The values of the key, the most recently added first.
    QList<V> Values(K key) const
    {
        const auto [begin, end] = Range(key);
        QList<V> out;
        out.reserve(end - begin);
        for (auto it = end; it != begin;)
            out.append((--it)->second);
        return out;
    }
    // Calls fn(value) for each value of the key, the most recently added first.
    template <typename Fn>
    void ForEachValue(K key, Fn fn) const
    {
        const auto [begin, end] = Range(key);
        for (auto it = end; it != begin;)
            fn((--it)->second);
    }
    // The most recently added value of the key, or the fallback.
    V Value(K key, V fallback = V()) const
    {
        const auto [begin, end] = Range(key);
        return begin != end ? (end - 1)->second : fallback;
    }
    // Calls fn(key, value) for every value, keys ascending.
    template <typename Fn>
    void ForEach(Fn fn) const
    {
        for (const Item &i : m_items)
            fn(i.first, i.second);
    }

private:
    using Item = std::pair<K, V>;
    using Items = std::vector<Item, ELF_NO_INIT_ALLOCATOR<Item>>;
    std::pair<typename Items::const_iterator, typename Items::const_iterator> Range(K key) const
    {
        return std::equal_range(m_items.begin(), m_items.end(), Item {key, V()},
                                [](const Item &a, const Item &b) { return a.first < b.first; });
    }
    Items m_items;
};

// Address-range hulls of symbols, each computed once. The load computes those
// of every function and inline expansion: they come in batches, kept in one
// sorted vector (a batch costs one allocation; a hash grown by a node or a
// span at a time took a fresh thread's heap a page at a time, and each step
// cost a system call that stopped every other thread). A hull asked for later
// goes into a hash. Thread: under the database mutex; Find may be called from
// several threads at once while nothing is added.
class CSymHullCache {
public:
    using Item = std::pair<ELF_SYM_HANDLE, CAddrRange>;
    using Batch = std::vector<Item, ELF_NO_INIT_ALLOCATOR<Item>>;
    // The cached hull of the symbol; null when it has none yet.
    const CAddrRange *Find(ELF_SYM_HANDLE sym) const
    {
        const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), sym,
                                         [](const Item &i, ELF_SYM_HANDLE s) { return i.first < s; });
        if (it != m_sorted.end() && it->first == sym)
            return &it->second;
        const auto more = m_more.constFind(sym);
        return more != m_more.cend() ? &more.value() : nullptr;
    }
    void Insert(ELF_SYM_HANDLE sym, const CAddrRange &range) { m_more.insert(sym, range); }
    // Adds the hulls of symbols not cached yet, each symbol once.
    void AddBatch(Batch batch);
    void Clear()
    {
        m_sorted = {};
        m_more.clear();
    }

private:
    Batch m_sorted;   // ascending by symbol
    QHash<ELF_SYM_HANDLE, CAddrRange> m_more;
};

// The inline expansions' address ranges, each read once by the load for the
// function list, the function tree and the functions by file; by position in
// DB::InlineExpansions (ForEach's order). Thread: filled by the loading thread
// (the reading on the loader's threads), then only read, by the helper threads
// of the function list and the function tree among others, until the load
// empties it at its end. Owner: the database, for one load.
struct INLINE_RANGES {
    std::vector<CAddrRange> Hulls;   // as _ComputeSymAddrRange gives them
    std::vector<U32> PieceStarts;    // an expansion's first piece; one more at the end
    std::vector<CAddrRange> Pieces;  // as _ComputeSymAddrRanges gives them, ascending per expansion
    std::vector<U16> Kinds;          // the expansion's symbol type
    void Clear() { *this = INLINE_RANGES(); }
};

// An entry of a name index: the symbol, found by its name or (a compile
// unit) by the file name of its path.
struct SYM_NAME_ENTRY {
    ELF_SYM_HANDLE Sym = 0;
    bool FileAlias = false;
};
// Symbols by name: the hash of each name's UTF-8 bytes with its symbol; a
// lookup checks the names that share its hash. No text is copied, so the
// index of a large program costs a few bytes a symbol where a table keyed by
// text would hold a string and a node for each.
using SYM_NAME_INDEX = CSortedMultiMap<U32, SYM_NAME_ENTRY>;

// Every table of the database. Multi tables give their values most recently
// inserted first. Thread: only under the database mutex. Owner: the module.
struct DB {
    ELF_FILE *ElfFile = nullptr;
    QString ProgramFilePath;
    U32 ProgramAddrLow = 0;
    U32 ProgramAddrEnd = 0;
    ELF_SYM_HANDLE ScopeFunc = 0;
    U32 ScopeAddr = 0;   // the address the scope was set at (the frame's PC)

    QMemBlocks DataSegments;
    // Why the file's data were refused (none read); empty when they were read.
    QString DataSegmentsRefusal;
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

    // The rows, ascending by address; the rows of one address in the order the
    // line tables gave them (the last one counts as the address's row). Sized
    // by the rows, searched by binary search.
    LINE_TABLE AddrLines;
    // Ascending row addresses: those whose rows are all no statements, those
    // of rows that end a prologue, and those the line tables give two or more
    // rows (a function starting there has no prologue to skip).
    std::vector<U32, ELF_NO_INIT_ALLOCATOR<U32>> NonStmtAddrs, PrologueEndAddrs, MultiRowAddrs;
    // Ascending (address, file, line) of the rows the clean-up took out whose
    // noStmt was set (the rows that stay carry their own mark).
    std::vector<std::tuple<U32, U32, I32>> NonStmtLineRows;
    // Ascending (address, file, line) of the addresses whose PC line (the
    // last statement row there, else the last row) is not the last line of
    // the kept rows that is a statement, else their last: a line that came
    // again after another at one address keeps its first place in AddrLines.
    std::vector<std::tuple<U32, U32, I32>> PcLineRows;
    // Positions in AddrLines ascending by file, line and address.
    LINE_ORDER LineOrder;
    // Coarse index of AddrLines: RowPages[p] is the first row at or above
    // RowPageBase + (p << RowPageShift), so a lookup searches a few rows only.
    LINE_ORDER RowPages;   // every element written when it is built
    U32 RowPageBase = 0;
    U32 RowPageShift = 0;
    QHash<U32, U32> FileFirstLineAddr, FileLastLineAddr;

    QHash<U32, CAddrRange> FileAddrRange;
    QHash<U32, QAddrRanges> FileAddrRanges;
    QHash<ELF_SYM_HANDLE, QAddrRanges> SymAddrRanges;
    CSymHullCache SymAddrHulls;
    QHash<ELF_SYM_HANDLE, QString> SymNames;
    CSortedMultiMap<ELF_SYM_HANDLE, ELF_SYM_HANDLE> InlineExpansions;
    INLINE_RANGES InlineRanges;   // working table of the load
    CSortedMultiMap<U32, ELF_SYM_HANDLE> ElfSymsAtAddr;
    CSortedMultiMap<U32, ELF_SYM_HANDLE> FileFuncs;

    CIntervalTree FuncIntervalTree, FileIntervalTree;   // they hold the intervals, kept nowhere else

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
    SYM_NAME_INDEX NamedSymsByName, TypesByName, ElfSymsByName;
    QMultiHash<QString, ELF_SYM_HANDLE> LocalVarsByName;
    ELF_SYM_HANDLE LocalVarsByNameScope = 0;   // the scope function LocalVarsByName was built for
    CSortedMultiMap<U64, ELF_SYM_HANDLE> NamedSymsByDecl;   // (file index << 32) | line
    bool NamedSymsByDeclBuilt = false;   // also when no symbol has a declaration line
    // How far the table above is filled while it is built in slices after an
    // opening: the named symbols before NamedSymsByDeclNext are in it, and the
    // file of the last one added, whose index the next one mostly shares.
    qsizetype NamedSymsByDeclNext = 0;
    std::string NamedSymsByDeclLastFile;
    U32 NamedSymsByDeclLastIndex = 0;
    bool NamedSymsByDeclHaveLast = false;
    QHash<U32, ELF_SYM_HANDLE> NamedSymsByAddr;   // the last symbol at an address wins
    // The symbol table's data objects of a size, ascending by address (the
    // tables above keep code symbols only); built on first use.
    std::vector<std::pair<U32, ELF_SYM_HANDLE>> ElfObjectsByAddr;
    bool ElfObjectsBuilt = false;
    ELF_SYM_HANDLE LocalVarsByAddrScope = 0;
    QHash<ELF_SYM_HANDLE, QString> SymScopeNames;
    QHash<U32, QAddrRanges> FileFuncAddrRanges, FileRangesVsFuncs;
    // Keyed by ranges callers choose: bounded (BoundedCachedValue).
    QHash<CAddrRange, QAddrRanges> RangeLineSpans;      // cleared with the core's configuration
    QHash<QAddrRanges, QAddrRanges> RangesLineSpans;    // same
    QHash<U32, U32> FileLineCounts;                     // same
    QHash<LINE_BLOCK_KEY, QAddrRanges> LineBlocks;      // same; bounded too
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

// The same for tables keyed by whatever ranges callers ask about: a table that
// reached the limit starts over, so that no sequence of questions grows it
// without bound. Within the limit, each answer is computed once.
constexpr qsizetype RANGE_CACHE_LIMIT = 4096;
template <typename Table, typename Key, typename Compute>
typename Table::mapped_type BoundedCachedValue(Table &table, const Key &key, Compute compute)
{
    const auto it = table.constFind(key);
    if (it != table.cend())
        return it.value();
    typename Table::mapped_type value = compute();
    if (table.size() >= RANGE_CACHE_LIMIT)
        table.clear();
    return *table.insert(key, value);
}

// The one database mutex (recursive: public queries call each other),
// counting its holds per thread so that the thread rules can be checked: a
// load's helper thread never takes it (its loader holds it for it). Inside
// this folder only; other folders reach it through RunLocked.
class CDatabaseMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    // Whether the GUI thread waits for the mutex now.
    bool GuiWaits() const;
    // Whether it waits, or let the mutex go within the last few milliseconds
    // (a burst of its queries, a page of rows, goes on).
    bool GuiWants() const;

private:
    std::recursive_mutex m_mutex;
    std::atomic<int> m_guiWaiting {0};
    std::atomic<qint64> m_guiReleasedNs {0};
};
CDatabaseMutex &GetMutex();
// RAII hold of the database mutex.
using DbLock = std::lock_guard<CDatabaseMutex>;

constexpr U32 NO_FILE = 0xFFFFFFFFu;
constexpr U32 NO_ADDR = 0xFFFFFFFFu;

// Value aligned down to the core's instruction alignment; 0xFFFFFFFF stays.
U32 AlignToInst(U32 value);
// Address of an ELF symbol-table entry: its value relocated and aligned.
U32 ElfSymAddr(ELF_SYM_HANDLE sym);

// Line tables (build steps 5 and 8).
// The rows at an address (an empty range when none) and the address's own row (the last; null when none).
std::pair<const LINE_ENTRY *, const LINE_ENTRY *> _GetRowsAt(U32 addr);
const LINE_ENTRY *_GetLastRowAt(U32 addr);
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
// Its hull as _ComputeSymAddrRange gives it and its pieces as
// _ComputeSymAddrRanges does (appended to the list), from one reading.
CAddrRange _ComputeSymAddrHullAndPieces(ELF_SYM_HANDLE sym, std::vector<CAddrRange> &pieces);
// GetSymAddrRange without the lock: for a build step on a helper thread while the load holds it.
CAddrRange _GetSymAddrRange(ELF_SYM_HANDLE sym);
bool _IsFuncSym(ELF_SYM_HANDLE sym);   // IsFuncSym without the lock
void _BuildFileAddrRanges();
// Reads the function list, the inline expansions, the debug entries and the
// functions' address-range cache (on several threads), and fills the
// function tree, taking no lock: the load runs it on a helper thread beside
// the file ranges' and the line tables' clean-up, which touch none of these.
void _BuildFuncIntervalTree();
void _BuildFileIntervalTree();
QSymList _GetFuncsAtAddr(U32 addr);
I64 _GetFileAtAddr(U32 addr);   // -1 none; takes the lock itself
I64 _FileAtAddrInTree(U32 addr);   // the same from the built file tree alone, without the lock (the loader's threads)

// Lookups, address ranges and range analysis (lock held by the caller).
QSymList _GetNamedSymsByDecl(U32 fileIndex, int line);
// The named symbols by declaration file and line, unless built already
// (what slices built of it so far stays). PrepareLookups builds it on the
// thread that loaded, or the opening has it built in slices afterwards
// (_BuildNamedSymsByDeclSlice): on first use it held the GUI thread for a
// large program's first source selection.
void _BuildNamedSymsByDecl();
// Up to `count` more named symbols added to that table, in the list's order;
// true once it is built.
bool _BuildNamedSymsByDeclSlice(qsizetype count);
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
// The name tables of the named and the ELF symbols, unless built already.
void _BuildGlobalNameTables();
// The ELF symbols' name index alone. It reads only ElfSyms and the file's
// symbol table: once ElfSyms is built it may be built on another thread while
// the holder of the lock builds the other tables.
void _BuildElfNameTable();
QSymList _FindNamedSymsByName(const QString &name);
QSymList _FindTypesByName(const QString &name);
QSymList _FindElfSymsByName(const QString &name);
QSymList _FindLocalVarsByName(const QString &name);
// How many lexical blocks with code lie between a local and its function,
// all holding the address; -1 when one does not hold it.
int _LocalBlockDepth(ELF_SYM_HANDLE var, ELF_SYM_HANDLE func, U32 addr);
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
