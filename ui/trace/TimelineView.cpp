// CTimelineWindow: painting (bands, axis, decimated frames, cursor), tooltip and info label, input, go-to commands, menu.
#include "ui/trace/TimelineWindow.h"

#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "ui/framework/Colors.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// QColor ignores the alpha byte of a QRgb value, so these colours are opaque whatever their top
// byte holds. kMarkedFill goes to frames whose function has its flag set, see PaintFrame.
const QColor kFrameFill(0xFFFFFCF4u);
const QColor kMarkedFill(0xFFFFD779u);
const QColor kOutline(0xFF282828u);
const QColor kTicks(0xFF444444u);
const QColor kCursor(0xFF007070u);

// Pen and brush change only when the colour does: runs of equal frames cost nothing.
void SetPenCached(QPainter &p, const QColor &c)
{
    // The colour alone is compared, so a pen of equal colour but another width or style would stay
    // in use. This holds while the canvas code sets its pens from plain colours, which gives solid
    // one-pixel lines.
    if (p.pen().color() != c)
        p.setPen(c);
}

void SetBrushCached(QPainter &p, const QColor &c)
{
    // The style must be tested too: a new painter's brush is NoBrush but still reports black, so a
    // colour test alone could leave shapes unfilled.
    if (p.brush().style() != Qt::SolidPattern || p.brush().color() != c)
        p.setBrush(c);
}

// At most 6 significant digits, in exponent notation only where that is shorter.
QString Significant(double v)
{
    // Format 'g' also drops trailing zeros, so 2.50 prints as 2.5.
    return QString::number(v, 'g', 6);
}

} // namespace

// Picks a round step of 1, 2, 5 or 10 times a power of ten near one division of 100 pixels.
// DivSize 250 gives m = 100 and q = 2.5, hence a step of 200. With DivSize at least 1 the step is
// a whole number between half a division and 1.25 divisions, so ticks stand 50 to 125 pixels
// apart.
double CTimelineWindow::AxisTickStep(double DivSize)
{
    double m = 1;
    // The loop leaves DivSize / m above 1 and at most 10. Exactly 100 stops at m = 10 with q = 10,
    // which the last case turns into a step of 100.
    if (DivSize > 10)
        while (DivSize / m > 10)
            m *= 10;
    const double q = DivSize / m;
    const double unit = q < 2 ? 1 : q < 4 ? 2 : q < 8 ? 5 : 10;
    return unit * m;
}

// Labels give the distance back from the newest end, hence the minus sign. The unit follows
// DivSize and not the distance, so the labels of one axis share it: at DivSize 250000 a distance
// of 2500000 reads -2.5M and 500000 reads -0.5M.
QString CTimelineWindow::FormatAxisLabel(double Distance, double DivSize)
{
    if (Distance < 1e-15)
        return QStringLiteral("0");
    if (DivSize >= 5e7)
        return QLatin1Char('-') + Significant(Distance / 1e9) + QLatin1Char('G');
    if (DivSize >= 100000)
        return QLatin1Char('-') + Significant(Distance / 1e6) + QLatin1Char('M');
    if (DivSize >= 1000)
        return QLatin1Char('-') + Significant(Distance / 1000) + QLatin1Char('k');
    // No decimals are lost here, because AxisTickStep gives whole steps and the distances are
    // multiples of them.
    return QLatin1Char('-') + QString::number(Distance, 'f', 0);
}

// --- Repaint decision and painting ------------------------------------------------------------

void CTimelineWindow::Repaint()
{
    if (!m_canvas->isVisible()) {
        update();
        return;
    }
    if (IsRepaintNeeded())
        m_canvas->update();
}

// Compares the view with the signature of the last granted repaint and stores the new signature
// when it answers true. Asking thus has a side effect: a caller that gets true must schedule the
// paint, or the change is lost to later calls. On false the old signature stays, so tiny shifts
// add up until they count.
bool CTimelineWindow::IsRepaintNeeded()
{
    const TIMELINE_VIEW &v = m_view;
    // Both offsets are measured from the far ends of the data. Feeding older instructions moves
    // positions in world x but not the distance to the newest end, so the picture can stay valid
    // while the count grows.
    const double right = v.DataRect.right() - v.ViewRect.right();
    const double top = (v.DataRect.y() + v.DataRect.height()) - (v.ViewRect.y() + v.ViewRect.height());
    const U64 n = GetNumInsts();
    const bool newOutOfSight = n == m_painted.NumInsts
        || (m_painted.NumInsts != U64(-1) && !v.CanvasWorldRect.contains(QPointF(0, 0))
            && !v.CanvasWorldRect.contains(QPointF(double(n) - double(m_painted.NumInsts), 0)));
    if (std::abs(right - m_painted.Right) <= 1e-12 && std::abs(top - m_painted.Top) <= 1e-12
        && std::abs(v.CursorPos - m_painted.Cursor) < 1e-15 && SliderPos() == m_painted.Slider
        && v.SelectedFrame == m_painted.Selected && IsBacktraceHighlight() == m_painted.Backtrace && newOutOfSight)
        return false;
    m_painted = SIGNATURE {right, top, v.CursorPos, SliderPos(), n, v.SelectedFrame, IsBacktraceHighlight()};
    return true;
}

