// The locals of a function in scope at one address: lexical blocks that do not hold it are left out.
#include "debuginfo/ElfApiFrame.h"
#include "debuginfo/ElfCallSites.h"

#include "debuginfo/DwarfAttributes_p.h"
#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfLocations_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfApiModule_p.h"
#include "debuginfo/ElfApi_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymHandles_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace ElfApi {

namespace {

constexpr int kParamRank = 1 << 30;

bool RangesHold(const QAddrRanges &ranges, U32 addr)
{
    return std::any_of(ranges.cbegin(), ranges.cend(),
                       [addr](const CAddrRange &r) { return addr >= r.Start && U64(addr) < U64(r.Start) + r.Size; });
}

// How many lexical blocks with code lie between the variable and its
// function, all of which hold the address; -1 when one does not.
int BlockDepth(ELF_SYM_HANDLE var, ELF_DIE *func, U32 addr)
{
    ELF_DIE *die = _GetDie(var);
    if (!die || !die->file || die->file != func->file)
        return 0;
    const DW_INDEX &ix = die->file->dwarf.index;
    int depth = 0;
    for (U32 e = ix.Parent(die->entry); e != DW_NO_ENTRY && e != func->entry; e = ix.Parent(e)) {
        if (ix.tags[e] != DW_TAG_lexical_block)
            continue;
        const ELF_SYM_HANDLE block = _GetDwarfSymHandle(die->file, _GetDieOfEntry(die->file, e));
        const QAddrRanges ranges = block ? _GetSymAddrRanges(block) : QAddrRanges();
        if (ranges.isEmpty())
            continue;
        if (!RangesHold(ranges, addr))
            return -1;
        ++depth;
    }
    return depth;
}

// The parameters and variables of the function's abstract origin that none
// of its own entries stands for (Clang leaves out a parameter an inlined
// body does not use): they are the function's too, without a location, as
// gdb lists them.
void AppendOriginOnlyLocals(QSymList &all, ELF_DIE *func)
{
    ELF_FILE *file = func->file;
    const DW_INDEX &ix = file->dwarf.index;
    const U32 origin = _GetOriginEntry(file, func->entry);
    if (origin == DW_NO_ENTRY || origin >= ix.EntryCount())
        return;
    std::set<U32> named;
    for (ELF_SYM_HANDLE h : std::as_const(all)) {
        const ELF_DIE *die = h ? _GetDie(h) : nullptr;
        if (die && die->file == file)
            named.insert(_GetOriginEntry(file, die->entry));
    }
    for (U32 e = _DwFirstChild(ix, origin); e != DW_NO_ENTRY; e = _DwNextSibling(ix, e)) {
        const int tag = ix.tags[e];
        if ((tag != DW_TAG_formal_parameter && tag != DW_TAG_variable) || _DwHasFlag(ix, e, DWE_DECL)
            || named.count(e) != 0)
            continue;
        if (const ELF_SYM_HANDLE h = _GetDwarfSymHandle(file, _GetDieOfEntry(file, e)))
            all.append(h);
    }
}

} // namespace

int _LocalBlockDepth(ELF_SYM_HANDLE var, ELF_SYM_HANDLE func, U32 addr)
{
    ELF_DIE *f = func ? _GetDie(func) : nullptr;
    return f && f->file ? BlockDepth(var, f, addr) : 0;
}

QSymList GetLocalVarsAtPc(ELF_SYM_HANDLE func, U32 addr)
{
    DbLock lock(GetMutex());
    ELF_DIE *f = func ? _GetDie(func) : nullptr;
    if (!f || !f->file)
        return {};
    QSymList all;
    _GetFuncLocalVars(all, func);
    AppendOriginOnlyLocals(all, f);
    struct Seen {
        ELF_SYM_HANDLE sym;
        int rank;   // parameters first, then the deepest block's
    };
    std::vector<Seen> kept;
    for (ELF_SYM_HANDLE h : std::as_const(all)) {
        if (!h)
            continue;
        const int depth = BlockDepth(h, f, addr);
        if (depth < 0)
            continue;
        kept.push_back({h, GetSymType(h) == DW_TAG_formal_parameter ? kParamRank : depth});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Seen &a, const Seen &b) { return a.rank > b.rank; });
    QSymList out;
    out.reserve(qsizetype(kept.size()));
    for (const Seen &s : kept)
        out.append(s.sym);
    return out;
}

namespace {

// The GCC version a producer text names ("GNU C17 12.2.0 -mcpu=cortex-m4"),
// major * 100 + minor; 0 for another compiler.
int GccVersionOf(const char *producer)
{
    if (!producer || std::strncmp(producer, "GNU ", 4) != 0)
        return 0;
    for (const char *p = producer + 4; *p; ++p) {
        if (p[-1] != ' ' || !std::isdigit(static_cast<unsigned char>(*p)))
            continue;
        char *end = nullptr;
        const long major = std::strtol(p, &end, 10);
        if (*end == '.')
            return int(major * 100 + std::strtol(end + 1, nullptr, 10));
    }
    return 0;
}

} // namespace

