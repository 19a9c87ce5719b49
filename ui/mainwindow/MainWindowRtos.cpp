// CMainWindow: the RTOS plugin's windows in their docks, their View submenu and their state across runs.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"

#include "foundation/SettingsStore.h"

#include <QMenu>

namespace {
// The plugin window list of the settings; stored: never rename.
const QStringList kPluginStateGroups = {QStringLiteral("AppData"), QStringLiteral("Perspectives"),
                                        QStringLiteral("Debug")};
const QString kPluginWindowState = QStringLiteral("PluginWindowState");
} // namespace

CWindow *CMainWindow::GetPluginWindow(int) const
{
    return nullptr;
}

CWindow *CMainWindow::GetPluginWindowByViewKey(U32) const
{
    return nullptr;
}

void CMainWindow::CreatePluginWindows() {}

bool CMainWindow::AddPluginWindow(int)
{
    return false;
}

void CMainWindow::RemovePluginWindows() {}

void CMainWindow::AddPluginMenu(const QString &) {}

void CMainWindow::RemovePluginMenu() {}

void CMainWindow::SavePluginWindowState()
{
}

void CMainWindow::RestorePluginWindowState()
{
}
