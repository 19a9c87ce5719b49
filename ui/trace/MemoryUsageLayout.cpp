// The memory usage map's geometry: gap bands, columns, zoom and scroll arithmetic, visible items, hit tests, selection.
#include "ui/trace/MemoryUsageLayout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// This is 2^32 - 1, the distance from the lowest to the highest 32-bit int, so slider values are
// turned into doubles before they are subtracted.
constexpr double kSliderSpan = 4294967295.0;
constexpr double kScaleRange = 15.0;   // e^15: from 0.01 to about 32,690 bytes per pixel
constexpr double kMinScale = 0.01;
constexpr int kLabelSamples = 1000;    // regions measured per column at most
// GetRegionAt tests the region the search returns and up to this many indexes before it.
constexpr int kHitLookBack = 10;

MEM_REGION Region(int type, int index)
{
    return CMemoryUsageLayout::GetRegion(type, index);
}

U64 End(const MEM_REGION &r) { return r.start + r.size; }
U64 DisplayEnd(const MEM_REGION &r) { return r.displayPos + r.size; }

// The negated test sends NaN to 0 along with negative values, and the upper bound is checked
// before the cast because converting an out-of-range double to int is undefined.
int ClampScroll(double v)
{
    if (!(v > 0))
        return 0;
    return v >= CMemoryUsageLayout::kScrollMax ? CMemoryUsageLayout::kScrollMax : int(v);
}

// Saturating, so that framing a huge size near the top of the address space cannot wrap.
U64 AddSat(U64 a, U64 b) { return a > ~0ULL - b ? ~0ULL : a + b; }
// The limit is found by division, so n must not be 0; ShowRegion passes 4 and 8.
U64 MulSat(U64 a, U64 n) { return a > ~0ULL / n ? ~0ULL : a * n; }

} // namespace

// --- Inputs -------------------------------------------------------------------

void CMemoryUsageLayout::SetFontMetrics(int fontHeight, int digitWidth, MEASURE_TEXT measure)
{
    m_fontHeight = std::max(0, fontHeight);
    m_digitWidth = std::max(0, digitWidth);
    // The callback may be empty, in which case ComputeLabelWidths estimates a width from the
    // character count and m_digitWidth.
    m_measure = std::move(measure);
    // Label and column widths follow the font at the next update.
    m_cachedCount = -1;
}

void CMemoryUsageLayout::SetWidgetSize(int width, int height)
{
    m_widgetWidth = std::max(0, width);
    m_widgetHeight = std::max(0, height);
    // QRect built from two points includes both corners, so the canvas is as wide as the widget
    // and two edge bands shorter. In a widget shorter than two bands the height goes negative,
    // which is why later code tests for height <= 0 or clamps it.
    m_canvas = QRect(QPoint(0, kEdgeBand), QPoint(m_widgetWidth - 1, m_widgetHeight - 1 - kEdgeBand));
}

// Sets the scale only; the view, scroll limits and visible items follow at the next Update.
void CMemoryUsageLayout::SetSliderValue(int value)
{
    m_slider = std::clamp(value, kSliderMin, kSliderMax);
    m_vScale = SliderToScale(m_slider);
}

// The limits are those of the last UpdateScrollBars. Only the transform is refreshed here, so the
// visible items still belong to the earlier view until Update runs.
void CMemoryUsageLayout::SetScrollValues(int horizontal, int vertical)
{
    m_hScroll = std::clamp(horizontal, 0, m_hMax);
    m_vScroll = std::clamp(vertical, 0, m_vMax);
    UpdateTransform();
}

// --- Zoom -----------------------------------------------------------------------

double CMemoryUsageLayout::SliderToScale(int value)
{
    return std::exp((double(value) - double(kSliderMin)) * kScaleRange / kSliderSpan) * kMinScale;
}

// Inverse of SliderToScale. A zero, negative or NaN scale has no usable logarithm and goes to the
// coarse end, and both limits are tested before rounding so that the cast to int stays in range.
int CMemoryUsageLayout::ScaleToSlider(double scale)
{
    if (!(scale > 0))
        return kSliderMax - 1;
    const double v = std::log(scale / kMinScale) * kSliderSpan / kScaleRange + double(kSliderMin);
    if (v <= kSliderMin)
        return kSliderMin;
    if (v >= kSliderMax)
        return kSliderMax;
    return int(std::llround(v));
}

