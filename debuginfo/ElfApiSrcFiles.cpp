// Program database source files, symbol lists, lookups by name and address, the scope function and location texts.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/Elf.h"
#include "foundation/FileHelpers.h"

#include <libdwarf/dwarf.h>

#include <elf.h>

#include <algorithm>

namespace ElfApi {

namespace {
// Both users of this size fill a stack buffer through ELF_GetSymAncestors and then bound the
// returned count by it, so a longer chain is cut at 64 entries and no index goes past the buffer.
constexpr int MAX_ANCESTORS = 64;

// Whether the symbol counts as the kind code: ELF symbol-table functions and
// objects stand for the debug-information kinds they describe.
bool MatchesKind(ELF_SYM_HANDLE sym, int code)
{
    const int type = GetSymType(sym);
    // A symbol whose debug type is not 1 already carries its own kind, so the code is compared as
    // it is. Only debug type 1 goes through the mapping below.
    if (ELF_GetSymDebugType(sym) != 1)
        return type == code;
    // All three function codes accept types 2 and 13, so one symbol-table function can match
    // several entries of a filter list.
    if (code == 21 || code == DW_TAG_inlined_subroutine || code == DW_TAG_subprogram)
        return type == 2 || type == 13;
    return code == 52 && type == 1;
}

bool HasCodeAt(const CSrcLoc &loc)
{
    // Validity is tested first, so an invalid location is never looked up in the line data.
    return loc.IsValid() && HasAddrAtSrcLoc(loc);
}

} // namespace

// --- Source files ---

U32 GetSrcFileIndex(const QString &path)
{
    if (path.isEmpty())
        return NO_FILE;
    // A load rebuilds the file tables under the lock: another thread (the
    // source editor opening a document) asks only a loaded program, and under
    // the lock; while a load builds the tables it knows no file yet.
    if (!HoldsDatabaseLock() && !IsProgramLoaded())
        return NO_FILE;
    DbLock lock(GetMutex());
    const DB &db = Db();
    const U32 k = CSrcLoc::FileIndexOfPath(path);
    // The reverse table goes from a resolved path's index to the index the program recorded. If
    // file 5 was resolved to path index 9, asking for the resolved path returns 5. This must come
    // before the SrcFilePaths test, because SetSrcFileResolvedPath enters 9 there too and the
    // lookup would then return 9.
    const auto alias = db.SrcFileAliasesRev.constFind(k);
    if (alias != db.SrcFileAliasesRev.cend())
        return alias.value();
    if (db.SrcFilePaths.contains(k))
        return k;
    // Else the first file of the program with the same file name, letter case ignored.
    const QString name = GetFileName(path);
    // With several files of the same name in different directories, the first one in SrcFileOrder
    // wins. Resolved twins are skipped, so the result stays an index recorded by the program.
    for (U32 index : db.SrcFileOrder) {
        if (!db.SrcFileAliasesRev.contains(index)
            && db.SrcFileNames.value(index).compare(name, Qt::CaseInsensitive) == 0)
            return index;
    }
    return NO_FILE;
}

QString GetSrcFilePath(U32 fileIndex)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    // An index without an alias falls back to itself through the default argument; an unknown
    // index ends as an empty string.
    return db.SrcFilePaths.value(db.SrcFileAliases.value(fileIndex, fileIndex));
}

QList<U32> GetSrcFileIndices()
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    QList<U32> out;
    out.reserve(db.SrcFileOrder.size());
    for (U32 index : db.SrcFileOrder) {
        // Indices that exist only as the resolved side of an alias are left out, so a relocated
        // file is listed once, under its recorded index.
        if (!db.SrcFileAliasesRev.contains(index))
            out.append(index);
    }
    return out;
}

QStringList GetSrcFilePaths()
{
    DbLock lock(GetMutex());
    QStringList out;
    // Both calls take the database lock again while it is held here, which relies on the mutex
    // letting the same thread lock it twice. Empty paths are dropped, so positions here need not
    // match those of GetSrcFileIndices.
    for (U32 index : GetSrcFileIndices()) {
        const QString path = GetSrcFilePath(index);
        if (!path.isEmpty())
            out.append(path);
    }
    return out;
}

bool IsExistingSrcFile(U32 fileIndex)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    // The alias is followed first, so a missing file counts as existing once it has been resolved.
    // An index nobody recorded gives false.
    return db.SrcFileExists.value(db.SrcFileAliases.value(fileIndex, fileIndex), false);
}

