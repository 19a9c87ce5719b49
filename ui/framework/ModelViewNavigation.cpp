// CModelViewWindow: attaching view and model, event routing, keys, mouse, expansion, lookups, find and drag.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/Colors.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"

#include "foundation/SysVar.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Expand All stops at this many top-level rows: expanding more would stall.
constexpr int kExpandAllMaxRows = 20;

// True for the two modes that take drops from outside. DragOnly and InternalMove give false, so a
// view that is merely a drag source leaves the drag events in eventFilter alone.
bool InDragDropMode(const QAbstractItemView *view)
{
    const auto mode = view->dragDropMode();
    return mode == QAbstractItemView::DropOnly || mode == QAbstractItemView::DragDrop;
}

// An item's name as find compares it: the text before "(", trimmed.
QString ItemName(const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // "main(int, char **)" gives "main". A text without a parenthesis is just trimmed, and one
    // that begins with "(" gives an empty name.
    const int paren = int(text.indexOf(QLatin1Char('(')));
    return (paren >= 0 ? text.left(paren) : text).trimmed();
}

} // namespace

// --- Attaching ------------------------------------------------------------------------

void CModelViewWindow::SetView(CTreeView *pView, bool WithFilterBar)
{
    if (!pView)
        return;
    // Made in the window, where it stays as its central widget: made without
    // parent, it would be styled again with all it holds when it moves in.
    if (WithFilterBar && !filterHeaderView)
        filterHeaderView = new CFilterHeaderView(this);
    // Comes after the filter bar is made, because AttachView connects the bar to the view only
    // when filterHeaderView is already set. The bar, when there is one, then becomes the central
    // widget in place of the view.
    AttachView(pView);
    if (filterHeaderView)
        setCentralWidget(filterHeaderView);
    else
        setCentralWidget(pView);
}

CTreeView *CModelViewWindow::CreateView(bool SortingEnabled, bool WithFilterBar)
{
    if (WithFilterBar && !filterHeaderView)
        filterHeaderView = new CFilterHeaderView(this);
    // The view is born inside the bar's frame, or in the window when there is no bar. It is not
    // attached here: view and header keep their old values until the result goes through SetView
    // or AttachView.
    QWidget *place = filterHeaderView ? filterHeaderView->GetViewFrame() : static_cast<QWidget *>(this);
    return new CTreeView(SortingEnabled, place);
}

void CModelViewWindow::AttachView(CTreeView *pView)
{
    if (!pView)
        return;
    // One call per view: a second call with the same view would connect the signals again and run
    // their handlers twice.
    view = pView;
    header = pView->header();
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int) { OnColumnResized(col); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &CModelViewWindow::OnSortIndicatorChanged);
    header->viewport()->installEventFilter(this);
    connect(pView, &QTreeView::collapsed, this, &CModelViewWindow::OnItemCollapsed);
    connect(pView, &QTreeView::expanded, this, &CModelViewWindow::OnItemExpanded);
    connect(pView, &CTreeView::AboutToExpand, this, &CModelViewWindow::OnItemAboutToExpand);
    connect(pView, &CTreeView::AboutToCollapse, this, &CModelViewWindow::OnItemAboutToCollapse);
    connect(pView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CModelViewWindow::OnScrollBarValueChanged);
    connect(pView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &CModelViewWindow::OnScrollBarValueChanged);
    // Both objects are watched because key presses go to the view and mouse events to its
    // viewport; eventFilter tells them apart by the watched object.
    pView->installEventFilter(this);
    pView->viewport()->installEventFilter(this);
    if (filterHeaderView) {
        filterHeaderView->SetView(pView);
        filterHeaderView->installEventFilter(this);
        // The bar shows only when the window's flag is on and the preference is 0, the same rule
        // OnFlagChanged applies when the flag changes later.
        filterHeaderView->SetEnabled(TestFlag(WINDOW_FLAG_FILTER_BAR) && *SysVars[PREF_FILTER_BARS_DISABLED].Value == 0);
    }
}

