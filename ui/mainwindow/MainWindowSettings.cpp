// CMainWindow: its settings (directories, geometry, recent files) and the layout of the Debug perspective.
#include "ui/mainwindow/MainWindow.h"

#include "script/Project.h"

#include "ui/mainwindow/WindowList.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/ToolBar.h"

#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace {

// Keys under AppData; stored in the user's settings: never rename.
const QStringList kMainWindowGroups = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
const QStringList kDebugGroups = {QStringLiteral("AppData"), QStringLiteral("Perspectives"), QStringLiteral("Debug")};

// The toolbars in the order of their keys, with the visibility a first start gives them.
struct ToolbarKey {
    CToolBar *Ui_MainWindow::*Bar;
    QAction *Ui_MainWindow::*ShowAction;
    const char *Key;
    bool Default;
};
const ToolbarKey kToolbarKeys[] = {
    {&Ui_MainWindow::toolBarFile, &Ui_MainWindow::actionToolbarShowFile, "ToolbarFileState", false},
    {&Ui_MainWindow::toolBarView, &Ui_MainWindow::actionToolbarShowViews, "ToolbarWindowState", false},
    {&Ui_MainWindow::toolBarDebug, &Ui_MainWindow::actionToolbarShowDebug, "ToolbarDebugState", true},
    {&Ui_MainWindow::toolBarBreakpoints, &Ui_MainWindow::actionToolbarShowBreakpoints, "ToolbarBreakpointState",
     false},
};

// The docks of a first start.
const int kDefaultWindows[] = {TOOL_WINDOW_MEMORY1, TOOL_WINDOW_CONSOLE, TOOL_WINDOW_FUNCTIONS, TOOL_WINDOW_REGISTERS};

// Shares of a first start: the window takes this much of the screen's free
// area; the side docks this much of the window's width each, the bottom docks
// this much of its height. The source in the middle keeps the rest.
constexpr double kScreenShare = 0.9;
constexpr double kSideDockShare = 0.2;
constexpr double kBottomDockShare = 0.28;

QStringList PerspectiveGroups(int perspective)
{
    switch (perspective) {
    case CMainWindow::PERSPECTIVE_EDIT:
        return {QStringLiteral("AppData"), QStringLiteral("Perspectives"), QStringLiteral("Edit")};
    case CMainWindow::PERSPECTIVE_DEBUG:
        return kDebugGroups;
    default:
        return {QStringLiteral("AppData")};
    }
}

} // namespace

void CMainWindow::LoadSettings()
{
    m_defaultDirOpen = CSettingsStore::GetValue(kMainWindowGroups, QStringLiteral("DefaultDirOpen")).toString();
    m_defaultDirSave = CSettingsStore::GetValue(kMainWindowGroups, QStringLiteral("DefaultDirSave"), QDir::homePath()).toString();
    // Files deleted or moved since the last run fall out here.
    SetRecentProjects(CSettingsStore::GetValue(kMainWindowGroups, QStringLiteral("RecentProjects")).toStringList());
    SetRecentPrograms(CSettingsStore::GetValue(kMainWindowGroups, QStringLiteral("RecentPrograms")).toStringList());
    LoadTableHeaderStates();
}

QString CMainWindow::GetDefaultDirOpen() const
{
    if (!m_defaultDirOpen.isEmpty())
        return m_defaultDirOpen;
    const QString project = CProject::GetInstance()->GetFilePath();
    return project.isEmpty() ? QDir::homePath() : QFileInfo(project).absolutePath();
}

void CMainWindow::SaveSettings()
{
    CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("DefaultDirOpen"), m_defaultDirOpen);
    CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("DefaultDirSave"), m_defaultDirSave);
    CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("Geometry"), saveGeometry());
    CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("RecentProjects"), m_recentProjects);
    CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("RecentPrograms"), m_recentPrograms);
    CSettingsStore::SetValue(kMainWindowGroups, QStringLiteral("Version"), GetVersionText());
    SaveTableHeaderStates(PERSPECTIVE_DEBUG);
}

void CMainWindow::ApplyDefaultLayout()
{
    for (const ToolbarKey &key : kToolbarKeys)
        (form.*key.Bar)->hide();
    for (CDockWindow *dock : m_dockList)
        dock->hide();
    form.toolBarDebug->show();
    for (int id : kDefaultWindows)
        if (CDockWindow *dock = m_toolWindows[id] ? m_toolWindows[id]->GetDock() : nullptr)
            dock->show();
}

