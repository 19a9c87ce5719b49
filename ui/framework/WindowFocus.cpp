// CWindow: visibility and focus tracking, child-event routing, scrolling, drops, size and window lookup.
#include "ui/framework/Window.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolTip.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGestureEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// Old window names that project files and scripts may still use.
struct NameAlias {
    const char *OldName;
    const char *CurrentName;
};
const NameAlias kNameAliases[] = {
    {"Threads", "Tasks"},
    {"Memory", "Memory Content"},
    {"Data Breakpoints", "Breakpoints on Data"},
    {"Vexlo Web Control", "Vexlo Control Panel"},
};

// The window a focus widget belongs to: the one inside it (a dock that
// took the focus), else the one around it.
CWindow *WindowOfFocusWidget(QWidget *widget)
{
    if (CWindow *child = CWindow::GetChildWindow(widget))
        return child;
    return CWindow::GetContainingWindow(widget);
}

} // namespace

// --- Lookup -------------------------------------------------------------------

CWindow *CWindow::GetContainingWindow(QWidget *pWidget)
{
    for (QWidget *w = pWidget; w; w = w->parentWidget())
        if (auto *window = qobject_cast<CWindow *>(w))
            return window;
    return nullptr;
}

CWindow *CWindow::GetChildWindow(QWidget *pWidget)
{
    if (!pWidget)
        return nullptr;
    for (QObject *child : pWidget->children()) {
        if (auto *window = qobject_cast<CWindow *>(child))
            return window;
        if (auto *widget = qobject_cast<QWidget *>(child))
            if (CWindow *window = GetChildWindow(widget))
                return window;
    }
    return nullptr;
}

QStringList CWindow::GetWindowNameAliases(const QString &Name)
{
    QStringList names;
    for (const NameAlias &alias : kNameAliases)
        if (Name == QLatin1String(alias.OldName))
            names << QString::fromLatin1(alias.CurrentName);
    return names;
}

CDockWindow *CWindow::GetDock() const
{
    for (QWidget *w = const_cast<CWindow *>(this); w; w = w->parentWidget())
        if (auto *dock = qobject_cast<CDockWindow *>(w))
            return dock;
    return nullptr;
}

// --- Visibility ---------------------------------------------------------------

bool CWindow::IsVisible()
{
    if (m_dock) {
        // A shown floating dock counts as seen even when other windows cover it.
        if (m_dock->isFloating())
            return m_dock->isVisible();
        // A docked tab behind another is shown but has no visible region.
        return !m_dock->visibleRegion().isEmpty();
    }
    return !visibleRegion().isEmpty();
}

bool CWindow::IsObscured()
{
    const QWidget *parent = parentWidget();
    if (!parent || !parent->isVisible())
        return false;
    return !IsVisible();
}

bool CWindow::IsFloating()
{
    const CDockWindow *dock = GetDock();
    return dock && dock->isFloating();
}

// --- Focus --------------------------------------------------------------------

void CWindow::OnFocusChanged(QWidget *pOld, QWidget *pNew)
{
    CWindow *newWindow = WindowOfFocusWidget(pNew);
    CWindow *oldWindow = WindowOfFocusWidget(pOld);
    // Focus moving inside one window, or outside all windows, changes nothing.
    if (newWindow == oldWindow)
        return;
    if (oldWindow == this) {
        m_hasFocus = false;
        emit FocusChanged(false);
    } else if (newWindow == this) {
        m_hasFocus = true;
        emit FocusChanged(true);
        // The main window shows the focused window's status text.
        emit StatusTextChanged();
    }
}

void CWindow::OnFocusChanged(bool HasFocus)
{
    if (CDockWindow *dock = GetDock())
        dock->SetActive(HasFocus);
}

// --- Events of child widgets ------------------------------------------------

bool CWindow::eventFilter(QObject *pObject, QEvent *pEvent)
{
    switch (pEvent->type()) {
    case QEvent::Paint:
        return OnPaint(qobject_cast<QWidget *>(pObject));
    case QEvent::ToolTip:
        OnTooltipRequested(static_cast<QHelpEvent *>(pEvent)->pos());
        return false;
    case QEvent::MouseButtonPress:
        CToolTip::_GetSingleton()->Hide();
        return false;
    case QEvent::Gesture:
        OnGestureEvent(static_cast<QGestureEvent *>(pEvent));
        return false;
    default:
        return false;
    }
}

bool CWindow::OnPaint(QWidget *)
{
    return false;
}

// --- Scrolling ------------------------------------------------------------------

QList<QScrollBar *> CWindow::GetScrollBars() const
{
    const QList<QScrollBar *> bars = findChildren<QScrollBar *>();
    // More than one view's pair: which one to move is unclear, so none moves.
    if (bars.isEmpty() || bars.size() > 2)
        return {};
    return bars;
}

void CWindow::ScrollToTop()
{
    for (QScrollBar *bar : GetScrollBars())
        if (bar->orientation() == Qt::Vertical)
            bar->setValue(bar->minimum());
}

void CWindow::ScrollToBottom()
{
    for (QScrollBar *bar : GetScrollBars())
        if (bar->orientation() == Qt::Vertical)
            bar->setValue(bar->maximum());
}

void CWindow::ScrollBy(int dx, int dy)
{
    // setValue clamps to the bar's range.
    for (QScrollBar *bar : GetScrollBars())
        bar->setValue(bar->value() + (bar->orientation() == Qt::Horizontal ? dx : dy));
}

void CWindow::ScrollToLeft() { ScrollBy(-65535, 0); }
void CWindow::ScrollToRight() { ScrollBy(65535, 0); }

// --- Drops --------------------------------------------------------------------

void CWindow::OnDragEnter(QDragEnterEvent *pEvent)
{
    if (pEvent && TestFlag(WINDOW_FLAG_ACCEPT_DROPS) && pEvent->mimeData()
        && pEvent->mimeData()->hasFormat(QStringLiteral("text/plain")))
        pEvent->acceptProposedAction();
}

void CWindow::dragEnterEvent(QDragEnterEvent *event)
{
    OnDragEnter(event);
}

void CWindow::dropEvent(QDropEvent *event)
{
    OnDragDrop(event);
}

// --- Size ---------------------------------------------------------------------

QSize CWindow::sizeHint() const
{
    if (const CDockWindow *dock = GetDock())
        return dock->sizeHint();
    return QSize(300, 300);
}

void CWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    emit SizeChanged(event->size().width(), event->size().height());
}
