// CWindowList: the main window's debugger windows, their lookup by name and the Window and Toolbar commands.
#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <QPointer>
#include <QString>

class CDockWindow;
class CMemoryWindow;
class CStatusBar;
class CToolBar;
class CWindow;
class QDockWidget;
class QMainWindow;
class QWidget;

// Keeps the window list in creation order, places windows into their dock
// frames, relays the docks' visibility and floating changes to the windows,
// shows the focused window's status text in the status bar, and handles the
// commands that address windows and toolbars by name: Window.Show,
// Window.Close, Window.CloseAll, Window.SetDisplayFormat, Window.Clear,
// Window.ExpandAll, Window.CollapseAll, the dock and undock actions,
// Edit.DisplayFormat, Toolbar.Show and Toolbar.Close. Each handler reads its arguments from its action, reports
// a failure as the action's error text and stores no result (callers read 0).
// The main window runs the handlers from its own handler slots; a host
// without those connects them with ConnectHandlers.
// Thread: GUI. Owner: the main window (its parent), for the main window's life.
class CWindowList : public QObject {
    Q_OBJECT
public:
    CWindowList(QMainWindow *pMainWindow, CStatusBar *pStatusBar);
    // Connects the handlers to the actions bound to their command records; a
    // record without a bound action gets one, owned by the list.
    void ConnectHandlers();

    // Makes the window the dock's widget and focus proxy, names the dock
    // (the window's name) and titles it, hides it (unless Keep: a pending
    // dock keeps its place and visibility), relays the dock's visibility and
    // floating changes to the window, and appends the window.
    void AddDockedWindow(CDockWindow *pDock, CWindow *pWindow, const QString &Name, const QString &Title,
                         bool Keep = false);
    // A dock whose window is built when first needed: named and titled as
    // AddDockedWindow names them (the saved layouts place it) and hidden. A
    // lookup by name, or for a free memory window (Memory), that comes to it
    // has the builder make its window, which joins through AddDockedWindow.
    void AddPendingDock(CDockWindow *pDock, const QString &Name, const QString &Title, bool Memory);
    // Makes the window of a pending dock; null when it could not be made.
    void SetWindowBuilder(const std::function<CWindow *(CDockWindow *)> &Build) { m_build = Build; }
    // The pending docks, in the order they were added.
    QList<CDockWindow *> GetPendingDocks() const;
    // The window the builder makes for the dock; null for none.
    CWindow *BuildPending(CDockWindow *pDock) const;
    // Appends a window that has no dock frame; once the main window is in
    // the list, later windows go before it, so it stays last.
    void AddWindow(CWindow *pWindow);
    // Takes the window out of the list; nothing when it is not in it.
    void RemoveWindow(CWindow *pWindow);
    QList<CWindow *> GetWindows() const;

    // The window whose name, or else display name, equals Name without case;
    // visible windows before hidden ones (a later visible match first). With
    // UseAliases an old name ("Memory") also finds the current one. Null when none.
    CWindow *GetWindowByName(const QString &Name, bool VisibleOnly, bool UseAliases) const;
    // The window among the focus widget and its parents; null when none.
    CWindow *GetFocusedWindow() const;
    // The toolbar whose title equals the text (one pair of quotes removed; case matters).
    CToolBar *FindToolbar(const QString &Text) const;
    // A memory window for a name no window has: "Memory" or "Memory Content"
    // give a free one, "Memory Content @ <hex address>" a free one scrolled to
    // that address. Null for any other name.
    CWindow *GetMemoryWindowByName(const QString &Name) const;
    // The first memory window whose dock is hidden, else the first one; null without memory windows.
    CMemoryWindow *GetFreeMemoryWindow() const;
    // Shows and raises the window's dock and gives it the focus; nothing for
    // null. A closed dock comes back as a tab of its area's largest shown dock.
    void RaiseWindow(QWidget *pWindow);
    // Docks the window's dock again and hides it; windows are never destroyed.
    void CloseWindow(CWindow *pWindow);
    // Every window but the source window and the main window.
    void CloseAllWindows();
    // Docks the window's dock again, but only while some window floats.
    void DockWindow(CWindow *pWindow);

signals:
    // A window was raised or closed: the dock tab bars and the probe's
    // instruction trace follow the windows now open.
    void WindowsRearranged();

public slots:
    void OnActionWindowShowTriggered();
    void OnActionWindowCloseTriggered();
    void OnActionWindowSetDisplayFormatTriggered();
    void OnActionWindowClearTriggered();
    void OnActionWindowCloseAllTriggered();
    void OnActionWindowExpandAllTriggered();
    void OnActionWindowCollapseAllTriggered();
    void OnActionWindowDockTriggered();
    void OnActionWindowUndockTriggered();
    // The format of a window by name, else of a register, else of the
    // table items of that name in every model-view window.
    void OnActionEditDisplayFormatTriggered();
    void OnActionToolbarShowTriggered();
    void OnActionToolbarCloseTriggered();

private slots:
    void OnWindowStatusChanged();

private:
    void ConnectHandler(int actionId, void (CWindowList::*handler)());
    void MatchWindowName(const QString &Name, bool VisibleOnly, CWindow *pWindow, QList<CWindow *> &Result) const;
    void ShowOrHideToolbar(int actionId, bool show);
    // Any window of the name (aliases included); null with "unknown window"
    // set on the action when there is none.
    CWindow *FindNamedWindow(int actionId, const QString &name) const;
    // The shown dock of the same area a closed dock joins as a tab; null when
    // the dock is shown or floating, or its area shows no dock.
    QDockWidget *TabPartnerOf(QDockWidget *pDock) const;
    // The first pending dock of that name or title, without case; null when none.
    CDockWindow *PendingNamed(const QString &Name, bool UseAliases) const;

    QMainWindow *m_mainWindow;
    QPointer<CStatusBar> m_statusBar;
    QList<QPointer<CWindow>> m_windows;
    struct PendingDock {
        QPointer<CDockWindow> Dock;
        bool Memory = false;
    };
    QList<PendingDock> m_pending;
    std::function<CWindow *(CDockWindow *)> m_build;
};