bool AreLocationsValidFromEntry(U32 addr)
{
    DbLock lock(GetMutex());
    const ELF_SYM_HANDLE func = GetFuncAtAddr(addr, true);
    const ELF_DIE *die = func ? _GetDie(func) : nullptr;
    if (!die || !die->file)
        return false;
    const DW_UNIT *u = _DwUnitOfEntry(die->file->dwarf.index, die->entry);
    return u && u->hasLocList && GccVersionOf(u->producer) >= 405;
}

namespace {

// Functions a tail-call chain is followed through before it counts as one
// that may lead back (gdb follows every one; real chains are short).
constexpr size_t kMaxTailCallFuncs = 256;

bool IsCallSite(U16 tag) { return tag == DW_TAG_call_site || tag == DW_TAG_GNU_call_site; }

// The entries of a function's subtree (its blocks and inlined bodies
// included) whose tag is a call site, in section order.
std::vector<U32> CallSitesOf(const DW_INDEX &ix, U32 func)
{
    std::vector<U32> sites;
    for (U32 e = func + 1; e < ix.EntryCount() && ix.Parent(e) != DW_NO_ENTRY && ix.Parent(e) >= func; ++e)
        if (IsCallSite(ix.tags[e]))
            sites.push_back(e);
    return sites;
}

// The start of the program's function of that name (a Thumb function's
// without its mode bit); 0 when it has none.
U32 DefinedStart(const QString &name)
{
    for (ELF_SYM_HANDLE h : FindSymsByName(name, true, false, false, true, false)) {
        const CAddrRange r = GetSymAddrRange(h);
        if (r.Size != 0 && r.Start != NO_ADDR)
            return r.Start & ~1u;
    }
    return 0;
}

// The start of the function a call site calls by name (DW_AT_call_origin,
// or DW_AT_abstract_origin of a GNU call site), relocated; a declaration's
// (a function defined in another unit) is found by its name. 0 when the
// call site names no function or one without an address.
U32 NamedCallee(ELF_FILE *file, U32 site)
{
    const DW_INDEX &ix = file->dwarf.index;
    const DW_UNIT *u = _DwUnitOfEntry(ix, site);
    DW_VALUE v;
    U64 offset = 0;
    if (!u || !(_DwEntryAttr(ix, site, DW_AT_call_origin, &v) || _DwEntryAttr(ix, site, DW_AT_abstract_origin, &v))
        || !_DwGlobalRef(*u, v, &offset))
        return 0;
    const U32 origin = _DwEntryAt(ix, offset, 1);
    const ELF_SYM_HANDLE h = origin != DW_NO_ENTRY ? _GetDwarfSymHandle(file, _GetDieOfEntry(file, origin)) : 0;
    if (!h)
        return 0;
    if (_DwHasFlag(ix, origin, DWE_DECL))
        return DefinedStart(GetSymName(h));
    const CAddrRange r = GetSymAddrRange(h);
    return r.Size != 0 && r.Start != NO_ADDR ? r.Start & ~1u : 0;
}

// Whether the function can reach itself through calls that are its last
// act (tail calls), whose frames are gone: the entry value a call site
// gives is then another entry's. A tail call whose callee is not named, or
// that reaches code of no known function, counts as one that may.
bool MayTailCallItself(ELF_SYM_HANDLE callee)
{
    const U32 self = GetSymAddrRange(callee).Start & ~1u;
    std::vector<ELF_SYM_HANDLE> todo {callee};
    std::set<ELF_SYM_HANDLE> seen {callee};
    while (!todo.empty()) {
        ELF_DIE *f = _GetDie(todo.back());
        todo.pop_back();
        if (!f || !f->file)
            return true;
        const DW_INDEX &ix = f->file->dwarf.index;
        for (U32 site : CallSitesOf(ix, f->entry)) {
            if (!_DwEntryHasAttr(ix, site, DW_AT_call_tail_call) && !_DwEntryHasAttr(ix, site, DW_AT_GNU_tail_call))
                continue;
            const U32 at = NamedCallee(f->file, site);
            const ELF_SYM_HANDLE next = at ? GetFuncAtAddr(at, true) : 0;
            if (!at || at == self || !next || (GetSymAddrRange(next).Start & ~1u) != at)
                return true;
            if (seen.insert(next).second) {
                if (seen.size() > kMaxTailCallFuncs)
                    return true;
                todo.push_back(next);
            }
        }
    }
    return false;
}

// The return address of a call site, a link address as the debug information has it; 0 when it has none.
U32 SiteLinkReturn(const DW_INDEX &ix, const DW_UNIT &u, U32 site)
{
    DW_VALUE v;
    U64 at = 0;
    const bool has = _DwEntryAttr(ix, site, DW_AT_call_return_pc, &v) || _DwEntryAttr(ix, site, DW_AT_low_pc, &v);
    return has && _DwAddress(ix.sections, u, v, &at) && at <= 0xFFFFFFFFull ? U32(at) : 0;
}

// The call site of the function holding returnAddr - 1 that returns to
// returnAddr: its file and entry; false when there is none.
bool CallSiteReturningTo(U32 returnAddr, ELF_FILE **file, U32 *site)
{
    const ELF_SYM_HANDLE caller = returnAddr ? GetFuncAtAddr(returnAddr - 1, true) : 0;
    ELF_DIE *f = caller ? _GetDie(caller) : nullptr;
    if (!f || !f->file)
        return false;
    const DW_INDEX &ix = f->file->dwarf.index;
    const DW_UNIT *u = _DwUnitOfEntry(ix, f->entry);
    if (!u)
        return false;
    const U32 linkReturn = ElfApiModule::HasRelocation() ? ELF_UnrelocateAddr(returnAddr, 1, 0) : returnAddr;
    for (U32 s : CallSitesOf(ix, f->entry)) {
        if (SiteLinkReturn(ix, *u, s) == linkReturn) {
            *file = f->file;
            *site = s;
            return true;
        }
    }
    return false;
}

// The function starting at `start` with its debug information; 0 when no
// function starts there.
ELF_SYM_HANDLE FuncStartingAt(U32 start)
{
    const ELF_SYM_HANDLE h = start ? GetFuncAtAddr(start, true) : 0;
    return h && (GetSymAddrRange(h).Start & ~1u) == start ? h : 0;
}

// The chains of tail calls from one function to another, searched as gdb
// searches them: depth first through each function's tail calls (only of a
// function that says it lists all its calls), a tail call never twice on one
// path, and the chains found reduced to the part they all share at the
// caller's end and at the callee's. A tail call to an unknown target, or to
// code no function starts at, ends the search without a result.
class TailCallSearch {
public:
    explicit TailCallSearch(U32 calleeStart) : m_callee(calleeStart) {}

