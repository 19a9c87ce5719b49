// CDataGraphWindow: the "Data Graph" tool window: expressions sampled at high speed while the target runs, in Setup, Graphs and Samples tabs.
#pragma once

#include "ui/trace/DataGraphHSSBuffer.h"
#include "ui/trace/DataGraphRangeIndex.h"
#include "ui/trace/DataGraphSampleSeries.h"

#include "ui/framework/ModelViewWindow.h"

#include <QMap>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTransform>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <utility>

class CDataGraphSamplesDataModel;
class CDataGraphSetupDataModel;
class CFilterHeaderView;
class CSortFilter;
class QComboBox;
class QFrame;
class QImage;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class QLabel;
class QMenu;
class QScrollBar;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QWidgetAction;

// The plot geometry of the Graphs tab; the buffer times are kept current by the sampling.
struct DATA_GRAPH_VIEW {
    double scrollX = 0;
    double scrollY = 0;
    double visXMin = 0, visXMax = 0;
    double visYMin = 0, visYMax = 0;
    double dataXMin = 0, dataXMax = 0;
    double axisYMin = 0;
    double dataYMin = 0, dataYMax = 0;
    double usPerPixel = 0;
    double unitsPerPixel = 0;
    U64 yStep = 0;
    int xLabelSkip = 0;
    QList<I64> xGrid;
    QList<I64> yGrid;
    int yLabelChars = 2;
    U64 bufferStartTime = 0;
    U64 bufferEndTime = 0;
};

// The data graph: the user picks expressions (Window.Add "Data Graph", drag
// and drop, the Add Symbol action); the probe samples the memory they read at
// the rate of VAR_HSS_SPEED without halting the target; the records go into
// the sample ring and from there, on a 1 ms timer, into one SAMPLE_SERIES per
// expression. Sampling (re)starts after every change of the expressions or
// the rate, deferred to the next resume while the target is halted.
// Thread: GUI. Owner: its dock frame (the single instance lives until exit).
class CDataGraphWindow : public CModelViewWindow {
    Q_OBJECT
public:
    static const QString kName;   // "Data Graph": window and object name, Window.Add's window argument

