// The memory usage map's arithmetic without widgets: zoom scale, gap bands, columns, framing, items, hit tests, selection.
#include "ui/trace/MemoryUsageLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A canvas of 400 x 300 pixels between the two 14-pixel edge bands, a font
// line of 12 pixels and digits of 7.
constexpr int kWidth = 400;
// The expected scales below divide by this height: a frame of 0x2000 address units over 300 pixels
// is about 27.3 units per pixel. Changing it shifts the worked cases that rely on a region being
// grouped, cut or readable.
constexpr int kCanvasHeight = 300;
constexpr int kFontHeight = 12;
constexpr int kDigit = 7;

// One row of a test map. Rows of one type must be written in ascending order of start, because
// Load passes them on in the order given and the tests then address regions by that index.
struct Reg {
    int type;
    U64 start;
    U64 size;
    const char *name;  // segments only; sections and symbols have no file here
};

// The region map behind the MEMMAP_ calls is global, so each test starts it afresh and clears it
// afterwards. A test fills the map first, then calls Layout, then asks m_layout; regions added
// later show up only after another Update.
class MemoryUsageLayout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MEMMAP_OK, MEMMAP_Init(nullptr)); }
    void TearDown() override { MEMMAP_Clear(); }

    // Regions in ascending order of start per list, as the loaders leave them.
    void Load(std::initializer_list<Reg> regions)
    {
        for (const Reg &r : regions) {
            MEM_REGION m = MEM_REGION();
            m.type = U8(r.type);
            // The display position starts out equal to the address. MEMMAP_CollapseGaps, run from
            // Refresh, later pulls it down by the gaps below the region.
            m.start = m.displayPos = r.start;
            m.size = r.size;
            ASSERT_EQ(MEMMAP_OK, MEMMAP_AddRegion(&m, r.name));
        }
        Refresh();
    }
    // Recomputes what is derived from the regions: nesting, collapsed positions, numbering and
    // bounds. It works on the map as a whole, so a test may add regions by hand or call Load twice
    // and still get one consistent map.
    static void Refresh()
    {
        MEMMAP_ComputeLevels();
        MEMMAP_CollapseGaps();
        MEMMAP_NumberRegions();
        MEMMAP_UpdateBounds();
    }
    void Layout()
    {
        m_layout.Reset();
        // Text is measured as 7 pixels per character, whatever fonts the machine has, so column
        // widths can be checked exactly: "999 Regions" has 11 characters and measures 77.
        m_layout.SetFontMetrics(kFontHeight, kDigit, [](const QString &text) { return int(text.size()) * kDigit; });
        // The widget is taller than the canvas by both edge bands, which leaves exactly
        // kCanvasHeight for the map.
        m_layout.SetWidgetSize(kWidth, kCanvasHeight + 2 * CMemoryUsageLayout::kEdgeBand);
        m_layout.Update();
    }
    static MEM_REGION Region(int type, int index)
    {
        MEM_REGION r = MEM_REGION();
        // An ASSERT cannot be used in a function that returns a value, so a failed lookup is
        // recorded and the test goes on with the region as it stands.
        EXPECT_EQ(MEMMAP_OK, MEMMAP_GetRegion(type, index, &r));
        return r;
    }
    // The address at the middle of the canvas.
    U64 CentreDisplayPos() const
    {
        // The view rectangle is in world coordinates, where gap bands take up height. The middle
        // therefore has to go through YToDisplayPos before it can be compared with a display
        // position.
        const QRectF view = m_layout.GetViewRect();
        return m_layout.YToDisplayPos(view.y() + view.height() / 2);
    }

    CMemoryUsageLayout m_layout;
};

} // namespace

