// CMemoryUsageWindow input: mouse, wheel, pinch, keys, tooltips, context menu and the goto dialog.
#include "ui/trace/MemoryUsageWindow.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A left drag counts as undecided until the horizontal and vertical distances from the press point
// add up to more than this: 20 across and 15 down is still undecided, 20 and 16 picks the mode.
constexpr int kDragDecisionPixels = 35;
constexpr double kDegreesPerRadian = 57.324840764331206;  // 180 / 3.14, as the drag angle has always used
// Angle from the horizontal above which a drag pans; at or below it the drag pulls up a zoom band.
// A move of 10 across and 30 down is about 72 degrees and pans, 15 across and 30 down is about 63
// and draws the band.
constexpr double kPanAngle = 70.0;
// Used in two ways: a release counts as a click when the summed distance is below this, and a tool
// tip needs more than this on one axis from the press point.
constexpr int kClickPixels = 5;
constexpr int kClickIntervalMs = 200;
constexpr int kTooltipFirstMs = 900;
constexpr int kTooltipFollowMs = 75;
constexpr int kTooltipRows = 100;  // a group of thousands of symbols lists the first ones only

// Converted with fromLatin1 in RunGotoDialog, so the text must stay within Latin-1.
const char *const kGotoHelp =
    "Enter an address, an address range, a symbol or an expression\n\n"
    "Address:\t\t\t\t<AddressHex> e.g. 0x20000000\n"
    "Address range:\t<AddressHex>,<SizeDecHex> e.g. 0x20000000,1024\n"
    "Symbol:\t\t\t\tMyVar\n"
    "Expression:\t\t\t(MyStruct*)0x20000000\n";

MEM_REGION Region(int type, int index)
{
    return CMemoryUsageLayout::GetRegion(type, index);
}

QString SizeText(U64 size)
{
    return Util::FormatMetricPrefix(I64(size), 1, true) + QStringLiteral("Byte");
}

} // namespace

// Mouse and wheel events of the canvas are consumed here. The plain navigation keys are taken from
// the canvas and from the window itself, so they work whichever of the two has the focus;
// everything else goes to the base class.
bool CMemoryUsageWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pObject == canvasWidget) {
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(pEvent);
            OnWindowClicked(e);
            OnMouseButtonPressed(e);
            return true;
        }
        case QEvent::MouseMove:
            OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
            return true;
        case QEvent::MouseButtonRelease:
            OnMouseButtonReleased(static_cast<QMouseEvent *>(pEvent));
            return true;
        case QEvent::MouseButtonDblClick: {
            auto *e = static_cast<QMouseEvent *>(pEvent);
            OnWindowDoubleClicked(e);
            OnMouseButtonDoubleClicked(e);
            return true;
        }
        case QEvent::Wheel:
            OnMouseWheelScrolled(static_cast<QWheelEvent *>(pEvent));
            return true;
        case QEvent::Resize:
            OnSizeChanged(canvasWidget->width(), canvasWidget->height());
            // Not consumed, so the canvas still gets its own resize handling.
            return false;
        default:
            break;
        }
    }
    if ((pObject == canvasWidget || pObject == this) && pEvent->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(pEvent);
        const int key = e->key();
        // Combinations with Ctrl or Alt are left to the base class; Shift does not exclude a key.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return CWindow::eventFilter(pObject, pEvent);
        switch (key) {
        case Qt::Key_Space: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
        case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
            OnKeyPressed(e);
            return true;
        default:
            break;
        }
    }
    return CWindow::eventFilter(pObject, pEvent);
}

// --- Mouse ----------------------------------------------------------------------

