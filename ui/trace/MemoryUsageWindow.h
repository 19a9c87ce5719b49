// CMemoryUsageWindow: the tool window "Memory Usage", the program's segments, sections and symbols on one address scale.
#pragma once

#include "ui/framework/Window.h"
#include "ui/trace/MemoryUsageLayout.h"

#include <QElapsedTimer>

class QAction;
class QFrame;
class QGridLayout;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QSlider;
class QTimer;
class QWheelEvent;

// Paints the memory map (CMemoryUsageLayout) as stacked boxes in up to three
// columns, and turns keys, mouse, wheel and pinch, its four actions and the
// goto dialog into zoom, scroll and selection. A selection tells the other
// windows its start address and leaves View.Data's arguments for the
// context menu. The zoom slider is never shown: it only holds the zoom value.
// Thread: GUI. Owner: its dock (one instance, _GetSingleton).
class CMemoryUsageWindow : public CWindow {
    Q_OBJECT
public:
    static CMemoryUsageWindow *_GetSingleton(QWidget *pParent = nullptr);
    static CMemoryUsageWindow *GetInstance();

    explicit CMemoryUsageWindow(QWidget *pParent);
    ~CMemoryUsageWindow() override;

    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    const CMemoryUsageLayout &GetLayout() const { return m_layout; }
    QSlider *GetZoomSlider() const { return m_zoomSlider; }
    QScrollBar *GetVerticalScrollBar() const { return verticalScrollBar; }
    QScrollBar *GetHorizontalScrollBar() const { return horizontalScrollBar; }
    // Selects one region and remembers View.Data's arguments; the main
    // window's View.MemoryMap calls it too. False for no region.
    bool SetSelectedRegion(int Type, int Index);
    QString GetLastDialogInput() const { return m_lastDialogInput; }
    // The rubber band's corners in world coordinates (equal without a band).
    QPointF GetRubberBandStart() const { return m_bandStart; }
    QPointF GetRubberBandEnd() const { return m_bandEnd; }

    QAction *actionMemUsageZoomOut = nullptr;
    QAction *actionMemUsageZoomIn = nullptr;
    QAction *actionMemUsageShowAll = nullptr;
    QAction *actionMemUsageGotoDialog = nullptr;

public slots:
    bool IsEmpty() override;
    void Clear() override;
    void Init();
    void Repaint() override;
    void Update();
    void SetFont(int FontID, QFont &Font) override;
    void ScrollTo(int x, int y);
    void ScrollTo(QPoint Pos);
    void SelectRegion(REGION_TYPES Type, U64 Addr);
    void ShowRegion(U64 Addr, U64 Size);
    void ScaleToFit(U64 Addr, U64 Size);
    void ScaleToFitFile(U64 FileOffset, U64 Size);
    void ScaleToFitAllRegions();
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    QWidget *GetCanvas() const { return canvasWidget; }
    bool IsEscKeyOpActive() override;

protected slots:
    bool OnPaint(QWidget *pWidget) override;
    void OnWindowClicked(QMouseEvent *pEvent);
    void OnWindowDoubleClicked(QMouseEvent *pEvent);
    void OnMouseButtonReleased(QMouseEvent *pEvent);
    void OnMouseButtonPressed(QMouseEvent *pEvent);
    void OnMouseButtonDoubleClicked(QMouseEvent *pEvent);
    void OnMouseMoved(QMouseEvent *pEvent);
    void OnMouseWheelScrolled(QWheelEvent *pEvent);
    void OnKeyPressed(QKeyEvent *pEvent);
    void OnPageKeyPressed(bool Up);
    void OnHomeEndKeyPressed(bool Home);
    void OnKeyUpOrDownPressed(bool Up);
    void OnKeyLeftOrRightPressed(bool Left);
    void OnESCKeyPressed();
    void OnContextMenuRequested(QPoint Pos) override;
    void OnFocusChanged(bool HasFocus) override;
    void OnVisibilityChanged(bool Visible) override;
    void OnPinchGestureEvent(QPinchGesture *pEvent) override;
    void OnZoomSliderValueChanged(int Value);
    void OnScrollBarActionTriggered(int Action);
    void OnSizeChanged(int w, int h) override;
    void OnTooltipDelayTimeout();
    void OnScrollBarValueChanged();
    void OnActionZoomOutTriggered();
    void OnActionZoomInTriggered();
    void OnActionShowAllTriggered();
    void OnActionGotoDialogTriggered();
    void OnDataFileOpened(QString FilePath) override;

public:
    // The window's Update at a new PC, beside the redraw of the map.
    using CWindow::Update;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    void InitUi();
    void ReadSettings();
    void WriteSettings();
    void UpdateTitle();
    // Mirrors the layout's zoom and scroll values into the slider and bars.
    void SyncWidgets();
    void ApplyLayout();
    void EndSettling();
    // True when a new program load made the map drop the old program's regions.
    bool DropReplacedProgram();
    // Lets go of the program's regions; the memory segments stay.
    void ForgetProgram();
    void StepZoom(int Steps);
    void KeepSelectionFixed(const QPointF &PixelCenter);
    void KeepMousePointFixed();
    void ScrollIntoView(const QPointF &World);
    void ShowSelection();
    void SetMousePoint(const QPoint &Pixel);
    void SelectAt(const QPoint &Pixel);
    bool IsTooltipAllowed(const QPoint &Pixel);
    void StartTooltipTimer(const QPoint &Pixel);
    void ShowTooltip(const QPoint &Pixel);
    void RunGotoDialog();

