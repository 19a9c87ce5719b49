// CProfileNode: one node of the code profile tree with its raw and filtered counters and the filter rules.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

enum CP_NODE_TYPES : I32 {
    CP_NODE_NONE = 0,
    CP_NODE_FUNC = 1,
    CP_NODE_INLINED_FUNC = 2,
    CP_NODE_FILE = 3,
    CP_NODE_LINE = 4,
    CP_NODE_INST = 5,
    CP_NODE_UNACCOUNTED = 6,
    CP_NODE_NO_SOURCE_FUNCS = 7,
    CP_NODE_NO_FUNC = 8,
    CP_NODE_NO_SOURCE_CODE = 9,
    CP_NODE_ROOT = 10,
};

struct CP_COUNTS {
    U32 InstCount = 0;
    U32 LineCount = 0;
    U64 FetchCount = 0;
    U64 ExecCount = 0;   // fetches whose instruction was executed (condition passed)
    U64 CoveredInstCount = 0;
    U64 CoveredLineCount = 0;
    U64 RunCount = 0;
    float Load = 0;
    float SrcCoverage = 0;
    float InstCoverage = 0;
};

struct CP_FILTER {
    QString Pattern;
    I64 Addr = -1;   // resolved from the pattern; -1 when it names no address
    bool Include = false;
};

struct CP_FILTERS {
    QList<CP_FILTER> Filters;   // in the order given
    QHash<U32, bool> Excluded;  // node hashes; the value is always true
};

// A walk stops descending where its step counter passes this.
constexpr int CP_MAX_WALK_STEPS = 100000000;

// One node: root, file, function, line, instruction or one of the buckets of
// code without file, function or line. A value type: copying copies the
// subtree (the copy computes its hash again). Children live in stable heap
// cells so that model indexes may point at them while the list is unchanged;
// after any change of a child list LinkChildren runs from the node that
// holds it. Thread: GUI.
class CProfileNode {
public:
    CProfileNode() = default;
    CProfileNode(const CProfileNode &Other);
    CProfileNode &operator=(const CProfileNode &Other);
    // Moves relink the children to their new holder.
    CProfileNode(CProfileNode &&Other) noexcept;
    CProfileNode &operator=(CProfileNode &&Other) noexcept;
    ~CProfileNode() = default;

    CP_COUNTS Raw;
    CP_COUNTS Filtered;
    QAddrRanges DataRanges;   // function nodes: the parts no source line covers
    QAddrRanges Ranges;       // file, line and bucket nodes
    U32 Addr = 0;
    U32 Size = 0;
    CSrcLoc SrcLoc;
    CP_NODE_TYPES Type = CP_NODE_NONE;
    U64 hSym = 0;
    int FileIndex = 0;
    U32 Hash = 0;
    int Row = 0;
    bool IsFormatted = false;
    QString Name;
    std::vector<std::unique_ptr<CProfileNode>> Children;
    CProfileNode *pParent = nullptr;

    int ChildCount() const { return int(Children.size()); }
    CProfileNode &Child(int i) { return *Children[size_t(i)]; }
    const CProfileNode &Child(int i) const { return *Children[size_t(i)]; }
    void AppendChild(CProfileNode Node);

    // The name as built; an instruction's plain name (a blank and its
    // address) is made when asked: an export's tree holds hundreds of
    // thousands of them.
    QString GetName() const;
    bool IsValid() const;
    bool HasValidFirstChild() const;
    bool HasValidGrandChild() const;
    QString GetFilterText() const;
    U32 GetHash();
    void LinkChildren();
    void SortChildren();
    void ResetFormatting();
    U64 GetRunCount() const;
    U32 GetInstCount() const;
    void CheckDataInstFetches();
    void CheckDataLineFetches();
    void AddToSet(CP_FILTERS &Set, int Step = 0);
    void RemoveFromSet(CP_FILTERS &Set, int Step = 0);
    bool AreAllLeavesInSet(CP_FILTERS &Set);
    bool AreNoLeavesInSet(CP_FILTERS &Set);
    int GetCheckState(CP_FILTERS &Set);
    U64 GetDataFetchCount() const;
    void DisassembleRanges() const;
    // The start address, else the first address of the range list; 0 when there is none.
    U32 GetFirstAddr() const;
    bool IsInSet(const CP_FILTERS &Set) { return Set.Excluded.contains(GetHash()); }

    // Whether a filter pattern matches a filter text (the wildcard and number rules).
    static bool MatchPattern(const QString &Pattern, const QString &Text);
    // A node may stand for [Start, Start + Size): not at 0 or the top, not empty, at most 1,000,000 bytes.
    static bool PassesLimits(U32 Start, U32 Size);
    // End of a range, saturated at the top of the address space.
    static U32 RangeEnd(U32 Start, U32 Size);

private:
    void CopyFrom(const CProfileNode &Other);
    void CheckDataFetches(U64 Executed);
};

// Orders a list of excluded nodes: files, then functions (by name), then lines, then instructions.
void SortExcludedNodes(QList<CProfileNode> &Nodes);
CP_NODE_TYPES GetFuncNodeType(U64 hSym, bool HasRange);
QString GetFuncName(U64 hSym);
