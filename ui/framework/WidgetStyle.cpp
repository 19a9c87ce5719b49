// The common look of dialogs and widgets.
#include "WidgetStyle.h"

#include "Colors.h"
#include "Fonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLayout>
#include <QWidget>

// Applies style sheets, colours and fonts to widgets, centres one widget on another, and empties
// layouts or finds widgets for callers. The background functions and InitDialogAppearance each
// replace the whole style sheet, so the last call wins. Nothing is remembered between calls.
void SetStyleSheetText(QWidget *widget, const QString &text)
{
    if (widget && widget->styleSheet() != text)
        widget->setStyleSheet(text);
}

void SetWidgetBackground(QWidget *widget, const QColor &color)
{
    if (!widget)
        return;
    // name() leaves out the alpha, so a translucent colour comes out opaque. The QWidget selector
    // also matches the widgets inside.
    widget->setStyleSheet(QStringLiteral("QWidget {background:") + color.name() + QLatin1Char('}'));
}

void SetWidgetBackgroundRole(QWidget *widget, QPalette::ColorRole role)
{
    if (!widget)
        return;
    SetWidgetBackground(widget, widget->palette().color(role));
}

void SetWidgetFont(QWidget *widget, const QFont &font)
{
    if (!widget)
        return;
    widget->setFont(font);
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    // Set on each one because a font that a child was given explicitly would not follow its
    // parent's.
    for (QWidget *child : children)
        child->setFont(font);
}

void InitDialogAppearance(QWidget *dialog)
{
    if (!dialog)
        return;
    // Changing the flags hides a widget that is already shown, so this belongs before show().
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    SetWidgetFont(dialog, GetFont(FONT_APP));
    dialog->setStyleSheet(QStringLiteral("gridline-color:") + GetColor(COLOR_TABLE_GRID_LINES).darker(120).name());
}

void CenterOnWidget(QWidget *widget, const QWidget *other)
{
    if (!widget || !other)
        return;
    const QPoint c = other->geometry().center();
    const int w = widget->geometry().width();
    const int h = widget->geometry().height();
    // A 200 by 100 widget over a centre of (500, 300) lands at (400, 250). The present size is
    // used, so it should be settled before the call.
    widget->setGeometry(c.x() - w / 2, c.y() - h / 2, w, h);
}

void CenterOnParent(QWidget *widget)
{
    if (widget)
        CenterOnWidget(widget, widget->parentWidget());
}

void ClearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleting a layout leaves its widgets alive, so the inner one is emptied before it is
        // deleted as an item below.
        if (QLayout *inner = item->layout())
            ClearLayout(inner);
        // Null for spacers and nested layouts, where delete does nothing. Widgets go at once, not
        // through deleteLater, so none of them may be in the middle of its own event or signal.
        delete item->widget();
        delete item;
    }
}

QWidget *GetMainWindowWidget()
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (w->objectName() == QLatin1String("MainWindow"))
            return w;
    }
    return nullptr;
}

QDialogButtonBox *GetDialogButtonBox(QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QList<QDialogButtonBox *> boxes = widget->findChildren<QDialogButtonBox *>();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

QFrame *CreateSunkenLine(QWidget *parent, const QString &objectName)
{
    auto *line = new QFrame(parent);
    line->setObjectName(objectName);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
