// CTimelineWindow: the tool window "Timeline": the instruction trace as rows of call frames along a time axis.
#pragma once

#include "core/Timeline.h"
#include "ui/framework/Window.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QTransform>

class QAction;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QSlider;
class QTimer;
class QToolBar;
class QWheelEvent;

// The view: world x counts instructions (position 0 the oldest fed one, the
// newest at NumInsts), world y rows upwards (row band 0 is the axis). The
// cursor is kept as its distance from the newest end, so that feeding older
// data moves nothing that is in view.
struct TIMELINE_VIEW {
    double DivSize = 0;     // instructions per 100-pixel division
    double ScaleX = 0;      // instructions per pixel
    double ScaleY = 0;      // rows per pixel
    double RowHeight = 20;  // pixels per call level
    double CursorPos = 0;   // distance of the cursor from the data's right end
    bool IsDraggingCursor = false;
    bool IsClickPending = false;
    int AxisLabelY = 0;
    QRectF DataRect;
    QRectF ViewRect;
    QRect CanvasRect;
    QRectF CanvasWorldRect;
    int PlotLeft = 20;
    int PlotRight = 0;
    int PlotBottom = 0;
    QPoint LastMousePos;
    QPoint PressPos;
    QPoint PressScroll;
    QTransform WorldToCanvas;
    QTransform CanvasToWorld;
    TL_FRAME_INFO SelectedFrame {-1, -1, U64(-1), U64(-1)};
    U64 LayoutTotal = 0;
    int FontHeight = 0;
    int DigitWidth = 0;
};

bool operator==(const TL_FRAME_INFO &a, const TL_FRAME_INFO &b);
inline bool operator!=(const TL_FRAME_INFO &a, const TL_FRAME_INFO &b) { return !(a == b); }

// Feeds the timeline builder from the trace buffer, newest instruction first
// (the PC the target stands at, then the buffer from its newest entry back),
// lazily: older entries only while the view comes near the oldest fed one.
// Paints call levels as rows of frames, at most one frame per pixel column
// and level, with a time axis and a cursor that follows the instruction
// trace window's selection and leads it.
// Thread: GUI. Owner: its dock (one instance, _GetSingleton).
class CTimelineWindow : public CWindow {
    Q_OBJECT
public:
    static constexpr U32 CHUNK_PCS = 100000;
    static constexpr U64 MAX_PCS = 10000000;
    // Slider positions: 0 .. 2^32 - 2 for divisions of e^0 .. e^14 instructions.
    static constexpr double kZoomRange = 4294967295.0;
    static constexpr int kSliderOffset = 2147483647;

    static CTimelineWindow *_GetSingleton(QWidget *pParent = nullptr);
    static CTimelineWindow *GetInstance();

    explicit CTimelineWindow(QWidget *pParent);
    ~CTimelineWindow() override;

    // What tests and the benchmark read and drive.
    const TIMELINE_VIEW &View() const { return m_view; }
    QWidget *GetCanvas() const { return m_canvas; }
    QScrollBar *GetHorizontalScrollBar() const { return m_hBar; }
    QScrollBar *GetVerticalScrollBar() const { return m_vBar; }
    QSlider *GetZoomSlider() const { return m_slider; }
    QLabel *GetInfoLabel() const { return m_infoLabel; }
    U64 GetNumInsts() const;
    U64 GetNumFed() const { return m_numFed; }
    // The selected frame stands for the views' backtrace (the shared backtrace mode).
    bool IsBacktraceHighlight() const;
    // Paints the canvas content into any painter of the canvas's size; frames painted.
    int PaintCanvas(QPainter &p);
    QString GetFrameName(const TL_FRAME_INFO &Frame) const;
    QString GetFrameStats(const TL_FRAME_INFO &Frame) const;
    QString GetFrameTooltipAt(const QPoint &CanvasPos);
    // Frame queries: world x, level relative to the first shown level.
    bool FindFrameAt(int Level, double x, TL_FRAME_INFO *pFrame) const;
    bool FindNextFrame(int Level, double x, TL_FRAME_INFO *pFrame) const;
    bool FindPrevFrame(int Level, double x, TL_FRAME_INFO *pFrame) const;
    bool FindFrameAtPoint(const QPoint &CanvasPos, TL_FRAME_INFO *pFrame) const;
    bool FindFrameInColumn(const QPoint &CanvasPos, TL_FRAME_INFO *pFrame) const;
    QPointF ToCanvas(double x, double y) const { return m_view.WorldToCanvas.map(QPointF(x, y)); }
    QPointF ToWorld(const QPoint &p) const { return m_view.CanvasToWorld.map(QPointF(p)); }
    // The slider position at which n instructions fill the plot.
    U32 ComputeInitialZoom(U64 n) const;
    static QString FormatAxisLabel(double Distance, double DivSize);
    static double AxisTickStep(double DivSize);
    // The axis labels of the last paint: each text with the rectangle it was drawn into.
    struct AXIS_LABEL {
        QRect Rect;
        QString Text;
    };
    const QList<AXIS_LABEL> &GetPaintedAxisLabels() const { return m_axisLabels; }
    void SetCursor(double x, bool KeepMargin, bool Sync);
    void SetSelectedFrame(const TL_FRAME_INFO &Frame);
    bool NeedsMoreData() const;

