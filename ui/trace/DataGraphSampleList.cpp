// CDataGraphWindow: the Samples tab: the records of the sample ring painted page by page on the table's viewport, with the sample cursor row.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSamplesDataModel.h"
#include "ui/trace/DataGraphSetupDataModel.h"

#include "foundation/Format.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>

// The table view holds no rows: a million records would make a million
// items. The window draws only the rows in view and scrolls them with its own
// bar, whose value is the first record shown.

QScrollBar *CDataGraphWindow::GetSampleScrollBar() const { return verticalScrollBarSamples; }

int CDataGraphWindow::GetRowsPerPage() const
{
    if (rowHeight <= 0 || !samplesView || !samplesView->viewport())
        return 0;
    // Counts whole rows only and never more than there are records; UpdateSampleScrollBar relies
    // on that limit for its unsigned subtraction.
    return int(qMin<U64>(U64(samplesView->viewport()->height() / rowHeight), hssBuffer.GetCount()));
}

int CDataGraphWindow::GetCursorRow() const
{
    // The cursor is kept as an offset from the first row shown. Scrolling therefore leaves it at
    // the same height in the view and moves it to another record.
    return (verticalScrollBarSamples ? verticalScrollBarSamples->value() : 0) + sampleCursorOffset;
}

double CDataGraphWindow::GetSampleValue(int expr, I64 row)
{
    // Rows and expressions out of range read as 0, so callers need no check of their own.
    if (row < 0 || U64(row) >= hssBuffer.GetCount() || expr < 0 || expr >= setupModel->GetExpressionCount())
        return 0;
    return hssBuffer.GetValue(setupModel->GetExpression(expr), U64(row));
}

QString CDataGraphWindow::GetSampleText(I64 row, int column)
{
    if (row < 0 || U64(row) >= hssBuffer.GetCount() || column < 0)
        return QString();
    if (column == 0)
        return Util::FormatDec(row, true);
    if (column == 1)
        return Util::FormatTime(U64(GetSampleTime(U64(row))), false) + QStringLiteral(" s");
    // Columns 0 and 1 are the record number and its time, so expression 0 sits in column 2.
    return setupModel->FormatValue(column - 2, GetSampleValue(column - 2, row), -1, true);
}

QRect CDataGraphWindow::GetCellRect(int r, int column) const
{
    if (!samplesView)
        return QRect(0, 0, -1, -1);
    const QHeaderView *head = samplesView->header();
    const QScrollBar *hbar = samplesView->horizontalScrollBar();
    // A hidden horizontal bar may still hold an old value, which must not shift the cells.
    const int shift = hbar && hbar->isVisible() ? hbar->value() : 0;
    const int viewportRight = samplesView->viewport()->width() - 1;
    const int count = head->count();
    const int left = column < 0 ? 0 : head->sectionPosition(column) - shift;
    // Column -1 stands for the whole row. A cell ends one pixel before the next column starts, and
    // the last one reaches the viewport's right edge.
    const int right = column < 0 || column + 1 >= count ? viewportRight : head->sectionPosition(column + 1) - shift - 1;
    return QRect(QPoint(left, r * rowHeight), QPoint(right, (r + 1) * rowHeight - 1));
}

void CDataGraphWindow::UpdateSampleScrollBar()
{
    if (!verticalScrollBarSamples || !frameScrollBar)
        return;
    const int rows = GetRowsPerPage();
    const U64 count = hssBuffer.GetCount();
    // The largest first row that still fills a page: 1000 records at 30 rows give 970. The bar
    // holds an int, hence the cap.
    const int max = int(qMin<U64>(count - U64(rows), U64(INT_MAX)));
    verticalScrollBarSamples->setUpdatesEnabled(false);
    if (verticalScrollBarSamples->maximum() != max)
        verticalScrollBarSamples->setRange(0, max);
    verticalScrollBarSamples->setPageStep(qMax(1, rows));
    verticalScrollBarSamples->setUpdatesEnabled(true);
    const QScrollBar *hbar = samplesView->horizontalScrollBar();
    // The bottom margin makes the bar end above the horizontal one when that is shown.
    const int m = 1 + (hbar && hbar->isVisible() ? hbar->sizeHint().height() : 0);
    frameScrollBar->setContentsMargins(0, 1, 0, m);
    // The bar is hidden when all records fit on one page.
    frameScrollBar->setVisible(count != U64(rows));
}

