// CDataGraphWindow: the plot of the Graphs tab: geometry, the mapping between data and pixels, the repaint test and the painting.
#include "ui/trace/DataGraphWindow.h"

#include "ui/trace/DataGraphSetupDataModel.h"

#include "foundation/BaseTypes.h"
#include "foundation/Format.h"
#include "ui/framework/Colors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace {

// One division of the grid, in pixels, both ways.
constexpr int kDiv = 50;
// Differences are compared as absolute values. From 8 upwards neighbouring doubles already lie
// further apart than this, so there the test amounts to exact equality.
constexpr double kEps = 1e-15;
// Half the width of the sample cursor's handle.
constexpr int kHandle = 6;

const QColor kGridColor = QColor::fromRgba(0xffcccccc);
const QColor kZeroLineColor = QColor::fromRgba(0xff008000);
const QColor kCursorColor = QColor::fromRgba(0xff000000);
const QColor kSampleCursorColor = QColor::fromRgba(0xff007070);

bool Differs(double a, double b) { return std::fabs(a - b) >= kEps; }

QPoint Rounded(const QPointF &p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

} // namespace

// --- Time scale ----------------------------------------------------------------------------------------

U64 CDataGraphWindow::GetTimeScaleOfEntry(int Index)
{
    // Entries 0 to 17 run 10, 20, 50, 100, 200, 500 and so on up to 5000000 us per division. From
    // 19 on the result is 0, which the layout takes as "fit the data to the plot's width".
    if (Index >= 19)
        return 0;   // "Auto Div"
    if (Index == 18)
        return 10000000;
    // A combo box with no current entry reports -1, which ends up as 10 us per division.
    if (Index < 0)
        Index = 0;
    static const U64 kMantissa[] = {1, 2, 5};
    U64 power = 1;
    // For Index 7 the loop runs 7 / 3 + 1 = 3 times, giving 1000, and 7 % 3 = 1 picks the mantissa
    // 2: 2000 us.
    for (int i = 0; i < Index / 3 + 1; i++)
        power *= 10;
    return power * kMantissa[Index % 3];
}

int CDataGraphWindow::GetTimeScaleEntryFor(U64 UsPerDiv)
{
    if (UsPerDiv == 0)
        return 19;
    // Picks the finest entry that is not below the request: 300 us lands on entry 5, which is 500
    // us. Requests above 5 s end at entry 18.
    for (int i = 0; i < 18; i++)
        if (UsPerDiv <= GetTimeScaleOfEntry(i))
            return i;
    return 18;
}

U64 CDataGraphWindow::GetTimeScale() const
{
    return comboBoxTimeScale ? GetTimeScaleOfEntry(comboBoxTimeScale->currentIndex()) : 0;
}

QString CDataGraphWindow::GetTimeLabel(double T) const
{
    // Under "Auto Div" the unit follows the division the plot ends up with.
    U64 scale = GetTimeScale();
    if (scale == 0)
        scale = U64(plot.usPerPixel * kDiv);
    // The unit is chosen by the division and not by T, so all labels of one axis share it. At
    // 500000 us per division, a T of 2500000 reads "2500ms"; fractions are cut off.
    if (scale < 1000)
        return QString::number(I64(T)) + QStringLiteral("us");
    if (scale < 1000000)
        return QString::number(I64(std::trunc(T / 1000))) + QStringLiteral("ms");
    return QString::number(I64(std::trunc(T / 1000000))) + QStringLiteral("s");
}

// --- Geometry --------------------------------------------------------------------------------------------

QRect CDataGraphWindow::GetPlotRect() const
{
    // Width and height are -1 here, so the W > 0 and H > 0 tests in UpdateScale fail and GetYAxis
    // finds no division.
    if (!canvas)
        return QRect(0, 0, -1, -1);
    const QRect c = canvas->rect();
    // The left margin depends on plot.yLabelChars, so the rectangle is only right once UpdateScale
    // has set that. The strip left below the plot holds the time labels.
    return QRect(QPoint(c.left() + charWidth * plot.yLabelChars, c.top() + 1),
                 QPoint(c.right() - 3, c.bottom() - int(2.5 * charWidth)));
}

