// CCallGraphDataModel: tree items built from the call graph's nodes, their texts and the model interface.
#include "ui/trace/CallGraphDataModel.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "ui/framework/Pixmaps.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QtDebug>

#include <algorithm>

// Turns the static call graph into tree items on demand and serves them to the views as model
// indexes, texts and raw values. PopulateStep makes an item for each graph node marked as root and
// builds its callees; deeper levels come from EnsureGrandChildren on expansion or EnsurePathBuilt
// along a path. An item holds a copy of its graph node, so CG_ComputeStackUsage has to run before
// the item is made for it to carry those figures. Items find their way back to the graph through
// NodeIndex, so tree and installed graph must belong together.
bool CCallGraphDataModel::IsGroupCallees = true;

namespace {

constexpr U32 kNoSym = 0xFFFFFFFFu;

// With no callees and a negative local stack, GetStackText shows "N/A" in both stack columns for
// such an item.
CG_NODE NoNode()
{
    CG_NODE n;
    n.localStack = -1;
    n.symIdx = kNoSym;
    return n;
}

// The analysis reached its step limit on this node's root.
bool IsCutShort(const CG_NODE &n)
{
    return n.steps >= CCallGraphDataModel::kStepLimit;
}

// The two lists run in parallel: entry i of both describes the same call site, so they must grow
// together.
void AddCallSite(CCallGraphItem &item, U32 site)
{
    item.CallSitePCs.append(site);
    item.CalledFrom.append(ElfApi::GetSrcLocAtAddr(site));
}

} // namespace

// --- Nodes -------------------------------------------------------------------------------------

std::unique_ptr<CCallGraphNode> CCallGraphNode::Make(U32 SymIdx)
{
    auto node = std::make_unique<CCallGraphNode>();
    // The marker is tested before the lookup because it is no symbol index; -1 then carries "no
    // node" through the rest of the function.
    const I32 n = SymIdx == kNoSym ? -1 : CG_GetNodeOfSym(SymIdx);
    const CG_NODE *graphNode = n >= 0 ? CG_GetNode(U32(n)) : nullptr;
    // The node is copied, so a later analysis changes the graph's node but not the figures this
    // item shows.
    node->Item.GraphNode = graphNode ? *graphNode : NoNode();
    if (graphNode)
        node->Item.ImplLoc = ElfApi::GetSrcLocAtAddr(graphNode->start);
    else
        node->Item.ImplLoc = CSrcLoc(0xFFFFFFFFu, 0, 0);
    node->Item.Name = CCallGraphDataModel::GetFuncName(n);
    // GetFuncName answers an empty string for index -1, which is how an unresolved call gets its
    // placeholder name.
    if (node->Item.Name.isEmpty())
        node->Item.Name = QStringLiteral("<fp-call>");
    return node;
}

// Parent is not copied; BuildChildren sets it, along with the final row and level, when it adopts
// the item.
std::unique_ptr<CCallGraphNode> CCallGraphNode::MakeRecursion(const CCallGraphNode &Node)
{
    auto node = std::make_unique<CCallGraphNode>();
    node->Row = Node.Row;
    node->TreeLevel = Node.TreeLevel;
    node->Item = Node.Item;
    // Depth 0 makes GetDepthText return a plain "0" before it looks at the recursion flag set
    // next.
    node->Item.GraphNode.maxDepth = 0;
    node->Item.GraphNode.flags = CG_FLAG_RECURSION;
    node->Item.GraphNode.localStack = -1;
    // This ends the tree: without a symbol NodeIndex answers -1 and BuildChildren returns at once.
    // With the symbol kept, a recursive function could be unfolded without end.
    node->Item.GraphNode.symIdx = kNoSym;
    node->Item.Name = Node.Item.Name + QLatin1Char(' ') + QStringLiteral("<recursion>");
    return node;
}

I32 CCallGraphNode::NodeIndex() const
{
    return Item.GraphNode.symIdx == kNoSym ? -1 : CG_GetNodeOfSym(Item.GraphNode.symIdx);
}

