// Line tables of the program database: building them and the address <-> source line lookups.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApiModule_p.h"

#include <algorithm>

namespace ElfApi {

namespace {

constexpr U32 COVERING_LIMIT = 256;      // bytes a covering line reaches past its row
constexpr U32 NEXT_LINE_WINDOW = 1000;   // bytes searched for the next source line
constexpr int CODE_LINE_WINDOW = 1000;   // lines searched for the next code line
constexpr U32 INST_BLOCK_LIMIT = 256;    // bytes of one instruction block of a line
constexpr int ADDR_KIND_DATA = 1;

CSrcLoc ToSrcLoc(const LINE_LOC &l)
{
    return CSrcLoc(l.file, l.line, l.column);
}

bool IsValidLoc(const LINE_LOC &l)
{
    return ToSrcLoc(l).IsValid();
}

// Rows of an address, most recently inserted first.
QList<CSrcLoc> RowsAt(const DB &db, U32 addr)
{
    QList<CSrcLoc> out;
    for (auto it = db.AddrToLine.constFind(addr); it != db.AddrToLine.cend() && it.key() == addr; ++it)
        out.append(ToSrcLoc(it.value()));
    return out;
}

void SortLocs(QList<CSrcLoc> &locs)
{
    std::stable_sort(locs.begin(), locs.end(), [](const CSrcLoc &a, const CSrcLoc &b) {
        if (a.Line != b.Line)
            return a.Line < b.Line;
        if (a.Column != b.Column)
            return a.Column < b.Column;
        return a.File < b.File;
    });
}

bool LocsHaveLine(const QList<CSrcLoc> &locs, const CSrcLoc &loc)
{
    return std::any_of(locs.cbegin(), locs.cend(),
                       [&loc](const CSrcLoc &l) { return l.File == loc.File && l.Line == loc.Line; });
}

bool HasLineKey(const DB &db, U32 file, I32 line)
{
    return db.LineToAddrs.contains(LINE_KEY {file, line});
}

} // namespace

U32 _GetLowestElfFuncAddr()
{
    const DB &db = Db();
    U32 lowest = NO_ADDR;
    const U32 n = ELF_GetNumSyms(db.ElfFile);
    for (U32 i = 0; i < n; ++i) {
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(db.ElfFile, (int)i);
        const int type = h ? ELF_GetSymType(h) : -1;
        if (type != 2 && type != 13)
            continue;
        const U32 addr = ElfSymAddr(h);
        if (addr != 0 && addr < lowest)
            lowest = addr;
    }
    return lowest;
}

void _BuildLineTables()
{
    DB &db = Db();
    const U32 lowest = _GetLowestElfFuncAddr();
    const int rows = ELF_GetNumLineRows();
    db.ProgramAddrList.reserve(rows);
    // Sized once: growing the hashes row by row cost more than filling them.
    db.AddrToLine.reserve(rows);
    db.LineToAddrs.reserve(rows);
    U64 lastKey = 0;
    U32 file = NO_FILE, prevFile = 0;
    I32 prevLine = 0;
    bool havePrev = false;
    for (int i = 0; i < rows; ++i) {
        const I64 d = ELF_GetLineAddr(i);
        // An end-of-sequence row only marks where the code stops: the next
        // function may start there, so it must not give that address a line.
        if (d < 0 || (U32)d < lowest || ElfApiModule::IsLineEndSequence(i))
            continue;
        const U32 addr = (U32)d;
        if (!db.AddrToLine.contains(addr))
            db.ProgramAddrList.append(addr);
        const U64 key = ElfApiModule::GetLineFileKey(i);
        if (!key || key != lastKey) {
            // A new file entry: hash its path once, not per row.
            const char *path = ElfApiModule::GetLineFileName(i);
            file = path && *path ? CSrcLoc::FileIndexOfPath(QString::fromUtf8(path)) : NO_FILE;
            lastKey = key;
        }
        I32 line = ElfApiModule::GetLineNo(i);
        const I32 column = std::max(ElfApiModule::GetLineColumn(i), 0);
        if (line == 0 && havePrev && file == prevFile)
            line = prevLine;   // the line carries forward within a file
        prevFile = file;
        prevLine = line;
        havePrev = true;

        bool known = false;
        const LINE_KEY lk {file, line};
        for (auto it = db.LineToAddrs.constFind(lk); it != db.LineToAddrs.cend() && it.key() == lk; ++it) {
            if (it.value().addr == addr) {
                known = true;
                break;
            }
        }
        if (!known) {
            const LINE_LOC loc {file, line, column};
            db.AddrToLine.insert(addr, loc);
            db.LineToAddrs.insert(lk, LINE_ADDR {loc, addr});
        }
        auto first = db.FileFirstLineAddr.find(file);
        if (first == db.FileFirstLineAddr.end()) {
            db.FileFirstLineAddr.insert(file, addr);
            db.FileLastLineAddr.insert(file, addr);
        } else {
            first.value() = std::min(first.value(), addr);
            U32 &last = db.FileLastLineAddr[file];
            last = std::max(last, addr);
        }
        db.ProgramAddrLow = std::min(db.ProgramAddrLow, addr);
        db.ProgramAddrEnd = std::max(db.ProgramAddrEnd, addr);
    }
}

void _CleanUpLineTables()
{
    DB &db = Db();
    QAddrList emptied;
    for (U32 addr : std::as_const(db.ProgramAddrList)) {
        const QList<LINE_LOC> rows = db.AddrToLine.values(addr);
        bool removed = false;
        for (const LINE_LOC &row : rows) {
            const CAddrRange r = GetFileAddrRange(row.file);
            if (!r.Start || !r.Size || (addr >= r.Start && (U64)addr < (U64)r.Start + r.Size))
                continue;
            const LINE_KEY lk {row.file, row.line};
            for (auto it = db.LineToAddrs.find(lk); it != db.LineToAddrs.end() && it.key() == lk;)
                it = it.value().addr == addr ? db.LineToAddrs.erase(it) : std::next(it);
            for (auto it = db.AddrToLine.find(addr); it != db.AddrToLine.end() && it.key() == addr;)
                it = it.value().file == row.file ? db.AddrToLine.erase(it) : std::next(it);
            removed = true;
        }
        if (removed && !db.AddrToLine.contains(addr))
            emptied.append(addr);
    }
    if (emptied.isEmpty())
        return;
    // Both lists ascend: one merge pass removes the emptied addresses.
    QAddrList kept;
    kept.reserve(db.ProgramAddrList.size() - emptied.size());
    qsizetype j = 0;
    for (U32 addr : std::as_const(db.ProgramAddrList)) {
        while (j < emptied.size() && emptied[j] < addr)
            ++j;
        if (j < emptied.size() && emptied[j] == addr)
            continue;
        kept.append(addr);
    }
    db.ProgramAddrList = kept;
}

QList<CSrcLoc> _GetCoveringSrcLocs(U32 addr)
{
    const I64 prev = GetPrevLineAddr(addr);
    const ELF_SYM_HANDLE func = GetFuncAtAddr(addr, false);
    if (!func || prev < 0 || addr - (U32)prev > COVERING_LIMIT)
        return {};
    if (!_GetFuncsAtAddr((U32)prev).contains(func))
        return {};
    return RowsAt(Db(), (U32)prev);
}

QList<CSrcLoc> GetSrcLocsAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    if (db.AddrToLine.isEmpty() || addr == 0 || addr == NO_ADDR)
        return {};
    QList<CSrcLoc> locs = RowsAt(db, addr);
    if (locs.isEmpty())
        locs = _GetCoveringSrcLocs(addr);
    if (locs.size() > 1)
        SortLocs(locs);
    return locs;
}