double CMemoryUsageLayout::GetFitAllScale() const
{
    const int height = m_canvas.height();
    if (height <= 0)
        return 1.0;
    // UpdateTransform gives an empty map a world height of 0, so the result is then 0, which
    // ApplySliderValue does not use as a limit.
    if (IsEmpty())
        return m_world.height() / height;
    // The world's height holds one band per gap, and a band's height follows
    // the scale: the scale at which the world fits is where both agree, not
    // the world's height at the current scale (which would leave the map
    // taller than the canvas after zooming out from a fine scale).
    const double display = double(MEMMAP_GetBounds().highestDisplayEnd);
    const double gaps = double(m_gaps.size());
    double scale = display / height;
    // Bands of about 25 pixels each that fill the canvas by themselves leave
    // no scale at which everything fits: the regions then fill the canvas
    // and the bands reach beyond it, rather than every box shrinking to nothing.
    if (gaps * BandHeightAt(1.0) >= height)
        return scale;
    // Each pass computes the scale from the band height of the previous one. With 10000 display
    // bytes, 4 gaps and 1000 pixels it goes 10, 11, 11.1 and on towards 11.11. The error shrinks
    // by about 25 * gaps / height per pass, which the test above keeps below 1; the pass count
    // bounds the work when that ratio is close to 1.
    for (int i = 0; i < 32; ++i) {
        const double next = (display + gaps * BandHeightAt(scale)) / height;
        if (std::abs(next - scale) <= scale * 1e-12 || next > SliderToScale(kSliderMax))
            return std::min(next, SliderToScale(kSliderMax));
        scale = next;
    }
    return scale;
}

// The requested value is applied first and then pulled back if it zooms out beyond the fit-all
// scale. That limit uses the gap list of the last rebuild, since Update comes after it.
void CMemoryUsageLayout::ApplySliderValue(int value)
{
    SetSliderValue(value);
    const double fit = GetFitAllScale();
    if (fit > 0 && m_vScale > fit)
        SetSliderValue(ScaleToSlider(fit));
    Update();
}

void CMemoryUsageLayout::SetZoom(double scale)
{
    ApplySliderValue(ScaleToSlider(scale));
}

// --- Update ---------------------------------------------------------------------

bool CMemoryUsageLayout::IsEmpty() const
{
    return MEMMAP_GetRegionCount(REGION_ALL) == 0;
}

// Brings all derived state in line with the region map, the widget size, the slider and the scroll
// offsets. The setters leave work for it, so the items and limits are current only after it has
// run.
void CMemoryUsageLayout::Update()
{
    const MEMMAP_BOUNDS bounds = MEMMAP_GetBounds();
    // The end position and the count are the key of the cached data: columns, widths and gaps are
    // rebuilt only when one of them differs. SetFontMetrics forces this by storing a count of -1.
    if (bounds.highestDisplayEnd != m_cachedDisplayEnd || bounds.count != m_cachedCount) {
        m_cachedDisplayEnd = bounds.highestDisplayEnd;
        m_cachedCount = bounds.count;
        // The order matters: label widths ask which type is leftmost, and column widths need both
        // the column list and the label widths.
        RebuildColumns();
        ComputeLabelWidths();
        ComputeColumnWidths();
        BuildGapList();
    }
    // The first pass yields the world and view sizes the scroll limits are computed from.
    // UpdateScrollBars may then pull the offsets back, so the view is built again before the
    // visible items are picked from it.
    UpdateTransform();
    UpdateScrollBars();
    UpdateTransform();
    for (int c = 0; c < 3; ++c)
        BuildVisibleItems(c);
}

void CMemoryUsageLayout::RebuildColumns()
{
    // Only lists with regions get a column. A map of segments alone (or of
    // segments and symbols) still shows every list it has, lowest type leftmost.
    m_columnTypes.clear();
    for (int t = REGION_SEGMENT; t <= REGION_SYMBOL; ++t)
        if (MEMMAP_GetRegionCount(t) > 0)
            m_columnTypes.push_back(t);
}

// Finds the width each type needs for its labels. Long lists are sampled, 5000 regions at every
// 5th index, so a wide label between two samples does not count.
void CMemoryUsageLayout::ComputeLabelWidths()
{
    const auto measure = [this](const QString &text) {
        if (m_measure)
            return m_measure(text);
        int widest = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, int(line.size()) * m_digitWidth);
        return widest;
    };
    // A merged run of boxes needs room for its count text, so no sampled region asks for less than
    // this.
    const int groupWidth = measure(QStringLiteral("999 Regions"));
    for (int t = 0; t < 3; ++t) {
        const int count = MEMMAP_GetRegionCount(t);
        const int step = std::max(1, count / kLabelSamples);
        int width = 0;
        for (int i = 0; i < count; i += step) {
            const MEM_REGION r = Region(t, i);
            int label = 0;
            for (const QString &line : GetRegionLabel(r).split(QLatin1Char('\n')))
                label = std::max(label, measure(line));
            // The leftmost column writes grouped addresses into its tall boxes.
            if (t == GetColumnType(0))
                label = std::max(label, measure(QStringLiteral("ABCD ABCD")) + 1);
            // A nested box gets only a share of the column, so its label needs a multiple of its
            // own width. A 60-pixel label at level 2 asks for 180, of which one third is 60 again.
            width = std::max(width, std::max(label, groupWidth) * (r.level + 1));
        }
        m_labelWidths[t] = width;
    }
}