// The walk starts at the node itself, so a function that calls itself is found as well as a longer
// loop such as A, B, A.
bool CCallGraphNode::IsOnPath(U32 SymIdx) const
{
    for (const CCallGraphNode *n = this; n; n = n->Parent)
        if (n->Item.GraphNode.symIdx == SymIdx)
            return true;
    return false;
}

void CCallGraphNode::BuildChildren()
{
    const I32 self = NodeIndex();
    // Existing children mean the work is done, so repeated calls add no duplicates. A function
    // without callees passes this test each time and stays empty.
    if (!Children.empty() || self < 0)
        return;
    // The callees are read from the installed graph, not from the copy in Item.
    const CG_NODE *graphNode = CG_GetNode(U32(self));
    if (!graphNode)
        return;
    std::vector<U32> seen;
    for (size_t i = 0; i < graphNode->callees.size(); ++i) {
        const U32 callee = graphNode->callees[i];
        // Sites are matched to callees by position; a callee with no matching entry gets address
        // 0.
        const U32 site = i < graphNode->sites.size() ? graphNode->sites[i] : 0;
        // Example for ordinary callees A, B, A called at 0x10, 0x20, 0x30: grouped, A is one child
        // with sites 0x10 and 0x30 and B another with 0x20; ungrouped, there are three children in
        // call order.
        if (CCallGraphDataModel::IsGroupCallees && std::find(seen.begin(), seen.end(), callee) != seen.end()) {
            for (auto &child : Children)
                if (child->Item.GraphNode.symIdx == callee) {
                    AddCallSite(child->Item, site);
                    break;
                }
            continue;
        }
        std::unique_ptr<CCallGraphNode> child = Make(callee);
        AddCallSite(child->Item, site);
        // MakeRecursion copies the child, so the call site has to be added before this point.
        // Unresolved calls are left out because their marker names no function that could be on
        // the path.
        if (callee != kNoSym && IsOnPath(callee))
            child = MakeRecursion(*child);
        child->Row = int(Children.size());
        child->TreeLevel = TreeLevel + 1;
        child->Parent = this;
        Children.push_back(std::move(child));
        seen.push_back(callee);
    }
    LinkChildren();
}

// Adds children without any model notice, unlike the model's method of the same name, so it fits
// only nodes that no view knows yet.
void CCallGraphNode::EnsureGrandChildren()
{
    for (auto &child : Children)
        child->BuildChildren();
}

// Derives parent, row and level of the whole subtree from the vector positions. IndexOf and
// parent() build indexes from Row, so it must equal the node's position among its siblings.
void CCallGraphNode::LinkChildren()
{
    for (size_t r = 0; r < Children.size(); ++r) {
        Children[r]->Parent = this;
        Children[r]->Row = int(r);
        Children[r]->TreeLevel = TreeLevel + 1;
        Children[r]->LinkChildren();
    }
}

// --- Model -------------------------------------------------------------------------------------

CCallGraphDataModel::CCallGraphDataModel(CModelViewWindow *pWindow)
    : CTableModel(pWindow)
{
    // The sort proxy keeps callees in call order by this name.
    setObjectName(QStringLiteral("CallGraphDataModel"));
}

CCallGraphDataModel::~CCallGraphDataModel() = default;

// Expects an index of this model; a proxy index must be mapped to its source first, as its
// internal pointer is no node.
CCallGraphNode *CCallGraphDataModel::GetNode(const QModelIndex &Index)
{
    return Index.isValid() ? static_cast<CCallGraphNode *>(Index.internalPointer()) : nullptr;
}

CCallGraphNode *CCallGraphDataModel::GetRoot(int Row) const
{
    return Row >= 0 && size_t(Row) < m_roots.size() ? m_roots[size_t(Row)].get() : nullptr;
}

QModelIndex CCallGraphDataModel::IndexOf(const CCallGraphNode *Node) const
{
    return Node ? createIndex(Node->Row, 0, const_cast<CCallGraphNode *>(Node)) : QModelIndex();
}

