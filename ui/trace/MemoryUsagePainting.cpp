// CMemoryUsageWindow painting: region boxes with labels and addresses, groups, selection, edge indicators, rubber band.
#include "ui/trace/MemoryUsageWindow.h"

#include "foundation/Format.h"
#include "ui/framework/Colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Paints the memory map canvas from the items that m_layout has already worked out. OnPaint goes
// column by column and sends an item either to DrawRegionGroup or to DrawNestedRegions, which
// hands regions to DrawRegion level by level. DrawRegion then paints a box directly with
// DrawRegionLabel, or through a reduced pixmap when the box is too low for its text. The selection
// frame, edge fades and rubber band come last so that they lie over the boxes. World y grows with
// the address while pixel y grows downwards, so top() of a world rectangle is its lowest address.
constexpr int kLevelBatch = 100;
constexpr QRgb kSegmentFill = 0xFFFBFBFD;
constexpr QRgb kSectionFill = 0xFFFFFDF7;
constexpr QRgb kSelection = 0xFF002E63;
// Pen widths inside the triple-size pixmap: reduced by three, 2.31 becomes 0.77 pixels on the
// canvas and 5.001 becomes 1.667.
constexpr double kSymbolPixmapPen = 3 * 0.77;
constexpr double kOtherPixmapPen = 3 * 1.667;
constexpr double kPixmapFontShare = 0.698;
constexpr int kAddressLines = 5;   // a box this many lines tall shows its addresses

QColor FillColor(int type)
{
    switch (type) {
    case REGION_SEGMENT:
    case REGION_SYMBOL: return QColor::fromRgba(kSegmentFill);
    case REGION_SECTION: return QColor::fromRgba(kSectionFill);
    default: return GetBaseColor();
    }
}

QColor TextColor(int type)
{
    return type == REGION_SYMBOL ? QColor(30, 30, 30) : GetTextColor(true);
}

// Cast to int because QPainter::drawText takes its flags combined as an int. Symbol names start at
// the left edge; other labels are centred.
int Alignment(int type)
{
    return type == REGION_SYMBOL ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
}

// The window's font in a box a line high, else shrunk to the box.
QFont BoxFont(const QFont &base, int fontHeight, double boxHeight)
{
    QFont font = base;
    font.setStyleStrategy(QFont::PreferAntialias);
    // A box of 10 pixels under a 16 pixel font gets int(8.0) = 8 pixels of text. A box of 1 pixel
    // would give 0, which QFont rejects as a pixel size, hence the lower limit of 1.
    if (boxHeight < fontHeight)
        font.setPixelSize(std::max(1, int(0.8 * boxHeight)));
    return font;
}

} // namespace

// Handles the canvas alone and answers false for other widgets. An empty map still counts as
// painted, with just the background.
bool CMemoryUsageWindow::OnPaint(QWidget *pWidget)
{
    if (pWidget != canvasWidget)
        return false;
    // Has to come before the items are used: their list indices stop matching the map once the
    // program's regions are dropped, and Update rebuilds them. The nested check inside Update
    // finds nothing left to drop.
    if (DropReplacedProgram())
        Update();
    QPainter painter(canvasWidget);
    painter.fillRect(canvasWidget->rect(), GetBaseColor());
    if (m_layout.IsEmpty())
        return true;
    for (int c = 0; c < m_layout.GetColumnCount(); ++c) {
        const int type = m_layout.GetColumnType(c);
        for (const MEMORY_USAGE_ITEM &item : m_layout.GetItems(c)) {
            // A tiny region with no neighbour to merge with has first equal to last and is drawn
            // as an ordinary region, by way of the pixmap.
            if (item.fit == MEMORY_USAGE_FIT_TINY && item.first != item.last)
                DrawRegionGroup(painter, type, item);
            else
                DrawNestedRegions(painter, type, item.first, item.fit != MEMORY_USAGE_FIT_LABEL);
        }
    }
    DrawSelectionFrame(painter);
    DrawEdgeIndicators(painter);
    DrawRubberBand(painter);
    return true;
}

