// CMainWindow: the application-wide event filter, keys, context menus, dock tab dragging and focus tracking.
#include "ui/mainwindow/MainWindow.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/WindowRoles.h"

#include "script/GuiAction.h"
#include "script/VScript.h"
#include "ui/mainwindow/ProjectSession.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

// Process-wide: a text field, a popup or a modal window owns the keyboard.
bool g_inputCaptured = false;
// The click or Menu key whose context-menu event is being dispatched: each
// level of its way up the parent widgets comes through the filter again. Its
// global position, the count of menus run when it came, and the widget it
// reached last; a new click starts again at the widget under it.
struct ContextClick {
    QPoint pos;
    int menusRun = 0;
    QPointer<QWidget> level;
    bool served = false;   // the main window asked a window for its menu
};
std::optional<ContextClick> g_contextClick;

// A widget that takes text: its input method reports a maximum length.
bool IsTextField(QWidget *widget)
{
    if (!widget || !widget->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    QInputMethodQueryEvent query(Qt::ImMaximumTextLength);
    QCoreApplication::sendEvent(widget, &query);
    return query.value(Qt::ImMaximumTextLength).toInt() > 0;
}

// The debugger window a focus widget belongs to: a window inside it, else the one around it.
CWindow *WindowOfWidget(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (CWindow *child = CWindow::GetChildWindow(widget))
        return child;
    return CWindow::GetContainingWindow(widget);
}

} // namespace

bool CMainWindow::IsInputCaptured()
{
    return g_inputCaptured;
}

bool CMainWindow::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    bool result = false;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(pEvent);
        // A click into the disassembly the focus was moved to makes it the user's view.
        if (pWatched->isWidgetType()
            && WindowOfWidget(static_cast<QWidget *>(pWatched)) == m_toolWindows[TOOL_WINDOW_DISASSEMBLY])
            m_disassemblyShownForPC = false;
        if (pWatched == this)
            OnWindowClicked(pWatched, mouse->position().toPoint(), int(mouse->button()));
        else if (auto *tabBar = qobject_cast<QTabBar *>(pWatched))
            OnTabBarClicked(tabBar, mouse->position().toPoint(), int(mouse->button()));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_tabTargetIndex != m_tabStartIndex)
            m_tabBarTimer->start();
        break;
    case QEvent::KeyPress:
        result = OnKeyPressed(pWatched, static_cast<QKeyEvent *>(pEvent));
        break;
    case QEvent::Paint:
        // The first paint of the main window itself starts the start-up, once.
        if (pWatched == this && !m_firstPaint) {
            m_firstPaint = true;
            m_startTimer->start();
        }
        if (auto *tabBar = qobject_cast<QTabBar *>(pWatched); tabBar && tabBar->count() > 0
            && tabBar->currentIndex() < 0) {
            tabBar->setCurrentIndex(0);
            tabBar->updateGeometry();
        }
        break;
    case QEvent::ContextMenu: {
        // One click, one menu: once a window showed its menu, the parents the
        // event still travels to (it is marked ignored below) take nothing.
        const QPoint at = static_cast<QContextMenuEvent *>(pEvent)->globalPos();
        auto *widget = qobject_cast<QWidget *>(pWatched);
        const bool upward = widget && g_contextClick && g_contextClick->pos == at && g_contextClick->level
                            && g_contextClick->level->parentWidget() == widget;
        if (!upward)
            g_contextClick = ContextClick{at, CPopupMenu::GetRunCount(), widget};
        else if (g_contextClick->served || g_contextClick->menusRun != CPopupMenu::GetRunCount())
            return true;
        else
            g_contextClick->level = widget;
        CWindow *container = widget ? CWindow::GetContainingWindow(widget) : nullptr;
        if (pWatched == this || (container && container->IsFloating())) {
            OnContextMenuEvent(static_cast<QContextMenuEvent *>(pEvent));
            g_contextClick->served = true;
        } else
            pEvent->ignore();
        break;
    }
    case QEvent::WindowStateChange:
        if (pWatched == this)
            OnTabBarUpdateTimerTimeout();
        break;
    case QEvent::Hide:
        if (pWatched->isWidgetType() && static_cast<QWidget *>(pWatched)->windowType() == Qt::Popup)
            QTimer::singleShot(0, this, &CMainWindow::TakeUpFocusGivenDuringAMenu);
        break;
    default:
        break;
    }
    if (pEvent->type() == QEvent::Leave)
        CToolTip::_GetSingleton()->Hide();
    TrackInputCapture(pWatched, pEvent);
    return result;
}

