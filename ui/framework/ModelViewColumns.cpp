// CModelViewWindow: column declarations, automatic widths, the show-and-hide menu, sorting and the filter bar switch.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/ModelViewWindowForm.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include "foundation/SysVar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

// Width classes of 5 pixels for the 90 % rule; one table for every window,
// cleared per column (all windows paint in the GUI thread).
constexpr int kWidthClasses = 400;
std::array<int, kWidthClasses> g_widthHistogram;

// At most about this many rows are measured for a column's width, twice as
// many when the list is just short of twice as long.
constexpr int kMeasuredRows = 2048;

// The position of the nth row measured: one row of each stretch of Stride
// rows, at a place that varies from stretch to stretch, so that rows long
// every few (every fourth, say) are not all stepped over.
int SampledRow(int n, int Stride)
{
    return n * Stride + (Stride > 1 ? int((U32(n) * 2654435761u >> 8) % U32(Stride)) : 0);
}

// The narrowest automatic width, and the width of a column without one.
constexpr int kMinColumnWidth = 27;

} // namespace

// --- Declarations -------------------------------------------------------------------

void CModelViewWindow::SetColumnFlags(int Col, U8 Flags)
{
    if (Flags & COLUMN_FLAG_VALUE_FONT)
        Flags |= COLUMN_FLAG_TEXT;
    if (Flags & (COLUMN_FLAG_HEX | COLUMN_FLAG_DEC | COLUMN_FLAG_BIN | COLUMN_FLAG_FLOAT))
        Flags |= COLUMN_FLAG_NUMBER;
    columnFlags[Col] = Flags;
}

U8 CModelViewWindow::GetColumnFlags(int Col) { return columnFlags.value(Col, COLUMN_FLAG_TEXT); }

QFont CModelViewWindow::GetColumnFont(int Col)
{
    const U8 flags = GetColumnFlags(Col);
    const bool value = (flags & COLUMN_FLAG_VALUE_FONT) || !(flags & COLUMN_FLAG_TEXT);
    return GetFont(value ? FONT_ITEM_VALUE : FONT_ITEM_NAME);
}

void CModelViewWindow::SetColumnName(int Col, QString Name) { columnNames[Col] = Name; }
QString CModelViewWindow::GetColumnName(int Col) { return columnNames.value(Col); }

QString CModelViewWindow::GetColumnTitle(int Col)
{
    const QString name = GetColumnName(Col);
    if (!name.isEmpty())
        return name;
    return model ? model->headerData(Col, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void CModelViewWindow::SetColumnMinWidth(int Col, int Width) { columnMinWidths[Col] = Width; }
void CModelViewWindow::SetColumnFitToContents(int Col, bool Fit) { columnFitAll[Col] = Fit ? 1 : 0; }
void CModelViewWindow::SetColumnHideable(int Col, bool Hideable) { columnNotHideable[Col] = !Hideable; }
bool CModelViewWindow::IsColumnHideable(int Col) { return !columnNotHideable.value(Col, false); }
void CModelViewWindow::SetColumnEditable(int Col, bool Editable) { columnEditable[Col] = Editable; }
bool CModelViewWindow::IsColumnEditable(int Col) { return columnEditable.value(Col, false); }

void CModelViewWindow::SetColumnSrcLanguage(int Col, int Lang)
{
    if (CItemDelegate *delegate = view ? view->GetItemDelegate() : nullptr)
        delegate->SetColumnSrcLanguage(Col, Lang);
}

void CModelViewWindow::SetGridLines(bool Horizontal, bool Vertical)
{
    if (CItemDelegate *delegate = view ? view->GetItemDelegate() : nullptr)
        delegate->SetGridLines(Horizontal, Vertical);
}

void CModelViewWindow::SetSyntaxColoring(bool Enabled)
{
    if (CItemDelegate *delegate = view ? view->GetItemDelegate() : nullptr)
        delegate->SetSyntaxColoring(Enabled);
}

void CModelViewWindow::SetHasExtraRow(bool HasExtraRow)
{
    CItemDelegate *delegate = view ? view->GetItemDelegate() : nullptr;
    if (!delegate)
        return;
    delegate->SetHasExtraRow(HasExtraRow);
    if (model)
        model->Refresh();
}

bool CModelViewWindow::HasExtraRow()
{
    const CItemDelegate *delegate = view ? view->GetItemDelegate() : nullptr;
    return delegate && delegate->HasExtraRow();
}

// --- Geometry -------------------------------------------------------------------------

int CModelViewWindow::GetColumnCount()
{
    if (header)
        return header->count();
    return model ? model->columnCount(QModelIndex()) : 0;
}

int CModelViewWindow::GetVisibleColumnCount()
{
    if (!header)
        return model ? model->columnCount(QModelIndex()) : 0;
    int n = 0;
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i))
            ++n;
    return n;
}