void CMemoryUsageLayout::ComputeColumnWidths()
{
    const int columns = GetColumnCount();
    for (int c = 0; c < 3; ++c)
        m_columnWidths[c] = 0;
    for (int c = 0; c < columns; ++c) {
        const int t = m_columnTypes[size_t(c)];
        // Nesting adds two digit widths per level on top of a fixed two. With a maximum level of
        // 1, digits 8 wide and a label width of 100, the column is 4 * 8 + 100 = 132.
        m_columnWidths[c] = int(float(MEMMAP_GetMaxLevel(t) * 2 + 2) * float(m_digitWidth) + float(m_labelWidths[t]));
    }
    if (columns > 0) {
        const int last = columns - 1;
        // The last column takes up the space left in the widget but is never made narrower than
        // its content, so a narrow widget leaves a world wider than the view and horizontal
        // scrolling. GetColumnLeft needs the widths of the columns before it, which are set by
        // now.
        const int remaining = int(float(m_widgetWidth) - float(GetColumnLeft(last)) - float(m_digitWidth) * 0.5f);
        m_columnWidths[last] = std::max(m_columnWidths[last], remaining);
    }
    m_columnsForWidth = m_widgetWidth;
}

// Collects the display positions that have a band drawn below them. All types are merged in
// address order, because a hole in one list may be covered by another: with segments at 0-100 and
// 200-300 and a section at 100-200, no band is added at 200.
void CMemoryUsageLayout::BuildGapList()
{
    m_gaps.clear();
    std::vector<MEM_REGION> all;
    all.reserve(size_t(MEMMAP_GetRegionCount(REGION_ALL)));
    for (int t = 0; t < 3; ++t)
        for (int i = 0, n = MEMMAP_GetRegionCount(t); i < n; ++i)
            all.push_back(Region(t, i));
    std::stable_sort(all.begin(), all.end(), [](const MEM_REGION &a, const MEM_REGION &b) {
        return a.start != b.start ? a.start < b.start : a.size > b.size;
    });
    U64 runningEnd = 0;
    for (const MEM_REGION &r : all) {
        if (r.level != 0)
            continue;
        // The last condition keeps the list strictly ascending, which the binary search in
        // DisplayPosToY and the early exit in YToDisplayPos rely on.
        if (r.gapBefore && r.start > runningEnd && (m_gaps.empty() || m_gaps.back() < r.displayPos))
            m_gaps.push_back(r.displayPos);
        runningEnd = std::max(runningEnd, End(r));
    }
}

// Derives the world and view rectangles from the slider and scroll state. World x is in pixels, as
// the horizontal scale is fixed at 1, while world y is in display bytes plus gap bands and grows
// upwards on the screen.
void CMemoryUsageLayout::UpdateTransform()
{
    if (m_columnsForWidth != m_widgetWidth)
        ComputeColumnWidths();
    m_hScale = 1.0;
    m_vScale = SliderToScale(m_slider);
    double worldWidth = 0;
    if (const int columns = GetColumnCount())
        worldWidth = GetColumnLeft(columns - 1) + GetColumnWidth(columns - 1) + int(m_digitWidth * 0.5);
    m_world = QRectF(0, 0, worldWidth, IsEmpty() ? 0.0 : DisplayPosToY(MEMMAP_GetBounds().highestDisplayEnd));
    const double canvasWidth = std::max(0, m_canvas.width());
    const double canvasHeight = std::max(0, m_canvas.height());
    // The vertical scroll offset is already in world units and is not multiplied by the scale,
    // unlike the canvas height.
    m_view = QRectF(m_hScroll * m_hScale, double(m_vScroll), canvasWidth * m_hScale, canvasHeight * m_vScale);
}