TEST(MemoryUsageZoom, SliderAndScale)
{
    struct Case { const char *name; int slider; double scale; double tolerance; };
    // The three rows fit an exponential slider: the middle value is the geometric mean of the two
    // ends, sqrt(0.01 * 32690) = 18.08, not their average.
    const Case kCases[] = {
        {"slider minimum is a hundredth of a byte per pixel", CMemoryUsageLayout::kSliderMin, 0.01, 1e-12},
        {"the middle gives about 18 bytes per pixel", 0, 18.08, 0.01},
        {"slider maximum is about 32,690 bytes per pixel", CMemoryUsageLayout::kSliderMax, 32690.0, 1.0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.scale, CMemoryUsageLayout::SliderToScale(c.slider), c.tolerance);
        // Back and forth stays on the same slider value (no drift at each zoom step).
        EXPECT_NEAR(double(c.slider), double(CMemoryUsageLayout::ScaleToSlider(CMemoryUsageLayout::SliderToScale(c.slider))), 2.0);
    }
    // Zero lands one step short of the maximum, whereas a scale that is merely too coarse lands on
    // the maximum itself.
    EXPECT_EQ(CMemoryUsageLayout::kSliderMax - 1, CMemoryUsageLayout::ScaleToSlider(0)) << "scale 0 is no log of 0";
    EXPECT_EQ(CMemoryUsageLayout::kSliderMin, CMemoryUsageLayout::ScaleToSlider(1e-9)) << "finer than the minimum is cut";
    EXPECT_EQ(CMemoryUsageLayout::kSliderMax, CMemoryUsageLayout::ScaleToSlider(1e12)) << "coarser than the maximum is cut";
}

TEST_F(MemoryUsageLayout, EmptyMapDoesNothing)
{
    Layout();
    EXPECT_TRUE(m_layout.IsEmpty());
    EXPECT_EQ(0, m_layout.GetColumnCount());
    EXPECT_EQ(-1, m_layout.GetRegionAt(QPointF(10, 10)).rc);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(m_layout.GetItems(c).empty());
    // Neither call has a result to check. They run here because a fit over no regions has no
    // extent to divide by or centre on.
    m_layout.ScaleToFit(0x1000, 0x100);
    m_layout.ScaleToFitAllRegions();
    EXPECT_FALSE(m_layout.SelectRegion(REGION_SYMBOL, 0));
    U64 low = 0, high = 0;
    EXPECT_FALSE(m_layout.GetVisibleAddrRange(&low, &high));
}

TEST_F(MemoryUsageLayout, ColumnsFollowTheListsThatHaveRegions)
{
    Load({{REGION_SECTION, 0x08000000, 0x1000, nullptr}, {REGION_SYMBOL, 0x08000000, 0x40, nullptr}});
    Layout();
    ASSERT_EQ(2, m_layout.GetColumnCount());
    EXPECT_EQ(REGION_SECTION, m_layout.GetColumnType(0));
    EXPECT_EQ(REGION_SYMBOL, m_layout.GetColumnType(1));
    // Integer division makes the left margin 3 pixels. The next column follows after the width of
    // this one and a space of one digit, 7 pixels.
    EXPECT_EQ(kDigit / 2, m_layout.GetColumnLeft(0));
    EXPECT_EQ(kDigit / 2 + m_layout.GetColumnWidth(0) + kDigit, m_layout.GetColumnLeft(1));
    // The last column takes the rest of the canvas.
    EXPECT_EQ(int(kWidth - m_layout.GetColumnLeft(1) - kDigit * 0.5), m_layout.GetColumnWidth(1));
    // A memory-map file adds segments: a third column on the left.
    Load({{REGION_SEGMENT, 0x08000000, 0x100000, "FLASH"}});
    // Update alone is enough to pick up the new list; font metrics and widget size are kept from
    // Layout.
    m_layout.Update();
    ASSERT_EQ(3, m_layout.GetColumnCount());
    EXPECT_EQ(REGION_SEGMENT, m_layout.GetColumnType(0));
    EXPECT_EQ(2, m_layout.GetTypeColumn(REGION_SYMBOL));
    // The leftmost column is wide enough for a grouped address, every column for "999 Regions".
    EXPECT_GE(m_layout.GetLabelWidth(REGION_SEGMENT), int(QStringLiteral("ABCD ABCD").size()) * kDigit + 1);
    // One digit of padding on either side of the text: 14 + 77 = 91 pixels, more than the 64 that
    // the grouped address asks for.
    EXPECT_EQ(2 * kDigit + int(QStringLiteral("999 Regions").size()) * kDigit, m_layout.GetColumnWidth(0));
}