void CMemoryUsageWindow::SetMousePoint(const QPoint &Pixel)
{
    // Stores the pointer in pixels, in world coordinates and as a display position, all under the
    // current scale and scroll. Zooming code must therefore call this before it moves the slider,
    // and KeepMousePointFixed after. The last value is the distance from the canvas's middle,
    // positive below it: pixel 300 in a canvas of height 400 starting at 0 gives 100.
    m_mousePixel = Pixel;
    m_mouseWorld = m_layout.MapToWorld(QPointF(Pixel));
    m_mouseDisplayPos = m_layout.YToDisplayPos(m_mouseWorld.y());
    const QRect canvas = m_layout.GetCanvasRect();
    m_mouseCenterOffY = Pixel.y() - (canvas.top() + canvas.height() / 2.0);
}

// Tries a drawn group first and selects the group's first region; otherwise it takes the region
// hit exactly. When neither is found the old selection stays.
void CMemoryUsageWindow::SelectAt(const QPoint &Pixel)
{
    const QPointF world = m_layout.MapToWorld(QPointF(Pixel));
    const int column = m_layout.GetColumnAt(world.x());
    if (column >= 0) {
        // A group drawn there answers for its tiny regions, which a click can hardly hit one by one.
        const int type = m_layout.GetColumnType(column);
        const MEMORY_USAGE_ITEM *item = m_layout.FindVisibleItem(type, m_layout.YToDisplayPos(world.y()), 1);
        if (item && item->first != item->last) {
            (void)SetSelectedRegion(type, item->first);
            return;
        }
    }
    const MEMORY_USAGE_HIT hit = m_layout.GetRegionAt(world);
    if (hit.rc == 0)
        (void)SetSelectedRegion(hit.type, hit.index);
}

void CMemoryUsageWindow::OnWindowClicked(QMouseEvent *pEvent)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero; the vertical
    // scroll is divided by it below.
    if (!(m_layout.GetVScale() > 0))
        return;
    m_pressPoint = pEvent->position().toPoint();
    // The scroll position at the press is the base of a pan. SetScrollPos takes the vertical
    // position in pixels, hence the division by the scale.
    m_pressHScroll = m_layout.GetHScroll();
    m_pressVScrollPixels = m_layout.GetVScroll() / m_layout.GetVScale();
    CToolTip::_GetSingleton()->Hide();
    UpdateActions();
}

void CMemoryUsageWindow::OnWindowDoubleClicked(QMouseEvent *)
{
    Repaint();
}

void CMemoryUsageWindow::OnMouseButtonPressed(QMouseEvent *pEvent)
{
    const QPoint pos = pEvent->position().toPoint();
    canvasWidget->setFocus(Qt::MouseFocusReason);
    // A right press selects at once, so the context menu's commands find the region under the
    // pointer selected. It starts no band.
    if (pEvent->buttons() & Qt::RightButton) {
        SelectAt(pos);
        return;
    }
    // Both ends on the same point make an empty band, which only a drag in mode 2 opens.
    m_bandStart = m_bandEnd = m_layout.MapToWorld(QPointF(pos));
}

// Without a button the move only feeds the tool tip timer. With the left button it drives
// m_dragMode: 0 is undecided, 1 pans, 2 stretches the zoom band. The mode is chosen once and holds
// until the release or Escape.
void CMemoryUsageWindow::OnMouseMoved(QMouseEvent *pEvent)
{
    const QPoint pos = pEvent->position().toPoint();
    SetMousePoint(pos);
    if (pEvent->buttons() == Qt::NoButton) {
        StartTooltipTimer(pos);
        return;
    }
    // A negative press point marks a drag cancelled by Escape; further moves are ignored until the
    // next press.
    if (!(pEvent->buttons() & Qt::LeftButton) || m_pressPoint.x() < 0)
        return;
    CToolTip::_GetSingleton()->Suppress(500);
    const QPoint delta = pos - m_pressPoint;
    if (m_dragMode == 0 && delta.manhattanLength() > kDragDecisionPixels) {
        // A purely vertical drag is set to 90 degrees directly, which avoids dividing by zero.
        const double angle = delta.x() == 0 ? 90.0 : std::atan(std::abs(double(delta.y()) / delta.x())) * kDegreesPerRadian;
        m_dragMode = angle > kPanAngle ? 1 : 2;
    }
    if (m_dragMode == 1) {
        m_bandEnd = m_bandStart;
        // Computed from the state at the press rather than from the previous move, so rounding
        // does not add up. The signs differ because display positions grow upwards: pressed at a
        // vertical scroll of 200 pixels, a drag 50 down gives 250, while a drag to the right
        // lowers the horizontal scroll.
        m_layout.SetScrollPos(m_pressHScroll - delta.x(), std::max(0.0, m_pressVScrollPixels + delta.y()));
        ApplyLayout();
    } else if (m_dragMode == 2) {
        m_bandEnd = m_layout.MapToWorld(QPointF(pos));
        Repaint();
    }
}

