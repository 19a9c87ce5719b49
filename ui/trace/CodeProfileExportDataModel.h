// CCodeProfileExportDataModel: the code profile tree of modules and functions with check boxes that choose what to export.
#pragma once

#include "ui/trace/CodeProfileDataModel.h"

// A code profile model grouped by file, whose name column carries a check
// box per node; the marks are kept by node hash, so they survive reloads.
// A node without a mark of its own reads checked when all its children are,
// partly checked when some are. Thread: GUI. Owner: the export dialog.
class CCodeProfileExportDataModel : public CCodeProfileDataModel {
    Q_OBJECT
public:
    explicit CCodeProfileExportDataModel(QObject *pParent);

    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;

    int GetCheckState(CProfileNode &Node) const;
    void SetCheckState(const QModelIndex &Index, int State);
    int GetCheckedCount() const;
    void ClearCheckStates() { m_checkStates.clear(); }

private:
    int StoredState(CProfileNode &Node) const { return m_checkStates.value(Node.GetHash(), 0); }

    QHash<U32, int> m_checkStates;
};
