// The interval tree of the code profile's cached ranges: insertion with AVL rebalancing, stabbing queries.
#include "core/IntervalTree.h"

#include <algorithm>

namespace {

// An absent child's contribution when a maximum end is recomputed.
constexpr I64 kNoEnd = -0x7FFFFFFFFFFFFFFFll;

// Null is allowed and yields kNoEnd, so UpdateMaxEnd needs no test of its own for a missing child.
I64 MaxEndOf(const ITREE_NODE *n) { return n ? n->maxEnd : kNoEnd; }

// Reads only the node's own items and the stored maxEnd of its direct children, so both children
// must be up to date first. Own end 20, a list end of 15 and children at 40 and 30 give 40.
void UpdateMaxEnd(ITREE_NODE *n)
{
    I64 m = n->own.end;
    if (n->list)
        for (const ITREE_ITEM &it : n->list->items)
            m = std::max(m, it.end);
    n->maxEnd = std::max({MaxEndOf(n->left), m, MaxEndOf(n->right)});
}

// Lifts the left child, which must exist, and returns it as the new top. The caller has to store
// that pointer and set the balances, which stay untouched here.
ITREE_NODE *RotateRight(ITREE_NODE *n)
{
    ITREE_NODE *top = n->left;
    n->left = top->right;
    top->right = n;
    // The old top is now the child, so its maxEnd has to be renewed before the new top reads it.
    UpdateMaxEnd(n);
    UpdateMaxEnd(top);
    return top;
}

// Mirror image of RotateRight: it needs a right child and leaves the same duties to the caller.
ITREE_NODE *RotateLeft(ITREE_NODE *n)
{
    ITREE_NODE *top = n->right;
    n->right = top->left;
    top->left = n;
    UpdateMaxEnd(n);
    UpdateMaxEnd(top);
    return top;
}

void AddToNode(ITREE_NODE *n, const ITREE_ITEM &item)
{
    if (!n->list)
        n->list = std::make_unique<ITREE_ITEM_ARRAY>();
    auto &items = n->list->items;
    // The largest end must stay in own, because ITREE_Find skips the list when own misses the
    // query. With own end 20 and list ends 15 and 10, an item ending at 30 becomes own and the
    // list reads 20, 15, 10.
    if (item.end > n->own.end) {
        items.insert(items.begin(), n->own);
        n->own = item;
    } else {
        const auto pos = std::find_if(items.begin(), items.end(), [&](const ITREE_ITEM &i) { return i.end <= item.end; });
        items.insert(pos, item);
    }
    UpdateMaxEnd(n);
}

// Inserts below *place; *grew tells the caller that the subtree's height grew.
void Insert(ITREE_NODE **place, const ITREE_ITEM &item, bool *grew)
{
    ITREE_NODE *n = *place;
    if (!n) {
        n = new ITREE_NODE;
        n->own = item;
        n->maxEnd = item.end;
        *place = n;
        *grew = true;
        return;
    }
    if (item.start == n->own.start) {
        AddToNode(n, item);
        *grew = false;
        return;
    }
    if (item.start < n->own.start) {
        Insert(&n->left, item, grew);
        if (*grew) {
            // The right side was one level taller, so the growth on the left evens it out and the
            // ancestors see no change.
            if (n->balance == 1) {
                n->balance = 0;
                *grew = false;
            } else if (n->balance == 0) {
                n->balance = -1;
            } else {
                ITREE_NODE *l = n->left;
                if (l->balance == -1) {
                    n = RotateRight(n);
                    n->balance = 0;
                    n->right->balance = 0;
                } else {
                    // Read before the rotations move the grandchild to the top. With b = 1 its
                    // shorter left half goes to the left node, which gets -1; with b = -1 its
                    // shorter right half goes to the right node, which gets +1.
                    const int b = l->right->balance;
                    n->left = RotateLeft(l);
                    n = RotateRight(n);
                    n->balance = 0;
                    n->left->balance = b == 1 ? -1 : 0;
                    n->right->balance = b == -1 ? 1 : 0;
                }
                *grew = false;
            }
        }
    } else {
        Insert(&n->right, item, grew);
        if (*grew) {
            if (n->balance == -1) {
                n->balance = 0;
                *grew = false;
            } else if (n->balance == 0) {
                n->balance = 1;
            } else {
                ITREE_NODE *r = n->right;
                if (r->balance == 1) {
                    n = RotateLeft(n);
                    n->balance = 0;
                    n->left->balance = 0;
                } else {
                    const int b = r->left->balance;
                    n->right = RotateRight(r);
                    n = RotateLeft(n);
                    n->balance = 0;
                    n->left->balance = b == 1 ? -1 : 0;
                    n->right->balance = b == -1 ? 1 : 0;
                }
                *grew = false;
            }
        }
    }
    // Needed on each level of the way back even when no height changed, since the new end can
    // raise the maximum of the ancestors.
    UpdateMaxEnd(n);
    *place = n;
}

} // namespace

int ITREE_Insert(ITREE *tree, I64 start, I64 end)
{
    if (!tree)
        return -1;
    bool grew = false;
    Insert(&tree->root, ITREE_ITEM {start, end, 1}, &grew);
    ++tree->count;
    return 0;
}

int ITREE_Find(const ITREE_NODE *node, I64 low, I64 high, ITREE_ITEM_ARRAY *out)
{
    // Iterative in-order walk: a degenerate input cannot exhaust the stack.
    std::vector<const ITREE_NODE *> stack;
    const ITREE_NODE *n = node;
    while (n || !stack.empty()) {
        while (n) {
            stack.push_back(n);
            n = n->left && low < n->left->maxEnd ? n->left : nullptr;
        }
        n = stack.back();
        stack.pop_back();
        // Touching bounds count: [10, 20] meets the query [5, 10]. If own misses, its list misses
        // too, having the same start and no larger end.
        if (n->own.end >= low && n->own.start <= high) {
            out->items.push_back(n->own);
            if (n->list)
                for (const ITREE_ITEM &it : n->list->items) {
                    // The ends descend, so the first one below low ends the scan.
                    if (it.end < low || it.start > high)
                        break;
                    out->items.push_back(it);
                }
        }
        // Starts on the right are greater than this one: with own.start and high both 100, they
        // begin at 101 or later.
        n = n->right && n->own.start < high ? n->right : nullptr;
    }
    return 0;
}

int ITREE_Free(ITREE_NODE *node)
{
    if (!node)
        return -1;
    // Children are pushed before their parent is deleted, as its links go with it. The pointer
    // came by value, so the caller must drop its own copy.
    std::vector<ITREE_NODE *> stack {node};
    while (!stack.empty()) {
        ITREE_NODE *n = stack.back();
        stack.pop_back();
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
        delete n;
    }
    return 0;
}

int ITREE_ArrayInsert(ITREE_ITEM_ARRAY *array, const ITREE_ITEM &item, size_t index)
{
    if (index >= array->items.size())
        array->items.push_back(item);
    else
        array->items.insert(array->items.begin() + std::ptrdiff_t(index), item);
    return 0;
}
