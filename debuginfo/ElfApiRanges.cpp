// Program database address ranges and lookup tables: symbol ranges, file and function ranges, the interval trees,
// lookups by name, declaration line and address, candidate order.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApiModule_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/SymHandles_p.h"
#include "debuginfo/SymRanges_p.h"
#include "foundation/ThreadRules.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace ElfApi {

namespace {

constexpr U32 MAX_RANGE_SIZE = 1000000000;
constexpr int TREE_DEPTH = 16;
constexpr int TREE_MIN_BUCKET = 64;
constexpr int TREE_MAX_BUCKET = 512;

// The symbol's raw ranges, read once per computation.
const std::vector<std::pair<U32, U32>> &RawRanges(ELF_SYM_HANDLE sym)
{
    thread_local std::vector<std::pair<U32, U32>> ranges;
    _GetSymbolAddrRanges(sym, &ranges);
    return ranges;
}

// Low and high of one range, moved by the symbol relocation when one is set.
void RangeBounds(ELF_SYM_HANDLE sym, const std::pair<U32, U32> &raw, bool relocated, U32 *low, U32 *high)
{
    U32 lo = raw.first;
    U32 hi = raw.second;
    if (relocated) {
        if (lo != NO_ADDR)
            lo = ELF_RelocateAddr(lo, 1, 0);
        const int type = ELF_GetSymType(sym);
        if ((type == 2 || type == 13) && hi != NO_ADDR) {
            const U32 a = std::max<U32>(ELF_GetCoreParams().alignment, 1);
            hi -= hi % a;
        }
        hi = ELF_RelocateAddr(hi, 0, 1);
    }
    *low = lo;
    *high = hi;
}

// An interval of the trees: its end is the range's last byte, so that a call
// as a function's last instruction still lies in the function.
INTERVAL MakeInterval(const CAddrRange &r, U64 value, int kind = 0)
{
    const U64 end = (U64)r.Start + r.Size;
    return INTERVAL {r.Start, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : end - 1, value, kind};
}

void BuildTree(CIntervalTree &tree, std::vector<INTERVAL> intervals)
{
    tree.Clear();
    if (!intervals.empty())
        tree.Build(std::move(intervals), TREE_DEPTH, TREE_MIN_BUCKET, TREE_MAX_BUCKET);
}

} // namespace

namespace {

// The hull of raw ranges the symbol gave.
CAddrRange HullOf(ELF_SYM_HANDLE sym, const std::vector<std::pair<U32, U32>> &raw)
{
    const int count = (int)raw.size();
    const bool relocated = ElfApiModule::HasRelocation();
    U32 low = NO_ADDR, high = 0, lastHigh = 0;
    bool lowFound = false;
    for (int i = 0; i < count; ++i) {
        U32 lo, hi;
        RangeBounds(sym, raw[i], relocated, &lo, &hi);
        if (lo != NO_ADDR && (!lowFound || lo < low)) {
            low = lo;
            lowFound = true;
        }
        if (hi != NO_ADDR)
            high = std::max(high, hi);
        lastHigh = hi;
    }
    if (count > 0 && lowFound && high != 0) {
        low = AlignToInst(low);
        high = AlignToInst(high);
        if ((I64)high - (I64)low < (I64)MAX_RANGE_SIZE)
            return CAddrRange(low, high > low ? high - low : 0);
        LogWarning(QStringLiteral("symbol address range could not be determined @ ") + Util::FormatHex(lastHigh, 0, true));
        return CAddrRange();
    }
    // The module's tag, not GetSymType: the load's helper threads compute
    // functions' ranges while the load holds the lock (a unit's range, which
    // takes it, is asked for only under it).
    if (ELF_GetSymType(sym) == DW_TAG_compile_unit) {
        const QAddrRanges ranges = GetFileAddrRanges(GetSrcFileIndex(GetSymName(sym)));
        if (!ranges.isEmpty()) {
            U32 start = NO_ADDR, end = 0;
            for (const CAddrRange &r : ranges) {
                start = std::min(start, r.Start);
                end = std::max(end, r.GetEnd());
            }
            return CAddrRange(start, end - start);
        }
    }
    return CAddrRange(NO_ADDR, 0);
}

// The pieces of raw ranges the symbol gave, ascending, appended to out.
template <typename List>
void PiecesOf(ELF_SYM_HANDLE sym, const std::vector<std::pair<U32, U32>> &raw, List &out)
{
    const auto first = out.size();
    const bool relocated = ElfApiModule::HasRelocation();
    for (const auto &r : raw) {
        U32 lo, hi;
        RangeBounds(sym, r, relocated, &lo, &hi);
        if (hi == NO_ADDR)
            hi = 0;   // a missing high bound
        lo = AlignToInst(lo);
        hi = AlignToInst(hi);
        if (lo != NO_ADDR && hi != 0 && lo < hi && hi - lo <= MAX_RANGE_SIZE)
            out.push_back(CAddrRange(lo, hi - lo));
    }
    if (out.size() - first > 1)
        std::sort(out.begin() + first, out.end());
}

} // namespace