// Answers false for widgets other than the canvas, which leaves their painting to the caller.
bool CTimelineWindow::OnPaint(QWidget *pWidget)
{
    if (pWidget != m_canvas)
        return false;
    QPainter p(m_canvas);
    (void)PaintCanvas(p);
    return true;
}

// The order is the stacking order: background, bands and axis first, then frames, then the cursor
// over everything. The fill must cover the whole canvas, since WA_OpaquePaintEvent stops Qt from
// clearing it. Returns the number of frames painted.
int CTimelineWindow::PaintCanvas(QPainter &p)
{
    const TIMELINE_VIEW &v = m_view;
    p.fillRect(m_canvas->rect(), GetBaseColor());
    if (TL_GetRowCount(TL_EXTRA_ROW) > 1)
        PaintContextBands(p);
    if (v.DivSize != 0)
        PaintAxis(p);
    const QRect window = p.window();
    // Frames are clipped a row height and 8 pixels above the bottom so that a vertically scrolled
    // level can't paint over the axis labels. The clip is lifted before the cursor, whose line
    // runs through that strip.
    const int clipBottom = int(window.bottom() + 1 - (v.RowHeight + 8));
    p.setClipRect(QRect(window.left(), window.top(), window.width(), std::max(0, clipBottom - window.top() + 1)));
    const int painted = PaintFrames(p);
    p.setClipping(false);
    PaintCursor(p);
    return painted;
}

// Tints the background by the segments of the extra row. Probing pixel columns rather than walking
// the segments bounds the work by the canvas width, however long the trace is.
void CTimelineWindow::PaintContextBands(QPainter &p)
{
    const TIMELINE_VIEW &v = m_view;
    if (v.PlotRight - v.PlotLeft + 1 > 100000 || !TL_HasContext())
        return;
    const U64 n = GetNumInsts();
    int previous = -1;
    for (int col = v.PlotLeft; col < v.PlotRight; ++col) {
        const double x = ToWorld(QPoint(col, 0)).x();
        if (x < 0 || x > double(n))
            continue;
        // Segments are addressed by distance from the newest end, so world x is turned round: with
        // n = 1000, column position 300.7 asks for distance 700.
        const int idx = TL_FindEntryIdx(n - U64(x));
        if (idx < 0 || idx == previous)
            continue;
        // Neighbouring columns mostly hit the same segment. Its whole rectangle is filled at the
        // first hit, so the later columns are skipped.
        previous = idx;
        const TL_SEGMENT *seg = TL_GetSegment(U32(idx));
        if (!seg)
            continue;
        // Clamping to n keeps a segment that reaches past the fed instructions from getting a
        // negative start.
        const double start = double(n) - double(std::min<U64>(seg->end, n));
        const double end = double(n) - double(std::min<U64>(seg->start, n));
        if (std::abs(end - start) < v.ScaleX)
            continue;
        const I32 owner = I32(U32(seg->context));
        // An owner of -1 gets plain white; the others alternate between two tints by index parity,
        // so neighbours stay apart.
        const QColor colour = owner == -1 ? QColor(Qt::white) : (idx % 2 ? QColor(0xFFF6FFFFu) : QColor(0xFFF2F8FFu));
        // One world unit in y is one row, so the band starts a row above the view's bottom and
        // leaves the axis strip free.
        const QRectF world(std::min(start, end), v.ViewRect.y() + 1, std::abs(end - start), v.ViewRect.height());
        p.fillRect(v.WorldToCanvas.mapRect(world), colour);
    }
}

