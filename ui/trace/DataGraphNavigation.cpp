// CDataGraphWindow: moving through the plot: time scales, zooming into regions and back, following new samples, panning, the wheel and the sample cursor.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "device/Device.h"
#include "device/DeviceEventQueue.h"
#include "ui/framework/Painting.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

// Entries of the time-scale box: the last is "Auto Div", the one before it the coarsest step.
constexpr int kAutoEntry = 19;
// StepTimeScale uses this as its upper limit, so it has to move along when entries are added to
// the box or removed.
constexpr int kCoarsestEntry = 18;

// Without a device, without a connection or with a halted target the answer is false. The follow
// logic of the time scale and of the scroll bar both rest on it.
bool IsTargetRunning()
{
    const CDevice *dev = DEVEVENT_GetDevice();
    return dev && dev->IsConnected() && !dev->IsHalted();
}

} // namespace

// --- Time scale ----------------------------------------------------------------------------------------

void CDataGraphWindow::OnComboBoxTimeScaleIdxChanged(int)
{
    // Has to be worked out before UpdateView, which may change the scroll range and so hide
    // whether the view stood at the right end.
    const bool follow = horizontalScrollBar->isVisible()
                        && horizontalScrollBar->value() == horizontalScrollBar->maximum() && IsTargetRunning();
    // Copied first for the same reason: the centring below needs the values from before the
    // update.
    const double yMin = plot.visYMin, yMax = plot.visYMax, selected = selectedTime;
    UpdateView();
    // A view that follows the newest samples just repaints; centring it on the selected time would
    // pull it away from the right end.
    if (follow)
        RepaintPlot();
    else
        CentreOn(selected, (yMin + yMax) / 2);
}

// A positive N moves to a finer scale, a negative one to a coarser. From entry 10, N = 1 gives 9
// and N = -1 gives 11; entry 0 stays at 0 for N = 1. From entry 19 either direction ends at 18.
void CDataGraphWindow::StepTimeScale(int N)
{
    // Stepping never lands on "Auto Div"; only the box or the wheel selects it.
    const int index = qMin(qMax(0, comboBoxTimeScale->currentIndex() - N), kCoarsestEntry);
    comboBoxTimeScale->setCurrentIndex(index);
}

void CDataGraphWindow::SelectTimeScale(U64 UsPerDiv) { comboBoxTimeScale->setCurrentIndex(GetTimeScaleEntryFor(UsPerDiv)); }

bool CDataGraphWindow::IsZoomToolChecked() const
{
    // A missing action counts as an unchecked tool, so callers need no check of their own.
    const QAction *tool = actions.value(QStringLiteral("actionDataGraphZoomIntoRegion"));
    return tool && tool->isChecked();
}

void CDataGraphWindow::UncheckZoomTool()
{
    if (QAction *tool = actions.value(QStringLiteral("actionDataGraphZoomIntoRegion")))
        tool->setChecked(false);
    // setChecked does not emit triggered, so OnActionZoomToolTriggered will not run and the cursor
    // has to be brought into line here.
    SetZoomToolCursor();
}

void CDataGraphWindow::SetZoomToolCursor()
{
    if (!canvas)
        return;
    if (IsZoomToolChecked()) {
        const QCursor select = GetRectSelectCursor();
        // All bitmap cursors report the same shape, so equal shapes prove nothing for them and the
        // cursor is set again. For the standard shapes the test saves a needless change.
        if (canvas->cursor().shape() != select.shape() || select.shape() == Qt::BitmapCursor)
            canvas->setCursor(select);
    } else if (canvas->cursor().shape() != Qt::ArrowCursor) {
        canvas->setCursor(Qt::ArrowCursor);
    }
}

void CDataGraphWindow::OnActionZoomToolTriggered() { SetZoomToolCursor(); }

void CDataGraphWindow::OnActionZoomInTriggered()
{
    // Ends a pending region selection first, so that the next drag pans. The list of regions is
    // left alone; ZoomOut compares scales to cope with steps taken in between.
    UncheckZoomTool();
    StepTimeScale(1);
}

void CDataGraphWindow::OnActionZoomOutTriggered()
{
    UncheckZoomTool();
    ZoomOut();
}

// --- Zoom regions ------------------------------------------------------------------------------------

