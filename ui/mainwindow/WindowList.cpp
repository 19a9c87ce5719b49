// CWindowList: the main window's debugger windows, their lookup by name and the Window and Toolbar commands.
#include "WindowList.h"

#include "ui/mainwindow/CommandChecks_p.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolBar.h"
#include "ui/framework/Window.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"
#include "script/ScriptConst.h"
#include "ui/data/memory/MemoryWindow.h"
#include "ui/framework/ModelViewWindow.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>

#include <algorithm>

namespace {

// One text for Window.Show, Window.Close and FindNamedWindow, so that a name nobody has is
// reported alike by the commands that look windows up.
const QString kUnknownWindow = QStringLiteral("unknown window");
using CommandChecks::kInvalid;

// The display formats as the commands accept them: the constants' names
// (DISPLAY_FORMAT_HEX, NUMBER_BASE_HEX), their display texts, or a number.
int FormatValue(const QString &text)
{
    // The value is not checked here: both callers pass it through IsDisplayFormat before a window
    // or an item gets it.
    return ScriptConst::ToValue(text);
}

// Takes the listed constants and nothing between or beyond them, so a number typed as a format is
// refused unless it equals one of them. The narrowing to U8 in Edit.DisplayFormat comes after this
// check.
bool IsDisplayFormat(int value)
{
    switch (value) {
    case DISPLAY_FORMAT_AUTO: case DISPLAY_FORMAT_BINARY: case DISPLAY_FORMAT_CHAR:
    case DISPLAY_FORMAT_DEC: case DISPLAY_FORMAT_HEX:
        return true;
    default:
        return false;
    }
}

// The central source window and the main window are never closed by name.
bool IsUnclosable(CWindow *window)
{
    // Null gives false, so Window.Close goes on to its "unknown window" error instead of returning
    // quietly. inherits() compares class names at run time, which spares this file the source
    // window's header and also covers classes derived from it.
    return window && (window->inherits("CSourceWindow") || !window->GetDock());
}

} // namespace

// The main window is also the QObject parent, so the plain pointer to it stays good for the list's
// life. The status bar is held by a QPointer and tested before use, as it may be gone earlier.
CWindowList::CWindowList(QMainWindow *pMainWindow, CStatusBar *pStatusBar)
    : QObject(pMainWindow)
    , m_mainWindow(pMainWindow)
    , m_statusBar(pStatusBar)
{
}

// Call this once: the connections are not unique ones, so a second call would run each handler
// twice for one trigger.
void CWindowList::ConnectHandlers()
{
    ConnectHandler(ACTION_WINDOW_SHOW, &CWindowList::OnActionWindowShowTriggered);
    ConnectHandler(ACTION_WINDOW_CLOSE, &CWindowList::OnActionWindowCloseTriggered);
    ConnectHandler(ACTION_WINDOW_SET_DISPLAY_FORMAT, &CWindowList::OnActionWindowSetDisplayFormatTriggered);
    ConnectHandler(ACTION_WINDOW_CLEAR, &CWindowList::OnActionWindowClearTriggered);
    ConnectHandler(ACTION_WINDOW_CLOSE_ALL, &CWindowList::OnActionWindowCloseAllTriggered);
    ConnectHandler(ACTION_WINDOW_EXPAND_ALL, &CWindowList::OnActionWindowExpandAllTriggered);
    ConnectHandler(ACTION_WINDOW_COLLAPSE_ALL, &CWindowList::OnActionWindowCollapseAllTriggered);
    ConnectHandler(ACTION_WINDOW_DOCK, &CWindowList::OnActionWindowDockTriggered);
    ConnectHandler(ACTION_WINDOW_UNDOCK, &CWindowList::OnActionWindowUndockTriggered);
    ConnectHandler(ACTION_EDIT_DISPLAY_FORMAT, &CWindowList::OnActionEditDisplayFormatTriggered);
    ConnectHandler(ACTION_TOOLBAR_SHOW, &CWindowList::OnActionToolbarShowTriggered);
    ConnectHandler(ACTION_TOOLBAR_CLOSE, &CWindowList::OnActionToolbarCloseTriggered);
}