CAddrRange _ComputeSymAddrRange(ELF_SYM_HANDLE sym)
{
    return HullOf(sym, RawRanges(sym));
}

QAddrRanges _ComputeSymAddrRanges(ELF_SYM_HANDLE sym)
{
    QAddrRanges out;
    if (sym)
        PiecesOf(sym, RawRanges(sym), out);
    return out;
}

CAddrRange _ComputeSymAddrHullAndPieces(ELF_SYM_HANDLE sym, std::vector<CAddrRange> &pieces)
{
    const std::vector<std::pair<U32, U32>> &raw = RawRanges(sym);
    if (sym)
        PiecesOf(sym, raw, pieces);
    return HullOf(sym, raw);
}

QAddrRanges _GetSymAddrRanges(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return {};
    return CachedValue(Db().SymAddrRanges, sym, [sym] { return _ComputeSymAddrRanges(sym); });
}

void _BuildFileAddrRanges()
{
    DB &db = Db();
    db.FileAddrRange.clear();
    db.FileAddrRanges.clear();
    // What was derived from the old file ranges.
    db.FileFuncAddrRanges.clear();
    db.FileRangesVsFuncs.clear();
    db.FuncsWithoutSrcFile.clear();
    const int files = ELF_GetNumSrcFiles();
    for (int i = 0; i < files; ++i) {
        const char *path = ElfApiModule::GetSrcFileName(i);
        const U32 o = GetSrcFileIndex(path ? QString::fromUtf8(path) : QString());
        const U32 first = db.FileFirstLineAddr.value(o, 0);
        const U32 last = db.FileLastLineAddr.value(o, 0);
        if (!((first != 0 && last >= first) || (first == 0 && last != 0)))
            continue;   // no line span: no range can meet it
        QAddrRanges kept;
        const int units = ElfApiModule::GetSrcFileCUCount(i);
        for (int u = 0; u < units; ++u) {
            for (const CAddrRange &r : _GetSymAddrRanges(ElfApiModule::GetSrcFileCU(i, u))) {
                if (first < r.GetEnd() && last >= r.Start)
                    kept.append(r);
            }
        }
        Util::MergeAddrRanges(kept, 0);
        if (kept.isEmpty())
            continue;
        db.FileAddrRange.insert(o, CAddrRange(kept.first().Start, kept.last().GetEnd() - kept.first().Start));
        db.FileAddrRanges.insert(o, kept);
    }
}

CAddrRange GetFileAddrRange(U32 fileIndex)
{
    DbLock lock(GetMutex());
    if (Db().FileAddrRange.isEmpty())
        _BuildFileAddrRanges();
    return Db().FileAddrRange.value(fileIndex);
}

QAddrRanges GetFileAddrRanges(U32 fileIndex)
{
    DbLock lock(GetMutex());
    if (Db().FileAddrRanges.isEmpty())
        _BuildFileAddrRanges();
    return Db().FileAddrRanges.value(fileIndex);
}

