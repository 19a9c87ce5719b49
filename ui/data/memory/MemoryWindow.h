// CMemoryWindow: target memory as lines of hexadecimal items and text, read, followed, browsed and edited.
#pragma once

#include "ui/data/memory/CellText.h"
#include "ui/data/memory/MemoryContent.h"
#include "ui/data/memory/MemoryWindowForm.h"
#include "ui/framework/Window.h"

#include "foundation/MemBlock.h"

#include <QString>

class CEditOverlay;
class QAbstractSlider;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;

// Shows target memory from an address, a symbol, a register or an
// expression: it reads what is in view through the data provider (only the
// lines a scroll uncovers), marks the bytes that changed since the last read
// or the last resume, follows the target while it runs (periodic refresh)
// and on every halt and step, and lets the user browse with keys, mouse,
// wheel and scroll bar, select, copy in four formats, paste, type over items
// and text, and start fill, load and save. Its data side is CMemoryContent;
// this class owns the widgets, the timers and the device traffic. The main
// window creates four, each in its dock "Memory Content<n>".
// Thread: GUI. Owner: its dock (the parent).
class CMemoryWindow : public CWindow {
    Q_OBJECT
public:
    // Results of SaveMemory and WriteSegments.
    enum MEMWIN_RESULT : int {
        MEMWIN_OK = 0,
        MEMWIN_ERR_NOT_CONNECTED = -1,
        MEMWIN_ERR_BAD_RANGE = -2,     // empty, or past the end of the address space
        MEMWIN_ERR_NOT_QUEUED = -3,    // the device refused the job
    };
    // Preference ids only the memory window reads.
    enum : int { PREF_ALIGN_VIEW_START = 10000, PREF_GROUP_SIZE = 10001 };
    // How long a read may stay unanswered before the window stops waiting for it.
    static constexpr int READ_WATCHDOG_MS = 1000;
    // Typed edits are written together this long after the last key.
    static constexpr int EDIT_DELAY_MS = 500;

