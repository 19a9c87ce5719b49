// CDataGraphWindow: the legend floating over the plot, the expression indicators on the curves and the value label boxes beside the mouse.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "ui/framework/Colors.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Painting.h"
#include "ui/framework/Pixmaps.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace {

// Legend rows start this far below the title bar and are this much taller than a line.
constexpr int kRowGap = 4;
constexpr int kRowExtra = 2;
// Docking: a legend dropped closer than this to an edge sticks to it.
constexpr int kSnapNear = 14;
// Left and top only: a legend docked there rests at coordinate 2. At the right and bottom
// MoveLegend works from the legend's size instead.
constexpr int kSnapInset = 2;
// Reach of the right and bottom edges, measured from the legend's far side.
constexpr int kSnapFar = 12;
// Far enough to push a docked legend past any canvas edge.
constexpr int kDockPush = 100000;
constexpr int kIndicatorSize = 8;
constexpr int kLabelGap = 10;

} // namespace

// --- Geometry ------------------------------------------------------------------------------------

QRect CDataGraphWindow::GetLegendRowRect(int i, int w, int L)
{
    // Rows are L high and L + 2 apart, so two pixels between neighbours belong to no row. With L =
    // 16, row 0 starts 4 below the title bar and row 1 starts 22 below it.
    const int top = GetLegendTitleHeight(L) + kRowGap + (L + kRowExtra) * i;
    return QRect(QPoint(0, top), QPoint(w - 1, top + L - 1));
}

QRect CDataGraphWindow::GetLegendCheckBoxRect(int i, int w, int L)
{
    const QRect row = GetLegendRowRect(i, w, L);
    // Corners are inclusive here: x runs from 3 to L + 2, which gives a square of side L.
    return QRect(QPoint(3, row.top()), QPoint(L + 2, row.bottom()));
}

QRect CDataGraphWindow::GetLegendSwatchRect(int i, int w, int L)
{
    const QRect row = GetLegendRowRect(i, w, L);
    // A square of side L - 2, centred in the row's height. With L = 16 it covers x from 26 to 39.
    return QRect(QPoint(L + 10, row.top() + 1), QPoint(2 * L + 7, row.bottom() - 1));
}

QRect CDataGraphWindow::GetLegendTextRect(int i, int w, int L)
{
    const QRect swatch = GetLegendSwatchRect(i, w, L);
    // The rectangle is as wide as the whole legend and so passes its right edge. That is harmless
    // for left-aligned text, because ResizeLegend makes the frame wide enough for the longest one.
    return QRect(QPoint(2 * L + 12, swatch.top()), QPoint(2 * L + 12 + w - 1, swatch.bottom()));
}

// Fits the frame to the expression list and hides it when the list is empty. It has to run after
// the texts or the line height change, since painting and hit testing derive their rectangles from
// the frame's width and lineHeight.
void CDataGraphWindow::ResizeLegend()
{
    if (!frameLegend || !setupModel)
        return;
    const int n = setupModel->GetExpressionCount();
    const int L = lineHeight;
    int w = 150;
    const QStringList texts = setupModel->GetExpressionTexts();
    // Apart from the text this adds up to 2 * L + 12 + 4 * charWidth: the left edge of
    // GetLegendTextRect plus four characters of margin. Changing the text's offset there means
    // changing this sum too.
    for (const QString &text : texts)
        w = qMax(w, GetTextWidth(FONT_APP, text) + (L - 3) + 4 * charWidth + L + 15);
    const int h = n > 0 ? (L + kRowExtra) * n + kRowGap + GetLegendTitleHeight(L) : 0;
    frameLegend->resize(w, h);
    frameLegend->setVisible(n > 0);
    // A longer text must not push a legend docked right past the edge.
    DockLegend();
    frameLegend->update();
}