void CDataGraphWindow::ZoomIntoRegion()
{
    const QRect r = GetPlotRect();
    // Only the first region stores the centre and scale to return to. Regions zoomed into from
    // there are nested and must not overwrite them.
    if (zoomHistory.isEmpty()) {
        savedCentre = pixelToData.mapRect(QRectF(r)).center();
        savedTimeScale = GetTimeScale();
    }
    // Data rectangles keep the lower value as their origin and grow upwards.
    const QRectF region = pixelToData.mapRect(QRectF(selectionRect));
    // Cleared once it has been mapped to data coordinates; the mapping has to happen before the
    // view changes, as pixelToData belongs to the old one.
    selectionRect = QRect();
    zoomHistory.append(region);
    // Time per pixel times 50 pixels gives the time per division. A region 2000 us wide in a plot
    // of 1000 pixels is 2 us per pixel, hence 100 us per division. An empty plot gives 0 instead
    // of a division by zero.
    zoomTimeScale = r.width() > 0 ? U64(std::llround(region.width() / r.width() * 50)) : 0;
    SelectTimeScale(zoomTimeScale);
    UpdateView();
    // CentreOn computes with the time per pixel and the visible range, so it comes after the new
    // scale and the update.
    CentreOn(region.center().x(), region.center().y());
    UncheckZoomTool();
}

void CDataGraphWindow::ZoomOut()
{
    // With the last region at 100 us per division and the user now at 50, zooming out only steps
    // one entry coarser and keeps the region on the list. At 100 or coarser the region itself is
    // left.
    if (zoomHistory.isEmpty() || GetTimeScale() < zoomTimeScale) {
        StepTimeScale(-1);   // no region to return from, or a finer scale chosen since
        return;
    }
    zoomHistory.removeLast();
    if (!zoomHistory.isEmpty()) {
        UpdateView();
        const QPointF c = zoomHistory.last().center();
        CentreOn(c.x(), c.y());
        return;
    }
    // The last region is gone, so the view from before the first one comes back: scale first, then
    // the centre that depends on it.
    SelectTimeScale(savedTimeScale);
    UpdateView();
    CentreOn(savedCentre.x(), savedCentre.y());
    RepaintPlot();
}

void CDataGraphWindow::ResetView()
{
    zoomHistory.clear();
    rangeIndex.clear();   // the series were emptied or replaced
    plot.bufferStartTime = plot.bufferEndTime = 0;
    plot.yLabelChars = 2;
    plot.scrollX = plot.scrollY = 0;
    selectedTime = 0;
    // This huge negative time stands for "no mouse over the plot"; leaving the canvas and panning
    // set it as well.
    cursorTime = -SAMPLE_SERIES::kFloatMax;
    CentreOn(0, 0);
    UncheckZoomTool();
}

// --- Scrolling ---------------------------------------------------------------------------------------------

void CDataGraphWindow::CentreOn(double X, double)
{
    // The vertical offset stays 0: the bottom of the plot is the axis minimum.
    if (plot.usPerPixel != 0 && horizontalScrollBar) {
        // Turns the wanted centre into a scroll position in pixels from the start of the data. For
        // X = 5000, a visible width of 2000, data starting at 0 and 2 us per pixel: (5000 - 1000)
        // / 2 = 2000.
        const double value = (X - std::fabs(plot.visXMax - plot.visXMin) * 0.5 - plot.dataXMin) / plot.usPerPixel;
        // Bounded before the cast, because converting a double outside the range of int is
        // undefined. The bar then limits the value to its own maximum.
        horizontalScrollBar->setValue(int(qBound(0.0, value, double(std::numeric_limits<int>::max()))));
    }
    // Must come after setValue, since a change of the bar can run OnScrollBarValueChanged, which
    // sets the flag.
    skipScrollBarUpdate = 0;
    RepaintPlot();
}

// The number of pixels by which the data exceeds the view: 10000 us of data, 2000 visible and 2 us
// per pixel give 4000. Data shorter than the view gives a negative result, which UpdateScrollBars
// raises to 0.
I64 CDataGraphWindow::GetScrollMaximum(const DATA_GRAPH_VIEW &View)
{
    if (View.usPerPixel == 0)
        return 0;
    const I64 span = I64(std::fabs(View.dataXMax - View.dataXMin) - std::fabs(View.visXMax - View.visXMin));
    return I64(span / View.usPerPixel);
}