void CSymHullCache::AddBatch(Batch batch)
{
    _ParallelStableSort(batch, [](const Item &a, const Item &b) { return a.first < b.first; });
    if (m_sorted.empty()) {
        m_sorted = std::move(batch);
        return;
    }
    Batch merged;
    merged.reserve(m_sorted.size() + batch.size());
    std::merge(m_sorted.begin(), m_sorted.end(), batch.begin(), batch.end(), std::back_inserter(merged),
               [](const Item &a, const Item &b) { return a.first < b.first; });
    m_sorted = std::move(merged);
}

void _BuildFuncIntervalTree()
{
    DB &db = Db();
    // The functions' hulls are read on the loader's threads, in chunks, and
    // joined in the functions' order; the inline expansions' pieces, read
    // with the expansions, follow in their order. Every expansion has its
    // intervals, also one of an inlined function the function list left out
    // (two inlined functions whose first expansions start at one address,
    // one nested in the other, hold that address there once). An inlined body
    // may lie in several pieces with the caller's own code between them: each
    // piece is an interval of its own.
    const QSymList &funcs = db.Funcs;
    std::vector<INTERVAL> collected = _ParallelCollect<INTERVAL>((U32)funcs.size(), 1024, [&db, &funcs](U32 i, std::vector<INTERVAL> &out) {
        const ELF_SYM_HANDLE f = funcs[qsizetype(i)];
        if (!f || !_IsFuncSym(f))
            return;
        // The hulls' cache is only read here (several threads at once); a
        // hull not in it is computed, and cached when next asked for.
        const CAddrRange *cached = db.SymAddrHulls.Find(f);
        const CAddrRange r = cached ? *cached : _ComputeSymAddrRange(f);
        if (r.Start && r.Size)
            out.push_back(MakeInterval(r, f, ELF_GetSymType(f)));
    });
    const INLINE_RANGES &inl = db.InlineRanges;
    const size_t expansions = db.InlineExpansions.Size();
    // Megabytes for a large program: in huge pages before they are written.
    std::vector<INTERVAL> intervals;
    intervals.reserve(collected.size() + inl.Pieces.size());
    _AdviseHugePages(intervals.data(), intervals.capacity() * sizeof(INTERVAL));
    intervals.assign(collected.begin(), collected.end());
    std::vector<INTERVAL>().swap(collected);
    for (size_t k = 0; k < expansions; ++k) {
        if (!db.InlineExpansions.KeyAt(k))
            continue;
        const ELF_SYM_HANDLE e = db.InlineExpansions.ValueAt(k);
        for (U32 p = inl.PieceStarts[k]; p < inl.PieceStarts[k + 1]; ++p) {
            if (inl.Pieces[p].Start && inl.Pieces[p].Size)
                intervals.push_back(MakeInterval(inl.Pieces[p], e, inl.Kinds[k]));
        }
    }
    BuildTree(db.FuncIntervalTree, std::move(intervals));
}

void _BuildFileIntervalTree()
{
    DB &db = Db();
    std::vector<INTERVAL> intervals;
    for (U32 file : std::as_const(db.SrcFileOrder)) {
        const CAddrRange r = GetFileAddrRange(file);
        if (r.Size)
            intervals.push_back(MakeInterval(r, file));
    }
    BuildTree(db.FileIntervalTree, std::move(intervals));
}

I64 _FileAtAddrInTree(U32 addr)
{
    if (addr == NO_ADDR)
        return -1;
    thread_local std::vector<INTERVAL> found;
    found.clear();
    Db().FileIntervalTree.Query(addr, addr, found);
    return found.empty() ? -1 : (I64)(U32)found.back().value;
}

I64 _GetFileAtAddr(U32 addr)
{
    if (addr == NO_ADDR)
        return -1;
    DbLock lock(GetMutex());
    return _FileAtAddrInTree(addr);
}

