// Timeline builder: classification of each step of the stream, frames opened and closed per call depth, segments.
#include "core/Timeline.h"

#include "core/Core.h"
#include "debuginfo/Elf.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxDepth = 254;
constexpr int kStartDepth = 127;
constexpr U32 kNone = 0xFFFFFFFFu;
constexpr U32 kMarkerFirst = 0xFFFFFFF0u;

enum STEP_TYPE { STEP_SAME = 0, STEP_UP = 1, STEP_SWITCH = 2, STEP_ENTRY = 3, STEP_DOWN = 4 };

struct TIMELINE {
    // Function table.
    ELF_FILE *file = nullptr;
    U32 numSyms = 0;
    std::vector<TL_FUNC> funcs;
    std::vector<U32> lookup;   // symbol index -> function index, kNone for none
    // Rows and the extra row.
    std::vector<TL_FRAME> rows[TL_EXTRA_ROW];
    std::vector<TL_SEGMENT> segments;
    // Hooks of the RTOS plugin and the entry-PC set.
    TL_HOOK_PROVIDER hookProvider = nullptr;
    I32 hookCount = 0;
    U32 hooks[TL_MAX_HOOKS] = {};
    std::vector<U64> entryPCs;
    // Stepping state.
    U32 newestAddr = kNone, prevAddr = kNone;
    I32 newestFunc = -1, prevFunc = -1;
    U64 counter = 0;
    int depth = kStartDepth, shallowest = 255, deepest = 0;
    U64 descent[255] = {};
    TL_FRAME open[255] = {};
    TL_SEGMENT seg {};
    // Bounds and totals.
    U32 firstRow = 127, lastRow = 127;
    bool context = false;
    U64 newestCount = 0;
    U64 frameTotal = 0;
};

TIMELINE &T()
{
    static TIMELINE t;
    return t;
}

U64 FeedIndex() { return T().counter ? T().counter - 1 : 0; }

I32 FindFunc(U32 pc)
{
    TIMELINE &t = T();
    // Runs of addresses inside one function cost no symbol search.
    if (t.prevFunc >= 0) {
        const TL_FUNC &f = t.funcs[size_t(t.prevFunc)];
        if (pc >= f.start && pc < f.end)
            return t.prevFunc;
    }
    if (!t.file || pc >= kMarkerFirst)
        return -1;
    const int sym = ELF_FindFuncSymIdx(t.file, ELF_UnrelocateAddr(pc, 1, 0), true);
    if (sym < 0 || U32(sym) >= t.lookup.size())
        return -1;
    const U32 idx = t.lookup[size_t(sym)];
    return idx < t.funcs.size() ? I32(idx) : -1;
}

void SetPC(U32 pc)
{
    TIMELINE &t = T();
    t.prevAddr = t.newestAddr;
    t.prevFunc = t.newestFunc;
    t.newestFunc = FindFunc(pc);
    t.newestAddr = pc;
    t.deepest = std::max(t.deepest, t.depth);
    t.shallowest = std::min(t.shallowest, t.depth);
    if (t.shallowest < 255 && int(t.open[t.shallowest].depth) != t.shallowest)
        ++t.shallowest;
}

bool IsEntryPC(U32 p, I32 func)
{
    TIMELINE &t = T();
    if (func < 0)
        return std::find(t.entryPCs.begin(), t.entryPCs.end(), U64(p)) != t.entryPCs.end();
    const TL_FUNC &f = t.funcs[size_t(func)];
    return p == f.start && f.end - f.start > Core::StaticCoreInfo().MinInstLen;
}

void AddEntryPC(U32 p)
{
    auto &set = T().entryPCs;
    if (std::find(set.begin(), set.end(), U64(p)) == set.end())
        set.push_back(p);
}

U64 Distance(U64 a, U64 b) { return a > b ? a - b : b - a; }

