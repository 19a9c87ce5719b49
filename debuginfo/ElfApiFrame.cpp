// The locals of a function in scope at one address: lexical blocks that do not hold it are left out.
#include "debuginfo/ElfApiFrame.h"

#include "debuginfo/DwarfIndex_p.h"
#include "debuginfo/DwarfParse_p.h"
#include "debuginfo/ElfApi_p.h"
#include "debuginfo/ElfFile_p.h"
#include "debuginfo/SymHandles_p.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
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
    for (U32 e = ix.parents[die->entry]; e != DW_NO_ENTRY && e != func->entry; e = ix.parents[e]) {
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

} // namespace ElfApi