    explicit CDataGraphWindow(QWidget *pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CDataGraphWindow() override;

    // The one instance, made on first use with pParent as its parent.
    static CDataGraphWindow *_GetSingleton(QWidget *pParent = nullptr);
    static CDataGraphWindow *GetInstance();

    CDataGraphSetupDataModel *GetSetupModel() const { return setupModel; }
    CDataGraphSamplesDataModel *GetSamplesModel() const { return samplesModel; }
    CHSSBuffer &GetHSSBuffer() { return hssBuffer; }
    const DATA_GRAPH_VIEW &GetPlotState() const { return plot; }
    // The times of the oldest and newest record the ring holds (kept by the sampling).
    void SetBufferTimes(U64 Start, U64 End)
    {
        plot.bufferStartTime = Start;
        plot.bufferEndTime = End;
    }
    QTabWidget *GetTabWidget() const { return tabWidget; }
    QStackedWidget *GetStackedWidget() const { return stackedWidget; }
    QComboBox *GetSampleRateCombo() const { return comboBoxSampleRate; }
    QComboBox *GetTimeScaleCombo() const { return comboBoxTimeScale; }
    QComboBox *GetClearEventCombo() const { return comboBoxClearEvent; }
    QToolBar *GetToolBar() const { return toolBar; }
    QWidget *GetCanvas() const { return canvas; }
    QFrame *GetToolBarFrame() const { return frameToolBar; }
    bool IsComboFrameInToolBar() const;
    CTreeView *GetSetupView() const { return setupView; }
    CTreeView *GetSamplesView() const { return samplesView; }
    QAction *GetAction(const QString &objectName) const;
    int GetClearEventIndex() const { return clearEventIndex; }
    bool IsStartPending() const { return startPending != 0; }
    // The PC of the last reset and halt or run-to-symbol stop, where a halt
    // clears the samples (by the clear event); the window keeps it from the
    // device events it hears, and one built after them is given it.
    void SetResetPc(U64 Pc) { resetPc = Pc; }
    int GetActiveExpression() const { return activeExpression; }
    QMap<int, QStringList> GetSavedExpressions() const { return savedExpressions; }

    // --- Expressions and sampling ---
    void AddExpressions(const QStringList &texts);
    void Add(QString Text) override;
    void Remove(QString Text) override;
    void RestartSampling();
    bool IsTryingExpressions() const { return !startTrials.isEmpty(); }
    void ResetData();
    // The series of expression i; a placeholder with isValid 0 outside the list.
    SAMPLE_SERIES &GetSeries(int i);
    QColor GetDefaultColor(int i) const;
    QColor GetColor(int i);
    U64 GetLastRecordTime();
    double GetSampleTime(U64 i);
    I64 GetSampleIndexAt(double t);

    // --- Export files ---
    QString GetExportDir() const;
    static QString GetDefaultExportFileName();
    QString GetDefaultExportPath() const;
    // Writes every held record as CSV: a header line, then per record its
    // time and each expression's value as the setup table formats it, without
    // grouping. False, with the reason in the console, when the file cannot be
    // written or the records were cleared while they were written; an
    // existing file is then left as it was.
    bool ExportCSV(const QString &path);
    // The export's file question (caption, start path, filter; empty answer:
    // cancelled); tests replace it, an empty function restores the file dialog.
    typedef std::function<QString(QWidget *, const QString &, const QString &, const QString &)> SAVE_FILE_CHOOSER;
    static void SetSaveFileChooser(SAVE_FILE_CHOOSER chooser);

    // --- Goto time ---
    // A typed time: a bare number in seconds, else a number with "us", "ms"
    // or "s" ("," as decimal point; no unit: microseconds). False with the
    // reason for a text that is no time or a negative one.
    static bool ParseGotoTime(const QString &text, double *us, QString *error);
    // Centres the plot on t and marks the record at t in the sample list.
    void GotoTime(double t);

    // --- Context menus ---
    // The entries of the Setup, Graphs (plot and legend) and Samples menus.
    void FillSetupMenu(CPopupMenu *pMenu);
    void FillPlotMenu(CPopupMenu *pMenu);
    void FillLegendMenu(CPopupMenu *pMenu);
    void FillSamplesMenu(CPopupMenu *pMenu);
    // A submenu with one checkable entry per entry of the tool-bar combo box.
    void AddSamplingFreqMenu(QMenu *pMenu);
    void AddTimeScaleMenu(QMenu *pMenu);
    void AddClearEventMenu(QMenu *pMenu);
    bool IsContextMenuOpen() const { return isContextMenuOpen != 0; }
    QFrame *GetLegendFrame() const { return frameLegend; }


    // --- CWindow / CModelViewWindow ---
    QString GetName() override { return kName; }
    QString GetClearAllPostfix() override { return QStringLiteral("Data Graphs"); }
    QString GetEmptyWindowText(DEBUG_STATES) override { return QStringLiteral("Not supported"); }
    bool IsFlat() override { return true; }
    bool IsEmpty() override;
    QString GetStatusText() override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    // Fits the toolbar to the new width and refreshes the page shown.
    void OnSizeChanged(int w, int h) override;

    // Device events.
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceAboutToDisconnect() override;
    void OnDeviceAboutToResume() override;
    void OnDeviceResumeDone(int ResumeMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceRunToSymbolDone(U32 NewPC) override;
    void OnDeviceStartHSSDone(U32 Count, const U32 *pRanges, int IntervalUs, int Flags) override;
    void OnDeviceStartHSSFailed(U32 Count, const U32 *pRanges, int IntervalUs, int Flags) override;
    void OnDeviceReadHSSDone(U32 BufferSize, U32 BytesRead, const U8 *pData) override;

    // --- Plot (Graphs tab) ---
    // Microseconds per division of the time-scale entry chosen; 0 for "Auto Div".
    U64 GetTimeScale() const;
    static U64 GetTimeScaleOfEntry(int Index);
    // The smallest entry not below the value; 0 gives "Auto Div".
    static int GetTimeScaleEntryFor(U64 UsPerDiv);
    // The Y axis for values lo..hi on a plot H pixels high: the step of one
    // division and the bottom of the axis, a multiple of the step.
    static std::pair<U64, double> GetYAxis(double Lo, double Hi, int Height);
    // The scroll range in pixels: data span less the visible span.
    static I64 GetScrollMaximum(const DATA_GRAPH_VIEW &View);
    // Canvas pixels of the plot area; (0, 0, -1, -1) without a canvas.
    QRect GetPlotRect() const;
    void UpdateScale();
    void UpdateView();
    // Whether anything visible changed since the last call; remembers what it compared.
    bool NeedsRepaint();
    bool IsCursorTracking() const;
    QString GetTimeLabel(double T) const;
    // The sample cursor's handle at the top of the canvas; null without a scale.
    QRect GetSampleCursorHandleRect() const;
    void SetCursorTime(double T);
    double GetCursorTime() const { return cursorTime; }
    double GetSelectedTime() const { return selectedTime; }
    void SetSelectedTime(double T) { selectedTime = T; }
    const QTransform &GetDataToPixel() const { return dataToPixel; }
    const QTransform &GetPixelToData() const { return pixelToData; }
    QScrollBar *GetPlotScrollBar() const { return horizontalScrollBar; }
    bool IsDrawingPoints() const { return drawPoints; }
    // Paints the plot into the image (the canvas' size); the canvas paint copies it.
    void RenderPlot(QImage &Image);

    // --- Navigation ---
    void StepTimeScale(int N);
    void SelectTimeScale(U64 UsPerDiv);
    void ZoomIntoRegion();
    void ZoomOut();
    void ResetView();
    void CentreOn(double X, double Y);
    void UpdateScrollBars();
    const QList<QRectF> &GetZoomHistory() const { return zoomHistory; }
    QRect GetSelectionRect() const { return selectionRect; }
    void SetSelectionRect(const QRect &Rect) { selectionRect = Rect; }
    void SetZoomToolCursor();

    // --- Value labels and curve indicators (legend side) ---
    void BuildValueLabels();
    void LayoutValueLabels();
    void PaintValueLabels(QPainter &Painter);
    QRect GetIndicatorRect(int I);

    // The process-wide clock of the update cycle in milliseconds; tests replace it.
    static void SetClock(std::function<qint64()> clock);

    // --- Legend, expression indicators and value labels ---
    // The edges of the canvas the legend sticks to.
    struct LEGEND_DOCK {
        U8 top = 1;
        U8 bottom = 0;
        U8 left = 0;
        U8 right = 1;
    };
    // Legend geometry in legend pixels for line height L and legend width w.
    static int GetLegendTitleHeight(int L) { return int(1.2 * L); }
    static QRect GetLegendRowRect(int i, int w, int L);
    static QRect GetLegendCheckBoxRect(int i, int w, int L);
    static QRect GetLegendSwatchRect(int i, int w, int L);
    static QRect GetLegendTextRect(int i, int w, int L);
    // Moves the boxes vertically only: inside [top, bottom] and at least gap apart where the room allows.
    static void StackBoxes(const QList<QRect *> &boxes, int top, int bottom, int gap);
    QFrame *GetLegend() const { return frameLegend; }
    LEGEND_DOCK GetLegendDock() const { return legendDock; }
    bool IsDraggingLegend() const { return isDraggingLegend != 0; }
    void MoveLegend(QPoint p);
    void DockLegend();
    void ResizeLegend();
    // Replaces the plot geometry and maps data to pixels by it.
    void SetPlotState(const DATA_GRAPH_VIEW &state);

    // --- Sample list ---
    int GetRowsPerPage() const;
    int GetCursorRow() const;
    double GetSampleValue(int expr, I64 row);
    // The text of a cell of the list: index, time, then one value per expression.
    QString GetSampleText(I64 row, int column);
    // A cell of visible row r in viewport pixels; column -1 spans the whole row.
    QRect GetCellRect(int r, int column) const;
    QScrollBar *GetSampleScrollBar() const;
    QFrame *GetSampleScrollFrame() const { return frameScrollBar; }
    void SetCursorRow(I64 row);
    void ScrollSamples(int d);
    void ScrollToSample(I64 index);
    void UpdateSampleScrollBar();

public slots:
    void Clear() override;
    void Update(U32 NewPC) override;
    void SetFont(int FontID, QFont &Font) override;
    void SetPreference(int VarID, int Value) override;
    void BackupState(int StateID) override;
    // The expressions of the last backup come back (a program file opened again), then the view state.
    void RestoreState(int StateID, U32 DoNotRestoreFlags = 0) override;
    void ClearCurrentItem() override;

    void OnActionAddTriggered() override;
    int OnActionRemoveTriggered();
    void OnActionResetTriggered();
    void OnActionShowAllTriggered();
    void OnActionHideAllTriggered();
    void OnActionShowGraphTriggered();
    void OnActionSetColorTriggered();
    void OnActionResetColorsTriggered();
    void OnActionResetViewTriggered();
    void OnActionResetYScaleTriggered();
    void OnActionZoomToolTriggered();
    void OnActionZoomInTriggered();
    void OnActionZoomOutTriggered();
    void OnActionShowToolbarTriggered() {}
    void OnActionScaleYUpTriggered() {}
    void OnActionScaleYDownTriggered() {}
    void OnActionConfigureTriggered();
    void OnActionDrawPointsTriggered();
    void OnActionExportTriggered();
    void OnActionGotoTimeTriggered();
    void OnContextMenuSetupRequested(QPoint Pos);
    void OnContextMenuPlotRequested(QPoint Pos);
    void OnContextMenuLegendRequested(QPoint Pos);
    void OnContextMenuSamplesRequested(QPoint Pos);
    // Each selects the combo box entry with the action's text, whose own change handling then applies.
    void OnSamplingFreqMenuActionTriggered(QAction *pAction);
    void OnTimeScaleMenuActionTriggered(QAction *pAction);
    void OnClearEventMenuActionTriggered(QAction *pAction);
    void OnReadTimerTimeout();
    void OnUpdateTimerTimeout() override;
    void OnComboBoxSamplingRateValueChanged(int Index);
    void OnComboBoxClearEventIndexChanged(int Index) { clearEventIndex = Index; }
    void OnComboBoxTimeScaleIdxChanged(int Index);
    void OnTabIndexChanged(int Index);
    void OnLegendCheckboxClicked(int i);
    void OnLegendItemClicked(int i);
    void OnLegendIconClicked(int i);
    void OnExpIndicatorClicked(int i);
    void OnValueListItemClicked(int r);
    void OnValueListItemSelected(I64 row);
    void OnScrollBarValueListValueChanged(int);
    void OnScrollBarValueChanged(int Value);
    void OnScrollBarActionTriggered(int) {}

protected:
    // The table's scroll-bar slot, beside the one of the graph's own bar.
    using CModelViewWindow::OnScrollBarValueChanged;
    void ConnectSignals() override;
    void UpdateActions() override;
    void OnDragEnter(QDragEnterEvent *pEvent) override;
    void OnDragDrop(QDropEvent *pEvent) override;
    void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
    void OnContentChanged() override;
    void OnItemClicked(QModelIndex Index) override;
    void showEvent(QShowEvent *event) override;
    // Routes by the page shown: Setup, Samples, or on Graphs the legend or the plot.
    void OnContextMenuRequested(QPoint Pos) override;
    // What SetFont and SetPreference put off in a batch of settings.
    void OnSettingsApplied() override;

private:
    void BuildForm();
    // The actions of the command table (Linked), or the few it has no record of.
    void CreateActions(bool Linked);
    void BuildToolBar();
    void FillSampleRates();
    // Makes the setup (0) or samples (2) table the base's current view.
    void SelectModelView(int Page);
    void RefreshTab(int Index);
    void FitToolBar();
    void SetTabBarHeight();
    // The filter bars' fonts and the tables' refresh that SetFont asked for.
    void ApplyPendingFonts();
    void SetDefaultDisplayFormats(int Count);
    // Rebuilds the ring when the model's ranges differ from its layout.
    void SyncLayout();
    void RestartSamplingNow();
    // After a refused start: each sampled expression's ranges are offered
    // alone; the refused ones are marked and the others start together.
    void StartTrials();
    void OnTrialAnswered(bool Accepted);
    void MarkRefused(int Row);
    bool IsSamplingActive() const;
    void PaintPlot();
    // Updates the canvas at once (a change the repaint test cannot see).
    void RepaintPlot();
    // Updates the canvas only when something visible changed, else the scroll bars.
    void RefreshPlot();
    void UpdateTransforms();
    void UpdateCursorTime();
    void KeepSampleCursorInView();
    void PaintCurves(QPainter &Painter);
    void PaintSampleNumber(QPainter &Painter);
    void PaintMouseTime(QPainter &Painter);
    // Canvas mouse and wheel events; true when consumed.
    bool FilterPlotEvent(QEvent *pEvent);
    void OnPlotClicked(QMouseEvent *pEvent);
    void OnPlotMouseMoved(QMouseEvent *pEvent);
    void OnPlotButtonReleased(QMouseEvent *pEvent);
    void OnPlotMouseLeft();
    void OnPlotMouseWheelScrolled(QWheelEvent *pEvent);
    void OnSampleCursorHandleClicked() { isDraggingHandle = 1; }
    bool IsZoomToolChecked() const;
    void UncheckZoomTool();
    // Runs f with the setup table as the base's current view, then restores it.
    void WithSetupCurrent(const std::function<void()> &f);
    // Runs a filled context menu at the mouse; an empty one is not shown.
    void RunContextMenu(QMenu *pMenu);
    // A submenu mirroring box; its entries call onTriggered.
    void AddComboMenu(QMenu *pMenu, const QString &title, QComboBox *box,
                      void (CDataGraphWindow::*onTriggered)(QAction *));
    // Legend and sample list events; true when the event was used up.
    bool FilterLegendEvent(QEvent *pEvent);
    bool FilterSampleListEvent(QObject *pWatched, QEvent *pEvent);
    void PaintLegend();
    void OnLegendClicked(QMouseEvent *pEvent);
    void OnLegendMouseMoved(QMouseEvent *pEvent);
    void OnLegendMouseLeft();
    void OnLegendKeyPressed(QKeyEvent *pEvent);
    QColor GetLegendTitleColor();
    QRect PlaceValueLabel(int i, int &side);
    double GetLabelValue(const SAMPLE_SERIES &s) const;
    bool ShowsLabel(const SAMPLE_SERIES &s) const;
    void PaintSampleList();
    bool OnValueListKeyPressed(QKeyEvent *pEvent);
    void OnValueListWheelScrolled(QObject *pWatched, QWheelEvent *pEvent);

    // Widgets of the form.
    QWidget *frameTabBar = nullptr;
    QTabWidget *tabWidget = nullptr;
    QFrame *frameToolBar = nullptr;
    QFrame *frameComboBoxes = nullptr;
    QLabel *labelFreq = nullptr;
    QComboBox *comboBoxSampleRate = nullptr;
    QComboBox *comboBoxTimeScale = nullptr;
    QComboBox *comboBoxClearEvent = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *pageSetup = nullptr;
    QWidget *pageGraphs = nullptr;
    QWidget *pageSamples = nullptr;
    QFrame *frameCanvas = nullptr;
    QWidget *canvas = nullptr;
    QFrame *frameLegend = nullptr;
    QScrollBar *verticalScrollBar = nullptr;
    QScrollBar *horizontalScrollBar = nullptr;
    QScrollBar *verticalScrollBarSamples = nullptr;
    QMap<QString, QAction *> actions;

    QToolBar *toolBar = nullptr;
    QWidgetAction *comboFrameAction = nullptr;
    CDataGraphSetupDataModel *setupModel = nullptr;
    CDataGraphSamplesDataModel *samplesModel = nullptr;
    CTreeView *samplesView = nullptr;
    CTreeView *setupView = nullptr;
    CFilterHeaderView *samplesFilterHeader = nullptr;
    CFilterHeaderView *setupFilterHeader = nullptr;
    CSortFilter *samplesSortFilter = nullptr;
    CSortFilter *setupSortFilter = nullptr;
    QTimer *updateTimer = nullptr;
    QTimer *readTimer = nullptr;
    CHSSBuffer hssBuffer;
    U64 resetPc = ~U64(0);   // matches no PC until a reset or run-to-symbol stop reports one
    double selectedTime = 0;
    U8 skipScrollBarUpdate = 0;
    U8 startPending = 0;
    // A start the probe refused is tried again one expression at a time, to
    // tell the expressions it refuses from those it samples: the texts
    // whose trial start still has to answer, oldest first.
    QStringList startTrials;
    // The last trials refused none, yet all together were refused (too much
    // at once): no further trials until the expressions change.
    bool trialsFoundNone = false;
    int trialRefusals = 0;   // of the trials under way
    int activeExpression = -1;
    int sampleCursorOffset = -1;
    double cursorTime = -SAMPLE_SERIES::kFloatMax;
    QRect selectionRect;   // null: no region drawn
    QString exportDir;
    QMap<int, QStringList> savedExpressions;
    DATA_GRAPH_VIEW plot;
    int charWidth = 5;
    int lineHeight = 5;
    bool filterFontsDue = false;    // the filter bars' font (ApplyPendingFonts)
    bool tablesRefreshDue = false;  // repaint, tab height and column widths (ApplyPendingFonts)
    bool tabRefreshDue = false;     // the shown tab's refresh that SetPreference put off
    int clearEventIndex = 0;
    bool drawPoints = false;

    // Plot and navigation state.
    U64 savedTimeScale = 0;
    U64 zoomTimeScale = 0;
    QPointF panCentre;
    QPointF savedCentre;
    QList<QRectF> zoomHistory;   // data units, bottom-left origin, most recent last
    QTransform dataToPixel;
    QTransform pixelToData;
    QPoint plotPressPos;          // global position of the last press on the canvas
    U8 isDraggingHandle = 0;
    U8 isDraggingLegend = 0;
    U8 isContextMenuOpen = 0;
    QList<CDataGraphRangeIndex> rangeIndex;   // per expression; emptied with the data
    // What the repaint test saw last.
    struct RepaintMemory {
        I64 sampleIndex = 0;
        double dataXMin = 0, dataXMax = 0;
        double cursorTime = 0;
        QPoint mousePos;
        DATA_GRAPH_VIEW view;
    } repaintMemory;
    QFrame *frameScrollBar = nullptr;
    QPoint legendPressPos;
    QPoint legendStartPos;
    LEGEND_DOCK legendDock;
    QColor activeCaptionColor;   // taken once, on the first drag
};
