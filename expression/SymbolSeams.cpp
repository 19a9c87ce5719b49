// Default answers of the symbol queries, value reads, frames and tool tip hook.
#include "SymbolSeams.h"

#include "debuginfo/ElfApi.h"

#include <libdwarf/dwarf.h>

#include <algorithm>

namespace {

// The three installed pointers are borrowed: null selects the built-in default, and whoever
// installs an object keeps it alive until it installs another or null.
CExprSymbolDb *g_symbolDb = nullptr;
CExprDataReader *g_reader = nullptr;
CExprFrames *g_frames = nullptr;
// While set, this overrides a loaded program: UseDb turns false and ProgramFile returns this file.
ELF_FILE *g_file = nullptr;
ExprToolTipHook g_toolTip;

// The database answers once it has loaded the program; a file set for the
// default answers (tests over a bare image) keeps them on the module.
bool UseDb()
{
    return !g_file && ElfApi::IsProgramLoaded();
}

// Runs the module calls of one answer over a bare image as one, under the
// database's lock (the symbol module has none of its own).
template <typename Fn>
auto OnModule(Fn fn) -> decltype(fn())
{
    // The result is value-initialised and then assigned under the lock, so fn must return a
    // default-constructible, assignable value and cannot return void.
    decltype(fn()) result {};
    ElfApi::RunLocked([&] { result = fn(); });
    return result;
}

// Copies the module's string into a QString. Callers convert inside OnModule, so the raw pointer
// is not used once the lock is released. A null pointer gives a null QString.
QString Text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Appends the handles of one of the module's lists whose name is `name`.
void CollectByName(QSymList &out, const QByteArray &name, int count, ELF_SYM_HANDLE (*at)(ELF_FILE *, int),
                   ELF_FILE *file)
{
    // Different handles that share the name are all kept; the contains test drops only a handle
    // that is already in the list, also one added by an earlier call for another list.
    for (int i = 0; i < count; ++i) {
        const ELF_SYM_HANDLE h = at(file, i);
        const char *n = ELF_GetSymName(h);
        if (n && name == n && !out.contains(h))
            out.append(h);
    }
}

} // namespace

QString CExprSymbolDb::GetSymName(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymName(sym);
    return OnModule([sym] { return Text(ELF_GetSymName(sym)); });
}

QString CExprSymbolDb::GetSymDataTypeName(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymDataTypeName(sym);
    return OnModule([sym] { return Text(ELF_GetSymDataTypeName(sym)); });
}

int CExprSymbolDb::GetSymType(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymType(sym);
    // A null handle never reaches the module. It gets 0xFFFF, which is neither a function, a
    // variable nor a parameter tag.
    return OnModule([sym] { return sym ? ELF_GetSymType(sym) : 0xFFFF; });
}

U32 CExprSymbolDb::GetSymSize(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymSize(sym);
    return OnModule([sym] { return ELF_GetSymSize(sym); });
}

ELF_SYM_LOC CExprSymbolDb::GetSymLoc(ELF_SYM_HANDLE sym, I64 pc)
{
    // A negative pc asks for the PC of frame 0. The default frames answer -1, so pc can still be
    // negative below.
    if (pc < 0)
        pc = CExprFrames::Get().GetPC(0);
    if (UseDb())
        return ElfApi::GetSymLoc(sym, pc);
    // The module takes 32 bits, so an unknown PC goes in as 0xFFFFFFFF, while 0x08000100 passes
    // unchanged.
    return OnModule([sym, pc] { return ELF_GetSymLoc(sym, static_cast<U32>(pc < 0 ? 0xFFFFFFFF : pc)); });
}

I64 CExprSymbolDb::GetSymAddr(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymAddr(sym);
    // The signed 64-bit result leaves room for -1 beside every 32-bit address, so address 0 stays
    // distinct from no symbol.
    if (!sym)
        return -1;
    return OnModule([sym] { return I64(ELF_GetSymAddr(sym)); });
}

