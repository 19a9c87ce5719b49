// CMemoryUsageLayout: the geometry of the memory usage map — gap bands, columns, zoom, scrolling, visible items, hit tests.
#pragma once

#include "debuginfo/MemMap.h"
#include "foundation/Types.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

// One thing the window paints in a column: a single region, or a group of
// contiguous regions too small for a label of their own.
struct MEMORY_USAGE_ITEM {
    int first;  // list index of the first (lowest) region
    int last;   // list index of the last region; equal to first for a single region
    int fit;    // MEMORY_USAGE_FIT
};

// How a region's label fits its box at the current zoom.
enum MEMORY_USAGE_FIT : int {
    MEMORY_USAGE_FIT_LABEL = 0,    // a full line of text fits
    MEMORY_USAGE_FIT_SMALL = 1,    // at least a third of a line: drawn smoothly through a pixmap
    MEMORY_USAGE_FIT_TINY = 2,     // less: contiguous ones become one group
};

// Result of a hit test.
struct MEMORY_USAGE_HIT {
    int rc = -1;      // 0 the region contains the point; 1 the nearest top-level region below it; -1 none
    int type = -1;    // REGION_TYPES
    int index = -1;   // list index
};

// The selected region or group of one column.
struct MEMORY_USAGE_SELECTION {
    int type = -1;    // REGION_TYPES; -1 nothing selected
    int first = -1;
    int last = -1;
};

// The zoomable, scrollable layout of the memory map on a canvas: world
// coordinates (x in pixels to the right, y in address units upwards, holding
// display positions plus one band per collapsed gap), the mapping to pixels,
// the scroll and zoom values that the window's scroll bars and zoom slider
// mirror, and the items a paint draws. It reads the memory map module
// directly and knows no widgets, so the arithmetic runs without a screen.
// Thread: GUI (as the memory map). Owner: the memory usage window.
class CMemoryUsageLayout {
public:
    // Width of a text in the window font; the window passes its font metrics.
    using MEASURE_TEXT = std::function<int(const QString &)>;

    static constexpr int kEdgeBand = 14;             // pixels above and below the region area
    static constexpr int kSliderMin = -2147483647;
    static constexpr int kSliderMax = 2147483647;
    static constexpr int kScrollMax = 2147483647;

    CMemoryUsageLayout() { m_gaps.reserve(4); }
    // Back to the state of construction: no scales, columns, gaps, selection or font metrics.
    void Reset() { *this = CMemoryUsageLayout(); }

    // --- Inputs ---------------------------------------------------------------
    void SetFontMetrics(int fontHeight, int digitWidth, MEASURE_TEXT measure);
    // Size of the canvas widget, edge bands included.
    void SetWidgetSize(int width, int height);
    // The zoom slider's value and the scroll bars' values.
    void SetSliderValue(int value);
    void SetScrollValues(int horizontal, int vertical);

    int GetSliderValue() const { return m_slider; }
    int GetHScroll() const { return m_hScroll; }
    int GetVScroll() const { return m_vScroll; }
    int GetHScrollMax() const { return m_hMax; }
    int GetVScrollMax() const { return m_vMax; }
    int GetHPageStep() const { return m_hPage; }
    int GetVPageStep() const { return m_vPage; }
    int GetHSingleStep() const { return m_hSingle; }
    int GetVSingleStep() const { return m_vSingle; }
    bool IsHScrollShown() const { return m_hShown; }
    bool IsVScrollShown() const { return m_vShown; }

    // --- Zoom -------------------------------------------------------------------
    // Bytes per pixel of a slider value: 0.01 at the minimum, about 32,690 at the maximum.
    static double SliderToScale(int value);
    static int ScaleToSlider(double scale);
    // Address units per pixel at which the whole map fits the canvas height.
    double GetFitAllScale() const;
    double GetVScale() const { return m_vScale; }
    double GetHScale() const { return m_hScale; }
    // Sets the slider for a scale, cut back to the fit-all scale, and relayouts.
    void SetZoom(double scale);
    // The slider value cut to the fit-all scale (the slider's change handler).
    void ApplySliderValue(int value);

    // --- Update -------------------------------------------------------------------
    bool IsEmpty() const;
    // Column data and gap list when the map changed, transform, scroll ranges,
    // visible items.
    void Update();
    // Scroll position in pixels, each axis at least 0 and within its range.
    void SetScrollPos(double x, double y);
    // Vertical scroll that centres a display position.
    void CenterOnDisplayPos(U64 pos);
    void ScaleToFitFile(U64 fileOffset, U64 size);
    void ScaleToFit(U64 addr, U64 size);
    void ShowRegion(U64 addr, U64 size);
    void ScaleToFitAllRegions();