CSrcLoc GetSrcLocAtAddr(U32 addr)
{
    const QList<CSrcLoc> locs = GetSrcLocsAtAddr(addr);
    return locs.isEmpty() ? CSrcLoc() : locs.first();
}

CSrcLoc GetLastSrcLocAtAddr(U32 addr)
{
    const QList<CSrcLoc> locs = GetSrcLocsAtAddr(addr);
    return locs.isEmpty() ? CSrcLoc() : locs.last();
}

CSrcLoc GetExactSrcLocAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const auto it = Db().AddrToLine.constFind(addr);
    return it == Db().AddrToLine.cend() ? CSrcLoc() : ToSrcLoc(it.value());
}

bool HasSrcLocAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    return Db().AddrToLine.contains(addr) || !GetSrcLocsAtAddr(addr).isEmpty();
}

bool HasKnownSrcFileAtAddr(U32 addr)
{
    DbLock lock(GetMutex());
    return HasSrcLocAtAddr(addr) && IsExistingSrcFile(GetSrcLocAtAddr(addr).File);
}

bool IsStmtStartAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const auto it = db.AddrToLine.constFind(addr);
    if (it == db.AddrToLine.cend())
        return false;
    const LINE_KEY lk {it.value().file, it.value().line};
    if (db.LineToAddrs.count(lk) == 1)
        return true;
    const I64 prev = GetPrevLineAddr(addr);
    if (prev < 0)
        return true;
    for (auto p = db.AddrToLine.constFind((U32)prev); p != db.AddrToLine.cend() && p.key() == (U32)prev; ++p) {
        if (p.value().file == lk.file && p.value().line == lk.line)
            return false;
    }
    return true;
}

int FindNextSrcLineAddr(U32 addr, U32 *next)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const CSrcLoc from = GetSrcLocAtAddr(addr);
    const U32 step = std::max<U32>(GetCoreInstAlignment(), 1);
    // 64-bit walk: the window may reach past the top of the address space.
    const U64 limit = std::min<U64>((U64)addr + NEXT_LINE_WINDOW, db.ProgramAddrEnd);
    for (U64 e = AlignToInst(addr); e < limit; e += step) {
        const auto it = db.AddrToLine.constFind((U32)e);
        if (it == db.AddrToLine.cend() || !IsValidLoc(it.value()))
            continue;
        if (it.value().file != from.File || it.value().line != from.Line) {
            if (next)
                *next = (U32)e;
            return 0;
        }
    }
    return -1;
}