void CModelViewWindow::SetView(CFilterHeaderView *pFilterView)
{
    if (!pFilterView)
        return;
    // Set before the call below, so that AttachView finds the bar and SetView makes it the central
    // widget. The call passes false since no new bar is needed.
    filterHeaderView = pFilterView;
    SetView(qobject_cast<CTreeView *>(pFilterView->GetView()), false);
}

void CModelViewWindow::SetModel(CTableModel *pModel)
{
    model = pModel;
    // Without a view the model is remembered but gets no sort filter, and attaching a view later
    // does not make one. So the view has to be attached before the model.
    if (!view || !pModel)
        return;
    // Qt's setModel gives the view a new selection model and leaves the old one alive. The old one
    // is fetched before the switch and deleted after it, and currentChanged has to be connected to
    // the new one.
    QItemSelectionModel *oldSelection = view->selectionModel();
    sortFilter = new CSortFilter(pModel, view);
    sortFilter->setSourceModel(pModel);
    view->setModel(sortFilter);
    delete oldSelection;
    QItemSelectionModel *selection = view->selectionModel();
    disconnect(selection, nullptr, this, nullptr);
    connect(selection, &QItemSelectionModel::currentChanged, this, &CModelViewWindow::OnSelectionChanged);
    connect(sortFilter, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &a, const QModelIndex &b) { OnDataChanged(a, b); });
    if (filterHeaderView)
        filterHeaderView->OnModelAttached();
}

QModelIndex CModelViewWindow::MapToSource(QModelIndex Index)
{
    // An index of any other model, a source index included, comes back invalid and not unchanged.
    // Callers must therefore know which side their index is on; MapFromSource is just as strict
    // the other way round.
    return sortFilter && Index.model() == sortFilter ? sortFilter->mapToSource(Index) : QModelIndex();
}

QModelIndex CModelViewWindow::MapFromSource(QModelIndex Index)
{
    return sortFilter && Index.model() == model ? sortFilter->mapFromSource(Index) : QModelIndex();
}

// --- Event routing ---------------------------------------------------------------------

bool CModelViewWindow::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    QWidget *viewport = view ? view->viewport() : nullptr;
    switch (pEvent->type()) {
    case QEvent::KeyPress:
        if (view && (pWatched == view || pWatched == viewport))
            OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
        break;
    case QEvent::MouseMove:
        if (viewport && pWatched == viewport)
            OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::MouseButtonPress:
        if (viewport && pWatched == viewport) {
            OnContentAreaClicked(static_cast<QMouseEvent *>(pEvent));
            // Ignoring the event does not keep it from the view. Delivery depends on the filter's
            // return value, which comes from CWindow::eventFilter at the end.
            pEvent->ignore();
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (viewport && pWatched == viewport) {
            OnContentAreaDoubleClicked(static_cast<QMouseEvent *>(pEvent));
            pEvent->ignore();
        }
        break;
    case QEvent::DragEnter:
        // An enter event counts on more objects than a drop: the view and the parent widget are in
        // this list, but a drop is handled below just for the window and the filter bar.
        if (view && InDragDropMode(view)
            && (pWatched == view || pWatched == this || pWatched == parentWidget()
                || (filterHeaderView && pWatched == filterHeaderView)))
            OnDragEnter(static_cast<QDragEnterEvent *>(pEvent));
        break;
    case QEvent::Drop:
        if (view && InDragDropMode(view) && (pWatched == this || (filterHeaderView && pWatched == filterHeaderView)))
            OnDragDrop(static_cast<QDropEvent *>(pEvent));
        break;
    default:
        break;
    }
    return CWindow::eventFilter(pWatched, pEvent);
}

// --- Keys and mouse ----------------------------------------------------------------------

void CModelViewWindow::OnKeyPressed(QKeyEvent *pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Plus:
        OnKeyPlusPressed();
        break;
    case Qt::Key_Minus:
        OnKeyMinusPressed();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The view moves the current item after this filter has run. OnSelectionChanged then uses
        // the hint for one scroll and sets it back to -1, which means no scrolling.
        scrollHint = QAbstractItemView::EnsureVisible;
        break;
    case Qt::Key_PageUp:
        ScrollBy(0, -1 - GetVisibleRowCount());
        break;
    case Qt::Key_PageDown:
        ScrollBy(0, GetVisibleRowCount());
        break;
    default:
        // The view's keyboard search moves to a found item: show it at the top.
        scrollHint = QAbstractItemView::PositionAtTop;
        break;
    }
    if (view)
        view->viewport()->update();
}