void SetSrcFileResolvedPath(const QString &origPath, const QString &resolvedPath)
{
    if (origPath.isEmpty() || resolvedPath.isEmpty())
        return;
    DbLock lock(GetMutex());
    DB &db = Db();
    const U32 o = CSrcLoc::FileIndexOfPath(origPath);
    const U32 r = CSrcLoc::FileIndexOfPath(resolvedPath);
    // Only a file that the program knows and that was recorded as missing may get an alias. An
    // unknown file, one that exists, or a path resolved to itself leaves the tables untouched.
    const auto exists = db.SrcFileExists.constFind(o);
    if (exists == db.SrcFileExists.cend() || exists.value() || o == r)
        return;
    // These entries belong together. Path and existence lookups follow the alias from o to r, so r
    // needs its own path, name and existence, and GetSrcFileIndex needs the reverse entry to come
    // back to o.
    db.SrcFileAliases.insert(o, r);
    db.SrcFileAliasesRev.insert(r, o);
    db.SrcFilePaths.insert(r, resolvedPath);
    db.SrcFileNames.insert(r, GetFileName(resolvedPath));
    db.SrcFileExists.insert(r, true);
}

// --- Symbol lists ---

QSymList GetFuncs()
{
    DbLock lock(GetMutex());
    return Db().Funcs;
}

QSymList GetGlobalVars()
{
    DbLock lock(GetMutex());
    return Db().GlobalVars;
}

QSymList GetElfSyms()
{
    DbLock lock(GetMutex());
    return Db().ElfSyms;
}

QSymList GetInlineExpansions(ELF_SYM_HANDLE abstractFunc)
{
    if (!abstractFunc)
        return {};
    DbLock lock(GetMutex());
    return Db().InlineExpansions.Values(abstractFunc);
}

QSymList GetFileFuncs(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return Db().FileFuncs.Values(fileIndex);
}

QSymList GetLocalVars(bool all)
{
    DbLock lock(GetMutex());
    // The loop below walks a copy, so a change of Db().LocalVars during the GetSymAddr calls
    // cannot upset it.
    const QSymList locals = Db().LocalVars;
    if (all)
        return locals;
    QSymList out;
    for (ELF_SYM_HANDLE h : locals) {
        // GetSymAddr gives -1 for a variable without a memory address, such as one held in a
        // register, and those are left out here.
        if (GetSymAddr(h) != -1)
            out.append(h);
    }
    return out;
}

QSymList GetSymAncestors(ELF_SYM_HANDLE sym)
{
    DbLock lock(GetMutex());
    ELF_SYM_HANDLE buffer[MAX_ANCESTORS] = {};
    // A null symbol is not passed on; it simply has no ancestors.
    const int count = sym ? ELF_GetSymAncestors(sym, buffer) : 0;
    QSymList out;
    for (int i = 0; i < count && i < MAX_ANCESTORS; ++i)
        out.append(buffer[i]);
    return out;
}

QSymList GetSymScopes(ELF_SYM_HANDLE sym)
{
    DbLock lock(GetMutex());
    // The result is grouped by the order of SCOPE_KINDS, not by nesting, because FilterSymsByType
    // runs over the codes first.
    return FilterSymsByType(GetSymAncestors(sym), SCOPE_KIND_COUNT, SCOPE_KINDS);
}

QSymList FilterSymsByType(const QSymList &syms, int count, const int *codes)
{
    // Zero codes mean no filter, so the whole list comes back, while a negative count or a null
    // table gives an empty list.
    if (count == 0)
        return syms;
    if (count < 0 || !codes)
        return {};
    DbLock lock(GetMutex());
    QSymList out;
    // Codes form the outer loop, so their order is a ranking: symbols a of kind 52 and b of kind
    // 21, filtered by {21, 52}, come out as b, a. A symbol that matches two codes is appended
    // twice.
    for (int c = 0; c < count; ++c) {
        for (ELF_SYM_HANDLE h : syms) {
            if (MatchesKind(h, codes[c]))
                out.append(h);
        }
    }
    return out;
}

QSymList FilterSymsByScope(const QSymList &syms, ELF_SYM_HANDLE scope)
{
    // A null scope means no restriction.
    if (!scope)
        return syms;
    DbLock lock(GetMutex());
    const QString scopeName = GetSymName(scope);
    QSymList out;
    for (ELF_SYM_HANDLE h : syms) {
        const QSymList ancestors = GetSymAncestors(h);
        // Scopes are compared by name rather than by handle, so an ancestor with another handle
        // but the same name also counts. The scope may be at any depth of the ancestor list.
        if (std::any_of(ancestors.cbegin(), ancestors.cend(),
                        [&scopeName](ELF_SYM_HANDLE a) { return GetSymName(a) == scopeName; }))
            out.append(h);
    }
    return out;
}