// Walks the ticks from right to left. Ticks sit at multiples of the step counted from the newest
// end, so they move with the content when the view scrolls.
void CTimelineWindow::PaintAxis(QPainter &p)
{
    const TIMELINE_VIEW &v = m_view;
    const int w = m_canvas->width(), h = m_canvas->height();
    p.setPen(QColor(0xFFCCCCCCu));
    p.setBrush(QColor(0xFFEFEFEFu));
    p.drawRect(QRect(QPoint(-1, h - v.FontHeight - 6), QPoint(w, h + 5)));
    const double step = AxisTickStep(v.DivSize);
    const QFontMetrics fm(p.font());
    p.setPen(kTicks);
    m_axisLabels.clear();
    // Each label gets a full line of the font inside the band and the canvas,
    // centred under its tick where there is room; one that would run into the
    // label to its right is left out.
    const int labelTop = std::max(0, h - 2 - fm.height());
    int leftmost = w;
    // Rounding down starts at the tick on or just right of the view's right edge. With step 200
    // and the edge 450 back from the newest end, the first tick is 400 back; it may still show in
    // the 20-pixel margin.
    double l = v.DataRect.right() - std::floor((v.DataRect.right() - v.ViewRect.right()) / step) * step;
    // The guard bounds the loop should the step be tiny against the view.
    for (int guard = 0; l >= v.ViewRect.left() && guard < 100000; l -= step, ++guard) {
        const QString text = FormatAxisLabel(v.DataRect.right() - l, v.DivSize);
        const int X = int(ToCanvas(l, 0).x());
        p.drawLine(X, int(v.AxisLabelY - 1.2 * v.FontHeight), X, v.AxisLabelY - v.FontHeight + 1);
        const int width = fm.horizontalAdvance(text) + 2;
        QRect r(X - width / 2, labelTop, width, fm.height());
        r.moveLeft(std::clamp(r.left(), 0, std::max(0, w - width)));
        // The tick line is already drawn at this point; just the text is dropped. The 4 pixels
        // keep a gap to the label on the right.
        if (r.right() >= leftmost - 4)
            continue;
        leftmost = r.left();
        p.drawText(r, Qt::AlignCenter, text);
        // Holds the labels really drawn, with their rectangles.
        m_axisLabels.append({r, text});
    }
}

// Paints at most one new frame per pixel column and level, so the cost follows the canvas size and
// not the trace length. A level is walked from right to left, from newer to older, and a wide
// frame lets the walk jump to its start. Returns the number of frames painted.
int CTimelineWindow::PaintFrames(QPainter &p)
{
    const TIMELINE_VIEW &v = m_view;
    const U64 n = GetNumInsts();
    if (n == 0)
        return 0;
    // Pixels per instruction, 0 when an instruction is narrower than a pixel. The walk starts that
    // far right of the canvas, which takes in an instruction cut by the edge.
    const int k0 = v.ScaleX != 0 ? int(std::trunc(1.0 / v.ScaleX)) : 0;
    const U32 firstRow = TL_GetFirstRow();
    int painted = 0;
    // Span of one pixel column in instruction positions, integral: [lo, hi).
    auto span = [&](int col) { return std::clamp(ToWorld(QPoint(col, 0)).x(), 0.0, double(n)); };
    // Levels below the view's bottom or above its top are not walked: with a
    // deep trace most of them lie outside the canvas.
    const double rowWorld = v.ScaleY * v.RowHeight;
    // Level L fills world rows L + 1 to L + 2. With the view's bottom at row 5, level 3 ends right
    // there, hence the 2 subtracted.
    const int lowest = rowWorld > 0 ? std::max(0, int(std::floor(v.ViewRect.y() / rowWorld)) - 2) : 0;
    const int highest = rowWorld > 0 ? int(std::ceil((v.ViewRect.y() + v.ViewRect.height()) / rowWorld)) : INT_MAX;
    for (int level = lowest; level <= highest && firstRow + U32(level) < U32(TL_EXTRA_ROW); ++level) {
        const U32 row = firstRow + U32(level);
        bool found = false;
        I32 lastDrawn = -1;
        double prevX = double(n);   // the first column takes everything newer too
        for (int col = p.window().right() + k0; col >= 0; --col) {
            const double x = span(col);
            const U64 lo = U64(std::floor(x));
            U64 hi = U64(std::ceil(prevX));
            prevX = x;
            // Both edges are equal where they clamp to the same end of the data, for example 0 and
            // 0 left of the oldest instruction. The range must still hold one instruction.
            if (hi <= lo)
                hi = lo + 1;
            // Right of the newest instruction there is nothing to find, but columns further left
            // may still reach the data.
            if (lo >= n)
                continue;
            I32 first = -1, last = -1;
            // Frames holding an instruction of lo .. hi - 1: open < n - lo and close > n - hi.
            if (TL_GetFramesInRange(row, n - lo, n - std::min(hi, n) + 1, &first, &last) != 0)
                continue;
            // Set before the frame is fetched: the level counts as populated even if reading this
            // frame fails.
            found = true;
            TL_FRAME_INFO f {};
            if (TL_GetFrame(U32(level), U32(first), &f) != 0)
                continue;
            // Index first is the newest frame in the column. Several narrow frames in one column
            // come out as this one, and a frame spanning columns is painted once.
            if (first != lastDrawn) {
                lastDrawn = first;
                // The selected frame is left for the end, so that neighbours can't cover its
                // outline.
                if (f != v.SelectedFrame) {
                    PaintFrame(p, f);
                    ++painted;
                }
            }
            // The frames of a level never overlap: the columns left of this
            // one down to the frame's start hold nothing else.
            const double startX = std::floor(ToCanvas(double(f.start), 0).x());
            if (startX < 0)
                break;   // it reaches past the canvas's left edge
            const int startCol = int(startX);
            // Columns between are skipped: a frame seen at column 500 that starts in column 120
            // makes 120 the next one tested, after the loop's decrement. That column is tested
            // again because an older frame may begin there. prevX has to move along, or the next
            // span would cover the skipped columns too.
            if (startCol < col - 1) {
                col = startCol + 1;
                prevX = span(col);
            }
        }
        // The upward walk ends at the first level with no frame in the visible columns. The level
        // of the selection doesn't end it.
        if (!found && !(v.SelectedFrame.func != -1 && v.SelectedFrame.depth == level))
            break;
    }
    if (v.SelectedFrame.depth >= 0) {
        // Painted whether or not the walk came across it; the painter's clipping drops what lies
        // outside the canvas.
        PaintFrame(p, v.SelectedFrame);
        ++painted;
    }
    return painted;
}