void CModelViewWindow::OnKeyPlusPressed()
{
    const QModelIndex c = GetCurrentIndex(-1);
    // Children hang from column 0, so the test for a first child goes through that column whatever
    // cell is current. A row without children ends here.
    if (!c.isValid() || !view || !c.model()->index(0, 0, c.siblingAtColumn(0)).isValid())
        return;
    view->expand(c);
    SetCurrentItem(c);
    // The item was current before, so SetCurrentItem causes no currentChanged and
    // OnSelectionChanged stays silent. The click is reported directly instead.
    if (IsActive())
        OnItemClicked(MapToSource(c));
}

void CModelViewWindow::OnKeyMinusPressed()
{
    const QModelIndex c = GetCurrentIndex(-1);
    if (!c.isValid() || !view)
        return;
    const bool hasChildren = c.model()->rowCount(c.siblingAtColumn(0)) > 0;
    // An expanded item is collapsed itself; on a leaf or an already collapsed item the key goes up
    // and collapses the parent. At the top level there is no parent, the target is invalid and
    // nothing happens.
    const QModelIndex target = hasChildren && view->isExpanded(c.siblingAtColumn(0)) ? c : c.parent();
    if (!target.isValid())
        return;
    view->collapse(target);
    SetCurrentItem(target);
    if (IsActive())
        OnItemClicked(MapToSource(target));
}

void CModelViewWindow::OnContentAreaClicked(QMouseEvent *pEvent)
{
    if (!view || !pEvent)
        return;
    CToolTip::_GetSingleton()->Hide();
    // A click lands on a row that is already in sight, so a hint left over from a key must not
    // scroll the list under the mouse.
    scrollHint = -1;
    // Kept for the drag that may follow: OnMouseMoved takes the dragged row from this point, and
    // StartDrag places the picture by it.
    lastPressPos = pEvent->position().toPoint();
    const QModelIndex index = view->indexAt(lastPressPos);
    // Clicking the current row again changes nothing in the selection, so OnItemClicked is called
    // here. Any other click goes through SetCurrentItem, whose change reaches OnSelectionChanged.
    // A click on empty space gives an invalid index and clears the current item.
    if (!view->GetBranchRect(index).contains(lastPressPos) && index.isValid() && IsCurrentItem(index)) {
        if (IsActive())
            OnItemClicked(MapToSource(index));
        return;
    }
    SetCurrentItem(index);
}

void CModelViewWindow::OnContentAreaDoubleClicked(QMouseEvent *pEvent)
{
    if (!view || !pEvent)
        return;
    const QPoint pos = pEvent->position().toPoint();
    const QModelIndex index = view->indexAt(pos);
    // A double click on the branch area toggles the item and stops there, so that opening a branch
    // does not also trigger the item's double click action. The check box is excluded below in the
    // same way.
    if (view->GetBranchRect(index).contains(pos)) {
        if (view->isExpanded(index))
            view->collapse(index);
        else
            view->expand(index);
        return;
    }
    if (!view->GetCheckRect(index).contains(pos) && IsActive())
        OnItemDoubleClicked(GetItemAt(pos));
}

