// CWatchpointsDataModel: the rows of the data breakpoints window, a mirror of the device's data breakpoint list.
#pragma once

#include "device/DeviceTypes.h"
#include "ui/framework/TableModel.h"

#include <QList>

// One row per data breakpoint record, in the device list's order. The rows
// are replaced as a whole after each device answer; the model never edits a
// record itself: checking "On" runs the enable or disable command and the
// row follows the device's next answer. Thread: GUI. Owner: the data
// breakpoints window.
class CWatchpointsDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS : int {
        COL_ADDRESS = 0,
        COL_ADDR_MASK,
        COL_SYMBOL,
        COL_STATE,
        COL_ACCESS_TYPE,
        COL_ACCESS_SIZE,
        COL_MATCH_VALUE,
        COL_VALUE_MASK,
        COL_COUNT
    };

    explicit CWatchpointsDataModel(CModelViewWindow *pWindow);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    // A flat table: no row ever has rows under it.
    bool NeverHasChildren(const QModelIndex &) const override { return true; }
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    // Column "On": runs Break.EnableOnData or Break.DisableOnData with the row's arguments.
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    bool removeRows(int Row, int Count, const QModelIndex &Parent = QModelIndex()) override;
    void Clear() override;

    // Replaces every row in one model reset.
    void SetList(const QList<WP> &List);
    QList<WP> GetList() const { return m_rows; }
    // The row's record; for an index without a row the default record (State BP_STATE_UNKNOWN).
    WP GetItem(const QModelIndex &Index) const;

private:
    bool HasRow(const QModelIndex &Index) const;

    QList<WP> m_rows;
};