// --- Lookups ---

QSymList FindSymsByName(const QString &name, bool named, bool locals, bool types, bool elfSyms, bool sort)
{
    if (name.isEmpty())
        return {};
    DbLock lock(GetMutex());
    QSymList out;
    // Without sort the result keeps this order of groups: locals, named symbols, types, ELF
    // symbols. Nothing here removes a symbol that two groups return.
    if (locals)
        out << _FindLocalVarsByName(name);
    if (named)
        out << _FindNamedSymsByName(name);
    if (types)
        out << _FindTypesByName(name);
    if (elfSyms)
        out << _FindElfSymsByName(name);
    if (sort)
        SortSymCandidates(out);
    return out;
}

QSymList GetSymsAtAddr(U32 addr, bool named, bool local, bool elfSyms)
{
    DbLock lock(GetMutex());
    QSymList out;
    if (local) {
        if (const ELF_SYM_HANDLE h = _GetLocalVarAtAddr(addr))
            out.append(h);
    }
    if (named)
        out << _GetNamedSymsAtAddr(addr);
    if (elfSyms)
        out << _GetElfSymsAtAddr(addr);
    SortSymCandidates(out);
    return out;
}

QSymList GetFuncsAtSrcLoc(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    return _GetSymsAboveSrcLoc(loc);
}

namespace {

// Expansions nested in one another can have a piece with the same bounds
// (the outer one's code there is all the inner one's): their intervals'
// order does not tell which lies inside the other, their ancestors do.
ELF_SYM_HANDLE InnermostOfEqualPieces(const std::vector<INTERVAL> &found, const INTERVAL &last)
{
    // Starts from the given interval and steps inward whenever the current choice is an ancestor
    // of another expansion with the same bounds. With A around B around C, all on one piece, and B
    // given, A is passed over and C is taken. One pass is enough, since C lists both A and B as
    // ancestors whatever the order of the intervals.
    ELF_SYM_HANDLE inner = last.value;
    for (const INTERVAL &i : found) {
        if (i.kind != DW_TAG_inlined_subroutine || i.value == inner || i.start != last.start || i.end != last.end)
            continue;
        ELF_SYM_HANDLE ancestors[MAX_ANCESTORS] = {};
        // The clamp covers a negative count as well as one above the buffer size, so the search
        // range stays valid.
        const int n = std::clamp(ELF_GetSymAncestors(i.value, ancestors), 0, MAX_ANCESTORS);
        if (std::find(ancestors, ancestors + n, inner) != ancestors + n)
            inner = i.value;
    }
    return inner;
}

// The function intervals holding the address, containers first (the tree's
// order). Every interval of the tree is a function or an inline expansion.
// Asked of the tree each time: a cache per address would grow with every address asked.
const std::vector<INTERVAL> &FuncIntervalsAt(U32 addr)
{
    // One buffer per thread is reused, so the returned reference holds only until the next call on
    // the same thread. Finish with the result, or copy it, before asking for another address.
    thread_local std::vector<INTERVAL> found;
    found.clear();
    Db().FuncIntervalTree.Query(addr, addr, found);
    return found;
}

} // namespace

QSymList _GetFuncsAtAddr(U32 addr)
{
    QSymList out;
    for (const INTERVAL &i : FuncIntervalsAt(addr))
        out.append(i.value);
    if (out.isEmpty())
        out.append(0);   // no function: one null entry
    return out;
}

ELF_SYM_HANDLE GetFuncAtAddr(U32 addr, bool outer)
{
    DbLock lock(GetMutex());
    const std::vector<INTERVAL> &funcs = FuncIntervalsAt(addr);
    if (!outer) {
        // Containers come first, so searching from the back finds a deepest inline expansion.
        // Pieces with equal bounds still need the ancestor check.
        const auto last = std::find_if(funcs.crbegin(), funcs.crend(),
                                       [](const INTERVAL &i) { return i.kind == DW_TAG_inlined_subroutine; });
        if (last != funcs.crend())
            return InnermostOfEqualPieces(funcs, *last);
    }
    // Reached when the outer function is wanted or no expansion holds the address. The first
    // subprogram is the outermost one; without one the first interval stands in, and 0 means that
    // nothing holds the address.
    for (const INTERVAL &i : funcs) {
        if (i.kind == DW_TAG_subprogram)
            return i.value;
    }
    return funcs.empty() ? 0 : funcs.front().value;
}