int Classify()
{
    TIMELINE &t = T();
    if (t.newestFunc == t.prevFunc)
        return STEP_SAME;
    if (t.prevAddr == kNone && t.prevFunc == -1)
        return STEP_DOWN;
    CORE_INST_INFO info {};
    const U64 n = t.newestAddr, p = t.prevAddr;
    if (!(Core::IsInitialized() && Core::GetCachedInstr(&info, n) == 0) && Core::AnalyzeInst(n, &info) < 0)
        info = CORE_INST_INFO {};
    const U64 maxLen = Core::StaticCoreInfo().MaxInstLen;
    const bool e = IsEntryPC(t.prevAddr, t.prevFunc);
    const bool d = Distance(n, p) <= maxLen;
    const bool c = (info.Flags & CORE_INST_RETURN) != 0;
    const bool b = (info.Flags & CORE_INST_CALL) != 0;
    const bool a = Distance(info.Target, p) <= maxLen;
    if (c)
        return e ? STEP_SWITCH : STEP_DOWN;
    if (b)
        return STEP_UP;
    if (a || d)
        return STEP_SWITCH;
    if (t.prevFunc == -1)
        AddEntryPC(t.prevAddr);
    return e ? STEP_ENTRY : STEP_UP;
}

// Appends a closed frame to its row; zero-length frames and frames past the last row are dropped.
bool CommitFrame(const TL_FRAME &f)
{
    TIMELINE &t = T();
    if (f.depth > U32(kMaxDepth) || f.open >= f.close)
        return false;
    t.rows[f.depth].push_back(f);
    return true;
}

void OpenFrame(int depth, U64 openIdx)
{
    T().open[depth] = TL_FRAME {U32(depth), T().newestFunc, 0, openIdx};
}

bool CloseAndCommit(int depth, U64 closeIdx)
{
    TL_FRAME f = T().open[depth];
    f.close = closeIdx;
    return CommitFrame(f);
}

void SwitchAfterPop()
{
    TIMELINE &t = T();
    const int d = t.depth;
    if (d < t.shallowest) {
        OpenFrame(d, t.seg.start);
    } else if (t.open[d].func != t.newestFunc) {
        // The frame at this depth belonged to another function: it ended where the stream went deeper from here.
        const U64 boundary = std::max(t.seg.start, t.descent[d]);
        if (CloseAndCommit(d, FeedIndex())) {
            TL_FRAME &last = t.rows[d].back();
            if (boundary > last.open)
                last.close = boundary;
        }
        OpenFrame(d, boundary);
    }
}

void Apply(int type)
{
    TIMELINE &t = T();
    const U64 idx = FeedIndex();
    switch (type) {
    case STEP_DOWN:
        t.descent[t.depth] = idx;
        if (t.depth < kMaxDepth)
            ++t.depth;
        OpenFrame(t.depth, idx);
        break;
    case STEP_SWITCH:
        (void)CloseAndCommit(t.depth, idx);
        OpenFrame(t.depth, idx);
        break;
    case STEP_UP: case STEP_ENTRY:
        (void)CloseAndCommit(t.depth, idx);
        if (t.depth > 0)
            --t.depth;
        SwitchAfterPop();
        if (type == STEP_ENTRY && t.prevFunc >= 0)
            t.funcs[size_t(t.prevFunc)].flag = 1;
        break;
    default:
        break;
    }
}

void ShiftRows(U32 first, U32 last, U64 bound, int s)
{
    TIMELINE &t = T();
    auto moveRow = [&](int i) {
        auto &row = t.rows[i];
        const auto cut = std::find_if(row.begin(), row.end(), [&](const TL_FRAME &f) { return f.open >= bound; });
        for (auto it = cut; it != row.end(); ++it) {
            TL_FRAME f = *it;
            f.depth = U32(i + s);
            t.rows[i + s].push_back(f);
        }
        row.erase(cut, row.end());
    };
    if (s > 0) {
        for (int i = std::min(kMaxDepth - s, int(last)); i >= int(first); --i)
            moveRow(i);
    } else if (s < 0) {
        for (int i = std::max(int(first), -s); i <= int(last) && i < 255; ++i)
            moveRow(i);
    }
}