void CMainWindow::TakeUpFocusGivenDuringAMenu()
{
    // Qt ignores the window manager's focus while a menu is open (it takes it
    // for a late event of the window the menu came from); when the window
    // manager gave one of our windows the focus just then, the window active
    // once the menu is gone is none or the one before, and the keys and
    // shortcuts do nothing until a click.
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus || QApplication::activePopupWidget())
        return;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == focus && top->isVisible() && top != QApplication::activeWindow()) {
            // A window a dialog blocks stays inactive.
            if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != top)
                return;
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            QApplication::setActiveWindow(top);
            QT_WARNING_POP
            return;
        }
}

void CMainWindow::TrackInputCapture(QObject *pWatched, QEvent *pEvent)
{
    auto *widget = qobject_cast<QWidget *>(pWatched);
    if (!widget)
        return;
    switch (pEvent->type()) {
    case QEvent::FocusIn:
        if (IsTextField(widget))
            g_inputCaptured = true;
        break;
    case QEvent::FocusOut:
        if (IsTextField(widget))
            g_inputCaptured = false;
        break;
    case QEvent::Show:
        if (widget->windowType() == Qt::Popup)
            g_inputCaptured = true;
        break;
    case QEvent::WindowBlocked:
        g_inputCaptured = true;
        break;
    case QEvent::WindowUnblocked:
    case QEvent::Close:
        g_inputCaptured = false;
        break;
    default:
        break;
    }
}

void CMainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // The filter has routed it to the window under the mouse already.
    event->accept();
}

bool CMainWindow::OnKeyPressed(QObject *, QKeyEvent *pEvent)
{
    if (!pEvent)
        return false;
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    if (pEvent->key() == Qt::Key_S && (modifiers & Qt::AltModifier) && (modifiers & Qt::ShiftModifier)) {
        FocusSourceEditor();
        SetActiveCodeWindow(m_toolWindows[TOOL_WINDOW_SOURCE]);
    }
    if (pEvent->key() == Qt::Key_Escape) {
        for (CWindow *window : GetWindowList())
            if (window->HasFocus() && window->IsEscKeyOpActive())
                return false;
        if (!g_inputCaptured)
            FocusSourceEditor();
    }
    // Qt gives a shifted key its own code ("+" for Shift+=): the key's text
    // stands for the key as the user sees it.
    const int key = pEvent->key();
    if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Meta)
        return false;
    const QString keyText = QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(QKeySequence::PortableText);
    if (keyText.isEmpty())
        return false;
    // A character typed into a text field is the field's, even where "="
    // would stand for a window's "+".
    const bool typed = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && !pEvent->text().isEmpty() && pEvent->text().at(0).isPrint();
    if (typed && g_inputCaptured)
        return false;
    for (const GUI_ACTION &record : GuiAction::FindByAltShortcut(keyText)) {
        if (record.Action && IsActionWindowFocused(record.Action)) {
            (void)GuiAction::Trigger(record.ActionID);
            return true;
        }
    }
    return false;
}

bool CMainWindow::IsActionWindowFocused(QAction *pAction)
{
    if (!pAction)
        return false;
    // The action's owner: the first window among its parents.
    CWindow *owner = nullptr;
    for (QObject *object = pAction->parent(); object && !owner; object = object->parent())
        owner = qobject_cast<CWindow *>(object);
    if (!owner || owner == this)
        return true;
    return owner->HasFocus() || owner == m_toolWindows[TOOL_WINDOW_SOURCE];
}