void CMemoryUsageLayout::UpdateScrollBars()
{
    if (m_hScale > 0) {
        m_hMax = ClampScroll((m_world.width() - m_view.width()) / m_hScale);
        m_hPage = std::max(1, int(m_view.width() / m_hScale));
        m_hSingle = std::max(1, m_hPage / 50);
        m_hShown = m_hMax > 0;
    } else {
        m_hMax = 0;
        m_hShown = false;
    }
    if (m_vScale > 0) {
        // Vertical scroll values are world units, not pixels: a world of 10000 and a view of 4000
        // give a maximum of 6001. The conversion saturates at kScrollMax for huge maps.
        m_vMax = ClampScroll(m_world.height() - m_view.height() + 1);
        m_vPage = std::max(1, int(std::lround(std::min(m_view.height(), double(kScrollMax)))));
        m_vSingle = m_vPage < 50 ? 1 : std::max(1, m_vPage / 50);
        m_vShown = m_vScale <= m_vMax;
    } else {
        m_vMax = 0;
        m_vShown = false;
    }
    // A zoom or resize can shrink the range below the current offset, so both offsets are clamped
    // again.
    m_hScroll = std::clamp(m_hScroll, 0, m_hMax);
    m_vScroll = std::clamp(m_vScroll, 0, m_vMax);
}

// Takes both coordinates in pixels and converts y to the world units of the vertical offset. The
// limits are those of the last update, so a zoom has to be applied before the scroll.
void CMemoryUsageLayout::SetScrollPos(double x, double y)
{
    if (!(m_hScale > 0) || !(m_vScale > 0))
        return;
    m_hScroll = std::min(ClampScroll(x), m_hMax);
    m_vScroll = std::min(ClampScroll(y * m_vScale), m_vMax);
    Update();
}

void CMemoryUsageLayout::CenterOnDisplayPos(U64 pos)
{
    if (!(m_vScale > 0))
        return;
    // Half a view is subtracted in world units and the result divided by the scale, because
    // SetScrollPos multiplies by it again. Positions in the lowest half view stop at 0.
    const double y = std::max(0.0, (DisplayPosToY(pos) - m_view.height() / 2) / m_vScale);
    SetScrollPos(m_view.x() / m_hScale, y);
}

// The offset is a display position, as ScaleToFit passes it. A size of 4000 on 400 pixels asks for
// 10 bytes per pixel; a size of 0 goes to the coarse end and is then limited by the fit-all scale.
void CMemoryUsageLayout::ScaleToFitFile(U64 fileOffset, U64 size)
{
    const int height = m_canvas.height();
    if (height <= 0)
        return;
    // Zooming comes first, since centring depends on the height of the view at the new scale.
    SetZoom(double(size) / height);
    CenterOnDisplayPos(AddSat(AddSat(fileOffset, size / 2), 1));
}

// Translates an address to a display position through the leftmost column and frames it. With a
// region at 0x5000 displayed at 0x1000, address 0x5200 becomes 0x1200 and 0x4F00 becomes 0xF00.
void CMemoryUsageLayout::ScaleToFit(U64 addr, U64 size)
{
    if (IsEmpty() || GetColumnCount() == 0)
        return;
    const int type = GetColumnType(0);
    MEM_REGION key = MEM_REGION();
    key.start = addr;
    const int index = MEMMAP_FindRegion(type, 0, &key);
    if (index < 0)
        return;
    const MEM_REGION r = Region(type, index);
    U64 pos = 0;
    if (addr < End(r)) {
        // Below the region's start the distance counts backwards, so both
        // neighbours of an uncollapsed stretch give the same position.
        if (addr >= r.start)
            pos = r.displayPos + (addr - r.start);
        else
            pos = r.start - addr > r.displayPos ? 0 : r.displayPos - (r.start - addr);
    } else {
        // An address past the end of the region found has no display position of its own when the
        // stretch is collapsed, so the region's upper edge stands in for it.
        pos = DisplayEnd(r);
    }
    ScaleToFitFile(pos, size);
}

// Frames eight sizes with the region's start in the middle: 0x10000 with size 0x1000 shows 0x8000
// bytes from 0xC000. Address 0x3000 with the same size shows 0xB000 bytes from 0.
void CMemoryUsageLayout::ShowRegion(U64 addr, U64 size)
{
    // At or below four sizes from 0 the frame starts at 0 rather than wrapping below it.
    const U64 four = MulSat(size, 4), eight = MulSat(size, 8);
    if (addr <= four)
        ScaleToFit(0, AddSat(addr, eight));
    else
        ScaleToFit(addr - four, eight);
}

void CMemoryUsageLayout::ScaleToFitAllRegions()
{
    // The band height follows the scale and the fit-all scale follows the
    // world height, so the second pass settles what the first one moved.
    SetZoom(GetFitAllScale());
    SetScrollPos(m_view.x() / m_hScale, m_view.y() / m_vScale);
    SetZoom(GetFitAllScale());
    Update();
}