void CDataGraphWindow::PaintSampleList()
{
    QWidget *viewport = samplesView->viewport();
    QPainter painter(viewport);
    painter.fillRect(viewport->rect(), viewport->palette().color(QPalette::Base));
    painter.setFont(GetFont(FONT_ITEM_VALUE));
    // Without a valid active expression only the background is painted.
    if (activeExpression < 0 || !GetSeries(activeExpression).isValid)
        return;
    // The flag is set when the repaint comes from the bar itself, whose range then stays
    // untouched. It is only read here; SetCursorRow, among others, clears it.
    if (!skipScrollBarUpdate)
        UpdateSampleScrollBar();
    painter.setBrush(Qt::transparent);
    painter.setPen(GetTextColor(true));
    const I64 first = verticalScrollBarSamples->value();
    const int n = GetRowsPerPage();
    // One row more than fits, for the part of a row at the bottom: 30 rows from record 100 paint
    // 100 to 130. With no rows last is below first and the loop does not run.
    const I64 last = first + n - 1 + (n > 0 ? 1 : 0);
    const I64 cursorRow = GetCursorRow();
    const U64 count = hssBuffer.GetCount();
    const int columns = samplesModel->columnCount();
    const QColor grid = ::GetColor(COLOR_TABLE_GRID_LINES);
    const QColor window = viewport->palette().color(QPalette::Window);
    for (I64 i = first; i <= last; i++) {
        const int r = int(i - first);
        const QRect row = GetCellRect(r, -1);
        const bool isCursor = i == cursorRow;
        if (isCursor) {
            painter.fillRect(row.adjusted(0, 0, 0, -2), ::GetColor(COLOR_HIGHLIGHT_LIGHT));
        } else {
            painter.setPen(grid);
            painter.drawLine(row.bottomLeft(), row.bottomRight());
        }
        // Rows past the last record keep their grid line but get no text.
        if (i < 0 || U64(i) >= count || columns == 0)
            continue;
        for (int j = 0; j < columns; j++) {
            const QString text = GetSampleText(i, j);
            const QRect cell = GetCellRect(r, j);
            painter.setPen(isCursor ? window : grid);
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.setPen(GetTextColor(true));
            painter.drawText(cell.translated(4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
}

// --- Input ------------------------------------------------------------------------------------------------

bool CDataGraphWindow::FilterSampleListEvent(QObject *pWatched, QEvent *pEvent)
{
    const bool onViewport = pWatched == samplesView->viewport();
    switch (pEvent->type()) {
    case QEvent::Paint:
        if (!onViewport)
            return false;
        PaintSampleList();
        return true;
    case QEvent::MouseButtonPress:
        // Without a row height the division below would fail.
        if (!onViewport || rowHeight <= 0)
            return false;
        OnValueListItemClicked(int(static_cast<QMouseEvent *>(pEvent)->position().y()) / rowHeight);
        // The click has moved the cursor row, but the event goes on so that the view can handle it
        // as well.
        return false;
    case QEvent::Wheel:
        if (!onViewport)
            return false;
        OnValueListWheelScrolled(pWatched, static_cast<QWheelEvent *>(pEvent));
        return true;
    case QEvent::KeyPress:
        return OnValueListKeyPressed(static_cast<QKeyEvent *>(pEvent));
    default:
        return false;
    }
}

void CDataGraphWindow::SetCursorRow(I64 row)
{
    // Only the offset from the first row shown is stored, so GetCursorRow gives this row back as
    // long as the bar stays where it is.
    sampleCursorOffset = int(row - (verticalScrollBarSamples ? verticalScrollBarSamples->value() : 0));
    skipScrollBarUpdate = 0;
    samplesView->viewport()->update();
}

void CDataGraphWindow::OnValueListItemClicked(int r)
{
    SetCursorRow(I64(verticalScrollBarSamples ? verticalScrollBarSamples->value() : 0) + r);
}

void CDataGraphWindow::ScrollSamples(int d)
{
    // setValue limits the result to the bar's range, so paging past either end stops there.
    if (verticalScrollBarSamples)
        verticalScrollBarSamples->setValue(verticalScrollBarSamples->value() + d);
}

bool CDataGraphWindow::OnValueListKeyPressed(QKeyEvent *pEvent)
{
    // With nothing to scroll the key is left to others.
    if (setupModel->GetExpressionCount() == 0 || hssBuffer.GetCount() == 0)
        return false;
    switch (pEvent->key()) {
    // The arrow keys move the bar and not the offset, so the cursor row steps along with the
    // records scrolling under it.
    case Qt::Key_Up:
        ScrollSamples(-1);
        return true;
    case Qt::Key_Down:
        ScrollSamples(1);
        return true;
    case Qt::Key_PageUp:
        ScrollSamples(-GetRowsPerPage());
        return true;
    case Qt::Key_PageDown:
        ScrollSamples(GetRowsPerPage());
        return true;
    default:
        return false;
    }
}

void CDataGraphWindow::OnValueListWheelScrolled(QObject *pWatched, QWheelEvent *pEvent)
{
    const bool horizontal = pEvent->angleDelta().x() != 0 && pEvent->angleDelta().y() == 0;
    QObject *target = horizontal ? static_cast<QObject *>(samplesView->horizontalScrollBar())
                                 : static_cast<QObject *>(verticalScrollBarSamples);
    // Sending the event back to the object it came from would loop.
    if (!target || target == pWatched)
        return;
    // The receiver gets a copy of its own, which lives until sendEvent returns; the original stays
    // with its sender.
    std::unique_ptr<QEvent> copy(pEvent->clone());
    QCoreApplication::sendEvent(target, copy.get());
}

void CDataGraphWindow::OnScrollBarValueListValueChanged(int)
{
    // The next painting must not set the range of the bar that is just being moved.
    skipScrollBarUpdate = 1;
    samplesView->viewport()->update();
}

void CDataGraphWindow::ScrollToSample(I64 index)
{
    const U64 count = hssBuffer.GetCount();
    const I64 row = index < 0 || count == 0 ? 0 : qMin(index, I64(count - 1));
    // Puts the record in the middle of the page: record 500 at 30 rows makes 485 the first row.
    // Near the ends the bar's range takes over. The cursor offset is not changed.
    if (verticalScrollBarSamples)
        verticalScrollBarSamples->setValue(int(row - GetRowsPerPage() / 2));
}

void CDataGraphWindow::OnValueListItemSelected(I64 row)
{
    // A row without a record only removes the mouse cursor from the plot; the selected time stays.
    if (row < 0 || U64(row) >= hssBuffer.GetCount()) {
        cursorTime = -SAMPLE_SERIES::kFloatMax;
        RepaintPlot();
    } else {
        const double t = GetSampleTime(U64(row));
        // The zoom tool is switched off first, since IsCursorTracking gives no cursor while it is
        // checked.
        if (QAction *zoom = actions.value(QStringLiteral("actionDataGraphZoomIntoRegion")))
            zoom->setChecked(false);
        // The mouse cursor is hidden so that the sample cursor alone marks the chosen record.
        cursorTime = -SAMPLE_SERIES::kFloatMax;
        selectedTime = t;
        CentreOn(t, 0);
    }
    skipScrollBarUpdate = 0;
    samplesView->viewport()->update();
    UpdateActions();
}