// Places the legend at p, given in canvas coordinates, and works out afresh which edges it is
// docked to. The right and bottom tests come last and win over left and top, so a legend larger
// than the canvas keeps its far side in view and has both flags of that axis set.
void CDataGraphWindow::MoveLegend(QPoint p)
{
    if (!frameLegend || !canvas)
        return;
    const int cr = canvas->width() - 1, cb = canvas->height() - 1;
    const int wl = frameLegend->width(), hl = frameLegend->height();
    legendDock = LEGEND_DOCK {0, 0, 0, 0};
    if (p.x() < kSnapNear) {
        p.setX(kSnapInset);
        legendDock.left = 1;
    }
    if (p.y() < kSnapNear) {
        p.setY(kSnapInset);
        legendDock.top = 1;
    }
    // With a canvas 600 wide, cr is 599. A legend 150 wide dropped at x = 440 ends at 590, which
    // is past 587, so it snaps to x = 449 and is docked right. At x = 437 it would stay free.
    if (p.x() + wl > cr - kSnapFar) {
        p.setX(cr - wl);
        legendDock.right = 1;
    }
    if (p.y() + hl > cb - kSnapFar) {
        p.setY(cb - hl);
        legendDock.bottom = 1;
    }
    frameLegend->move(p);
}

// Restores the docking after the canvas or the legend changed size. Each docked edge pushes the
// position far beyond that edge, and MoveLegend then snaps it back against the current sizes. An
// undocked legend keeps its place unless an edge has come too near, in which case it becomes
// docked.
void CDataGraphWindow::DockLegend()
{
    // A hidden canvas has no settled size yet; docking to it would lose the edges.
    if (!frameLegend || !canvas || !canvas->isVisible())
        return;
    QPoint p = frameLegend->pos();
    if (legendDock.bottom)
        p.ry() += kDockPush;
    if (legendDock.top)
        p.ry() -= kDockPush;
    if (legendDock.right)
        p.rx() += kDockPush;
    if (legendDock.left)
        p.rx() -= kDockPush;
    MoveLegend(p);
}

// --- Painting the legend ---------------------------------------------------------------------------

QColor CDataGraphWindow::GetLegendTitleColor()
{
    const QPalette pal = palette();
    if (!isDraggingLegend)
        return pal.color(QPalette::Button);
    // Looked up on the first drag and kept for later ones while it is valid.
    if (!activeCaptionColor.isValid())
        activeCaptionColor = pal.color(QPalette::Active, QPalette::Highlight);
    return activeCaptionColor == QColor(Qt::red) ? pal.color(QPalette::Button) : activeCaptionColor;
}

// Draws the whole frame by itself, from the same rectangle helpers that OnLegendClicked tests
// against, so what is drawn and what reacts to a click stay together. It must run while the
// frame's paint event is being handled, because it opens a painter on the frame.
void CDataGraphWindow::PaintLegend()
{
    QPainter painter(frameLegend);
    const QPalette pal = palette();
    const int w = frameLegend->width(), h = frameLegend->height();
    const int L = lineHeight, T = GetLegendTitleHeight(L);
    painter.fillRect(frameLegend->rect(), pal.color(QPalette::Base));
    painter.setBrush(Qt::transparent);
    painter.setPen(GetTextColor(true));
    const QColor title = GetLegendTitleColor();
    const QRect titleRect(0, 0, w, T);
    painter.fillRect(titleRect, title);
    // A dark title, with a lightness of 100 or less, gets light grey text to stay readable.
    painter.setPen(title.lightness() < 101 ? QColor(0xffe2e2e2) : GetTextColor(true));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" Legend"));
    painter.setPen(GetTextColor(true));
    const QStringList texts = setupModel->GetExpressionTexts();
    for (int i = 0; i < texts.size(); i++) {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (GetSeries(i).isVisible ? QStyle::State_On : QStyle::State_Off);
        // OnLegendClicked shrinks the box by the same pixel; keep both alike.
        box.rect = GetLegendCheckBoxRect(i, w, L).adjusted(1, 1, -1, -1);
        box.palette = pal;
        style()->drawControl(QStyle::CE_CheckBox, &box, &painter, frameLegend);
        painter.fillRect(GetLegendSwatchRect(i, w, L), GetColor(i));
        // The text rect is a line high less two; descenders may pass it.
        painter.drawText(GetLegendTextRect(i, w, L), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, texts[i]);
    }
    painter.setPen(QColor(0xffaaaaaa));
    // A one-pixel pen draws the right and bottom lines just outside the rectangle's size, so
    // ending it at w - 2 and h - 2 puts them on the frame's last column and row.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
    painter.drawLine(0, T - 1, w - 1, T - 1);
}