QAddrRanges GetFileFuncAddrRanges(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return CachedValue(Db().FileFuncAddrRanges, fileIndex, [fileIndex] {
        QAddrRanges out;
        for (ELF_SYM_HANDLE f : GetFileFuncs(fileIndex)) {
            if (GetSymType(f) == DW_TAG_inlined_subroutine)
                continue;
            const CAddrRange r = GetSymAddrRange(f);
            if (r.Start && r.Size)
                out.append(r);
        }
        if (out.size() > 1)
            std::sort(out.begin(), out.end());
        // Overlapping functions stay overlapping: each keeps its own range.
        return out;
    });
}

QAddrRanges GetFileRangesVsFuncs(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return CachedValue(Db().FileRangesVsFuncs, fileIndex, [fileIndex] {
        const QAddrRanges funcs = GetFileFuncAddrRanges(fileIndex);
        return Util::SubtractAddrRanges(GetFileAddrRanges(fileIndex), funcs);
    });
}

QSymList GetFuncsWithoutSrcFile()
{
    DbLock lock(GetMutex());
    DB &db = Db();
    if (db.FuncsWithoutSrcFile.isEmpty()) {
        for (ELF_SYM_HANDLE f : std::as_const(db.Funcs)) {
            if (_GetFileAtAddr(GetSymAddrRange(f).Start) == -1)
                db.FuncsWithoutSrcFile.append(f);
        }
    }
    return db.FuncsWithoutSrcFile;
}

void SortSymCandidates(QSymList &syms)
{
    if (syms.size() < 2)
        return;
    QSymList inlined, dwarf, elf;
    for (ELF_SYM_HANDLE s : std::as_const(syms)) {
        DbLock lock(GetMutex());
        if (ELF_GetSymDebugType(s) == 1)
            elf.append(s);
        else if (GetSymType(s) == DW_TAG_inlined_subroutine)
            inlined.prepend(s);
        else
            dwarf.append(s);
    }
    syms = inlined + dwarf + elf;
}

namespace {

// Table of symbols by name, built from its source list on first use.
void BuildNameTable(QMultiHash<QString, ELF_SYM_HANDLE> &table, const QSymList &source)
{
    if (table.isEmpty() && !source.isEmpty()) {
        table.reserve(source.size());
        for (ELF_SYM_HANDLE s : source) {
            if (!s)
                continue;
            const QString symName = GetSymName(s);
            if (!symName.isEmpty())
                table.insert(symName, s);
        }
    }
}

QSymList FindByName(QMultiHash<QString, ELF_SYM_HANDLE> &table, const QSymList &source, const QString &name)
{
    BuildNameTable(table, source);
    return table.values(name);
}

// The bytes a name is compared by: the module's text itself when it is ASCII,
// else the text decoded and encoded again, so that two names compare as their
// strings do.
QByteArrayView NameKey(const char *raw, QByteArray &buffer)
{
    qsizetype n = 0;
    bool ascii = true;
    for (; raw[n]; ++n)
        ascii = ascii && static_cast<unsigned char>(raw[n]) < 0x80;
    if (ascii)
        return QByteArrayView(raw, n);
    buffer = QString::fromUtf8(raw, n).toUtf8();
    return buffer;
}

U32 NameHash(QByteArrayView key)
{
    U32 h = 2166136261u;   // FNV-1a
    for (const char c : key)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The hash of a name asked for, equal to NameHash of its UTF-8 bytes.
U32 QueryHash(const QString &name)
{
    U32 h = 2166136261u;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return NameHash(name.toUtf8());
        h = (h ^ c.unicode()) * 16777619u;
    }
    return h;
}

// The index of the source list's symbols by name, built on first use; a
// compile unit is also found by the file name of its path. The names the
// entry index gives alone (an entry's own, an inline expansion's origin's:
// nearly all) are read and hashed on the loader's threads; the others, which
// make entry records and share the module's name buffer, are read here
// afterwards. The entries go in in the list's order.
void BuildNameIndex(SYM_NAME_INDEX &index, const QSymList &source)
{
    if (!index.IsEmpty() || source.isEmpty())
        return;
    enum : U8 { kRead, kNone, kHashed };
    std::vector<U32> hashes(size_t(source.size()));
    std::vector<U8> states(size_t(source.size()), kRead);
    constexpr qsizetype kChunk = 8192;
    _RunParallel(U32((source.size() + kChunk - 1) / kChunk), [&](U32 c) {
        QByteArray buffer;
        const qsizetype end = std::min(source.size(), qsizetype(c + 1) * kChunk);
        for (qsizetype i = qsizetype(c) * kChunk; i < end; ++i) {
            int tag = 0;
            const char *raw = source[i] ? ElfApiModule::PeekName(source[i], &tag) : nullptr;
            if (!raw || tag == DW_TAG_compile_unit)
                continue;
            states[size_t(i)] = *raw ? kHashed : kNone;
            hashes[size_t(i)] = *raw ? NameHash(NameKey(raw, buffer)) : 0;
        }
    }, nullptr);
    // Room for every entry at once: a compile unit may add its file name
    // too, and one entry past the room would double the table (megabytes for
    // a large program, beside the old copy).
    index.Reserve(size_t(source.size()) + size_t(std::count(states.begin(), states.end(), U8(kRead))));
    QByteArray buffer;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const ELF_SYM_HANDLE s = source[i];
        if (states[size_t(i)] == kHashed) {
            index.Add(hashes[size_t(i)], {s, false});
            continue;
        }
        const char *raw = s && states[size_t(i)] == kRead ? ELF_GetSymName(s) : nullptr;
        if (!raw || !*raw)
            continue;
        index.Add(NameHash(NameKey(raw, buffer)), {s, false});
        if (GetSymType(s) == DW_TAG_compile_unit) {
            const QString symName = QString::fromUtf8(raw);
            const QString fileName = GetFileName(symName);
            if (!fileName.isEmpty() && fileName != symName)
                index.Add(NameHash(fileName.toUtf8()), {s, true});
        }
    }
    index.Seal();
}

