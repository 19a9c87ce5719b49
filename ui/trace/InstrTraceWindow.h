// CInstrTraceWindow: the tool window "Instruction Trace", the traced instructions grouped by function.
#pragma once

#include "ui/framework/Window.h"

#include <QList>
#include <QPixmap>

#include <functional>

class QScrollBar;
class QTimer;
class QWidget;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QPainter;

// A run of consecutive trace entries whose PCs lie in one function (by the
// innermost inlined subroutine); function 0 when they lie in none.
struct CFuncBlock {
    ELF_SYM_HANDLE hFunc = 0;
    bool IsExpanded = true;
    I32 FirstInstIdx = 0;   // trace index of the block's first PC
    I64 yOffset = 0;        // height of all blocks before it, in pixels
    QList<U32> PCs;
};

// One row: a block's header (InstIdx -1) or one of its PCs; (-1, -1) none.
struct CItem {
    int FuncIdx = -1;
    int InstIdx = -1;
    bool operator==(const CItem &o) const { return FuncIdx == o.FuncIdx && InstIdx == o.InstIdx; }
    bool operator!=(const CItem &o) const { return !(*this == o); }
};

// Where a selected trace entry is carried besides the call stack: the main
// window binds its source window, and the disassembly window and the
// timeline once they exist. Thread: GUI.
struct TRACE_SYNC_TARGETS {
    std::function<void(U32 PC)> SelectInSource;           // cursor on the entry's source line
    std::function<void(bool On)> ShowSelectionInSource;   // the source editor's backtrace highlight
    std::function<void(U32 PC)> ShowInDisassembly;
    std::function<void(I64 InstIdx)> SelectInTimeline;
    std::function<bool()> IsTimelineOpen;
};

// The instruction trace: every entry of the trace buffer, grouped into
// per-function blocks, painted as a bottom-up list (block 0 at the bottom,
// each block's header above its rows). A halt, step or reset starts a read
// of the probe's trace; the PCs go into the trace buffer and from there, at
// most 100,000 per 1 ms tick, into the blocks. A selected row moves the
// source, disassembly, timeline and call stack to its PC.
// Thread: GUI. Owner: its dock (one instance, _GetSingleton).
class CInstrTraceWindow : public CWindow {
    Q_OBJECT
public:
    static constexpr U32 CHUNK_PCS = 100000;
    static constexpr U32 TRACE_MARKER_FIRST = 0xFFFFFFF0u;

    static CInstrTraceWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The existing one; null when none exists.
    static CInstrTraceWindow *GetInstance();
    static void SetSyncTargets(const TRACE_SYNC_TARGETS &Targets);

    explicit CInstrTraceWindow(QWidget *pParent);
    ~CInstrTraceWindow() override;

    // What tests and the export read.
    const QList<CFuncBlock> &GetBlocks() const { return m_blocks; }
    U64 GetTotalInstCount() const { return m_totalInsts; }
    CItem GetCurrentItem() const { return m_current; }
    QWidget *GetCanvas() const { return m_canvas; }
    QScrollBar *GetVerticalScrollBar() const { return m_vBar; }
    bool IsBacktraceHighlight() const { return m_backtraceHighlight; }
    int GetHeaderRowHeight() const { return m_headerTextHeight + 3; }
    int GetInstRowHeight() const { return m_rowHeight; }
    // The row at a canvas point; (-1, -1) without blocks.
    CItem GetItemAt(const QPoint &Pos) const;
    // The canvas rectangle of an item's row.
    QRect GetItemRect(const CItem &Item) const;
    // The function name shown in a block's header.
    static QString GetFuncName(ELF_SYM_HANDLE hFunc);
    // The name in a block's header: its function's, else that of the ELF
    // symbol at its first PC, else "<unknown>".
    static QString GetBlockName(const CFuncBlock &Block);
    // The text of the tool tip at a canvas point (empty when none).
    QString GetToolTipTextAt(const QPoint &Pos) const;
    // The tool tip at a canvas point, as a mouse move there shows it.
    void ShowToolTipAt(const QPoint &Pos);