U32 CExprSymbolDb::GetSymAddrRangeSize(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymAddrRange(sym).Size;
    // Takes the lowest start and the highest end, so gaps between ranges count too: 0x100 to 0x120
    // and 0x200 to 0x210 give 0x110. With no ranges lo stays above hi and the size is 0.
    return OnModule([sym] {
        const int n = sym ? ELF_GetSymAddrRangeCnt(sym) : 0;
        U32 lo = 0xFFFFFFFF;
        U32 hi = 0;
        for (int i = 0; i < n; ++i) {
            lo = std::min(lo, ELF_GetSymAddrRangeLo(sym, i));
            hi = std::max(hi, ELF_GetSymAddrRangeHi(sym, i));
        }
        return hi > lo ? hi - lo : U32(0);
    });
}

bool CExprSymbolDb::IsFuncSym(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::IsFuncSym(sym);
    // Needs no OnModule of its own, since GetSymType already takes the lock for its module call.
    return sym && GetSymType(sym) == DW_TAG_subprogram;
}

bool CExprSymbolDb::IsLocalSym(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::IsLocalSym(sym);
    if (!sym)
        return false;
    return OnModule([sym] {
        const int tag = ELF_GetSymType(sym);
        if (tag != DW_TAG_variable && tag != DW_TAG_formal_parameter)
            return false;
        ELF_SYM_HANDLE ancestors[64];
        const int n = ELF_GetSymAncestors(sym, ancestors);
        // One enclosing function at any depth is enough, so a variable in a nested block counts,
        // as does one in an inline expansion. A variable without such an ancestor is not local.
        for (int i = 0; i < n && i < 64; ++i) {
            const int t = ELF_GetSymType(ancestors[i]);
            if (t == DW_TAG_subprogram || t == DW_TAG_inlined_subroutine)
                return true;
        }
        return false;
    });
}

ELF_ARRAY_INFO CExprSymbolDb::GetSymArrayInfo(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymArrayInfo(sym);
    return OnModule([sym] { return ELF_GetSymArrayInfo(sym); });
}

int CExprSymbolDb::GetSymMemberIdx(ELF_SYM_HANDLE sym, const QString &name)
{
    if (UseDb())
        return ElfApi::GetSymMemberIdx(sym, name);
    // The UTF-8 bytes live in a named variable because the lambda hands the module a pointer into
    // them.
    const QByteArray n = name.toUtf8();
    return OnModule([sym, &n] { return sym ? ELF_GetSymMemberIdx(sym, n.constData()) : -1; });
}

bool CExprSymbolDb::FindMemberInBases(ELF_SYM_HANDLE sym, const QString &name, int *base, int *member)
{
    if (UseDb()) {
        // A negative first index means not found. On that path, as on the one below, the outputs
        // keep their old values, so callers must test the result first.
        const QPair<int, int> found = ElfApi::FindMemberInBases(sym, name);
        if (found.first < 0)
            return false;
        *base = found.first;
        *member = found.second;
        return true;
    }
    const QByteArray n = name.toUtf8();
    return OnModule([&] {
        const int count = sym ? ELF_GetSymInheritanceCnt(sym) : 0;
        // The first base that has the member wins. With bases A and B and the name only in B as
        // its member 2, base becomes 1 and member 2.
        for (int b = 0; b < count; ++b) {
            // An inheritance entry only refers to the base class; the members are looked up in the
            // type it leads to.
            const ELF_SYM_HANDLE type = ELF_GetSymDataType(ELF_GetSymInheritance(sym, b), 0);
            const int m = ELF_GetSymMemberIdx(type, n.constData());
            if (m >= 0) {
                *base = b;
                *member = m;
                return true;
            }
        }
        return false;
    });
}

QString CExprSymbolDb::GetSymBaseClassNames(ELF_SYM_HANDLE sym)
{
    if (UseDb())
        return ElfApi::GetSymBaseClassNames(sym);
    return OnModule([sym] {
        QStringList names;
        const int n = sym ? ELF_GetSymInheritanceCnt(sym) : 0;
        for (int b = 0; b < n; ++b)
            names.append(Text(ELF_GetSymDataTypeName(ELF_GetSymInheritance(sym, b))));
        return names.join(QStringLiteral(", "));
    });
}

QString CExprSymbolDb::GetSymScopeName(ELF_SYM_HANDLE sym)
{
    // Scopes are known only to the database, so over a bare image the name is empty and the count
    // below is 0.
    return UseDb() ? ElfApi::GetSymScopeName(sym) : QString();
}

