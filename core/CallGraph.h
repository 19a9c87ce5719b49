// Static call graph of the loaded program with worst-case stack usage, maximum-stack paths and call paths.
#pragma once

#include "foundation/Types.h"

#include <functional>
#include <memory>
#include <vector>

struct ELF_FILE;
struct CG_GRAPH;

// Bits of CG_NODE::flags, collected by the stack computation.
enum CG_FLAGS : U32 {
    CG_FLAG_RECURSION = 1,       // a function already on the call path is called again
    CG_FLAG_UNKNOWN_CALLEE = 2,  // a call through a pointer, or to a symbol that is no function
    CG_FLAG_UNKNOWN_STACK = 4,   // a function's own stack usage is unknown
    CG_FLAG_DEPTH_LIMIT = 8,     // calls deeper than CG_MAX_DEPTH were not followed
};
constexpr U32 CG_FUNC_POINTER = 0xFFFFFFFFu;   // callee of a call through a pointer
constexpr U32 CG_MAX_DEPTH = 16;
constexpr U32 CG_MAX_PATH = 32;

// One function symbol and the calls it makes.
struct CG_NODE {
    U8 root = 0;             // no node calls it
    U32 symIdx = 0;
    U32 start = 0, end = 0;  // aligned; both 0 when the range is unusable
    I32 localStack = -1;     // own stack bytes; negative when unknown
    I32 totalStack = 0;      // worst case of the tree below (after CG_ComputeStackUsage)
    U64 steps = 0;
    U8 maxDepth = 0;
    U32 flags = 0;
    std::vector<U32> callees;   // symbol indices, CG_FUNC_POINTER for a call through a pointer
    std::vector<U32> sites;     // address of each call
};

// Decoding supplied by the caller; any may be null.
struct CG_CALLBACKS {
    int (*branchTarget)(U64 addr, U64 *target);   // 0 with the target of a branch with a known target
    bool (*isCode)(U64 addr);
    bool (*isCall)(U64 addr);
    bool (*isCallReloc)(U32 relocType);
};

// The core layer's decoding and the plugin's call-relocation test.
CG_CALLBACKS CG_CoreCallbacks();

// Frees the previous graph and builds one from the file's call relocations,
// or, when they give no call, by scanning each function's code; a direct
// recursion is taken from the code either way. -1 for a
// null file (after freeing), else 0. Thread: GUI.
int CG_Build(ELF_FILE *file, const CG_CALLBACKS *callbacks);

// How a build on another thread runs its steps. run: runs one short step
// (with the program database locked) and answers true, or answers false
// without running it to stop the build (the program went meanwhile); the
// device mutex is held around each call, so the core support plugin stays
// loaded. progress: percent done, after a step.
struct CG_BUILD_STEPS {
    std::function<bool(const std::function<void()> &step)> run;
    std::function<void(int percent)> progress;
};
// Builds the graph that CG_Build would, apart from the installed one, in
// short steps; null for a null file or a build stopped by its runner. Null
// steps: one go on the calling thread, no locks taken. Thread: any.
std::shared_ptr<CG_GRAPH> CG_BuildGraph(ELF_FILE *file, const CG_CALLBACKS *callbacks, const CG_BUILD_STEPS *steps);
// Makes a copy of a built graph the one the queries below answer from, as
// freshly built (no stack usage computed). Thread: GUI.
void CG_InstallGraph(const CG_GRAPH &graph);
// The same with a copy made ahead, on any thread, by CG_CopyGraph: the
// installed graph takes its content, so the GUI thread copies nothing.
void CG_InstallGraph(CG_GRAPH &&graph);
std::shared_ptr<CG_GRAPH> CG_CopyGraph(const CG_GRAPH &graph);
int CG_Free();
// -1 when the node was the last one computed (nothing done), else 0.
int CG_ComputeStackUsage(U32 node);
// The path of largest stack usage from the node (at most CG_MAX_PATH entries); its length, -1 for a bad node.
int CG_GetMaxStackPath(U32 node, U32 *path);
// Depth-first path from one node to another; its length, 0 when none.
int CG_FindCallPath(U32 from, U32 to, U32 depth, U32 *steps, U32 maxLen, U32 *path);
// Appends a call; -1 when the caller has no node.
int CG_AddEdge(U32 callerSym, U32 calleeSym, U32 site);

U32 CG_GetNodeCount();
const CG_NODE *CG_GetNode(U32 index);   // null out of range
I32 CG_GetNodeOfSym(U32 symIdx);        // -1 none
I32 CG_GetTotalStack(U32 index);        // -1 out of range
U32 CG_GetEdgeCount();
U32 CG_GetRootCount();