void CModelViewWindow::OnMouseMoved(QMouseEvent *pEvent)
{
    if (!view || !pEvent || !(pEvent->buttons() & Qt::LeftButton))
        return;
    const QModelIndex index = view->indexAt(lastPressPos);
    if (!index.isValid())
        return;
    // With a start distance of 10, a press at (50, 40) and a move to (54, 43) makes 7 and is still
    // a click; (57, 44) makes 11 and starts the drag.
    if ((pEvent->position().toPoint() - lastPressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    if (QDrag *drag = StartDrag(index))
        drag->exec(Qt::CopyAction);
}

void CModelViewWindow::OnSelectionChanged(QModelIndex Current, QModelIndex)
{
    if (scrollHint != -1 && view) {
        view->scrollTo(Current, QAbstractItemView::ScrollHint(scrollHint));
        scrollHint = -1;
    }
    if (IsActive())
        OnItemClicked(MapToSource(Current));
}

void CModelViewWindow::OnItemClicked(QModelIndex) { UpdateActions(); }
void CModelViewWindow::OnItemDoubleClicked(QModelIndex) {}

void CModelViewWindow::OnDragEnter(QDragEnterEvent *pEvent)
{
    if (pEvent && view && pEvent->mimeData() && pEvent->mimeData()->hasFormat(QStringLiteral("text/plain"))
        && view->dragDropMode() != QAbstractItemView::NoDragDrop) {
        // The source's proposed action is taken over before accepting. An enter event without
        // plain text is left as it came.
        pEvent->setDropAction(pEvent->proposedAction());
        pEvent->accept();
    }
}

// --- Context menus -------------------------------------------------------------------------

void CModelViewWindow::ShowContextMenu(QPoint Pos)
{
    if ((view && view->IsEditing()) || !rect().contains(Pos))
        return;
    const QRect headerRect = GetHeaderRect();
    // Pos is in window coordinates, and each handler gets it relative to its own area: with the
    // header at (0, 30), a click at (12, 35) becomes (12, 5).
    if (headerRect.contains(Pos)) {
        OnHeaderContextMenuRequested(Pos - headerRect.topLeft());
        return;
    }
    const QRect content = GetContentRect();
    if (content.contains(Pos))
        OnContextMenuRequested(Pos - content.topLeft());
}

QRect CModelViewWindow::GetContentRect()
{
    // While the view is hidden the whole window counts as content, so ShowContextMenu still
    // reaches OnContextMenuRequested. GetHeaderRect is empty then and cannot claim the click.
    if (!view || !view->viewport() || !view->isVisible() || !view->viewport()->isVisible())
        return rect();
    QWidget *vp = view->viewport();
    return QRect(vp->mapTo(this, QPoint(0, 0)), vp->size());
}

QRect CModelViewWindow::GetHeaderRect()
{
    if (!view || !header || !view->isVisible())
        return QRect();
    return QRect(header->mapTo(this, QPoint(0, 0)), header->size());
}

void CModelViewWindow::AddExpandCollapseActions(QWidget *pMenu)
{
    if (!pMenu)
        return;
    // Offered under the limit ExpandAll itself applies: 19 top-level rows still qualify, 20 do
    // not. The extra row counts here.
    if (!IsAllExpanded() && !IsFlat() && GetRowCount(true) < kExpandAllMaxRows)
        pMenu->addAction(mvui->actionExpandAll);
    if (!IsAllCollapsed() && !IsFlat())
        pMenu->addAction(mvui->actionCollapseAll);
}

void CModelViewWindow::AddFilterBarToggle(QWidget *pMenu)
{
    // With the preference set, bars stay off whatever the window's flag says, so the toggle would
    // have no effect and is left out.
    if (!pMenu || *SysVars[PREF_FILTER_BARS_DISABLED].Value)
        return;
    if (!pMenu->actions().isEmpty())
        AddMenuSeparator(pMenu);
    pMenu->addAction(mvui->actionToggleFilterBar);
}

// --- Expansion and current item --------------------------------------------------------------

bool CModelViewWindow::IsFlat() { return false; }
int CModelViewWindow::GetIndentation() { return indentation; }
void CModelViewWindow::SetIndentation(int Pixels) { indentation = Pixels; }

void CModelViewWindow::ExpandAll()
{
    if (GetRowCount(true) >= kExpandAllMaxRows)
        return;
    ExpandTopLevelItems();
}

void CModelViewWindow::ExpandTopLevelItems()
{
    if (!view || !model)
        return;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        // Rows are counted in the source model and mapped one by one. A row the filter hides maps
        // to an invalid index and is skipped. Only the top level is opened, not the children's own
        // branches.
        const QModelIndex index = MapFromSource(model->index(row, 0));
        if (index.isValid())
            view->expand(index);
    }
    view->setUpdatesEnabled(true);
}

void CModelViewWindow::CollapseAll()
{
    if (!view)
        return;
    view->collapseAll();
    // A later restore must not expand them again.
    for (VIEW_STATE &state : savedStates)
        state.ExpandedItems.clear();
    // Forced, so that columns widened for child rows can shrink again; without force ResizeColumn
    // would narrow none but the last column.
    if (!IsEmpty())
        ResizeColumns(true);
}

void CModelViewWindow::ExpandItem(QModelIndex Index)
{
    if (view && Index.isValid())
        view->expand(Index);
}

bool CModelViewWindow::IsAllExpanded()
{
    if (!model || !view)
        return false;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        const QModelIndex source = model->index(row, 0);
        // Rows without children do not count, and deeper levels are not looked at. A model without
        // expandable rows is thus both all expanded and all collapsed, and neither menu action is
        // offered.
        if (model->rowCount(source) > 0 && !view->isExpanded(MapFromSource(source)))
            return false;
    }
    return true;
}