// All columns of a row share the same node pointer; only the column number tells their indexes
// apart.
QModelIndex CCallGraphDataModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (Row < 0 || Column < 0 || Column >= COL_COUNT)
        return QModelIndex();
    if (Parent.isValid()) {
        const CCallGraphNode *parent = GetNode(Parent);
        if (!parent || size_t(Row) >= parent->Children.size())
            return QModelIndex();
        return createIndex(Row, Column, parent->Children[size_t(Row)].get());
    }
    if (size_t(Row) >= m_roots.size())
        return QModelIndex();
    return createIndex(Row, Column, m_roots[size_t(Row)].get());
}

QModelIndex CCallGraphDataModel::parent(const QModelIndex &Index) const
{
    const CCallGraphNode *node = GetNode(Index);
    if (!node || !node->Parent)
        return QModelIndex();
    // Parents are given in column 0, the only column for which rowCount reports children.
    return createIndex(node->Parent->Row, 0, node->Parent);
}

int CCallGraphDataModel::rowCount(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return int(m_roots.size());
    if (Parent.column() != 0)
        return 0;
    const CCallGraphNode *node = GetNode(Parent);
    return node ? int(node->Children.size()) : 0;
}

int CCallGraphDataModel::columnCount(const QModelIndex &) const
{
    return COL_COUNT;
}

bool CCallGraphDataModel::hasChildren(const QModelIndex &Parent) const
{
    if (!Parent.isValid())
        return true;
    const CCallGraphNode *node = GetNode(Parent);
    // Only children already built count. That is why callees are built one level ahead: a node not
    // yet built would look like a leaf and offer nothing to expand.
    return node && !node->Children.empty();
}

QVariant CCallGraphDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    static const char *const kTitles[COL_COUNT] = {"Name", "Stack Total", "Stack Local", "Depth", "Called From",
                                                   "Call Site PC"};
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < COL_COUNT)
        return QString::fromLatin1(kTitles[Section]);
    return CTableModel::headerData(Section, Orientation, Role);
}

QVariant CCallGraphDataModel::data(const QModelIndex &Index, int Role) const
{
    const CCallGraphNode *node = GetNode(Index);
    if (!node)
        return QVariant();
    const CCallGraphItem &item = node->Item;
    const CG_NODE &g = item.GraphNode;
    const int col = Index.column();
    const bool hasCallees = !g.callees.empty();
    switch (Role) {
    case Qt::DisplayRole:
        switch (col) {
        case COL_NAME:
            return item.Name;
        case COL_STACK_TOTAL:
            return GetStackText(item, true);
        case COL_STACK_LOCAL:
            return GetStackText(item, false);
        case COL_DEPTH:
            return GetDepthText(g.maxDepth, g.flags);
        case COL_CALLED_FROM:
            return GetCalledFromText(item);
        case COL_CALL_SITE_PC:
            return GetCallSitesText(item);
        default:
            return QVariant();
        }
    case ROLE_RAW_VALUE:
        switch (col) {
        case COL_STACK_TOTAL:
            // Follows the cases of GetStackText: a flagged node with a total of 0 shows "N/A" and
            // answers -1 here, and a node without callees answers its local stack.
            if (hasCallees)
                return QVariant(qlonglong(g.totalStack <= 0 && g.flags ? -1 : g.totalStack));
            return QVariant(qlonglong(g.localStack < 0 ? -1 : g.localStack));
        case COL_STACK_LOCAL:
            return QVariant(qlonglong(g.localStack));
        case COL_DEPTH:
            return QVariant(qlonglong(g.maxDepth));
        case COL_CALL_SITE_PC:
            // Joined call sites are represented by the first one; a root, which has none, answers
            // 0.
            return QVariant(qlonglong(item.CallSitePCs.isEmpty() ? 0 : item.CallSitePCs.first()));
        default:
            break;
        }
        break;
    case Qt::DecorationRole:
        if (col == COL_DEPTH && IsCutShort(g)) {
            static const QIcon warning = GetIcon(QStringLiteral("exclamation-small.png"));
            return warning;
        }
        break;
    case Qt::ToolTipRole:
        if (col == COL_DEPTH && IsCutShort(g))
            return QStringLiteral("Stack usage analysis for this function exceeded the computation limit and was "
                                  "aborted prematurely");
        // Other cells answer an empty tip here and do not reach the base class.
        return QString();
    default:
        break;
    }
    return CTableModel::data(Index, Role);
}