// Draws a top-level region and its nested ones, one level at a time from 0 to the deepest level of
// the type. Smooth comes from the fit of the top-level region and is passed down unchanged to its
// children.
void CMemoryUsageWindow::DrawNestedRegions(QPainter &Painter, int Type, int Index, bool Smooth)
{
    // Parents first, so that the children are drawn on top of them.
    std::vector<int> indices(kLevelBatch);
    for (int level = 0; level <= MEMMAP_GetMaxLevel(Type); ++level) {
        int n = MEMMAP_GetRegionsAtLevel(Type, Index, level, kLevelBatch, indices.data());
        // The returned count is taken as the full number even beyond the buffer. With 250 regions
        // the first call has room for 100, the buffer grows to 250 and the second call fetches
        // them in full.
        if (n >= kLevelBatch) {
            indices.resize(size_t(n));
            n = MEMMAP_GetRegionsAtLevel(Type, Index, level, n, indices.data());
        }
        for (int i = 0; i < n; ++i) {
            MEM_REGION region = MEM_REGION();
            if (MEMMAP_GetRegion(Type, indices[size_t(i)], &region) == MEMMAP_OK)
                DrawRegion(Painter, region, Smooth);
        }
        // Back to the batch size that the next level's call announces; the vector keeps its
        // capacity, so another large level need not allocate again.
        indices.resize(kLevelBatch);
    }
}

void CMemoryUsageWindow::DrawRegion(QPainter &Painter, const MEM_REGION &Region, bool Smooth)
{
    const QRectF pixels = m_layout.GetRegionPixelRect(Region);
    if (pixels.isEmpty())
        return;
    // Only the boxes whose label does not fit go through a pixmap: that is
    // what keeps a page of small boxes cheap.
    if (Smooth && pixels.height() < m_layout.GetFontHeight() * (Region.hasAlias ? 2 : 1)) {
        DrawRegionPixmap(Painter, Region, pixels);
        return;
    }
    const QColor text = TextColor(Region.type);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setBrush(FillColor(Region.type));
    Painter.setPen(QPen(ShadeColor(text, 150), 1));
    Painter.drawRect(pixels);
    DrawRegionLabel(Painter, Region, pixels);
}

void CMemoryUsageWindow::DrawRegionLabel(QPainter &Painter, const MEM_REGION &Region, const QRectF &Box)
{
    const int fontHeight = m_layout.GetFontHeight();
    const int digit = m_layout.GetDigitWidth();
    const int column = m_layout.GetTypeColumn(Region.type);
    const int maxLevel = MEMMAP_GetMaxLevel(Region.type);
    // Past the nested children, which sit at the left of their parent.
    const double childShift = Region.nestedDepth * double(m_layout.GetColumnWidth(column)) / (maxLevel + 1);
    const QRectF area = Box.adjusted(digit + childShift, 0, -digit, 0);
    if (area.width() <= 0)
        return;
    const QColor text = TextColor(Region.type);
    Painter.setPen(text);
    Painter.setFont(BoxFont(m_font, fontHeight, Box.height()));
    Painter.drawText(area, Alignment(Region.type), CMemoryUsageLayout::GetRegionLabel(Region));
    if (Region.type == REGION_SYMBOL)
        return;
    // Segments and sections tall enough show the first and last address of their visible part.
    if (Box.height() <= kAddressLines * fontHeight || area.height() <= 4 * fontHeight)
        return;
    const QRectF view = m_layout.GetViewRect();
    // The view's y is its lowest position and y plus height its highest, because world y runs
    // upwards.
    const U64 lowPos = m_layout.YToDisplayPos(view.y()), highPos = m_layout.YToDisplayPos(view.y() + view.height());
    const U64 last = Region.size - 1;
    // Turns the view's edges into offsets within the region, held between 0 and last. For a region
    // at 0x8000 of size 0x1000 with displayPos 0x100, a view from 0x300 to 0x500 gives 0x8200 and
    // 0x8400. The comparison before the subtraction keeps the unsigned difference from wrapping
    // when the view starts below the region.
    const U64 low = Region.start + std::min(last, lowPos > Region.displayPos ? lowPos - Region.displayPos : 0);
    const U64 high = Region.start + std::min(last, highPos > Region.displayPos ? highPos - Region.displayPos : 0);
    // Written inside the canvas, not in the edge bands where the box goes on.
    const QRect canvas = m_layout.GetCanvasRect();
    const QRectF shown = area.intersected(QRectF(area.left(), canvas.top(), area.width(), canvas.height()));
    Painter.setFont(m_font);
    // The low address belongs at the bottom and the high one at the top, as addresses rise up the
    // canvas.
    Painter.drawText(shown, Qt::AlignLeft | Qt::AlignBottom, Util::FormatHex(low, 8, false, true));
    Painter.drawText(shown, Qt::AlignLeft | Qt::AlignTop, Util::FormatHex(high, 8, false, true));
    // A tick at the label area's right end where the region goes on beyond the view.
    Painter.setPen(QPen(Qt::darkGray, 1));
    const double tick = fontHeight / 2.0;
    if (Box.top() < canvas.top())
        Painter.drawLine(QPointF(shown.right(), shown.top()), QPointF(shown.right(), shown.top() + tick));
    // QRect::bottom() is the last row inside the rectangle, so the edge lies one further: a canvas
    // covering rows 14 to 113 ends at 114.
    if (Box.bottom() > canvas.bottom() + 1)
        Painter.drawLine(QPointF(shown.right(), shown.bottom()), QPointF(shown.right(), shown.bottom() - tick));
}