void CMainWindow::OnContextMenuEvent(QContextMenuEvent *)
{
    // The same click seen again on its way up is held back by the filter.
    const QPoint cursor = QCursor::pos();
    CWindow *target = nullptr;
    for (QWidget *widget = QApplication::widgetAt(cursor); widget && !target; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<CWindow *>(widget); window && window != this)
            target = window;
    }
    if (target)
        target->ShowContextMenu(target->mapFromGlobal(cursor));
    else
        OnContextMenuRequested(mapFromGlobal(cursor));
}

void CMainWindow::OnWindowClicked(QObject *pSource, QPoint Pos, int Button)
{
    if (auto *tabBar = qobject_cast<QTabBar *>(pSource))
        OnTabBarClicked(tabBar, Pos, Button);
    else if (Button == Qt::RightButton)
        OnTabBarUpdateTimerTimeout();
}

// --- Dock tabs --------------------------------------------------------------------------

void CMainWindow::OnTabBarClicked(QTabBar *pTabBar, QPoint Pos, int)
{
    m_pendingTabDock = nullptr;
    const int index = pTabBar ? pTabBar->tabAt(Pos) : -1;
    if (index < 0)
        return;
    m_tabStartIndex = index;
    m_tabTargetIndex = index;
    const QString text = pTabBar->tabText(index);
    for (CDockWindow *dock : m_dockList) {
        if (dock->windowTitle() == text) {
            m_pendingTabDock = dock;
            dock->setFocus();
        }
    }
}

void CMainWindow::OnTabMoved(int ToIndex, int)
{
    m_tabTargetIndex = ToIndex;
}

void CMainWindow::OnTabBarUpdateTimerTimeout()
{
    MakeTabBarsMovable();
    RetabPendingDock();
}

void CMainWindow::OnWindowFloatingStateChanged()
{
    OnTabBarUpdateTimerTimeout();
}

void CMainWindow::MakeTabBarsMovable()
{
    for (QTabBar *tabBar : findChildren<QTabBar *>()) {
        if (!tabBar->isMovable()) {
            tabBar->setMovable(true);
            // The signal names the tab's old place first.
            connect(tabBar, &QTabBar::tabMoved, this, [this](int from, int to) { OnTabMoved(to, from); });
            tabBar->installEventFilter(this);
        }
        tabBar->setElideMode(Qt::ElideNone);
    }
}

void CMainWindow::RetabPendingDock()
{
    if (!m_pendingTabDock)
        return;
    // The group in its layout order, the dragged dock put where it was dropped.
    QList<QDockWidget *> group = tabifiedDockWidgets(m_pendingTabDock);
    const int target = std::max(0, std::min(m_tabTargetIndex, int(group.size()) - 1));
    group.insert(target, m_pendingTabDock);
    if (group.size() < 2 || m_tabStartIndex == target || m_tabStartIndex >= group.size())
        return;
    // Taken out and tabbed again one by one, each lands behind the one
    // before it; the first keeps the group's place in its area.
    for (int i = 1; i < group.size(); ++i) {
        removeDockWidget(group[i]);
        tabifyDockWidget(group[i - 1], group[i]);
        group[i]->show();
    }
    group[target]->raise();
    m_tabStartIndex = target;
    m_tabTargetIndex = target;
    m_pendingTabDock = nullptr;
}

// --- Focus -----------------------------------------------------------------------------

void CMainWindow::OnFocusChanged(QWidget *pOld, QWidget *pNew)
{
    CToolTip::_GetSingleton()->Hide();
    CWindow *newWindow = WindowOfWidget(pNew);
    CWindow *oldWindow = WindowOfWidget(pOld);
    // The focus came into the application from outside.
    if (!pOld && pNew)
        OnFocusChanged(true);
    if (newWindow && oldWindow) {
        SetActiveCodeWindow(newWindow);
        SetActiveMemoryWindow(newWindow);
    }
}

void CMainWindow::OnFocusChanged(bool HasFocus)
{
    if (!HasFocus || m_closing)
        return;
    // The project file may have been edited outside while the user was away.
    if (VScript::ReloadIfModified() > 0)
        m_projectSession->ReportProjectScriptError();
    (void)CheckProgramFileChanged();   // the answer is acted on inside
    UpdateActions();
}
