// CTreeView: the tree view of every table and tree window, with drawn expand boxes and the program's tooltips.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QTreeView>

class CItemDelegate;
class CTableHeader;

// Fixes the look of all model windows' views in one place: movable
// CTableHeader columns, uniform rows, a drawn expand box instead of branch
// lines, grid lines continued under the branch area. It reports expansions
// before they happen (AboutToExpand, AboutToCollapse), keeps track of the
// item under edit and shows item tooltips in CToolTip.
// Thread: GUI. Owner: the window's widget tree (made in the place it is
// shown in, or without parent and placed there by the window).
class CTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CTreeView(bool SortingEnabled, QWidget *pParent = nullptr);

    CTableHeader *GetTableHeader() const;
    CItemDelegate *GetItemDelegate() const;
    QModelIndex GetEditIndex() const { return m_editIndex; }
    bool IsEditing() const { return m_editing; }
    // The square left of the item, for an item with rows under it; a null
    // rectangle otherwise.
    QRect GetBranchRect(const QModelIndex &Index) const;
    // The square at the left end of an item with a check state; null otherwise.
    QRect GetCheckRect(const QModelIndex &Index) const;
    using QAbstractItemView::edit;
    // A widget shown between the header and the rows (the column filter
    // bar): it becomes a child of the view, placed below the header at its
    // own height while it is not hidden. Null removes it.
    void SetHeaderBar(QWidget *pBar);
    QWidget *GetHeaderBar() const { return m_headerBar; }
    // Places header, bar and rows again (after the bar was shown, hidden or resized).
    void RelayoutHeaderBar();

signals:
    void AboutToExpand(QModelIndex Index);
    void AboutToCollapse(QModelIndex Index);

public slots:
    // Hide QTreeView's slots of the same name: the window and the keys
    // expand through these, so listeners always hear of it first.
    void expand(const QModelIndex &index);
    void collapse(const QModelIndex &index);

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void editorDestroyed(QObject *editor) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void updateGeometries() override;

private:
    QWidget *m_headerBar = nullptr;
    QModelIndex m_editIndex;
    bool m_editing = false;
    QPointer<QWidget> m_closedEditor;   // the editor this view closed last (until deleted)
};