void CMemoryUsageWindow::DrawRegionPixmap(QPainter &Painter, const MEM_REGION &Region, const QRectF &Pixels)
{
    // Drawn three times larger and scaled down smoothly: a box of a few pixels
    // keeps a readable hint of its outline and label.
    const QSize size(std::max(1, int(std::ceil(Pixels.width() * 3))), std::max(1, int(std::ceil(Pixels.height() * 3))));
    QPixmap pixmap(size);
    pixmap.fill(GetBaseColor());
    {
        // The inner block ends this painter before the pixmap is drawn onto the canvas; a pixmap
        // should not be read while a painter is still active on it.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const QColor text = TextColor(Region.type);
        p.setBrush(FillColor(Region.type));
        const double pen = Region.type == REGION_SYMBOL ? kSymbolPixmapPen : kOtherPixmapPen;
        p.setPen(QPen(ShadeColor(text, 150), pen));
        // Inset by half the pen because a stroke is centred on its path; otherwise the outer half
        // of the outline would be cut off at the pixmap's edge.
        const QRectF box(pen / 2, pen / 2, size.width() - pen, size.height() - pen);
        p.drawRect(box);
        QFont font = m_font;
        font.setStyleStrategy(QFont::PreferAntialias);
        // A box 4 pixels high has a pixmap of 12, giving int(0.698 * 12) = 8 pixels of text, or 4
        // when an alias shares the height.
        font.setPixelSize(std::max(1, int(kPixmapFontShare * size.height() / (Region.hasAlias ? 2 : 1))));
        p.setFont(font);
        p.setPen(text);
        const int column = m_layout.GetTypeColumn(Region.type);
        // The same shift as in DrawRegionLabel, times three for the enlarged pixmap; change both
        // together or labels will jump sideways as zooming switches between the two paths.
        const double childShift = Region.nestedDepth * double(m_layout.GetColumnWidth(column))
                                  / (MEMMAP_GetMaxLevel(Region.type) + 1) * 3;
        const double inset = m_layout.GetDigitWidth() * 3.0;
        const QRectF area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset + childShift, 0, -inset, 0);
        if (area.width() > 0)
            p.drawText(area, Alignment(Region.type), CMemoryUsageLayout::GetRegionLabel(Region));
    }
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.drawPixmap(Pixels, pixmap, QRectF(pixmap.rect()));
    // Antialiasing goes off again so that later straight outlines on the shared painter stay
    // sharp.
    Painter.setRenderHint(QPainter::Antialiasing, false);
}

void CMemoryUsageWindow::DrawRegionGroup(QPainter &Painter, int Type, const MEMORY_USAGE_ITEM &Item)
{
    MEM_REGION first = MEM_REGION(), last = MEM_REGION();
    if (MEMMAP_GetRegion(Type, Item.first, &first) != MEMMAP_OK || MEMMAP_GetRegion(Type, Item.last, &last) != MEMMAP_OK)
        return;
    const int column = m_layout.GetTypeColumn(Type);
    MEM_REGION span = first;
    // Reaches from the start of the first region to the end of the last in display positions:
    // 0x100 to 0x180 + 0x20 gives 0xA0. The copy at level 0 lets the layout treat the group as one
    // top-level region.
    span.size = last.displayPos + last.size - first.displayPos;
    span.level = 0;
    QRectF pixels = m_layout.GetRegionPixelRect(span);
    if (pixels.isEmpty())
        return;
    pixels.setLeft(m_layout.GetColumnLeft(column));
    pixels.setWidth(m_layout.GetColumnWidth(column));
    const QColor text = TextColor(Type);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setBrush(FillColor(Type));
    Painter.setPen(QPen(ShadeColor(text, 180), 1));
    Painter.drawRect(pixels);
    const int digit = m_layout.GetDigitWidth();
    const QRectF area = pixels.adjusted(digit, 0, -digit, 0);
    if (area.width() <= 0)
        return;
    Painter.setFont(BoxFont(m_font, m_layout.GetFontHeight(), pixels.height()));
    Painter.setPen(text);
    // Both ends are included: list indices 12 to 19 give 8.
    Painter.drawText(area, Alignment(Type), QStringLiteral("%1 regions").arg(Item.last - Item.first + 1));
}