// Draws one box and its name. Expects the painter's font upright and leaves it so, since the same
// painter goes on to the next frame and the cursor label.
void CTimelineWindow::PaintFrame(QPainter &p, const TL_FRAME_INFO &Frame)
{
    const QRectF r = m_view.WorldToCanvas.mapRect(GetFrameRect(Frame));
    const bool selected = Frame == m_view.SelectedFrame;
    const TL_FUNC *func = TL_GetFunc(Frame.func);
    const bool marked = func && func->flag;
    QColor fill = marked ? kMarkedFill : kFrameFill;
    // The backtrace colour outranks the marked fill; a marked frame still shows by its rounded
    // corners and italic name.
    if (selected && IsBacktraceHighlight())
        fill = GetColor(COLOR_PC_BACKTRACE);
    SetPenCached(p, selected ? kOutline.lighter(110) : kOutline);
    SetBrushCached(p, fill);
    if (marked) {
        p.drawRoundedRect(r, r.height() / 3, r.height() / 3);
        QFont italic = p.font();
        italic.setItalic(true);
        p.setFont(italic);
    } else {
        p.drawRect(r);
    }
    SetPenCached(p, Qt::black);
    PaintFrameLabel(p, Frame);
    if (marked) {
        QFont plain = p.font();
        plain.setItalic(false);
        p.setFont(plain);
    }
}

// The label is laid out in the part of the frame on the canvas, so the name stays readable when a
// long frame runs past the edges.
void CTimelineWindow::PaintFrameLabel(QPainter &p, const TL_FRAME_INFO &Frame)
{
    const QRectF world = GetFrameRect(Frame).intersected(m_view.CanvasWorldRect);
    const QRectF r = m_view.WorldToCanvas.mapRect(world);
    if (r.width() < 8)
        return;
    const QString name = GetFrameName(Frame);
    // The width is an estimate from the digit width, cheaper than measuring each name: 12
    // characters at 7 pixels need 84. A name that doesn't fit is right-aligned and clipped, which
    // shows its end and cuts its beginning.
    const bool fits = r.width() >= double(m_view.DigitWidth) * name.size();
    p.drawText(r, int(Qt::AlignVCenter) | int(fits ? Qt::AlignHCenter : Qt::AlignRight), name);
}

// CursorPos is a distance from the newest end, so it is turned into world x first.
void CTimelineWindow::PaintCursor(QPainter &p)
{
    const TIMELINE_VIEW &v = m_view;
    const double x = v.DataRect.right() - v.CursorPos;
    const QPointF a = ToCanvas(x, v.ViewRect.y()), b = ToCanvas(x, v.ViewRect.y() + v.ViewRect.height());
    p.setPen(kCursor);
    p.drawLine(a, b);
    const int X = int(a.x());
    p.setBrush(kCursor);
    // OnWindowClicked tests for this triangle with a rectangle 6 pixels either side and 13 high.
    // Change both together.
    const QPoint handle[3] = {QPoint(X - 6, 0), QPoint(X + 6, 0), QPoint(X, 13)};
    p.drawPolygon(handle, 3);
    p.drawPoint(X + 6, 0);
    // A distance of 1234.5 is shown as minus 1234. Below 1 the cursor stands on the current PC and
    // reads 0.
    const QString label = v.CursorPos < 1 ? QStringLiteral("0")
                                          : QLatin1Char('-') + Util::FormatDec(U64(std::trunc(v.CursorPos)), true);
    PaintLabelBox(p, QPoint(X + 13, 1), label);
}