    // CWindow
    QString GetStatusText() override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
    bool IsEmpty() override;
    bool IsEscKeyOpActive() override { return false; }
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStartInstTraceDone() override;
    void OnDeviceStartInstTraceFailed() override;
    void OnDeviceReadInstTraceDone(U32 Requested, U32 Count, U32 Fewer, I32 Restarted, const U32 *paPCs) override;

public slots:
    void Clear() override;
    void Init();
    void Repaint() override;
    void SetFont(int FontID, QFont &Font) override;
    void SetPreference(int, int) override {}
    void ScrollTo(double x, double y);
    void ScrollBy(double dx, double dy);
    void ScrollToLeft() override;
    void ScrollToRight() override;
    void SetDivSizeX(U32 Value);
    U32 GetDivSizeX() const;
    void SelectInst(I64 Index);
    void SelectFrame(TL_FRAME_INFO *pFrame);
    void SetZoomCursorPos(double x);
    void AddData(U32 Cnt, const U32 *paPCs);

protected slots:
    bool OnPaint(QWidget *pWidget) override;
    void OnSizeChanged(int w, int h) override;
    void OnFocusChanged(bool HasFocus) override;
    void OnVisibilityChanged(bool Visible) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnEmptyWindowButtonClicked() override;
    void OnScrollBarActionTriggered(int Action);
    void OnScrollBarValueChanged();
    void OnSliderDivSizeValueChanged(int Value);
    void OnActionZoomInTriggered();
    void OnActionZoomOutTriggered();
    void OnActionGotoFuncStartTriggered();
    void OnActionGotoFuncEndTriggered();
    void OnActionGotoNextFuncTriggered();
    void OnActionGotoPrevFuncTriggered();
    void OnDoWorkTimerTimeout();
    void OnTooltipDelayTimeout();

public:
    // Input, public for the tests' synthetic events.
    void OnWindowClicked(QMouseEvent *pEvent);
    void OnMouseButtonReleased(QMouseEvent *pEvent);
    void OnMouseMoved(QMouseEvent *pEvent);
    void OnMouseWheelScrolled(QWheelEvent *pEvent);
    void OnKeyPressed(QKeyEvent *pEvent);
    // The window's scroll by pixels, beside the scroll by instructions.
    using CWindow::ScrollBy;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    void InitUi();
    void ResetViewState();
    void UpdateFontMetrics();
    void UpdateLayout(bool Recompute);
    void Relayout();
    void UpdateScrollBars();
    void ComputeDataExtent();
    void EnsureCursorVisible(double Margin, double Offset);
    void SelectFrameInColumn(const QPoint &CanvasPos);
    void RefreshSelection();
    void RequestTraceData();
    void StartFeeding();
    bool IsRepaintNeeded();
    void UpdateInfoLabel();
    void UpdateTooltipTimer(const QPoint &WindowPos);
    void ShowFrameTooltip(const QPoint &CanvasPos);
    void SetBacktraceHighlight(bool On);
    void StepCursorByDivision(double a);
    bool GotoNextFrameFrom(double x, int Level);
    bool GotoPrevFrameFrom(double x, int Level);
    void GotoFrameEdge(double x);
    void OnArrowKeyPressed(QKeyEvent *pEvent);
    void OnPageKeyPressed(QKeyEvent *pEvent);
    void OnHomeEndKeyPressed(QKeyEvent *pEvent);
    double SliderPos() const;
    I64 CursorDistance() const;
    I64 TraceIndexOfCursor() const;
    U32 FrameRow(int Level) const;
    QRectF GetFrameRect(const TL_FRAME_INFO &Frame) const;

    // Painting (TimelinePaint.cpp).
    void PaintContextBands(QPainter &p);
    void PaintAxis(QPainter &p);
    int PaintFrames(QPainter &p);
    void PaintFrame(QPainter &p, const TL_FRAME_INFO &Frame);
    void PaintFrameLabel(QPainter &p, const TL_FRAME_INFO &Frame);
    void PaintCursor(QPainter &p);
    void PaintLabelBox(QPainter &p, QPoint Pos, const QString &Text);

    // Ui.
    QWidget *m_canvas = nullptr;
    QScrollBar *m_hBar = nullptr;
    QScrollBar *m_vBar = nullptr;
    QToolBar *m_toolBar = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_infoLabel = nullptr;
    QAction *m_actZoomIn = nullptr;
    QAction *m_actZoomOut = nullptr;
    QAction *m_actGotoStart = nullptr;
    QAction *m_actGotoEnd = nullptr;
    QAction *m_actGotoNext = nullptr;
    QAction *m_actGotoPrev = nullptr;
    QTimer *m_doWorkTimer = nullptr;
    QTimer *m_tooltipTimer = nullptr;

    TIMELINE_VIEW m_view;
    QList<AXIS_LABEL> m_axisLabels;
    // Function names by the timeline's function index, filled as frames are named.
    mutable QHash<int, QString> m_funcNames;
    bool m_isResetPending = false;
    bool m_isContextMenuOpen = false;
    I32 m_lastReadCount = 0;
    int m_readsInFlight = 0;
    // The buffer's entry count when the build started, and how many of them
    // (from the newest back) the builder holds.
    U64 m_buildBase = 0;
    U64 m_numFed = 0;
    struct SIGNATURE {
        double Right = -1, Top = -1, Cursor = -1, Slider = -1;
        U64 NumInsts = U64(-1);
        TL_FRAME_INFO Selected {-2, -2, 0, 0};
        bool Backtrace = false;
    } m_painted;
};