// --- Geometry -------------------------------------------------------------------

double CMemoryUsageLayout::GetBandHeight() const
{
    return BandHeightAt(m_vScale);
}

// The scale cancels out of the quotient, leaving about 50 * s / 2, so a band is about 25 pixels at
// any scale from roughly 0.08 up. Below that the minimum of 2 world units applies, which is 200
// pixels at the finest scale of 0.01.
double CMemoryUsageLayout::BandHeightAt(double s)
{
    if (!(s > 0))
        return 2.0;
    const double band = std::floor((s * 100) / (s * 2)) * s * 0.5;
    return std::max(2.0, band);
}

double CMemoryUsageLayout::DisplayPosToY(U64 pos) const
{
    // upper_bound also counts a gap that equals pos, so a region starting at a gap sits above its
    // band. With gaps at 100 and 300 and bands of 25, position 99 stays at 99, 100 maps to 125 and
    // 350 to 400.
    const size_t k = size_t(std::upper_bound(m_gaps.begin(), m_gaps.end(), pos) - m_gaps.begin());
    return double(pos) + double(k) * GetBandHeight();
}

// Inverse of DisplayPosToY, except that every y within a band gives the position of the region
// above it. With gaps at 100 and 300 and bands of 25, y 110 gives 100 and y 400 gives 350.
U64 CMemoryUsageLayout::YToDisplayPos(double y) const
{
    if (!(y > 0))
        return 0;
    const double band = GetBandHeight();
    double bands = 0;
    for (U64 gap : m_gaps) {
        const double bandStart = double(gap) + bands;
        if (y < bandStart)
            break;
        if (y < bandStart + band)
            return gap;
        bands += band;
    }
    const double pos = y - bands;
    // As a double this constant is 2^64, the first value that does not fit, so the cast below
    // stays in range.
    if (pos >= 18446744073709551615.0)
        return ~0ULL;
    return pos <= 0 ? 0 : U64(pos);
}

int CMemoryUsageLayout::GetColumnType(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columnTypes[size_t(column)] : -1;
}

// Returns -1 for a type without regions, since such a type has no column; callers treat that as
// nothing to show.
int CMemoryUsageLayout::GetTypeColumn(int type) const
{
    for (int c = 0; c < GetColumnCount(); ++c)
        if (m_columnTypes[size_t(c)] == type)
            return c;
    return -1;
}

// Columns start half a digit width in and are one digit width apart: digits 8 wide and columns of
// 100 and 60 give lefts of 4, 112 and 180.
int CMemoryUsageLayout::GetColumnLeft(int column) const
{
    int x = int(m_digitWidth * 0.5);
    for (int c = 0; c < column && c < 3; ++c)
        x = int(x + m_columnWidths[c] + m_digitWidth);
    return x;
}

int CMemoryUsageLayout::GetColumnWidth(int column) const
{
    return column >= 0 && column < 3 ? m_columnWidths[column] : 0;
}

// Both edges belong to the column; the space between columns gives -1.
int CMemoryUsageLayout::GetColumnAt(double x) const
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int left = GetColumnLeft(c);
        if (x >= left && x <= left + GetColumnWidth(c))
            return c;
    }
    return -1;
}

// The result is in world units, so top() is the edge at the lower address. A nested box takes a
// share of the column: with 120 pixels and a maximum level of 2, depth 0 gets 40 and depth 1 gets
// 80.
QRectF CMemoryUsageLayout::GetRegionRect(const MEM_REGION &region) const
{
    const int column = GetTypeColumn(region.type);
    if (column < 0)
        return QRectF();
    double width = GetColumnWidth(column);
    if (region.level != 0)
        width = width * (region.nestedDepth + 1) / (MEMMAP_GetMaxLevel(region.type) + 1);
    return QRectF(GetColumnLeft(column), DisplayPosToY(region.displayPos), width, double(region.size));
}

QRectF CMemoryUsageLayout::MapToPixels(const QRectF &world) const
{
    if (!(m_hScale > 0) || !(m_vScale > 0))
        return QRectF();
    const double x = m_canvas.left() + (world.x() - m_view.x()) / m_hScale;
    // The axis is flipped here: the world rectangle's far edge, y + height, becomes the top in
    // pixels.
    const double y = m_canvas.top() + (m_view.y() + m_view.height() - (world.y() + world.height())) / m_vScale;
    return QRectF(x, y, world.width() / m_hScale, world.height() / m_vScale);
}

