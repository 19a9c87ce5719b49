// CLocalsWindow: the "Local Data" tool window: the local variables of the call frame selected in the call stack.
#pragma once

#include "ui/data/symbols/SymbolsWindow.h"

class CCallFrame;

// Shows the locals of one call frame, "this" last; in auto mode also the
// globals the frame's function names. The rows are rebuilt when the shown
// frame belongs to another function or another call of it, and only read
// again while it stays the same frame, so expansions and values survive
// stepping (a row whose local moved is made again); the view state of
// each function is kept, so stepping back out of a callee restores the
// caller's expansion. Thread: GUI. Owner: its dock frame (one instance).
class CLocalsWindow : public CSymbolsWindow {
    Q_OBJECT
public:
    static CLocalsWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The window; null until it is made.
    static CLocalsWindow *Existing();
    explicit CLocalsWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CLocalsWindow() override;

    void ShowCallFrame(int Index);
    void LoadFrameSymbols(int Index, bool WithGlobals);
    void UpdateTitle();
    ELF_SYM_HANDLE GetFrameFunc() const { return m_frameFunc; }
    int GetFrameIndex() const { return m_frameIndex; }
    bool IsAutoMode() const { return m_autoMode; }

    void OnDeviceResumeDone(int ResumeMode) override;

public slots:
    void Clear() override;
    QString GetEmptyWindowText(DEBUG_STATES State) override;
    void UpdateVisibleItems() override;

protected slots:
    void OnCallStackUnwinded() override;
    void OnCallFrameEvaluated(int CallFrameIdx) override;
    void OnContextMenuRequested(QPoint Pos) override;
    void OnActionAutoModeTriggered();

protected:
    void ConnectSignals() override;

private:
    // The view states of the functions shown, by the function's handle.
    int FuncStateKey(ELF_SYM_HANDLE Func) const;
    static U64 FrameCFA(const CCallFrame &Frame);
    // The rows of the frame's locals, each where the frame keeps it at its PC.
    QSymbolList FrameSymbols(int Index, bool WithGlobals);
    void RefreshLocations(int Index);
    // The rows made anew for the frame, the expansion and current item kept where they still apply.
    void ReloadFrame(int Index);

    int m_frameIndex = 0;
    ELF_SYM_HANDLE m_frameFunc = 0;
    U64 m_frameCFA = 0;   // tells this frame from another call of the same function
    bool m_autoMode = false;
    // True while the rows are rebuilt and their expansion restored: the
    // expansions the restore makes read values, they do not rebuild the rows
    // again (which would restore, expand and rebuild without end).
    bool m_rebuilding = false;
};
