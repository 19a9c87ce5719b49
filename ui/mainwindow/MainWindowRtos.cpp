// CMainWindow: the RTOS plugin's windows in their docks, their View submenu and their state across runs.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/PluginWindow.h"
#include "ui/mainwindow/TaskWindow.h"
#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/Engine.h"

#include "core/OSPlugin.h"
#include "device/Device.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

#include <QMenu>

namespace {
// Stored in the user's settings: never rename.
const QStringList kDebugPerspective = {QStringLiteral("AppData"), QStringLiteral("Perspectives"), QStringLiteral("Debug")};
const QString kPluginWindowState = QStringLiteral("PluginWindowState");
} // namespace

// The lookup yields a CWindow, so the cast crosses over to the plugin interface. A null result
// passes through the cast unchanged, so callers must expect null for an unused index or while the
// main window is closing.
IPluginWindow *CMainWindow::GetWindow(int index)
{
    return dynamic_cast<CPluginWindow *>(GetPluginWindow(index));
}

IPluginWindow *CMainWindow::GetWindowByKey(U32 key)
{
    return dynamic_cast<CPluginWindow *>(GetPluginWindowByViewKey(key));
}

// Builds a new list on each call, so a caller such as RemovePluginWindows can remove windows while
// looping over the result. The qobject_cast filter is also what makes the static_casts in the
// other methods valid.
QList<CWindow *> CMainWindow::GetPluginWindows() const
{
    QList<CWindow *> windows;
    for (CWindow *window : GetWindowList())
        if (qobject_cast<CPluginWindow *>(window))
            windows << window;
    return windows;
}

CWindow *CMainWindow::GetPluginWindow(int Index) const
{
    if (m_closing)
        return nullptr;
    for (CWindow *window : GetPluginWindows())
        if (static_cast<CPluginWindow *>(window)->GetPluginWindowIndex() == Index)
            return window;
    return nullptr;
}

// Same search as by index, with the same null answer once m_closing is set, but matched on the
// view key.
CWindow *CMainWindow::GetPluginWindowByViewKey(U32 ViewKey) const
{
    if (m_closing)
        return nullptr;
    for (CWindow *window : GetPluginWindows())
        if (static_cast<CPluginWindow *>(window)->GetViewKey() == ViewKey)
            return window;
    return nullptr;
}

// The order matters. Old windows go while their submenu still exists, the new submenu must exist
// before AddPluginWindow puts entries in it, and the saved state is restored by name, so every
// window must be there first. OnInit runs last, when lookups by index can already find the
// windows.
void CMainWindow::CreatePluginWindows()
{
    RemovePluginWindows();
    RemovePluginMenu();
    AddPluginMenu(OSPlugin::GetName());
    // A plugin without the entry fills all four windows (the host answers 1).
    for (int index = 0; index < int(OS_NUM_WINDOWS); ++index) {
        const int supported = OSPlugin::SupportsInfo(U32(index));
        LogDebug(QStringLiteral("SupportsInfo returns %1").arg(supported));
        if (supported != 0)
            (void)AddPluginWindow(index);
    }
    RestorePluginWindowState();
    LogDebug(QStringLiteral("OnInit returns %1").arg(OSPlugin::OnInit()));
    if (m_engine.Device().IsConnected())
        LogDebug(QStringLiteral("OnDebugStart returns %1").arg(OSPlugin::OnDebugStart()));
}

// Returns false if a window with this index exists. The check walks the list itself because
// GetPluginWindow answers null during closing and would hide a duplicate.
bool CMainWindow::AddPluginWindow(int Index)
{
    for (CWindow *window : GetPluginWindows())
        if (static_cast<CPluginWindow *>(window)->GetPluginWindowIndex() == Index)
            return false;
    auto *dock = new CDockWindow(this);
    CPluginWindow *window = Index == int(OS_TASK_WINDOW) ? new CTaskWindow(dock, QString())
                                                          : new CPluginWindow(dock, QString());
    window->SetPluginWindowIndex(Index);
    const QString name = window->GetName();
    // Owned by the main window: the submenu may go before the windows do.
    auto *show = new QAction(name, this);
    (m_pluginMenu ? m_pluginMenu : form.menuView)->addAction(show);
    // RemovePluginWindows finds the action to delete through this entry.
    m_showActionMap.insert(show, window);
    connect(show, &QAction::triggered, this, &CMainWindow::OnActionWindowShowOtherTriggered);
    m_windowList->AddDockedWindow(dock, window, name, name);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // A new dock starts hidden; RestorePluginWindowState raises those that were open when the
    // state was saved.
    dock->hide();
    m_dockList << dock;
    HandFontsTo(window, true);
    ConnectNewWindow(window);
    return true;
}

