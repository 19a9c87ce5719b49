// CDisassemblyWindow: the program's instructions around an address, with labels, source lines and the side bar.
#pragma once

#include "ui/framework/Window.h"

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QRgb>
#include <QSet>
#include <QString>
#include <array>
#include <deque>
#include <vector>

class CSideBar;
class QAction;
class QFrame;
class QImage;
class QKeyEvent;
class QPainter;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
class QWheelEvent;

// One row of the view: a label, a source line or an item (instruction or
// data unit). Colours below COLOR_COUNT are ids of the colour table,
// resolved at paint time; other values are ARGB.
struct DISASM_ROW {
    QString Text;        // empty for an item row: its text comes from the analysis cache
    U32 TextColor = 0;
    U32 BackColor = 0;
    U32 Addr = 0;
};

// The rows of an arrangement. Paging through a large program grows them to
// a hundred thousand and more: in a deque a page added at either end moves
// no row already there, where a vector's growth copied them all into fresh
// memory, a page that took several times the others.
using DISASM_ROWS = std::deque<DISASM_ROW>;

// A run of consecutive items with their rows, ordered by address. The rows
// of one address form a group: labels, then source lines, last the item.
struct DISASM_ARRANGEMENT {
    U32 StartAddr = 0;
    U32 Size = 0;   // bytes from StartAddr to the end of the last item
    DISASM_ROWS Rows;
};

// The one disassembly window of the process. It never decodes instructions
// itself: the core layer disassembles ranges into its analysis cache and the
// window keeps one contiguous arrangement of rows around the place shown,
// grows it at once when the page moves beyond it (by the 10 ms update timer,
// running only while a painted page lacks rows, when that was not enough), and
// paints only the rows its operations marked. Once a new place or a shown
// window has painted its page, idle time (a zero timer, a step per tick, then
// stopped) arranges the pages below it, builds the one above, and draws them
// and the font's characters off the screen, so that the first page moves find
// the rows, the decoder, the lookups and the glyph caches ready. It follows
// the PC on halts and steps, toggles breakpoints from its side bar and runs
// its actions through the command table. Thread: GUI. Owner: its dock
// (created once through _GetSingleton); tests may make their own.
class CDisassemblyWindow : public CWindow {
    Q_OBJECT
public:
    static constexpr int NO_SELECTION = -100;
    static constexpr int MAX_ITEMS = 10000;
    static constexpr int ROW_WIDTH = 1500;     // pixels painted per row
    static constexpr int ANNOTATED_INDENT = 12;   // item rows while labels or source lines show

