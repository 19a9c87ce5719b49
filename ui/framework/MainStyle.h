// CMainStyle: the look of the main window's docks, tabs, toolbars and status bar, drawn over the application's style.
#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QRect>

#include <memory>

class QStyleOptionDockWidget;

// The application's own style with the main window's look: dock titles
// between a light line above and a dark line below, highlighted (see
// CDockWindow::SetActive) in the highlight colour with a bold white title and
// a white close icon; docks' float buttons without icon; tab bars without a
// base line and with wider tabs; toolbars with a light line above and a dark
// line below; status bar items without frame; and, once given a colour, one
// pixel wide dock separators in it.
// A style and not a style sheet on the main window: such a sheet sends every
// widget of the window through the sheet's style, a fifth of the start-up.
// Widgets with a sheet of their own draw what it leaves out with this style.
// Thread: GUI.
class CMainStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a new instance of the style with this key (the application's).
    explicit CMainStyle(const QString &BaseKey);
    ~CMainStyle() override;

    // Makes it the application's style unless it is already; gives it.
    static CMainStyle *Install();
    // The colour of the separators between docks; an invalid colour leaves
    // them to the base style. Windows already shown need a StyleChange event
    // to take the new width.
    void SetSeparatorColor(const QColor &Color);
    QColor GetSeparatorColor() const { return m_separatorColor; }

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

private:
    // Where the title's text goes in the title bar.
    QRect TitleTextRect(const QStyleOptionDockWidget &Option) const;

    QColor m_separatorColor;
    mutable bool m_titleRoomKnown = false;
    mutable int m_titleLeft = 0;
    // By the number of title buttons (none, close, close and float).
    mutable int m_titleRightRoom[3] = {};
    // Draws the shape of rounded tabs; made when the first one is drawn.
    mutable std::unique_ptr<QStyle> m_tabStyle;
};