// Ends the gesture in one of two ways: a band with some height zooms to its range, or a left
// release close to the press point selects. Afterwards the band and mode are reset whichever
// applied.
void CMemoryUsageWindow::OnMouseButtonReleased(QMouseEvent *pEvent)
{
    const QPoint pos = pEvent->position().toPoint();
    const double lower = std::min(m_bandStart.y(), m_bandEnd.y());
    const double upper = std::max(m_bandStart.y(), m_bandEnd.y());
    if (m_dragMode == 2 && upper - lower > 0) {
        const U64 first = m_layout.YToDisplayPos(lower + 0.5);
        const U64 last = m_layout.YToDisplayPos(upper + 0.5);
        // Both ends belong to the range, hence the plus one: positions 0x100 to 0x1FF make 256.
        ScaleToFitFile(first, last - first + 1);
    } else if (m_pressPoint.x() >= 0 && (pos - m_pressPoint).manhattanLength() < kClickPixels
               && pEvent->button() == Qt::LeftButton) {
        // A second click within 200 ms on the same spot selects nothing more.
        if (!m_lastClick.isValid() || m_lastClick.elapsed() > kClickIntervalMs)
            SelectAt(pos);
        // Restarted by each click, including one that selected nothing, so clicks in quick
        // succession keep being ignored after the first.
        m_lastClick.start();
    }
    m_bandStart = m_bandEnd = QPointF();
    m_dragMode = 0;
    Repaint();
}

void CMemoryUsageWindow::OnMouseButtonDoubleClicked(QMouseEvent *pEvent)
{
    Repaint();
    // Works on the selection, which the release of the first click has already made, and not on
    // the pointer position.
    if (pEvent->button() == Qt::LeftButton && m_layout.GetSelection().type >= 0)
        ShowSelection();
}

// Qt reports 120 units for one notch of a usual wheel. Vertical movement goes before horizontal;
// Ctrl turns vertical movement into zoom.
void CMemoryUsageWindow::OnMouseWheelScrolled(QWheelEvent *pEvent)
{
    const QPoint delta = pEvent->angleDelta();
    const bool ctrl = pEvent->modifiers() & Qt::ControlModifier;
    if (delta.y() != 0 && ctrl) {
        // A notch with Ctrl is one page of the zoom slider; wheel up zooms in.
        SetMousePoint(pEvent->position().toPoint());
        // Negated because lower slider values mean a closer zoom: one notch up with a page step of
        // 10 gives -10. The clamp below keeps the sum within the slider's range.
        const qint64 steps = qint64(-delta.y()) * m_zoomSlider->pageStep() / 120;
        const qint64 value = std::clamp<qint64>(qint64(m_zoomSlider->value()) + steps, m_zoomSlider->minimum(),
                                                m_zoomSlider->maximum());
        m_zoomSlider->setValue(int(value));
        KeepMousePointFixed();
    } else if (delta.y() != 0) {
        // Three single steps per notch: with a step of 20, a notch up adds 60. It adds here and
        // subtracts for the horizontal bar because the vertical value grows towards higher display
        // positions.
        verticalScrollBar->setValue(verticalScrollBar->value()
                                    + int(qint64(delta.y()) * verticalScrollBar->singleStep() * 3 / 120));
    } else if (delta.x() != 0) {
        horizontalScrollBar->setValue(horizontalScrollBar->value()
                                      - int(qint64(delta.x()) * horizontalScrollBar->singleStep() * 3 / 120));
    }
    // The pointer has not moved but the content below it has, so its world position is taken
    // again.
    SetMousePoint(pEvent->position().toPoint());
    CToolTip::_GetSingleton()->Suppress(500);
    pEvent->accept();
}

