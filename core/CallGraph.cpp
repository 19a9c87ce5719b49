// Static call graph: nodes from the function symbols, calls from relocations or from the code, stack usage and paths.
#include "core/CallGraph.h"

#include "core/Core.h"
#include "core/CoreState_p.h"
#include "debuginfo/Elf.h"

#include <algorithm>

namespace {

constexpr U32 kNoNode = 0xFFFFFFFFu;
constexpr U32 kMaxFuncSize = 1000000;
constexpr U64 kMaxVisits = 1000000;
constexpr U64 kMaxPathSteps = 10000000;
constexpr U32 kShtRela = 4;
constexpr U32 kShtRel = 9;
constexpr int kSttSection = 3;

struct GRAPH {
    std::vector<CG_NODE> nodes;
    // Symbol index -> node. Symbols that are no function map to no node, so
    // that a call to one is reported as unknown, never as a call of node 0.
    std::vector<U32> lookup;
    U32 edges = 0;
    U32 roots = 0;
    CG_CALLBACKS cb {};
    ELF_FILE *file = nullptr;
    I64 lastRoot = -1;
    std::vector<U8> onPath;
};

// The installed graph: the one the window shows and the queries read. Thread: GUI.
GRAPH &G()
{
    static GRAPH g;
    return g;
}

U32 NodeOf(const GRAPH &g, U32 sym)
{
    return sym < g.lookup.size() ? g.lookup[sym] : kNoNode;
}

U32 NodeOf(U32 sym)
{
    return NodeOf(G(), sym);
}

int AddEdge(GRAPH &g, U32 callerSym, U32 calleeSym, U32 site)
{
    const U32 n = NodeOf(g, callerSym);
    if (n >= g.nodes.size())
        return -1;
    g.nodes[n].callees.push_back(calleeSym);
    g.nodes[n].sites.push_back(site);
    ++g.edges;
    return 0;
}

// Nodes [first, last).
void InitNodes(GRAPH &g, U32 first, U32 last)
{
    const U32 align = Core::InstAlign();
    for (U32 i = first; i < last; ++i) {
        CG_NODE &n = g.nodes[i];
        const int sym = ELF_GetFuncSymIdx(g.file, int(i));
        if (sym < 0)
            continue;
        n.symIdx = U32(sym);
        if (U32(sym) < g.lookup.size())
            g.lookup[size_t(sym)] = i;
        const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(g.file, sym);
        const U32 lo = ELF_RelocateAddr(ELF_GetSymAddrRangeLo(h, 0), 1, 0);
        const U32 hi = ELF_RelocateAddr(ELF_GetSymAddrRangeHi(h, 0), 0, 1);
        n.localStack = ELF_GetStackUsage(lo);
        n.start = lo - lo % align;
        n.end = hi - hi % align;
        if (n.end <= n.start || n.end - n.start > kMaxFuncSize)
            n.start = n.end = 0;
        else if (n.start == 0)
            n.end = 0;
    }
}

// A relocation against a section symbol names its target by address: the function that starts there.
U32 CalleeOf(const GRAPH &g, const ELF_RELOC_ENTRY &r)
{
    if (NodeOf(g, r.symIdx) != kNoNode)
        return r.symIdx;
    const ELF_SYM_HANDLE h = ELF_GetSymHandleByIdx(g.file, int(r.symIdx));
    if (h && ELF_GetSymType(h) == kSttSection) {
        const int f = ELF_FindFuncSymIdx(g.file, ELF_GetSymValue(h) + U32(r.addend), true);
        if (f >= 0)
            return U32(f);
    }
    return r.symIdx;
}

// The relocation sections of the file and their entry counts.
std::vector<std::pair<int, U32>> RelocSections(const GRAPH &g)
{
    std::vector<std::pair<int, U32>> sections;
    if (!g.cb.isCallReloc)
        return sections;
    for (int s = 0; s < ELF_GetNumSections(g.file); ++s) {
        const U32 type = ELF_GetSectionType(g.file, s);
        if (type == kShtRel || type == kShtRela)
            sections.emplace_back(s, ELF_GetSectionEntryCount(s));
    }
    return sections;
}

// Entries [first, last) of one relocation section.
void CollectFromRelocations(GRAPH &g, int s, U32 first, U32 last)
{
    for (U32 e = first; e < last; ++e) {
        ELF_RELOC_ENTRY r {};
        if (ELF_GetRelocEntry(g.file, s, e, &r) != 0 || !g.cb.isCallReloc(r.type))
            continue;
        const int caller = ELF_FindFuncSymIdx(g.file, r.offset, false);
        if (caller >= 0 && U32(caller) < g.lookup.size() && r.symIdx < g.lookup.size())
            (void)AddEdge(g, U32(caller), CalleeOf(g, r), r.offset);
    }
}

// Scans the code of every function. relocated: the relocations gave the
// direct calls; only what has no relocation is added, calls through a
// pointer and calls of the function's own start (the assembler resolves a
// direct recursion itself).
// Nodes [first, last).
void CollectFromCode(GRAPH &g, bool relocated, U32 first, U32 last)
{
    const U32 align = Core::InstAlign();
    for (U32 i = first; i < last; ++i) {
        // Edges go into g.nodes meanwhile: the node's own fields are copied.
        const U32 symIdx = g.nodes[i].symIdx, start = g.nodes[i].start, end = g.nodes[i].end;
        for (U64 a = start; a < end; a += align) {
            U64 target = 0;
            if (!g.cb.branchTarget || g.cb.branchTarget(a, &target) != 0) {
                if ((!g.cb.isCode || g.cb.isCode(a)) && g.cb.isCall && g.cb.isCall(a))
                    (void)AddEdge(g, symIdx, CG_FUNC_POINTER, U32(a));
                continue;
            }
            target -= target % align;
            const U32 link = ELF_UnrelocateAddr(U32(target), 1, 0);
            const int f = ELF_FindFuncSymIdx(g.file, link, false);
            // A call of its own start is a recursion, reported as such; other branches inside the function are not calls.
            if (f >= 0 && U32(f) == symIdx && target == start && g.cb.isCall && g.cb.isCall(a)) {
                (void)AddEdge(g, symIdx, symIdx, U32(a));
                continue;
            }
            if (relocated || f < 0 || U32(f) == symIdx)
                continue;
            const U32 fstart = ELF_RelocateAddr(ELF_GetSymValue(ELF_GetSymHandleByIdx(g.file, f)), 1, 0);
            // Only a branch to a function's first instruction is a call of it.
            if (target == fstart - fstart % align)
                (void)AddEdge(g, symIdx, U32(f), U32(a));
        }
    }
}

void MarkRoots(GRAPH &g)
{
    std::vector<U8> called(g.lookup.size(), 0);
    for (const CG_NODE &n : g.nodes)
        for (U32 c : n.callees)
            if (c < called.size())
                called[c] = 1;
    g.roots = 0;
    for (CG_NODE &n : g.nodes) {
        n.root = n.symIdx < called.size() && called[n.symIdx] ? 0 : 1;
        g.roots += n.root;
    }
}

// Worst-case stack of the tree below node n at depth d; M and F are the caller's depth and flag cells.
I32 Visit(U32 n, U32 d, U64 *steps, U32 *M, U32 *F)
{
    GRAPH &g = G();
    *M = std::max(*M, d);
    if (++*steps > kMaxVisits)
        return 0;
    if (n >= g.nodes.size()) {
        *F |= CG_FLAG_UNKNOWN_CALLEE;
        return 0;
    }
    if (d > CG_MAX_DEPTH) {
        *F |= CG_FLAG_DEPTH_LIMIT;
        return 0;
    }
    if (g.onPath[n]) {
        *F |= CG_FLAG_RECURSION;
        return 0;
    }
    CG_NODE &node = g.nodes[n];
    if (node.localStack < 0)
        *F |= CG_FLAG_UNKNOWN_STACK;
    const I32 own = std::max(node.localStack, 0);
    if (node.callees.empty()) {
        node.totalStack = node.localStack;
        node.flags = *F;
        node.maxDepth = 0;
        return own;
    }
    g.onPath[n] = 1;
    U32 flags = node.localStack < 0 ? U32(CG_FLAG_UNKNOWN_STACK) : 0u;
    U32 depth = 0;
    I32 largest = 0;
    for (U32 c : std::vector<U32>(node.callees))
        largest = std::max(largest, Visit(NodeOf(c), d + 1, steps, &depth, &flags));
    node.flags = flags;
    node.totalStack = own + largest;
    node.maxDepth = U8(std::min<U32>(depth - d, 255));
    *M = std::max(*M, depth);
    *F |= flags;
    g.onPath[n] = 0;
    return own + largest;
}

// The callee of largest total stack not among path[0..len); -1 when none qualifies.
I64 LargestCallee(U32 n, const U32 *path, int len)
{
    GRAPH &g = G();
    I64 best = -1;
    I64 bestValue = 0;
    for (U32 c : g.nodes[n].callees) {
        if (c == CG_FUNC_POINTER)
            continue;
        const U32 cn = NodeOf(c);
        if (std::find(path, path + len, cn) != path + len)
            continue;
        const I64 value = cn < g.nodes.size() ? g.nodes[cn].totalStack : -1;
        if (best < 0 || value > bestValue) {
            best = cn;
            bestValue = value;
        }
    }
    return best;
}

} // namespace