QRectF CMemoryUsageLayout::GetRegionPixelRect(const MEM_REGION &region) const
{
    QRectF r = GetRegionRect(region);
    if (r.isNull())
        return r;
    // Cut vertically only: a box taller than the view keeps pixel coordinates
    // a painter can draw, and its label follows the visible part.
    const double margin = kEdgeBand * m_vScale;
    const double low = std::max(r.y(), m_view.y() - margin);
    const double high = std::min(r.y() + r.height(), m_view.y() + m_view.height() + margin);
    if (high <= low)
        return QRectF();
    // setY keeps the opposite edge and so changes the height, which is why the height is set after
    // it.
    r.setY(low);
    r.setHeight(high - low);
    return MapToPixels(r);
}

QPointF CMemoryUsageLayout::MapToWorld(const QPointF &pixel) const
{
    return QPointF(m_view.x() + (pixel.x() - m_canvas.left()) * m_hScale,
                   m_view.y() + m_view.height() - (pixel.y() - m_canvas.top()) * m_vScale);
}

QPointF CMemoryUsageLayout::MapToPixel(const QPointF &world) const
{
    if (!(m_hScale > 0) || !(m_vScale > 0))
        return QPointF();
    return QPointF(m_canvas.left() + (world.x() - m_view.x()) / m_hScale,
                   m_canvas.top() + (m_view.y() + m_view.height() - world.y()) / m_vScale);
}

// --- Labels and items -------------------------------------------------------------

MEM_REGION CMemoryUsageLayout::GetRegion(int type, int index)
{
    MEM_REGION r = MEM_REGION();
    if (MEMMAP_GetRegion(type, index, &r) != MEMMAP_OK)
        r.size = 0;
    return r;
}

QString CMemoryUsageLayout::GetRegionLabel(const MEM_REGION &region)
{
    const char *name = nullptr;
    QString label = MEMMAP_GetRegionName(&region, &name) == MEMMAP_OK ? QString::fromUtf8(name) : QString();
    if (region.hasAlias) {
        // The alias name is looked up through a copy whose source index is replaced, and becomes
        // the second line; GetLabelFit reserves two lines for such a region.
        MEM_REGION alias = region;
        alias.sourceIndex = region.aliasIndex;
        if (MEMMAP_GetRegionName(&alias, &name) == MEMMAP_OK)
            label += QLatin1Char('\n') + QString::fromUtf8(name);
    }
    return label;
}

// Grades a box by its pixel height. With a 12-pixel font, 12 pixels or more hold the label, 4 up
// to 12 count as small and less is tiny; with an alias the bounds are 24 and 8.
int CMemoryUsageLayout::GetLabelFit(const MEM_REGION &region) const
{
    const double line = double(m_fontHeight) * (region.hasAlias ? 2 : 1);
    const double height = m_vScale > 0 ? double(region.size) / m_vScale : 0;
    if (height >= line)
        return MEMORY_USAGE_FIT_LABEL;
    if (height >= std::max(1.0, line / 3))
        return MEMORY_USAGE_FIT_SMALL;
    return MEMORY_USAGE_FIT_TINY;
}

// The reference points at the live list, which Update clears and refills.
const std::vector<MEMORY_USAGE_ITEM> &CMemoryUsageLayout::GetItems(int column) const
{
    static const std::vector<MEMORY_USAGE_ITEM> kNone;
    return column >= 0 && column < 3 ? m_items[column] : kNone;
}

double CMemoryUsageLayout::GetItemPixelHeight(const MEMORY_USAGE_ITEM &item, int type) const
{
    const MEM_REGION first = Region(type, item.first), last = Region(type, item.last);
    return m_vScale > 0 ? double(DisplayEnd(last) - first.displayPos) / m_vScale : 0;
}

// Returns the index itself when the region is already at level 0, cannot be read or has no
// ancestor reported, so the result can still be nested.
int CMemoryUsageLayout::GetTopLevelIndex(int type, int index)
{
    const MEM_REGION r = Region(type, index);
    if (r.size == 0 || r.level == 0)
        return index;
    int top = -1;
    return MEMMAP_GetRegionsAtLevel(type, index, 0, 1, &top) > 0 && top >= 0 ? top : index;
}

// The given index is not tested itself. The direction must be nonzero, or the loop would not
// advance.
int CMemoryUsageLayout::NextTopLevel(int type, int index, int direction)
{
    const int count = MEMMAP_GetRegionCount(type);
    for (int i = index + direction; i >= 0 && i < count; i += direction)
        if (Region(type, i).level == 0)
            return i;
    return -1;
}

