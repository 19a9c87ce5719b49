// CBreakpointWindow: the "Breakpoints" tool window, its actions, the Set/Clear dialog and the bookkeeping it owns.
#pragma once

#include "ui/data/breakpoints/BreakpointBook.h"
#include "ui/data/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <QHash>
#include <QSet>

#include <functional>

class QAction;
class QTimer;

// The table of code breakpoints (an address breakpoint per row, a
// source-line breakpoint per row with a child row per derived address), the
// actions that set, clear, enable, disable and edit the breakpoint at the
// current location (the last address or line selected in any window), the
// Set/Clear dialog, the properties dialog, the type menu, and the reactions
// to device events and program loads. Every change runs a break command;
// the rows follow the device's list. It owns the bookkeeping, which the break
// commands and side bars reach through the accessor. One window per program.
// Thread: GUI. Owner: its dock frame (the main window creates it).
class CBreakpointWindow : public CModelViewWindow, public IBreakpointBookHost {
    Q_OBJECT
public:
    // The window; created on first use with the parent (later calls ignore it).
    static CBreakpointWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The window when it exists, else null (never creates it).
    static CBreakpointWindow *Existing();
    CBreakpointWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CBreakpointWindow() override;

    CBreakpointBook &Book() { return m_book; }
    CBreakpointsDataModel *GetBreakpointsModel() const { return m_model; }
    // The project-script runner of the extra actions (the main window sets it).
    static void SetScriptRunner(std::function<int(const QString &)> runner);

    // The current location as the commands take it: the line's numeric
    // file:line:column, or the address as "0x" and 8 digits; empty for none.
    QString GetCurrentLocationText() const;
    const BP_ITEM &GetCurrentItem() const { return m_current; }
    // An expression's address, else a hexadecimal number, symbol or source location's.
    static U32 ResolveBPLocation(const QString &Text, bool *pOk);
    // The last text of the Set/Clear dialog (persisted).
    QString GetLastDialogInput() const { return m_lastDialogInput; }

    QAction *actionBpClear = nullptr;
    QAction *actionBpDisable = nullptr;
    QAction *actionBpOpenDialog = nullptr;
    QAction *actionBpClearAll = nullptr;
    QAction *actionBpSet = nullptr;
    QAction *actionBpEnable = nullptr;
    QAction *actionBpEditDialog = nullptr;

    // Framework overrides.
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    bool IsEmpty() override { return false; }
    bool IsFlat() override;

    // IBreakpointBookHost.
    void BeginRowsReset() override;
    void EndRowsReset() override;
    void SaveViewState(int Key) override;
    void RestoreViewState(int Key) override;
    int ExecScriptFunction(const QString &Name) override;
    void ShowMessageBox(const QString &Title, const QString &Text) override;

    // Device events.
    void OnDeviceConnectDone(int ConnectMode) override;
    void OnDeviceDisconnectDone() override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceEvalBPCondition(U32 Addr) override;
    void OnDeviceBPStateChanged() override;

public slots:
    void Update(U32) override {}
    void Clear() override;
    void BackupState(int StateID) override;
    void OnActionBPOpenDialogTriggered();
    void OnActionBPEditDialogTriggered();

protected slots:
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;
    void OnItemDropDownMenuRequested(QModelIndex Index);
    void OnTypeMenuActionTriggered(QAction *pAction);
    void OnDragDrop(QDropEvent *pEvent) override;
    void OnInstrSelected(I64 Addr) override;
    void OnSrcLocSelected(CSrcLoc Loc, int Type = 0) override;
    void OnInputDialogValueChanged(QString Text);
    void OnContextMenuRequested(QPoint Pos) override;
    void OnHeaderContextMenuRequested(QPoint Pos) override;
    void OnActionAddTriggered() override;
    void OnActionBPEnableTriggered();
    void OnActionBPDisableTriggered();
    void OnActionBPSetTriggered();
    void OnActionBPClearTriggered();
    void OnActionBPClearAllTriggered();
    void OnUpdateTimerTimeout() override;
    void OnDataFileOpened(QString FilePath) override;
    void OnDataFileDownloaded(QString FilePath) override;

protected:
    void ConnectSignals() override;
    void UpdateActions() override;
    void SetupStandardAction(int ActionID, QAction *pAction) override;

private:
    // One saved view: scroll positions, expanded rows by address, current row.
    struct BP_VIEW_STATE {
        int ScrollX = 0;
        int ScrollY = 0;
        QSet<U32> Expanded;
        int Row = -1;
        int ChildRow = -1;
    };

    void InitUi();
    void AddActions();
    void UpdateActionTexts();
    // Runs the command on the current location: the hexadecimal form or the source form.
    void PerformOnCurrent(int HexAction, int SrcAction);
    // The sender is this window or the data breakpoints window.
    bool IsOwnSelection() const;
    void ApplyFocusSelection(bool OwnSelection);

    CBreakpointBook m_book;
    CBreakpointsDataModel *m_model = nullptr;
    BP_ITEM m_current;
    QString m_lastDialogInput;
    QHash<int, BP_VIEW_STATE> m_viewStates;
    QTimer *m_menuGuard = nullptr;     // running: the type menu closed less than 100 ms ago
    bool m_shortTexts = true;          // action texts without the word "Breakpoint"
    class CInputDialog *m_setClearDialog = nullptr;
};
