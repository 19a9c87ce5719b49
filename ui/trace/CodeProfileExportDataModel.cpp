// CCodeProfileExportDataModel: check marks of the export selection.
#include "ui/trace/CodeProfileExportDataModel.h"

// Keeps check marks beside the code profile tree, one number per node hash, and serves them
// through the check state role. A click reaches setData, which asks GetCheckState for the shown
// state, lets SetCheckState write the new one down the subtree and then tells the views to lay out
// again. A node whose own mark is missing or 0 takes its state from the stored marks of its direct
// children.
CCodeProfileExportDataModel::CCodeProfileExportDataModel(QObject *pParent)
    : CCodeProfileDataModel(nullptr)
{
    setParent(pParent);
    Options |= CP_OPTION_GROUP_BY_FILE;
}

int CCodeProfileExportDataModel::GetCheckState(CProfileNode &Node) const
{
    // 0 stands both for no mark and for a stored 0, so in either case the children decide.
    const int own = StoredState(Node);
    if (own)
        return own;
    if (Node.Children.empty())
        return 0;
    // Children marked 2 and 0 give 1, children marked 2 and 2 give 2.
    bool all = !m_checkStates.isEmpty();
    bool any = false;
    for (auto &c : Node.Children) {
        const auto it = m_checkStates.constFind(c->GetHash());
        const int state = it == m_checkStates.constEnd() ? -1 : *it;
        if (state != 2)
            all = false;
        if (state > 0)
            any = true;
    }
    return all ? 2 : (any ? 1 : 0);
}

void CCodeProfileExportDataModel::SetCheckState(const QModelIndex &Index, int State)
{
    if (Index.isValid())
        m_checkStates.insert(GetNode(Index).GetHash(), State);
    // Rows are walked under column 0; an invalid index stores no mark itself and covers the top
    // rows.
    const QModelIndex first = Index.isValid() ? Index.sibling(Index.row(), 0) : QModelIndex();
    for (int r = 0; r < rowCount(first); ++r)
        SetCheckState(index(r, 0, first), State);
}

int CCodeProfileExportDataModel::GetCheckedCount() const
{
    int n = 0;
    for (int s : m_checkStates)
        if (s == 2 || s == 1)
            ++n;
    return n;
}

QVariant CCodeProfileExportDataModel::data(const QModelIndex &Index, int Role) const
{
    if (Role == Qt::CheckStateRole)
        return GetCheckState(GetNode(Index));
    return CCodeProfileDataModel::data(Index, Role);
}

bool CCodeProfileExportDataModel::setData(const QModelIndex &Index, const QVariant &Value, int Role)
{
    if (Role != Qt::CheckStateRole)
        return CCodeProfileDataModel::setData(Index, Value, Role);
    if (flags(Index) & Qt::ItemIsUserCheckable) {
        // A partly checked node (1) goes to 2, not to 0.
        SetCheckState(Index, GetCheckState(GetNode(Index)) == 2 ? 0 : 2);
        // The marks of parents and children change with it: views repaint all.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    return true;
}

Qt::ItemFlags CCodeProfileExportDataModel::flags(const QModelIndex &Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = CTableModel::flags(Index);
    if (Index.column() == COL_NAME)
        f |= Qt::ItemIsUserCheckable;
    return f;
}