void CCallGraphDataModel::Reset()
{
    beginResetModel();
    // Indexes hold raw pointers to these nodes, so they are destroyed only between the begin and
    // end notices, which make the views drop their indexes.
    m_roots.clear();
    m_nextNode = 0;
    m_cutShort = 0;
    endResetModel();
}

void CCallGraphDataModel::Populate()
{
    BeginPopulate();
    // A negative budget never interrupts a step, so the first call handles all nodes and the loop
    // ends after it.
    while (!PopulateStep(-1)) {
    }
}

void CCallGraphDataModel::BeginPopulate()
{
    beginResetModel();
    m_roots.clear();
    // PopulateStep goes on from this position; without the rewind a second population would start
    // at the end and add nothing.
    m_nextNode = 0;
    m_cutShort = 0;
    endResetModel();
}

bool CCallGraphDataModel::PopulateStep(qint64 BudgetNs)
{
    QElapsedTimer spent;
    spent.start();
    // Roots gather here first and enter the model in one insertion, so the views get one notice
    // per step and not one per root.
    std::vector<std::unique_ptr<CCallGraphNode>> built;
    const U32 count = CG_GetNodeCount();
    // One hold of the database for the step: each root's name and source
    // place are queries of their own, and each could wait for a worker's
    // step (the functions window reads its rows meanwhile), which a busy
    // machine may have put to sleep holding the lock.
    ElfApi::RunLocked([&] {
        // The clock is looked at only once a root is built, so an interrupted step has always
        // added something. The budget is therefore approximate: the step may run on to the next
        // multiple of 64. The node it stops at is the first of the next step.
        for (; m_nextNode < count; ++m_nextNode) {
            // Checked every 64 nodes: a clock read costs more than many a root.
            if (BudgetNs >= 0 && (m_nextNode & 63) == 0 && !built.empty() && spent.nsecsElapsed() > BudgetNs)
                break;
            const U32 j = m_nextNode;
            const CG_NODE *graphNode = CG_GetNode(j);
            if (!graphNode || !graphNode->root)
                continue;
            (void)CG_ComputeStackUsage(j);
            // The item copies the node, so it is made after the analysis above; made earlier, it
            // would show the old figures.
            std::unique_ptr<CCallGraphNode> root = CCallGraphNode::Make(graphNode->symIdx);
            // Roots built in this step are not in m_roots yet: with 100 present and 5 waiting,
            // this one becomes row 105.
            root->Row = int(m_roots.size() + built.size());
            root->BuildChildren();
            if (IsCutShort(*CG_GetNode(j)))
                ++m_cutShort;
            built.push_back(std::move(root));
        }
    });
    if (!built.empty()) {
        const int first = int(m_roots.size());
        // The last row is inclusive: 3 new roots after 100 are rows 100 to 102. An empty batch
        // would give a last row before the first, hence the test above.
        beginInsertRows(QModelIndex(), first, first + int(built.size()) - 1);
        for (auto &root : built)
            m_roots.push_back(std::move(root));
        endInsertRows();
    }
    if (m_nextNode < count)
        return false;
    if (m_cutShort != 0)
        qDebug().noquote() << QStringLiteral("Call Graph analysis of %1 function(s) was aborted prematurely at "
                                             "computation limit.").arg(m_cutShort);
    // Cleared so that another call after the end does not report the same functions again.
    m_cutShort = 0;
    return true;
}

int CCallGraphDataModel::GetRootRow(U32 NodeIndex) const
{
    for (size_t r = 0; r < m_roots.size(); ++r)
        if (m_roots[r]->NodeIndex() == I32(NodeIndex))
            return int(r);
    return -1;
}