void CWindowList::ConnectHandler(int actionId, void (CWindowList::*handler)())
{
    // The main window's form binds these actions once it exists; until then
    // the handler's owner makes its own.
    connect(GuiAction::GetOrCreateAction(actionId, this), &QAction::triggered, this, handler);
}

// --- The list -------------------------------------------------------------------

void CWindowList::AddDockedWindow(CDockWindow *pDock, CWindow *pWindow, const QString &Name, const QString &Title,
                                  bool Keep)
{
    // The dock stops being pending before its window joins the list; otherwise a later lookup
    // could have a second window built for it. Entries whose dock was deleted go too. Running from
    // the end keeps removeAt from shifting entries not yet looked at.
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
        if (m_pending[i].Dock == pDock || !m_pending[i].Dock)
            m_pending.removeAt(i);
    // setWidget makes the dock the window's parent widget, and RaiseWindow relies on that to find
    // the dock to show.
    pDock->setWidget(pWindow);
    pDock->setFocusProxy(pWindow);
    // Hidden before visibilityChanged is connected below, so the window is not told of this first
    // hide.
    if (!Keep)
        pDock->hide();
    pDock->setObjectName(Name);
    pDock->setWindowTitle(Title);
    connect(pDock, &QDockWidget::visibilityChanged, pWindow, &CWindow::VisibilityChanged);
    connect(pDock, &QDockWidget::topLevelChanged, pWindow, &CWindow::FloatingStateChanged);
    AddWindow(pWindow);
}

void CWindowList::AddPendingDock(CDockWindow *pDock, const QString &Name, const QString &Title, bool Memory)
{
    pDock->hide();
    pDock->setObjectName(Name);
    pDock->setWindowTitle(Title);
    // The entry stays until AddDockedWindow takes the dock over. It does not keep the dock alive:
    // after a delete the pointer reads null, and the lookups skip it.
    m_pending.append({pDock, Memory});
}

QList<CDockWindow *> CWindowList::GetPendingDocks() const
{
    QList<CDockWindow *> docks;
    for (const PendingDock &pending : m_pending)
        if (pending.Dock)
            docks << pending.Dock;
    return docks;
}

CWindow *CWindowList::BuildPending(CDockWindow *pDock) const
{
    // An empty std::function throws when called, hence the test of m_build. The entry is not
    // removed here; that happens when the builder hands its window to AddDockedWindow, so even
    // this const call can change both lists.
    return pDock && m_build ? m_build(pDock) : nullptr;
}

CDockWindow *CWindowList::PendingNamed(const QString &Name, bool UseAliases) const
{
    // The given name is tried on all pending docks before the first alias, so a dock that bears
    // the name itself wins over an earlier one that only matches an alias.
    QStringList names {Name};
    if (UseAliases)
        names += CWindow::GetWindowNameAliases(Name);
    // A memory window's name is the address it shows: no name finds one
    // that does not exist yet (GetFreeMemoryWindow builds those).
    for (const QString &name : names)
        for (const PendingDock &pending : m_pending)
            if (pending.Dock && !pending.Memory && (pending.Dock->objectName().compare(name, Qt::CaseInsensitive) == 0
                                 || pending.Dock->windowTitle().compare(name, Qt::CaseInsensitive) == 0))
                return pending.Dock;
    return nullptr;
}

// The caller adds a window once: no earlier entry is looked for, and a second one would also
// connect the status signal again.
void CWindowList::AddWindow(CWindow *pWindow)
{
    if (!pWindow)
        return;
    // With A, B and the main window in the list, a new C gives A, B, C, main window.
    const bool mainLast = !m_windows.isEmpty() && m_windows.last().data() == m_mainWindow;
    if (mainLast)
        m_windows.insert(m_windows.size() - 1, pWindow);
    else
        m_windows << pWindow;
    connect(pWindow, &CWindow::StatusTextChanged, this, &CWindowList::OnWindowStatusChanged);
}

