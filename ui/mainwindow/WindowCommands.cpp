// CMainWindow: the Window commands of the window list that close all, expand and collapse, dock
// and undock windows, and Edit.DisplayFormat.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/WindowList.h"

void CMainWindow::OnActionWindowCloseAllTriggered()
{
    m_windowList->OnActionWindowCloseAllTriggered();
    OnTabBarUpdateTimerTimeout();
    (void)UpdateInstTraceEnable();
}

void CMainWindow::OnActionWindowExpandAllTriggered()
{
    m_windowList->OnActionWindowExpandAllTriggered();
}

void CMainWindow::OnActionWindowCollapseAllTriggered()
{
    m_windowList->OnActionWindowCollapseAllTriggered();
}

void CMainWindow::OnActionWindowDockTriggered()
{
    m_windowList->OnActionWindowDockTriggered();
}

void CMainWindow::OnActionWindowUndockTriggered()
{
    m_windowList->OnActionWindowUndockTriggered();
}

void CMainWindow::OnActionEditDisplayFormatTriggered()
{
    m_windowList->OnActionEditDisplayFormatTriggered();
}