// The index of ELF symbols by name, as BuildNameIndex makes it (an ELF
// symbol is never a compile unit): their names are read and hashed on the
// loader's threads, since an ELF symbol's name is a plain read of the file's
// tables. The entries go in in the list's order.
void BuildElfNameIndex(SYM_NAME_INDEX &index, const QSymList &source)
{
    if (!index.IsEmpty() || source.isEmpty())
        return;
    constexpr qsizetype kChunk = 8192;
    const U32 chunks = U32((source.size() + kChunk - 1) / kChunk);
    std::vector<std::vector<std::pair<U32, SYM_NAME_ENTRY>>> parts(chunks);
    _RunParallel(chunks, [&](U32 c) {
        QByteArray buffer;
        const qsizetype end = std::min(source.size(), qsizetype(c + 1) * kChunk);
        for (qsizetype i = qsizetype(c) * kChunk; i < end; ++i) {
            const ELF_SYM_HANDLE s = source[i];
            const char *raw = s && _IsElfSymbolHandle(s) ? ELF_GetSymName(s) : nullptr;
            if (raw && *raw)
                parts[c].push_back({NameHash(NameKey(raw, buffer)), {s, false}});
        }
    }, nullptr);
    size_t total = 0;
    for (const auto &part : parts)
        total += part.size();
    index.Reserve(total);
    for (const auto &part : parts)
        for (const auto &[hash, entry] : part)
            index.Add(hash, entry);
    index.Seal();
}

// The symbols of the name, the most recently indexed first. A candidate's
// name is checked as GetSymName gives it, so only the names asked for are
// kept as text.
QSymList FindInIndex(const SYM_NAME_INDEX &index, const QString &name)
{
    QSymList out;
    index.ForEachValue(QueryHash(name), [&](const SYM_NAME_ENTRY &e) {
        const QString symName = GetSymName(e.Sym);
        if (e.FileAlias ? GetFileName(symName) == name : symName == name)
            out.append(e.Sym);
    });
    return out;
}

QSymList FindByName(SYM_NAME_INDEX &index, const QSymList &source, const QString &name)
{
    BuildNameIndex(index, source);
    return FindInIndex(index, name);
}

} // namespace

void _BuildElfNameTable()
{
    BuildElfNameIndex(Db().ElfSymsByName, Db().ElfSyms);
}