bool CModelViewWindow::IsAllCollapsed()
{
    if (!model || !view)
        return true;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        const QModelIndex source = model->index(row, 0);
        if (model->rowCount(source) > 0 && view->isExpanded(MapFromSource(source)))
            return false;
    }
    return true;
}

bool CModelViewWindow::IsItemExpanded(QModelIndex Index)
{
    // QTreeView keeps the expanded state on column 0, so asking with another cell of the row would
    // give false. The index has to be one of the view's model; source indexes go through
    // MapFromSource first.
    return view && Index.isValid() && view->isExpanded(Index.siblingAtColumn(0));
}

void CModelViewWindow::SetCurrentItem(QModelIndex Index)
{
    if (!view)
        return;
    // An invalid index is the way to clear: the branch below drops the selection together with the
    // current item.
    if (Index.isValid())
        view->setCurrentIndex(Index);
    else if (view->selectionModel())
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    view->viewport()->update();
}

void CModelViewWindow::ClearCurrentItem() { SetCurrentItem(QModelIndex()); }
void CModelViewWindow::ResetCurrentItem() { ClearCurrentItem(); }

void CModelViewWindow::SetCurrentRow(int Row)
{
    // Row counts from the top of the viewport, not from the start of the list: with rows 18 pixels
    // high, 3 means y = 54. A place below the last row clears the current item.
    if (view)
        SetCurrentItem(view->indexAt(QPoint(0, Row * rowHeight)));
}

QModelIndex CModelViewWindow::GetCurrentIndex(int Col)
{
    if (!view)
        return QModelIndex();
    const QModelIndex current = view->currentIndex();
    return Col == -1 || !current.isValid() ? current : current.siblingAtColumn(Col);
}

bool CModelViewWindow::IsCurrentItem(QModelIndex Index)
{
    const QModelIndex current = GetCurrentIndex(-1);
    // Compares rows, not cells: any column of the current row matches. Index must come from the
    // view's model, since a source index never equals one of the sort filter's.
    return current.isValid() && Index.isValid() && current.siblingAtColumn(Index.column()) == Index;
}

bool CModelViewWindow::IsItemBeingEdited(QModelIndex Index)
{
    if (!view || !view->IsEditing())
        return false;
    // An invalid index asks whether anything at all is being edited.
    if (!Index.isValid())
        return true;
    return view->GetEditIndex().siblingAtColumn(Index.column()) == Index;
}

void CModelViewWindow::ScrollToItem(QModelIndex Index, int Hint)
{
    if (view)
        view->scrollTo(Index, QAbstractItemView::ScrollHint(Hint));
}

void CModelViewWindow::OnContentChanged()
{
    if (view)
        view->setIndentation(IsFlat() ? 0 : indentation);
    if (IsOpen()) {
        ClearCurrentItem();
        // The two -1 keep the sort column and order. As the indicator does not change,
        // SetSortIndicator applies the sort itself, which puts the new content in order.
        SetSortIndicator(-1, -1);
    }
    CWindow::OnContentChanged();
    // Focus given to the window passes to the central widget while that is visible; a null proxy
    // lets the window keep it.
    setFocusProxy(centralWidget() && centralWidget()->isVisible() ? centralWidget() : nullptr);
    CheckColumnWidths();
}

