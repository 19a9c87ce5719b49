// CBreakpointsDataModel: the two-level table model behind the breakpoint window.
#pragma once

#include "ui/data/breakpoints/Breakpoint.h"
#include "ui/data/breakpoints/BreakpointItem.h"
#include "ui/framework/TableModel.h"

class CBreakpointBook;
class CModelViewWindow;

// Shows the bookkeeping's rows: address and source-line breakpoints at the
// top level, each source line's derived addresses below it, in nine columns.
// A click on a check box runs the enable or disable command; the row itself
// changes only when the device reports it and the rows are rebuilt. The rows
// and the properties live in the bookkeeping; this model only presents them
// and forwards the queries other windows ask it. Thread: GUI. Owner: the
// breakpoint window (which also owns the bookkeeping).
class CBreakpointsDataModel : public CTableModel {
    Q_OBJECT
public:
    enum COLUMNS : int {
        COL_STATE = 0,
        COL_LOCATION = 1,
        COL_TYPE = 2,
        COL_IMPL = 3,
        COL_CONTEXT = 4,
        COL_TASK = 5,
        COL_SKIP = 6,
        COL_CONDITION = 7,
        COL_CALLBACK = 8,
        COL_COUNT = 9,
    };

    CBreakpointsDataModel(CModelViewWindow *pWindow, CBreakpointBook &book);

    QModelIndex index(int Row, int Column, const QModelIndex &Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &Index) const override;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    bool removeRows(int Row, int Count, const QModelIndex &Parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    // The full reset: empties rows and properties.
    void Clear() override;

    bool IsDerivedBP(I64 Addr) const;
    const BP_ITEM *FindBP(const QString &Text) const;
    CBreakpoint GetBP(U32 Addr) const;
    static const BP_ITEM *GetItem(const QModelIndex &Index);
    QModelIndex IndexOf(const BP_ITEM *pItem, int Column = 0) const;

    // The bookkeeping's row replacement, as one model reset.
    void BeginRowsReset();
    void EndRowsReset();

private:
    CBreakpointBook &m_book;
};