void CDataGraphWindow::UpdateScrollBars()
{
    if (!horizontalScrollBar)
        return;
    QScrollBar *bar = horizontalScrollBar;
    const int max = int(qBound<I64>(I64(0), GetScrollMaximum(plot), I64(std::numeric_limits<int>::max())));
    bar->setUpdatesEnabled(false);
    // With the maximum unchanged, the position is left alone.
    if (max != bar->maximum()) {
        // At the right end, or appearing while the target runs: keep showing the newest samples.
        bool stick = bar->value() == bar->maximum() && bar->isVisible();
        if (max > 0 && bar->isHidden() && IsTargetRunning())
            stick = true;
        // Set only after the stick decision, which compares the value with the old maximum.
        bar->setRange(0, max);
        bar->setSingleStep(50);
        // Away from the end the position is derived from the scroll time, so the same samples stay
        // in view: 8000 us at 2 us per pixel is position 4000.
        if (stick)
            bar->setValue(bar->maximum());
        else if (plot.usPerPixel != 0)
            bar->setValue(int(qBound(0.0, plot.scrollX / plot.usPerPixel, double(max))));
    }
    bar->setUpdatesEnabled(true);
    // Hidden when everything fits. The visibility changes last because the tests above ask whether
    // the bar was shown before.
    bar->setVisible(max > 0);
    if (verticalScrollBar)
        verticalScrollBar->hide();
}

void CDataGraphWindow::OnScrollBarValueChanged(int)
{
    skipScrollBarUpdate = 1;
    // Needed for the rounding at the right end: with 100 us per division, a scroll time of 1234 is
    // cut to 1200. A scale of 0 skips it, as it would divide by zero.
    const U64 scale = GetTimeScale();
    plot.scrollX = horizontalScrollBar->sliderPosition() * plot.usPerPixel;
    // At the right end the view keeps whole divisions.
    if (horizontalScrollBar->sliderPosition() == horizontalScrollBar->maximum() && scale > 0)
        plot.scrollX = double(scale) * std::trunc(plot.scrollX / double(scale));
    RepaintPlot();
}

// --- Mouse and wheel ------------------------------------------------------------------------------------------

bool CDataGraphWindow::FilterPlotEvent(QEvent *pEvent)
{
    // By Qt's event filter convention, false lets the canvas handle the event too. The wheel alone
    // is used up here, because it has already been passed on to another widget.
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(pEvent);
        // The cursor handle takes precedence over the plot, and a press on the visible legend does
        // not count as a click on the plot at all.
        if (mouse->button() == Qt::LeftButton && GetSampleCursorHandleRect().contains(mouse->position().toPoint())) {
            plotPressPos = mouse->globalPosition().toPoint();
            OnSampleCursorHandleClicked();
        } else if (!(frameLegend && frameLegend->isVisible()
                     && frameLegend->geometry().contains(mouse->position().toPoint()))) {
            OnPlotClicked(mouse);
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        OnPlotButtonReleased(static_cast<QMouseEvent *>(pEvent));
        return false;
    case QEvent::MouseMove:
        OnPlotMouseMoved(static_cast<QMouseEvent *>(pEvent));
        return false;
    case QEvent::Leave:
        OnPlotMouseLeft();
        return false;
    case QEvent::Wheel:
        OnPlotMouseWheelScrolled(static_cast<QWheelEvent *>(pEvent));
        return true;
    default:
        return false;
    }
}

void CDataGraphWindow::OnPlotClicked(QMouseEvent *pEvent)
{
    // The centre is kept relative to the start of the data and the axis minimum. OnPlotMouseMoved
    // adds the current values back, so the offset still holds if those move during a drag.
    panCentre = QPointF((plot.visXMin + plot.visXMax) / 2 - plot.dataXMin,
                        (plot.visYMin + plot.visYMax) / 2 - plot.axisYMin);
    // Stored in global coordinates; the region code maps it back to the canvas when it needs
    // pixels there.
    plotPressPos = pEvent->globalPosition().toPoint();
    const QPointF pos = pEvent->position();
    const bool left = pEvent->button() == Qt::LeftButton;
    if (left)
        selectedTime = pixelToData.map(pos).x();
    ClearCurrentItem();
    // With the region tool checked, a press starts a selection, so it must not fold or unfold an
    // indicator under the mouse.
    if (!left || IsZoomToolChecked())
        return;
    const int count = setupModel ? setupModel->GetExpressionCount() : 0;
    for (int i = 0; i < count; i++) {
        SAMPLE_SERIES &s = GetSeries(i);
        if (s.isValid && GetIndicatorRect(i).contains(pos.toPoint()))
            s.isExpanded = !s.isExpanded;
    }
    RepaintPlot();
}