void CMemoryUsageWindow::OnPinchGestureEvent(QPinchGesture *pEvent)
{
    if (!pEvent)
        return;
    // The scale factor used below is cumulative since the gesture began, so it has to be applied
    // to the slider value of that moment; using the current value would compound the zoom with
    // each event.
    if (pEvent->state() == Qt::GestureStarted)
        m_pinchStartValue = m_zoomSlider->value();
    SetMousePoint(canvasWidget->mapFromGlobal(pEvent->centerPoint()).toPoint());
    CToolTip::_GetSingleton()->Suppress(500);
    // Doubling the finger distance lowers the slider by a fifth of its maximum. With a maximum of
    // 1000 and a start at 600, factor 2 gives 400 and factor 0.5 gives 700.
    const double value = m_pinchStartValue - (double(m_zoomSlider->maximum()) / 5) * (pEvent->totalScaleFactor() - 1);
    m_zoomSlider->setValue(int(std::clamp(value, double(m_zoomSlider->minimum()), double(m_zoomSlider->maximum()))));
    KeepMousePointFixed();
}

// --- Keys -------------------------------------------------------------------------

void CMemoryUsageWindow::OnKeyPressed(QKeyEvent *pEvent)
{
    CToolTip::_GetSingleton()->Suppress(1000);
    switch (pEvent->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_layout.GetSelection().type >= 0)
            ShowSelection();
        break;
    case Qt::Key_Escape: OnESCKeyPressed(); break;
    case Qt::Key_Home: OnHomeEndKeyPressed(true); break;
    case Qt::Key_End: OnHomeEndKeyPressed(false); break;
    case Qt::Key_PageUp: OnPageKeyPressed(true); break;
    case Qt::Key_PageDown: OnPageKeyPressed(false); break;
    case Qt::Key_Up: OnKeyUpOrDownPressed(true); break;
    case Qt::Key_Down: OnKeyUpOrDownPressed(false); break;
    case Qt::Key_Left: OnKeyLeftOrRightPressed(true); break;
    case Qt::Key_Right: OnKeyLeftOrRightPressed(false); break;
    default: break;
    }
}

// The negative press point makes OnMouseMoved and OnMouseButtonReleased ignore the rest of a drag
// whose button is still down. Scrolling already done by a pan is kept.
void CMemoryUsageWindow::OnESCKeyPressed()
{
    m_bandStart = m_bandEnd = QPointF();
    m_dragMode = 0;
    m_pressPoint = QPoint(-1, -1);
    Repaint();
}

// Home goes to the highest region and End to the lowest, since high positions are drawn at the
// top. Without a selection the first column's type is used.
void CMemoryUsageWindow::OnHomeEndKeyPressed(bool Home)
{
    const int type = m_layout.GetSelection().type >= 0 ? m_layout.GetSelection().type : m_layout.GetColumnType(0);
    const int count = MEMMAP_GetRegionCount(type);
    if (type < 0 || count == 0)
        return;
    const int index = CMemoryUsageLayout::GetTopLevelIndex(type, Home ? count - 1 : 0);
    const MEM_REGION r = Region(type, index);
    // Centres on the outer edge: the region's upper end for Home, its start for End.
    m_layout.CenterOnDisplayPos(Home ? r.displayPos + r.size : r.displayPos);
    ApplyLayout();
    (void)SetSelectedRegion(type, index);
}