void CMemoryUsageWindow::DrawSelectionFrame(QPainter &Painter)
{
    QRectF world = m_layout.GetSelectionRect();
    if (world.isNull())
        return;
    const QRectF view = m_layout.GetViewRect();
    // The edge bands are 14 pixels high, converted here to address units: at 32 units per pixel
    // the margin is 448.
    const double margin = CMemoryUsageLayout::kEdgeBand * m_layout.GetVScale();
    // Clipped in world coordinates before mapping, so that a huge region at a fine zoom does not
    // yield enormous pixel coordinates. A selection wholly outside the widened view ends with a
    // negative height and is not drawn.
    world.setTop(std::max(world.top(), view.top() - margin));
    world.setBottom(std::min(world.bottom(), view.bottom() + margin));
    if (world.height() <= 0)
        return;
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(QColor::fromRgba(kSelection), 2));
    Painter.drawRect(m_layout.MapToPixels(world));
}

void CMemoryUsageWindow::DrawEdgeIndicators(QPainter &Painter)
{
    QLinearGradient top(0, 0, 0, 1), bottom(0, 0, 0, 1);
    // In this mode the gradient runs from 0 to 1 across whatever shape is filled, so one pair of
    // gradients serves the bands of the different columns.
    top.setCoordinateMode(QGradient::ObjectBoundingMode);
    bottom.setCoordinateMode(QGradient::ObjectBoundingMode);
    top.setColorAt(0, Qt::white);
    top.setColorAt(1, Qt::transparent);
    bottom.setColorAt(0, Qt::transparent);
    bottom.setColorAt(1, Qt::white);
    const QRect canvas = m_layout.GetCanvasRect();
    const int band = CMemoryUsageLayout::kEdgeBand;
    for (int c = 0; c < m_layout.GetColumnCount(); ++c) {
        const double left = m_layout.GetColumnLeft(c), width = m_layout.GetColumnWidth(c);
        const double x = m_layout.MapToPixel(QPointF(left, 0)).x();
        const double centre = x + width / 2;
        // Probes one band beyond the canvas at the column's centre. Just rc 0 counts, a region
        // that really contains the point; rc 1 would merely name the nearest region below it.
        const MEMORY_USAGE_HIT above = m_layout.GetRegionAt(m_layout.MapToWorld(QPointF(centre, canvas.top() - band)));
        if (above.rc == 0) {
            MEM_REGION r = MEM_REGION();
            if (MEMMAP_GetRegion(above.type, above.index, &r) == MEMMAP_OK
                && m_layout.MapToPixels(m_layout.GetRegionRect(r)).top() < 0)
                Painter.fillRect(QRectF(x, 0, width, band), top);
        }
        const MEMORY_USAGE_HIT below = m_layout.GetRegionAt(m_layout.MapToWorld(QPointF(centre, canvas.bottom() + band)));
        if (below.rc == 0) {
            MEM_REGION r = MEM_REGION();
            if (MEMMAP_GetRegion(below.type, below.index, &r) == MEMMAP_OK
                && m_layout.MapToPixels(m_layout.GetRegionRect(r)).bottom() > canvas.bottom() + 0.5)
                Painter.fillRect(QRectF(x, canvas.bottom() + 1, width, band), bottom);
        }
    }
}

void CMemoryUsageWindow::DrawRubberBand(QPainter &Painter)
{
    // Both corners are kept in world coordinates and mapped at each paint, so the band stays on
    // the same map positions when the view moves. Normalizing covers drags in any direction; equal
    // corners leave an empty rectangle and nothing is drawn.
    const QRectF band = QRectF(m_layout.MapToPixel(m_bandStart), m_layout.MapToPixel(m_bandEnd)).normalized()
                            .intersected(QRectF(m_layout.GetCanvasRect()));
    if (band.width() <= 0 || band.height() <= 0)
        return;
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(GetTextColor(true), 1, Qt::DashLine));
    Painter.drawRect(band);
}
