// Program database range analysis: code and data parts of a range, the source lines in it, instruction counts.
#include "debuginfo/ElfApi_p.h"

#include "debuginfo/CoreSeam.h"
#include "foundation/Format.h"
#include "foundation/GuiThread.h"
#include "foundation/Log.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <vector>

namespace ElfApi {

namespace {

// Splits an address range into source-line pieces and into code and data parts, and derives line
// counts, instruction counts and code sizes from them. WalkRangeLines steps through a range and
// reports line changes to a callback, from which the line functions build their spans or blocks.
// The code and data split works from the ELF symbol addresses instead. The public functions work
// under the database lock, directly or through the function they call, and several keep their
// answers in the database's caches, so repeated questions need no second walk.
constexpr U32 MAX_ANALYSIS_SIZE = 10000000;
constexpr int ADDR_KIND_DATA = 1;

bool IsDataAddr(U32 addr)
{
    return _GetAddrKind(addr) == ADDR_KIND_DATA;
}

// Walks the range's instruction addresses and reports each change of source
// line: visit(addr, previous line, new line), lines -1 for none; a last call
// at the range end with new line -1. Empty ranges, ranges without a ready core
// and ranges over the size limit are not walked (false; the limit is logged).
template <typename Visit>
bool WalkRangeLines(const CAddrRange &range, const char *analysis, Visit visit)
{
    if (range.Start == NO_ADDR || range.Size == 0 || !CoreIsPluginReady())
        return false;
    if (range.Size > MAX_ANALYSIS_SIZE) {
        LogError(QStringLiteral("Size of function @ ") + Util::FormatHex(range.Start, 0, true)
                 + QLatin1String(" exceeds limit for ") + QLatin1String(analysis));
        return false;
    }
    const U64 end = range.GetEnd();
    // A step of 0 would keep the loop at one address for good, hence the floor of 1.
    const U32 step = std::max<U32>(GetCoreInstAlignment(), 1);
    I64 current = -1;
    // 64-bit counter: a range ending at 0xFFFFFFFF must not wrap around.
    for (U64 a = AlignToInst(range.Start); a < end; a += step) {
        I64 line;
        if (CoreGetMapItemKind(a) == ADDR_KIND_DATA) {
            // Data closes the open line, so instructions after it that have no location of their
            // own don't inherit the line from before it.
            line = -1;
        } else {
            const CSrcLoc loc = GetExactSrcLocAtAddr((U32)a);
            // An instruction without a usable location is counted to the line before it, so a gap
            // in the line rows doesn't split a run.
            line = (loc == CSrcLoc() || loc.File == NO_FILE) ? current : loc.Line;
        }
        if (line != current)
            visit((U32)a, current, line);
        current = line;
    }
    // The end closes whatever line is open, aligned or not.
    visit((U32)end, current, (I64)-1);
    return true;
}

} // namespace

// Gives one span per distinct line number, in order of first appearance, so the list's size is the
// line count. A range that isn't walked gives an empty list.
QAddrRanges _GetRangeLineSpans(const CAddrRange &range)
{
    QAddrRanges spans;
    QHash<I64, qsizetype> spanOfLine;
    const U32 end = range.GetEnd();
    WalkRangeLines(range, "line count analysis", [&](U32 a, I64 previous, I64 line) {
        const auto open = spanOfLine.constFind(previous);
        if (open != spanOfLine.cend())
            spans[open.value()].Size = a - spans[open.value()].Start;
        if (line >= 0 && a < end && !spanOfLine.contains(line)) {
            spanOfLine.insert(line, spans.size());
            spans.append(CAddrRange(a, 0));
        }
    });
    return spans;
}

// The spans are joined without merging: a line found in two of the ranges has a span from each and
// counts twice.
QAddrRanges _GetRangesLineSpans(const QAddrRanges &ranges)
{
    QAddrRanges out;
    for (const CAddrRange &r : ranges)
        out.append(_GetRangeLineSpans(r));
    if (!out.isEmpty())
        std::sort(out.begin(), out.end());
    return out;
}

// Unlike the line spans, each separate run of the line is a block of its own: a line at 0x100 to
// 0x108 and again at 0x110 to 0x118 gives two blocks of size 8.
QAddrRanges _GetRangeLineBlocks(U32 line, const CAddrRange &range)
{
    QAddrRanges blocks;
    const U32 end = range.GetEnd();
    WalkRangeLines(range, "instruction analysis", [&](U32 a, I64 previous, I64 current) {
        if (previous == (I64)line && !blocks.isEmpty())
            blocks.last().Size = a - blocks.last().Start;
        if (current == (I64)line && a < end)
            blocks.append(CAddrRange(a, 0));
    });
    return blocks;
}

// Where the split can't be made (no ELF symbols, range too large, no symbol address to start from)
// the whole range counts as code. An empty list means that data was found throughout.
QAddrRanges GetCodeRanges(const CAddrRange &range)
{
    DbLock lock(GetMutex());
    const DB &db = Db();
    const U32 start = range.Start;
    const U32 end = range.GetEnd();
    if (db.ElfSyms.isEmpty())
        return {range};
    if (range.Size > MAX_ANALYSIS_SIZE) {
        LogError(QStringLiteral("Size of symbol @ ") + Util::FormatHex(start, 0, true)
                 + QLatin1String(" exceeds limit for line count analysis"));
        return {range};
    }
    const int first = _FindElfSymAddrIndex(start);
    if (first < 0)
        return {range};
    QAddrRanges out;
    // The range may begin between two symbols, so the last symbol at or below its start decides
    // whether it opens in code or data.
    bool inData = IsDataAddr(db.ElfSymAddrs.at(first));
    U32 cur = start;
    for (qsizetype i = first + 1; i < db.ElfSymAddrs.size(); ++i) {
        const U32 e = AlignToInst(db.ElfSymAddrs.at(i));
        if (e >= end)
            break;
        const bool nextData = IsDataAddr(e);
        // Only a change of kind matters. For a range 0x1000 to 0x1100 with code at 0x1000, data at
        // 0x1040 and code at 0x1060, the pieces are 0x1000 with size 0x40 and 0x1060 with size
        // 0xA0.
        if (inData && !nextData)
            cur = e;   // code resumes here
        else if (!inData && nextData)
            out.append(CAddrRange(cur, e > cur ? e - cur : 0));
        inData = nextData;
    }
    if (!inData)
        out.append(CAddrRange(cur, end > cur ? end - cur : 0));
    return out;
}

QAddrRanges GetUnmappedRanges(const CAddrRange &range)
{
    // GetCodeRanges takes the same lock again, so the mutex must let its holder re-enter.
    DbLock lock(GetMutex());
    const QAddrRanges code = GetCodeRanges(range);
    if (code.isEmpty())
        return {range};
    if (code.first() == range)
        return {};
    QAddrRanges out;
    auto gap = [&out](U32 from, U32 to) {
        // Touching or overlapping pieces leave no gap; without the test the unsigned difference
        // could wrap to a huge size.
        if (to > from)
            out.append(CAddrRange(from, to - from));
    };
    gap(range.Start, code.first().Start);
    for (qsizetype j = 0; j + 1 < code.size(); ++j)
        gap(code.at(j).GetEnd(), code.at(j + 1).Start);
    gap(code.last().GetEnd(), range.GetEnd());
    return out;
}

QAddrRanges GetRangeLines(const CAddrRange &range)
{
    DbLock lock(GetMutex());
    return BoundedCachedValue(Db().RangeLineSpans, range, [&range] { return _GetRangeLineSpans(range); });
}

U32 GetRangeLineCount(const CAddrRange &range)
{
    return (U32)GetRangeLines(range).size();
}

QAddrRanges GetRangesLines(const QAddrRanges &ranges)
{
    DbLock lock(GetMutex());
    return BoundedCachedValue(Db().RangesLineSpans, ranges, [&ranges] { return _GetRangesLineSpans(ranges); });
}

U32 GetRangesLineCount(const QAddrRanges &ranges)
{
    return (U32)GetRangesLines(ranges).size();
}

U32 GetFileLineCount(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return CachedValue(Db().FileLineCounts, fileIndex,
                       [fileIndex] { return GetRangesLineCount(GetFileAddrRanges(fileIndex)); });
}

QAddrRanges GetLineAddrRanges(U32 line, const CAddrRange &range)
{
    DbLock lock(GetMutex());
    return BoundedCachedValue(Db().LineBlocks, LINE_BLOCK_KEY {line, range}, [&] { return _GetRangeLineBlocks(line, range); });
}

// Returns 0 for a symbol that is no function and also on any thread but the GUI thread, so 0
// doesn't prove that there are no instructions.
I64 GetFuncInstCount(ELF_SYM_HANDLE func)
{
    DbLock lock(GetMutex());
    if (!IsFuncSym(func) || !IsGuiThread())
        return 0;
    const CAddrRange r = GetSymAddrRange(func);
    return CoreGetInstCount(r.Start, r.GetEnd());
}

I64 GetFileInstCount(U32 fileIndex)
{
    DbLock lock(GetMutex());
    DB &db = Db();
    // The cache is read before the thread test, so other threads get the count once the GUI thread
    // has computed it. Their provisional 0 isn't stored.
    const auto it = db.FileInstCounts.constFind(fileIndex);
    if (it != db.FileInstCounts.cend())
        return it.value();
    // The code analysis belongs to the GUI thread: others wait for its answer.
    if (!IsGuiThread())
        return 0;
    std::vector<CORE_CODE_RANGE> ranges;
    // The core takes start and end addresses here, not start and size.
    for (const CAddrRange &r : GetFileAddrRanges(fileIndex))
        ranges.push_back(CORE_CODE_RANGE {r.Start, r.GetEnd()});
    return *db.FileInstCounts.insert(fileIndex, CoreGetInstCountOfRanges((int)ranges.size(), ranges.data()));
}

I64 GetFileFuncsSize(U32 fileIndex)
{
    DbLock lock(GetMutex());
    return CachedValue(Db().FileFuncsSizes, fileIndex, [fileIndex] {
        I64 sum = 0;
        for (ELF_SYM_HANDLE f : GetFileFuncs(fileIndex)) {
            // An inlined body lies within its caller's code, so adding it would count those bytes
            // twice.
            if (GetSymType(f) != DW_TAG_inlined_subroutine)
                sum += GetSymAddrRange(f).Size;
        }
        return sum;
    });
}

// With startOnly, an address inside a labelled item gives an empty string; otherwise it gives the
// label of the item that holds it.
QString GetBlockLabel(U32 addr, bool startOnly)
{
    DbLock lock(GetMutex());
    char text[32];
    U64 itemAddr = 0;
    if (CoreGetMapItemLabel(addr, &itemAddr, text, sizeof text) != 0)
        return QString();
    // Ends the text within the buffer even if the label filled it completely.
    text[sizeof text - 1] = 0;
    return !startOnly || itemAddr == addr ? QString::fromUtf8(text) : QString();
}

} // namespace ElfApi