    // False when the search failed or the chains share nothing.
    bool From(U32 funcStart)
    {
        std::vector<Site> path;
        return Visit(funcStart, path) && m_found;
    }
    // The return addresses of the tail calls gdb shows frames for, the one that entered the callee first.
    QList<U32> FrameReturns() const
    {
        const size_t n = m_chain.size();
        std::vector<Site> shown;
        if (m_callers == n && m_callees == n) {
            shown.assign(m_chain.rbegin(), m_chain.rend());
        } else {
            for (size_t i = 0; i < m_callees; ++i)
                shown.push_back(m_chain[n - 1 - i]);
            for (size_t i = 0; i < m_callers; ++i)
                shown.push_back(m_chain[m_callers - 1 - i]);
        }
        QList<U32> out;
        for (const Site &s : shown)
            out.append(s.ret);
        return out;
    }

private:
    struct Site {
        const ELF_FILE *file;
        U32 entry;
        U32 ret;
        bool operator==(const Site &o) const { return file == o.file && entry == o.entry; }
    };

    static bool ListsItsCalls(const DW_INDEX &ix, U32 func)
    {
        return _DwEntryHasAttr(ix, func, DW_AT_call_all_calls) || _DwEntryHasAttr(ix, func, DW_AT_call_all_tail_calls)
            || _DwEntryHasAttr(ix, func, DW_AT_GNU_all_call_sites)
            || _DwEntryHasAttr(ix, func, DW_AT_GNU_all_tail_call_sites);
    }

    bool Visit(U32 funcStart, std::vector<Site> &path)
    {
        const ELF_SYM_HANDLE func = FuncStartingAt(funcStart);
        ELF_DIE *f = func ? _GetDie(func) : nullptr;
        if (!f || !f->file || ++m_entered > kMaxTailCallFuncs)
            return false;
        ELF_FILE *file = f->file;
        const DW_INDEX &ix = file->dwarf.index;
        const DW_UNIT *u = _DwUnitOfEntry(ix, f->entry);
        if (!u)
            return false;
        if (!ListsItsCalls(ix, f->entry))
            return true;
        std::vector<U32> sites = CallSitesOf(ix, f->entry);
        // gdb keeps a function's tail calls last read first.
        std::reverse(sites.begin(), sites.end());
        for (U32 s : sites) {
            if (!_DwEntryHasAttr(ix, s, DW_AT_call_tail_call) && !_DwEntryHasAttr(ix, s, DW_AT_GNU_tail_call))
                continue;
            const U32 linkReturn = SiteLinkReturn(ix, *u, s);
            const U32 ret = linkReturn && ElfApiModule::HasRelocation() ? ELF_RelocateAddr(linkReturn, 1, 0) : linkReturn;
            const Site site {file, s, ret};
            // A tail call already on the path: gdb leaves the rest of this function's.
            if (std::find(path.begin(), path.end(), site) != path.end())
                return true;
            const U32 target = NamedCallee(file, s);
            if (!target || !site.ret)
                return false;
            path.push_back(site);
            const bool ok = target == m_callee ? Found(path) : Visit(target, path);
            path.pop_back();
            if (!ok)
                return false;
        }
        return true;
    }