    // Painting (MemoryUsagePainting.cpp).
    void DrawNestedRegions(QPainter &Painter, int Type, int Index, bool Smooth);
    void DrawRegion(QPainter &Painter, const MEM_REGION &Region, bool Smooth);
    void DrawRegionPixmap(QPainter &Painter, const MEM_REGION &Region, const QRectF &Pixels);
    void DrawRegionLabel(QPainter &Painter, const MEM_REGION &Region, const QRectF &Box);
    void DrawRegionGroup(QPainter &Painter, int Type, const MEMORY_USAGE_ITEM &Item);
    void DrawSelectionFrame(QPainter &Painter);
    void DrawEdgeIndicators(QPainter &Painter);
    void DrawRubberBand(QPainter &Painter);

    QWidget *centralwidget = nullptr;
    QGridLayout *gridLayout = nullptr;
    QWidget *canvasWidget = nullptr;
    QFrame *spacerFrame = nullptr;
    QScrollBar *verticalScrollBar = nullptr;
    QScrollBar *horizontalScrollBar = nullptr;

    QString m_lastDialogInput;
    bool m_contextMenuOpen = false;
    bool m_firstShown = false;
    QSlider *m_zoomSlider = nullptr;
    QTimer *m_tooltipTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    CMemoryUsageLayout m_layout;
    QFont m_font;
    bool m_syncing = false;
    bool m_shownEmpty = true;  // emptiness last announced through ContentChanged
    bool m_hasProgram = false;  // the map holds the regions of a program file
    bool m_initPending = false;  // a program opened while hidden: read when shown
    U64 m_programLoads = 0;     // program loads asked for when the map took its file
    // Mouse state.
    QPoint m_mousePixel;
    QPointF m_mouseWorld;
    U64 m_mouseDisplayPos = 0;
    double m_mouseCenterOffY = 0;
    QPoint m_pressPoint = QPoint(-1, -1);
    int m_pressHScroll = 0;
    double m_pressVScrollPixels = 0;
    int m_dragMode = 0;  // 0 undecided, 1 pan, 2 rubber band
    QPointF m_bandStart, m_bandEnd;
    QElapsedTimer m_lastClick;
    int m_pinchStartValue = 0;
};