std::pair<U64, double> CDataGraphWindow::GetYAxis(double Lo, double Hi, int Height)
{
    const int n = Height / kDiv;
    // With less than one division of height there is nothing to divide the range by, so a step of
    // 1 from 0 stands in.
    if (n <= 0)
        return {1, 0};
    // Rounds Lo down to a multiple of the step. trunc cuts towards zero, hence the extra step for
    // negatives: Lo -30 with step 20 gives -1 - 1 = -2, so -40, while Lo 30 gives 20.
    auto lowerFor = [Lo](double step) { return (std::trunc(Lo / step) - (Lo < 0 ? 1 : 0)) * step; };
    double step = double(Util::GetNiceStep(std::fabs(Hi - Lo) / n));
    double lower = lowerFor(step);
    // Rounding the lower end down can push Hi off the top. Three divisions of 20 starting at 20
    // end at 80, so a Hi of 85 asks for the nice step of 21 instead, and the lower end has to be
    // aligned again to the new step.
    if (n * step + lower < Hi) {
        step = double(Util::GetNiceStep(step + 1));
        lower = lowerFor(step);
    }
    return {U64(step), lower};
}

void CDataGraphWindow::UpdateScale()
{
    // The steps below build on each other: value range, label width, plot rectangle, axis step,
    // scales, visible range, grid. UpdateView and NeedsRepaint both run this, so it must stay free
    // of painting.
    DATA_GRAPH_VIEW &v = plot;
    const int count = setupModel ? setupModel->GetExpressionCount() : 0;

    // The value range of the curves shown, over what the ring still holds.
    bool any = false;
    double lo = 0, hi = 0;
    bool anyPoints = false;
    double first = 0, last = 0;
    // Tables are matched to expressions by position. A new entry starts out invalid and is filled
    // by its first Sync.
    rangeIndex.resize(count);
    for (int i = 0; i < count; i++) {
        SAMPLE_SERIES &s = GetSeries(i);
        if (!s.isValid || !s.isVisible)
            continue;
        // The range from the oldest record on, as UpdateRangeMinMax finds it, from the block table.
        rangeIndex[i].Sync(s);
        // With no buffer start time the whole series counts. A start outside the series leaves the
        // range found earlier in place.
        const I64 start = v.bufferStartTime == 0 ? 0 : s.GetIndexAt(double(v.bufferStartTime));
        if (start >= 0 && start < s.values.size()) {
            const auto [mn, mx] = rangeIndex[i].MinMax(s, start, s.values.size() - 1);
            s.rangeMin = mn;
            s.rangeMax = mx;
        }
        // kDoubleMax and its negative mark a range that has not been set; the series' overall
        // minimum and maximum then stand in.
        const double mn = s.rangeMin == SAMPLE_SERIES::kDoubleMax ? s.minValue : s.rangeMin;
        const double mx = s.rangeMax == -SAMPLE_SERIES::kDoubleMax ? s.maxValue : s.rangeMax;
        // The first curve shown replaces the initial zeros, so a curve of 100 to 110 does not drag
        // the axis down to 0.
        lo = any ? qMin(lo, mn) : mn;
        hi = any ? qMax(hi, mx) : mx;
        any = true;
        if (!s.times.isEmpty()) {
            first = anyPoints ? qMin(first, double(s.times.first())) : double(s.times.first());
            last = anyPoints ? qMax(last, double(s.times.last())) : double(s.times.last());
            anyPoints = true;
        }
    }
    // A flat curve gets a range of 1 so that the axis step is not worked out from a height of
    // zero.
    if (any && std::fabs(hi - lo) < kEps)
        hi = lo + 1;
    v.dataYMin = lo;
    v.dataYMax = hi;

    v.yLabelChars = 2;
    if (std::fabs(v.dataYMax - v.dataYMin) >= kEps) {
        int chars = 0;
        // Both ends are measured because either can have the longer label. A text of 4 characters
        // reserves 5, or 6 for a negative value, as 4 + 1 + 1.5 is cut to 6.
        for (double value : {v.dataYMin, v.dataYMax}) {
            const QString text = Util::FormatMetricPrefix(I64(Util::GetNiceStep(std::fabs(value))), 2, false);
            chars = qMax(chars, int(text.size() + 1 + (value < 0 ? 1.5 : 0)));
        }
        v.yLabelChars = chars;
    }

    const double scale = double(GetTimeScale());
    if (!anyPoints) {
        v.dataXMin = 0;
        v.dataXMax = 1.0;
    } else if (first == last) {
        v.dataXMin = first;
        v.dataXMax = last + scale;
    } else {
        // One extra division after the newest sample leaves room at the right end. Under "Auto
        // Div" scale is 0, so the data fills the width exactly.
        v.dataXMin = double(v.bufferStartTime);
        v.dataXMax = double(v.bufferEndTime) + scale;
    }

    // Must come after yLabelChars is set, since the left edge depends on it.
    const QRect r = GetPlotRect();
    const int W = r.width(), H = r.height();
    const auto [step, lower] = GetYAxis(v.dataYMin, v.dataYMax, H);
    v.yStep = step;
    v.axisYMin = lower;

    // A fixed scale of 500 us per division gives 10 us per pixel, whatever the amount of data.
    // Otherwise the whole time range is spread over W pixels.
    if (scale > 0)
        v.usPerPixel = scale / kDiv;
    else
        v.usPerPixel = W > 0 ? std::fabs(v.dataXMax - v.dataXMin) / W : 0;
    // While zoomed, the height of the latest zoom region fills the plot. Otherwise one axis step
    // covers one grid division: a step of 100 makes 2 units per pixel.
    if (!zoomHistory.isEmpty() && H > 0)
        v.unitsPerPixel = zoomHistory.last().height() / H;
    else
        v.unitsPerPixel = double(v.yStep) / kDiv;

    // The scroll offsets are in data units, not pixels, and count from the start of the data and
    // from the lower end of the axis.
    v.visXMin = v.scrollX + v.dataXMin;
    v.visXMax = v.visXMin + W * v.usPerPixel;
    v.visYMin = v.scrollY + v.axisYMin;
    v.visYMax = v.visYMin + H * v.unitsPerPixel;

    // Vertical lines anchored to time 0, so they scroll with the data.
    v.xGrid.clear();
    I64 origin = r.left();
    const bool scrolling = (horizontalScrollBar && horizontalScrollBar->isVisible())
                           || (verticalScrollBar && verticalScrollBar->isVisible());
    // Without a visible scroll bar the lines simply start at the plot's left edge.
    if (v.usPerPixel > 0 && scrolling)
        origin = I64(r.left() - v.visXMin / v.usPerPixel);
    // Jumps to the first line inside the plot in one go instead of stepping through everything
    // scrolled past. With the left edge at 60 and an origin of -130, (190 / 50 + 1) * 50 = 200
    // moves it to 70.
    if (origin < r.left())
        origin += ((r.left() - origin) / kDiv + 1) * kDiv;
    for (I64 x = origin; x <= r.right(); x += kDiv)
        v.xGrid.append(x);

    // Horizontal lines anchored to the row of value 0.
    v.yGrid.clear();
    const I64 bottom = r.bottom(), top = r.top();
    // Rows count from bottom + 1, the row of the axis' lower end. A lower end of -100 at 2 units
    // per pixel puts zero 50 rows above it; with an axis wholly at or above zero the lines start
    // from that row itself.
    const I64 z = (v.axisYMin >= 0 || v.unitsPerPixel <= 0) ? bottom + 1
                                                             : I64(v.axisYMin / v.unitsPerPixel + bottom + 1);
    // The first pass walks upwards from the zero row, the second downwards. yGrid is therefore not
    // sorted, unlike xGrid.
    I64 s = z;
    if (s >= bottom)
        s -= ((s - bottom) / kDiv + 1) * kDiv;
    for (; s >= top; s -= kDiv)
        v.yGrid.append(s);
    s = z;
    if (s < top)
        s += ((top - s) / kDiv + 1) * kDiv;
    for (; s <= bottom + 1; s += kDiv)
        v.yGrid.append(s);

    v.xLabelSkip = 0;
    if (!v.xGrid.isEmpty()) {
        // The last line carries the latest time and so tends to have the longest label. At a
        // charWidth of 8, "2500ms" needs 48 pixels, and 48 / 40 = 1 means that every second label
        // is left out.
        const I64 x = v.xGrid.last();
        const QString label = GetTimeLabel(double(I64((x - r.left()) * v.usPerPixel + v.visXMin)));
        v.xLabelSkip = int(charWidth * label.size() / 40);
    }
}