    // --- Geometry -------------------------------------------------------------
    // World band height of one collapsed gap at the current scale.
    double GetBandHeight() const;
    static double BandHeightAt(double scale);
    double DisplayPosToY(U64 pos) const;
    U64 YToDisplayPos(double y) const;
    const std::vector<U64> &GetGapList() const { return m_gaps; }
    int GetColumnCount() const { return int(m_columnTypes.size()); }
    int GetColumnType(int column) const;
    int GetTypeColumn(int type) const;     // -1 when the type has no column
    int GetColumnLeft(int column) const;
    int GetColumnWidth(int column) const;
    int GetLabelWidth(int type) const { return type >= 0 && type < 3 ? m_labelWidths[type] : 0; }
    int GetColumnAt(double x) const;
    QRectF GetRegionRect(const MEM_REGION &region) const;
    // The world rectangle cut to the view widened for painting, in pixels.
    QRectF GetRegionPixelRect(const MEM_REGION &region) const;
    QRectF MapToPixels(const QRectF &world) const;
    QPointF MapToWorld(const QPointF &pixel) const;
    QPointF MapToPixel(const QPointF &world) const;
    QRectF GetWorldRect() const { return m_world; }
    QRectF GetViewRect() const { return m_view; }
    QRect GetCanvasRect() const { return m_canvas; }
    int GetWidgetHeight() const { return m_widgetHeight; }
    int GetFontHeight() const { return m_fontHeight; }
    int GetDigitWidth() const { return m_digitWidth; }

    // --- Labels and items -------------------------------------------------------
    // A copy of a region of the map; size 0 when there is none.
    static MEM_REGION GetRegion(int type, int index);
    static QString GetRegionLabel(const MEM_REGION &region);
    int GetLabelFit(const MEM_REGION &region) const;
    const std::vector<MEMORY_USAGE_ITEM> &GetItems(int column) const;
    // The item of the type's column whose display range overlaps [pos, pos + size); null when none.
    const MEMORY_USAGE_ITEM *FindVisibleItem(int type, U64 pos, U64 size) const;

    // --- Hit tests and selection ---------------------------------------------
    MEMORY_USAGE_HIT GetRegionAt(const QPointF &world) const;
    // The top-level region that holds the list index (the index itself at level 0).
    static int GetTopLevelIndex(int type, int index);
    static int NextTopLevel(int type, int index, int direction);
    // Selects the region (or the visible group holding it); false for no region.
    bool SelectRegion(int type, int index);
    void ClearSelection() { m_selection = MEMORY_USAGE_SELECTION(); }
    const MEMORY_USAGE_SELECTION &GetSelection() const { return m_selection; }
    // The selection's world rectangle across its column; empty without one.
    QRectF GetSelectionRect() const;
    QPointF GetSelectionCenter() const { return m_selCenterWorld; }
    QPointF GetSelectionCenterPixel() const { return m_selCenterPixel; }
    // Display range of the selection: first position and the size up to the last end.
    bool GetSelectionRange(U64 *pos, U64 *size) const;
    // The lowest and highest address in view (the title's range); false when none.
    bool GetVisibleAddrRange(U64 *low, U64 *high) const;

private:
    void RebuildColumns();
    void ComputeLabelWidths();
    void ComputeColumnWidths();
    void BuildGapList();
    void UpdateTransform();
    void UpdateScrollBars();
    void BuildVisibleItems(int column);
    double GetItemPixelHeight(const MEMORY_USAGE_ITEM &item, int type) const;

    // Canvas and scales.
    QRect m_canvas;
    int m_widgetWidth = 0;
    int m_widgetHeight = 0;
    double m_hScale = 1.0;
    double m_vScale = 1.0;
    int m_slider = 0;
    QRectF m_world;
    QRectF m_view;
    // Scroll bars as the window mirrors them.
    int m_hScroll = 0, m_vScroll = 0;
    int m_hMax = 0, m_vMax = 0;
    int m_hPage = 1, m_vPage = 1, m_hSingle = 1, m_vSingle = 1;
    bool m_hShown = false, m_vShown = false;
    // Columns: the list types that have regions, lowest type leftmost.
    std::vector<int> m_columnTypes;
    int m_labelWidths[3] = {0, 0, 0};
    int m_columnWidths[3] = {0, 0, 0};
    int m_columnsForWidth = -1;
    std::vector<U64> m_gaps;
    int m_fontHeight = 0;
    int m_digitWidth = 0;
    MEASURE_TEXT m_measure;
    // The map's bounds at the last layout; a change recomputes the column data.
    U64 m_cachedDisplayEnd = ~0ULL;
    int m_cachedCount = -1;
    std::vector<MEMORY_USAGE_ITEM> m_items[3];
    MEMORY_USAGE_SELECTION m_selection;
    QPointF m_selCenterWorld;
    QPointF m_selCenterPixel;
};