void FlushOpenFrames(int extra)
{
    TIMELINE &t = T();
    const U64 e = t.counter ? t.counter - 1 + U64(extra) : U64(extra);
    for (int k = t.shallowest; k <= t.depth && k < 255; ++k) {
        if (t.open[k].open < e)
            (void)CloseAndCommit(k, e);
    }
    t.seg.minDepth = U8(std::min(t.shallowest, 255));
    t.seg.maxDepth = U8(t.deepest);
    t.seg.end = e;
    if (e == t.seg.start)
        return;
    if (!t.segments.empty() && t.shallowest < 255) {
        const TL_SEGMENT &prev = t.segments.back();
        // Consecutive segments share their shallowest depth.
        const int s = int(prev.minDepth) - t.shallowest;
        if (s != 0) {
            U32 first = 255, last = 0;
            for (U32 r = 0; r < TL_EXTRA_ROW; ++r)
                if (!t.rows[r].empty()) {
                    first = std::min(first, r);
                    last = std::max(last, r);
                }
            if (first < 255)
                ShiftRows(first, last, prev.end, s);
            t.seg.minDepth = U8(std::clamp(int(t.seg.minDepth) + s, 0, kMaxDepth));
            t.seg.maxDepth = U8(std::clamp(int(t.seg.maxDepth) + s, 0, kMaxDepth));
        }
    }
    t.segments.push_back(t.seg);
}

void StartSegment()
{
    TIMELINE &t = T();
    FlushOpenFrames(0);
    std::fill(std::begin(t.open), std::end(t.open), TL_FRAME {});
    t.depth = kStartDepth;
    t.shallowest = 255;
    t.deepest = 0;
    const I32 func = t.newestFunc;
    t.prevAddr = kNone;
    t.prevFunc = -1;
    t.seg = TL_SEGMENT {};
    t.seg.context = U64(U32(func));
    t.seg.start = t.seg.end = FeedIndex();
}

bool CheckMarker()
{
    TIMELINE &t = T();
    if (FeedIndex() <= t.seg.start + 1 || t.prevFunc == t.newestFunc)
        return false;
    const bool pMarker = t.prevAddr != kNone && t.prevAddr >= kMarkerFirst;
    const bool nMarker = t.newestAddr >= kMarkerFirst;
    if (pMarker == nMarker)
        return false;
    StartSegment();
    return true;
}

bool CheckTaskSwitch(int type)
{
    TIMELINE &t = T();
    if (type != STEP_DOWN || t.hookCount <= 0)
        return false;
    const U32 start = t.newestFunc >= 0 ? t.funcs[size_t(t.newestFunc)].start : kNone;
    if (std::find(t.hooks, t.hooks + std::min<I32>(t.hookCount, TL_MAX_HOOKS), start) == t.hooks + std::min<I32>(t.hookCount, TL_MAX_HOOKS))
        return false;
    StartSegment();
    return true;
}

void UpdateBounds()
{
    TIMELINE &t = T();
    U32 first = 255, last = 0;
    for (U32 r = 0; r < TL_EXTRA_ROW; ++r)
        if (!t.rows[r].empty()) {
            first = std::min(first, r);
            last = std::max(last, r);
        }
    if (first == 255)
        first = last = 127;
    t.firstRow = first;
    t.lastRow = last;
    t.newestCount = t.counter;
    t.frameTotal = 0;
    for (U32 r = first; r <= last; ++r)
        t.frameTotal += t.rows[r].size();
    t.context = std::any_of(t.segments.begin(), t.segments.end(), [](const TL_SEGMENT &s) {
        const U32 c = U32(s.context);
        return c != 0 && c != kNone;
    });
}

void BeginChunk()
{
    TIMELINE &t = T();
    std::fill(std::begin(t.open), std::end(t.open), TL_FRAME {});
    t.depth = kStartDepth;
    t.shallowest = 255;
    t.deepest = 0;
    t.prevAddr = kNone;
    t.prevFunc = -1;
    if (t.newestCount != 0) {
        // The frames the last flush stored are open again: this chunk continues them.
        TL_FRAME frames[255];
        const int k = TL_GetFramesAt(t.counter, frames);
        const auto &top = t.rows[t.firstRow];
        // The flushed frames are the last of their rows and end at the counter.
        if (top.empty() || top.back().close < t.counter) {
            t.newestFunc = -1;
        } else {
            t.shallowest = int(t.firstRow);
            t.depth = t.deepest = std::min(int(t.firstRow) + k, kMaxDepth);
            for (int d = t.shallowest; d <= t.depth; ++d) {
                t.open[d] = frames[d];
                t.rows[d].pop_back();
            }
            t.newestFunc = t.prevFunc = t.open[t.depth].func;
            UpdateBounds();
        }
    } else {
        t.newestAddr = kNone;
        t.newestFunc = -1;
    }
    if (!t.segments.empty()) {
        t.seg = t.segments.back();
        t.segments.pop_back();
    }
}

} // namespace

