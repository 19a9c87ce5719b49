// CTaskWindow: the RTOS plugin's task list, where choosing a task shows its saved registers and call stack.
#pragma once

#include "ui/mainwindow/PluginWindow.h"

// Plugin window 0. The plugin lists the tasks, the running one marked by an
// icon in its first cell; the first cell of a row is the task's identifier.
// Selecting a row shows that task's saved register context in the call
// stack and the windows that follow it, the running task's row showing the
// CPU's own; the chosen row takes the call-site colour, or the PC colour
// when it is the running task. Every resume, halt and step returns to the
// CPU's context. Thread: GUI. Owner: its dock, made by the main window.
class CTaskWindow : public CPluginWindow {
    Q_OBJECT
public:
    CTaskWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags = Qt::WindowFlags());

    // The data row the user chose; -1 for none.
    int GetActiveRow() const { return m_activeRow; }
    // The data row of the running task: the first whose first cell has an icon; -1 when none.
    int FindRunningTaskRow() const;
    // Base colour for every row, the chosen row in the call-site or PC colour.
    void UpdateRowColors();

    void OnDeviceResumeDone(int ResumeMode) override;
    void OnDeviceHaltDone(U32 NewPC, int HaltReason) override;
    void OnDeviceResetDone(U32 NewPC, int ResetMode) override;
    void OnDeviceStepped(U32 NewPC) override;

protected slots:
    void OnSelectionChanged(QModelIndex Current, QModelIndex Previous) override;

private:
    // Back to the CPU's context, no row chosen.
    void ResetContext();

    int m_activeRow = -1;
};