// --- Legend input --------------------------------------------------------------------------------------

bool CDataGraphWindow::FilterLegendEvent(QEvent *pEvent)
{
    switch (pEvent->type()) {
    case QEvent::Paint:
        PaintLegend();
        return true;
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click. Without this case, fast
    // clicking on a check box would lose every other toggle.
    case QEvent::MouseButtonDblClick:
        OnLegendClicked(static_cast<QMouseEvent *>(pEvent));
        return true;
    case QEvent::MouseMove:
        OnLegendMouseMoved(static_cast<QMouseEvent *>(pEvent));
        return true;
    case QEvent::MouseButtonRelease:
        // The legend holds the mouse from the press on, so the drag ends here.
        if (static_cast<QMouseEvent *>(pEvent)->button() == Qt::LeftButton && isDraggingLegend) {
            isDraggingLegend = 0;
            // The title bar changes its colour with the drag flag, so it is repainted once the
            // flag is cleared.
            frameLegend->update();
            RepaintPlot();
        }
        return true;
    // Only the cursor is put right; the frame still gets the event for its own handling.
    case QEvent::Leave:
        OnLegendMouseLeft();
        return false;
    case QEvent::KeyPress: {
        // Up and Down stop here; other keys go on to the page (Ctrl+Tab).
        const int key = static_cast<QKeyEvent *>(pEvent)->key();
        OnLegendKeyPressed(static_cast<QKeyEvent *>(pEvent));
        return key == Qt::Key_Up || key == Qt::Key_Down;
    }
    default:
        return false;
    }
}

// A left click on a check box toggles that curve and stops there, leaving the active expression
// alone. Any other press on a row makes that row's expression active, and a press on the title bar
// starts a drag.
void CDataGraphWindow::OnLegendClicked(QMouseEvent *pEvent)
{
    ClearCurrentItem();
    const QPoint pos = pEvent->position().toPoint();
    const int n = setupModel->GetExpressionCount();
    const int w = frameLegend->width(), L = lineHeight;
    for (int i = 0; i < n; i++) {
        if (pEvent->button() == Qt::LeftButton && GetLegendCheckBoxRect(i, w, L).adjusted(1, 1, -1, -1).contains(pos)) {
            OnLegendCheckboxClicked(i);
            return;
        }
    }
    for (int i = 0; i < n; i++) {
        if (GetLegendRowRect(i, w, L).contains(pos)) {
            OnLegendItemClicked(i);
            break;
        }
    }
    if (QRect(0, 0, w, GetLegendTitleHeight(L)).contains(pos)) {
        isDraggingLegend = 1;
        // Global coordinates are needed because the frame moves under the mouse, which would shift
        // positions relative to it during the drag.
        legendPressPos = pEvent->globalPosition().toPoint();
        legendStartPos = frameLegend->pos();
        frameLegend->update();
    }
}

void CDataGraphWindow::OnLegendMouseMoved(QMouseEvent *pEvent)
{
    if (isDraggingLegend && (pEvent->buttons() & Qt::LeftButton)) {
        // The offset is taken from the press, not from the last move. A legend held at an edge by
        // snapping therefore comes loose once the mouse is far enough away. If it started at (40,
        // 60) and the mouse has moved by (10, -10), it goes to (50, 50).
        MoveLegend(legendStartPos + (pEvent->globalPosition().toPoint() - legendPressPos));
        return;
    }
    const QPoint pos = pEvent->position().toPoint();
    const QAction *zoom = actions.value(QStringLiteral("actionDataGraphZoomIntoRegion"));
    QCursor wanted = Qt::ArrowCursor;
    if (QRect(0, 0, frameLegend->width(), GetLegendTitleHeight(lineHeight)).contains(pos))
        wanted = Qt::OpenHandCursor;
    else if (zoom && zoom->isChecked())
        wanted = GetRectSelectCursor();
    // The shape comparison avoids setting the same cursor on each move. Bitmap cursors all report
    // the same shape and cannot be told apart this way, so they are set every time.
    if (canvas && (canvas->cursor().shape() != wanted.shape() || wanted.shape() == Qt::BitmapCursor))
        canvas->setCursor(wanted);
}