void CTimelineWindow::PaintLabelBox(QPainter &p, QPoint Pos, const QString &Text)
{
    const int w = QFontMetrics(p.font()).horizontalAdvance(Text);
    QRect box(QPoint(Pos.x(), Pos.y()), QPoint(Pos.x() + w + 7, Pos.y() + m_view.FontHeight - 1));
    // Near the right edge the label goes to the cursor's left.
    if (box.right() > p.window().right())
        box = QRect(QPoint(Pos.x() - w - 34, Pos.y()), QPoint(Pos.x() - 27, Pos.y() + m_view.FontHeight - 1));
    p.setPen(GetTextColor(true));
    p.setBrush(GetBaseColor());
    p.drawRoundedRect(box, 3, 3);
    p.drawText(box.left() + 5, box.bottom() - 2, Text);
}

// --- Tooltip and info label -------------------------------------------------------------------

QString CTimelineWindow::GetFrameTooltipAt(const QPoint &CanvasPos)
{
    TL_FRAME_INFO f {};
    // An empty string means no frame lies under the point.
    if (!FindFrameAtPoint(CanvasPos, &f))
        return QString();
    return GetFrameName(f) + QLatin1Char('\n') + GetFrameStats(f);
}

// Uses the pointer's position now, not the one that started the timer. The info label is refreshed
// here as well, which is how it comes back after OnSizeChanged has cleared it.
void CTimelineWindow::OnTooltipDelayTimeout()
{
    ShowFrameTooltip(m_canvas->mapFromGlobal(QCursor::pos()));
    UpdateInfoLabel();
    m_toolBar->update();
}

// Restarts the single-shot timer on pointer moves, so the tooltip waits until the pointer rests.
void CTimelineWindow::UpdateTooltipTimer(const QPoint &WindowPos)
{
    CToolTip *tip = CToolTip::_GetSingleton();
    if (tip->GetPos() != QPoint() && !m_canvas->rect().contains(m_canvas->mapFromGlobal(tip->GetPos())))
        tip->Hide();
    // A visible tip follows to the next frame after 50 ms, a first one waits 400 ms. The Hide
    // above must come first, or a tip left outside the canvas would earn the short delay.
    m_tooltipTimer->setInterval(tip->isVisible() ? 50 : 400);
    const QPoint d = WindowPos - m_view.PressPos;
    // Within 5 pixels of the last press no tooltip is started, so a click isn't followed by one at
    // the same spot.
    if (std::abs(d.x()) <= 5 && std::abs(d.y()) <= 5)
        m_tooltipTimer->stop();
    else
        m_tooltipTimer->start();
}

void CTimelineWindow::ShowFrameTooltip(const QPoint &CanvasPos)
{
    // No tip while a button is held, while the context menu is up or while the application has no
    // active window.
    if (QApplication::mouseButtons() != Qt::NoButton || m_isContextMenuOpen || !QApplication::activeWindow())
        return;
    CToolTip *tip = CToolTip::_GetSingleton();
    TL_FRAME_INFO f {};
    if (!FindFrameAtPoint(CanvasPos, &f)) {
        tip->Hide();
        return;
    }
    tip->SetRawText(GetFrameName(f));
    tip->SetRows({GetFrameStats(f)}, {QString()});
    tip->ShowAt(QCursor::pos(), 0);
}

// Shows the selected frame's name and counts, shortened to the free room in the toolbar.
void CTimelineWindow::UpdateInfoLabel()
{
    // Undoes the zero width that the toolbar's resize event sets in eventFilter.
    m_infoLabel->setMaximumWidth(10000);
    if (m_view.SelectedFrame.func == -1) {
        m_infoLabel->clear();
        return;
    }
    const QString text = QLatin1Char(' ') + GetFrameName(m_view.SelectedFrame) + QStringLiteral(": ")
        + GetFrameStats(m_view.SelectedFrame);
    const QWidget *zoomOut = m_toolBar->widgetForAction(m_actZoomOut);
    // The toolbar runs right to left, so the zoom-out button lies right of the label and bounds
    // it. Without the button's widget the text keeps up to 10000 pixels.
    const int room = zoomOut ? std::max(0, zoomOut->x() - 5 - m_infoLabel->x()) : 10000;
    m_infoLabel->setText(m_infoLabel->fontMetrics().elidedText(text, Qt::ElideRight, room));
}

// --- Input ------------------------------------------------------------------------------------