void CDataGraphWindow::OnPlotMouseMoved(QMouseEvent *pEvent)
{
    const QPointF pos = pEvent->position();
    if (!(pEvent->buttons() & Qt::LeftButton)) {
        // Follows the mouse only with no button held and no pan in progress. Positions left of the
        // plot count as its left edge, so the cursor time cannot fall before the visible range.
        if (!pEvent->buttons() && canvas->cursor().shape() != Qt::ClosedHandCursor)
            cursorTime = pixelToData.map(QPointF(qMax(pos.x(), double(GetPlotRect().left())), pos.y())).x();
        RepaintPlot();
        return;
    }
    // The order decides what a left drag means: the handle first, then the legend, then the region
    // tool, and panning if none of these applies.
    if (isDraggingHandle) {
        selectedTime = pixelToData.map(pos).x();
    } else if (isDraggingLegend) {
        // The legend follows the mouse on its own while it holds the grab.
    } else if (IsZoomToolChecked()) {
        const QPoint press = canvas->mapFromGlobal(plotPressPos);
        const QPoint now = pos.toPoint();
        // Sorting the corners allows a drag in any direction. QRect includes its bottom right
        // point, hence the - 1: from x = 10 to 30 it spans 10 to 29, which is 20 pixels.
        selectionRect = QRect(QPoint(qMin(press.x(), now.x()), qMin(press.y(), now.y())),
                              QPoint(qMax(press.x(), now.x()) - 1, qMax(press.y(), now.y()) - 1));
    } else {
        const QPoint global = pEvent->globalPosition().toPoint();
        cursorTime = -SAMPLE_SERIES::kFloatMax;
        if (canvas->cursor().shape() != Qt::ClosedHandCursor)
            canvas->setCursor(Qt::ClosedHandCursor);
        // The view moves against the mouse: dragging 40 pixels to the right at 2 us per pixel
        // shifts the centre 80 us earlier than at the press. Working from the press position keeps
        // rounding from adding up over the moves.
        CentreOn((plotPressPos.x() - global.x()) * plot.usPerPixel + panCentre.x() + plot.dataXMin,
                 panCentre.y() - (plotPressPos.y() - global.y()) * plot.unitsPerPixel + plot.axisYMin);
        // CentreOn has repainted already.
        return;
    }
    RepaintPlot();
}

void CDataGraphWindow::OnPlotButtonReleased(QMouseEvent *pEvent)
{
    // Reads the drag flags, so it has to stay ahead of the lines that clear them; otherwise
    // dropping the handle could be taken for a region.
    if (pEvent->button() == Qt::LeftButton && !isDraggingHandle && !isDraggingLegend && IsZoomToolChecked()) {
        const QPoint press = canvas->mapFromGlobal(plotPressPos);
        const QPoint now = pEvent->position().toPoint();
        selectionRect = QRect(QPoint(qMin(press.x(), now.x()), qMin(press.y(), now.y())),
                              QPoint(qMax(press.x(), now.x()) - 1, qMax(press.y(), now.y()) - 1));
        // A press and release on the same spot gives a right edge one below the left, e.g. 10 to
        // 9, and is ignored. At least one pixel is needed in both directions.
        if (selectionRect.right() >= selectionRect.left() && selectionRect.bottom() >= selectionRect.top())
            ZoomIntoRegion();
    }
    isDraggingHandle = 0;
    isDraggingLegend = 0;
    if (frameLegend)
        frameLegend->update();
    // The arrow, or the region cursor while the tool stays checked.
    if (canvas->cursor().shape() == Qt::ClosedHandCursor)
        canvas->setCursor(Qt::ArrowCursor);
    // If a region was just zoomed into, the tool is unchecked by now and this leaves the arrow.
    SetZoomToolCursor();
    RepaintPlot();
}

void CDataGraphWindow::OnPlotMouseLeft()
{
    cursorTime = -SAMPLE_SERIES::kFloatMax;
    RepaintPlot();
}

void CDataGraphWindow::OnPlotMouseWheelScrolled(QWheelEvent *pEvent)
{
    const QPoint delta = pEvent->angleDelta();
    // Only a purely horizontal movement scrolls through time; as soon as there is a vertical part,
    // the event goes to the time scale.
    if (delta.x() != 0 && delta.y() == 0) {
        QWheelEvent sideways(pEvent->position(), pEvent->globalPosition(), pEvent->pixelDelta(), -delta,
                             pEvent->buttons(), pEvent->modifiers(), pEvent->phase(), pEvent->inverted());
        // sendEvent delivers before it returns, so the event may live on the stack. The negated
        // angle reverses the direction in which the bar moves.
        QCoreApplication::sendEvent(horizontalScrollBar, &sideways);
    } else {
        ForwardWheelEvent(pEvent, comboBoxTimeScale);   // one time-scale entry per notch
    }
    // The plot under the mouse has probably changed, so a tooltip still showing would describe the
    // previous view.
    CToolTip::_GetSingleton()->Hide();
}