void CMemoryUsageWindow::OnPageKeyPressed(bool Up)
{
    const int type = m_layout.GetSelection().type >= 0 ? m_layout.GetSelection().type : m_layout.GetColumnType(0);
    const int count = MEMMAP_GetRegionCount(type);
    if (type < 0 || count == 0)
        return;
    // Scroll 0 is the bottom of the map and the maximum its top. Once there, the page key selects
    // the outermost top-level region instead of scrolling.
    const bool atEnd = Up ? m_layout.GetVScroll() >= m_layout.GetVScrollMax() : m_layout.GetVScroll() <= 0;
    if (atEnd) {
        (void)SetSelectedRegion(type, CMemoryUsageLayout::GetTopLevelIndex(type, Up ? count - 1 : 0));
        return;
    }
    const int page = m_layout.GetVPageStep();
    ScrollBy(0, Up ? page : -page);
    const QPointF pixel = m_layout.GetSelection().type >= 0
                              ? m_layout.GetSelectionCenterPixel()
                              : QPointF(m_layout.GetColumnLeft(0) + 1, m_layout.GetCanvasRect().center().y());
    QPointF world = m_layout.MapToWorld(pixel);
    // Moved just inside the left edge of the type's column, so that the lookup stays in the column
    // being browsed.
    world.setX(m_layout.GetColumnLeft(m_layout.GetTypeColumn(type)) + 1);
    const MEMORY_USAGE_HIT hit = m_layout.GetRegionAt(world);
    // Accepts positive results too, whereas a click or a tool tip needs exactly 0.
    if (hit.rc >= 0)
        (void)SetSelectedRegion(hit.type, CMemoryUsageLayout::GetTopLevelIndex(hit.type, hit.index));
}

void CMemoryUsageWindow::OnKeyUpOrDownPressed(bool Up)
{
    const MEMORY_USAGE_SELECTION sel = m_layout.GetSelection();
    if (sel.type < 0)
        return;
    // Starts from the end of the selection that faces the direction of travel, so a selection
    // spanning several regions is left rather than walked through.
    const int next = CMemoryUsageLayout::NextTopLevel(sel.type, Up ? sel.last : sel.first, Up ? 1 : -1);
    // Nothing further that way: the selection stays and the view centres on its outer edge.
    if (next < 0) {
        U64 pos = 0, size = 0;
        if (m_layout.GetSelectionRange(&pos, &size)) {
            m_layout.CenterOnDisplayPos(Up ? pos + size : pos);
            ApplyLayout();
        }
        return;
    }
    const MEM_REGION r = Region(sel.type, next);
    const QRectF view = m_layout.GetViewRect();
    // Only the edge in the direction of travel is tested, the top when going up. Taking x from the
    // view's centre means that only the height can put the point out of view.
    const QPointF edge(view.center().x(), m_layout.DisplayPosToY(Up ? r.displayPos + r.size : r.displayPos));
    if (edge.y() < view.top() || edge.y() > view.bottom())
        ScrollIntoView(edge);
    (void)SetSelectedRegion(sel.type, next);
}

