// The code profile's module state shared by its topic files.
#pragma once

#include "core/CodeProfile.h"
#include "core/IntervalTree.h"
#include "platform/coreplugins/CorePluginApi.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CodeProfile {

// One counter per halfword; one page per megabyte of the address space,
// allocated zeroed on the first write; a missing page reads as 0.
constexpr U32 PAGE_SHIFT = 20;
constexpr U32 PAGE_SLOTS = 0x1000;
constexpr U32 PAGE_COUNTERS = 0x80000;
constexpr U32 PAGE_INDEX_MASK = PAGE_COUNTERS - 1;

struct PAGE_TABLE {
    std::unique_ptr<U64[]> pages[PAGE_SLOTS];
    U64 Get(U32 addr) const;   // never allocates; 0 for 0xFFFFFFFF
    U64 *Cell(U32 addr);       // allocates the page when missing
    void Clear();
};

// Result caches, each keyed by the exact range.
enum CACHE_KIND { CACHE_EXEC = 0, CACHE_NOT_TAKEN, CACHE_COVERED_INSTS, CACHE_COVERED_LINES, CACHE_RANGE_COVERAGE, CACHE_KINDS };

inline U64 RangeKey(U32 start, U32 end) { return (U64(start) << 32) | end; }

struct PROFILE_STATE {
    PAGE_TABLE exec, notTaken;
    U64 secondValue = 0;   // handed in with the statistics, never read
    std::array<std::unordered_map<U64, U64>, CACHE_KINDS> caches;
    std::unordered_set<U64> registered;   // ranges in the tree
    ITREE tree;
    ITREE_ITEM_ARRAY scratch;             // results of one invalidation query
    CORE_INST_INFO scratchInfo {};        // overwritten by every IsConditional
    U32 goodColor = 0xFFB4F0B4u;
    U32 badColor = 0xFFF0B4B4u;
    // Per halfword, one bit: the address was already queued for invalidation
    // by the current trace list (pages as the counters', cleared after use).
    std::unique_ptr<U64[]> dirty[PAGE_SLOTS];
    std::vector<U32> changed;
    bool MarkChanged(U32 addr);   // true the first time
    void ClearChanged(U32 addr);

    ~PROFILE_STATE() { (void)ITREE_Free(tree.root); }
};

PROFILE_STATE &State();
void LogSizeExceeded();

} // namespace CodeProfile
