// Program database symbol queries: names, kinds, sizes, members, data locations, addresses and source locations.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/Elf.h"
#include "debuginfo/ElfApiModule_p.h"

#include <libdwarf/dwarf.h>

namespace ElfApi {

namespace {
// Reported by GetSymType for a null symbol. It cannot be 0, since 0 is the ELF type of symbols
// without a type.
constexpr int SYM_KIND_NONE = 0xFFFF;
// GetEnclosingFunc passes the length of this table as a literal 2, so a tag added here needs that
// count changed too.
constexpr int FUNC_TAGS[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};

// Both hooks may stay null: GetSelectedFramePC then returns all ones, and GetSymAddr uses the
// location without frame evaluation.
SELECTED_FRAME_PC_HOOK g_framePCHook = nullptr;
SELECTED_FRAME_EVAL_HOOK g_frameEvalHook = nullptr;

// The value cached for the symbol, computed and stored on first use.
template <typename T, typename Compute>
T Cached(QHash<ELF_SYM_HANDLE, T> &table, ELF_SYM_HANDLE sym, Compute compute)
{
    // The entry's presence decides, not its value, so an empty name or an invalid location is also
    // remembered and not computed again. The caller must hold the database lock.
    const auto it = table.constFind(sym);
    if (it != table.cend())
        return it.value();
    // The computation finishes before the insertion starts and the earlier iterator is not used
    // again, so it may add entries to the same table itself. The value is returned as a copy,
    // since later growth could move the stored one.
    return *table.insert(sym, compute());
}

QString FromModuleText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Differences of the fields the first location's kind uses; kinds are compared by the caller.
bool FieldsDiffer(I32 kind, U32 addrA, U32 regA, I32 offA, U32 addrB, U32 regB, I32 offB)
{
    // Fields that the kind does not use may hold leftovers and are ignored. For SYM_LOC_REG_OFF,
    // register 13 with offsets 8 and 12 differs, while unequal addresses would not matter.
    switch (kind) {
    case SYM_LOC_MEM:
    case SYM_LOC_MEM_SP_OFF:
    case SYM_LOC_MEM_BP_OFF:
    case SYM_LOC_MEM_CFA_OFF:
        return addrA != addrB;
    case SYM_LOC_MEM_OFF:
    case SYM_LOC_DEREF_OFF:
        return addrA != addrB || offA != offB;
    case SYM_LOC_REG:
        return regA != regB;
    case SYM_LOC_REG_OFF:
        return regA != regB || offA != offB;
    case SYM_LOC_SP_OFF:
    case SYM_LOC_BP_OFF:
    case SYM_LOC_CFA_OFF:
    case SYM_LOC_PARENT_VALUE_OFF:
    case SYM_LOC_PARENT_LOC_OFF:
        return offA != offB;
    default:
        // Kinds not listed count as different, so two locations are called equal only after their
        // fields were really compared.
        return true;
    }
}

bool InnerDiffers(const ELF_SYM_LOC_BASE &a, const ELF_SYM_LOC_BASE &b)
{
    // An entry value depends on a further location that is not compared at this level, so it is
    // reported as different.
    if (a.kind == SYM_LOC_ENTRY_VALUE || a.kind != b.kind)
        return true;
    // Constants are compared here on all three fields, because FieldsDiffer has no case for them
    // and would call two equal ones different.
    if (a.kind == SYM_LOC_CONST)
        return a.address != b.address || a.reg != b.reg || a.offset != b.offset;
    return FieldsDiffer(a.kind, a.address, a.reg, a.offset, b.address, b.reg, b.offset);
}

} // namespace

void SetSelectedFramePCHook(SELECTED_FRAME_PC_HOOK hook)
{
    g_framePCHook = hook;
}

void SetSelectedFrameEvalHook(SELECTED_FRAME_EVAL_HOOK hook)
{
    g_frameEvalHook = hook;
}

// --- Names and kinds ---

QString GetSymName(ELF_SYM_HANDLE sym, int mode)
{
    if (!sym)
        return QString();
    DbLock lock(GetMutex());
    // The cache holds the bare name. The scope prefix goes onto the local copy, so one entry
    // serves all modes.
    QString name = Cached(Db().SymNames, sym, [sym] { return FromModuleText(ELF_GetSymName(sym)); });
    if (mode == SYM_NAME_SCOPED || mode == SYM_NAME_SCOPED_AMBIGUOUS)
        _PrefixSymScopeName(name, sym, mode);
    return name;
}

void ReserveSymCaches(qsizetype count)
{
    DbLock lock(GetMutex());
    DB &db = Db();
    // Only the tables of buckets are made here; the entries come as they are filled.
    db.SymNames.reserve(db.SymNames.size() + count);
    db.SymDeclSrcLocs.reserve(db.SymDeclSrcLocs.size() + count);
    db.SymCallSrcLocs.reserve(db.SymCallSrcLocs.size() + count);
}

QStringList GetSymNames(const QSymList &syms)
{
    DbLock lock(GetMutex());
    QStringList names;
    names.reserve(syms.size());
    for (ELF_SYM_HANDLE h : syms) {
        // Null handles are skipped, so the names may be fewer than the symbols and must not be
        // matched to them by position.
        if (!h)
            continue;
        const QString name = GetSymName(h, SYM_NAME_SCOPED_AMBIGUOUS);
        names.append(name.isEmpty() ? FromModuleText(ELF_GetSymName(h)) : name);
    }
    return names;
}

QString GetSymScopeName(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QString();
    DbLock lock(GetMutex());
    return _GetSymScopeText(sym);
}

QString GetSymBaseClassNames(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QString();
    DbLock lock(GetMutex());
    QStringList names;
    const int count = ELF_GetSymInheritanceCnt(sym);
    for (int i = 0; i < count; ++i) {
        // The inheritance entry is not the base class itself; its data type carries the class
        // name. Bases without a name are left out of the joined text.
        const QString name = FromModuleText(ELF_GetSymDataTypeName(ELF_GetSymInheritance(sym, i)));
        if (!name.isEmpty())
            names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

int GetSymAccessibility(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return Cached(Db().SymAccessibilities, sym, [sym] { return ELF_GetSymAccessibility(sym); });
}

QString GetAccessText(int accessibility)
{
    // Other values have no text, among them the 0 that GetSymAccessibility gives for a null
    // symbol.
    switch (accessibility) {
    case 1:
        return QStringLiteral("public");
    case 2:
        return QStringLiteral("protected");
    case 3:
        return QStringLiteral("private");
    default:
        return QString();
    }
}

int GetSymType(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return SYM_KIND_NONE;
    DbLock lock(GetMutex());
    return ELF_GetSymType(sym);   // a table lookup: no cache needed
}

bool IsFuncSym(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return false;
    DbLock lock(GetMutex());
    return _IsFuncSym(sym);
}

bool _IsFuncSym(ELF_SYM_HANDLE sym)
{
    // The same number means different things in the two tables: type 2 is a function in the ELF
    // symbol table but a class in DWARF. The debug type therefore decides which codes are
    // compared. The caller holds the lock and passes no null symbol.
    const int type = ELF_GetSymType(sym);
    if (ELF_GetSymDebugType(sym) == 1)
        return type == 2 || type == 13;
    return type == 21 || type == DW_TAG_inlined_subroutine || type == DW_TAG_subprogram;
}

ELF_SYM_HANDLE GetEnclosingFunc(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return GetFirstAncestorOfType(sym, 2, FUNC_TAGS, Db().SymEnclosingFuncs);
}

ELF_SYM_HANDLE GetEnclosingFuncOrInline(ELF_SYM_HANDLE sym)
{
    // Walks a copied ancestor list and takes the first match in its order; the symbol itself is
    // not tested. A null symbol gives an empty list and so 0.
    for (const ELF_SYM_HANDLE h : sym ? GetSymAncestors(sym) : QSymList()) {
        const int kind = GetSymType(h);
        if (kind == DW_TAG_inlined_subroutine || kind == DW_TAG_subprogram)
            return h;
    }
    return 0;
}

bool IsLocalSym(ELF_SYM_HANDLE sym)
{
    // Inline expansions count as enclosing functions too, so a variable inside one is local.
    return GetEnclosingFunc(sym) != 0;
}

U32 GetSymSize(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return Cached(Db().SymSizes, sym, [sym] { return ELF_GetSymSize(sym); });
}

ELF_SYM_HANDLE GetSymDataType(ELF_SYM_HANDLE sym, int flag)
{
    if (!sym)
        return 0;
    DbLock lock(GetMutex());
    return ELF_GetSymDataType(sym, flag & 0xFF);
}

QString GetSymDataTypeName(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return QString();
    DbLock lock(GetMutex());
    return FromModuleText(ELF_GetSymDataTypeName(sym));
}

ELF_ARRAY_INFO GetSymArrayInfo(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return ELF_ARRAY_INFO {};
    DbLock lock(GetMutex());
    return ELF_GetSymArrayInfo(sym);
}

int GetSymMemberIdx(ELF_SYM_HANDLE sym, const QString &name)
{
    if (!sym)
        return -1;
    DbLock lock(GetMutex());
    // Keyed by the pair itself: a hash of the two would let two members share an index.
    auto &table = Db().SymMemberIdxs;
    const QPair<ELF_SYM_HANDLE, QString> key(sym, name);
    const auto it = table.constFind(key);
    if (it != table.cend())
        return it.value();
    // A name that is not found is not stored, so failed lookups do not grow the table, at the
    // price of asking again each time.
    const int index = ELF_GetSymMemberIdx(sym, name.toUtf8().constData());
    if (index != -1)
        table.insert(key, index);
    return index;
}

QPair<int, int> FindMemberInBases(ELF_SYM_HANDLE sym, const QString &name)
{
    if (!sym)
        return {-1, -1};
    DbLock lock(GetMutex());
    const int count = ELF_GetSymInheritanceCnt(sym);
    for (int i = 0; i < count; ++i) {
        const ELF_SYM_HANDLE base = ELF_GetSymInheritance(sym, i);
        if (!base)
            continue;
        // The member is looked up in the base's data type, and the first base that has it wins. If
        // the name is member 2 of the second base, the result is {1, 2}: the position of the base,
        // then the member's index within it. Bases of bases are not searched here.
        const int member = GetSymMemberIdx(ELF_GetSymDataType(base, 0), name);
        if (member != -1)
            return {i, member};
    }
    return {-1, -1};
}

// --- Locations and addresses ---

int AddRelocation(const QString &rangeText, I32 offset)
{
    DbLock lock(GetMutex());
    // Cached locations were taken under the previous relocations, so they are dropped before the
    // new one is added.
    Db().SymLocs.clear();
    return ELF_AddRelocation(rangeText.toLatin1().constData(), offset);
}

ELF_SYM_LOC GetSymLoc(ELF_SYM_HANDLE sym, I64 pc)
{
    if (!sym)
        return ELF_SYM_LOC {};
    // A pc of -1 stands for the selected frame, and the hook behind it is called before this
    // method takes the lock. Without a hook the value stays -1 and reaches the queries below as
    // 0xFFFFFFFF.
    if (pc == -1)
        pc = (I64)GetSelectedFramePC();
    DbLock lock(GetMutex());
    DB &db = Db();
    // A local can sit in a register at one pc and on the stack at another, so the cache is read
    // only for symbols that are neither functions nor locals.
    const bool pcDependent = IsFuncSym(sym) || IsLocalSym(sym);
    if (!pcDependent) {
        const auto it = db.SymLocs.constFind(sym);
        if (it != db.SymLocs.cend())
            return it.value();
    }
    const ELF_SYM_LOC loc = ElfApiModule::HasRelocation() ? ELF_GetSymLocAt(sym, (U32)pc) : ELF_GetSymLoc(sym, (U32)pc);
    // "No location" may only mean that pc lies outside the unit that defines a
    // global: remembering it would hide the global for the rest of the session.
    if (loc.kind != SYM_LOC_NONE)
        db.SymLocs.insert(sym, loc);
    return loc;
}

bool IsValidSymLoc(const ELF_SYM_LOC &loc)
{
    // Address 0 counts as no location, and the two special register marks hold no value. Kinds
    // relative to SP, BP or CFA, as well as dereferences, are not accepted in this form.
    switch (loc.kind) {
    case SYM_LOC_CONST:
        return true;
    case SYM_LOC_MEM:
    case SYM_LOC_MEM_OFF:
        return loc.address != 0;
    case SYM_LOC_REG:
    case SYM_LOC_REG_OFF:
        return loc.reg != ELF_REG_UNDEFINED && loc.reg != ELF_REG_SAME_VALUE;
    default:
        return false;
    }
}

I64 GetSymAddr(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return -1;
    // A unique_lock is used so that it can be released before the frame evaluation below.
    std::unique_lock<CDatabaseMutex> lock(GetMutex());
    const CAddrRange r = GetSymAddrRange(sym);
    // A range of start 0 and size 0 means that there is none, whereas start 0 with a size is a
    // real address. Only without a usable range is the symbol's location asked for.
    if (r.Start != NO_ADDR && !(r.Start == 0 && r.Size == 0))
        return r.Start;
    // The hook rewrites this copy, so the entry in SymLocs keeps the location as it was before
    // evaluation for a frame.
    ELF_SYM_LOC loc = GetSymLoc(sym, -1);
    if (IsLocalSym(sym) && g_frameEvalHook) {
        // The frame evaluation reads target state: not under the database lock.
        lock.unlock();
        g_frameEvalHook(&loc);
    }
    // Only kinds that end in memory give an address. Registers, constants and symbols without a
    // location give -1, which callers such as GetLocalVars use to drop them.
    switch (loc.kind) {
    case SYM_LOC_MEM:
    case SYM_LOC_MEM_OFF:
    case SYM_LOC_DEREF_OFF:
    case SYM_LOC_MEM_SP_OFF:
    case SYM_LOC_MEM_BP_OFF:
    case SYM_LOC_MEM_CFA_OFF:
        return (I64)loc.address;
    default:
        return -1;
    }
}

CAddrRange GetSymAddrRange(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return CAddrRange();
    DbLock lock(GetMutex());
    return _GetSymAddrRange(sym);
}

CAddrRange _GetSymAddrRange(ELF_SYM_HANDLE sym)
{
    CSymHullCache &hulls = Db().SymAddrHulls;
    // The range is copied out at once, since the pointer refers to the cache's own storage. Like
    // the other helpers with a leading underscore, this one leaves the locking to its caller.
    if (const CAddrRange *cached = hulls.Find(sym))
        return *cached;
    const CAddrRange range = _ComputeSymAddrRange(sym);
    hulls.Insert(sym, range);
    return range;
}

QAddrRanges GetSymAddrRanges(ELF_SYM_HANDLE sym)
{
    DbLock lock(GetMutex());
    return _GetSymAddrRanges(sym);
}

CAddrRange GetSymAddrRangeAt(ELF_SYM_HANDLE sym, U32 addr)
{
    if (!sym)
        return CAddrRange();
    DbLock lock(GetMutex());
    for (const CAddrRange &r : _GetSymAddrRanges(sym)) {
        // The end is computed in 64 bits: a piece at 0xFFFFFF00 of size 0x100 ends at 0x100000000,
        // where a 32-bit sum would wrap to 0 and hold nothing.
        if (addr >= r.Start && U64(addr) < U64(r.Start) + r.Size)
            return r;
    }
    // No piece holds the address, so the symbol's single overall range is returned, which need not
    // contain the address either.
    return GetSymAddrRange(sym);
}

const U8 *GetProgramData(const CAddrRange &range)
{
    if (range.Size == 0)
        return nullptr;
    DbLock lock(GetMutex());
    const U64 start = range.Start;
    const U64 end = std::min<U64>(start + range.Size, 0xFFFFFFFFu);
    for (const CMemBlock &seg : std::as_const(Db().DataSegments)) {
        const U64 a = seg.RunAddr, segEnd = a + seg.Size;
        // The whole range must lie in one segment, and the segment's stored bytes must reach its
        // end. A range over two segments, or one in a tail without stored data, gives null. For a
        // segment at 0x1000 and start 0x1010 the result points 0x10 bytes into its data, and holds
        // only while that data stays in place.
        if (a <= start && start < segEnd && a <= end - 1 && end - 1 < segEnd && (U64)seg.Data.size() >= end - a)
            return reinterpret_cast<const U8 *>(seg.Data.constData()) + (start - a);
    }
    return nullptr;
}

// --- Source locations ---

CSrcLoc _GetSymLineSrcLoc(ELF_SYM_HANDLE sym, int lineAttr)
{
    if (!sym)
        return CSrcLoc();
    const bool decl = lineAttr == DW_AT_decl_line;
    int line = decl ? ELF_GetSymDeclLine(sym) : ELF_GetSymCallLine(sym);
    // The address is needed only when the debug information has no line. Otherwise it stays -1,
    // which also turns off the path fallback further down.
    const I64 addr = line < 0 ? GetSymAddr(sym) : -1;
    if (line < 0 && addr >= 0) {
        // A call line is guessed only inside an enclosing function, whose file and line span then
        // limit the rows accepted.
        const ELF_SYM_HANDLE func = decl ? 0 : GetEnclosingFunc(sym);
        if (func) {
            const CAddrRange r = GetSymAddrRange(func);
            const CSrcLoc first = GetSrcLocAtAddr(r.Start);
            const U64 end = std::min<U64>((U64)r.Start + r.Size, 0xFFFFFFFFu);
            const I32 lastLine = GetLastSrcLocAtAddr((U32)GetPrevLineAddr((U32)end)).Line;
            const QList<CSrcLoc> locs = GetSrcLocsAtAddr((U32)addr);
            for (auto it = locs.crbegin(); it != locs.crend(); ++it) {
                if (it->File == first.File && it->Line >= first.Line && it->Line <= lastLine)
                    return *it;
            }
        }
        if (HasSrcLocAtAddr((U32)addr)) {
            if (!decl)
                return CSrcLoc();
            line = GetSrcLocAtAddr((U32)addr).Line - 1;
        }
    }
    if (line < 0)
        return CSrcLoc();   // no line: a location with a negative line would pass as valid
    QString path = FromModuleText(decl ? ELF_GetSymDeclFileName(sym) : ELF_GetSymCallFileName(sym));
    // Only a line derived from the address gets its file from the line table. A line from the
    // debug information with no file name keeps the empty path, which GetSrcFileIndex turns into
    // NO_FILE.
    if (path.isEmpty() && addr >= 0) {
        const LINE_ENTRY *row = _GetLastRowAt((U32)addr);
        path = GetSrcFilePath(row ? row->file : 0);
    }
    return CSrcLoc(GetSrcFileIndex(path), line, 0);
}

CSrcLoc GetSymDeclSrcLoc(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return CSrcLoc();
    DbLock lock(GetMutex());
    // Invalid results are cached as well, so the address fallback is not repeated for a symbol
    // without a location.
    return Cached(Db().SymDeclSrcLocs, sym, [sym] { return _GetSymLineSrcLoc(sym, DW_AT_decl_line); });
}

CSrcLoc GetSymCallSrcLoc(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return CSrcLoc();
    DbLock lock(GetMutex());
    return Cached(Db().SymCallSrcLocs, sym, [sym] { return _GetSymLineSrcLoc(sym, DW_AT_call_line); });
}

CSrcLoc GetSymSrcLoc(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return CSrcLoc();
    DbLock lock(GetMutex());
    // An inline expansion is best shown where it was called. If that is unknown, it goes the way
    // of other symbols: declaration, then the code line at its address, then the enclosing
    // function's declaration.
    if (GetSymType(sym) == DW_TAG_inlined_subroutine) {
        const CSrcLoc call = GetSymCallSrcLoc(sym);
        if (call.IsValid())
            return call;
    }
    const CSrcLoc decl = GetSymDeclSrcLoc(sym);
    if (decl.IsValid())
        return decl;
    const I64 addr = GetSymAddr(sym);
    if (addr >= 0 && HasSrcLocAtAddr((U32)addr)) {
        const CSrcLoc loc = GetSrcLocAtAddr((U32)addr);
        if (loc.IsValid())
            return loc;
    }
    const CSrcLoc funcDecl = GetSymDeclSrcLoc(GetEnclosingFunc(sym));
    return funcDecl.IsValid() ? funcDecl : CSrcLoc();
}

FUNC_SRC_RANGE GetFuncSrcRange(ELF_SYM_HANDLE sym)
{
    DbLock lock(GetMutex());
    if (!IsFuncSym(sym))
        return {};
    const CAddrRange r = GetSymAddrRange(sym);
    CSrcLoc start = GetSymDeclSrcLoc(sym);
    // Without a declaration the first line entry at or after the function's start serves as the
    // beginning. If there is none either, the result is an empty range.
    if (!start.IsValid()) {
        const I64 at = HasSrcLocAtAddr(r.Start) ? (I64)r.Start : GetNextLineAddr(r.Start);
        if (at >= 0)
            start = GetSrcLocAtAddr((U32)at);
    }
    if (!start.IsValid())
        return {};
    const U32 end = (U32)std::min<U64>((U64)r.Start + r.Size, 0xFFFFFFFFu);
    const I64 g = GetPrevLineAddr(end);
    const I64 h = g >= 0 ? GetPrevLineAddr((U32)g) : -1;
    const CSrcLoc gLoc = g >= 0 ? GetLastSrcLocAtAddr((U32)g) : CSrcLoc();
    const CSrcLoc hLoc = h >= 0 ? GetLastSrcLocAtAddr((U32)h) : CSrcLoc();
    const bool takeH = (U32)gLoc.Line < (U32)hLoc.Line;
    const I64 taken = takeH ? h : g;
    const CSrcLoc endLoc = taken < 0 ? start : (takeH ? hLoc : gLoc);
    return {start.File, (U32)start.Line, (U32)start.Column, start.File, (U32)endLoc.Line, (U32)endLoc.Column};
}

} // namespace ElfApi

U64 GetSelectedFramePC()
{
    // The hook is read once, so the test and the call use the same pointer.
    const ElfApi::SELECTED_FRAME_PC_HOOK hook = ElfApi::g_framePCHook;
    return hook ? hook() : ~0ULL;
}

bool operator!=(const ELF_SYM_LOC &a, const ELF_SYM_LOC &b)
{
    if (a.kind != b.kind)
        return true;
    // The kinds are equal from here on, so only the fields that this kind uses are compared.
    // Constants and expressions are told apart by their value alone.
    switch (a.kind) {
    case SYM_LOC_CONST:
    case SYM_LOC_EXPR:
        return a.value != b.value;
    case SYM_LOC_DEREF_OFF:
        // The inner location decides where the address comes from.
        return a.offset != b.offset || ElfApi::InnerDiffers(a.inner, b.inner);
    case SYM_LOC_ENTRY_VALUE:
        // An entry value has no fields of its own to compare; the inner location says whose value
        // on entry is meant.
        return ElfApi::InnerDiffers(a.inner, b.inner);
    default:
        return ElfApi::FieldsDiffer(a.kind, a.address, a.reg, a.offset, b.address, b.reg, b.offset);
    }
}