void CWindowList::RemoveWindow(CWindow *pWindow)
{
    // With null this clears out the entries whose windows were deleted, since their QPointers
    // compare equal to null. The signal is then left alone, as there is no sender to disconnect.
    for (qsizetype i = m_windows.size() - 1; i >= 0; --i)
        if (m_windows[i] == pWindow)
            m_windows.removeAt(i);
    if (pWindow)
        disconnect(pWindow, &CWindow::StatusTextChanged, this, &CWindowList::OnWindowStatusChanged);
}

QList<CWindow *> CWindowList::GetWindows() const
{
    // The result is a copy without the deleted windows. Callers can therefore close or build
    // windows while they loop over it, though a window built meanwhile is not in their copy.
    QList<CWindow *> windows;
    for (const QPointer<CWindow> &w : m_windows)
        if (w)
            windows << w;
    return windows;
}

void CWindowList::MatchWindowName(const QString &Name, bool VisibleOnly, CWindow *pWindow,
                                  QList<CWindow *> &Result) const
{
    const bool visible = pWindow->IsVisible();
    if (VisibleOnly && !visible)
        return;
    if (pWindow->GetName().compare(Name, Qt::CaseInsensitive) != 0
        && pWindow->GetDisplayName().compare(Name, Qt::CaseInsensitive) != 0)
        return;
    // Callers take the first entry, so the order decides. Hidden A, visible B and visible C, met
    // in that order, give C, B, A: the last visible match wins, and among hidden ones the first.
    if (visible)
        Result.prepend(pWindow);
    else
        Result.append(pWindow);
}

CWindow *CWindowList::GetWindowByName(const QString &Name, bool VisibleOnly, bool UseAliases) const
{
    QList<CWindow *> result;
    for (CWindow *window : GetWindows())
        MatchWindowName(Name, VisibleOnly, window, result);
    if (UseAliases) {
        // The inner call runs without aliases, which ends the recursion after one level. Its
        // window is ranked with the matches so far, so a visible window found by alias goes ahead
        // of a hidden one that has the name itself. Unless VisibleOnly is set, the inner call may
        // also build a pending window for the alias.
        for (const QString &current : CWindow::GetWindowNameAliases(Name))
            if (CWindow *window = GetWindowByName(current, VisibleOnly, false))
                MatchWindowName(current, VisibleOnly, window, result);
    }
    // A window not built yet is hidden: asked for by name, it is built now.
    if (result.isEmpty() && !VisibleOnly)
        return BuildPending(PendingNamed(Name, UseAliases));
    return result.isEmpty() ? nullptr : result.first();
}

CWindow *CWindowList::GetFocusedWindow() const
{
    return CWindow::GetContainingWindow(QApplication::focusWidget());
}

CToolBar *CWindowList::FindToolbar(const QString &Text) const
{
    const QString title = Util::UnquoteText(Text);
    for (CToolBar *bar : CToolBar::GetAllToolbars(m_mainWindow))
        if (bar->windowTitle() == title)
            return bar;
    return nullptr;
}