// The hover cursor was set on the canvas, not on the legend, so it has to be chosen again when the
// mouse leaves.
void CDataGraphWindow::OnLegendMouseLeft() { SetZoomToolCursor(); }

// Up and Down wrap around: with three expressions, Up from 0 goes to 2 and Down from 2 goes to 0.
// Without an active expression (-1), Up takes the last and Down the first. The early return for an
// empty list also keeps the modulo from dividing by zero.
void CDataGraphWindow::OnLegendKeyPressed(QKeyEvent *pEvent)
{
    const int n = setupModel->GetExpressionCount();
    if (n == 0)
        return;
    switch (pEvent->key()) {
    case Qt::Key_Up:
        OnLegendItemClicked(activeExpression - 1 < 0 ? n - 1 : activeExpression - 1);
        break;
    case Qt::Key_Down:
        OnLegendItemClicked((activeExpression + 1) % n);
        break;
    default:
        // Other keys select the active expression again, which also takes the value labels away.
        if (activeExpression >= 0)
            OnLegendItemClicked(activeExpression);
        break;
    }
}

void CDataGraphWindow::OnLegendCheckboxClicked(int i)
{
    SAMPLE_SERIES &s = GetSeries(i);
    if (!s.isValid)
        return;
    s.isVisible = s.isVisible ? 0 : 1;
    skipScrollBarUpdate = 0;
    if (frameLegend)
        frameLegend->update();
    RepaintPlot();
}

void CDataGraphWindow::OnLegendItemClicked(int i)
{
    if (i < 0 || i >= setupModel->GetExpressionCount())
        return;
    activeExpression = i;
    // Earlier than any sample, so ShowsLabel and GetIndicatorRect find nothing to show until
    // cursorTime is set again.
    cursorTime = -SAMPLE_SERIES::kFloatMax;
    RepaintPlot();
    UpdateActions();
}

// --- Expression indicators and value labels ------------------------------------------------------------

bool CDataGraphWindow::ShowsLabel(const SAMPLE_SERIES &s) const
{
    // The empty test has to come before first() and last(), which need at least one element. Both
    // ends of the sampled time count as inside.
    return s.isValid && !s.times.isEmpty() && s.isExpanded && s.isVisible && cursorTime >= double(s.times.first())
           && cursorTime <= double(s.times.last());
}

// The value shown for the mouse's pixel column: the extreme of the points under it.
double CDataGraphWindow::GetLabelValue(const SAMPLE_SERIES &s) const
{
    // With 10 microseconds per pixel and the mouse at 1000, the points from 995 to 1010 are
    // searched.
    return s.GetPeakValue(cursorTime - plot.usPerPixel / 2, cursorTime + plot.usPerPixel);
}

// Gives a null rectangle when the curve has no point at the mouse's time. It does not look at
// isExpanded: a collapsed label keeps its indicator, which is what the user clicks to open it
// again.
QRect CDataGraphWindow::GetIndicatorRect(int i)
{
    const SAMPLE_SERIES &s = GetSeries(i);
    if (!canvas || !s.isValid || !s.isVisible || s.times.isEmpty() || cursorTime < double(s.times.first())
        || cursorTime > double(s.times.last()))
        return QRect();
    const QPoint p = dataToPixel.map(QPointF(cursorTime, GetLabelValue(s))).toPoint();
    QRect r(p.x() - kIndicatorSize / 2, p.y() - kIndicatorSize / 2, kIndicatorSize, kIndicatorSize);
    // A value above or below the visible range keeps its indicator at the canvas edge.
    if (r.top() < 0)
        r.moveTop(0);
    else if (r.bottom() > canvas->height() - 1)
        r.moveBottom(canvas->height() - 1);
    return r;
}