void CCallGraphDataModel::EnsurePathBuilt(const QList<U32> &Path)
{
    if (Path.isEmpty())
        return;
    const int row = GetRootRow(Path[0]);
    if (row < 0)
        return;
    (void)CG_ComputeStackUsage(Path[0]);
    CCallGraphNode *node = m_roots[size_t(row)].get();
    for (int i = 1;; ++i) {
        // Run before the descent, so that the child chosen next already has its own children to
        // search. For a path of three nodes it runs on each of them, leaving the last one
        // expandable too.
        EnsureGrandChildren(node);
        if (i >= Path.size())
            return;
        CCallGraphNode *next = nullptr;
        for (auto &child : node->Children)
            if (child->NodeIndex() == I32(Path[i])) {
                // The first match wins when ungrouped callees repeat. Recursion and unresolved
                // items answer -1 and so match no valid path element.
                next = child.get();
                break;
            }
        // A path that leaves the tree is not undone: the levels built so far stay.
        if (!next)
            return;
        node = next;
    }
}

void CCallGraphDataModel::EnsureGrandChildren(CCallGraphNode *Node)
{
    if (!Node)
        return;
    for (auto &child : Node->Children) {
        if (!child->Children.empty())
            continue;
        child->BuildChildren();
        if (child->Children.empty())
            continue;
        // The rows appear under an item the views know: announce them.
        std::vector<std::unique_ptr<CCallGraphNode>> built;
        // The children are taken out while the insertion is announced, so rowCount still answers 0
        // as the views expect, and put back before it ends. Only the owning vector is swapped; the
        // nodes keep their addresses, rows and parent links.
        built.swap(child->Children);
        beginInsertRows(IndexOf(child.get()), 0, int(built.size()) - 1);
        built.swap(child->Children);
        endInsertRows();
    }
}

// --- Texts -------------------------------------------------------------------------------------

QString CCallGraphDataModel::GetFuncName(I32 NodeIndex)
{
    const CG_NODE *n = NodeIndex >= 0 ? CG_GetNode(U32(NodeIndex)) : nullptr;
    if (!n)
        return QString();
    return ElfApi::GetSymName(ElfApi::GetFuncAtAddr(n->start, true));
}

QString CCallGraphDataModel::GetStackText(const CCallGraphItem &Item, bool Total)
{
    const CG_NODE &g = Item.GraphNode;
    // A function without callees has no separate total, so its local stack stands for both
    // columns. With callees, any flag adds a "+" to a positive total and turns any other into
    // "N/A".
    if (Total && !g.callees.empty()) {
        if (g.flags != 0)
            return g.totalStack > 0 ? Util::FormatDec(g.totalStack, true) + QLatin1Char('+') : QStringLiteral("N/A");
        return Util::FormatDec(g.totalStack, true);
    }
    return g.localStack < 0 ? QStringLiteral("N/A") : Util::FormatDec(g.localStack, true);
}

QString CCallGraphDataModel::GetDepthText(U32 Depth, U32 Flags)
{
    // Depth 3 with the recursion and unknown-callee flags reads "3 + R + FP"; at depth 0 the flags
    // are not shown.
    QString text = QString::number(Depth);
    if (Depth == 0)
        return text;
    if (Flags & CG_FLAG_RECURSION)
        text += QStringLiteral(" + R");
    if (Flags & CG_FLAG_UNKNOWN_CALLEE)
        text += QStringLiteral(" + FP");
    if (Flags & CG_FLAG_DEPTH_LIMIT)
        text += QStringLiteral(" + ?");
    return text;
}

QString CCallGraphDataModel::GetCallSitesText(const CCallGraphItem &Item)
{
    QStringList parts;
    for (U32 pc : Item.CallSitePCs)
        parts << Util::FormatHex(pc, 8, false, true);
    return parts.join(QStringLiteral(", "));
}

QString CCallGraphDataModel::GetCalledFromText(const CCallGraphItem &Item)
{
    // Keeps the order of the call site addresses, so the nth place here belongs to the nth address
    // in the neighbouring column.
    QStringList parts;
    for (const CSrcLoc &loc : Item.CalledFrom)
        parts << loc.ToDisplayString();
    return parts.join(QStringLiteral(", "));
}