int CExprSymbolDb::GetSymScopeCount(ELF_SYM_HANDLE sym)
{
    return UseDb() ? int(ElfApi::GetSymScopes(sym).size()) : 0;
}

bool CExprSymbolDb::IsScopeSym(ELF_SYM_HANDLE sym)
{
    const int kind = GetSymType(sym);
    return std::find(std::begin(ElfApi::SCOPE_KINDS), std::end(ElfApi::SCOPE_KINDS), kind) != std::end(ElfApi::SCOPE_KINDS);
}

bool CExprSymbolDb::IsValidSymLoc(const ELF_SYM_LOC &loc)
{
    // Over a bare image any kind other than none passes; the location's contents are not examined.
    return UseDb() ? ElfApi::IsValidSymLoc(loc) : loc.kind != SYM_LOC_NONE;
}

QSymList CExprSymbolDb::FindSymsByName(const QString &name, int flags)
{
    if (UseDb())
        return ElfApi::FindSymsByName(name, flags & EXPR_LOOKUP_NAMED, flags & EXPR_LOOKUP_LOCALS,
                                      flags & EXPR_LOOKUP_TYPES, flags & EXPR_LOOKUP_ELF, true);
    // Over a bare image only the named and type sources are searched, so a lookup with just the
    // locals or ELF flag finds nothing. Results come as globals, functions, then types.
    ELF_FILE *file = ProgramFile();
    if (!file || name.isEmpty())
        return QSymList();
    const QByteArray n = name.toUtf8();
    return OnModule([&] {
        QSymList out;
        if (flags & EXPR_LOOKUP_NAMED) {
            CollectByName(out, n, ELF_GetNumGlobalVars(file), ELF_GetGlobalVarSym, file);
            CollectByName(out, n, ELF_GetNumFuncs(file), ELF_GetFuncSym, file);
        }
        if (flags & EXPR_LOOKUP_TYPES)
            CollectByName(out, n, ELF_GetNumTypes(file), ELF_GetTypeSym, file);
        return out;
    });
}

bool CExprSymbolDb::IsSymSigned(ELF_SYM_HANDLE sym)
{
    return ElfApi::IsSymSigned(sym);
}

bool CExprSymbolDb::IsSymFuncPointer(ELF_SYM_HANDLE sym)
{
    return ElfApi::IsSymFuncPointer(sym);
}

int CExprSymbolDb::GetSymBitOffset(ELF_SYM_HANDLE sym)
{
    return ElfApi::GetSymBitOffset(sym);
}

int CExprSymbolDb::GetSymBitWidth(ELF_SYM_HANDLE sym)
{
    return ElfApi::GetSymBitWidth(sym);
}

ELF_SYM_HANDLE CExprSymbolDb::GetSymDataType(ELF_SYM_HANDLE sym, int flag)
{
    return ElfApi::GetSymDataType(sym, flag);
}

int CExprSymbolDb::GetSymMemberCount(ELF_SYM_HANDLE sym)
{
    return ElfApi::GetSymMemberCount(sym);
}

ELF_SYM_HANDLE CExprSymbolDb::GetSymMember(ELF_SYM_HANDLE sym, int index)
{
    return ElfApi::GetSymMember(sym, index);
}

int CExprSymbolDb::GetSymInheritanceCount(ELF_SYM_HANDLE sym)
{
    return ElfApi::GetSymInheritanceCount(sym);
}

ELF_SYM_HANDLE CExprSymbolDb::GetSymInheritance(ELF_SYM_HANDLE sym, int index)
{
    return ElfApi::GetSymInheritance(sym, index);
}

QByteArray CExprSymbolDb::GetSymConstValue(ELF_SYM_HANDLE sym)
{
    return ElfApi::GetSymConstValue(sym);
}

QString CExprSymbolDb::GetSymDeclFileName(ELF_SYM_HANDLE sym)
{
    return ElfApi::GetSymDeclFileName(sym);
}

CSrcLoc CExprSymbolDb::GetSymSrcLoc(ELF_SYM_HANDLE sym)
{
    return sym ? ElfApi::GetSymSrcLoc(sym) : CSrcLoc();
}