QAddrList GetAddrsAtSrcLoc(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    QAddrList out;
    const LINE_KEY lk {loc.File, loc.Line};
    for (auto it = db.LineToAddrs.constFind(lk); it != db.LineToAddrs.cend() && it.key() == lk; ++it)
        out.append(it.value().addr);
    std::sort(out.begin(), out.end());
    return out;
}

bool HasAddrAtSrcLoc(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    return HasLineKey(Db(), loc.File, loc.Line);
}

I64 GetFirstAddrAtSrcLoc(const CSrcLoc &loc)
{
    const QAddrList addrs = GetAddrsAtSrcLoc(loc);
    return addrs.isEmpty() ? -1 : (I64)addrs.first();
}

CSrcLoc GetNextCodeLine(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    for (int i = 1; i <= CODE_LINE_WINDOW; ++i) {
        const I64 line = (I64)loc.Line + i;
        if (line > INT32_MAX)
            break;
        if (HasLineKey(Db(), loc.File, (I32)line))
            return CSrcLoc(loc.File, (I32)line, 0);
    }
    return CSrcLoc();
}

CSrcLoc _GetPrevCodeLine(const CSrcLoc &loc)
{
    for (I32 line = loc.Line - 1; line >= 0; --line) {
        if (HasLineKey(Db(), loc.File, line))
            return CSrcLoc(loc.File, line, 0);
    }
    return CSrcLoc();
}

bool IsLineCodeSeparate(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    if (!loc.IsValid() || loc.File == NO_FILE)
        return false;
    const QAddrList own = GetAddrsAtSrcLoc(loc);
    if (own.isEmpty())
        return false;
    const CSrcLoc next = GetNextCodeLine(loc);
    if (next == CSrcLoc() || next.File == NO_FILE)
        return true;
    const QAddrList other = GetAddrsAtSrcLoc(next);
    return !std::any_of(own.cbegin(), own.cend(), [&other](U32 a) { return other.contains(a); });
}

QAddrList _GetLineInstAddrsFrom(const CSrcLoc &loc, I64 addr)
{
    QAddrList out;
    if (addr < 0 || !CoreIsPluginReady())
        return out;
    const U32 step = std::max<U32>(GetCoreInstAlignment(), 1);
    const U64 end = (U64)addr + INST_BLOCK_LIMIT;
    for (U64 a = AlignToInst((U32)addr); a < end && a <= NO_ADDR; a += step) {
        if (!CoreIsCode(a))
            continue;
        if (!LocsHaveLine(GetSrcLocsAtAddr((U32)a), loc))
            break;
        out.append((U32)a);
    }
    return out;
}

QAddrList GetFirstLineInstAddrs(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    return _GetLineInstAddrsFrom(loc, GetFirstAddrAtSrcLoc(loc));
}

QAddrList GetLineInstAddrs(const CSrcLoc &loc)
{
    DbLock lock(GetMutex());
    QAddrList out;
    QAddrList block;
    const U32 maxLen = CoreGetMaxInstLength();
    I64 prev = -1;
    for (U32 addr : GetAddrsAtSrcLoc(loc)) {
        const bool nearPrev = prev >= 0 && (U64)addr < (U64)prev + maxLen;
        prev = addr;
        if (nearPrev || block.contains(addr))
            continue;
        block = _GetLineInstAddrsFrom(loc, addr);
        if (block.size() > 1 && _GetAddrKind(block.last()) == ADDR_KIND_DATA)
            block.removeLast();
        out.append(block);
    }
    return out;
}

int _GetAddrKind(U32 addr)
{
    if (CoreGetMapItemKind(addr) == ADDR_KIND_DATA)
        return ADDR_KIND_DATA;
    const ELF_SYM_HANDLE sym = GetElfSymAtAddr(addr);
    if (sym && ELF_GetSymType(sym) == 1)
        return ADDR_KIND_DATA;
    const CSrcLoc exact = GetExactSrcLocAtAddr(addr);
    if (exact.IsValid() && GetFirstAddrAtSrcLoc(exact) == (I64)addr)
        return 0;
    return -1;
}

I64 GetPrevLineAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const QAddrList &list = Db().ProgramAddrList;
    const auto it = std::lower_bound(list.cbegin(), list.cend(), addr);
    return it == list.cbegin() ? -1 : (I64) * (it - 1);
}

I64 GetNextLineAddr(U32 addr)
{
    DbLock lock(GetMutex());
    const QAddrList &list = Db().ProgramAddrList;
    const auto it = std::upper_bound(list.cbegin(), list.cend(), addr);
    return it == list.cend() ? -1 : (I64)*it;
}

bool RangeHasLineAddr(const CAddrRange &range)
{
    DbLock lock(GetMutex());
    if (HasSrcLocAtAddr(range.Start))
        return true;
    const I64 next = GetNextLineAddr(range.Start);
    return next != -1 && (U32)next < range.GetEnd();
}

} // namespace ElfApi