void CDataGraphWindow::UpdateTransforms()
{
    const DATA_GRAPH_VIEW &v = plot;
    // A zero scale cannot be divided by or inverted. Both transforms become the identity, and the
    // painting code tests the scales itself before it relies on them.
    if (v.usPerPixel == 0 || v.unitsPerPixel == 0) {
        dataToPixel.reset();
        pixelToData.reset();
        return;
    }
    const QRect r = GetPlotRect();
    // The vertical scale is negative because values grow upwards and rows downwards. With the left
    // edge at 60, a view from 1000 us and 10 us per pixel, time 1500 maps to 60 + 50 = 110.
    dataToPixel = QTransform(1.0 / v.usPerPixel, 0, 0, -1.0 / v.unitsPerPixel,
                             r.left() - (v.scrollX + v.dataXMin) / v.usPerPixel,
                             r.bottom() + 1 + (v.scrollY + v.axisYMin) / v.unitsPerPixel);
    pixelToData = dataToPixel.inverted();
}

void CDataGraphWindow::UpdateView()
{
    UpdateScale();
    // The flag holds for a single pass and is cleared below.
    if (!skipScrollBarUpdate) {
        const double before = plot.scrollX;
        UpdateScrollBars();
        // Following the newest samples moved the view: lay it out where it now is.
        if (Differs(before, plot.scrollX))
            UpdateScale();
    }
    skipScrollBarUpdate = 0;
    // The transforms need the final scales, and UpdateCursorTime needs the new pixelToData, so
    // this order must be kept.
    UpdateTransforms();
    UpdateCursorTime();
    BuildValueLabels();
    LayoutValueLabels();
}