void CMainWindow::RemovePluginWindows()
{
    for (CWindow *window : GetPluginWindows()) {
        m_windowList->RemoveWindow(window);
        for (auto it = m_showActionMap.begin(); it != m_showActionMap.end();) {
            if (it.value() != window) {
                ++it;
                continue;
            }
            // The key is read before the erase, which invalidates the iterator; erase then returns
            // the next one.
            QAction *show = it.key();
            disconnect(show, &QAction::triggered, this, &CMainWindow::OnActionWindowShowOtherTriggered);
            if (m_pluginMenu)
                m_pluginMenu->removeAction(show);
            // The action sits here if it was added without a submenu; otherwise the call does
            // nothing.
            form.menuView->removeAction(show);
            it = m_showActionMap.erase(it);
            delete show;
        }
        // The window is deleted with its dock below, so this pointer would dangle.
        if (m_activeMemoryWindow == window)
            m_activeMemoryWindow = nullptr;
        CDockWindow *dock = window->GetDock();
        m_dockList.removeAll(dock);
        if (dock) {
            removeDockWidget(dock);
            delete dock;   // the window with it
        }
    }
}

void CMainWindow::AddPluginMenu(const QString &Title)
{
    QMenu *view = form.menuView;
    auto *menu = new QMenu(Title, view);
    auto *separator = new QAction(view);
    separator->setSeparator(true);
    const QList<QAction *> entries = view->actions();
    // The Toolbars submenu and the full-screen entry stay last.
    QAction *before = entries.size() >= 2 ? entries.at(entries.size() - 2) : nullptr;
    // With entries A, B, C, D, before is C and the result is A, B, separator, submenu, C, D. With
    // fewer than two entries before is null and both are appended.
    view->insertAction(before, separator);
    view->insertMenu(before, menu);
    m_pluginMenu = menu;
    m_pluginMenuSeparator = separator;
}

// Safe to call twice, since both pointers are cleared. The show actions belong to the main window
// and survive the menu's deletion; until a new menu is added, AddPluginWindow falls back to the
// View menu.
void CMainWindow::RemovePluginMenu()
{
    if (m_pluginMenu) {
        form.menuView->removeAction(m_pluginMenuSeparator);
        form.menuView->removeAction(m_pluginMenu->menuAction());
        delete m_pluginMenuSeparator;
        delete m_pluginMenu;
    }
    m_pluginMenu = nullptr;
    m_pluginMenuSeparator = nullptr;
}

// Windows are stored by name, not index. If none is open, an empty list replaces the earlier one.
void CMainWindow::SavePluginWindowState()
{
    QStringList open;
    for (CWindow *window : GetPluginWindows())
        if (window->IsOpen())
            open << window->GetName();
    CSettingsStore::SetValue(kDebugPerspective, kPluginWindowState, open);
}

void CMainWindow::RestorePluginWindowState()
{
    const QStringList names = CSettingsStore::GetValue(kDebugPerspective, kPluginWindowState).toStringList();
    CSettingsStore::SetValue(kDebugPerspective, kPluginWindowState, names);
    for (const QString &name : names) {
        CWindow *window = m_windowList->GetWindowByName(name, false, true);
        // A stored name may have no window now, for instance when the current plugin does not
        // support it; it is skipped.
        if (!window)
            continue;
        m_windowList->RaiseWindow(window);
        // Only table-like windows have columns to fit; for others the cast gives null.
        if (auto *table = qobject_cast<CModelViewWindow *>(window))
            table->ResizeColumns(true);
    }
}