int CModelViewWindow::GetLastVisibleColumn()
{
    auto *tableHeader = qobject_cast<CTableHeader *>(header);
    if (!header)
        return 0;
    const int visible = GetVisibleColumnCount();
    if (visible == 0)
        return -1;
    if (tableHeader)
        return tableHeader->GetLogicalIndex(visible - 1);
    for (int v = header->count() - 1; v >= 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            return header->logicalIndex(v);
    return -1;
}

int CModelViewWindow::GetColumnWidth(int Col) { return header ? header->sectionSize(Col) : 0; }

QSize CModelViewWindow::GetColumnSizeHint(int Col)
{
    const int width = columnAutoWidths.value(Col, 0);
    return QSize(width > 0 ? width : kMinColumnWidth, header ? header->sizeHint().height() : 0);
}

QSize CModelViewWindow::GetItemSizeHint(QModelIndex Index)
{
    const int width = columnAutoWidths.value(Index.column(), 0);
    return QSize(width > 0 ? width : kMinColumnWidth, rowHeight);
}

int CModelViewWindow::GetHeaderTextWidth(int Col)
{
    if (!header)
        return kMinColumnWidth;
    const QString text = model ? model->headerData(Col, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    int w = QFontMetrics(header->font()).horizontalAdvance(text);
    QStyle *style = QApplication::style();
    w += 2 * style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing)
        + (IsSortingEnabled() ? style->pixelMetric(QStyle::PM_IndicatorWidth) : 14);
    return qMax(qMax(w, kMinColumnWidth), columnMinWidths.value(Col, 0));
}

void CModelViewWindow::ResizeColumns(bool Force)
{
    if (!view)
        return;
    if (header) {
        const int last = GetLastVisibleColumn();
        if (last >= 0)
            header->setSectionResizeMode(last, QHeaderView::Interactive);
    }
    for (int i = 0; i < GetColumnCount(); ++i)
        ResizeColumn(i, Force);
}

// Walks the rows the view shows (expanded rows included) once, by position,
// and sizes the column to fit nine rows in ten, but never below its header.
// A long list is measured on rows spread evenly over it: nine in ten of a
// few thousand such rows fit where nine in ten of all do, and measuring each
// text of a list of 60,000 functions held the window a quarter of a second.
void CModelViewWindow::ResizeColumn(int Col, bool Force)
{
    if (!header || !view || rowHeight <= 0)
        return;
    const int x = header->sectionViewportPosition(Col);
    const int top = -(view->verticalScrollBar()->value() * rowHeight);
    QModelIndex row = view->indexAt(QPoint(x, top));
    // Read after indexAt, which lays out the rows and sets the bar's range.
    const QScrollBar *bar = view->verticalScrollBar();
    const int stride = std::max(1, (bar->maximum() + bar->pageStep()) / kMeasuredRows);
    const int h = GetHeaderTextWidth(Col);
    const int last = GetLastVisibleColumn();
    const U8 flags = GetColumnFlags(Col);
    const bool valueFont = (flags & COLUMN_FLAG_VALUE_FONT) || !(flags & COLUMN_FLAG_TEXT);
    const int cw = valueFont ? GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0")) : GetAvgCharWidth();
    const bool fit = columnFitAll.value(Col, 0) != 0;
    g_widthHistogram.fill(0);
    int maxW = 0;
    int n = 0;
    int extra = -1;  // measured on the first row
    QStyle *style = view->style();
    while (row.isValid()) {
        int w = view->visualRect(row).left() - x;
        // Counted characters underestimate a proportional font's wide ones
        // ("demo.c:51" lost its last digit): the text's own width in its font
        // counts when it is wider.
        const QString text = row.data(Qt::DisplayRole).toString();
        const QVariant font = row.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
        w += std::max(int(text.size()) * cw, metrics.horizontalAdvance(text));
        w += Col == last ? 7 : 14;
        if (extra <= 0) {
            extra = 0;
            const QVariant decoration = row.data(Qt::DecorationRole);
            if (decoration.isValid()) {
                const QIcon icon = decoration.value<QIcon>();
                if (!icon.isNull())
                    extra += icon.actualSize(QSize(16, 16), QIcon::Normal, QIcon::Off).width();
                else
                    extra += decoration.value<QPixmap>().width();
                extra += style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
            }
            if (row.data(Qt::CheckStateRole).isValid())
                extra += style->pixelMetric(QStyle::PM_IndicatorWidth);
        }
        w += extra;
        const int cls = (w + 4) / 5;
        if (cls >= 0 && cls < kWidthClasses)
            ++g_widthHistogram[cls];
        maxW = qMax(maxW, w);
        ++n;
        row = view->indexAt(QPoint(x, top + SampledRow(n, stride) * rowHeight));
    }
    int width;
    if (Col == last) {
        width = qMax(maxW, h);
    } else if (maxW <= h) {
        width = h;
    } else if (maxW <= kMinColumnWidth || fit) {
        width = maxW;
    } else {
        width = 1995;
        int sum = 0;
        for (int k = 0; k < kWidthClasses; ++k) {
            sum += g_widthHistogram[k];
            // Class k holds the widths up to 5 k: that width fits them.
            if (float(sum) / float(n) >= 0.9f) {
                width = 5 * k;
                break;
            }
        }
        width = qMax(width, h);
    }
    if (Force || Col == last || width > header->sectionSize(Col)) {
        columnAutoWidths[Col] = width;
        header->resizeSection(Col, width);
    }
}

void CModelViewWindow::CheckColumnWidths()
{
    if (!centralWidget() || !centralWidget()->isVisible() || !view || !header)
        return;
    for (int i = 0; i < header->count(); ++i) {
        const int size = header->sectionSize(i);
        if (size > 0 && size < kMinColumnWidth) {
            ResizeColumns(true);
            return;
        }
    }
}

void CModelViewWindow::OnColumnResized(int)
{
    if (header && !header->stretchLastSection())
        header->setStretchLastSection(true);
}

QByteArray CModelViewWindow::SaveHeaderState() { return header ? header->saveState() : QByteArray(); }

bool CModelViewWindow::RestoreHeaderState(QByteArray State)
{
    if (!header)
        return false;
    if (!State.isEmpty())
        header->restoreState(State);
    return true;
}

bool CModelViewWindow::ResizesOnExpand(QModelIndex Index)
{
    const QVariant v = Index.data(ROLE_RESIZE_ON_EXPAND);
    return v.isValid() ? v.toBool() : TestFlag(WINDOW_FLAG_RESIZE_ON_EXPAND);
}

bool CModelViewWindow::ResizesOnCollapse(QModelIndex Index)
{
    const QVariant v = Index.data(ROLE_RESIZE_ON_COLLAPSE);
    return v.isValid() ? v.toBool() : TestFlag(WINDOW_FLAG_RESIZE_ON_COLLAPSE);
}

void CModelViewWindow::OnItemExpanded(QModelIndex Index)
{
    if (ResizesOnExpand(Index))
        ResizeColumns(false);
    // The children that just appeared are due for a refresh; the item keeps its state.
    const QModelIndex source = MapToSource(Index);
    if (!source.isValid())
        return;
    const U8 state = GetItemState(source);
    SetItemState(source, 0, false);
    for (const QModelIndex &child : GetChildItems(source, true, false))
        SetItemState(child, 0, false);
    SetItemState(source, state, false);
}

void CModelViewWindow::OnItemCollapsed(QModelIndex Index)
{
    if (ResizesOnCollapse(Index))
        ResizeColumns(true);
}

// --- Visibility -------------------------------------------------------------------------

void CModelViewWindow::SetColumnVisible(int Col, bool Visible)
{
    auto *tableHeader = qobject_cast<CTableHeader *>(header);
    if (!view || !tableHeader || GetColumnCount() == 0)
        return;
    if (!Visible && GetVisibleColumnCount() <= 1)
        return;
    const int lastBefore = GetLastVisibleColumn();
    for (int i = 0; i < header->count(); ++i)
        header->setSectionResizeMode(i, QHeaderView::Interactive);
    tableHeader->SetSectionHidden(Col, !Visible);
    // The column that was last was sized with the last column's small margin
    // (or stretched, and Qt gives it back that size): no longer last, it
    // takes the width its rows need, or its texts show cut.
    if (lastBefore >= 0 && lastBefore != GetLastVisibleColumn() && !header->isSectionHidden(lastBefore))
        ResizeColumn(lastBefore, true);
}

void CModelViewWindow::OnHeaderContextMenuRequested(QPoint)
{
    const QPoint cursor = QCursor::pos();
    CPopupMenu menu(cursor);
    for (int i = 0; i < GetColumnCount(); ++i) {
        if (columnNotHideable.value(i, false))
            continue;
        columnNotHideable[i] = false;
        QAction *action = menu.addAction(model ? model->headerData(i, Qt::Horizontal).toString() : QString());
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(i));
        connect(action, &QAction::triggered, this, &CModelViewWindow::OnHeaderContextMenuActionTriggered);
    }
    if (!menu.isEmpty())
        CPopupMenu::Exec(&menu, cursor);
}