void CDataGraphWindow::OnExpIndicatorClicked(int i)
{
    SAMPLE_SERIES &s = GetSeries(i);
    if (!s.isValid)
        return;
    s.isExpanded = s.isExpanded ? 0 : 1;
    RepaintPlot();
}

// First of three steps that must run in order: this one fills the label texts, LayoutValueLabels
// places their boxes, and PaintValueLabels draws them. Each does nothing unless the cursor is
// tracked.
void CDataGraphWindow::BuildValueLabels()
{
    if (!IsCursorTracking())
        return;
    const int n = setupModel->GetExpressionCount();
    for (int i = 0; i < n; i++) {
        SAMPLE_SERIES &s = GetSeries(i);
        // Cleared before the test, so that a series without a label now has no lines left; the
        // later steps skip it by that.
        s.labelLines.clear();
        if (!ShowsLabel(s))
            continue;
        const double v = GetLabelValue(s);
        s.labelTime = cursorTime;
        s.labelValue = v;
        s.labelLines << (setupModel->IsFloatingPoint(i) ? QString::number(v, 'g', 10)
                                                         : setupModel->FormatValue(i, v, -1, true));
    }
}

// Takes the preferred side in side and changes it when the label would leave the plot there. The
// switch happens once, without testing whether the other side has room.
QRect CDataGraphWindow::PlaceValueLabel(int i, int &side)
{
    const SAMPLE_SERIES &s = GetSeries(i);
    const QPoint p = dataToPixel.map(QPointF(cursorTime, GetLabelValue(s))).toPoint();
    int longest = 0;
    for (const QString &line : s.labelLines)
        longest = qMax(longest, int(line.size()));
    const int w = charWidth * longest, h = lineHeight * int(s.labelLines.size());
    const QRect plotRect = GetPlotRect();
    // Both boxes are w + 10 wide, which leaves five pixels on each side of the text. For a point
    // at x = 200 and w = 60, the right box covers 212 to 281 and the left one 118 to 187.
    const QRect right(QPoint(p.x() + 12, p.y() + 6), QPoint(p.x() + w + 21, p.y() + h + 5));
    const QRect left(QPoint(p.x() - w - 22, p.y() + 6), QPoint(p.x() - 13, p.y() + h + 5));
    if (side == 0 && right.right() > plotRect.right())
        side = 1;
    else if (side == 1 && left.left() < plotRect.left())
        side = 0;
    return side == 0 ? right : left;
}

void CDataGraphWindow::LayoutValueLabels()
{
    if (!IsCursorTracking())
        return;
    QList<QRect> boxes;
    QList<int> owners;
    QList<int> sides;
    int side = 0;   // 0 right of the mouse, 1 left of it
    for (int i = 0; i < setupModel->GetExpressionCount(); i++) {
        const SAMPLE_SERIES &s = GetSeries(i);
        if (!ShowsLabel(s) || s.labelLines.isEmpty())
            continue;
        boxes << PlaceValueLabel(i, side);
        owners << i;
        sides << side;
        // Alternates from the side really used, which spreads the labels over both sides of the
        // mouse. Near the right plot edge each one is turned back to the left.
        side = 1 - side;
    }
    const QRect plotRect = GetPlotRect();
    // The two sides cannot overlap each other, so each is stacked on its own. The lists point into
    // boxes, which must not grow from here on.
    for (int which : {0, 1}) {
        QList<QRect *> list;
        for (qsizetype k = 0; k < boxes.size(); k++)
            if (sides[k] == which)
                list << &boxes[k];
        StackBoxes(list, plotRect.top(), plotRect.bottom() - 4, kLabelGap);
    }
    // Series without a label were skipped, so a box's position in the list is not its expression's
    // index; owners maps it back.
    for (qsizetype k = 0; k < boxes.size(); k++)
        GetSeries(owners[k]).labelRect = boxes[k];
}

