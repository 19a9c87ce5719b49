// CTaskWindow: the RTOS plugin's task list, where choosing a task shows its saved registers and call stack.
#include "ui/mainwindow/TaskWindow.h"

#include "ui/framework/Colors.h"

#include "core/TaskContext.h"
#include "device/DeviceTypes.h"

#include <QColor>

CTaskWindow::CTaskWindow(QWidget *pParent, const QString &Name, Qt::WindowFlags Flags)
    : CPluginWindow(pParent, Name, Flags)
{
}

int CTaskWindow::FindRunningTaskRow() const
{
    const CPluginTable &table = m_model->Table();
    for (int row = 0; row < table.GetRowCount(); ++row) {
        const CPluginTable::CELL *cell = table.Cell(row, 0);
        if (cell && !cell->icon.isEmpty())
            return row;
    }
    return -1;
}

void CTaskWindow::UpdateRowColors()
{
    const int running = FindRunningTaskRow();
    const bool active = IsActive();
    for (int row = 0; row < GetRowCount(); ++row) {
        QColor color = GetBaseColor();
        if (row == m_activeRow)
            color = row == running ? GetPCRowColor(active) : GetCallSiteRowColor(active);
        const QString name = color.name();
        for (int column = 0; column < GetColumnCount(); ++column)
            (void)SetColor(row, column, name);
    }
}

void CTaskWindow::OnSelectionChanged(QModelIndex Current, QModelIndex)
{
    const QModelIndex source = MapToSource(Current);
    m_activeRow = source.isValid() ? source.row() : -1;
    if (m_activeRow >= 0) {
        bool ok = false;
        const I32 taskId = GetCellText(m_activeRow, 0).trimmed().toInt(&ok, 10);
        // The running task's context is the CPU's own.
        if (ok)
            TaskContext::SelectTask(taskId);
    }
    UpdateRowColors();
    ScrollToItem(Current, 0);
}

void CTaskWindow::ResetContext()
{
    m_activeRow = -1;
    TaskContext::SwitchContext(TaskContext::CPU_CONTEXT);
}

void CTaskWindow::OnDeviceResumeDone(int ResumeMode)
{
    ResetContext();
    CPluginWindow::OnDeviceResumeDone(ResumeMode);
}

void CTaskWindow::OnDeviceHaltDone(U32 NewPC, int HaltReason)
{
    ResetContext();
    CPluginWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CTaskWindow::OnDeviceResetDone(U32 NewPC, int ResetMode)
{
    // The execution state set for the chosen task's context (or the CPU's)
    // is no new halt: the base class would take it for one and drop the
    // choice, and the call stack would fall back to the CPU's registers.
    if (ResetMode == RM_EXEC_STATE_SET) {
        CPluginWindow::OnDeviceHaltDone(NewPC, HALT_REASON_NONE);
        return;
    }
    CPluginWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CTaskWindow::OnDeviceStepped(U32 NewPC)
{
    ResetContext();
    CPluginWindow::OnDeviceStepped(NewPC);
}