// Window.Show comes here only after GetWindowByName found nothing. Unlike that lookup, the
// comparisons here depend on case.
CWindow *CWindowList::GetMemoryWindowByName(const QString &Name) const
{
    const QString content = QStringLiteral("Memory Content");
    QString name = Name;
    if (!name.contains(content)) {
        const qsizetype at = name.indexOf(QLatin1String("Memory"));
        // The 6 is the length of "Memory": "Memory @ 20000000" becomes "Memory Content @
        // 20000000". A name that already has the long form skips this, or "Content" would appear
        // twice.
        if (at >= 0)
            name.replace(at, 6, content);
    }
    if (name == content)
        return GetFreeMemoryWindow();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (!name.contains(content) || at < 0)
        return nullptr;
    bool ok = false;
    // Base 16 takes the digits with or without a 0x prefix, so "@ 20000000" and "@ 0x20000000"
    // both give 0x20000000.
    const qulonglong addr = name.mid(at + 1).trimmed().toULongLong(&ok, 16);
    // The address is checked before a window is asked for, so a bad one builds nothing and the
    // caller reports an unknown window. FFFFFFFF still passes; 100000000 is above 32 bits and does
    // not, so the cast to U32 below loses nothing.
    CMemoryWindow *window = ok && addr <= 0xFFFFFFFFull ? GetFreeMemoryWindow() : nullptr;
    if (window)
        window->GoToAddress(U32(addr), true);
    return window;
}

CMemoryWindow *CWindowList::GetFreeMemoryWindow() const
{
    CMemoryWindow *first = nullptr;
    for (CWindow *window : GetWindows()) {
        auto *memory = qobject_cast<CMemoryWindow *>(window);
        if (!memory)
            continue;
        if (!first)
            first = memory;
        if (memory->GetDock() && memory->GetDock()->isHidden())
            return memory;
    }
    // A memory window not built yet is a hidden one.
    const QList<PendingDock> pendingDocks = m_pending;   // a build takes its dock out
    // A build that gives no memory window is passed over and the next pending dock is tried.
    for (const PendingDock &pending : pendingDocks)
        if (pending.Dock && pending.Memory)
            if (auto *memory = qobject_cast<CMemoryWindow *>(BuildPending(pending.Dock)))
                return memory;
    // With no hidden or pending window left, the first one is reused, and a caller that scrolls it
    // moves what the user sees there.
    return first;
}

QDockWidget *CWindowList::TabPartnerOf(QDockWidget *pDock) const
{
    // Only a closed dock that would come back docked: a shown one stays where
    // it is, a floating one floats.
    if (!pDock || !pDock->isHidden() || pDock->isFloating() || pDock->parentWidget() != m_mainWindow)
        return nullptr;
    const Qt::DockWidgetArea area = m_mainWindow->dockWidgetArea(pDock);
    QDockWidget *partner = nullptr;
    // Only the main window's own docks count; docks nested deeper in other widgets have no area of
    // this main window.
    for (QDockWidget *other : m_mainWindow->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == pDock || other->isHidden() || other->isFloating() || m_mainWindow->dockWidgetArea(other) != area)
            continue;
        // The largest pane of the area has the most room to share.
        if (!partner || other->width() * other->height() > partner->width() * partner->height())
            partner = other;
    }
    return partner;
}

void CWindowList::RaiseWindow(QWidget *pWindow)
{
    if (!pWindow)
        return;
    if (QWidget *dock = pWindow->parentWidget()) {
        // A window opened into an area that shows docks already joins the
        // largest of them as a tab: splitting the pane again for every window
        // opened leaves panes a few rows high.
        auto *dockWidget = qobject_cast<QDockWidget *>(dock);
        // This has to come before show(): TabPartnerOf gives a partner only for a dock that is
        // still hidden.
        if (QDockWidget *partner = TabPartnerOf(dockWidget))
            m_mainWindow->tabifyDockWidget(partner, dockWidget);
        dock->show();
        dock->raise();
        // The focus passes on to the window itself, which AddDockedWindow made the dock's focus
        // proxy.
        dock->setFocus();
    } else {
        pWindow->setFocus();
    }
    emit WindowsRearranged();
}

void CWindowList::CloseWindow(CWindow *pWindow)
{
    if (CDockWindow *dock = pWindow ? pWindow->GetDock() : nullptr) {
        // Docked again before it is hidden, because TabPartnerOf turns down a floating dock: the
        // next RaiseWindow can then bring it back as a tab.
        dock->setFloating(false);
        dock->hide();
    }
    // Sent even when the window is null or has no dock.
    emit WindowsRearranged();
}

