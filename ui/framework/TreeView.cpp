// CTreeView: settings, edit tracking, the Left key, branch-area clicks, tooltips and the drawn expand box.
#include "ui/framework/TreeView.h"

#include "ui/framework/Colors.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/Painting.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/ToolTip.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

// Sets up a tree view with its own header and item delegate, and adapts editing, scrolling,
// expansion, tooltips and branch painting. The class's expand and collapse announce a change and
// then let QTreeView make it; a press in the branch area is announced from mousePressEvent,
// because the base toggles the item there without coming through them. edit, closeEditor and
// editorDestroyed together keep m_editing and m_editIndex in step with the open editor. The
// geometry pass makes room for an optional bar between header and rows, and has to run again
// whenever that bar changes.
CTreeView::CTreeView(bool SortingEnabled, QWidget *pParent)
    : QTreeView(pParent)
{
    auto *tableHeader = new CTableHeader(this);
    setHeader(tableHeader);
    tableHeader->setSectionsMovable(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setSortingEnabled(SortingEnabled);
    // QTreeView measures one row and uses its height for all, so a delegate that wants taller
    // single rows would not get them.
    setUniformRowHeights(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    setAutoScroll(false);
    setAutoFillBackground(false);
    setIndentation(14);
    // A double click already starts an edit through the triggers above; expanding as well would
    // make one gesture do two things.
    setExpandsOnDoubleClick(false);
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new CItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void CTreeView::SetHeaderBar(QWidget *pBar)
{
    m_headerBar = pBar;
    if (pBar)
        pBar->setParent(this);
    // Also needed for a null bar: the base pass then sets the margin back to the header's height
    // alone.
    RelayoutHeaderBar();
}

void CTreeView::RelayoutHeaderBar() { updateGeometries(); }

void CTreeView::updateGeometries()
{
    // The base must go first: it sets the margin for the header only and would undo the larger one
    // set below.
    QTreeView::updateGeometries();
    if (!m_headerBar || m_headerBar->isHidden())
        return;
    // QTreeView keeps the header's height free above the rows; the bar
    // takes its own height below the header.
    const int headerHeight = header()->isHidden() ? 0 : header()->height();
    const int barHeight = m_headerBar->height();
    // With a header of 20 and a bar of 24 the margin is 44. The viewport moves at once, so its top
    // reads 44 below, which puts the header at 44 - 24 - 20 = 0 and the bar at 20.
    setViewportMargins(0, headerHeight + barHeight, 0, 0);
    const QRect rows = viewport()->geometry();
    header()->setGeometry(rows.left(), rows.top() - barHeight - headerHeight, rows.width(), headerHeight);
    m_headerBar->setGeometry(rows.left(), rows.top() - barHeight, rows.width(), barHeight);
}

CTableHeader *CTreeView::GetTableHeader() const { return qobject_cast<CTableHeader *>(header()); }
CItemDelegate *CTreeView::GetItemDelegate() const { return qobject_cast<CItemDelegate *>(itemDelegate()); }

void CTreeView::expand(const QModelIndex &index)
{
    // Sent before the base call and without a look at the present state, so expanding an item that
    // is already open is announced too.
    emit AboutToExpand(index);
    QTreeView::expand(index);
}

void CTreeView::collapse(const QModelIndex &index)
{
    emit AboutToCollapse(index);
    QTreeView::collapse(index);
}

QRect CTreeView::GetBranchRect(const QModelIndex &Index) const
{
    // Child rows hang under column 0, so the count is asked there whichever column Index names.
    if (!model() || !Index.isValid() || model()->rowCount(Index.siblingAtColumn(0)) <= 0)
        return QRect();
    const QRect item = visualRect(Index);
    // An item at left 40 with height 18 gives x from 22 to 39: 18 pixels that end just before the
    // item.
    return QRect(QPoint(item.left() - item.height(), item.top()), QPoint(item.left() - 1, item.bottom()));
}

QRect CTreeView::GetCheckRect(const QModelIndex &Index) const
{
    // An unchecked item still holds a valid value and gets its square; only an item without any
    // check state is left out.
    if (!Index.isValid() || !Index.data(Qt::CheckStateRole).isValid())
        return QRect();
    const QRect item = visualRect(Index);
    return QRect(item.left(), item.top(), item.height(), item.height());
}

bool CTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // The base's answer decides: a trigger that opens no editor leaves no item recorded.
    m_editing = QAbstractItemView::edit(index, trigger, event);
    m_editIndex = m_editing ? index : QModelIndex();
    return m_editing;
}

void CTreeView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A commit that moves the current item (a watch added from the empty
    // row) makes the view close the editor itself; the delegate's close that
    // Return queued comes after and finds the editor no longer the view's.
    if (editor && editor == m_closedEditor)
        return;
    // All three are set before the base call, because a hint such as EditNextItem starts the next
    // edit inside it, and clearing afterwards would wipe that edit's state. The QPointer turns
    // null once the editor is deleted, so a later editor at the same address is not mistaken for
    // it.
    m_closedEditor = editor;
    m_editIndex = QModelIndex();
    m_editing = false;
    QAbstractItemView::closeEditor(editor, hint);
}

void CTreeView::editorDestroyed(QObject *editor)
{
    // Covers an editor that is deleted without having gone through closeEditor.
    m_editIndex = QModelIndex();
    m_editing = false;
    QAbstractItemView::editorDestroyed(editor);
}

void CTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Left) {
        QTreeView::keyPressEvent(event);
        return;
    }
    // Left scrolls back first, then collapses, then climbs to the parent.
    QScrollBar *bar = horizontalScrollBar();
    if (bar && bar->isVisible() && bar->value() > 0) {
        // One step for each press: from 30 with a step of 20 the bar goes to 10, then setValue
        // stops at the minimum, and only the press after that reaches the tree.
        bar->setValue(bar->value() - bar->singleStep());
        return;
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    if (isExpanded(current)) {
        collapse(current);
        scrollTo(current);
    } else if (current.parent().isValid()) {
        const QModelIndex parent = current.parent();
        // Collapsing hides the row of the current item, so the parent becomes current next and the
        // keyboard position stays on a visible row.
        collapse(parent);
        setCurrentIndex(parent);
        scrollTo(parent);
    }
}

void CTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && event->position().toPoint().x() < visualRect(index).left()) {
            // Read before the base handles the press, so this is still the old state: an expanded
            // item is about to collapse.
            if (isExpanded(index))
                emit AboutToCollapse(index);
            else
                emit AboutToExpand(index);
        }
    }
    QTreeView::mousePressEvent(event);
}