void CModelViewWindow::OnHeaderContextMenuActionTriggered()
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action || !model)
        return;
    // Columns that share a title are shown and hidden together.
    for (int i = 0; i < GetColumnCount(); ++i)
        if (model->headerData(i, Qt::Horizontal).toString() == action->text())
            SetColumnVisible(i, action->isChecked());
}

// --- Sorting ------------------------------------------------------------------------------

void CModelViewWindow::SetSortingEnabled(bool Enabled)
{
    if (view)
        view->setSortingEnabled(Enabled);
}

bool CModelViewWindow::IsSortingEnabled() { return view && view->isSortingEnabled(); }

void CModelViewWindow::SetSortIndicator(int Col, int Ascending)
{
    if (!IsOpen() || !header)
        return;
    if (!IsSortingEnabled() && IsEmpty())
        return;
    const Qt::SortOrder order = Ascending == -1 ? header->sortIndicatorOrder()
        : Ascending != 0                        ? Qt::AscendingOrder
                                                : Qt::DescendingOrder;
    if (Col < 0 || Col >= GetColumnCount())
        Col = header->sortIndicatorSection();
    // The same indicator again emits nothing, so the sort is applied here.
    const bool same = Col == header->sortIndicatorSection() && order == header->sortIndicatorOrder();
    header->setSortIndicator(Col, order);
    if (same && IsSortingEnabled() && view->model())
        view->model()->sort(Col, order);
}