TEST_F(MemoryUsageLayout, GapOfAGigabyteIsOneBandAtAnyZoom)
{
    Load({{REGION_SEGMENT, 0x08000000, 0x10000, "FLASH"}, {REGION_SEGMENT, 0x48000000, 0x10000, "PERIPH"}});
    Layout();
    // The gap list holds collapsed positions. The gap itself takes no room there, so the end of
    // the lower segment and the start of the upper one are the same value, 0x10000.
    ASSERT_EQ(1u, m_layout.GetGapList().size());
    EXPECT_EQ(0x10000u, m_layout.GetGapList()[0]) << "the gap's display position is where the upper segment starts";
    const MEM_REGION low = Region(REGION_SEGMENT, 0), high = Region(REGION_SEGMENT, 1);
    // Below 0.08 bytes per pixel a band keeps its least height of 2 address units.
    for (double scale : {0.08, 0.5, 18.0, 300.0, 1000.0}) {
        SCOPED_TRACE(scale);
        m_layout.SetZoom(scale);
        if (std::abs(m_layout.GetVScale() - scale) / scale > 1e-6)
            continue;  // coarser than the whole map: cut to the fit-all scale
        // World y grows with the address and counts in address units, so start plus size is the
        // upper edge of the lower segment. Dividing by the scale turns the distance into pixels:
        // 450 units at 18 per pixel are 25.
        const double lowTop = m_layout.DisplayPosToY(low.displayPos) + double(low.size);
        const double gapPixels = (m_layout.DisplayPosToY(high.displayPos) - lowTop) / m_layout.GetVScale();
        EXPECT_NEAR(25.0, gapPixels, 1.0);
    }
}

TEST_F(MemoryUsageLayout, WorldAndDisplayPositionsRoundTrip)
{
    Load({{REGION_SEGMENT, 0x1000, 0x100, "A"}, {REGION_SEGMENT, 0x9000, 0x100, "B"}, {REGION_SEGMENT, 0x20000, 0x100, "C"}});
    Layout();
    m_layout.SetZoom(1.0);
    const double band = m_layout.GetBandHeight();
    ASSERT_EQ(2u, m_layout.GetGapList().size());
    struct Case { const char *name; U64 pos; };
    // The three segments collapse to the positions 0 to 0x2FF with gaps at 0x100 and 0x200. The
    // rows cover both sides of each gap, where an error in counting the bands would show.
    const Case kCases[] = {{"start of the first", 0}, {"inside the first", 0x80}, {"start after one gap", 0x100},
                           {"inside after one gap", 0x150}, {"start after two gaps", 0x200}, {"end", 0x2FF}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pos, m_layout.YToDisplayPos(m_layout.DisplayPosToY(c.pos)));
    }
    // A point inside a band belongs to the gap's display position; below 0 is 0.
    EXPECT_EQ(0x100u, m_layout.YToDisplayPos(0x100 + band / 2));
    // A gap at the position itself already counts, so 0x100 lies above the first band and 0x200
    // above two.
    EXPECT_DOUBLE_EQ(0x100 + band, m_layout.DisplayPosToY(0x100));
    EXPECT_EQ(0u, m_layout.YToDisplayPos(-5));
}