void _BuildGlobalNameTables()
{
    DB &db = Db();
    // The ELF symbols' index reads nothing the other one's reading changes
    // (the debug entries' records): the two are built side by side.
    std::jthread elf([] {
        ThreadRules::CHelperThread helper;
        _BuildElfNameTable();
    });
    BuildNameIndex(db.NamedSymsByName, db.NamedSyms);
}

QSymList _FindNamedSymsByName(const QString &name)
{
    return FindByName(Db().NamedSymsByName, Db().NamedSyms, name);
}

QSymList _FindTypesByName(const QString &name)
{
    return FindByName(Db().TypesByName, Db().Types, name);
}

QSymList _FindElfSymsByName(const QString &name)
{
    BuildElfNameIndex(Db().ElfSymsByName, Db().ElfSyms);
    return FindInIndex(Db().ElfSymsByName, name);
}

namespace {

QSymList FindLocalVarsByNamePlain(const QString &name)
{
    DB &db = Db();
    // The table belongs to one scope function; a new scope makes it stale.
    if (db.LocalVarsByNameScope != db.ScopeFunc) {
        db.LocalVarsByName.clear();
        db.LocalVarsByNameScope = db.ScopeFunc;
    }
    QSymList found = FindByName(db.LocalVarsByName, db.LocalVars, name);
    if (found.size() < 2)
        return found;
    // Locals of one name in several blocks: as C sees the name at the scope's
    // address, the innermost block that holds it first, blocks that do not
    // hold it last.
    std::vector<std::pair<int, ELF_SYM_HANDLE>> ranked;
    ranked.reserve(size_t(found.size()));
    for (ELF_SYM_HANDLE h : std::as_const(found)) {
        const int depth = _LocalBlockDepth(h, db.ScopeFunc, db.ScopeAddr);
        ranked.emplace_back(depth < 0 ? std::numeric_limits<int>::max() : -depth, h);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < found.size(); ++i)
        found[i] = ranked[size_t(i)].second;
    return found;
}

// Symbols keyed by their address, the last one at an address kept.
ELF_SYM_HANDLE SymAtAddr(QHash<U32, ELF_SYM_HANDLE> &table, const QSymList &source, U32 addr)
{
    if (table.isEmpty()) {
        for (ELF_SYM_HANDLE s : source) {
            const I64 a = s ? GetSymAddr(s) : -1;
            if (a >= 0)
                table.insert((U32)a, s);
        }
    }
    return table.value(addr, 0);
}

} // namespace

QSymList _FindLocalVarsByName(const QString &name)
{
    if (name == QLatin1String("this")) {
        const ELF_SYM_HANDLE self = GetThisSym(0);
        if (self)
            return {self};
    }
    return FindLocalVarsByNamePlain(name);
}

ELF_SYM_HANDLE GetThisSym(ELF_SYM_HANDLE func)
{
    DbLock lock(GetMutex());
    const ELF_SYM_HANDLE f = func ? func : Db().ScopeFunc;
    ELF_FILE *file = nullptr;
    if (f && _IsDwarfSymbolHandle(f) && _GetFile(f, &file) == 0 && file) {
        if (ELF_DIE *self = _GetThisPointer(_GetDie(f)))
            return _GetDwarfSymHandle(file, self);
    }
    const QSymList named = FindLocalVarsByNamePlain(QStringLiteral("this"));
    return named.isEmpty() ? 0 : named.first();
}

QSymList _GetNamedSymsAtAddr(U32 addr)
{
    const ELF_SYM_HANDLE s = SymAtAddr(Db().NamedSymsByAddr, Db().NamedSyms, addr);
    return s ? QSymList {s} : QSymList();
}

ELF_SYM_HANDLE _GetLocalVarAtAddr(U32 addr)
{
    DB &db = Db();
    if (db.LocalVarsByAddrScope != db.ScopeFunc) {
        db.LocalVarsByAddr.clear();
        db.LocalVarsByAddrScope = db.ScopeFunc;
    }
    return SymAtAddr(db.LocalVarsByAddr, db.LocalVars, addr);
}

