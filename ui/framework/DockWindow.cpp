// CDockWindow: the dock frame of a debugger window, its highlighted title and its state text.
#include "ui/framework/DockWindow.h"

#include "ui/framework/Painting.h"
#include "ui/framework/StateText_p.h"
#include "ui/framework/Window.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionDockWidget>
#include <QStylePainter>
#include <QWindow>

#include <algorithm>
#include <set>

namespace {

// Key texts of the state values, in index order; saved in project user files.
const char *const kStateKeys[CDockWindow::STATE_NUM_KEYS] = {
    "OpenWindow", "DockArea", "x", "y", "w", "h", "FilterBarShown", "ExecCountersShown",
};

// The area codes (Qt's dock areas, and the floating code) and their names in the text.
struct AreaName {
    int Area;
    const char *Name;
};
const AreaName kAreaNames[] = {
    {Qt::LeftDockWidgetArea, "LEFT"},
    {Qt::RightDockWidgetArea, "RIGHT"},
    {Qt::BottomDockWidgetArea, "BOTTOM"},
    {CDockWindow::DOCK_AREA_FLOATING, "FLOATING"},
};

QString AreaText(int area)
{
    for (const AreaName &a : kAreaNames)
        if (a.Area == area)
            return QString::fromLatin1(a.Name);
    return QString();
}

// "Bottom-Left" is bottom: the words are tested in this order.
int AreaFromText(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("bottom")))
        return Qt::BottomDockWidgetArea;
    if (lower.contains(QLatin1String("left")))
        return Qt::LeftDockWidgetArea;
    if (lower.contains(QLatin1String("right")))
        return Qt::RightDockWidgetArea;
    if (lower.contains(QLatin1String("floating")))
        return CDockWindow::DOCK_AREA_FLOATING;
    return 0;
}

// The position and size the user sees: a tab behind another lies at
// negative coordinates, so its visible sibling stands in for it (0 without
// one). Floating docks keep their own screen position, which may be
// negative on a screen left of or above the primary one.
QRect ShownGeometry(QDockWidget *dock, bool horizontal)
{
    const QRect own = dock->frameGeometry();
    if (dock->isFloating() || (horizontal ? own.x() : own.y()) >= 0)
        return own;
    if (QDockWidget *sibling = CDockWindow::GetVisibleTabSibling(dock))
        return sibling->frameGeometry();
    return QRect();
}

// The frame of a window as far as the window manager has told it; the
// window alone while the manager's frame around it is not known yet (a
// frame that does not enclose the window is one it is still building).
QRect KnownFrame(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return frame.contains(window->geometry()) ? frame : window->geometry();
}

// Mapped by the window manager: it is placed and shown where the user sees it.
bool IsOnScreen(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->isExposed();
}

int IndexAmong(const QList<CDockWindow *> &docks, bool horizontal, int value)
{
    std::set<int> values;
    for (CDockWindow *dock : docks) {
        const QRect shown = ShownGeometry(dock, horizontal);
        values.insert(horizontal ? shown.x() : shown.y());
    }
    return StateText::IndexIn(values, value);
}

I32 ItemValue(int key, const QString &text)
{
    switch (key) {
    case CDockWindow::STATE_OPEN_WINDOW:
        return I32(Util::Hash32(text));
    case CDockWindow::STATE_DOCK_AREA:
        return AreaFromText(text);
    case CDockWindow::STATE_FILTER_BAR_SHOWN:
    case CDockWindow::STATE_EXEC_COUNTERS_SHOWN:
        return Util::ParseBool(text) ? 1 : 0;
    default:
        return text.toInt();  // 0 when it is no decimal number
    }
}

} // namespace

CDockWindow::CDockWindow(QWidget *pParent, Qt::WindowFlags Flags)
    : QDockWidget(pParent, Flags)
{
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    setFocusPolicy(Qt::StrongFocus);
}

QMainWindow *CDockWindow::MainWindow() const
{
    return qobject_cast<QMainWindow *>(parentWidget());
}

bool CDockWindow::IsHighlighted() const
{
    return m_highlighted;
}

void CDockWindow::SetActive(bool Highlighted)
{
    if (m_highlighted == Highlighted)
        return;
    m_highlighted = Highlighted;
    // The style draws the title and picks the close icon by the highlight:
    // the dock takes the icon again as for any change of style. The window
    // inside is not touched.
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &change);
    update();
}

// --- Positions ----------------------------------------------------------------