bool CTimelineWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    const bool canvas = pObject == m_canvas;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
        if (canvas)
            OnWindowClicked(static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::MouseButtonDblClick:
        if (canvas)
            Repaint();
        break;
    case QEvent::MouseMove:
        if (canvas)
            OnMouseMoved(static_cast<QMouseEvent *>(pEvent));
        break;
    // Taken from every watched object, so that a drag also ends when the release is delivered
    // elsewhere than to the canvas.
    case QEvent::MouseButtonRelease:
        OnMouseButtonReleased(static_cast<QMouseEvent *>(pEvent));
        break;
    case QEvent::Wheel:
        if (canvas) {
            OnMouseWheelScrolled(static_cast<QWheelEvent *>(pEvent));
            // The wheel event has been passed on to the slider or bar already, so it is consumed
            // here.
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (canvas || pObject == this)
            OnKeyPressed(static_cast<QKeyEvent *>(pEvent));
        break;
    case QEvent::Resize:
        if (canvas)
            OnSizeChanged(m_canvas->width(), m_canvas->height());
        else if (pObject == m_toolBar)
            m_infoLabel->setMaximumWidth(0);
        break;
    default:
        break;
    }
    return CWindow::eventFilter(pObject, pEvent);
}

// A press on the cursor's handle starts a cursor drag. Elsewhere it records the start of a
// possible click or scroll, and OnMouseMoved and OnMouseButtonReleased decide which of them it
// was.
void CTimelineWindow::OnWindowClicked(QMouseEvent *pEvent)
{
    TIMELINE_VIEW &v = m_view;
    const QPoint pos = pEvent->position().toPoint();
    const int X = int(ToCanvas(v.DataRect.right() - v.CursorPos, 0).x());
    if (QRect(QPoint(X - 6, 0), QPoint(X + 6, 12)).contains(pos)) {
        v.IsDraggingCursor = true;
        m_canvas->update();
    } else {
        v.PressPos = v.LastMousePos = pos;
        v.IsClickPending = (pEvent->buttons() & Qt::LeftButton) != 0;
        // A drag computes its scroll from this start value and the total movement, so no rounding
        // piles up along the way.
        v.PressScroll = QPoint(m_hBar->value(), m_vBar->value());
    }
    // A right press selects the frame under the pointer before the menu opens, so that the go-to
    // entries name it.
    if (pEvent->buttons() & Qt::RightButton) {
        TL_FRAME_INFO f {};
        if (FindFrameAtPoint(v.LastMousePos, &f))
            SetSelectedFrame(f);
    }
    CToolTip::_GetSingleton()->Hide();
    UpdateActions();
}

void CTimelineWindow::OnMouseMoved(QMouseEvent *pEvent)
{
    TIMELINE_VIEW &v = m_view;
    const QPoint pos = pEvent->position().toPoint();
    v.LastMousePos = pos;
    if (v.IsDraggingCursor) {
        SetCursor(ToWorld(pos).x(), false, true);
        Repaint();
    } else if (pEvent->buttons() & Qt::LeftButton) {
        // The content follows the pointer; the horizontal bar counts from the right.
        m_hBar->setValue(v.PressScroll.x() - (v.PressPos.x() - pos.x()));
        m_vBar->setValue(v.PressScroll.y() - (v.PressPos.y() - pos.y()));
    } else if (pEvent->buttons() == Qt::NoButton) {
        UpdateTooltipTimer(pos);
    }
    // From 3 pixels of movement on, the press is a drag and its release won't set the cursor.
    if ((pos - v.PressPos).manhattanLength() >= 3)
        v.IsClickPending = false;
}

void CTimelineWindow::OnMouseButtonReleased(QMouseEvent *pEvent)
{
    TIMELINE_VIEW &v = m_view;
    // Cleared first, because RequestTraceData refuses to work while the cursor is being dragged;
    // the request at the end makes up for that.
    v.IsDraggingCursor = false;
    if (v.IsClickPending) {
        v.IsClickPending = false;
        TL_FRAME_INFO f {};
        // The frame is looked up before the cursor moves and set afterwards. SetCursor picks the
        // topmost frame of the column by itself, and the one clicked must win.
        const bool found = FindFrameAtPoint(v.LastMousePos, &f);
        SetCursor(ToWorld(m_canvas->mapFromGlobal(pEvent->globalPosition().toPoint())).x(), false, true);
        Repaint();
        if (found)
            SetSelectedFrame(f);
    }
    Repaint();
    if (NeedsMoreData())
        RequestTraceData();
}

// Turns the wheel into input for the zoom slider or the horizontal bar. With the deltas negated,
// wheel up lowers the slider, and a lower position means fewer instructions per division, thus
// zooming in.
void CTimelineWindow::OnMouseWheelScrolled(QWheelEvent *pEvent)
{
    const bool horizontal = std::abs(pEvent->angleDelta().x()) > std::abs(pEvent->angleDelta().y());
    QWheelEvent copy(pEvent->position(), pEvent->globalPosition(), -pEvent->pixelDelta(), -pEvent->angleDelta(),
                     pEvent->buttons(), pEvent->modifiers(), pEvent->phase(), pEvent->inverted());
    // Vertical wheel zooms; horizontal wheel scrolls.
    QApplication::sendEvent(horizontal ? static_cast<QWidget *>(m_hBar) : static_cast<QWidget *>(m_slider), &copy);
    CToolTip::_GetSingleton()->Hide();
}