void CDataGraphWindow::UpdateCursorTime()
{
    // The closed hand is the cursor shape of a drag. Then, and with the mouse outside the canvas,
    // the cursor time keeps its last value.
    if (!canvas || canvas->cursor().shape() == Qt::ClosedHandCursor)
        return;
    QPoint p = canvas->mapFromGlobal(QCursor::pos());
    if (!canvas->rect().contains(p))
        return;
    // Over the value labels the mouse counts as being on the plot's left edge.
    p.setX(qMax(p.x(), GetPlotRect().left()));
    cursorTime = pixelToData.map(QPointF(p)).x();
}

void CDataGraphWindow::SetCursorTime(double T)
{
    // -kFloatMax is the mark for "no cursor"; any negative time is turned into it, and
    // IsCursorTracking tests for it.
    cursorTime = T < 0 ? -SAMPLE_SERIES::kFloatMax : T;
    RepaintPlot();
}

bool CDataGraphWindow::IsCursorTracking() const
{
    if (std::fabs(cursorTime + SAMPLE_SERIES::kFloatMax) < kEps)
        return false;
    if (isContextMenuOpen || isDraggingLegend || isDraggingHandle || IsZoomToolChecked())
        return false;
    if (frameLegend && frameLegend->isVisible() && frameLegend->underMouse())
        return false;
    // While a combo box has the focus, the cursor line and its time stay hidden.
    return !qobject_cast<QComboBox *>(QApplication::focusWidget());
}

