// Which of several symbols of one name an expression means: the candidates
// are ordered by how close their own scope lies to the scope of evaluation,
// so a static of the current file wins over one of another file and a
// member of the current class over a global.
#include "Expression.h"

#include <algorithm>

namespace {

ELF_SYM_HANDLE InnermostScope(const QSymList &syms)
{
    const QSymList scopes = CExprSymbolDb::Get().GetScopeSyms(syms);
    return scopes.isEmpty() ? 0 : scopes.first();
}

} // namespace

ELF_SYM_HANDLE CExpression::GetScopeAtAddr(I64 addr)
{
    if (addr < 0 || addr > 0xFFFFFFFFLL)
        return 0;
    CExprSymbolDb &db = CExprSymbolDb::Get();
    QSymList syms = db.GetSymsAtAddr(U32(addr), EXPR_LOOKUP_NAMED);
    if (const ELF_SYM_HANDLE f = db.GetFuncAtAddr(U32(addr), false))
        syms.append(f);
    return InnermostScope(syms);
}

ELF_SYM_HANDLE CExpression::GetScopeAtSrcLoc(const CSrcLoc &loc)
{
    return InnermostScope(CExprSymbolDb::Get().GetFuncsAtSrcLoc(loc));
}

I32 CExpression::GetScopeDistance(ELF_SYM_HANDLE candidate, ELF_SYM_HANDLE scope)
{
    if (!scope)
        return -1;
    const QString s = CExpressionOperator::GetScopeName(scope);
    const QString p = CExprSymbolDb::Get().GetSymScopeName(candidate);
    // The prefix must end at a scope boundary: "main.c" does not enclose
    // "main.cpp::f".
    if (p.isEmpty() || !s.startsWith(p) || (s.size() > p.size() && !s.mid(p.size()).startsWith(QLatin1String("::"))))
        return -1;
    const QLatin1String sep("::");
    return I32(s.count(sep) - p.count(sep));
}

QSymList CExpression::SortByScopeDistance(const QSymList &list, ELF_SYM_HANDLE scope)
{
    if (list.size() < 2)
        return list;
    // Unrelated candidates (-1) sort last; of those, a function's own static
    // or local comes after the file-level and global ones, since C sees it
    // only inside its function, which does not enclose the scope.
    CExprSymbolDb &db = CExprSymbolDb::Get();
    QList<QPair<U64, ELF_SYM_HANDLE>> keyed;
    keyed.reserve(list.size());
    for (ELF_SYM_HANDLE h : list) {
        const U32 distance = U32(GetScopeDistance(h, scope));
        const bool hidden = distance == U32(-1) && db.IsLocalSym(h);
        keyed.append({(U64(distance) << 1) | U64(hidden), h});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QSymList out;
    out.reserve(keyed.size());
    for (const auto &k : keyed)
        out.append(k.second);
    return out;
}

QSymList CExpression::SortCandidates(const QSymList &list, const CSrcLoc &loc)
{
    if (list.isEmpty())
        return list;
    const bool noLoc = loc.File == 0xFFFFFFFFu || (loc.File == 0 && loc.Line == 0 && loc.Column == 0);
    const ELF_SYM_HANDLE scope = noLoc ? GetScopeAtAddr(CExprSymbolDb::Get().GetSelectedFramePC()) : GetScopeAtSrcLoc(loc);
    return SortByScopeDistance(list, scope);
}