// Moves to the neighbouring column at the height of the selection's centre and selects the region
// found there. At the outermost columns, or when the lookup fails, nothing changes.
void CMemoryUsageWindow::OnKeyLeftOrRightPressed(bool Left)
{
    const MEMORY_USAGE_SELECTION sel = m_layout.GetSelection();
    if (sel.type < 0 || !(m_layout.GetHScale() > 0))
        return;
    const int column = m_layout.GetTypeColumn(sel.type) + (Left ? -1 : 1);
    if (column < 0 || column >= m_layout.GetColumnCount())
        return;
    const MEMORY_USAGE_HIT hit
        = m_layout.GetRegionAt(QPointF(m_layout.GetColumnLeft(column), m_layout.GetSelectionCenter().y()));
    if (hit.rc < 0)
        return;
    const QRectF box = m_layout.GetRegionRect(Region(hit.type, hit.index));
    const QRectF view = m_layout.GetViewRect();
    const double hScale = m_layout.GetHScale(), vScale = m_layout.GetVScale();
    // Fully out of view: the box's left edge goes to the middle of the view's width and its centre
    // to the middle of the height. With a left edge at 300, a view width of 200 and a scale of 2,
    // the horizontal scroll becomes (300 - 100) / 2 = 100.
    if (!box.intersects(view)) {
        const double x = box.left() - view.width() / 2;
        const double y = box.center().y() - view.height() / 2;
        m_layout.SetScrollPos(std::max(0.0, x / hScale), std::max(0.0, y / vScale));
        ApplyLayout();
    } else if (box.left() < view.left() || box.right() > view.right()) {
        // Partly visible but cut off at a side: only the horizontal position changes, the vertical
        // one is passed back as it is.
        m_layout.SetScrollPos(std::max(0.0, (box.left() - view.width() / 2) / hScale), view.y() / vScale);
        ApplyLayout();
    }
    (void)SetSelectedRegion(hit.type, hit.index);
}

// --- Tooltips -------------------------------------------------------------------

bool CMemoryUsageWindow::IsTooltipAllowed(const QPoint &Pixel)
{
    // A refusal also hides a tip that is still showing, so callers can simply return.
    if (canvasWidget->rect().contains(Pixel) && !m_contextMenuOpen && *SysVars[PREF_SHOW_TOOLTIPS].Value != 0)
        return true;
    CToolTip::_GetSingleton()->Hide();
    return false;
}

void CMemoryUsageWindow::StartTooltipTimer(const QPoint &Pixel)
{
    if (!IsTooltipAllowed(Pixel))
        return;
    // While a tip is visible the next one follows quickly; the first one needs a longer rest of
    // the pointer.
    m_tooltipTimer->setInterval(CToolTip::_GetSingleton()->isVisible() ? kTooltipFollowMs : kTooltipFirstMs);
    // Near the last press point no tip is scheduled, so none covers what was just clicked. After a
    // press at (100, 100), the point (105, 105) stops the timer and (106, 100) starts it. Each
    // further move restarts the wait.
    if (std::abs(Pixel.x() - m_pressPoint.x()) > kClickPixels || std::abs(Pixel.y() - m_pressPoint.y()) > kClickPixels)
        m_tooltipTimer->start();
    else
        m_tooltipTimer->stop();
}

void CMemoryUsageWindow::OnTooltipDelayTimeout()
{
    // Reads the cursor now, as it may have moved since the timer was started.
    ShowTooltip(canvasWidget->mapFromGlobal(QCursor::pos()));
}