    // Another chain: only what it shares with the earlier ones at either end
    // is kept. False when nothing is shared.
    bool Found(const std::vector<Site> &path)
    {
        const size_t n = path.size();
        if (!m_found) {
            m_found = true;
            m_chain = path;
            m_callers = m_callees = n;
            return true;
        }
        const size_t kept = m_chain.size();
        for (size_t i = 0, callers = std::min(m_callers, n); i < callers; ++i)
            if (!(m_chain[i] == path[i])) {
                m_callers = i;
                break;
            }
        for (size_t i = 0, callees = std::min(m_callees, n); i < callees; ++i)
            if (!(m_chain[kept - 1 - i] == path[n - 1 - i])) {
                m_callees = i;
                break;
            }
        return m_callers > 0 || m_callees > 0;
    }

    U32 m_callee;
    size_t m_entered = 0;
    bool m_found = false;
    std::vector<Site> m_chain;
    size_t m_callers = 0, m_callees = 0;
};

} // namespace

QList<U32> GetTailCallChain(U32 returnAddr, ELF_SYM_HANDLE callee)
{
    DbLock lock(GetMutex());
    ELF_FILE *file = nullptr;
    U32 site = DW_NO_ENTRY;
    const U32 calleeStart = callee ? GetSymAddrRange(callee).Start & ~1u : 0;
    if (!calleeStart || !CallSiteReturningTo(returnAddr, &file, &site))
        return {};
    // An indirect call's target is known only in the caller's frame, which gdb does not consult here.
    const U32 called = NamedCallee(file, site);
    if (!called || called == calleeStart)
        return {};
    TailCallSearch search(calleeStart);
    return search.From(called) ? search.FrameReturns() : QList<U32>();
}

bool GetCallSiteArg(U32 returnAddr, ELF_SYM_HANDLE callee, U32 reg, ELF_SYM_LOC *value, ELF_SYM_LOC *target)
{
    *value = ELF_SYM_LOC {};
    *target = ELF_SYM_LOC {};
    DbLock lock(GetMutex());
    ELF_FILE *file = nullptr;
    U32 site = DW_NO_ENTRY;
    if (!callee || !CallSiteReturningTo(returnAddr, &file, &site))
        return false;
    const DW_INDEX &ix = file->dwarf.index;
    const DW_UNIT *u = _DwUnitOfEntry(ix, site);
    if (!u)
        return false;
    const U32 called = NamedCallee(file, site);
    if (called && called != (GetSymAddrRange(callee).Start & ~1u))
        return false;
    if (!called) {
        // An indirect call: the caller's frame says what it called.
        DW_VALUE v;
        if (!(_DwEntryAttr(ix, site, DW_AT_call_target, &v) || _DwEntryAttr(ix, site, DW_AT_GNU_call_site_target, &v))
            || !_DwIsBlockForm(v.form))
            return false;
        *target = _RegisterValueExpr(file, *u, v.data, v.u);
        if (target->kind == SYM_LOC_NONE)
            return false;
    }
    if (MayTailCallItself(callee))
        return false;
    for (U32 p = _DwFirstChild(ix, site); p != DW_NO_ENTRY; p = _DwNextSibling(ix, p)) {
        if (ix.tags[p] != DW_TAG_call_site_parameter && ix.tags[p] != DW_TAG_GNU_call_site_parameter)
            continue;
        DW_VALUE where, what;
        U32 r = 0;
        if (!_DwEntryAttr(ix, p, DW_AT_location, &where) || !_DwIsBlockForm(where.form)
            || !_EntryValueRegister(where.data, where.u, &r) || r != reg)
            continue;
        if (!(_DwEntryAttr(ix, p, DW_AT_call_value, &what) || _DwEntryAttr(ix, p, DW_AT_GNU_call_site_value, &what))
            || !_DwIsBlockForm(what.form))
            return false;
        *value = _RegisterValueExpr(file, *u, what.data, what.u);
        return value->kind != SYM_LOC_NONE;
    }
    *target = ELF_SYM_LOC {};
    return false;
}

} // namespace ElfApi
