// CCallGraphDataModel: the static call graph as a lazily built tree with stack usage, depth and call sites.
#pragma once

#include "core/CallGraph.h"
#include "foundation/SrcLoc.h"
#include "ui/framework/TableModel.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The data of one tree item: the function's node as it was when the item was
// made, and the call sites this item stands for.
struct CCallGraphItem {
    QList<CSrcLoc> CalledFrom;
    CSrcLoc ImplLoc;
    QString Name;
    QList<U32> CallSitePCs;
    CG_NODE GraphNode;   // localStack -1 and symIdx -1 when the function has no node
};

// One tree item; owns its children.
struct CCallGraphNode {
    int Row = 0;
    int TreeLevel = 0;
    CCallGraphItem Item;
    std::vector<std::unique_ptr<CCallGraphNode>> Children;
    CCallGraphNode *Parent = nullptr;

    // The item of a function symbol; "<fp-call>" for a call the analysis did not resolve.
    static std::unique_ptr<CCallGraphNode> Make(U32 SymIdx);
    // A copy marked as a call back into the current path: it never has children.
    static std::unique_ptr<CCallGraphNode> MakeRecursion(const CCallGraphNode &Node);
    // The call-graph node index of the item's function; -1 without one.
    I32 NodeIndex() const;
    void BuildChildren();
    void EnsureGrandChildren();
    void LinkChildren();
    bool IsOnPath(U32 SymIdx) const;   // this node or an ancestor
};

// Every top-level item is a function nobody calls; the children of an item
// are its callees, built one level ahead of what is expanded. A call back
// into the current path ends in a "<recursion>" item. Index internal
// pointers are nodes, stable until the next Populate or Reset.
// Thread: GUI. Owner: its window.
class CCallGraphDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS { COL_NAME, COL_STACK_TOTAL, COL_STACK_LOCAL, COL_DEPTH, COL_CALLED_FROM, COL_CALL_SITE_PC, COL_COUNT };
    // Stack analyses that visit more nodes than this are cut short.
    static constexpr U64 kStepLimit = 1000000;

    explicit CCallGraphDataModel(CModelViewWindow *pWindow);
    ~CCallGraphDataModel() override;

    // One child per callee (call sites joined) instead of one per call site; program-wide, default on.
    static bool IsGroupCallees;

    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Index) const override;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    void Reset() override;
    void Clear() override { Reset(); }
    // Rebuilds the roots and their callees from the current call graph.
    void Populate();
    // The same in steps, for a graph of many roots: BeginPopulate empties the
    // model; each PopulateStep adds the roots it builds within about the
    // budget (negative: no limit) and answers true once every root is in.
    void BeginPopulate();
    bool PopulateStep(qint64 BudgetNs);
    // Builds the items along a path of node indices from a root down.
    void EnsurePathBuilt(const QList<U32> &Path);
    // Builds the callees of every child of the node, announcing the new rows.
    void EnsureGrandChildren(CCallGraphNode *Node);
    int GetRootRow(U32 NodeIndex) const;
    int GetRootCount() const { return int(m_roots.size()); }
    CCallGraphNode *GetRoot(int Row) const;
    static CCallGraphNode *GetNode(const QModelIndex &Index);
    QModelIndex IndexOf(const CCallGraphNode *Node) const;

    static QString GetFuncName(I32 NodeIndex);
    static QString GetStackText(const CCallGraphItem &Item, bool Total);
    static QString GetDepthText(U32 Depth, U32 Flags);
    static QString GetCallSitesText(const CCallGraphItem &Item);
    static QString GetCalledFromText(const CCallGraphItem &Item);

private:
    std::vector<std::unique_ptr<CCallGraphNode>> m_roots;
    U32 m_nextNode = 0;   // the graph node a running population looks at next
    int m_cutShort = 0;   // roots of the running population whose analysis hit the step limit
};
