// CCallStackWindow: the "Call Stack" tool window, which lists the unwound frames and picks the frame others follow.
#pragma once

#include "ui/data/browsers/CallStackDataModel.h"
#include "ui/framework/ModelViewWindow.h"

// Shows the frames of the program's call stack (CCallStack), innermost
// first, and tells the other windows which frame, line and instruction the
// user picked; the frame the register and local windows show is the stack's
// selected frame. It owns no unwinder: while it is closed, disabled or not
// built the stack's unwinds stop after the first frame (CCallStackKeeper's
// gate asks WantsAllFrames), so only an open window costs the reads of every
// frame. Thread: GUI. Owner: its dock frame (the main window creates the one
// instance when it is first shown).
class CCallStackWindow : public CModelViewWindow {
    Q_OBJECT
public:
    // The window; created on first use with the parent (later calls ignore it).
    static CCallStackWindow *_GetSingleton(QWidget *pParent = nullptr);
    // The window; null until it is made.
    static CCallStackWindow *Existing();
    explicit CCallStackWindow(QWidget *pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
    ~CCallStackWindow() override;

    CCallStackDataModel *GetCallStackModel() const { return m_model; }
    // Makes the frame the stack's selected one and the view's current row.
    void SelectFrame(int Index);
    // After an unwind: repaints a stack of the same shape, resets the model otherwise.
    void RefreshFrames();
    // Whether the unwind may read further frames: the window is enabled and open.
    bool WantsAllFrames();

    // Framework overrides.
    bool IsEmpty() override;
    bool IsVisible() override;
    bool IsFlat() override { return true; }

    // Device events.
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceResumeDone(int ResumeMode) override;
    void OnDeviceWriteAccess() override;

signals:
    void CallStackChanged();

public slots:
    void Clear() override;
    void Update(U32 NewPC) override;
    void SetColor(int ColorID, QColor &Color) override;

protected slots:
    void OnContextMenuRequested(QPoint Pos) override;
    void OnCallFrameEvaluated(int StackIdx) override;
    void OnCallStackUnwinded() override;
    void OnItemClicked(QModelIndex Index) override;
    void OnItemDoubleClicked(QModelIndex Index) override;

private:
    void InitUi();
    // The model empties a hidden window's rows and refills them when it shows:
    // the frame the user chose becomes the current row again, as it was.
    void RestoreSelectedRow();

    CCallStackDataModel *m_model = nullptr;
    bool m_restoringRow = false;
};