bool CTreeView::viewportEvent(QEvent *event)
{
    if (!event)
        return false;
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        CToolTip *tip = CToolTip::_GetSingleton();
        if (!text.isEmpty()) {
            tip->SetRawText(text);
            tip->ShowAt(help->globalPos(), 0);
            // Ends the event here, otherwise the base would go on to show Qt's own tooltip as
            // well.
            return true;
        }
        tip->Hide();
    } else if (event->type() == QEvent::Leave) {
        CToolTip::_GetSingleton()->Hide();
    }
    return QTreeView::viewportEvent(event);
}

void CTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (indentation() == 0)
        return;
    // The delegate paints only from the item's left edge on; without this fill a coloured row
    // would start after the indentation.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(rect, background.value<QBrush>());
    const CItemDelegate *delegate = GetItemDelegate();
    if (!delegate || delegate->HasHorizontalGridLines()) {
        painter->setPen(QPen(GetColor(COLOR_TABLE_GRID_LINES), 1));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    painter->setPen(Qt::black);
    painter->setBrush(Qt::transparent);
    if (!model() || model()->rowCount(index.siblingAtColumn(0)) <= 0)
        return;
    const int h = rect.height();
    // A row of 18 gives m = 5 and s = 8, a box of 8 by 8 that starts 5 below the top. A row of 17
    // gives m = 5 and s = 7; the odd case starts one pixel higher and adds one, so the box is 8 by
    // 8 again.
    const int m = int(0.3 * h);
    const int s = h - 2 * m;
    const int x0 = rect.right() - h + m;
    QRect box = s % 2 ? QRect(QPoint(x0, rect.top() + m - 1), QPoint(x0 + s, rect.top() + m - 1 + s))
                      : QRect(QPoint(x0, rect.top() + m), QPoint(x0 + s - 1, rect.top() + m + s - 1));
    // Tall rows can push the box out on the left: with a right edge of 13 and a height of 24, x0
    // is 13 - 24 + 7 = -4. The box then moves to 0 and keeps its size.
    if (x0 - 1 < 0)
        box.moveLeft(0);
    DrawExpandBox(box, painter, isExpanded(index));
}