void CModelViewWindow::OnVisibilityChanged(bool Visible)
{
    // The extra row is not counted, so a list holding nothing else is still filled by Init when
    // the window appears.
    if (Visible && GetRowCount(false) == 0) {
        Init();
        ResizeColumns(true);
    }
    CheckColumnWidths();
    CWindow::OnVisibilityChanged(Visible);
}

// --- Lookups -----------------------------------------------------------------------------------

int CModelViewWindow::GetRowCount(bool WithExtraRow)
{
    if (!model)
        return 0;
    const int rows = model->rowCount(QModelIndex());
    // Counts top-level rows of the source model, including those the filter hides. Five rows of
    // which one is the extra row give 4, or 5 with WithExtraRow; qMax keeps an empty model at 0.
    return HasExtraRow() && !WithExtraRow ? qMax(0, rows - 1) : rows;
}

int CModelViewWindow::GetVisibleRowCount()
{
    if (!view || rowHeight <= 0)
        return 0;
    // Rounds down to whole rows: 250 pixels at 18 per row give 13, and a row cut off at the bottom
    // is not counted.
    return view->viewport()->height() / rowHeight;
}

int CModelViewWindow::GetItemDepth(QModelIndex Index)
{
    int depth = 0;
    for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

QModelIndex CModelViewWindow::GetTopLevelParent(QModelIndex Index)
{
    while (Index.parent().isValid())
        Index = Index.parent();
    return Index;
}

QModelIndex CModelViewWindow::GetNextSibling(QModelIndex Index)
{
    // Works on children only: a top-level item gets an invalid index even when another row follows
    // it, as does the last child of a parent.
    if (!model || !Index.isValid() || !Index.parent().isValid())
        return QModelIndex();
    return Index.model()->index(Index.row() + 1, Index.column(), Index.parent());
}

QModelIndex CModelViewWindow::GetTopItem(int Row)
{
    if (!view || !header || !view->verticalScrollBar())
        return QModelIndex();
    // The first row lies above the viewport by the rows scrolled away: scrolled by 10 rows of 18
    // pixels, it is at y = -180. This needs a scroll bar that counts rows and rows of equal
    // height.
    const QPoint first(header->sectionViewportPosition(0), -(view->verticalScrollBar()->value() * rowHeight));
    const QModelIndex top = view->indexAt(first);
    return Row > 0 && top.isValid() ? top.sibling(Row, top.column()) : top;
}

QModelIndex CModelViewWindow::GetItemAtOffset(QModelIndex Index, int Rows)
{
    for (int step = 0; step < qAbs(Rows) && Index.isValid(); ++step) {
        // The view's order enters expanded children and leaves them again; without a view the walk
        // stays among siblings. Running past either end gives an invalid index, and 0 rows gives
        // Index back.
        if (view)
            Index = Rows < 0 ? view->indexAbove(Index) : view->indexBelow(Index);
        else
            Index = Index.sibling(Index.row() + (Rows < 0 ? -1 : 1), Index.column());
    }
    return Index;
}

QModelIndex CModelViewWindow::GetItemAbove(QModelIndex Index) { return GetItemAtOffset(Index, -1); }
QModelIndex CModelViewWindow::GetItemBelow(QModelIndex Index) { return GetItemAtOffset(Index, 1); }

QModelIndex CModelViewWindow::GetItemAtTopEdge(QModelIndex Index)
{
    if (!view)
        return QModelIndex();
    const QRect r = view->visualRect(Index);
    if (r.isNull())
        return QModelIndex();
    // Finds the neighbour by position: a row from y = 36 to 53 has its centre at 44, and 18 pixels
    // higher, at 26, lies the row above. The column stays the same. GetItemAtBottomEdge does this
    // downwards.
    return view->indexAt(QPoint(r.center().x(), r.center().y() - rowHeight));
}

QModelIndex CModelViewWindow::GetItemAtBottomEdge(QModelIndex Index)
{
    if (!view)
        return QModelIndex();
    const QRect r = view->visualRect(Index);
    if (r.isNull())
        return QModelIndex();
    return view->indexAt(QPoint(r.center().x(), r.center().y() + rowHeight));
}

QModelIndexList CModelViewWindow::GetRowIndexes(QModelIndex Index)
{
    QModelIndexList row;
    if (!Index.isValid())
        return row;
    for (int col = 0; col < GetColumnCount(); ++col)
        row.append(Index.siblingAtColumn(col));
    return row;
}

QModelIndex CModelViewWindow::GetItemAt(QPoint Pos)
{
    return view ? MapToSource(view->indexAt(Pos)) : QModelIndex();
}

// Rows in view order, walked through the view's own order (indexBelow) so
// that rows outside the viewport count too.
QModelIndexList CModelViewWindow::GetAllItems(int Col, bool MapToSourceModel)
{
    QModelIndexList items;
    if (!view || !header || !view->model())
        return items;
    // indexBelow steps over the children of collapsed items, so they are not in the list, and the
    // searches by name, text and pointer built on it do not find them.
    for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) {
        const QModelIndex cell = i.siblingAtColumn(Col);
        items.append(MapToSourceModel ? MapToSource(cell) : cell);
    }
    return items;
}

