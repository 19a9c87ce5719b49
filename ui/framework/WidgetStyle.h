// The common look of dialogs and widgets: window flags, fonts, plain backgrounds, centring.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QDialogButtonBox;
class QFrame;
class QLayout;
class QString;
class QWidget;

// All functions: thread GUI; null widgets and layouts are ignored.

// Sets the style sheet unless the widget has that text already: setting one
// styles the widget and all it holds anew, even with the same text.
void SetStyleSheetText(QWidget *widget, const QString &text);
// Style sheet "QWidget {background:#rrggbb}".
void SetWidgetBackground(QWidget *widget, const QColor &color);
// The same with a colour of the widget's own palette.
void SetWidgetBackgroundRole(QWidget *widget, QPalette::ColorRole role);
// The widget and every descendant widget.
void SetWidgetFont(QWidget *widget, const QFont &font);
// Title bar with a close button only, FONT_APP everywhere, table grid lines
// 20 % darker than COLOR_TABLE_GRID_LINES. Replaces the style sheet.
void InitDialogAppearance(QWidget *dialog);
// Centre of the widget on the centre of its parent's (or other's) geometry.
void CenterOnParent(QWidget *widget);
void CenterOnWidget(QWidget *widget, const QWidget *other);
// The sunken horizontal line that separates the parts of a dialog.
QFrame *CreateSunkenLine(QWidget *parent, const QString &objectName);
// Takes every item out, deleting widgets and items; nested layouts too.
void ClearLayout(QLayout *layout);
// The top-level widget named "MainWindow"; null when none.
QWidget *GetMainWindowWidget();
// The first button box among the widget's descendants (findChildren
// order); null when it has none. Dialogs reach their OK button through it.
QDialogButtonBox *GetDialogButtonBox(QWidget *widget);
