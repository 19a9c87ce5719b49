// CMainStyle: the look of the main window's docks, tabs, toolbars and status bar, drawn over the application's style.
#include "ui/framework/MainStyle.h"

#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Pixmaps.h"

#include <QApplication>
#include <QDockWidget>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>

namespace {

// Space before a dock's title text and between it and its lines.
constexpr int kTitleTextLeft = 3;
constexpr int kTitleTextTopBottom = 1;
constexpr int kTitleLine = 1;
// The close button's height and its icon's size.
constexpr int kCloseButtonHeight = 16;
constexpr int kCloseIconSize = 10;
// Space around a tab's text beside and above (below) it.
constexpr int kTabSide = 12;
constexpr int kTabBelowText = 3;
constexpr int kTopTabAboveText = 2;

// The top line of a highlighted title.
const QColor kHighlightedTopLine(0x00, 0x00, 0x8b);

bool IsHorizontalTab(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedNorth || shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularNorth
           || shape == QTabBar::TriangularSouth;
}

bool IsTopTab(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedNorth || shape == QTabBar::TriangularNorth;
}

// Space around a tab's contents: left, top, right, bottom.
QMargins TabPadding(const QStyleOption *option)
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    if (!tab || !IsHorizontalTab(tab->shape))
        return QMargins();
    return QMargins(kTabSide, IsTopTab(tab->shape) ? kTopTabAboveText : 0, kTabSide, kTabBelowText);
}

// The dock itself, or the dock whose title button it is. A dock asks for its
// buttons' icons first while it is made, before it is a CDockWindow.
const QDockWidget *DockOf(const QWidget *widget)
{
    if (const auto *dock = qobject_cast<const QDockWidget *>(widget))
        return dock;
    return widget ? qobject_cast<const QDockWidget *>(widget->parentWidget()) : nullptr;
}

bool IsHighlightedDock(const QWidget *widget)
{
    const auto *dock = qobject_cast<const CDockWindow *>(DockOf(widget));
    return dock && dock->IsHighlighted();
}

bool IsDockButton(const QWidget *widget, const char *name)
{
    return widget && qobject_cast<const QDockWidget *>(widget->parentWidget())
           && widget->objectName() == QLatin1String(name);
}

} // namespace

CMainStyle::CMainStyle(const QString &BaseKey)
    : QProxyStyle(BaseKey)
{
}

CMainStyle::~CMainStyle() = default;

QRect CMainStyle::TitleTextRect(const QStyleOptionDockWidget &Option) const
{
    // The text keeps to the place the base style gives it beside its own
    // buttons and icons, as it always did: titles are cut short where they
    // were. A plain instance of the base style, asked once, tells the room.
    if (!m_titleRoomKnown) {
        m_titleRoomKnown = true;
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(baseStyle()->name()));
        QStyleOptionDockWidget probe;
        probe.rect = QRect(0, 0, 1000, 20);
        for (int buttons = 0; buttons < 3; ++buttons) {
            probe.closable = buttons > 0;
            probe.floatable = buttons > 1;
            const QRect text = plain ? plain->subElementRect(SE_DockWidgetTitleBarText, &probe, nullptr) : probe.rect;
            m_titleLeft = text.left();
            m_titleRightRoom[buttons] = probe.rect.right() - text.right();
        }
    }
    const int buttons = Option.closable ? (Option.floatable ? 2 : 1) : 0;
    QRect r = Option.rect;
    r.setLeft(r.left() + m_titleLeft);
    r.setRight(r.right() - m_titleRightRoom[buttons]);
    return r;
}

CMainStyle *CMainStyle::Install()
{
    if (auto *style = qobject_cast<CMainStyle *>(QApplication::style()))
        return style;
    auto *style = new CMainStyle(QApplication::style()->name());
    QApplication::setStyle(style);
    return style;
}

void CMainStyle::SetSeparatorColor(const QColor &Color)
{
    m_separatorColor = Color;
}

void CMainStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *bar = qobject_cast<QTabBar *>(widget))
        bar->setDrawBase(false);
    // The close button fills the title's height below its top line.
    if (IsDockButton(widget, "qt_dockwidget_closebutton"))
        widget->setMinimumSize(kCloseButtonHeight, kCloseButtonHeight);
}

void CMainStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    switch (element) {
    case PE_FrameStatusBarItem:
        return;
    case PE_IndicatorDockWidgetResizeHandle:
        // The separators between docks side by side; those between rows keep the base style's.
        if (m_separatorColor.isValid() && !(option->state & State_Horizontal)) {
            painter->fillRect(option->rect, m_separatorColor);
            return;
        }
        break;
    case PE_PanelToolBar:
        return;  // drawn with the toolbar itself
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CMainStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    switch (element) {
    case CE_ToolBar: {
        const QRect r = option->rect;
        painter->fillRect(r, option->palette.color(QPalette::Window));
        painter->fillRect(QRect(r.left(), r.top(), r.width(), kTitleLine), option->palette.color(QPalette::Light));
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), kTitleLine), option->palette.color(QPalette::Dark));
        return;
    }
    case CE_TabBarTabShape:
        // Rounded tabs have the plain shape of the classic style; the
        // triangular ones of the dock areas are the same in every style.
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option)) {
            if (tab->shape == QTabBar::RoundedNorth || tab->shape == QTabBar::RoundedSouth) {
                if (!m_tabStyle)
                    m_tabStyle.reset(QStyleFactory::create(QStringLiteral("Windows")));
                if (m_tabStyle) {
                    m_tabStyle->drawControl(element, option, painter, widget);
                    return;
                }
            }
        }
        break;
    case CE_DockWidgetTitle: {
        const auto *dock = qstyleoption_cast<const QStyleOptionDockWidget *>(option);
        if (!dock || dock->verticalTitleBar)
            break;
        const bool highlighted = IsHighlightedDock(widget);
        const QRect r = option->rect;
        painter->save();
        if (highlighted)
            painter->fillRect(r, GetColor(COLOR_HIGHLIGHT_DARK));
        painter->fillRect(QRect(r.left(), r.top(), r.width(), kTitleLine),
                          highlighted ? kHighlightedTopLine : option->palette.color(QPalette::Light));
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), kTitleLine), option->palette.color(QPalette::Dark));
        if (!dock->title.isEmpty()) {
            QFont font = painter->font();
            if (highlighted) {
                font.setBold(true);
                painter->setFont(font);
            }
            const QRect text = TitleTextRect(*dock).adjusted(kTitleTextLeft, kTitleLine + kTitleTextTopBottom, 0,
                                                             -(kTitleLine + kTitleTextTopBottom));
            const QString title = painter->fontMetrics().elidedText(dock->title, Qt::ElideRight, text.width());
            if (highlighted) {
                painter->setPen(Qt::white);
                painter->drawText(text, Qt::AlignLeft | Qt::TextHideMnemonic, title);
            } else {
                drawItemText(painter, text, Qt::AlignLeft | Qt::TextHideMnemonic, option->palette,
                             option->state & State_Enabled, title, QPalette::WindowText);
            }
        }
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int CMainStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_DockWidgetTitleMargin:
        return kTitleLine + kTitleTextTopBottom;
    case PM_DockWidgetTitleBarButtonMargin:
        if (DockOf(widget) && !qobject_cast<const QDockWidget *>(widget))
            return 0;  // the title buttons are as big as their icons
        break;
    case PM_SmallIconSize:
        // The size of the title buttons' icons: the float button shows none.
        if (IsDockButton(widget, "qt_dockwidget_closebutton"))
            return kCloseIconSize;
        if (IsDockButton(widget, "qt_dockwidget_floatbutton"))
            return 0;
        break;
    case PM_DockWidgetSeparatorExtent:
        if (m_separatorColor.isValid())
            return 1;
        break;
    case PM_ToolBarFrameWidth:
        return 0;
    case PM_TabBarTabHSpace:
    case PM_TabBarTabVSpace:
        // The tab's padding is added to its size and taken off its text's place.
    case PM_TabBarTabShiftHorizontal:
    case PM_TabBarTabShiftVertical:
        return 0;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize CMainStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                   const QWidget *widget) const
{
    if (type == CT_TabBarTab) {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        const QMargins padding = TabPadding(option);
        QSize result = size.grownBy(padding);
        if (tab && !tab->icon.isNull())
            result.rwidth() += 12;  // the icon's offset and spacing, as the base style lays it out
        return result;
    }
    if (type == CT_LineEdit) {
        // A line edit without frame is as tall as its text: the base style's
        // room for a frame would make the console's input line taller.
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (frame && frame->lineWidth == 0)
            return size;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect CMainStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    switch (element) {
    case SE_TabBarTabText:
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option)) {
            QStyleOptionTab inner(*tab);
            inner.rect = tab->rect.marginsRemoved(TabPadding(option));
            return QProxyStyle::subElementRect(element, &inner, widget);
        }
        break;
    case SE_DockWidgetCloseButton:
    case SE_DockWidgetFloatButton: {
        const auto *dock = qstyleoption_cast<const QStyleOptionDockWidget *>(option);
        if (!dock || dock->verticalTitleBar)
            break;
        // The close button at the right end of the title, centred in its
        // height; the float button, which shows nothing, has no height there.
        const QRect r = option->rect;
        const int side = kCloseButtonHeight;
        if (element == SE_DockWidgetFloatButton)
            return QRect(r.right() + 1 - side, r.top() + r.height() / 2, side, 0);
        return QRect(r.right() + 1 - side, r.top() + (r.height() - side) / 2, side, side);
    }
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QIcon CMainStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    if (DockOf(widget)) {
        if (standardIcon == SP_TitleBarCloseButton)
            return GetIcon(IsHighlightedDock(widget) ? QStringLiteral("titlebar-close-icon-white.png")
                                                     : QStringLiteral("titlebar-close-icon.png"));
        if (standardIcon == SP_TitleBarNormalButton)
            return QIcon();
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
