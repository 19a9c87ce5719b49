// Program database address ranges: symbol ranges, the code ranges of each source file, the interval trees.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/CoreSeam.h"
#include "debuginfo/Elf.h"
#include "debuginfo/ElfApiModule_p.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <algorithm>

namespace ElfApi {

namespace {

constexpr U32 MAX_RANGE_SIZE = 1000000000;
constexpr int TREE_DEPTH = 16;
constexpr int TREE_MIN_BUCKET = 64;
constexpr int TREE_MAX_BUCKET = 512;
constexpr int DW_TAG_COMPILE_UNIT = 17;

// Low and high of one range, moved by the symbol relocation when one is set.
void RangeBounds(ELF_SYM_HANDLE sym, int i, bool relocated, U32 *low, U32 *high)
{
    U32 lo = ELF_GetSymAddrRangeLo(sym, i);
    U32 hi = ELF_GetSymAddrRangeHi(sym, i);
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

// An interval of the trees: the last byte of the range stays outside.
INTERVAL MakeInterval(const CAddrRange &r, U64 value)
{
    const U64 end = (U64)r.Start + r.Size;
    return INTERVAL {r.Start, end > 0xFFFFFFFFu ? 0xFFFFFFFDu : end - 2, value};
}

void BuildTree(CIntervalTree &tree, std::vector<INTERVAL> &intervals)
{
    tree.Clear();
    if (!intervals.empty())
        tree.Build(intervals, TREE_DEPTH, TREE_MIN_BUCKET, 0, 0, TREE_MAX_BUCKET);
}

} // namespace

CAddrRange _ComputeSymAddrRange(ELF_SYM_HANDLE sym)
{
    const int count = ELF_GetSymAddrRangeCnt(sym);
    const bool relocated = ElfApiModule::HasRelocation();
    U32 low = NO_ADDR, high = 0, lastHigh = 0;
    bool lowFound = false;
    for (int i = 0; i < count; ++i) {
        U32 lo, hi;
        RangeBounds(sym, i, relocated, &lo, &hi);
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
    if (GetSymType(sym) == DW_TAG_COMPILE_UNIT) {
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

QAddrRanges _GetSymAddrRanges(ELF_SYM_HANDLE sym)
{
    if (!sym)
        return {};
    DB &db = Db();
    const auto it = db.SymAddrRanges.constFind(sym);
    if (it != db.SymAddrRanges.cend())
        return it.value();
    QAddrRanges out;
    const int count = ELF_GetSymAddrRangeCnt(sym);
    const bool relocated = ElfApiModule::HasRelocation();
    for (int i = 0; i < count; ++i) {
        U32 lo, hi;
        RangeBounds(sym, i, relocated, &lo, &hi);
        if (hi == NO_ADDR)
            hi = 0;   // a missing high bound
        lo = AlignToInst(lo);
        hi = AlignToInst(hi);
        if (lo != NO_ADDR && hi != 0 && lo < hi && hi - lo <= MAX_RANGE_SIZE)
            out.append(CAddrRange(lo, hi - lo));
    }
    if (out.size() > 1)
        std::sort(out.begin(), out.end());
    db.SymAddrRanges.insert(sym, out);
    return out;
}

void _BuildFileAddrRanges()
{
    DB &db = Db();
    db.FileAddrRange.clear();
    db.FileAddrRanges.clear();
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

void _BuildFuncIntervalTree()
{
    DB &db = Db();
    db.FuncIntervals.clear();
    for (ELF_SYM_HANDLE f : std::as_const(db.Funcs)) {
        if (!IsFuncSym(f))
            continue;
        const CAddrRange r = GetSymAddrRange(f);
        if (r.Start && r.Size)
            db.FuncIntervals.push_back(MakeInterval(r, f));
        for (auto it = db.InlineExpansions.constFind(f); it != db.InlineExpansions.cend() && it.key() == f; ++it) {
            const CAddrRange e = GetSymAddrRange(it.value());
            if (e.Start && e.Size)
                db.FuncIntervals.push_back(MakeInterval(e, it.value()));
        }
    }
    BuildTree(db.FuncIntervalTree, db.FuncIntervals);
}

void _BuildFileIntervalTree()
{
    DB &db = Db();
    db.FileIntervals.clear();
    for (U32 file : std::as_const(db.SrcFileOrder)) {
        const CAddrRange r = GetFileAddrRange(file);
        if (r.Size)
            db.FileIntervals.push_back(MakeInterval(r, file));
    }
    BuildTree(db.FileIntervalTree, db.FileIntervals);
}

I64 _GetFileAtAddr(U32 addr)
{
    if (addr == NO_ADDR)
        return -1;
    DbLock lock(GetMutex());
    std::vector<INTERVAL> found;
    Db().FileIntervalTree.Query(addr, addr, found);
    return found.empty() ? -1 : (I64)(U32)found.back().value;
}

} // namespace ElfApi