    // Number names the window (MemoryWindow<Number>) and the settings it
    // keeps; -1 takes the count of memory windows alive.
    explicit CMemoryWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags(), int Number = -1);
    ~CMemoryWindow() override;
    // Memory windows alive in the process.
    static int GetInstanceCount();

    // Shows the memory at Addr; with Explicit the cursor goes to the item there.
    void GoToAddress(U32 Addr, bool Explicit);
    // The memory at Addr with [Addr, Addr + Size) selected (a size of 0 selects nothing).
    void ShowRange(U32 Addr, U32 Size);
    // One multi-range write of the segments (the program download's);
    // MEMWIN_RESULT.
    int WriteSegments(const QMemBlocks &Segments, U32 ChunkSize, U32 Flags);
    // Reads [Addr, Addr + Size) and writes it to the file once every byte has
    // been read; a read that fails, or any byte that could not be read,
    // writes nothing and reports the error. MEMWIN_RESULT of the request.
    int SaveMemory(const QString &Path, U32 Addr, U32 Size);
    // One write job of the bytes at Addr, written inside the download bracket.
    int WriteMem(U32 Addr, U32 Size, const U8 *pData, U32 ChunkSize, int AccessWidth);
    // Parses an address box text (SymLoc::Parse): memory, register and
    // constant locations give an address; false for anything else.
    static bool ParseLocation(const QString &Text, U32 *pAddr, U32 *pSize);

    // State, for the commands and for tests.
    const CMemoryContent &Content() const { return m_content; }
    const CMemoryWindowForm &Form() const { return m_form; }
    CEditOverlay *Overlay() const { return m_overlay; }
    U32 GetAddress() const { return m_address; }
    U32 GetItemSize() const { return m_content.Layout.ItemSize; }
    U32 GetAccessWidth() const { return m_accessWidth; }
    bool IsReadPending() const { return m_readPending; }
    bool IsSavePending() const { return m_saveFlag; }
    int GetCharWidth() const { return m_charWidth; }
    int GetLineHeight() const { return m_lineHeight; }
    int GetMargin() const { return m_margin; }
    // The refresh interval in milliseconds; 0 off.
    int GetRefreshInterval() const;
    bool IsRefreshRunning() const;
    QStringList GetAddressHistory() const { return m_history; }
    // Selects the item size (1, 2 or 4; anything else gives 1).
    void SetItemSize(U32 Size);
    void SetAccessWidth(U32 Width);
    // Adds a text to the address box history (at most 10 entries, newest first).
    void AddToHistory(const QString &Text);

    // Framework interface.
    void Clear() override;
    void Repaint() override;
    void Update(U32 NewPC) override;
    void SetFont(int FontID, QFont &Font) override;
    void SetPreference(int VarID, int Value) override;
    QString GetName() override;
    QString GetDisplayName() override;
    bool IsEmpty() override;
    bool IsEscKeyOpActive() override;
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    // Device events.
    void OnDeviceConnectDone(int Mode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceResumeDone(int Mode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceRunToSymbolDone(U32 NewPC) override;
    void OnDeviceStepped(U32 NewPC) override;
    void OnDeviceReadMemDone(U32 Addr, U32 Size, const U8 *pData, const U8 *pStatus) override;
    void OnDeviceReadMemFailed(U32 Addr, U32 Size) override;
    void OnDeviceWriteMemDone(U32 Addr, U32 Size, const U8 *pData) override;
    void OnDeviceWriteMemFailed(U32 Addr, U32 Size, const U8 *pData) override;
    void OnDeviceWriteMemMultipleDone(U32 Count, const U32 *pRanges, const U8 *pData) override;
    void OnDeviceWriteMemMultipleFailed(U32 Count, const U32 *pRanges, const U8 *pData) override;
    void OnDeviceWriteLocDone(const ELF_SYM_LOC &Loc, U32 Size, const U8 *pData) override;
    void OnDeviceConfigParamChanged(int Param, int Value) override;
    void OnDeviceWriteAccess() override;

signals:
    // A save of SaveMemory ended: the file was written (Ok), or nothing was.
    void MemorySaved(QString Path, bool Ok);

public slots:
    // Keys, mouse and scrolling (MemoryWindowNavigation.cpp).
    void OnKeyEvent(QKeyEvent *pEvent);
    void OnKeyUpPressed(QKeyEvent *pEvent);
    void OnKeyDownPressed(QKeyEvent *pEvent);
    void OnKeyRightPressed(QKeyEvent *pEvent);
    void OnKeyLeftPressed(QKeyEvent *pEvent);
    void OnKeyPageUpPressed(QKeyEvent *pEvent);
    void OnKeyPageDownPressed(QKeyEvent *pEvent);
    void OnKeyPageUpReleased();
    void OnKeyPageDownReleased();
    void OnEscapeKeyPressed(QKeyEvent *pEvent);
    void OnMouseButtonPressed(QMouseEvent *pEvent);
    void OnMouseButtonReleased(QMouseEvent *pEvent);
    void OnMouseMoved(QMouseEvent *pEvent);
    void OnScrollbarActionTriggered(int Action);
    void OnSliderMoved(QAbstractSlider *pSlider);
    void OnScrollActionDelayTimeout();
    void OnAutoScrollSelectionTimerTimeout();
    void OnWheel(QWheelEvent *pEvent);
    // Typed input, edits and paste (MemoryWindowEditing.cpp).
    void OnKeyOtherPressed(QKeyEvent *pEvent);
    void OnKeyPastePressed();
    void OnItemEditingFinished();
    void OnEditUpdateTimerTimeout();
    void OnActionPasteTriggered();
    // Copies, dialogs and commands (MemoryWindowCommands.cpp).
    void OnActionCopyTriggered();
    void OnActionCopyHexTriggered();
    void OnActionCopyTextTriggered();
    void OnActionCopyBinaryTriggered();
    void OnActionCopyIntListTriggered();
    void OnActionFillTriggered();
    void OnActionLoadTriggered();
    void OnActionSaveTriggered();
    void OnActionViewAddressTriggered();
    void OnActionAutoRefreshTriggered();
    void OnActionShowToolbarTriggered();
    void OnAddrBoxEditingFinished();
    void OnRefreshRateChanged();
    void OnToolbarChevronClicked();
    // Display and reading (MemoryWindow.cpp).
    void OnActionViewFormatTriggered();
    void OnActionAccessWidthTriggered();
    void OnItemFormatChanged();
    void OnAutoUpdateTimerTimeout();
    void OnUpdateTimerTimeout();
    void OnReadWatchdogTimeout();

protected slots:
    bool OnPaint(QWidget *pWidget) override;
    void OnDragDrop(QDropEvent *pEvent) override;
    void OnSizeChanged(int w, int h) override;
    void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
    void OnActivationChanged(bool Active) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnVisibilityChanged(bool Visible) override;

protected:
    void ConnectSignals() override;
    void SetContentVisible(bool Visible) override;
    void UpdateActions() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // MemoryWindow.cpp
    void LoadSettings();
    void SaveSettings();
    void UpdateTitle();
    void RefillAddressBox();
    void ShowToolbar(bool Show);
    void UpdateToolbarHeight();
    // The editor's font and the cell size from a monospace font.
    void ApplyEditorFont(const QFont &Font);

    // Reads [Addr, Addr + Size) for the view.
    void RequestView(U32 Addr, U32 Size);
    void RequestWholeView();
    // Stops waiting for a read that will not come: the scroll it belonged to is dropped.
    void AbandonPendingRead();
    // Asks for the pending save's range (again, after the data provider dropped the request).
    void RequestSave();
    void FinishSave(const U8 *pData, const U8 *pStatus);
    void FailSave(const QString &Reason);
    void ClearChangeLevels();
    void ReevaluateAddressBox();
    void StopAutoUpdate();
    // Updates the viewport where lines were marked; everything when RepaintAll.
    void FlushRepaint();
    int VisibleLineCount() const;
    U32 ComputeBytesPerLine() const;
    // Recomputes the layout from the editor's size; true when it changed.
    bool UpdateGeometry();
    void CloseOverlay();
    bool IsConnected() const;
    bool HasBgMemAccess() const;
    // MemoryWindowPaint.cpp
    void PaintLine(class QPainter &Painter, int Line, char *Buffer, MEMORY_RUN *Runs, U32 SelLo, U32 SelHi,
                   bool HasSel);
    QRect CellRect(int Line, int Column, int Count) const;
    // MemoryWindowNavigation.cpp
    void SetCursor(U32 Addr, int Digit);
    void SetCursorToPoint(const QPoint &Pos);
    U32 AddrAtPoint(const QPoint &Pos, int *pColumn = nullptr) const;
    void MoveCursorUp();
    void MoveCursorDown();
    void MoveCursorRight();
    void MoveCursorLeft();
    void PageUp();
    void PageDown();
    void ScrollLines(int Count);
    void ExtendSelectionToPoint(const QPoint &Pos);
    void StartSelectionDrag();
    // MemoryWindowEditing.cpp
    void OpenEditOverlay(U32 Addr, int Digit, const QString &Text);
    void QueueEdit(U32 Addr, const QByteArray &Bytes);
    void Paste(const class QMimeData *pData);
    U32 WriteFlags() const;
    // MemoryWindowCommands.cpp
    QString AskAddress();
    QString AskRefreshInterval();
    void GoToText(const QString &Text);
    void CopyToClipboard(class QMimeData *pData, const char *FormatName);
    // The selected bytes for a binary or value copy; false (warned) when there are none or some were not read.
    bool GetBytesToCopy(QByteArray *pBytes) const;
    bool GetRange(U32 *pAddr, U32 *pSize) const;

    static int s_instanceCount;

    CMemoryWindowForm m_form;
    CEditOverlay *m_overlay = nullptr;
    CMemoryContent m_content;
    CCellText m_cells;
    QTimer *m_autoUpdateTimer = nullptr;
    QTimer *m_editUpdateTimer = nullptr;
    QTimer *m_updateTimer = nullptr;
    QTimer *m_scrollDelayTimer = nullptr;
    QTimer *m_autoScrollTimer = nullptr;
    QTimer *m_readWatchdog = nullptr;
    U32 m_address = 0;
    // Set by the address history of an earlier run and by every go-to; until
    // then a connection starts the view at the device's first mapped memory.
    bool m_addressChosen = false;
    U32 m_accessWidth = 0;
    bool m_alignViewStart = false;
    int m_lineHeight = 0;
    int m_charWidth = 0;
    int m_margin = 2;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_lastKey = 0;
    int m_lastSliderAction = 0;
    bool m_readPending = false;
    bool m_writePending = false;
    bool m_running = false;
    bool m_suppressChangeMarking = false;
    bool m_addrBoxReady = true;
    QString m_savePath;
    U32 m_saveAddr = 0;
    U32 m_saveSize = 0;
    bool m_saveFlag = false;
    QMemBlocks m_pendingEdits;
    QString m_lastInputText = QStringLiteral("0");
    I64 m_menuClosedAt = 0;
    U32 m_instanceNumber = 0;
    QStringList m_history;
    // Wheel angle not yet turned into lines (touchpads send small steps).
    int m_wheelRemainder = 0;
    // The area of the paint event being handled (invalid outside one).
    QRect m_paintRect;
};