// --- Command handlers ---------------------------------------------------------

CWindow *CWindowList::FindNamedWindow(int actionId, const QString &name) const
{
    CWindow *window = GetWindowByName(name, false, true);
    if (!window)
        GuiAction::SetError(actionId, kUnknownWindow, Util::QuoteIfNeeded(name));
    return window;
}

void CWindowList::OnActionWindowShowTriggered()
{
    const int id = ACTION_WINDOW_SHOW;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString name = GuiAction::GetArg(id);
    // FindNamedWindow is not used here, as it would set the error before the memory window names
    // had their turn.
    CWindow *window = GetWindowByName(name, false, true);
    if (!window)
        window = GetMemoryWindowByName(name);
    if (!window) {
        GuiAction::SetError(id, kUnknownWindow, Util::QuoteIfNeeded(name));
        return;
    }
    // The echoed command shows the window's own name, not an alias.
    GuiAction::SetArgs(id, window->GetName());
    RaiseWindow(window);
}

void CWindowList::OnActionWindowCloseTriggered()
{
    const int id = ACTION_WINDOW_CLOSE;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    const QString name = GuiAction::GetArg(id);
    // An empty name means the focused window. A given name is looked up among visible windows
    // only, so closing does not build a pending window, and a hidden one is reported as unknown.
    CWindow *window = name.isEmpty() ? GetFocusedWindow() : GetWindowByName(name, true, true);
    if (IsUnclosable(window)) {
        // Nothing to do, and nothing for the console to echo.
        GuiAction::ClearArgs(id);
        return;
    }
    if (!window) {
        GuiAction::SetError(id, kUnknownWindow, Util::QuoteIfNeeded(name));
        return;
    }
    GuiAction::SetArgs(id, window->GetName());
    CloseWindow(window);
}

void CWindowList::OnActionWindowSetDisplayFormatTriggered()
{
    const int id = ACTION_WINDOW_SET_DISPLAY_FORMAT;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QStringList args = GuiAction::GetArgs(id);
    // The window is looked up first, so with both arguments wrong the error names the window.
    // Edit.DisplayFormat checks the format first.
    CWindow *window = FindNamedWindow(id, args.value(0));
    if (!window)
        return;
    const int format = FormatValue(args.value(1));
    if (!IsDisplayFormat(format)) {
        GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(args.value(1)));
        return;
    }
    window->SetDisplayFormat(format);
}

void CWindowList::OnActionWindowClearTriggered()
{
    const int id = ACTION_WINDOW_CLEAR;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString name = GuiAction::GetArg(id);
    CWindow *window = FindNamedWindow(id, name);
    if (!window)
        return;
    if (!window->IsContentsModifiable()) {
        GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(name));
        return;
    }
    window->Clear();
}

void CWindowList::CloseAllWindows()
{
    // Each CloseWindow sends WindowsRearranged, so receivers run once per window closed here,
    // including windows already hidden.
    for (CWindow *window : GetWindows())
        if (!IsUnclosable(window))
            CloseWindow(window);
}

void CWindowList::DockWindow(CWindow *pWindow)
{
    CDockWindow *dock = pWindow ? pWindow->GetDock() : nullptr;
    if (!dock)
        return;
    const QList<CWindow *> windows = GetWindows();
    const bool anyFloating = std::any_of(windows.begin(), windows.end(), [](CWindow *w) {
        return w->GetDock() && w->GetDock()->isFloating();
    });
    if (anyFloating)
        dock->setFloating(false);
}

void CWindowList::OnActionWindowCloseAllTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_WINDOW_CLOSE_ALL, 0))
        CloseAllWindows();
}

void CWindowList::OnActionWindowExpandAllTriggered()
{
    const int id = ACTION_WINDOW_EXPAND_ALL;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    if (CWindow *window = FindNamedWindow(id, GuiAction::GetArg(id)))
        window->ExpandAll();
}