void _GetFuncLocalVars(QSymList &out, ELF_SYM_HANDLE func)
{
    out.clear();
    ELF_DIE *die = func ? _GetDie(func) : nullptr;
    const int count = die ? _GetLocalVarCount(die) : 0;
    out.reserve(std::max(count, 0));
    int nulls = 0;
    for (int i = 0; i < count; ++i) {
        const ELF_SYM_HANDLE h = _GetRelatedSymHandle(&_GetLocalVar, func, i);
        nulls += h == 0;
        out.append(h);
    }
    if (nulls)
        LogWarning(QStringLiteral("Warning: found %1 null pointers in symbol list").arg(nulls));
}

namespace {

QString BuildSymScopeName(ELF_SYM_HANDLE sym)
{
    const int kind = GetSymType(sym);
    // Once a class, namespace or unit names the scope, an enclosing unit adds nothing.
    bool named = kind == DW_TAG_class_type || kind == DW_TAG_compile_unit || kind == DW_TAG_namespace;
    QString text;
    for (ELF_SYM_HANDLE scope : GetSymScopes(sym)) {
        QString name = GetSymName(scope, SYM_NAME_PLAIN);
        const int scopeKind = GetSymType(scope);
        if (scopeKind == DW_TAG_compile_unit) {
            if (named)
                continue;
            name = GetFileName(name);
            named = true;
        } else if (scopeKind == DW_TAG_class_type || scopeKind == DW_TAG_namespace) {
            named = true;
        }
        if (name.isEmpty())
            continue;
        text = text.isEmpty() ? name : name + QLatin1String("::") + text;
    }
    return text;
}

} // namespace

QString _GetSymScopeText(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QString();
    return CachedValue(Db().SymScopeNames, sym, [sym] { return BuildSymScopeName(sym); });
}

bool _PrefixSymScopeName(QString &name, ELF_SYM_HANDLE sym, int mode)
{
    if (name.isEmpty())
        return false;
    if (mode == SYM_NAME_SCOPED_AMBIGUOUS) {
        if (FindSymsByName(name, true, true, false, false, false).size() < 2)
            return false;
    } else if (mode != SYM_NAME_SCOPED) {
        return false;
    }
    const QString scope = _GetSymScopeText(sym);
    if (scope.isEmpty())
        return false;
    name = scope + QLatin1String("::") + name;
    return true;
}

ELF_SYM_HANDLE GetFirstAncestorOfType(ELF_SYM_HANDLE sym, int count, const int *tags,
                                      QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> &cache)
{
    return CachedValue(cache, sym, [&] {
        const QSymList found = FilterSymsByType(GetSymAncestors(sym), count, tags);
        return found.isEmpty() ? ELF_SYM_HANDLE(0) : found.first();
    });
}

QSymList _GetSymsAboveSrcLoc(const CSrcLoc &loc)
{
    const CSrcLoc prev = _GetPrevCodeLine(loc);
    const I32 lowest = prev.IsValid() ? prev.Line : 0;
    QSymList result;
    for (I32 line = loc.Line - 1; line >= lowest && line >= 0 && result.isEmpty(); --line) {
        result = _GetNamedSymsByDecl(loc.File, line);
        if (!result.isEmpty())
            break;
        const I64 addr = GetFirstAddrAtSrcLoc(CSrcLoc(loc.File, line, 0));
        if (addr < 0)
            continue;
        const ELF_SYM_HANDLE f = GetFuncAtAddr((U32)addr, false);
        if (f && ELF_GetSymDebugType(f) == 0)
            result.append(f);
    }
    if (!result.isEmpty())
        result.append(GetSymScopes(result.first()));
    return result;
}

void _BuildNamedSymsByDecl()
{
    (void)_BuildNamedSymsByDeclSlice(Db().NamedSyms.size());
}