void CTimelineWindow::OnKeyPressed(QKeyEvent *pEvent)
{
    CToolTip::_GetSingleton()->Hide();
    switch (pEvent->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        OnHomeEndKeyPressed(pEvent);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        OnArrowKeyPressed(pEvent);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        OnPageKeyPressed(pEvent);
        break;
    default:
        break;
    }
    // A key may have moved the view close to the oldest instructions fed so far.
    if (NeedsMoreData())
        RequestTraceData();
}

void CTimelineWindow::OnHomeEndKeyPressed(QKeyEvent *pEvent)
{
    const TIMELINE_VIEW &v = m_view;
    // The half puts the cursor in the middle of an instruction's cell; at the right end that is
    // the current PC.
    SetCursor(pEvent->key() == Qt::Key_Home ? v.DataRect.left() : v.DataRect.right() - 0.5, false, true);
    Repaint();
    EnsureCursorVisible(v.DivSize, v.DivSize);
}

// Moves to the neighbouring whole division counted from the newest end. With a = 100 and CursorPos
// 200.5, k becomes -1 and the cursor lands at 100.5; with a = -100, k is -3 and it lands at 300.5.
// Zero is refused because d is the divisor.
void CTimelineWindow::StepCursorByDivision(double a)
{
    const double d = std::abs(a);
    if (d == 0)
        return;
    const double k = std::floor((a - m_view.CursorPos) / d + 0.5);
    SetCursor(k * d + m_view.DataRect.right() - 0.5, false, true);
    Repaint();
}

void CTimelineWindow::OnArrowKeyPressed(QKeyEvent *pEvent)
{
    TIMELINE_VIEW &v = m_view;
    const double c = v.DataRect.right() - v.CursorPos;
    const bool shift = (pEvent->modifiers() & Qt::ShiftModifier) != 0;
    // Whole divisions keep the cursor on the middle of instructions.
    const double div = v.DivSize < double(INT_MAX) ? double(int(v.DivSize)) : double(INT_MIN);
    TL_FRAME_INFO f {};
    switch (pEvent->key()) {
    case Qt::Key_Right:
        if (shift)
            StepCursorByDivision(div);
        else
            SetCursor(std::floor(c + 1) + 0.5, false, true);
        Repaint();
        EnsureCursorVisible(v.DivSize, v.DivSize);
        break;
    case Qt::Key_Left:
        if (shift)
            StepCursorByDivision(-div);
        else
            SetCursor(std::floor(c) - 0.5, false, true);
        Repaint();
        EnsureCursorVisible(v.DivSize, v.DivSize);
        break;
    case Qt::Key_Up: {
        // A copy is needed: SetCursor below may replace the selection while its end and depth are
        // still in use.
        const TL_FRAME_INFO selected = v.SelectedFrame;
        if (selected.func == -1 && selected.depth < 0)
            break;
        if (FindFrameAt(selected.depth + 1, c, &f)) {
            SetSelectedFrame(f);
        } else if (FindNextFrame(selected.depth + 1, c, &f) && f.end < selected.end) {
            SetCursor(double(f.start) + 0.5, false, true);
            Repaint();
            EnsureCursorVisible(13 * v.ScaleX, v.DivSize);
            // Comes after SetCursor, which may have chosen a deeper frame in the column.
            SetSelectedFrame(f);
        }
        break;
    }
    case Qt::Key_Down:
        if (v.SelectedFrame.depth > 0 && FindFrameAt(v.SelectedFrame.depth - 1, c, &f))
            SetSelectedFrame(f);
        break;
    default:
        break;
    }
}

void CTimelineWindow::OnPageKeyPressed(QKeyEvent *pEvent)
{
    TIMELINE_VIEW &v = m_view;
    const double c = v.DataRect.right() - v.CursorPos;
    const double width = v.ViewRect.width();
    const double oldX = ToCanvas(c, 0).x();
    double target;
    if (pEvent->key() == Qt::Key_PageDown) {
        target = c + width;
        if (target >= v.DataRect.right() - 0.5)
            target = v.DataRect.right() - 0.5;
        // Scrolling comes before SetCursor: with KeepMargin the cursor is held inside the visible
        // canvas, and that must be the new page. A negative amount moves toward newer
        // instructions.
        ScrollBy(-width, 0.0);
    } else {
        target = c - width;
        if (target <= 0)
            target = 0.5;
        ScrollBy(width, 0.0);
    }
    SetCursor(target, true, true);
    // Keep the cursor's screen column while the view moves by a page.
    if (std::abs(ToCanvas(v.DataRect.right() - v.CursorPos, 0).x() - oldX) < 2)
        SetCursor(ToWorld(QPoint(int(oldX), 0)).x(), false, true);
    Repaint();
}