void CWindowList::OnActionWindowCollapseAllTriggered()
{
    const int id = ACTION_WINDOW_COLLAPSE_ALL;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    if (CWindow *window = FindNamedWindow(id, GuiAction::GetArg(id)))
        window->CollapseAll();
}

void CWindowList::OnActionWindowDockTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_WINDOW_DOCK, 0))
        DockWindow(GetFocusedWindow());
}

void CWindowList::OnActionWindowUndockTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_WINDOW_UNDOCK, 0))
        return;
    // Every window on the way up from the focus widget: a window inside
    // another window's frame floats out with its own dock.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *window = qobject_cast<CWindow *>(w))
            if (CDockWindow *dock = window->GetDock())
                dock->setFloating(true);
}

void CWindowList::OnActionEditDisplayFormatTriggered()
{
    const int id = ACTION_EDIT_DISPLAY_FORMAT;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    const QString name = GuiAction::GetArgAt(id, 0), formatText = GuiAction::GetArgAt(id, 1);
    const int format = FormatValue(formatText);
    // Checked before the name is looked up, so a bad format does not get a pending window built.
    if (!IsDisplayFormat(format)) {
        GuiAction::SetError(id, kInvalid, Util::QuoteIfNeeded(formatText));
        return;
    }
    // A window's name takes precedence over a register or symbol of the same name. This lookup may
    // build a pending window; the item searches below see only windows already built.
    if (CWindow *window = GetWindowByName(name, false, true)) {
        window->SetDisplayFormat(format);
        return;
    }
    // A register first: its name may also be a symbol's shown elsewhere.
    const QList<CWindow *> windows = GetWindows();
    for (CWindow *window : windows) {
        auto *registers = qobject_cast<CModelViewWindow *>(window);
        if (!registers || !registers->inherits("CRegisterWindow"))
            continue;
        const QModelIndex index = registers->GetModelIndex(name, Qt::CaseSensitive);
        if (index.isValid()) {
            registers->SetItemDisplayFormat(index, U8(format), false);
            // The first register window that knows the name settles it; tables showing a symbol of
            // that name keep their format.
            return;
        }
    }
    bool found = false;
    // No return at the first match here: the same symbol may stand in several tables, and each
    // gets the format. An index belongs to its own view's model, so it is looked up anew for each
    // view.
    for (CWindow *window : windows) {
        auto *view = qobject_cast<CModelViewWindow *>(window);
        const QModelIndex index = view ? view->GetModelIndex(name, Qt::CaseSensitive) : QModelIndex();
        if (index.isValid()) {
            view->SetItemDisplayFormat(index, U8(format), false);
            found = true;
        }
    }
    if (!found)
        GuiAction::SetError(id, QStringLiteral("unknown symbol"), name);
}

void CWindowList::ShowOrHideToolbar(int actionId, bool show)
{
    if (!GuiAction::CheckParamCount(actionId, -1))
        return;
    CToolBar *bar = FindToolbar(GuiAction::GetArg(actionId));
    if (!bar) {
        GuiAction::SetError(actionId, QStringLiteral("unknown toolbar"));
        return;
    }
    bar->setVisible(show);
}

void CWindowList::OnActionToolbarShowTriggered()
{
    ShowOrHideToolbar(ACTION_TOOLBAR_SHOW, true);
}

void CWindowList::OnActionToolbarCloseTriggered()
{
    ShowOrHideToolbar(ACTION_TOOLBAR_CLOSE, false);
}

void CWindowList::OnWindowStatusChanged()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *window = qobject_cast<CWindow *>(sender());
    // Only the focused window may write to the status bar; a text change in another window is
    // dropped here and not kept for later.
    if (!window || !window->HasFocus() || !m_statusBar)
        return;
    m_statusBar->SetActiveWindowStatus(window->GetStatusText());
}