bool _BuildNamedSymsByDeclSlice(qsizetype count)
{
    DB &db = Db();
    if (db.NamedSymsByDeclBuilt)
        return true;
    const QSymList &source = db.NamedSyms;
    const qsizetype first = db.NamedSymsByDeclNext;
    const qsizetype last = std::min(source.size(), first + std::max<qsizetype>(count, 0));
    if (first == 0)
        db.NamedSymsByDecl.Reserve((size_t)source.size());
    // Each symbol's line and file are read on the loader's threads (entry
    // records are made safely from several threads, and the file's text is
    // the line tables' own); the rare file the line table does not name, and
    // the files' indexes, here afterwards, the symbols in the list's order.
    std::vector<int> lines(size_t(last - first), -1);
    std::vector<const char *> files(size_t(last - first), nullptr);
    constexpr qsizetype kChunk = 4096;
    _RunParallel(U32((last - first + kChunk - 1) / kChunk), [&](U32 c) {
        const qsizetype end = std::min(last, first + qsizetype(c + 1) * kChunk);
        for (qsizetype i = first + qsizetype(c) * kChunk; i < end; ++i)
            if (source[i])
                lines[size_t(i - first)] = ELF_GetSymDeclLineAndFile(source[i], &files[size_t(i - first)]);
    }, nullptr);
    // Symbols in a row mostly share their file: its index is looked up once
    // per run (the run goes on across slices).
    for (qsizetype i = first; i < last; ++i) {
        const int declLine = lines[size_t(i - first)];
        if (declLine == -1)
            continue;
        const char *file = files[size_t(i - first)] ? files[size_t(i - first)] : ELF_GetSymDeclFileName(source[i]);
        if (!db.NamedSymsByDeclHaveLast || db.NamedSymsByDeclLastFile != (file ? file : "")) {
            db.NamedSymsByDeclLastFile = file ? file : "";
            db.NamedSymsByDeclLastIndex = GetSrcFileIndex(file ? QString::fromUtf8(file) : QString());
            db.NamedSymsByDeclHaveLast = true;
        }
        db.NamedSymsByDecl.Add(((U64)db.NamedSymsByDeclLastIndex << 32) | (U32)declLine, source[i]);
    }
    db.NamedSymsByDeclNext = last;
    if (last < source.size())
        return false;
    db.NamedSymsByDecl.Seal();
    db.NamedSymsByDeclBuilt = true;
    db.NamedSymsByDeclLastFile = std::string();
    return true;
}

QSymList _GetNamedSymsByDecl(U32 fileIndex, int line)
{
    // Prepared with the other lookups; built here only after a load that was not.
    _BuildNamedSymsByDecl();
    return Db().NamedSymsByDecl.Values(((U64)fileIndex << 32) | (U32)line);
}

QSymList _GetElfSymsAtAddr(U32 addr)
{
    DB &db = Db();
    if (db.ElfSymsAtAddr.IsEmpty()) {
        for (ELF_SYM_HANDLE h : std::as_const(db.ElfSyms))
            db.ElfSymsAtAddr.Add(ElfSymAddr(h), h);
        db.ElfSymsAtAddr.Seal();
    }
    return db.ElfSymsAtAddr.Values(addr);
}

int _FindElfSymAddrIndex(U32 addr)
{
    const QAddrList &addrs = Db().ElfSymAddrs;
    if (addrs.isEmpty() || addr < addrs.first() || addr > addrs.last())
        return -1;
    // The last entry not above the address: the equal one, else the one just below.
    return (int)(std::upper_bound(addrs.cbegin(), addrs.cend(), addr) - addrs.cbegin()) - 1;
}

I64 _FindSrcFileIndexByName(const QString &fileName)
{
    const DB &db = Db();
    for (U32 index : db.SrcFileOrder) {
        if (!db.SrcFileAliasesRev.contains(index)
            && db.SrcFileNames.value(index).compare(fileName, Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

void ClearRangeCaches()
{
    // The device thread may be reading a cached count meanwhile.
    DbLock lock(GetMutex());
    DB &db = Db();
    db.RangeLineSpans.clear();
    db.RangesLineSpans.clear();
    db.FileLineCounts.clear();
    db.LineBlocks.clear();
    db.FileInstCounts.clear();
}

} // namespace ElfApi