// Walks the level-0 regions upwards from just below the view and merges runs of boxes too thin to
// draw. With a 12-pixel font, touching boxes of 2, 1 and 30 pixels become one item, as 3 pixels
// are under the 4-pixel minimum; boxes of 2, 3 and 30 become two items, since the first two reach
// 5 together.
void CMemoryUsageLayout::BuildVisibleItems(int column)
{
    std::vector<MEMORY_USAGE_ITEM> &items = m_items[column];
    items.clear();
    const int type = GetColumnType(column);
    if (type < 0 || !(m_vScale > 0) || MEMMAP_GetRegionCount(type) == 0)
        return;
    MEM_REGION key = MEM_REGION();
    key.displayPos = YToDisplayPos(m_view.y() - kEdgeBand * m_vScale);
    int index = MEMMAP_FindRegion(type, 2, &key);
    if (index < 0)
        return;
    // The search may land on a nested region, while the walk handles only level 0, so it starts
    // from the enclosing one.
    index = GetTopLevelIndex(type, index);
    // The scan ends with the first region whose lower edge lies beyond the
    // band above the widget's top edge.
    const double stopY = m_view.y() + m_view.height() + 2 * kEdgeBand * m_vScale;
    MEMORY_USAGE_ITEM item = {-1, -1, 0};
    MEM_REGION last = MEM_REGION();
    for (int i = index; i >= 0; i = NextTopLevel(type, i, 1)) {
        const MEM_REGION r = Region(type, i);
        if (DisplayPosToY(r.displayPos) >= stopY)
            break;
        const int fit = GetLabelFit(r);
        if (item.first < 0) {
            item = {i, i, fit};
            last = r;
            continue;
        }
        // Contact is judged by addresses, because display positions close up collapsed gaps and
        // would make separate regions look adjacent.
        const bool reaches = End(last) >= r.start;
        const double third = std::max(1.0, double(m_fontHeight) * (r.hasAlias ? 2 : 1) / 3);
        if (item.fit == MEMORY_USAGE_FIT_TINY && fit == MEMORY_USAGE_FIT_TINY && !r.gapBefore && reaches) {
            item.last = i;
            last = r;
            continue;
        }
        if (item.fit == MEMORY_USAGE_FIT_TINY && GetItemPixelHeight(item, type) < third) {
            // A group still too small to show joins what it touches, whatever that one's fit.
            if (!r.gapBefore && reaches) {
                item.last = i;
                last = r;
                continue;
            }
            // The thin item cannot join the region above, so it is added to the item below if they
            // touch. That item becomes a tiny-fit group even if it was a single box with room for
            // its label.
            if (!items.empty() && End(Region(type, items.back().last)) >= Region(type, item.first).start) {
                items.back().last = item.last;
                items.back().fit = MEMORY_USAGE_FIT_TINY;
                item = {i, i, fit};
                last = r;
                continue;
            }
        }
        items.push_back(item);
        item = {i, i, fit};
        last = r;
    }
    if (item.first >= 0)
        items.push_back(item);
}

// Both ranges are half-open, so an item that merely touches the range does not match. The pointer
// refers to the visible list and must not be kept across an Update.
const MEMORY_USAGE_ITEM *CMemoryUsageLayout::FindVisibleItem(int type, U64 pos, U64 size) const
{
    const int column = GetTypeColumn(type);
    if (column < 0)
        return nullptr;
    const U64 end = AddSat(pos, size);
    for (const MEMORY_USAGE_ITEM &item : m_items[column]) {
        const U64 first = Region(type, item.first).displayPos;
        const U64 last = DisplayEnd(Region(type, item.last));
        if (first < end && pos < last)
            return &item;
    }
    return nullptr;
}

// --- Hit tests and selection ---------------------------------------------------

MEMORY_USAGE_HIT CMemoryUsageLayout::GetRegionAt(const QPointF &world) const
{
    MEMORY_USAGE_HIT nearest;
    const int column = GetColumnAt(world.x());
    MEM_REGION key = MEM_REGION();
    key.displayPos = YToDisplayPos(world.y());
    for (int c = 0; c < GetColumnCount(); ++c) {
        if (column >= 0 && c != column)
            continue;
        const int type = GetColumnType(c);
        const int found = MEMMAP_FindRegion(type, 2, &key);
        // The search can return a narrow nested box that ends left of the point, so the walk goes
        // back through earlier indexes to a wider box around it and stops at level 0.
        for (int k = 0; found >= 0 && k <= kHitLookBack && found - k >= 0; ++k) {
            const MEM_REGION r = Region(type, found - k);
            const QRectF rect = GetRegionRect(r);
            if (world.x() >= rect.left() && world.x() <= rect.right() && world.y() >= rect.top()
                && world.y() < rect.bottom())
                return {0, type, found - k};
            if (r.level == 0) {
                if (nearest.rc < 0)
                    nearest = {1, type, found - k};
                break;
            }
        }
    }
    return nearest;
}