QRect CDataGraphWindow::GetSampleCursorHandleRect() const
{
    if (plot.usPerPixel == 0)
        return QRect();
    // The handle is 13 pixels wide, from x - 6 to x + 6, so its centre is x again. RenderPlot
    // relies on that to place the line and the triangle.
    const int x = int(GetPlotRect().left() + std::trunc(selectedTime - plot.visXMin) / plot.usPerPixel);
    return QRect(QPoint(x - kHandle, 0), QPoint(x + kHandle, 12));
}

void CDataGraphWindow::KeepSampleCursorInView()
{
    // Half a handle in time units: at 10 us per pixel the sample cursor stays 60 us away from
    // either edge. The selected time itself is changed, so scrolling the view past it also selects
    // another sample.
    const double margin = kHandle * plot.usPerPixel;
    if (selectedTime < plot.visXMin + margin)
        selectedTime = plot.visXMin + margin;
    if (selectedTime > plot.visXMax - margin)
        selectedTime = plot.visXMax - margin;
}

// --- Repainting -------------------------------------------------------------------------------------------

void CDataGraphWindow::RepaintPlot()
{
    if (canvas)
        canvas->update();
}

void CDataGraphWindow::RefreshPlot()
{
    // A repaint updates the scroll bars through UpdateView. Without one they still have to follow
    // the growing data, hence the direct call.
    if (NeedsRepaint())
        RepaintPlot();
    else
        UpdateScrollBars();
}

bool CDataGraphWindow::NeedsRepaint()
{
    // The comparisons below need the current layout. The first one that finds a change stores what
    // it compared and returns, so other changes can lead to a further repaint on a later call.
    UpdateScale();
    RepaintMemory &m = repaintMemory;
    const DATA_GRAPH_VIEW &v = plot;
    const I64 index = GetSampleIndexAt(selectedTime);
    if (index != m.sampleIndex) {
        m.sampleIndex = index;
        return true;
    }
    // A bar at its end means that the view follows the newest samples, so the plot is repainted
    // every time.
    if (horizontalScrollBar && horizontalScrollBar->value() == horizontalScrollBar->maximum())
        return true;
    // With samples present, dataXMax lies one division past the end of the buffer, so this asks
    // whether that end is left of the right edge. Data arriving beyond the visible part needs no
    // repaint.
    if (Differs(v.dataXMax, m.dataXMax) && v.dataXMax < double(GetTimeScale()) + v.visXMax) {
        m.dataXMin = v.dataXMin;
        m.dataXMax = v.dataXMax;
        return true;
    }
    if (Differs(cursorTime, m.cursorTime)) {
        m.cursorTime = cursorTime;
        return true;
    }
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    if (rect().contains(mouse) && mouse != m.mousePos) {
        m.mousePos = mouse;
        return true;
    }
    // All layout fields that affect the picture are compared, and the whole view is then stored. A
    // new field that changes the drawing belongs in this list too.
    const DATA_GRAPH_VIEW &o = m.view;
    if (v.yStep != o.yStep || v.xLabelSkip != o.xLabelSkip || v.yLabelChars != o.yLabelChars
        || Differs(v.dataXMin, o.dataXMin) || Differs(v.usPerPixel, o.usPerPixel)
        || Differs(v.unitsPerPixel, o.unitsPerPixel) || Differs(v.scrollX, o.scrollX) || Differs(v.scrollY, o.scrollY)
        || Differs(v.visXMin, o.visXMin) || Differs(v.visXMax, o.visXMax) || Differs(v.visYMin, o.visYMin)
        || Differs(v.visYMax, o.visYMax)) {
        m.view = v;
        return true;
    }
    return false;
}