    static CDisassemblyWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The singleton when it exists; never creates one.
    static CDisassemblyWindow *Existing();
    explicit CDisassemblyWindow(QWidget *pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CDisassemblyWindow() override;

    // --- Rows and arrangement ---
    void Arrange(U32 StartAddr, U32 EndAddr);
    DISASM_ARRANGEMENT BuildRows(U32 StartAddr, U32 EndAddr);
    std::vector<DISASM_ROW> BuildItemRows(U32 Addr);
    std::vector<DISASM_ROW> BuildAnnotationRows(U32 Addr);
    static QString GetSrcLocLineText(const CSrcLoc &Loc);
    static DISASM_ARRANGEMENT JoinArrangements(DISASM_ARRANGEMENT Upper, DISASM_ARRANGEMENT Lower);
    int FindRowOfAddr(U32 Addr) const;
    I64 GetRowAddr(int Row) const;
    I64 GetFirstRowAddr() const;
    I64 GetLastRowAddr() const;
    bool IsAnnotationRow(int Row) const;
    int FindAnnotationRowAbove(int Row) const;
    int GetGroupFirstRow(int Row) const;
    int GetGroupLastRow(int Row) const;
    int GetVisibleRowCount() const;
    void Rearrange();
    const DISASM_ARRANGEMENT &GetArrangement() const { return m_arrangement; }
    int GetRowCount() const { return int(m_arrangement.Rows.size()); }
    int GetTopRow() const { return m_topRow; }
    int GetSelectedRow() const { return m_selectedRow; }
    I64 GetPCAddr() const { return m_pcAddr; }
    int GetLineHeight() const { return m_lineHeight; }
    int GetCharWidth() const { return m_charWidth; }
    // Address whose row becomes the selection when the next full arrangement arrives (-1 none).
    I64 PendingSelection = -1;

    // --- Positioning ---
    void ScrollToAddr(I64 Addr);
    void ShowPC(U32 PC);
    void ShowAddr(U64 Addr, bool EmitSelection, bool Rearrange, bool AlignAddr);
    void EnsureRowVisible(int Row);
    void SelectRow(int Row, bool EmitSelection, bool EnsureVisible);
    bool IsRowBlockVisible(int Row) const;
    void ShowProgramEntryPoint();

    // --- Painting ---
    void ScheduleRepaintRow(int ViewRow);
    const QSet<int> &GetRepaintSet() const { return m_repaintSet; }
    int GetWidestText() const { return m_widestText; }
    // The text of the instruction a row shows, decoded again when the
    // analysis texts were dropped since the rows were arranged.
    static QString RowInstText(I64 Addr);
    // Draws one instruction line from Rect's left edge, moving it; the column count (see the painting rules).
    int PaintInstLine(QPainter *Painter, QRect *Rect, U32 Addr, bool ShowEncodings, bool AlignComments, int Alpha);
    void PaintSyntaxText(QPainter *Painter, const QString &Text, QRect *Rect, int Alpha);
    // One line of text from the rect's left edge, centred in its height, with
    // the pixels drawText(rect, AlignLeft | AlignVCenter | TextSingleLine) gives.
    void DrawRowText(QPainter *Painter, const QRect &Rect, const QString &Text);
    // The core layer's encoding text of the item; the first blank narrow with NarrowBlank.
    static QString GetEncodingText(U32 Addr, bool NarrowBlank);
    // Set by the instruction trace window while one of its entries is
    // selected: the selected row stays highlighted without the focus.
    static void SetTraceSelectionShown(bool Shown) { s_traceSelectionShown = Shown; }
    // The comment column for a text whose ";" falls on column c: the next tab stop.
    static int CommentColumn(int c);
    void UpdateVertScrollBar();
    void UpdateHorizScrollBar();

    // --- Commands and tooltips ---
    QString AskLocation(const QString &InitialText);
    static void StepInst();
    static void StepOverInst();
    bool ShowToolTipAt(QPoint Pos, int LeftOffset, int CharWidth, bool ShowEncodings, bool AlignComments,
                       const QString &Text);
    bool ShowInstToolTip(QPoint Pos, int LeftOffset, int CharWidth, bool ShowEncodings, bool AlignComments,
                         const QString &Text);
    bool ShowCommentToolTip(QPoint Pos, int CharWidth, bool ShowEncodings, const QString &Text);
    bool ShowSymbolToolTip(int PosX, const QString &Word, bool ShowEncodings, int Delay);
    // The word the tooltip would be about at a position of an instruction
    // line laid out as the painter does; empty over the mnemonic or nothing.
    QString GetToolTipWordAt(QPoint Pos, int LeftOffset, int CharWidth, bool ShowEncodings, bool AlignComments,
                             const QString &Text) const;
    // Answers register tooltips for the operand words (the register window installs it).
    static void SetRegisterToolTipHook(bool (*hook)(const QString &Name, int DelayMs));
    QString GetLastInputText() const { return m_lastInputText; }

    // --- Widgets ---
    QPlainTextEdit *GetTextArea() const { return m_textEdit; }
    CSideBar *GetSideBar() const { return m_sideBar; }
    QScrollBar *GetVScrollBar() const { return m_vBar; }
    QScrollBar *GetHScrollBar() const { return m_hBar; }

    // CWindow
    bool IsEmpty() override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void SetUserConfigStr(QString ConfigStr) override;
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    // Device events.
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceStartInstTraceDone() override;
    void OnDeviceStopInstTraceDone() override;
    void OnDeviceConfigParamChanged(int Param, int Value) override;
    void OnDeviceExecModeChanged(U32 Mode) override;
    void OnDeviceBPStateChanged() override;

signals:
    void ResetExecCounters();

public slots:
    void Clear() override;
    void Repaint() override;
    void Update(U32 NewPC) override;
    void SetFont(int FontID, QFont &Font) override;
    void SetColor(int ColorID, QColor &Color) override;
    void SetPreference(int VarID, int Value) override;
    void SetActive(bool Active) override;
    void ShowContextMenu(QPoint Pos) override;
    void UpdateSidebar();
    void ScheduleRepaintAll();

protected slots:
    bool OnPaint(QWidget *pWidget) override;
    void OnUpdateTimerTimeout();
    void OnContextMenuRequested(QPoint Pos) override;
    void OnSideBarContextMenuRequested(QPoint Pos);
    void OnSizeChanged(int w, int h) override;
    void OnDataFileOpened(QString FilePath) override;
    void OnMouseWheelScrolled(QWheelEvent *pEvent);
    void OnEnterKeyPressed(QKeyEvent *pEvent);
    void OnArrowKeyPressed(QKeyEvent *pEvent);
    void OnPageKeyPressed(QKeyEvent *pEvent);
    void OnHomeEndKeyPressed(QKeyEvent *pEvent);
    void OnVisibilityChanged(bool Visible) override;
    void OnDisassArangeDone(U32 StartAddr, U32 EndAddr);
    void OnDisassArangeFailed(U32 StartAddr, U32 EndAddr);
    void OnFocusChanged(bool HasFocus) override;
    void OnContentChanged() override;
    void OnActionViewAddressTriggered();
    void OnActionViewPCTriggered();
    void OnActionSetNextPCTriggered();
    void OnActionExportTriggered();
    void OnActionRunToCursorTriggered();
    void OnActionShowSourceTriggered();
    void OnActionShowLabelsTriggered();
    void OnActionShowInstEncodingsTriggered();
    void OnActionShowCodeProfileTriggered();
    void OnVertScrollbarActionTriggered(int Action);
    void OnHorizScrollbarActionTriggered(int Action);
    void OnSidebarClicked(int Row, int Button);
    void OnEditorClicked(QPoint Pos, int Button);
    void OnEditorDoubleClicked(QPoint Pos, int Button);
    void OnEditorMouseMoved(QPoint Pos, int Button);
    void OnKeyPressed(QKeyEvent *pEvent);
    void OnInstSelected(I64 Addr);
    void OnPluginLoaded(QString FilePath, int Type) override;
    void OnPluginUnloaded(QString FilePath, int Type) override;
    void OnPluginReconfigured(QString FilePath, int Type) override;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;

private:
    void InitUi();
    void RestoreSettings();
    void SaveSettings();
    QAction *Action(const char *ObjectName) const;
    bool AnnotationsShown() const;
    int BlockStart(int Row) const;
    bool IsInPage(int Row) const;
    // The selected row, the PC row standing in for "no selection" (the keys' rule).
    int SelectionOrPCRow();
    void AfterTopRowChange();
    // Arranges the rows the page needs and does not have yet (above the
    // first row or below the last), so that a moved page is painted whole
    // at once instead of at the next tick of the update timer.
    void ArrangeMissingRows();
    // The page shows rows the arrangement does not have yet.
    bool RowsMissing() const;
    // Disassembles the items of the range into the item buffer BuildRows reads; false when that failed.
    bool DisassembleItems(U32 StartAddr, U32 EndAddr);
    // The range a page move arranges for Missing rows below the last row or
    // above the first; false when there are no rows to go on from.
    bool RangeBelow(int Missing, U32 *StartAddr, U32 *EndAddr) const;
    bool RangeAbove(int Missing, U32 *StartAddr, U32 *EndAddr) const;
    // A row's text (an annotation or the instruction line) drawn into its rect.
    void PaintRowText(QPainter *Painter, const DISASM_ROW &Row, bool Annotation, bool Selected, QRect Rect,
                      bool ShowEncodings, int Indent, const QColor &SelectedText);

    // --- Warm-up (DisassemblyWarmUp.cpp) ---
    // Begins it again from its first step at the next paint of a whole page.
    void ArmWarmUp();
    void StopWarmUp();
    // After a paint of a whole page: runs the armed steps left in idle time.
    void StartWarmUp();
    void OnWarmTimerTimeout();
    // Page is counted from the one shown: 1 the next below.
    void WarmArrangePage(int Page);
    void WarmPaintPage(int Page);
    void WarmPageAbove();
    void PaintRowsOffscreen(const DISASM_ROWS &Rows, int First, int Last);
    void WarmGlyphs();
    // A row's worth of pixels drawn as the viewport's are, for drawing off the screen.
    QImage OffscreenRowImage() const;
    // Switches a preference through Edit.Preference; ByUser false applies a
    // restored state: not saved, not echoed.
    void RunPreferenceToggle(int VarID, const char *Name, bool On, bool ByUser = true);
    QString SelectedAddrText();
    void AddPageActions();
    int RowAtY(int y) const;
    QColor RowColor(U32 Value) const;
    // The fills a row gets under its text, in painting order: call site, PC,
    // selection (0: none). Keyed by row; rows without fills are absent.
    using RowFills = std::array<QRgb, 3>;
    QHash<int, RowFills> WantedFills();
    // Schedules the visible rows whose fills differ from what the screen
    // shows (a halt, a resume or a new call stack moves only those).
    void RepaintChangedFills();

    QPlainTextEdit *m_textEdit = nullptr;
    CSideBar *m_sideBar = nullptr;
    QScrollBar *m_vBar = nullptr;
    QScrollBar *m_hBar = nullptr;
    QFrame *m_hBarFrame = nullptr;
    QTimer *m_updateTimer = nullptr;
    QTimer *m_warmTimer = nullptr;
    int m_warmStep = 0;   // the next step of the warm-up; past the last: done

    DISASM_ARRANGEMENT m_arrangement;
    int m_topRow = 0;
    int m_selectedRow = NO_SELECTION;
    I64 m_pcAddr = -1;
    int m_arrangeMode = 0;   // 0 replace, -N prepend (N rows missing above), +M append
    int m_lineHeight = 0;
    int m_charWidth = 0;
    int m_widestText = 0;
    // The painter's font as DrawRowText last met it, and its glyphs (invalid:
    // the font draws through drawText only).
    QFont m_glyphFont;
    QRawFont m_glyphRaw;
    QSet<int> m_repaintSet;
    QHash<int, RowFills> m_paintedFills;   // the fills on the screen, by row
    QString m_lastInputText = QStringLiteral("0");
    static bool s_traceSelectionShown;
};

// Sets the pen to the colour unless it has it already (the code views' painters).
void SetPainterPenRgb(QPainter *Painter, U32 Rgb);