    // The empty-window answers of the trace views (trace, timeline, code
    // profile): Fallback where the trace settings have nothing to say.
    static QString GetTraceEmptyText(DEBUG_STATES State, const QString &Fallback);
    static QString GetTraceEmptyButtonText(DEBUG_STATES State);

    // CWindow
    QString GetStatusText() override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
    bool IsEmpty() override;
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    // Device events.
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStartInstTraceDone() override;
    void OnDeviceStartInstTraceFailed() override;
    void OnDeviceReadInstTraceDone(U32 Requested, U32 Count, U32 Fewer, I32 Restarted, const U32 *paPCs) override;

public slots:
    void Init();
    void Clear() override;
    void Reset();
    void ClearData();
    void ReadData();
    void ReadDataDelayed();
    void AddFirstDataChunk();
    void AddSimpleInstTraceData1(U32 Cnt, const U32 *paPCs);
    int AddSimpleInstTraceData2(U32 Cnt, const U32 *paPCs);
    void SelectInst(I64 InstIdx);
    void SelectItem(CItem Item);
    void UnselectAll();
    void SelectInstWithinSourceViewer(U32 PC);
    I64 GetBacktraceHighlightInst() const { return m_backtraceAddr; }

    // View (InstrTraceView.cpp).
    void Repaint() override;
    void RepaintDirect();
    void RepaintIfRequired();
    void SetFont(int FontID, QFont &Font) override;
    void ScrollTo(int x, int y);
    void ScrollBy(int dx, int dy) override;
    void ScrollToItem(CItem Item, int Margin = 0);
    void ScrollToItemAsync(CItem Item, int Margin = 0);
    void ScrollToAsync(int x, int y);
    void SelectNextItem();
    void SelectPrevItem();
    void SelectLastInstr(int FuncIdx);
    void SelectFirstInstr(int FuncIdx);
    void ExpandAll() override;
    void CollapseAll() override;
    void ExpandBlock(int Idx);
    void CollapseBlock(int Idx);

protected slots:
    bool OnPaint(QWidget *pWidget) override;
    void OnFocusChanged(bool HasFocus) override;
    void OnVisibilityChanged(bool Visible) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnEmptyWindowButtonClicked() override;
    void OnReadTimerTimeout();
    void OnWorkTimerTimeout();
    void OnRepaintTimerTimeout();
    void OnScrollBarActionTriggered(int Action);
    void OnScrollBarValueChanged();
    void OnActionSelectLastInstrTriggered();
    void OnActionSelectFirstInstrTriggered();
    void OnActionExportTriggered();
    void OnActionExportCSVTriggered();
    void OnActionCollapseAllTriggered() { CollapseAll(); }
    void OnActionExpandAllTriggered() { ExpandAll(); }
    void OnActionShowInstEncodingsTriggered();

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    void InitUi();
    void AddActions();
    bool CanTakeData();
    bool IsVisibleAndEnabled();
    void SyncSelection(I64 InstIdx, U32 PC);
    I64 GetInstAddr(I64 InstIdx) const;
    int FindBlockByInstIndex(I64 Value, bool ByInstIdx) const;
    void SetBacktraceHighlight(bool On);