// --- Painting ---------------------------------------------------------------------------------------------

void CDataGraphWindow::PaintPlot()
{
    // The new image has undefined pixels; RenderPlot's first fill covers them. Drawing off screen
    // and copying once keeps half-drawn states out of sight.
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    RenderPlot(image);
    QPainter painter(canvas);
    painter.drawImage(0, 0, image);
}

void CDataGraphWindow::RenderPlot(QImage &Image)
{
    // The layout is worked out as part of each painting, so what is drawn matches the current
    // data. The sample cursor can only be clamped after that, against the new visible range.
    UpdateView();
    KeepSampleCursorInView();
    const DATA_GRAPH_VIEW &v = plot;
    const QRect r = GetPlotRect();
    const QRect area = canvas ? canvas->rect() : Image.rect();
    const QColor base = palette().color(QPalette::Base);
    const QColor text = GetTextColor(true);

    QPainter p(&Image);
    p.fillRect(area, base);
    p.setFont(font());
    p.setPen(text);
    p.setClipRect(area);

    p.setPen(kGridColor);
    for (I64 x : v.xGrid)
        p.drawLine(int(x), r.top(), int(x), r.bottom());
    for (I64 y : v.yGrid)
        p.drawLine(r.left(), int(y), r.right(), int(y));
    // With an axis that starts above zero there is no zero line to show.
    if (v.axisYMin <= kEps && v.dataXMax > 0) {
        const int y = (v.axisYMin > 0 || v.unitsPerPixel <= 0) ? r.bottom() + 1
                                                                : int(r.bottom() + 1 + v.axisYMin / v.unitsPerPixel);
        p.setPen(kZeroLineColor);
        p.drawLine(r.left(), y, r.right(), y);
    }

    p.setPen(text);
    const int k = v.xLabelSkip + 1;
    for (qsizetype i = 0; i < v.xGrid.size(); i += k) {
        const int x = int(v.xGrid[i]);
        // Turns the pixel back into a time, the reverse of dataToPixel, so that the label fits the
        // line as drawn.
        const QString label = GetTimeLabel(double(I64((x - r.left()) * v.usPerPixel + v.visXMin)));
        p.setPen(text);
        p.drawText(int(x - charWidth * label.size() / 2.0), int(lineHeight * 1.1 + r.bottom()), label);
        p.setPen(kGridColor);
        p.drawLine(x, r.bottom(), x, int(lineHeight * 0.3333 + r.bottom()));
    }
    p.setPen(text);
    for (I64 y : v.yGrid) {
        const QString label =
            Util::FormatMetricPrefix(I64((r.bottom() - y + 1) * v.unitsPerPixel + v.visYMin), 2, false);
        // Right-aligned, half a character left of the plot. The lower limit on the row keeps the
        // topmost label from being cut off.
        p.drawText(int(r.left() - charWidth * label.size() - charWidth * 0.5),
                   int(lineHeight * 0.25 + qMax<I64>(y, lineHeight / 2)), label);
    }

    PaintCurves(p);
    // The region being drawn with the zoom tool.
    if (IsZoomToolChecked() && selectionRect.isValid()) {
        p.setPen(QPen(text, 1, Qt::DashLine));
        p.drawRect(selectionRect);
    }

    p.resetTransform();
    // Cursors and labels are drawn after the curves so that they lie on top.
    if (IsCursorTracking()) {
        p.setPen(kCursorColor);
        p.drawLine(Rounded(dataToPixel.map(QPointF(cursorTime, v.visYMin))),
                   Rounded(dataToPixel.map(QPointF(cursorTime, v.visYMax))));
    }
    p.setClipRect(area);
    PaintSampleNumber(p);
    if (v.usPerPixel != 0) {
        const QRect handle = GetSampleCursorHandleRect();
        const int x = handle.center().x();
        p.setPen(kSampleCursorColor);
        p.drawLine(x, r.top(), x, r.bottom());
        p.setBrush(kSampleCursorColor);
        const QPoint triangle[] = {QPoint(x - kHandle, 0), QPoint(x + kHandle, 0), QPoint(x, 13)};
        p.drawPolygon(triangle, 3);
        p.drawPoint(x + kHandle, 0);
        p.setBrush(Qt::NoBrush);
    }
    PaintValueLabels(p);
    PaintMouseTime(p);
}

