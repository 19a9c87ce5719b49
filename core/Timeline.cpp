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

// Feed indices are kept in 48 bits in the rows: far more addresses than any
// trace holds (years of feeding at the window's rate), and a frame fits in 16 bytes.
constexpr U64 kMaxFeedIndex = (U64(1) << 48) - 1;

// A slot of the open-frame stack that holds no frame. Its depth is the extra
// row, so that it never passes for a frame of its own depth (slot 0 would,
// when zeroed) and is never stored: the stack before the first function of a
// stream (a halt outside every function) is empty, not a frame of function 0.
constexpr TL_FRAME kNotOpen {TL_EXTRA_ROW, -1, 0, 0};

enum STEP_TYPE { STEP_SAME = 0, STEP_UP = 1, STEP_SWITCH = 2, STEP_ENTRY = 3, STEP_DOWN = 4 };

// A frame as a row stores it: the row gives the depth, the open and close
// index are split into low words and 16-bit high parts. The rows are what
// grows with the trace (one frame per call), so they are kept compact.
class ROW_FRAME {
public:
    ROW_FRAME(I32 func, U64 open, U64 close)
        : m_func(func), m_openHi(U16(open >> 32)), m_closeHi(U16(close >> 32)), m_openLo(U32(open)), m_closeLo(U32(close))
    {
    }
    I32 Func() const { return m_func; }
    U64 Open() const { return U64(m_openHi) << 32 | m_openLo; }
    U64 Close() const { return U64(m_closeHi) << 32 | m_closeLo; }
    void SetClose(U64 close)
    {
        m_closeHi = U16(close >> 32);
        m_closeLo = U32(close);
    }
    TL_FRAME ToFrame(U32 depth) const { return TL_FRAME {depth, m_func, Close(), Open()}; }

private:
    I32 m_func;
    U16 m_openHi, m_closeHi;
    U32 m_openLo, m_closeLo;
};
static_assert(sizeof(ROW_FRAME) == 16);