// --- Go-to commands ---------------------------------------------------------------------------

bool CTimelineWindow::GotoNextFrameFrom(double x, int Level)
{
    TL_FRAME_INFO f {};
    if (!FindNextFrame(Level, x, &f))
        return false;
    SetCursor(double(f.start) + 0.5, false, true);
    Repaint();
    // A negative margin tolerates a cursor up to 13 pixels outside the view, which still lies in
    // the 20-pixel border of the plot.
    EnsureCursorVisible(-13 * m_view.ScaleX, m_view.DivSize);
    SetSelectedFrame(f);
    return true;
}

// The counterpart of GotoNextFrameFrom: it lands on the last instruction of the previous frame,
// end - 0.5.
bool CTimelineWindow::GotoPrevFrameFrom(double x, int Level)
{
    TL_FRAME_INFO f {};
    if (!FindPrevFrame(Level, x, &f))
        return false;
    SetCursor(double(f.end) - 0.5, false, true);
    Repaint();
    EnsureCursorVisible(-13 * m_view.ScaleX, m_view.DivSize);
    SetSelectedFrame(f);
    return true;
}

// Moves the cursor within the selected frame without losing the selection: SetCursor may switch to
// a deeper frame at that edge, and the old one is then put back.
void CTimelineWindow::GotoFrameEdge(double x)
{
    const TL_FRAME_INFO before = m_view.SelectedFrame;
    SetCursor(x, false, true);
    EnsureCursorVisible(-13 * m_view.ScaleX, m_view.DivSize);
    if (m_view.SelectedFrame != before) {
        m_view.SelectedFrame = before;
        RefreshSelection();
    }
}

void CTimelineWindow::OnActionGotoFuncStartTriggered()
{
    const TL_FRAME_INFO &s = m_view.SelectedFrame;
    const double c = m_view.DataRect.right() - m_view.CursorPos;
    const I64 a = I64(s.start);
    // True when the cursor already stands on the first instruction. For a start of 100 the first
    // command goes to 100.5; the second finds 100 again and goes on to the previous frame,
    // searching from 99.
    if (I64(std::trunc(c - 0.5)) == a)
        (void)GotoPrevFrameFrom(double(a - 1), s.depth);
    else
        GotoFrameEdge(double(s.start) + 0.5);   // without a selection: far right, the newest end
    Repaint();
}

void CTimelineWindow::OnActionGotoFuncEndTriggered()
{
    const TL_FRAME_INFO &s = m_view.SelectedFrame;
    const double c = m_view.DataRect.right() - m_view.CursorPos;
    const I64 e = I64(s.end), b = I64(std::trunc(c + 0.5));
    // Accepts one instruction either side of the end. After a jump to end - 0.5, b equals the end,
    // so repeating the command moves on to the next frame.
    if (e - 1 <= b && b <= e + 1)
        (void)GotoNextFrameFrom(double(e + 1), s.depth);
    else
        GotoFrameEdge(double(s.end) - 0.5);
    Repaint();
}

void CTimelineWindow::OnActionGotoNextFuncTriggered()
{
    // A frame without a known function has func -1 but a valid depth, and it can still be stepped
    // from.
    if (m_view.SelectedFrame.func != -1 || m_view.SelectedFrame.depth >= 0)
        (void)GotoNextFrameFrom(double(m_view.SelectedFrame.end) + 1, m_view.SelectedFrame.depth);
    Repaint();
}

void CTimelineWindow::OnActionGotoPrevFuncTriggered()
{
    // For a frame starting at 0 the search position is -1, which FindPrevFrame refuses.
    if (m_view.SelectedFrame.func != -1 || m_view.SelectedFrame.depth >= 0)
        (void)GotoPrevFrameFrom(double(m_view.SelectedFrame.start) - 1, m_view.SelectedFrame.depth);
    Repaint();
}

void CTimelineWindow::OnContextMenuRequested(QPoint)
{
    if (IsEmpty())
        return;
    CPopupMenu menu(QCursor::pos());
    menu.addAction(m_actGotoStart);
    menu.addAction(m_actGotoEnd);
    menu.addSeparator();
    menu.addAction(m_actGotoNext);
    menu.addAction(m_actGotoPrev);
    // Keeps ShowFrameTooltip quiet while the menu is open.
    m_isContextMenuOpen = true;
    (void)CPopupMenu::Exec(&menu, QCursor::pos());
    m_isContextMenuOpen = false;
}