int CDockWindow::GetDockArea(QDockWidget *pDock)
{
    if (!pDock)
        return 0;
    if (pDock->isFloating())
        return DOCK_AREA_FLOATING;
    const auto *main = qobject_cast<QMainWindow *>(pDock->parentWidget());
    return main ? int(main->dockWidgetArea(pDock)) : 0;
}

QList<CDockWindow *> CDockWindow::GetDocksInArea(const QMainWindow *pMainWindow, int Area)
{
    QList<CDockWindow *> docks;
    if (!pMainWindow)
        return docks;
    for (CDockWindow *dock : pMainWindow->findChildren<CDockWindow *>(Qt::FindDirectChildrenOnly))
        if (!dock->isHidden() && GetDockArea(dock) == Area)
            docks << dock;
    return docks;
}

int CDockWindow::GetColumnIndex(const QMainWindow *pMainWindow, int Area, int X)
{
    return IndexAmong(GetDocksInArea(pMainWindow, Area), true, X);
}

int CDockWindow::GetRowIndex(const QMainWindow *pMainWindow, int Area, int Y)
{
    return IndexAmong(GetDocksInArea(pMainWindow, Area), false, Y);
}

QList<QDockWidget *> CDockWindow::GetTabifiedDocks(QDockWidget *pDock)
{
    const auto *main = pDock ? qobject_cast<QMainWindow *>(pDock->parentWidget()) : nullptr;
    return main ? main->tabifiedDockWidgets(pDock) : QList<QDockWidget *>();
}

QDockWidget *CDockWindow::GetVisibleTabSibling(QDockWidget *pDock)
{
    for (QDockWidget *sibling : GetTabifiedDocks(pDock))
        if (sibling->frameGeometry().x() >= 0)
            return sibling;
    return nullptr;
}

// --- State text -----------------------------------------------------------------

I32 CDockWindow::GetStoredState(int Key) const
{
    return Key >= 0 && Key < STATE_NUM_KEYS ? m_state[Key] : 0;
}

QRect CDockWindow::FloatingPlace() const
{
    return m_floatingPlace.isValid() ? m_floatingPlace : KnownFrame(this);
}

I32 CDockWindow::GetStateValue(int Key)
{
    const int area = GetDockArea(this);
    const bool floating = area == DOCK_AREA_FLOATING;
    switch (Key) {
    case STATE_DOCK_AREA:
        return area;
    case STATE_X:
        return floating ? FloatingPlace().x() : GetColumnIndex(MainWindow(), area, ShownGeometry(this, true).x());
    case STATE_Y:
        return floating ? FloatingPlace().y() : GetRowIndex(MainWindow(), area, ShownGeometry(this, false).y());
    case STATE_W:
        return floating ? FloatingPlace().width() : ShownGeometry(this, true).width();
    case STATE_H:
        return floating ? FloatingPlace().height() : ShownGeometry(this, false).height();
    case STATE_FILTER_BAR_SHOWN: {
        auto *window = qobject_cast<CWindow *>(widget());
        return window && window->TestFlag(WINDOW_FLAG_FILTER_BAR) ? 1 : 0;
    }
    default:
        return 0;
    }
}

void CDockWindow::GetStateText(QString &Text)
{
    // The execution counters belong to the source and disassembly windows
    // only; any other debugger window leaves the item out.
    auto *window = qobject_cast<CWindow *>(widget());
    bool withCounters = true;
    I32 counters = 0;
    if (window) {
        const SYSVAR *pref = nullptr;
        if (window->inherits("CSourceWindow"))
            pref = &SysVars[PREF_SHOW_SRC_CODE_PROFILE];
        else if (window->inherits("CDisassemblyWindow"))
            pref = &SysVars[PREF_SHOW_ASM_CODE_PROFILE];
        withCounters = pref != nullptr;
        if (pref)
            counters = pref->Value ? *pref->Value : -1;  // no value counts as -1
    }
    Text.clear();
    for (int key = 0; key < STATE_NUM_KEYS; ++key) {
        if (key == STATE_EXEC_COUNTERS_SHOWN && !withCounters)
            break;
        Text += QLatin1String(kStateKeys[key]) + QLatin1Char('=');
        switch (key) {
        case STATE_OPEN_WINDOW:
            Text += Util::QuoteText(objectName());
            break;
        case STATE_DOCK_AREA:
            Text += AreaText(GetStateValue(key));
            break;
        case STATE_FILTER_BAR_SHOWN:
            Text += GetStateValue(key) ? QLatin1Char('1') : QLatin1Char('0');
            break;
        case STATE_EXEC_COUNTERS_SHOWN:
            Text += counters ? QLatin1Char('1') : QLatin1Char('0');
            break;
        default:
            Text += QString::number(GetStateValue(key));
            break;
        }
        if (key < STATE_NUM_KEYS - 1)
            Text += QLatin1String(", ");
    }
}