namespace {
int CoreBranchTarget(U64 addr, U64 *target)
{
    CORE_INST_INFO info {};
    if (Core::GetCachedInstr(&info, addr) != 0 && Core::AnalyzeInst(addr, &info) < 0)
        return -1;
    const U64 want = CORE_INST_BRANCH | CORE_INST_TARGET_KNOWN;
    if ((info.Flags & want) != want)
        return -1;
    *target = info.Target;
    return 0;
}
bool CoreIsCode(U64 addr) { return Core::IsCode(addr); }
bool CoreIsCall(U64 addr)
{
    CORE_INST_INFO info {};
    if (Core::GetCachedInstr(&info, addr) != 0 && Core::AnalyzeInst(addr, &info) < 0)
        return false;
    return (info.Flags & CORE_INST_CALL) != 0;
}
bool CoreIsCallReloc(U32 type)
{
    const auto fn = Core::PluginApi().pfIsCallReloc;
    return !fn || fn(type, 0) != 0;
}
} // namespace

CG_CALLBACKS CG_CoreCallbacks()
{
    return CG_CALLBACKS {CoreBranchTarget, CoreIsCode, CoreIsCall, CoreIsCallReloc};
}

int CG_Free()
{
    G() = GRAPH {};
    return 0;
}

struct CG_GRAPH {
    GRAPH g;
};