QModelIndexList CModelViewWindow::GetVisibleItems(int Col)
{
    QModelIndexList items;
    if (!view || !header || rowHeight <= 0)
        return items;
    // Starts at the top edge of the viewport and goes down one row height at a time until a row no
    // longer touches it. The cells returned are source indexes.
    for (QModelIndex i = view->indexAt(QPoint(header->sectionViewportPosition(Col), 0));
         i.isValid() && IsItemVisible(i); i = GetItemAtBottomEdge(i))
        items.append(MapToSource(i.siblingAtColumn(Col)));
    return items;
}

bool CModelViewWindow::IsItemVisible(QModelIndex Index, QModelIndex Last)
{
    if (!view || !view->viewport() || !Index.isValid())
        return false;
    const QRect area = view->viewport()->rect();
    const QRect first = view->visualRect(Index);
    if (!Last.isValid())
        return first.intersects(area);
    const QRect last = view->visualRect(Last);
    // With Last given, the two stand for a range. If Index starts at y = -36 and Last at 360 in a
    // viewport 180 high, neither is in sight, but the differing signs show that the range spans
    // the top edge.
    return first.intersects(area) || last.intersects(area) || ((first.top() < 0) != (last.top() < 0));
}

QModelIndexList CModelViewWindow::GetChildItems(QModelIndex Index, bool Expanded, bool All)
{
    QModelIndexList items;
    if (!Index.isValid())
        return items;
    const QAbstractItemModel *m = Index.model();
    // Children are looked up under column 0, but the cells returned are in Index's own column and
    // belong to the same model as Index.
    const QModelIndex parent = Index.siblingAtColumn(0);
    for (int row = 0;; ++row) {
        const QModelIndex child = m->index(row, Index.column(), parent);
        if (!child.isValid())
            break;
        items.append(child);
        const bool expanded = Expanded && IsItemExpanded(m == model ? MapFromSource(child) : child);
        // All descends everywhere, Expanded only into open items, and with neither the direct
        // children are the whole result. A child comes before its own descendants.
        if (All || expanded)
            items.append(GetChildItems(child, Expanded, All));
    }
    return items;
}

QModelIndex CModelViewWindow::GetItemByRowPath(int Col, QList<int> Rows)
{
    if (Rows.isEmpty())
        return QModelIndex();
    if (Col == -1)
        Col = GetCurrentIndex(-1).column();
    QModelIndex index = GetTopItem(Rows.first());
    if (index.isValid() && Col >= 0)
        index = index.siblingAtColumn(Col);
    // The first number is a top-level row, each further one a row among the children: {2, 0} is
    // the first child of the third row. The descent stops at an item outside the viewport and
    // returns that item; a row that does not exist gives an invalid index.
    for (int k = 1; k < Rows.size() && index.isValid() && IsItemVisible(index); ++k)
        index = index.model()->index(Rows.at(k), qMax(Col, 0), index.siblingAtColumn(0));
    return index;
}