int CModelViewWindow::GetSortColumn() { return header ? header->sortIndicatorSection() : 0; }
Qt::SortOrder CModelViewWindow::GetSortOrder() { return header ? header->sortIndicatorOrder() : Qt::AscendingOrder; }

void CModelViewWindow::SetSrcLanguage(int Lang)
{
    CWindow::SetSrcLanguage(Lang);
    ClearCurrentItem();
    SetSortIndicator(-1, -1);
    ResizeColumns(false);
}

// --- Filter bar switch ----------------------------------------------------------------------

bool CModelViewWindow::IsFilterBarEnabled() { return TestFlag(WINDOW_FLAG_FILTER_BAR); }
void CModelViewWindow::SetFilterBarEnabled(bool Enabled) { SetFlag(WINDOW_FLAG_FILTER_BAR, Enabled); }

void CModelViewWindow::OnActionToggleFilterBarTriggered()
{
    SetFilterBarEnabled(mvui->actionToggleFilterBar->isChecked());
}

void CModelViewWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value)
{
    if (Flag == WINDOW_FLAG_FILTER_BAR && filterHeaderView) {
        // The preference switches every window's bar off.
        filterHeaderView->SetEnabled(Value && *SysVars[PREF_FILTER_BARS_DISABLED].Value == 0);
        filterHeaderView->OnDataModelReset();
    }
    if (Flag == WINDOW_FLAG_ACCEPT_DROPS) {
        if (filterHeaderView)
            filterHeaderView->setAcceptDrops(Value);
        if (view)
            view->setAcceptDrops(Value);
    }
    CWindow::OnFlagChanged(Flag, Value);
}