    // View internals (InstrTraceView.cpp).
    int BlockHeight(const CFuncBlock &Block) const;
    void UpdateBlockOffsets(int First, int End, I64 Delta);
    void UpdateContentBounds();
    QRect InnerCanvasRect() const;
    int ToCanvasY(I64 ContentY) const;
    I64 ToContentY(int CanvasY) const;
    QRect BlockRect(int Idx) const;   // canvas coordinates
    bool IsNewestBlockVisible() const;
    // The vertical bar at its maximum: the newest rows at the top of the view.
    void FollowNewest();
    bool IsRepaintRequired();
    void UpdateScrollBars();
    int GetStickyHeaderBlock() const;
    QRect HeaderRect(int Idx) const;  // where the header is painted (pinned or not)
    QRect ExpandBoxRect(const QRect &Header) const;
    QColor GetItemColor(const CItem &Item) const;
    void SelectItemCentered(const CItem &Item);
    void PaintBlock(QPainter &p, int Idx);
    void PaintHeader(QPainter &p, int Idx);
    void PaintInsts(QPainter &p, int Idx);
    int PaintInst(QPainter &p, const QRect &Row, U32 PC, const CItem &Item);
    int BreakpointIconWidth(U32 PC) const;
    QString GetAnnotationText(U32 PC) const;
    void OnKeyPressed(QKeyEvent *pEvent);
    void OnHomeEndKeyPressed(QKeyEvent *pEvent);
    void OnArrowKeyPressed(QKeyEvent *pEvent);
    void OnPageKeyPressed(QKeyEvent *pEvent);
    void OnKeyOtherPressed(QKeyEvent *pEvent);
    void OnMouseButtonClicked(QMouseEvent *pEvent, bool DoubleClick);
    void OnMouseMoved(QMouseEvent *pEvent);
    bool OnFuncHeaderClicked(int FuncIdx, QMouseEvent *pEvent);
    bool OnFuncHeaderDoubleClicked(int FuncIdx, QMouseEvent *pEvent);
    void OnWheelEvent(QWheelEvent *pEvent);
    void ToggleBlock(int Idx);

    // Ui.
    QWidget *m_canvas = nullptr;
    QScrollBar *m_vBar = nullptr;
    QScrollBar *m_hBar = nullptr;
    QAction *m_actLastInstr = nullptr;
    QAction *m_actFirstInstr = nullptr;
    QAction *m_actExport = nullptr;
    QAction *m_actExportCSV = nullptr;
    QAction *m_actCollapseAll = nullptr;
    QAction *m_actExpandAll = nullptr;
    QAction *m_actShowEnc = nullptr;
    QTimer *m_readTimer = nullptr;
    QTimer *m_workTimer = nullptr;
    QTimer *m_repaintTimer = nullptr;

    // Data.
    QList<CFuncBlock> m_blocks;
    U64 m_totalInsts = 0;
    // Trace markers among the entries taken (counted in m_totalInsts, shown
    // as no row), and one seen since the last block was started.
    U64 m_markerCount = 0;
    bool m_gapPending = false;
    CItem m_current;
    I64 m_backtraceAddr = -1;
    bool m_backtraceHighlight = false;
    bool m_resetPending = false;
    // The view stays at the newest end as rows come in, until the reader
    // scrolls, clicks or presses a key.
    bool m_followNewest = false;
    bool m_syncSuppress = false;
    int m_lastMouseButton = 1;
    // Lookup cache of block forming: [lo, hi) is the range of m_lastFunc.
    U32 m_lookupLo = 0;
    U32 m_lookupHi = 0;
    ELF_SYM_HANDLE m_lookupFunc = 0;

    // View state.
    int m_headerTextHeight = 14;
    int m_rowHeight = 14;
    int m_charWidth = 7;
    QPixmap m_bpOn;
    QPixmap m_bpOff;
    int m_contentX2 = -1;
    I64 m_contentY2 = -1;
    int m_sticky = -1;
    QPoint m_pageAnchor;
    int m_lastArrowDir = 0;
    bool m_pendingItemScroll = false;
    CItem m_pendingItem;
    int m_pendingMargin = 0;
    bool m_pendingPointScroll = false;
    QPoint m_pendingPoint;
    struct PaintedState {
        int Blocks = -1;
        U64 Total = 0;
        int X2 = 0;
        I64 Y2 = 0;
        int V = 0;
        int H = 0;
        CItem Current;
        QRect Canvas;
        bool Highlight = false;
    } m_painted;
};
