// An AVL tree of closed 64-bit intervals, augmented with the largest end below each node, for stabbing queries.
#pragma once

#include "foundation/Types.h"

#include <memory>
#include <vector>

struct ITREE_ITEM {
    I64 start;
    I64 end;
    U64 value;
};

// A growable array of items (the results of a query, the further intervals of one start).
struct ITREE_ITEM_ARRAY {
    std::vector<ITREE_ITEM> items;
    size_t Count() const { return items.size(); }
};

// Balance: height of the right subtree minus that of the left (-1, 0, +1).
// maxEnd: the largest end of the node's own interval, its list and both
// subtrees. own: the interval of this start with the largest end; list: the
// others of the same start, by end from largest to smallest.
struct ITREE_NODE {
    int balance = 0;
    I64 maxEnd = 0;
    ITREE_ITEM own {};
    std::unique_ptr<ITREE_ITEM_ARRAY> list;
    ITREE_NODE *left = nullptr;
    ITREE_NODE *right = nullptr;
};

// The tree: number of intervals inserted and the root (null when empty).
// Thread: the owner's (the code profile uses it from the GUI thread only).
struct ITREE {
    U64 count = 0;
    ITREE_NODE *root = nullptr;
};

// Inserts [start, end] with value 1: 0, -1 for a null tree.
int ITREE_Insert(ITREE *tree, I64 start, I64 end);
// Appends the intervals that meet [low, high], in ascending start order. 0.
int ITREE_Find(const ITREE_NODE *node, I64 low, I64 high, ITREE_ITEM_ARRAY *out);
// Frees a subtree with its lists: 0, -1 for null.
int ITREE_Free(ITREE_NODE *node);
// Inserts a copy of the item at the index (an index at or past the count appends). 0.
int ITREE_ArrayInsert(ITREE_ITEM_ARRAY *array, const ITREE_ITEM &item, size_t index);