TEST_F(MemoryUsageLayout, ZoomOutStopsAtTheWholeMap)
{
    Load({{REGION_SECTION, 0x08000000, 0x4000, nullptr}, {REGION_SECTION, 0x20000000, 0x800, nullptr}});
    Layout();
    // The band height follows the scale, so the fit-all scale settles over the fitting's passes.
    m_layout.ScaleToFitAllRegions();
    const double fit = m_layout.GetFitAllScale();
    // Leaves the fitted scale first, so that the slider call has to bring it back and cannot pass
    // by doing nothing.
    m_layout.SetZoom(0.5);
    m_layout.ApplySliderValue(CMemoryUsageLayout::kSliderMax);
    EXPECT_NEAR(fit, m_layout.GetVScale(), fit * 1e-6) << "the slider's maximum is cut back to the fit-all scale";
    // With the view as tall as the world there is nothing to scroll, which is why the scroll
    // position must be 0 as well.
    EXPECT_NEAR(m_layout.GetWorldRect().height(), m_layout.GetViewRect().height(), fit * 2);
    EXPECT_EQ(0, m_layout.GetVScroll());
    m_layout.ApplySliderValue(CMemoryUsageLayout::kSliderMin);
    EXPECT_NEAR(0.01, m_layout.GetVScale(), 1e-12);
    // The scroll range is capped where 2^31 address units would not fit.
    EXPECT_LE(m_layout.GetVScrollMax(), CMemoryUsageLayout::kScrollMax);
    EXPECT_TRUE(m_layout.IsVScrollShown());
}

TEST_F(MemoryUsageLayout, ShowRegionFramesAroundTheAddress)
{
    // Without gaps a display position is the address itself.
    Load({{REGION_SEGMENT, 0, 0x40000000, "ALL"}});
    Layout();
    struct Case { const char *name; U64 addr, size; U64 frameStart, frameSize; };
    // The frame normally starts four sizes below the address and is eight sizes high: 0x400 gives
    // 0x1000 below and 0x2000 in all. When four sizes reach down to 0, it starts at 0 and ends
    // eight sizes above the address: 0x100 + 8 * 0x40 = 0x300.
    const Case kCases[] = {
        {"near 0 the frame starts at 0", 0x100, 0x40, 0, 0x300},
        {"four sizes below and eight sizes high", 0x20000000, 0x400, 0x20000000 - 0x1000, 0x2000},
        {"address 0", 0, 0x10, 0, 0x80},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        m_layout.ShowRegion(c.addr, c.size);
        EXPECT_NEAR(double(c.frameSize) / kCanvasHeight, m_layout.GetVScale(), m_layout.GetVScale() * 1e-6);
        const U64 centre = c.frameStart + c.frameSize / 2 + 1;
        // One pixel of the current scale plus one unit is allowed, since the view can only be
        // placed to that precision.
        EXPECT_NEAR(double(centre), double(CentreDisplayPos()), m_layout.GetVScale() + 1.0);
    }
}

