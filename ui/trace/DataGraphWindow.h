// CDataGraphWindow: the "Data Graph" tool window: expressions sampled at high speed while the target runs, in Setup, Graphs and Samples tabs.
#pragma once

#include "ui/trace/DataGraphHSSBuffer.h"
#include "ui/trace/DataGraphSampleSeries.h"

#include "ui/framework/ModelViewWindow.h"

#include <QMap>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTransform>

#include <functional>

class CDataGraphSamplesDataModel;
class CDataGraphSetupDataModel;
class CFilterHeaderView;
class CSortFilter;
class QComboBox;
class QFrame;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class QLabel;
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
    int GetActiveExpression() const { return activeExpression; }
    QMap<int, QStringList> GetSavedExpressions() const { return savedExpressions; }

    // --- Expressions and sampling ---
    void AddExpressions(const QStringList &texts);
    void Add(QString Text) override;
    void Remove(QString Text) override;
    void RestartSampling();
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
    // The 8 x 8 plus/minus box on curve i under the mouse; null when none.
    QRect GetIndicatorRect(int i);
    void BuildValueLabels();
    void LayoutValueLabels();
    // Expression indicators and value label boxes, on the plot's image.
    void PaintValueLabels(QPainter &painter);
    // The plot rectangle in canvas pixels; (0, 0, -1, -1) without a canvas.
    QRect GetPlotRect() const;
    bool IsCursorTracking() const;
    double GetCursorTime() const { return cursorTime; }
    void SetCursorTime(double t);
    // Replaces the plot geometry and maps data to pixels by it.
    void SetPlotState(const DATA_GRAPH_VIEW &state);
    const QTransform &GetDataToPixel() const { return dataToPixel; }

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
    double GetSelectedTime() const { return selectedTime; }
    void SetCursorRow(I64 row);
    void ScrollSamples(int d);
    void ScrollToSample(I64 index);
    void UpdateSampleScrollBar();
    // Centres the plot on time x (the value y does not move the view).
    void CentreOn(double x, double y);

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
    void OnActionZoomToolTriggered() {}
    void OnActionZoomInTriggered() {}
    void OnActionZoomOutTriggered() {}
    void OnActionShowToolbarTriggered() {}
    void OnActionScaleYUpTriggered() {}
    void OnActionScaleYDownTriggered() {}
    void OnActionConfigureTriggered();
    void OnActionDrawPointsTriggered();
    void OnActionExportTriggered() {}
    void OnActionGotoTimeTriggered() {}
    void OnReadTimerTimeout();
    void OnUpdateTimerTimeout();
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

protected:
    void ConnectSignals() override;
    void UpdateActions() override;
    void OnDragEnter(QDragEnterEvent *pEvent) override;
    void OnDragDrop(QDropEvent *pEvent) override;
    void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
    void OnContentChanged() override;
    void OnItemClicked(QModelIndex Index) override;
    void showEvent(QShowEvent *event) override;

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
    void SetDefaultDisplayFormats(int Count);
    // Rebuilds the ring when the model's ranges differ from its layout.
    void SyncLayout();
    void RestartSamplingNow();
    bool IsSamplingActive() const;
    void PaintPlot();
    void RepaintPlot();
    void ResetView();
    // Runs f with the setup table as the base's current view, then restores it.
    void WithSetupCurrent(const std::function<void()> &f);
    // Legend and sample list events; true when the event was used up.
    bool FilterLegendEvent(QEvent *pEvent);
    bool FilterSampleListEvent(QObject *pWatched, QEvent *pEvent);
    void PaintLegend();
    void OnLegendClicked(QMouseEvent *pEvent);
    void OnLegendMouseMoved(QMouseEvent *pEvent);
    void OnLegendMouseLeft();
    void OnLegendKeyPressed(QKeyEvent *pEvent);
    void SetZoomToolCursor();
    QColor GetLegendTitleColor();
    QRect PlaceValueLabel(int i, int &side);
    double GetLabelValue(const SAMPLE_SERIES &s) const;
    bool ShowsLabel(const SAMPLE_SERIES &s) const;
    void UpdateTransforms();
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
    int activeExpression = -1;
    int sampleCursorOffset = -1;
    double cursorTime = -SAMPLE_SERIES::kFloatMax;
    QRect selectionRect = QRect(0, 0, -1, -1);
    QString exportDir;
    QMap<int, QStringList> savedExpressions;
    DATA_GRAPH_VIEW plot;
    int charWidth = 5;
    int lineHeight = 5;
    int clearEventIndex = 0;
    bool drawPoints = false;
    QTransform dataToPixel;
    QTransform pixelToData;
    QFrame *frameScrollBar = nullptr;
    U8 isDraggingLegend = 0;
    U8 isDraggingHandle = 0;
    U8 isContextMenuOpen = 0;
    QPoint legendPressPos;
    QPoint legendStartPos;
    LEGEND_DOCK legendDock;
    QColor activeCaptionColor;   // taken once, on the first drag
};