struct TIMELINE {
    // Function table.
    ELF_FILE *file = nullptr;
    U32 numSyms = 0;
    std::vector<TL_FUNC> funcs;
    std::vector<U32> lookup;   // symbol index -> function index, kNone for none
    // Rows and the extra row.
    std::vector<ROW_FRAME> rows[TL_EXTRA_ROW];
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

// The instruction at an address; all zero when it cannot be decoded.
CORE_INST_INFO Decode(U64 addr)
{
    CORE_INST_INFO info {};
    if (!(Core::IsInitialized() && Core::GetCachedInstr(&info, addr) == 0) && Core::AnalyzeInst(addr, &info) < 0)
        info = CORE_INST_INFO {};
    return info;
}

// A step inside one function changes the depth only when the function calls
// itself (direct recursion): a call whose next address is the function's own
// start is a call in time, and a return that lands back inside the function
// is the return of such a call. A conditional call or return that is not
// taken falls through to the next instruction and stays in the frame; a call
// through a register has no known target, so only where it lands tells. A
// call to some other place in the function (a far branch some compilers
// build from a call instruction) stays in the frame too.
int ClassifyWithinFunction()
{
    TIMELINE &t = T();
    if (t.newestFunc < 0 || t.prevAddr == kNone)
        return STEP_SAME;
    const U64 n = t.newestAddr, p = t.prevAddr;
    // No instruction is shorter than the core's minimum, so a step of at most
    // that many bytes forward is the fall-through of the instruction at N:
    // most steps, and they need no decoding.
    if (p > n && p - n <= Core::StaticCoreInfo().MinInstLen)
        return STEP_SAME;
    const CORE_INST_INFO info = Decode(n);
    if (info.Length <= 0 || p == n + U64(info.Length))
        return STEP_SAME;
    if (info.Flags & CORE_INST_CALL) {
        const bool known = (info.Flags & CORE_INST_TARGET_KNOWN) != 0;
        const bool toStart = p == t.funcs[size_t(t.newestFunc)].start;
        return toStart && (!known || Core::AlignInst(info.Target) == p) ? STEP_UP : STEP_SAME;
    }
    if (info.Flags & CORE_INST_RETURN)
        return IsEntryPC(t.prevAddr, t.prevFunc) ? STEP_SWITCH : STEP_DOWN;
    return STEP_SAME;
}

int Classify()
{
    TIMELINE &t = T();
    if (t.newestFunc == t.prevFunc)
        return ClassifyWithinFunction();
    if (t.prevAddr == kNone && t.prevFunc == -1)
        return STEP_DOWN;
    const U64 n = t.newestAddr, p = t.prevAddr;
    const CORE_INST_INFO info = Decode(n);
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
    t.rows[f.depth].emplace_back(f.func, f.open, f.close);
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
            ROW_FRAME &last = t.rows[d].back();
            if (boundary > last.Open())
                last.SetClose(boundary);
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
        if (t.depth > 0) {
            --t.depth;
            SwitchAfterPop();
        } else {
            // No row above the first: the caller takes the frame's place, as
            // at a switch, instead of closing the stored frame a second time.
            OpenFrame(0, idx);
        }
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
    auto moved = [&](int i) {
        auto &row = t.rows[i];
        return std::find_if(row.begin(), row.end(), [&](const ROW_FRAME &f) { return f.Open() >= bound; });
    };
    auto moveRow = [&](int i) {
        auto &row = t.rows[i];
        const auto cut = moved(i);
        t.rows[i + s].insert(t.rows[i + s].end(), cut, row.end());
        row.erase(cut, row.end());
    };
    // Frames whose row would fall outside rows 0..254 have no place: they are
    // dropped, not left where the moved frames of other rows land on them.
    auto dropRow = [&](int i) { t.rows[i].erase(moved(i), t.rows[i].end()); };
    if (s > 0) {
        for (int i = int(last); i > kMaxDepth - s && i >= int(first); --i)
            dropRow(i);
        for (int i = std::min(kMaxDepth - s, int(last)); i >= int(first); --i)
            moveRow(i);
    } else if (s < 0) {
        for (int i = int(first); i < -s && i <= int(last); ++i)
            dropRow(i);
        for (int i = std::max(int(first), -s); i <= int(last) && i < 255; ++i)
            moveRow(i);
    }
}

// The descent indices move with the segment's frames: a next chunk
// continues the segment at the shifted depths.
void ShiftDescents(int s)
{
    U64 *d = T().descent;
    constexpr int n = kMaxDepth + 1;
    if (s > 0 && s < n) {
        std::copy_backward(d, d + n - s, d + n);
        std::fill(d, d + s, 0);
    } else if (s < 0 && -s < n) {
        std::copy(d - s, d + n, d);
        std::fill(d + n + s, d + n, 0);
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
            ShiftDescents(s);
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
    std::fill(std::begin(t.open), std::end(t.open), kNotOpen);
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
    std::fill(std::begin(t.open), std::end(t.open), kNotOpen);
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
        if (top.empty() || top.back().Close() < t.counter) {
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
    if (count == 0 || !addrs || t.counter + count > kMaxFeedIndex)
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
        std::vector<ROW_FRAME>().swap(r);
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
    std::fill(std::begin(t.open), std::end(t.open), kNotOpen);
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
    const ROW_FRAME &f = t.rows[row][index];
    out->depth = I32(row) - I32(t.firstRow);
    out->func = f.Func();
    out->start = f.Close() < t.newestCount ? t.newestCount - f.Close() : 0;
    out->end = f.Open() < t.newestCount ? t.newestCount - f.Open() : 0;
    return 0;
}

int TL_FindFrameIdx(U32 row, U64 feedIndex)
{
    if (row >= TL_EXTRA_ROW || T().rows[row].empty())
        return -1;
    const auto &r = T().rows[row];
    const auto it = std::upper_bound(r.begin(), r.end(), feedIndex, [](U64 v, const ROW_FRAME &f) { return v < f.Open(); });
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
    const auto meets = [&](int k) { return r[size_t(k)].Open() < upper && r[size_t(k)].Close() >= lower; };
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
        if (i < 0 || t.rows[row][size_t(i)].Close() < feedIndex)
            break;
        frames[row] = t.rows[row][size_t(i)].ToFrame(row);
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
        total += t.rows[row][size_t(k)].Close() - t.rows[row][size_t(k)].Open();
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

int TL_GetRowFrame(U32 row, U32 index, TL_FRAME *out)
{
    if (row >= TL_EXTRA_ROW || index >= T().rows[row].size() || !out)
        return -1;
    *out = T().rows[row][index].ToFrame(row);
    return 0;
}

const TL_SEGMENT *TL_GetSegment(U32 index)
{
    return index < T().segments.size() ? &T().segments[index] : nullptr;
}

const TL_FUNC *TL_GetFunc(I32 index)
{
    return index >= 0 && U32(index) < T().funcs.size() ? &T().funcs[size_t(index)] : nullptr;
}