TEST_F(MemoryUsageLayout, ScaleToFitCountsFromTheNearestRegion)
{
    // Flash and RAM with a collapsed gap between them.
    Load({{REGION_SEGMENT, 0x08000000, 0x10000, "FLASH"}, {REGION_SEGMENT, 0x20000000, 0x8000, "RAM"}});
    Layout();
    struct Case { const char *name; U64 addr; U64 pos; };
    // The lower segment fills positions 0 to 0xFFFF, so the upper one starts at 0x10000 and
    // 0x20000100 becomes 0x10100. An address in the gap has no position of its own and takes the
    // boundary, 0x10000.
    const Case kCases[] = {
        {"inside the upper segment", 0x20000100, 0x10100},
        {"inside the lower segment", 0x08000800, 0x800},
        {"in the gap: the lower segment's end", 0x10000000, 0x10000},
        {"below everything: counted back from the lowest start, cut at 0", 0x07FFFF00, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        m_layout.ScaleToFit(c.addr, 0x100);
        EXPECT_NEAR(double(c.pos + 0x80 + 1), double(CentreDisplayPos()), m_layout.GetVScale() + 1.0);
    }
}

TEST_F(MemoryUsageLayout, AliasNeedsTwoLinesToFit)
{
    // These two regions are never added to the map. GetLabelFit judges the region it is handed by
    // its size, its alias flag and the current scale.
    MEM_REGION plain = MEM_REGION(), alias = MEM_REGION();
    plain.type = alias.type = REGION_SEGMENT;
    plain.size = alias.size = 18;
    alias.hasAlias = 1;
    Layout();
    // At one unit per pixel a region's size is its height in pixels, so the sizes here read
    // directly against the 12-pixel line.
    m_layout.SetZoom(1.0);
    ASSERT_NEAR(1.0, m_layout.GetVScale(), 1e-6);
    EXPECT_EQ(MEMORY_USAGE_FIT_LABEL, m_layout.GetLabelFit(plain)) << "18 pixels hold a 12-pixel line";
    EXPECT_EQ(MEMORY_USAGE_FIT_SMALL, m_layout.GetLabelFit(alias)) << "two lines need 24 pixels";
    // The limit is inclusive: 4 pixels are exactly a third of 12 and still count as small, 3 do
    // not.
    plain.size = 4;
    EXPECT_EQ(MEMORY_USAGE_FIT_SMALL, m_layout.GetLabelFit(plain)) << "a third of a line";
    plain.size = 3;
    EXPECT_EQ(MEMORY_USAGE_FIT_TINY, m_layout.GetLabelFit(plain));
}

TEST_F(MemoryUsageLayout, TinyContiguousSymbolsBecomeOneGroup)
{
    // A section of 5000 four-byte symbols in a row, then one large symbol after a gap.
    MEM_REGION r = MEM_REGION();
    r.type = REGION_SECTION;
    r.start = r.displayPos = 0x20000000;
    r.size = 5000 * 4;
    ASSERT_EQ(MEMMAP_OK, MEMMAP_AddRegion(&r, nullptr));
    // The symbols go in by ascending address without a Refresh of their own. The Load after the
    // loop appends the last pair and then refreshes the complete map once.
    for (int i = 0; i < 5000; ++i) {
        r.type = REGION_SYMBOL;
        r.start = r.displayPos = 0x20000000 + U64(i) * 4;
        r.size = 4;
        ASSERT_EQ(MEMMAP_OK, MEMMAP_AddRegion(&r, nullptr));
    }
    Load({{REGION_SECTION, 0x20010000, 0x2000, nullptr}, {REGION_SYMBOL, 0x20010000, 0x2000, nullptr}});
    Layout();
    m_layout.ScaleToFitAllRegions();
    const int symbols = m_layout.GetTypeColumn(REGION_SYMBOL);
    const std::vector<MEMORY_USAGE_ITEM> &items = m_layout.GetItems(symbols);
    // The fitted map squeezes 28192 bytes into the canvas, about 100 per pixel, so a four-byte
    // symbol is a small fraction of a pixel high. The 0x2000-byte symbol is tall enough to stand
    // alone.
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(0, items[0].first);
    EXPECT_EQ(4999, items[0].last) << "one item labelled with the count of 5000";
    EXPECT_EQ(MEMORY_USAGE_FIT_TINY, items[0].fit);
    EXPECT_EQ(5000, items[1].first) << "the gap ends the group";
    EXPECT_EQ(items[1].first, items[1].last);

    // Selecting one of them selects the whole group; the centre stays inside it.
    ASSERT_TRUE(m_layout.SelectRegion(REGION_SYMBOL, 1234));
    EXPECT_EQ(0, m_layout.GetSelection().first);
    EXPECT_EQ(4999, m_layout.GetSelection().last);
    U64 pos = 0, size = 0;
    ASSERT_TRUE(m_layout.GetSelectionRange(&pos, &size));
    EXPECT_EQ(0u, pos);
    // The range spans the group and not the symbol asked for: 5000 symbols of 4 bytes.
    EXPECT_EQ(20000u, size);
    const QPointF centre = m_layout.GetSelectionCenter();
    ASSERT_TRUE(m_layout.SelectRegion(REGION_SYMBOL, 10));
    EXPECT_EQ(centre, m_layout.GetSelectionCenter()) << "moving inside a group keeps the centre";

    // Zoomed in far enough every symbol is an item of its own.
    m_layout.ShowRegion(0x20000000 + 2000 * 4, 4);
    for (const MEMORY_USAGE_ITEM &item : m_layout.GetItems(symbols))
        EXPECT_EQ(item.first, item.last);
    ASSERT_TRUE(m_layout.SelectRegion(REGION_SYMBOL, 2000));
    EXPECT_EQ(2000, m_layout.GetSelection().first);
    EXPECT_EQ(2000, m_layout.GetSelection().last);
}

TEST_F(MemoryUsageLayout, HitTestFindsNestedRegionsAndTheirParents)
{
    // A segment with a nested one in its lower half.
    Load({{REGION_SEGMENT, 0x1000, 0x1000, "OUTER"}, {REGION_SEGMENT, 0x1000, 0x400, "INNER"}});
    Layout();
    // The frame is eight times 0x200, as large as the outer segment, so the nested box of 0x400
    // gets about 75 pixels of height.
    m_layout.ShowRegion(0x1000, 0x200);
    const MEM_REGION outer = Region(REGION_SEGMENT, 0), inner = Region(REGION_SEGMENT, 1);
    ASSERT_EQ(1, inner.level);
    const QRectF innerRect = m_layout.GetRegionRect(inner), outerRect = m_layout.GetRegionRect(outer);
    EXPECT_LT(innerRect.width(), outerRect.width()) << "nested boxes sit narrower at the left";
    struct Case { const char *name; QPointF world; int rc; int index; };
    // World x is in pixels and world y in address units. Adding to bottom() therefore moves up the
    // address range, and 16 units are little more than one pixel here.
    const Case kCases[] = {
        {"inside the nested box", {innerRect.left() + 2, innerRect.center().y()}, 0, 1},
        {"right of the nested box, inside the parent", {outerRect.right() - 2, innerRect.center().y()}, 0, 0},
        {"above the nested box", {innerRect.left() + 2, innerRect.bottom() + 16}, 0, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const MEMORY_USAGE_HIT hit = m_layout.GetRegionAt(c.world);
        EXPECT_EQ(c.rc, hit.rc);
        EXPECT_EQ(c.index, hit.index);
    }
    // The nested region resolves to its parent, index 0, while the walk upwards from 0 skips it
    // and finds nothing.
    EXPECT_EQ(0, CMemoryUsageLayout::GetTopLevelIndex(REGION_SEGMENT, 1));
    EXPECT_EQ(-1, CMemoryUsageLayout::NextTopLevel(REGION_SEGMENT, 0, 1)) << "the nested one is no top-level neighbour";
}

TEST_F(MemoryUsageLayout, VisibleRangeFollowsTheView)
{
    Load({{REGION_SEGMENT, 0x08000000, 0x100000, "FLASH"}});
    Layout();
    // The position passed here is a collapsed one. The only segment starts at position 0, so
    // 0x1000 stands for address 0x08001000.
    m_layout.ScaleToFitFile(0x1000, 0x100);
    U64 low = 0, high = 0;
    ASSERT_TRUE(m_layout.GetVisibleAddrRange(&low, &high));
    EXPECT_NEAR(double(0x08001000), double(low), 4.0);
    EXPECT_NEAR(double(0x08001100), double(high), 4.0);
}

TEST_F(MemoryUsageLayout, BandsThatFillTheCanvasLeaveTheRegionsTheirHeight)
{
    // Twenty segments with a gap between each: nineteen bands of about 25
    // pixels are more than the canvas holds at any scale.
    for (U64 i = 0; i < 20; ++i) {
        MEM_REGION m = MEM_REGION();
        m.type = REGION_SEGMENT;
        // The counter is a U64, so the product is too: the last segment starts at 0x130000000,
        // beyond 32 bits.
        m.start = m.displayPos = 0x10000000 * i;
        m.size = 0x1000;
        ASSERT_EQ(MEMMAP_OK, MEMMAP_AddRegion(&m, "SEG"));
    }
    Refresh();
    Layout();
    ASSERT_EQ(19u, m_layout.GetGapList().size());
    m_layout.ScaleToFitAllRegions();
    // The bands would need 19 * 25 = 475 pixels of the 300. The fit then leaves them out and
    // spreads only the regions over the canvas: 20 * 0x1000 / 300 is about 273 units per pixel.
    EXPECT_NEAR(20.0 * 0x1000 / kCanvasHeight, m_layout.GetVScale(), 1e-3)
        << "not the coarsest scale, where every box would shrink to nothing";
}