namespace {

// Work per locked step: short enough that the GUI thread's own queries of
// the program database wait a few milliseconds at most.
constexpr U32 kNodesPerStep = 2048;
constexpr U32 kScanNodesPerStep = 256;
constexpr U32 kRelocsPerStep = 8192;

// Runs one step through the caller's runner with the device mutex held:
// the callbacks decode with the core support plugin, which is loaded and
// unloaded under it. Lock order: device mutex before the database mutex,
// which the runner takes.
bool RunStep(const CG_BUILD_STEPS *steps, const std::function<void()> &step)
{
    if (!steps || !steps->run) {
        step();
        return true;
    }
    Core::CDeviceLock lock;
    return steps->run(step);
}

// Progress in the two phases, each counted as half of the work.
void Report(const CG_BUILD_STEPS *steps, int phase, U64 done, U64 total)
{
    if (steps && steps->progress && total > 0)
        steps->progress(int((phase * 500 + done * 500 / total) / 10));
}

} // namespace

std::shared_ptr<CG_GRAPH> CG_BuildGraph(ELF_FILE *file, const CG_CALLBACKS *callbacks, const CG_BUILD_STEPS *steps)
{
    if (!file)
        return nullptr;
    auto graph = std::make_shared<CG_GRAPH>();
    GRAPH &g = graph->g;
    if (callbacks)
        g.cb = *callbacks;
    g.file = file;
    if (!RunStep(steps, [&] {
            g.nodes.resize(ELF_GetNumFuncSyms(file));
            g.lookup.assign(ELF_GetNumSyms(file), kNoNode);
        }))
        return nullptr;
    const U32 count = U32(g.nodes.size());
    for (U32 first = 0; first < count; first += kNodesPerStep) {
        const U32 last = std::min(count, first + kNodesPerStep);
        if (!RunStep(steps, [&] {
                // Another thread may have asked about another file meanwhile.
                ELF_SetStackUsageFile(file);
                InitNodes(g, first, last);
            }))
            return nullptr;
        Report(steps, 0, last, count);
    }
    std::vector<std::pair<int, U32>> sections;
    if (!RunStep(steps, [&] { sections = RelocSections(g); }))
        return nullptr;
    for (const auto &[section, entries] : sections)
        for (U32 first = 0; first < entries; first += kRelocsPerStep)
            if (!RunStep(steps, [&, section = section, entries = entries] {
                    CollectFromRelocations(g, section, first, std::min(entries, first + kRelocsPerStep));
                }))
                return nullptr;
    const bool relocated = g.edges != 0;
    for (U32 first = 0; first < count; first += kScanNodesPerStep) {
        const U32 last = std::min(count, first + kScanNodesPerStep);
        if (!RunStep(steps, [&] { CollectFromCode(g, relocated, first, last); }))
            return nullptr;
        Report(steps, 1, last, count);
    }
    MarkRoots(g);
    return graph;
}

