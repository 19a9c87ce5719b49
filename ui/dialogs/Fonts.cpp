// Fonts of the program by kind.
#include "Fonts.h"

#include <QApplication>
#include <QMap>

namespace {
QMap<int, QFont> &FontTable()
{
    static QMap<int, QFont> table;
    return table;
}
} // namespace

QFont GetDefaultAppFont()
{
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPointSize(8);
        f.setStyleName(QStringLiteral("Normal"));
        return f;
    }();
    return font;
}

void SetFont(FONT_KIND kind, const QFont &font, bool markForSaving)
{
    // TODO(fonts): keep the saving mark once fonts are persisted with the
    // colours; until then every font is a session value.
    (void)markForSaving;
    FontTable().insert(kind, font);
    if (kind == FONT_APP)
        QApplication::setFont(font);
}

QFont GetFont(FONT_KIND kind)
{
    return FontTable().value(kind, kind == FONT_APP ? GetDefaultAppFont() : QApplication::font());
}