void CMemoryUsageWindow::ShowTooltip(const QPoint &Pixel)
{
    // Must come before any lookup below, so that the tip is not built from the layout of a program
    // that has been replaced.
    if (DropReplacedProgram())
        Update();
    // Checked again because a button, the menu or the active window may have changed during the
    // delay.
    if (!IsTooltipAllowed(Pixel) || QApplication::mouseButtons() != Qt::NoButton || !QApplication::activeWindow())
        return;
    CToolTip *tip = CToolTip::_GetSingleton();
    const QPointF world = m_layout.MapToWorld(QPointF(Pixel));
    const int column = m_layout.GetColumnAt(world.x());
    const int type = m_layout.GetColumnType(column);
    const MEMORY_USAGE_ITEM *item
        = column >= 0 ? m_layout.FindVisibleItem(type, m_layout.YToDisplayPos(world.y()), 1) : nullptr;
    // The same group test as in SelectAt, so the tip describes what a click would act on.
    if (item && item->first != item->last) {
        const MEM_REGION first = Region(type, item->first), last = Region(type, item->last);
        // The size runs from the start of the first region to the end of the last, gaps included:
        // regions of 4 bytes at positions 0 and 100 give 104.
        tip->SetText(QStringLiteral("%1 Regions: ").arg(item->last - item->first + 1)
                     + Util::FormatHex(first.start, 8, false, true) + QStringLiteral(", ")
                     + SizeText(last.displayPos + last.size - first.displayPos));
        QStringList labels, values;
        // Runs downwards so that the rows follow the drawing, highest region first. A group of
        // indices 0 to 149 lists 149 down to 50.
        for (int i = item->last; i >= item->first && labels.size() < kTooltipRows; --i) {
            const MEM_REGION r = Region(type, i);
            labels << CMemoryUsageLayout::GetRegionLabel(r).trimmed();
            values << Util::FormatHex(r.start, 8, false, true) + QStringLiteral(", ") + SizeText(r.size);
        }
        if (item->last - item->first + 1 > kTooltipRows) {
            labels << QStringLiteral("...");
            // The empty value keeps both lists the same length.
            values << QString();
        }
        tip->SetRows(labels, values);
        tip->ShowAt(canvasWidget->mapToGlobal(Pixel), 0);
        return;
    }
    const MEMORY_USAGE_HIT hit = m_layout.GetRegionAt(world);
    if (hit.rc != 0) {
        tip->Hide();
        return;
    }
    const MEM_REGION r = Region(hit.type, hit.index);
    // The tip object is shared, so rows left by an earlier group tip have to be cleared.
    tip->SetRows({}, {});
    tip->SetText(CMemoryUsageLayout::GetRegionLabel(r) + QStringLiteral(": ") + Util::FormatHex(r.start, 8, false, true)
                 + QStringLiteral(", ") + SizeText(r.size));
    tip->ShowAt(canvasWidget->mapToGlobal(Pixel), 0);
}

// --- Context menu and goto ---------------------------------------------------------

void CMemoryUsageWindow::OnContextMenuRequested(QPoint)
{
    if (m_layout.IsEmpty())
        return;
    const QPoint at = QCursor::pos();
    CPopupMenu menu(at);
    for (int id : {ACTION_VIEW_SOURCE, ACTION_VIEW_DISASSEMBLY, ACTION_VIEW_DATA})
        if (QAction *a = GuiAction::GetAction(id))
            menu.addAction(a);
    AddMenuSeparator(&menu);
    menu.addAction(actionMemUsageZoomIn);
    menu.addAction(actionMemUsageZoomOut);
    menu.addAction(actionMemUsageShowAll);
    AddMenuSeparator(&menu);
    menu.addAction(actionMemUsageGotoDialog);
    CPopupMenu::SetStandardIcons(&menu);
    // IsTooltipAllowed refuses tips while this is set. It has to be cleared on each way out after
    // this point, or no tips would appear again.
    m_contextMenuOpen = true;
    (void)CPopupMenu::Exec(&menu, at);  // the chosen action has run its command already
    m_contextMenuOpen = false;
}

void CMemoryUsageWindow::OnActionGotoDialogTriggered()
{
    RunGotoDialog();
}

void CMemoryUsageWindow::RunGotoDialog()
{
    CInputDialog dialog(this);
    dialog.SetTitle(actionMemUsageGotoDialog->text());
    dialog.setWindowIcon(actionMemUsageGotoDialog->icon());
    dialog.labelText->setText(tr("Memory Map Location") + QLatin1Char(':'));
    dialog.lineEdit->setText(m_lastDialogInput);
    dialog.editHelp->setPlainText(QString::fromLatin1(kGotoHelp));
    // The answer is stored even when empty, in which case no command runs and the next dialog
    // opens with an empty field.
    m_lastDialogInput = dialog.GetText();
    if (!m_lastDialogInput.isEmpty())
        (void)GuiAction::Perform(ACTION_VIEW_MEMORY_MAP, m_lastDialogInput);  // the command reports its own errors
}