// Step curves whose cost follows the plot's width: all points inside one
// pixel column collapse into a vertical bar from their minimum to maximum.
void CDataGraphWindow::PaintCurves(QPainter &Painter)
{
    const DATA_GRAPH_VIEW &v = plot;
    const double a = v.visXMin, b = v.visXMax, d = v.usPerPixel;
    if (d <= 0 || v.unitsPerPixel == 0)
        return;
    const int count = setupModel ? setupModel->GetExpressionCount() : 0;
    QList<QLine> lines;
    QList<QPoint> points;
    auto line = [&](double t0, double v0, double t1, double v1) {
        lines.append(QLine(Rounded(dataToPixel.map(QPointF(t0, v0))), Rounded(dataToPixel.map(QPointF(t1, v1)))));
    };
    for (int i = 0; i < count; i++) {
        const SAMPLE_SERIES &s = GetSeries(i);
        if (!s.isValid || !s.isVisible)
            continue;
        Painter.setPen(GetColor(i));
        // Makes sure the entry exists. Sync must precede GetMinMax below, and costs little when
        // the series has not changed.
        if (rangeIndex.size() <= i)
            rangeIndex.resize(i + 1);
        CDataGraphRangeIndex &index = rangeIndex[i];
        index.Sync(s);
        lines.clear();
        points.clear();
        if (drawPoints) {
            I64 previous = -1;
            // One probe per pixel column, but never less than 1 us apart. Only a change of record
            // adds a point, so a sample held over many columns is drawn once.
            for (double t = a; t < b; t += qMax(d, 1.0)) {
                const I64 record = GetSampleIndexAt(t);
                if (record != previous)
                    points.append(Rounded(dataToPixel.map(QPointF(t, s.GetValueAt(t)))));
                previous = record;
            }
            Painter.drawPoints(points.constData(), int(points.size()));
            continue;
        }
        if (a > b)
            continue;
        const I64 n = s.times.size();
        if (n == 1) {
            // One point has no span of its own: hold its value for a while so it shows.
            line(double(s.times[0]), s.values[0], double(s.times[0]) + 100000, s.values[0]);
            Painter.drawLines(lines.constData(), int(lines.size()));
            continue;
        }
        // cur and curX are the value and start of the horizontal run in progress; t and value are
        // where the walk has got to, and j is the point in force there.
        double cur = s.GetValueAt(a), curX = a, t = a, value = cur;
        I64 j = s.GetIndexAt(a);
        for (;;) {
            if (j >= n)
                break;
            I64 k = s.GetIndexAt(t + d);
            // No new point within the next pixel: jump straight to the following point, so long
            // gaps cost one step. With 10 us per pixel and points at 0 and 100, the walk goes from
            // 0 to 100 at once.
            if (k == j) {
                k = j + 1;
                // There is no later point to run to, so the curve ends at its last point.
                if (k < 0 || k >= n)
                    break;
                t = double(s.times[k]);
                value = s.values[k];
                // A changed value makes a step: the old value is held up to t, then a vertical
                // line leads to the new one. An unchanged value only lengthens the run.
                if (std::fabs(value - cur) >= kEps) {
                    line(curX, cur, t, cur);
                    line(t, cur, t, value);
                    cur = value;
                    curX = t;
                }
            } else {
                const double from = t;
                t += d;
                value = k >= 0 && k < n ? s.values[k] : 0;
                // Covers the points from the old t up to but excluding the new one.
                auto [lo, hi] = index.GetMinMax(s, from, t);
                // cur and value join in so that the bar meets the runs on both sides. With points
                // of 7 and 8 in the column, 5 before it and 9 at its end, the bar spans 5 to 9.
                lo = qMin(lo, qMin(cur, value));
                hi = qMax(hi, qMax(cur, value));
                if (std::fabs(lo - hi) >= kEps) {
                    line(curX, cur, t, cur);
                    line(t, lo, t, hi);
                    cur = value;
                    curX = t;
                }
            }
            // Draws the run so far but leaves curX alone; if the walk ends here, the run is still
            // visible.
            if (std::fabs(value - cur) < kEps && t > curX) {
                line(curX, value, t, value);
            } else if (n == 1) {
                line(curX, value, curX + 100000, value);
            }
            j = k;
            // Checked after drawing, so the piece that crosses the right edge is included.
            if (t > b)
                break;
        }
        Painter.drawLines(lines.constData(), int(lines.size()));
    }
}

