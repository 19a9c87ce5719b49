// CSideBar: the gutter beside source and disassembly rows with markers, execution counters and coverage colours.
#pragma once

#include "foundation/Types.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// Marker of one row, as the owners compute it; the bar only draws it.
// Shared by the source and the disassembly window: append only.
enum SIDEBAR_MARKERS : int {
    SIDEBAR_MARKER_NONE = 0,
    SIDEBAR_MARKER_BP,
    SIDEBAR_MARKER_BP_CALL_SITE,
    SIDEBAR_MARKER_BP_PC,
    SIDEBAR_MARKER_BP_DISABLED,
    SIDEBAR_MARKER_BP_DISABLED_CALL_SITE,
    SIDEBAR_MARKER_BP_DISABLED_PC,
    SIDEBAR_MARKER_BP_DERIVED,
    SIDEBAR_MARKER_BP_DERIVED_DISABLED,
    SIDEBAR_MARKER_CALL_SITE,
    SIDEBAR_MARKER_PC,
    SIDEBAR_MARKER_CODE,   // a source line with code (source window only)
    SIDEBAR_MARKER_COUNT,
};

// The narrow gutter left of the rows of a code view: one marker per visible
// row (breakpoint, PC arrow, call-site arrow, code dot), and, with execution
// counters switched on, a counter column with the execution count of each
// row and its coverage colour behind it; an execution profile tooltip over a
// row with data. Rows are numbered from 0 at the bar's top; the owner hands
// over markers and counter ranges of the visible rows whenever the view
// scrolls or the target changes. A press is reported as row and button; the
// bar decides nothing. Thread: GUI. Owner: its parent code window.
class CSideBar : public QWidget {
    Q_OBJECT
public:
    // The images a marker is drawn from; the index is the icon kind.
    enum ICON_KIND : int {
        ICON_BP = 0,            // breakpoint-11.png
        ICON_BP_DERIVED,        // breakpoint-17.png
        ICON_BP_DISABLED,       // breakpoint-clear-11.png
        ICON_BP_DERIVED_DISABLED,  // breakpoint-disabled-17.png
        ICON_CODE,              // grey-dot-17.png
        ICON_PC,                // arrow-pc-12.png
        ICON_CALL_SITE,         // arrow-pc-yellow-12.png
        ICON_COUNT,
    };
    // An address range behind a row: [Start, Start + Span).
    struct COUNTER_RANGE {
        U32 Start = 0;
        U32 Span = 0;
    };

    explicit CSideBar(QWidget *pParent = nullptr);

    // Row height of the view beside it; measures the digit width and scales
    // the icons to row height - 5.
    void SetRowHeight(int Height);
    int GetRowHeight() const { return m_rowHeight; }
    // Marker i for row i; ignored (and nothing repainted) when the lengths differ.
    void SetMarkers(const QList<int> &Rows, const QList<int> &Markers);
    QMap<int, int> GetMarkers() const { return m_markers; }
    // Counter ranges of rows, with the covered range over them; ignored when the lengths differ.
    void SetExecCounters(const QList<int> &Rows, const QList<U32> &Starts, const QList<U32> &Ends);
    COUNTER_RANGE GetCounterRange(int Row) const { return m_counters.value(Row); }
    bool HasCounterEntry(int Row) const { return m_counters.contains(Row); }
    COUNTER_RANGE GetCoveredRange() const { return m_covered; }
    void Clear();

    // The icons again (after a colour or activation change) and scaled to the
    // edge. Both are read and scaled when an icon is first drawn after them: a
    // side bar without markers (a start, an empty window) decodes none.
    void LoadIcons();
    void ScaleIcons(int Edge);
    const QPixmap &GetScaledIcon(int Kind) const;
    // The icon kinds of a marker: base and arrow drawn over it (-1 none).
    static int GetBaseIconKind(int Marker);
    static int GetOverlayIconKind(int Marker);

    void SetCountersShown(bool Shown) { m_countersShown = Shown; }
    bool AreCountersShown() const { return m_countersShown; }
    void SetActive(bool Active) { m_active = Active; }
    bool IsActive() const { return m_active; }
    // A disassembly window's bar treats rows without counter entry as source rows.
    void SetDisassemblyBar(bool Disassembly) { m_disassembly = Disassembly; }

    // The width the next paint gives the bar, from the visible rows' counts.
    int ComputeWidth() const;
    int GetVisibleRowCount() const;
    // The width last painted by any side bar.
    static int GetLastPaintedWidth();

    // Repaint tick while profile data streams in; started by the owner.
    QTimer &UpdateTimer() { return m_updateTimer; }
    QTimer &ToolTipDelayTimer() { return m_toolTipTimer; }
    // Shows the execution profile of the row at a bar position.
    void ShowExecProfileTooltip(QPoint Pos);
    // The tooltip's rows for the instruction at the range's start.
    static void GetExecProfileRows(const COUNTER_RANGE &Range, QStringList *Labels, QStringList *Values);

    QSize sizeHint() const override;

signals:
    void MouseClicked(int Row, int Button);
    void SizeChanged();
    void StateChanged();

public slots:
    void OnUpdateTimerTimeout();
    void OnToolTipDelayTimerTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool IsSourceRow(int row) const;
    int DigitCount() const;

    int m_rowHeight = 0;
    int m_digitWidth = 0;
    int m_width = 20;
    bool m_countersShown = false;
    bool m_active = false;
    bool m_disassembly = false;
    COUNTER_RANGE m_covered;
    QHash<int, COUNTER_RANGE> m_counters;
    // Read and scaled on first use (GetScaledIcon), as the two marks say.
    mutable QPixmap m_icons[ICON_COUNT];
    mutable QPixmap m_scaledIcons[ICON_COUNT];
    mutable bool m_iconsRead = false;
    mutable bool m_iconsScaled = false;
    int m_iconEdge = 0;
    QMap<int, int> m_markers;
    QTimer m_updateTimer;
    QTimer m_toolTipTimer;
};