void CG_InstallGraph(const CG_GRAPH &graph)
{
    G() = graph.g;
}

void CG_InstallGraph(CG_GRAPH &&graph)
{
    G() = std::move(graph.g);
}

std::shared_ptr<CG_GRAPH> CG_CopyGraph(const CG_GRAPH &graph)
{
    return std::make_shared<CG_GRAPH>(graph);
}

int CG_Build(ELF_FILE *file, const CG_CALLBACKS *callbacks)
{
    (void)CG_Free();
    if (!file)
        return -1;
    ELF_SetStackUsageFile(file);
    const std::shared_ptr<CG_GRAPH> graph = CG_BuildGraph(file, callbacks, nullptr);
    if (graph)
        G() = std::move(graph->g);
    return 0;
}

int CG_AddEdge(U32 callerSym, U32 calleeSym, U32 site)
{
    return AddEdge(G(), callerSym, calleeSym, site);
}

int CG_ComputeStackUsage(U32 node)
{
    GRAPH &g = G();
    if (I64(node) == g.lastRoot)
        return -1;
    if (g.nodes.empty())
        return 0;
    if (node >= g.nodes.size())
        return -1;
    g.lastRoot = node;
    g.onPath.assign(g.nodes.size(), 0);
    CG_NODE &root = g.nodes[node];
    root.flags = 0;
    root.maxDepth = 0;
    U32 depth = 0, flags = 0;
    root.totalStack = Visit(node, 0, &root.steps, &depth, &flags);
    // A leaf keeps its own (possibly unknown) figure; the visit stored it.
    if (root.callees.empty())
        root.totalStack = root.localStack;
    root.flags |= flags;
    root.maxDepth = U8(std::min<U32>(std::max<U32>(root.maxDepth, depth), 255));
    return 0;
}

int CG_GetMaxStackPath(U32 node, U32 *path)
{
    GRAPH &g = G();
    if (node >= g.nodes.size() || !path)
        return -1;
    path[0] = node;
    const int limit = std::min<int>(g.nodes[node].maxDepth + 1, int(CG_MAX_PATH));
    int len = 1;
    U64 steps = 0;
    while (len < limit && steps++ < kMaxPathSteps) {
        const U32 last = path[len - 1];
        if (last >= g.nodes.size())
            break;
        const I64 next = LargestCallee(last, path, len);
        if (next < 0 || U64(next) >= g.nodes.size())
            break;
        path[len++] = U32(next);
    }
    return len;
}

int CG_FindCallPath(U32 from, U32 to, U32 depth, U32 *steps, U32 maxLen, U32 *path)
{
    if (!steps || !path || maxLen == 0)
        return 0;
    GRAPH &g = G();
    // No visited set: only direct self-calls are skipped, and the step limit ends searches in cycles.
    if (from >= g.nodes.size() || depth + 1 >= maxLen || *steps > kMaxPathSteps)
        return 0;
    if (from == to) {
        path[depth] = from;
        return int(depth) + 1;
    }
    for (U32 c : g.nodes[from].callees) {
        const U32 cn = NodeOf(c);
        if (cn == from)
            continue;
        ++*steps;
        const int len = CG_FindCallPath(cn, to, depth + 1, steps, maxLen, path);
        if (len > 0) {
            path[depth] = from;
            return len;
        }
    }
    return 0;
}

U32 CG_GetNodeCount() { return U32(G().nodes.size()); }
const CG_NODE *CG_GetNode(U32 index) { return index < G().nodes.size() ? &G().nodes[index] : nullptr; }
I32 CG_GetNodeOfSym(U32 symIdx) { const U32 n = NodeOf(symIdx); return n == kNoNode ? -1 : I32(n); }
I32 CG_GetTotalStack(U32 index) { return index < G().nodes.size() ? G().nodes[index].totalStack : -1; }
U32 CG_GetEdgeCount() { return G().edges; }
U32 CG_GetRootCount() { return G().roots; }
