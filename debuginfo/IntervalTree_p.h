// Centred interval tree over address intervals: the function and file trees of the program database.
#pragma once

#include "foundation/Types.h"

#include <memory>
#include <vector>

// One interval: [start, end], end inclusive, and what it stands for.
struct INTERVAL {
    U64 start;
    U64 end;
    U64 value;      // a symbol handle, or a file index in the low 32 bits
    int kind = 0;   // the symbol's kind (DWARF tag or ELF type) for function intervals
};

// A node of a centred interval tree; a tree is its root node. A node's own
// intervals contain its centre, the left subtree's end below it and the right
// subtree's start above it. Thread: built and queried under the program
// database's lock. Owner: the program database.
class CIntervalTree {
public:
    // Builds from the intervals (the tree takes them: a caller that keeps
    // none moves them in): recursion depth, minimum bucket (a node with fewer
    // intervals stays a leaf), maximum bucket.
    void Build(std::vector<INTERVAL> intervals, int depth, int minBucket, int maxBucket);
    // Appends every interval with end >= start and start <= stop: a node's
    // own matches first, then the left subtree's, then the right subtree's, so
    // an interval that contains another comes before it.
    void Query(U64 start, U64 stop, std::vector<INTERVAL> &out) const;
    void Clear();
    bool IsEmpty() const { return m_intervals.empty() && !m_left && !m_right; }

private:
    // Builds from the range, sorted by start, parting it through the scratch
    // buffer (room for the range at least).
    void BuildSorted(INTERVAL *begin, INTERVAL *end, INTERVAL *scratch, int depth, int minBucket, int maxBucket);

    std::vector<INTERVAL> m_intervals;
    std::unique_ptr<CIntervalTree> m_left;
    std::unique_ptr<CIntervalTree> m_right;
    U64 m_centre = 0;
};