// The boxes on the outside go to the limits first; the rest is stacked
// between them, so each pass narrows the room by two boxes.
void CDataGraphWindow::StackBoxes(const QList<QRect *> &boxes, int a, int b, int g)
{
    if (boxes.isEmpty())
        return;
    // A single box only has to stay within the limits. This and the empty list end the recursion.
    if (boxes.size() == 1) {
        QRect &r = *boxes.first();
        if (r.top() < a)
            r.moveTop(a);
        else if (r.bottom() > b)
            r.moveBottom(b);
        return;
    }
    // The top box and the bottom box are two different boxes: the first with
    // the smallest top, then of the others the first with the largest bottom.
    qsizetype top = 0;
    for (qsizetype k = 1; k < boxes.size(); k++)
        if (boxes[k]->top() < boxes[top]->top())
            top = k;
    qsizetype bottom = top == 0 ? 1 : 0;
    for (qsizetype k = 0; k < boxes.size(); k++)
        if (k != top && boxes[k]->bottom() > boxes[bottom]->bottom())
            bottom = k;
    QRect &topBox = *boxes[top];
    QRect &bottomBox = *boxes[bottom];
    QList<QRect *> rest;
    for (qsizetype k = 0; k < boxes.size(); k++)
        if (k != top && k != bottom)
            rest << boxes[k];
    if (topBox.top() < a)
        topBox.moveTop(a);
    if (bottomBox.bottom() > b)
        bottomBox.moveBottom(b);
    const int space = bottomBox.top() - topBox.bottom();
    // Room needed between the outer boxes: each inner box with a gap after it, plus one gap before
    // the first.
    int need = g;
    for (const QRect *r : rest)
        need += r->height() + g;
    if (need > space) {
        // Rounded up: an odd shortfall split in two would leave the boxes a pixel too close.
        const int half = (need - space + 1) / 2;
        const int roomAbove = topBox.top() - a, roomBelow = b - bottomBox.bottom();
        if (half <= qMin(roomAbove, roomBelow)) {
            topBox.translate(0, -half);
            bottomBox.translate(0, half);
        } else if (roomAbove < roomBelow) {
            // The side with less room moves as far as it can and the other takes the remainder.
            // With 3 pixels above and half = 8, the top box goes up 3 and the bottom box down 13.
            topBox.translate(0, -roomAbove);
            bottomBox.translate(0, 2 * half - roomAbove);
        } else {
            bottomBox.translate(0, roomBelow);
            topBox.translate(0, -(2 * half - roomBelow));
        }
    }
    StackBoxes(rest, topBox.bottom() + g, bottomBox.top() - g, g);
}

void CDataGraphWindow::PaintValueLabels(QPainter &painter)
{
    if (!IsCursorTracking())
        return;
    const int n = setupModel->GetExpressionCount();
    for (int i = 0; i < n; i++) {
        const SAMPLE_SERIES &s = GetSeries(i);
        if (!s.isValid || s.times.isEmpty())
            continue;
        const QRect r = GetIndicatorRect(i);
        if (!r.isNull())
            DrawExpandBox(r, &painter, s.isExpanded != 0);
    }
    const QColor base = palette().color(QPalette::Base);
    // A second pass, so that the label boxes cover the indicators and not the other way round. The
    // mouse's time is not tested again; empty labelLines stand for that.
    for (int i = 0; i < n; i++) {
        const SAMPLE_SERIES &s = GetSeries(i);
        if (!s.isValid || !s.isExpanded || !s.isVisible || s.times.isEmpty() || s.labelLines.isEmpty())
            continue;
        painter.setPen(GetColor(i).darker(120));
        painter.setBrush(base);
        painter.drawRoundedRect(s.labelRect, 3, 3);
        painter.setPen(GetTextColor(true));
        for (qsizetype j = 0; j < s.labelLines.size(); j++)
            painter.drawText(s.labelRect.left() + 5, int((double(j) + 0.9) * lineHeight + s.labelRect.top() - 1),
                             s.labelLines[j]);
    }
}

// --- Plot geometry for tests ----------------------------------------------------------------------------

void CDataGraphWindow::SetPlotState(const DATA_GRAPH_VIEW &state)
{
    plot = state;
    // Labels and indicators use both plot and dataToPixel, so the transforms have to follow each
    // change of plot.
    UpdateTransforms();
}