namespace {

void PaintLabelBox(QPainter &painter, const QRect &box, const QString &text, const QColor &textColor,
                   const QColor &base)
{
    painter.setPen(textColor);
    painter.setBrush(base);
    painter.drawRoundedRect(box, 3, 3);
    // The 5 pixels on the left are half of the 10 that the callers add to the text width.
    painter.drawText(box.left() + 5, box.bottom() - 2, text);
    painter.setBrush(Qt::NoBrush);
}

} // namespace

void CDataGraphWindow::PaintSampleNumber(QPainter &Painter)
{
    if (plot.usPerPixel == 0)
        return;
    const I64 index = GetSampleIndexAt(selectedTime);
    if (index < 0)
        return;
    const QRect r = GetPlotRect();
    const QString text = Util::FormatDec(index, true);
    const QPoint p = Rounded(dataToPixel.map(QPointF(selectedTime, plot.visYMax)));
    const int w = charWidth * int(text.size());
    QRect box(QPoint(p.x(), p.y()), QPoint(p.x() + w - 1 + 10, p.y() + lineHeight - 3 + 2));
    box.translate(2 * kHandle + 1, 0);
    // No room on the right: the box moves across the handle to its left side, 2 * 13 pixels plus
    // its own width.
    if (box.right() > r.right())
        box.translate(-(4 * kHandle + 2 + box.width()), 0);
    if (box.left() < r.left())
        box.translate(box.width() / 2, 0);
    PaintLabelBox(Painter, box, text, GetTextColor(true), palette().color(QPalette::Base));
}

void CDataGraphWindow::PaintMouseTime(QPainter &Painter)
{
    if (plot.usPerPixel == 0 || !IsCursorTracking())
        return;
    const QRect r = GetPlotRect();
    // The cursor can lie before time 0, and a negative value must not reach the unsigned
    // conversion.
    const QString text = Util::FormatTime(U64(qMax(0.0, cursorTime)), false) + QStringLiteral(" s");
    const int x = Rounded(dataToPixel.map(QPointF(cursorTime, 0))).x();
    const int w = charWidth * int(text.size());
    const int m = int(qMax(0.2 * lineHeight, 3.0));
    // Half the box width, negative, which centres the box under the cursor. Near an edge the box
    // then moves inwards by half its width.
    const int o = int((-w - 10) * 0.5);
    QRect box(QPoint(x + o, r.bottom() + m), QPoint(x + w - 1 + 10 + o, r.bottom() + lineHeight - 1 + m));
    if (box.right() > r.right())
        box.translate(-box.width() / 2, 0);
    if (box.left() < r.left())
        box.translate(box.width() / 2, 0);
    PaintLabelBox(Painter, box, text, GetTextColor(true), palette().color(QPalette::Base));
}