bool CExprSymbolDb::IsCppProgram()
{
    return ElfApi::GetProgramLanguage() == ElfApi::PROGRAM_LANGUAGE_CPP;
}

I64 CExprSymbolDb::GetSelectedFramePC()
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    const U64 pc = ::GetSelectedFramePC();
    // A value beyond 32 bits means no frame is selected, so 0x100000000 gives -1, while 0xFFFFFFFF
    // is still returned as a PC.
    return pc > 0xFFFFFFFFull ? -1 : I64(pc);
}

QSymList CExprSymbolDb::GetSymsAtAddr(U32 addr, int flags)
{
    return ElfApi::GetSymsAtAddr(addr, flags & EXPR_LOOKUP_NAMED, flags & EXPR_LOOKUP_LOCALS, flags & EXPR_LOOKUP_ELF);
}

ELF_SYM_HANDLE CExprSymbolDb::GetFuncAtAddr(U32 addr, bool outer)
{
    return ElfApi::GetFuncAtAddr(addr, outer);
}

ELF_SYM_HANDLE CExprSymbolDb::GetSymHoldingAddr(U32 addr)
{
    return ElfApi::GetElfSymHolding(addr);
}

QSymList CExprSymbolDb::GetFuncsAtSrcLoc(const CSrcLoc &loc)
{
    return ElfApi::GetFuncsAtSrcLoc(loc);
}

QSymList CExprSymbolDb::GetScopeSyms(const QSymList &syms)
{
    // Filtering builds a separate list, so the sort leaves the caller's list in its own order.
    QSymList scopes = ElfApi::FilterSymsByType(syms, ElfApi::SCOPE_KIND_COUNT, ElfApi::SCOPE_KINDS);
    ElfApi::SortSymCandidates(scopes);
    return scopes;
}

CExprSymbolDb &CExprSymbolDb::Get()
{
    // The default is built on first use. The choice is made at each call, so an Install takes
    // effect at the next Get, while a reference obtained earlier still names the previous object.
    static CExprSymbolDb fallback;
    return g_symbolDb ? *g_symbolDb : fallback;
}

void CExprSymbolDb::Install(CExprSymbolDb *db)
{
    g_symbolDb = db;
}

void CExprSymbolDb::SetProgramFile(ELF_FILE *file)
{
    g_file = file;
}

ELF_FILE *CExprSymbolDb::ProgramFile()
{
    return g_file ? g_file : ElfApi::GetProgramFile();
}

int CExprDataReader::ReadLoc(const ELF_SYM_LOC &, int, U8 *)
{
    // CSymbol::ReadValue turns any nonzero answer into SYM_READ_FAILED, so the value keeps no
    // invented bytes.
    return -1;
}

CExprDataReader &CExprDataReader::Get()
{
    static CExprDataReader unavailable;
    return g_reader ? *g_reader : unavailable;
}

void CExprDataReader::Install(CExprDataReader *reader)
{
    g_reader = reader;
}

I64 CExprFrames::GetPC(int)
{
    return -1;
}

ELF_SYM_LOC CExprFrames::EvalDataLoc(int, const ELF_SYM_LOC &loc)
{
    // Parent-relative kinds pass through here too; CSymbol::ResolveRelative resolves them
    // afterwards.
    return loc;
}

int CExprFrames::FindFrameOfFunc(ELF_SYM_HANDLE)
{
    // CSymbol::GetLocation falls back to frame 0 on a negative index, so a local still gets a
    // location evaluated.
    return -1;
}

CExprFrames &CExprFrames::Get()
{
    static CExprFrames none;
    return g_frames ? *g_frames : none;
}

void CExprFrames::Install(CExprFrames *frames)
{
    g_frames = frames;
}

void SetExprToolTipHook(ExprToolTipHook hook)
{
    // Replaces the previous hook; an empty one switches the tool tip off.
    g_toolTip = std::move(hook);
}

void ShowExprToolTip(const QString &text, const QToolTipRows &rows)
{
    // Calling an empty std::function would throw, so without a hook the text is dropped.
    // CSymbol::GetTooltipText still returns its expression then.
    if (g_toolTip)
        g_toolTip(text, rows);
}