bool CDockWindow::SetStateText(QString Text)
{
    if (Text.isEmpty()) {
        std::fill(std::begin(m_state), std::end(m_state), 0);
        return true;
    }
    return StateText::Apply(Text, kStateKeys, STATE_NUM_KEYS, Util::Hash32(Util::UnquoteText(objectName())), ItemValue,
                            m_state);
}

// --- Title bar --------------------------------------------------------------------

QSize CDockWindow::GetTitleMinSize(QWidget *pWidget)
{
    if (!pWidget)
        return QSize(0, 38);
    QFont bold = pWidget->font();
    bold.setBold(true);
    return QSize(QFontMetrics(bold).horizontalAdvance(pWidget->windowTitle() + QStringLiteral("----")), 38);
}

void CDockWindow::UpdateTitleMinSize()
{
    setMinimumSize(m_titleSizeHeld ? QSize(0, GetTitleMinSize(nullptr).height()) : GetTitleMinSize(this));
}

void CDockWindow::HoldTitleMinSize(bool Hold)
{
    if (m_titleSizeHeld == Hold)
        return;
    m_titleSizeHeld = Hold;
    UpdateTitleMinSize();
}

bool CDockWindow::StyleDrawsFrame(QWidget *pWidget)
{
    if (!pWidget)
        return false;
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOption option;
        option.initFrom(pWidget);
        option.rect = image.rect();
        pWidget->style()->drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &option, &painter, pWidget);
    }
    const QRgb centre = image.pixel(1, 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != centre)
                return true;
    return false;
}

QSize CDockWindow::sizeHint() const
{
    if (m_state[STATE_W] > 0 && m_state[STATE_H] > 0)
        return QSize(m_state[STATE_W], m_state[STATE_H]);
    return QSize(300, 300);
}

void CDockWindow::keyPressEvent(QKeyEvent *event)
{
    // The window's own shortcuts work while the dock itself has the focus
    // (an empty window hands the focus to its dock).
    auto *window = qobject_cast<CWindow *>(widget());
    if (!window)
        return;
    const QString text = GetShortcutText(event->key(), int(event->modifiers()));
    if (text.isEmpty())
        return;
    const QKeySequence keys(text, QKeySequence::PortableText);
    for (QAction *action : window->actions())
        if (action && !action->shortcut().isEmpty() && action->shortcut() == keys)
            action->trigger();
}

void CDockWindow::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    if (isFloating()) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameDockWidget, frame);
    }
    QStyleOptionDockWidget option;
    initStyleOption(&option);
    // The title bar shows the window's current title (a memory window's
    // address, for instance), not the dock's fixed one.
    if (const QWidget *content = widget())
        if (!content->windowTitle().isEmpty())
            option.title = content->windowTitle();
    painter.drawControl(QStyle::CE_DockWidgetTitle, option);
}

void CDockWindow::closeEvent(QCloseEvent *event)
{
    // The dock never closes itself: the command hides it, so a script and
    // the console see the same command as the click.
    event->ignore();
    auto *window = qobject_cast<CWindow *>(widget());
    (void)GuiAction::Perform(ACTION_WINDOW_CLOSE, window ? window->GetName() : windowTitle());
    event->ignore();
}

void CDockWindow::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    SetActive(false);
    UpdateTitleMinSize();
    // Shown floating, the dock is where it asked to be (the place a layout
    // restored, or where it left its area): the window manager honours that
    // place. Until the manager has mapped it, the moves it reports are its
    // half-done answers, taken while the frame it builds is still at the
    // screen's origin, and the report that would correct them may never come.
    m_floatingPlace = isFloating() ? KnownFrame(this) : QRect();
}

void CDockWindow::moveEvent(QMoveEvent *event)
{
    QDockWidget::moveEvent(event);
    // The program's own moves count at once; the window system's once the dock is on screen.
    if (isFloating() && (!event->spontaneous() || IsOnScreen(this)))
        m_floatingPlace = KnownFrame(this);
}

void CDockWindow::resizeEvent(QResizeEvent *event)
{
    QDockWidget::resizeEvent(event);
    if (!isFloating())
        return;
    if (IsOnScreen(this))
        m_floatingPlace = KnownFrame(this);
    else if (!event->spontaneous() && m_floatingPlace.isValid())
        m_floatingPlace.setSize(KnownFrame(this).size());  // the position may be a report not yet to be trusted
}