void TL_SetHookProvider(TL_HOOK_PROVIDER provider)
{
    T().hookProvider = provider;
}

int TL_AddData(U32 count, const U32 *addrs)
{
    TIMELINE &t = T();
    if (count == 0 || !addrs)
        return -1;
    if (t.hookCount == 0 && t.hookProvider)
        (void)t.hookProvider(&t.hookCount, t.hooks, addrs, count);
    BeginChunk();
    UpdateBounds();
    for (U32 i = 0; i < count; ++i) {
        ++t.counter;
        SetPC(addrs[i]);
        int type = Classify();
        if (CheckMarker() || CheckTaskSwitch(type))
            type = STEP_DOWN;
        Apply(type);
    }
    SetPC(addrs[count - 1]);
    FlushOpenFrames(1);
    UpdateBounds();
    return 0;
}

int TL_InitFuncTable()
{
    TIMELINE &t = T();
    t.funcs.clear();
    if (!t.file)
        return 0;
    const U32 n = ELF_GetNumFuncSyms(t.file);
    const U32 align = Core::InstAlign();
    for (U32 i = 0; i < n; ++i) {
        const int sym = ELF_GetFuncSymIdx(t.file, int(i));
        const ELF_SYM_HANDLE h = sym >= 0 ? ELF_GetSymHandleByIdx(t.file, sym) : 0;
        U32 start = ELF_RelocateAddr(ELF_GetSymValue(h), 1, 0);
        if (start != kNone)
            start -= start % align;
        const U64 end = U64(start) + ELF_GetSymSize(h);
        t.funcs.push_back(TL_FUNC {0, U32(sym), start, end > kNone ? kNone : U32(end)});
        if (sym >= 0 && U32(sym) < t.lookup.size())
            t.lookup[size_t(sym)] = i;
    }
    return 0;
}

int TL_Init(ELF_FILE *file)
{
    (void)TL_Reset();
    if (!file)
        return -1;
    TIMELINE &t = T();
    t.file = file;
    t.numSyms = ELF_GetNumSyms(file);
    t.lookup.assign(t.numSyms, kNone);
    (void)TL_InitFuncTable();
    t.entryPCs.reserve(4);
    return 0;
}

int TL_Clear()
{
    TIMELINE &t = T();
    for (auto &r : t.rows)
        std::vector<TL_FRAME>().swap(r);
    std::vector<TL_SEGMENT>().swap(t.segments);
    for (TL_FUNC &f : t.funcs)
        f.flag = 0;
    t.entryPCs.clear();
    t.frameTotal = t.newestCount = 0;
    t.firstRow = t.lastRow = 0;
    t.context = false;
    t.newestAddr = t.prevAddr = kNone;
    t.newestFunc = t.prevFunc = -1;
    t.counter = 0;
    t.depth = kStartDepth;
    t.shallowest = 255;
    t.deepest = 0;
    std::fill(std::begin(t.descent), std::end(t.descent), 0);
    std::fill(std::begin(t.open), std::end(t.open), TL_FRAME {});
    t.seg = TL_SEGMENT {};
    return 0;
}

int TL_Reset()
{
    (void)TL_Clear();
    TIMELINE &t = T();
    t.funcs.clear();
    t.lookup.clear();
    std::vector<U64>().swap(t.entryPCs);
    t.hookCount = 0;
    t.file = nullptr;
    t.numSyms = 0;
    return 0;
}

int TL_GetFrame(U32 relRow, U32 index, TL_FRAME_INFO *out)
{
    TIMELINE &t = T();
    const U32 row = (t.firstRow + relRow) % TL_ROWS;
    if (row == TL_EXTRA_ROW || !out || index >= t.rows[row].size())
        return -1;
    const TL_FRAME &f = t.rows[row][index];
    out->depth = I32(row) - I32(t.firstRow);
    out->func = f.func;
    out->start = f.close < t.newestCount ? t.newestCount - f.close : 0;
    out->end = f.open < t.newestCount ? t.newestCount - f.open : 0;
    return 0;
}

