// CTableModel: the base of every data model behind the table and tree windows, with its roles and item flags.
#pragma once

#include "foundation/Types.h"
#include "ui/framework/Pixmaps.h"  // ITEM_ICON_INFO

#include <QAbstractTableModel>
#include <QModelIndexList>

class CModelViewWindow;

// The roles the models, the window and the proxy share besides Qt's own.
// Written as Qt::UserRole + n on purpose: only the offsets are the program's.
enum TABLE_MODEL_ROLES : int {
    ROLE_RAW_VALUE = Qt::UserRole + 1,         // I64 or double; negative or absent: none
    ROLE_GROUP = Qt::UserRole + 2,             // bool: the row belongs to the group sorted first
    ROLE_ITEM_ID = Qt::UserRole + 3,           // stable id that keys every per-item cache
    ROLE_RAW_VALUE_2 = Qt::UserRole + 4,       // secondary raw value (double), a sort tie-break
    ROLE_FIXED_ROW = Qt::UserRole + 6,         // bool: stays last and passes every filter
    ROLE_TOOLTIP_TITLE_COL = Qt::UserRole + 8, // int: the column whose text titles the tooltip
    ROLE_TOOLTIP_SKIP = Qt::UserRole + 9,      // > 0: the cell is left out of the tooltip
    ROLE_RESIZE_ON_EXPAND = Qt::UserRole + 10, // bool; absent: the window's flag decides
    ROLE_RESIZE_ON_COLLAPSE = Qt::UserRole + 11,
    ROLE_COLUMN_FLAGS = Qt::UserRole + 12,     // header: column flags
    ROLE_COLUMN_DISPLAY_FORMAT = Qt::UserRole + 13,  // header: 0..255
};

// Item flags of an item whose value is not current (the window is inactive
// while the target runs): the drop flag together with a bit no standard
// flag uses. The window's IsItemActive tests for either bit.
constexpr int ITEM_FLAGS_INACTIVE = 0x408;

// A derived model supplies rows, columns and cell texts (rowCount,
// columnCount, data for Qt::DisplayRole, plus index, parent and hasChildren
// for a tree) and passes every other role to CTableModel::data; everything
// about presentation (fonts, colours, size hints, editability) it asks of its
// owning window. Indexes must carry an internal pointer or id that stays the
// same for an item while it exists: it is the item id (ROLE_ITEM_ID).
// Thread: GUI. Owner: the owning window (also its QObject parent).
class CTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CTableModel(CModelViewWindow *pWindow);

    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    bool canFetchMore(const QModelIndex &Parent) const override;
    // QAbstractTableModel's sibling ignores the parent, which would send
    // every child of a tree model to the top level.
    QModelIndex sibling(int Row, int Column, const QModelIndex &Index) const override;

    // Empties the model (derived models drop their data too).
    virtual void Clear();
    // Whole-content refresh; the base resets.
    virtual void Refresh();
    // A model reset that keeps the window's sort column and order.
    virtual void Reset();
    // Non-zero: the window repaints the item now; 0: nothing to repaint (a
    // device read that completes later notifies by itself).
    virtual int UpdateItem(const QModelIndex &Index);
    // Marks the item's cached value stale; the result is the model's own.
    virtual int InvalidateItem(const QModelIndex &Index);
    // One notification per run of consecutive entries with the same parent,
    // from column FirstCol of the run's first entry to LastCol of its last.
    virtual void NotifyRowsChanged(const QModelIndexList &Indexes, int FirstCol, int LastCol);
    // Two invalid indexes: the whole top level. Equal indexes: the item's
    // whole row as the view shows it, or nothing when the view hides it.
    virtual void NotifyChanged(const QModelIndex &TopLeft, const QModelIndex &BottomRight);
    // Reads a displayed number (annotations stripped, base from the text or
    // else Base); false and 0 for no number or one above 32 bits.
    virtual bool ParseValueText(const QString &Text, U64 *pValue, int Base);
    // 2, 16 or 10 as the text shows it; 0 when it shows none.
    virtual int GetValueTextBase(const QString &Text);
    virtual ITEM_ICON_INFO GetItemIconInfo(const QModelIndex &Index);
    virtual bool HasExtraRow() const;
    // The last top-level row, where models with an extra row keep the entry row.
    virtual bool IsExtraRow(const QModelIndex &Index) const;
    virtual int GetDepth(const QModelIndex &Index) const;
    // Fills the tooltip singleton with the row's cells and returns its title.
    virtual QString GetItemToolTip(const QModelIndex &Index) const;
    // The text without a bracketed character or quoted annotations.
    virtual QString GetPlainValueText(const QString &Text) const;
    virtual bool IsCurrentRow(const QModelIndex &Index) const;
    // The view's current item moved to Col (-1: its own column) as a model index.
    virtual QModelIndex GetCurrentSourceIndex(int Col) const;
    virtual CModelViewWindow *GetWindow() const;
    // For the functions model's text columns: the start address of the
    // function record the item refers to; false when it refers to none, and
    // then the proxy sorts the item by its text.
    virtual bool GetRelatedStartAddr(const QModelIndex &Index, U32 *pAddr) const;
    // For a model that ranked its rows ahead of a sort: the cell's place in
    // the sort column's order as two integers compared in turn, which must
    // order the rows exactly as the proxy's rules would (equal where they tie).
    // False (the base) leaves the cell to the rules; models with fixed rows
    // answer false for those.
    virtual bool GetSortRank(const QModelIndex &Index, I64 *pKey, I64 *pTie) const;
    // True for an item that gets no rows under it before the model is reset:
    // its flags then carry Qt::ItemNeverHasChildren, so that the view laying
    // out 100,000 rows asks neither hasChildren nor its expanded set of them.
    // False (the base) for any item that may gain rows by an insertion.
    virtual bool NeverHasChildren(const QModelIndex &Index) const;

    // The item id of an index of this model: its internal id.
    static quint64 GetItemId(const QModelIndex &Index);

public slots:
    void OnVisibilityChanged(bool Visible);

protected:
    void EmitDataChanged(const QModelIndex &TopLeft, const QModelIndex &BottomRight);
    // headerData of a model whose column titles are a fixed table of Count
    // texts: the title as the horizontal display text, the base's answer for
    // everything else.
    QVariant TitledHeaderData(const char *const *Titles, int Count, int Section, Qt::Orientation Orientation,
                              int Role) const;
    // removeRows of a flat model over the list Rows: removing every row from
    // row 0 clears the model (Clear), other rows leave inside a removal.
    template <typename List> bool RemoveListRows(List &Rows, int Row, int Count, const QModelIndex &Parent)
    {
        if (Row < 0 || Count <= 0 || Parent.isValid())
            return false;
        if (Row == 0 && Count >= Rows.size()) {
            Clear();
            return true;
        }
        const int last = int(qMin<qsizetype>(qsizetype(Row) + Count, Rows.size())) - 1;
        if (last < Row)
            return false;
        beginRemoveRows(QModelIndex(), Row, last);
        Rows.remove(Row, last - Row + 1);
        endRemoveRows();
        return true;
    }

private:
    CModelViewWindow *m_window = nullptr;
    bool m_visible = false;
};