// Selects a whole group when the region is drawn as part of one, which depends on the visible
// items of the last Update. Regions outside the visible items are selected alone.
bool CMemoryUsageLayout::SelectRegion(int type, int index)
{
    const MEM_REGION r = Region(type, index);
    if (r.size == 0 || GetTypeColumn(type) < 0)
        return false;
    const MEMORY_USAGE_ITEM *group = FindVisibleItem(type, r.displayPos, r.size);
    if (group && group->first != group->last)
        m_selection = {type, group->first, group->last};
    else
        m_selection = {type, index, index};
    // The centre stays put while the selection moves inside a group, so
    // zooming keeps the group where it was.
    QRectF rect = GetSelectionRect();
    const double margin = kEdgeBand * m_vScale;
    rect.setTop(std::max(rect.top(), m_view.y() - margin));
    rect.setBottom(std::min(rect.bottom(), m_view.y() + m_view.height() + margin));
    // A selection entirely out of view leaves an empty rectangle after the cut, and the stored
    // centre is then kept.
    if (rect.height() > 0 && rect.width() > 0) {
        const QRectF pixels = MapToPixels(rect);
        const double oldPixelY = MapToPixel(m_selCenterWorld).y();
        if (m_selCenterWorld.y() < rect.top() || m_selCenterWorld.y() > rect.bottom() || oldPixelY < pixels.top()
            || oldPixelY > pixels.bottom()) {
            m_selCenterWorld = rect.center();
            m_selCenterPixel = MapToPixel(m_selCenterWorld);
        }
    }
    return true;
}

QRectF CMemoryUsageLayout::GetSelectionRect() const
{
    const int column = GetTypeColumn(m_selection.type);
    if (column < 0)
        return QRectF();
    const MEM_REGION first = Region(m_selection.type, m_selection.first);
    const MEM_REGION last = Region(m_selection.type, m_selection.last);
    if (first.size == 0 || last.size == 0)
        return QRectF();
    // Spans the full column width even for a nested region, unlike GetRegionRect.
    return QRectF(GetColumnLeft(column), DisplayPosToY(first.displayPos), GetColumnWidth(column),
                  double(DisplayEnd(last) - first.displayPos));
}

// The range is in display positions, not addresses, and the outputs are written only when the
// result is true.
bool CMemoryUsageLayout::GetSelectionRange(U64 *pos, U64 *size) const
{
    if (m_selection.type < 0)
        return false;
    const MEM_REGION first = Region(m_selection.type, m_selection.first);
    const MEM_REGION last = Region(m_selection.type, m_selection.last);
    if (first.size == 0 || last.size == 0)
        return false;
    *pos = first.displayPos;
    *size = DisplayEnd(last) - first.displayPos;
    return true;
}

// Probes the left edge of the leftmost column, where nested boxes start too, at the bottom and top
// of the view. A nearest region is accepted as well as an exact hit.
bool CMemoryUsageLayout::GetVisibleAddrRange(U64 *low, U64 *high) const
{
    if (GetColumnCount() == 0 || !(m_vScale > 0))
        return false;
    const double x = GetColumnLeft(0);
    const double margin = kEdgeBand * m_vScale;
    const double bottom = m_view.y() - margin, top = m_view.y() + m_view.height() + margin;
    const MEMORY_USAGE_HIT lowHit = GetRegionAt(QPointF(x, std::max(0.0, bottom)));
    const MEMORY_USAGE_HIT highHit = GetRegionAt(QPointF(x, top));
    if (lowHit.rc < 0 || highHit.rc < 0)
        return false;
    const MEM_REGION l = Region(lowHit.type, lowHit.index), h = Region(highHit.type, highHit.index);
    // Offsets are held within the region found, up to its last byte. For a region at 0x8000
    // displayed at 0x1000 with size 0x400, a low position of 0x1100 gives 0x8100 and a high
    // position of 0x2000 gives 0x83FF.
    const U64 lowPos = YToDisplayPos(m_view.y()), highPos = YToDisplayPos(m_view.y() + m_view.height());
    *low = l.start + std::min(l.size - 1, lowPos > l.displayPos ? lowPos - l.displayPos : 0);
    *high = h.start + std::min(h.size - 1, highPos > h.displayPos ? highPos - h.displayPos : 0);
    return true;
}