QModelIndex CModelViewWindow::GetModelIndex(QString Name, Qt::CaseSensitivity Case)
{
    for (const QModelIndex &i : GetAllItems(0, false))
        if (QString::compare(i.data(Qt::DisplayRole).toString(), Name, Case) == 0)
            return MapToSource(i);
    return QModelIndex();
}

QModelIndex CModelViewWindow::GetModelIndexByPointer(const void *pData)
{
    // Mapped to the source first, because the internal pointers of the sort filter's indexes are
    // its own and would never match pData.
    for (const QModelIndex &i : GetAllItems(0, true))
        if (i.internalPointer() == pData)
            return i;
    return QModelIndex();
}

QModelIndex CModelViewWindow::FindItemByName(int Col, QString Name)
{
    for (const QModelIndex &i : GetAllItems(Col, false))
        if (ItemName(i) == Name)
            return i;
    return QModelIndex();
}

QModelIndex CModelViewWindow::FindItem(int Col, QString Text)
{
    QModelIndex firstCandidate;
    QModelIndex caseless;
    for (const QModelIndex &i : GetAllItems(Col, false)) {
        const QString name = ItemName(i);
        if (!name.contains(Text, Qt::CaseInsensitive))
            continue;
        // An exact name wins at once, then the first that differs in case alone, then the first
        // that contains the text. Searching "main" in "domain()", "Main()" and "main(int)" gives
        // the last; without it "Main()" would be found, and failing that "domain()".
        if (name == Text)
            return i;
        if (!caseless.isValid() && name.compare(Text, Qt::CaseInsensitive) == 0)
            caseless = i;
        if (!firstCandidate.isValid())
            firstCandidate = i;
    }
    return caseless.isValid() ? caseless : firstCandidate;
}

// --- Drag ------------------------------------------------------------------------------------

QDrag *CModelViewWindow::StartDrag(QModelIndex Index)
{
    if (!view || !model || !Index.isValid())
        return nullptr;
    const QString text = Index.data(Qt::DisplayRole).toString();
    const QVariant decoration = Index.data(Qt::DecorationRole);
    QPixmap pix = decoration.value<QPixmap>();
    // The decoration may be a pixmap or an icon; the icon is tried when no pixmap comes out of it.
    if (pix.isNull())
        pix = decoration.value<QIcon>().pixmap(16, QIcon::Normal, QIcon::Off);
    const QVariant fontValue = Index.data(Qt::FontRole);
    const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : view->font();
    const QRect item = view->visualRect(Index);
    const int pixWidth = pix.isNull() ? 0 : pix.width() + 6;
    // A text 80 wide with a 16 pixel icon gives 80 + 22 + 12 = 114. The height is at least 1,
    // since a pixmap without height is null and cannot be painted on.
    QPixmap picture(QFontMetrics(font).horizontalAdvance(text) + pixWidth + 12, qMax(1, item.height()));
    picture.fill(GetBaseColor());
    {
        QPainter painter(&picture);
        painter.setPen(GetTextColor(true));
        // drawRect's outline reaches one pixel beyond the rectangle's size, so without the
        // adjustment the right and bottom edges would fall outside the picture.
        painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
        if (!pix.isNull())
            painter.drawPixmap(0, 0, pix);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(pixWidth, 1), QPoint(picture.width() - 1, picture.height() - 2)),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    auto *mime = new QMimeData;
    mime->setText(text);
    // The drag takes over the mime data, and Qt deletes the drag object once its exec has
    // finished, so the caller must not delete it.
    auto *drag = new QDrag(view);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    // Keeps the picture under the mouse where the row was gripped: a press at (50, 40) on an item
    // starting at (20, 36) gives (30, 4).
    drag->setHotSpot(lastPressPos - item.topLeft());
    return drag;
}