void CMainWindow::RestoreGeometry()
{
    const QByteArray geometry = CSettingsStore::GetValue(kMainWindowGroups, QStringLiteral("Geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        SizeToScreen();
}

void CMainWindow::BringOntoScreen()
{
    // Maximised and full screen, the window manager fits the window to the screen.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QScreen *shownOn = QGuiApplication::screenAt(frameGeometry().center());
    if (!shownOn)
        shownOn = screen();
    if (!shownOn)
        return;
    const QRect free = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    if (free.contains(frame))
        return;
    // The frame (title bar and borders) stays as the window manager draws it;
    // the window within it shrinks to the room left and moves into it.
    const QMargins border(geometry().left() - frame.left(), geometry().top() - frame.top(),
                          frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    const QRect room = free.marginsRemoved(border);
    QRect fitted(geometry().topLeft(), geometry().size().boundedTo(room.size()));
    fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), room.top(), room.bottom() - fitted.height() + 1));
    setGeometry(fitted);
}

void CMainWindow::SizeToScreen()
{
    const QScreen *shownOn = screen();
    if (!shownOn)
        return;
    const QRect free = shownOn->availableGeometry();
    QSize size(int(free.width() * kScreenShare), int(free.height() * kScreenShare));
    // The frame the window manager adds comes out of the same share.
    size = size.boundedTo(free.size() - (frameGeometry().size() - geometry().size()));
    resize(size);
    move(free.center() - QPoint(size.width() / 2, size.height() / 2));
}

void CMainWindow::SizeDefaultDocks()
{
    QList<QDockWidget *> sides, bottoms;
    for (CDockWindow *dock : m_dockList) {
        if (dock->isHidden() || dock->isFloating())
            continue;
        const Qt::DockWidgetArea area = dockWidgetArea(dock);
        if (area == Qt::BottomDockWidgetArea)
            bottoms << dock;
        else if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
            sides << dock;
    }
    const int sideWidth = int(width() * kSideDockShare);
    const int bottomHeight = int(height() * kBottomDockShare);
    resizeDocks(sides, QList<int>(sides.size(), sideWidth), Qt::Horizontal);
    resizeDocks(bottoms, QList<int>(bottoms.size(), bottomHeight), Qt::Vertical);
    // Side by side, the bottom docks share the width evenly.
    if (bottoms.size() > 1)
        resizeDocks(bottoms, QList<int>(bottoms.size(), width() / int(bottoms.size())), Qt::Horizontal);
}

void CMainWindow::LoadDebugPerspective()
{
    m_defaultDockSizes = !CSettingsStore::Contains(kDebugGroups, QStringLiteral("WindowState"));
    if (!m_defaultDockSizes)
        (void)restoreState(CSettingsStore::GetValue(kDebugGroups, QStringLiteral("WindowState")).toByteArray(), 0);
    // The windows the saved state shows are built now, before the first paint.
    BuildShownToolWindows();
    for (const ToolbarKey &key : kToolbarKeys) {
        const bool shown = CSettingsStore::GetValue(kDebugGroups, QLatin1String(key.Key), key.Default).toBool();
        (form.*key.Bar)->setVisible(shown);
        (form.*key.ShowAction)->setChecked(shown);
    }
    LoadTableHeaderStates();
}

void CMainWindow::ConnectToolbarActions()
{
    // A toolbar closed by its button or a command unticks its entry.
    for (const ToolbarKey &key : kToolbarKeys)
        connect(form.*key.Bar, &QToolBar::visibilityChanged, form.*key.ShowAction, &QAction::setChecked);
}

void CMainWindow::SavePerspective()
{
    const QStringList groups = PerspectiveGroups(m_perspective);
    CSettingsStore::SetValue(groups, QStringLiteral("WindowState"), saveState(0));
    for (const ToolbarKey &key : kToolbarKeys)
        CSettingsStore::SetValue(groups, QLatin1String(key.Key), !(form.*key.Bar)->isHidden());
    SavePluginWindowState();
    SaveTableHeaderStates(m_perspective);
}

void CMainWindow::LoadTableHeaderStates()
{
    for (CWindow *window : GetWindowList())
        LoadTableHeaderState(window);
}

void CMainWindow::LoadTableHeaderState(CWindow *pWindow)
{
    const QStringList groups = kDebugGroups + QStringList{QStringLiteral("TableHeaderState")};
    if (auto *table = qobject_cast<CModelViewWindow *>(pWindow))
        (void)table->RestoreHeaderState(CSettingsStore::GetValue(groups, pWindow->GetName()).toByteArray());
}

void CMainWindow::SaveTableHeaderStates(int Perspective)
{
    const QStringList groups = PerspectiveGroups(Perspective) + QStringList{QStringLiteral("TableHeaderState")};
    for (CWindow *window : GetWindowList())
        if (auto *table = qobject_cast<CModelViewWindow *>(window))
            CSettingsStore::SetValue(groups, window->GetName(), table->SaveHeaderState());
}