ELF_SYM_HANDLE GetElfSymAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    DB &db = Db();
    // The table is filled on the first lookup, and being empty is its only sign of not being
    // built. Symbols without an address are left out, and Seal follows the last Add, before any
    // lookup.
    if (db.ElfSymsAtAddr.IsEmpty()) {
        for (ELF_SYM_HANDLE h : std::as_const(db.ElfSyms)) {
            const I64 a = GetSymAddr(h);
            if (a >= 0)
                db.ElfSymsAtAddr.Add((U32)a, h);
        }
        db.ElfSymsAtAddr.Seal();
    }
    return db.ElfSymsAtAddr.Value(addr, 0);
}

namespace {

constexpr int kElfObject = 1;
constexpr int kElfFunc = 2;
// Starts looked at below the address: a symbol that holds it may begin some
// starts lower when smaller symbols begin inside it.
constexpr int kStartsBelow = 8;

// A symbol that names something: mapping symbols ($t, $d, $x) only mark code and data.
bool IsNaming(ELF_SYM_HANDLE h, int type)
{
    // The name is checked for null before its first character is read; an empty name does not
    // count as naming anything.
    const char *name = ELF_GetSymName(h);
    return ELF_GetSymType(h) == type && name && *name && *name != '$';
}

bool Holds(ELF_SYM_HANDLE h, U32 start, U32 addr)
{
    // The subtraction is unsigned, so an address below the start wraps to a huge distance and
    // normally fails the test. For start 0x1000 and size 0x10, 0x100F is held and 0x1010 is not. A
    // size of 0 counts as 1, so such a symbol holds just its own start.
    return addr - start < std::max<U32>(ELF_GetSymSize(h), 1);
}

ELF_SYM_HANDLE FuncHolding(U32 addr)
{
    const QAddrList &starts = Db().ElfSymAddrs;
    int i = _FindElfSymAddrIndex(addr);
    // Nearer starts are tried first, so a small function inside a larger one wins. A negative
    // index ends the search at once.
    for (int k = 0; i >= 0 && k < kStartsBelow; --i, ++k) {
        for (const ELF_SYM_HANDLE h : _GetElfSymsAtAddr(starts[i]))
            if (IsNaming(h, kElfFunc) && Holds(h, starts[i], addr))
                return h;
    }
    return 0;
}

ELF_SYM_HANDLE ObjectHolding(U32 addr)
{
    DB &db = Db();
    // A separate flag marks the scan as done, so a program without sized objects is not scanned
    // again on each call.
    if (!db.ElfObjectsBuilt) {
        db.ElfObjectsBuilt = true;
        const U32 n = ELF_GetNumSyms(db.ElfFile);
        for (U32 i = 0; i < n; ++i) {
            const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(db.ElfFile, (int)i);
            // Objects of size 0 are left out, as Holds would give each of them one byte.
            if (h && IsNaming(h, kElfObject) && ELF_GetSymSize(h) > 0)
                db.ElfObjectsByAddr.push_back({ELF_RelocateAddr(ELF_GetSymValue(h), 1, 0), h});
        }
        std::stable_sort(db.ElfObjectsByAddr.begin(), db.ElfObjectsByAddr.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    const auto &objects = db.ElfObjectsByAddr;
    // Finds the first object that begins after the address, so one step back is the last that
    // begins at or before it. With starts 0x100, 0x200 and 0x300 and address 0x250, the search
    // stops at 0x300 and the walk begins at 0x200.
    auto it = std::upper_bound(objects.cbegin(), objects.cend(), addr,
                               [](U32 a, const auto &entry) { return a < entry.first; });
    for (int k = 0; it != objects.cbegin() && k < kStartsBelow; ++k) {
        --it;
        if (Holds(it->second, it->first, addr))
            return it->second;
    }
    return 0;
}

} // namespace

ELF_SYM_HANDLE GetElfSymHolding(U32 addr)
{
    DbLock lock(GetMutex());
    if (!Db().ElfFile)
        return 0;
    // A function holding the address is preferred, and the object list is not even built until
    // some address has no function.
    const ELF_SYM_HANDLE f = FuncHolding(addr);
    return f ? f : ObjectHolding(addr);
}

ELF_SYM_HANDLE GetCodeSymBefore(U32 addr)
{
    constexpr int kElfNoType = 0;
    DbLock lock(GetMutex());
    DB &db = Db();
    if (!db.ElfFile)
        return 0;
    const QAddrList &starts = db.ElfSymAddrs;
    int i = _FindElfSymAddrIndex(addr);
    for (int k = 0; i >= 0 && k < kStartsBelow; --i, ++k) {
        for (const ELF_SYM_HANDLE h : _GetElfSymsAtAddr(starts[i])) {
            // Symbols without a type are accepted next to functions, which lets plain code labels
            // through; the section test below keeps out those that do not lie in code.
            if (!IsNaming(h, kElfFunc) && !IsNaming(h, kElfNoType))
                continue;
            // Index 0 is the undefined section in ELF, and reserved indices such as that of
            // absolute symbols lie beyond the section count. Both are refused before the flags are
            // asked for.
            const int section = ELF_GetSymSectionIdx(h);
            if (section <= 0 || section >= ELF_GetNumSections(db.ElfFile)
                || !(ELF_GetSectionFlags(db.ElfFile, section) & SHF_EXECINSTR))
                continue;
            // A symbol of size 0 has no known end, so it is taken at any distance within the
            // starts searched: a label at 0x1000 answers for 0x1010. A sized symbol must really
            // hold the address.
            if (ELF_GetSymSize(h) == 0 || Holds(h, starts[i], addr))
                return h;
        }
    }
    return 0;
}

// --- Scope function ---

void SetScopeFunc(U32 addr)
{
    DbLock lock(GetMutex());
    DB &db = Db();
    // The innermost inline expansion counts as the scope function, so stepping into inlined code
    // changes the scope although the outer function stays the same.
    const ELF_SYM_HANDLE f = GetFuncAtAddr(addr, false);
    if (!db.ElfFile)
        return;
    // The address is stored before the comparison, so GetScopeAddr follows each move inside one
    // function.
    db.ScopeAddr = addr;
    if (f == db.ScopeFunc) {
        // The locals' addresses belong to the frame selected when they were taken.
        db.LocalVarsByAddr.clear();
        return;
    }
    // The by-name and by-address tables describe the previous list of locals, so both are emptied
    // together with its replacement; otherwise lookups could return symbols of the function just
    // left.
    _GetFuncLocalVars(db.LocalVars, f);
    db.LocalVarsByName.clear();
    db.LocalVarsByAddr.clear();
    db.ScopeFunc = f;
}

ELF_SYM_HANDLE GetScopeFunc()
{
    DbLock lock(GetMutex());
    return Db().ScopeFunc;
}

U32 GetScopeAddr()
{
    DbLock lock(GetMutex());
    return Db().ScopeAddr;
}

// --- Location texts ---

CAddrRange GetAddrFromText(const QString &text, int *kind)
{
    int dummy = 0;
    int &k = kind ? *kind : dummy;
    k = ADDR_TEXT_NONE;
    bool ok = false;
    // Hexadecimal is tried first, so a symbol named "face" is read as the number 0xFACE and never
    // looked up by name.
    const U32 number = text.toUInt(&ok, 16);
    if (ok) {
        k = ADDR_TEXT_NUMBER;
        return CAddrRange(number, 0);
    }
    DbLock lock(GetMutex());
    // Types are left out of the search because they have no address. The list is sorted, so the
    // first candidate with an address is the best ranked one.
    const QSymList syms = FindSymsByName(text, true, true, false, true, true);
    for (ELF_SYM_HANDLE h : syms) {
        const I64 addr = GetSymAddr(h);
        if (addr >= 0) {
            k = ADDR_TEXT_SYMBOL;
            return CAddrRange((U32)addr, GetSymSize(h));
        }
    }
    // Declarations get their own pass, so a lower ranked symbol with an address still beats a
    // better ranked one with only a declaration line.
    for (ELF_SYM_HANDLE h : syms) {
        const CSrcLoc decl = GetSymDeclSrcLoc(h);
        if (HasCodeAt(decl)) {
            k = ADDR_TEXT_SYMBOL_DECL;
            return CAddrRange((U32)GetFirstAddrAtSrcLoc(decl), 0);
        }
    }
    const CSrcLoc loc = CSrcLoc::ParseFileLine(text);
    if (HasCodeAt(loc)) {
        k = ADDR_TEXT_SRC_LOC;
        return CAddrRange((U32)GetFirstAddrAtSrcLoc(loc), 0);
    }
    // The range alone cannot tell failure from address 0; the kind, still ADDR_TEXT_NONE here,
    // does.
    return CAddrRange(0, 0);
}

} // namespace ElfApi