int TL_FindFrameIdx(U32 row, U64 feedIndex)
{
    if (row >= TL_EXTRA_ROW || T().rows[row].empty())
        return -1;
    const auto &r = T().rows[row];
    const auto it = std::upper_bound(r.begin(), r.end(), feedIndex, [](U64 v, const TL_FRAME &f) { return v < f.open; });
    return it == r.begin() ? -1 : int(it - r.begin()) - 1;
}

int TL_GetFramesInRange(U32 row, U64 upper, U64 lower, I32 *first, I32 *last)
{
    if (row >= TL_EXTRA_ROW || T().rows[row].empty())
        return -1;
    const auto &r = T().rows[row];
    int i = std::max(TL_FindFrameIdx(row, upper), 0), j = std::max(TL_FindFrameIdx(row, lower), 0);
    if (i > j)
        std::swap(i, j);
    const auto meets = [&](int k) { return r[size_t(k)].open < upper && r[size_t(k)].close >= lower; };
    if (!meets(i))
        ++i;
    if (j >= i && !meets(j))
        --j;
    if (j < i)
        return -1;
    if (first)
        *first = i;
    if (last)
        *last = j;
    return 0;
}

int TL_GetFramesAt(U64 feedIndex, TL_FRAME *frames)
{
    TIMELINE &t = T();
    int copied = 0;
    for (U32 row = t.firstRow; row <= t.lastRow && row < TL_EXTRA_ROW; ++row) {
        const int i = TL_FindFrameIdx(row, feedIndex);
        if (i < 0 || t.rows[row][size_t(i)].close < feedIndex)
            break;
        frames[row] = t.rows[row][size_t(i)];
        ++copied;
    }
    return copied ? copied - 1 : 0;
}

int TL_FindEntryIdx(U64 feedIndex)
{
    const auto &s = T().segments;
    const auto it = std::upper_bound(s.begin(), s.end(), feedIndex, [](U64 v, const TL_SEGMENT &g) { return v < g.start; });
    return it == s.begin() ? -1 : int(it - s.begin()) - 1;
}

int TL_GetChildStats(const TL_FRAME_INFO *frame, U64 *count, U64 *sum)
{
    TIMELINE &t = T();
    if (!frame)
        return -1;
    const U32 row = t.firstRow + U32(frame->depth) + 1;
    if (row >= TL_EXTRA_ROW)
        return -1;
    const U64 hi = frame->start < t.newestCount ? t.newestCount - frame->start : 0;
    const U64 lo = frame->end < t.newestCount ? t.newestCount - frame->end : 0;
    I32 first = 0, last = 0;
    if (TL_GetFramesInRange(row, hi, lo, &first, &last) != 0)
        return -1;
    U64 n = 0, total = 0;
    for (I32 k = first; k <= last; ++k) {
        ++n;
        total += t.rows[row][size_t(k)].close - t.rows[row][size_t(k)].open;
    }
    if (count)
        *count = n;
    if (sum)
        *sum = total;
    return 0;
}

U64 TL_GetLastIdx() { return T().counter ? T().counter - 1 : 0; }
U32 TL_GetFirstRow() { return T().firstRow; }
U32 TL_GetLastRow() { return T().lastRow; }
U64 TL_GetNewestCount() { return T().newestCount; }
U64 TL_GetFrameTotal() { return T().frameTotal; }
bool TL_HasContext() { return T().context; }
U32 TL_GetNumFuncs() { return U32(T().funcs.size()); }
U32 TL_GetNumEntryPCs() { return U32(T().entryPCs.size()); }

U32 TL_GetRowCount(U32 row)
{
    if (row == TL_EXTRA_ROW)
        return U32(T().segments.size());
    return row < TL_EXTRA_ROW ? U32(T().rows[row].size()) : 0;
}

const TL_FRAME *TL_GetRowFrame(U32 row, U32 index)
{
    return row < TL_EXTRA_ROW && index < T().rows[row].size() ? &T().rows[row][index] : nullptr;
}

const TL_SEGMENT *TL_GetSegment(U32 index)
{
    return index < T().segments.size() ? &T().segments[index] : nullptr;
}

const TL_FUNC *TL_GetFunc(I32 index)
{
    return index >= 0 && U32(index) < T().funcs.size() ? &T().funcs[size_t(index)] : nullptr;
}
