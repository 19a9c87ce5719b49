// Draws the program's icons from data/icons.tsv into PNG files and writes the Qt resource file listing them.
//
// Usage: tavix_icongen <icons.tsv> <output dir>
// Each data line is "name<TAB>recipe": the recipe is a list of drawing
// operations separated by blanks, each "glyph[:colour][:argument]", drawn in
// order on a 16 x 16 grid that is scaled to the icon's size (the number at
// the end of the name when it is 11, 12, 13, 17, 24 or 32, else 16). An
// operation "badge:glyph[:colour]" draws the glyph small in the lower right
// corner over a light halo. The style is flat: light fills with a dark
// outline, so each icon reads on light and on dark backgrounds.
// Every name must be unique and every glyph known; otherwise the tool names
// the file and line and fails, which stops the build.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kOutline(0x2b, 0x30, 0x38);

QColor NamedColor(const QString &name, const QColor &fallback)
{
    static const QHash<QString, QColor> colors = {
        {"blue", QColor(0x3b, 0x78, 0xd8)},   {"green", QColor(0x3e, 0xa8, 0x4a)},
        {"red", QColor(0xd8, 0x3b, 0x3b)},    {"yellow", QColor(0xf2, 0xc2, 0x30)},
        {"orange", QColor(0xf0, 0x8a, 0x24)}, {"purple", QColor(0x8a, 0x4f, 0xd0)},
        {"grey", QColor(0x9a, 0x9f, 0xa8)},   {"white", QColor(0xfb, 0xfb, 0xfb)},
        {"black", QColor(0x30, 0x34, 0x3a)},  {"teal", QColor(0x2a, 0xa3, 0xa3)},
        {"brown", QColor(0xa0, 0x6a, 0x3a)},  {"paper", QColor(0xf4, 0xf6, 0xfa)},
        {"sky", QColor(0x8c, 0xc4, 0xf4)},    {"pink", QColor(0xe8, 0x6a, 0xb0)},
    };
    if (name.isEmpty())
        return fallback;
    if (name.startsWith(QLatin1Char('#')))
        return QColor(name);
    return colors.value(name, QColor());
}

// One drawing operation of a recipe.
struct Op {
    QString Glyph;
    QColor Color;
    QString Arg;
};

using Painter = std::function<void(QPainter &, const Op &)>;

QPen Outline(qreal w = 1.0)
{
    QPen pen(kOutline, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

QPen Stroke(const QColor &c, qreal w)
{
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

void Arrow(QPainter &p, const QColor &c, qreal angle)
{
    // A right-pointing arrow around the centre, rotated.
    p.save();
    p.translate(8, 8);
    p.rotate(angle);
    QPainterPath path;
    path.moveTo(-6.5, -2);
    path.lineTo(0.5, -2);
    path.lineTo(0.5, -5.5);
    path.lineTo(6.5, 0);
    path.lineTo(0.5, 5.5);
    path.lineTo(0.5, 2);
    path.lineTo(-6.5, 2);
    path.closeSubpath();
    p.setPen(Outline(0.9));
    p.setBrush(c);
    p.drawPath(path);
    p.restore();
}

qreal DirAngle(const QString &dir)
{
    if (dir == QLatin1String("left"))
        return 180;
    if (dir == QLatin1String("up"))
        return -90;
    if (dir == QLatin1String("down"))
        return 90;
    return 0;
}

void Page(QPainter &p, const QColor &fill, const QRectF &r)
{
    QPainterPath path;
    const qreal fold = 3.5;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Outline());
    p.setBrush(fill);
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(Qt::NoBrush);
    p.drawPath(corner);
}

void TextLines(QPainter &p, const QRectF &r, int n, const QColor &c)
{
    p.setPen(Stroke(c, 1));
    for (int i = 0; i < n; ++i) {
        const qreal y = r.top() + 2 + i * 2.5;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2 - (i % 2) * 2, y));
    }
}

void Glyph(QPainter &p, const QString &text, const QColor &c, const QRectF &r, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(static_cast<int>(r.height() * 0.8));
    f.setBold(bold);
    p.setFont(f);
    QFontMetricsF fm(f);
    qreal w = fm.horizontalAdvance(text);
    if (w > r.width()) {
        f.setPixelSize(std::max(4, static_cast<int>(f.pixelSize() * r.width() / w)));
        p.setFont(f);
    }
    // A light halo keeps dark letters readable on dark backgrounds.
    QPainterPath path;
    fm = QFontMetricsF(f);
    w = fm.horizontalAdvance(text);
    path.addText(r.center().x() - w / 2, r.center().y() + (fm.ascent() - fm.descent()) / 2, f, text);
    p.setPen(Stroke(QColor(255, 255, 255, 220), 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// Draws a stroke twice: first wider in translucent white, then in its colour,
// so dark line glyphs stay readable on dark backgrounds.
void Haloed(QPainter &p, const QColor &c, qreal w, const std::function<void()> &draw)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(QColor(255, 255, 255, 170), w + 1.6));
    draw();
    p.setPen(Stroke(c, w));
    draw();
}

void Circle(QPainter &p, const QColor &fill, const QPointF &c, qreal r)
{
    p.setPen(Outline());
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

const QHash<QString, Painter> &Painters()
{
    static const QHash<QString, Painter> painters = {
        {"doc", [](QPainter &p, const Op &o) { Page(p, o.Color.isValid() ? o.Color : NamedColor("paper", {}), QRectF(2.5, 0.5, 11, 15)); }},
        {"textdoc", [](QPainter &p, const Op &o) {
             Page(p, NamedColor("paper", {}), QRectF(2.5, 0.5, 11, 15));
             TextLines(p, QRectF(2.5, 4, 11, 11), 4, o.Color.isValid() ? o.Color : NamedColor("grey", {}));
         }},
        {"docs", [](QPainter &p, const Op &o) {
             const QColor fill = o.Color.isValid() ? o.Color : NamedColor("paper", {});
             Page(p, fill, QRectF(4.5, 0.5, 10, 12));
             Page(p, fill, QRectF(1.5, 3.5, 10, 12));
         }},
        {"folder", [](QPainter &p, const Op &o) {
             QPainterPath path;
             path.moveTo(0.5, 3);
             path.lineTo(6, 3);
             path.lineTo(7.5, 4.5);
             path.lineTo(15.5, 4.5);
             path.lineTo(15.5, 14.5);
             path.lineTo(0.5, 14.5);
             path.closeSubpath();
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("yellow", {}));
             p.drawPath(path);
             p.drawLine(QPointF(0.5, 6.5), QPointF(15.5, 6.5));
         }},
        {"window", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(0.5, 1.5, 15, 13));
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("blue", {}));
             p.drawRect(QRectF(0.5, 1.5, 15, 3.5));
         }},
        {"monitor", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("sky", {}));
             p.drawRoundedRect(QRectF(0.5, 1.5, 15, 10), 1, 1);
             p.setBrush(NamedColor("grey", {}));
             p.drawRect(QRectF(5.5, 11.5, 5, 2));
             p.drawRect(QRectF(3.5, 13.5, 9, 1.5));
         }},
        {"gear", [](QPainter &p, const Op &o) {
             QPainterPath path;
             for (int i = 0; i < 16; ++i) {
                 const qreal a = i * M_PI / 8;
                 const qreal r = (i % 2) ? 5.2 : 7.3;
                 const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
                 i ? path.lineTo(pt) : path.moveTo(pt);
             }
             path.closeSubpath();
             path.addEllipse(QPointF(8, 8), 2.3, 2.3);
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("grey", {}));
             p.drawPath(path);
         }},
        {"dot", [](QPainter &p, const Op &o) { Circle(p, o.Color, QPointF(8, 8), 4.5); }},
        {"bigdot", [](QPainter &p, const Op &o) {
             Circle(p, o.Color, QPointF(8, 8), 6.5);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(255, 255, 255, 110));
             p.drawEllipse(QPointF(6.3, 6.1), 2.4, 1.8);
         }},
        {"ring", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(o.Color, 2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
         }},
        {"diamond", [](QPainter &p, const Op &o) {
             QPolygonF poly({QPointF(8, 1), QPointF(15, 8), QPointF(8, 15), QPointF(1, 8)});
             p.setPen(Outline());
             p.setBrush(o.Color);
             p.drawPolygon(poly);
         }},
        {"arrow", [](QPainter &p, const Op &o) { Arrow(p, o.Color.isValid() ? o.Color : NamedColor("blue", {}), DirAngle(o.Arg)); }},
        {"pcarrow", [](QPainter &p, const Op &o) {
             // The program-counter arrow: mid grey so the tint keeps its shading.
             Arrow(p, o.Color.isValid() ? o.Color : QColor(0xb8, 0xb8, 0xb8), 0);
         }},
        {"curve", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("blue", {});
             QPainterPath path;
             path.moveTo(2, 12);
             path.cubicTo(2, 2, 12, 1, 12, 8);
             p.setPen(Stroke(kOutline, 3.6));
             p.setBrush(Qt::NoBrush);
             p.drawPath(path);
             p.setPen(Stroke(c, 2));
             p.drawPath(path);
             QPolygonF head({QPointF(8.5, 7.5), QPointF(15.5, 7.5), QPointF(12, 12.5)});
             p.setPen(Outline(0.9));
             p.setBrush(c);
             p.drawPolygon(head);
         }},
        {"chevron", [](QPainter &p, const Op &o) {
             p.save();
             p.translate(8, 8);
             p.rotate(DirAngle(o.Arg));
             Haloed(p, o.Color.isValid() ? o.Color : kOutline, 2.2,
                    [&] { p.drawPolyline(QPolygonF({QPointF(-2.5, -5), QPointF(2.5, 0), QPointF(-2.5, 5)})); });
             p.restore();
         }},
        {"dblarrow", [](QPainter &p, const Op &o) {
             p.save();
             p.translate(8, 8);
             p.rotate(DirAngle(o.Arg));
             Haloed(p, o.Color.isValid() ? o.Color : kOutline, 2, [&] {
                 p.drawPolyline(QPolygonF({QPointF(-5, -5), QPointF(0, 0), QPointF(-5, 5)}));
                 p.drawPolyline(QPolygonF({QPointF(0.5, -5), QPointF(5.5, 0), QPointF(0.5, 5)}));
             });
             p.restore();
         }},
        {"triangle", [](QPainter &p, const Op &o) {
             p.save();
             p.translate(8, 8);
             p.rotate(DirAngle(o.Arg));
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : kOutline);
             p.drawPolygon(QPolygonF({QPointF(-3, -5), QPointF(4, 0), QPointF(-3, 5)}));
             p.restore();
         }},
        {"cross", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("red", {});
             for (const auto &[w, col] : {std::pair<qreal, QColor>{4.2, kOutline}, {2.4, c}}) {
                 p.setPen(Stroke(col, w));
                 p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
                 p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
             }
         }},
        {"plus", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("green", {});
             for (const auto &[w, col] : {std::pair<qreal, QColor>{4.4, kOutline}, {2.6, c}}) {
                 p.setPen(Stroke(col, w));
                 p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
                 p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
             }
         }},
        {"minus", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("red", {});
             for (const auto &[w, col] : {std::pair<qreal, QColor>{4.4, kOutline}, {2.6, c}}) {
                 p.setPen(Stroke(col, w));
                 p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
             }
         }},
        {"check", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("green", {});
             for (const auto &[w, col] : {std::pair<qreal, QColor>{4, kOutline}, {2.2, c}}) {
                 p.setPen(Stroke(col, w));
                 p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
             }
         }},
        {"box", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("white", {}));
             p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
         }},
        {"text", [](QPainter &p, const Op &o) {
             Glyph(p, o.Arg, o.Color.isValid() ? o.Color : kOutline, QRectF(0, 0, 16, 16));
         }},
        {"smalltext", [](QPainter &p, const Op &o) {
             Glyph(p, o.Arg, o.Color.isValid() ? o.Color : kOutline, QRectF(3, 5, 10, 10));
         }},
        {"mag", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 3.2));
             p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
             Circle(p, o.Color.isValid() ? o.Color : NamedColor("sky", {}), QPointF(6.5, 6.5), 5);
         }},
        {"eye", [](QPainter &p, const Op &o) {
             QPainterPath path;
             path.moveTo(0.5, 8);
             path.quadTo(8, -0.5, 15.5, 8);
             path.quadTo(8, 16.5, 0.5, 8);
             p.setPen(Outline());
             p.setBrush(NamedColor("white", {}));
             p.drawPath(path);
             Circle(p, o.Color.isValid() ? o.Color : NamedColor("blue", {}), QPointF(8, 8), 3);
         }},
        {"funnel", [](QPainter &p, const Op &o) {
             QPolygonF poly({QPointF(1, 2), QPointF(15, 2), QPointF(9.5, 8.5), QPointF(9.5, 14.5), QPointF(6.5, 12.5), QPointF(6.5, 8.5)});
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("sky", {}));
             p.drawPolygon(poly);
         }},
        {"broom", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(NamedColor("brown", {}), 1.8));
             p.drawLine(QPointF(14, 1.5), QPointF(8, 8.5));
             QPolygonF head({QPointF(6, 7), QPointF(10, 11), QPointF(5, 15.5), QPointF(0.5, 11)});
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("yellow", {}));
             p.drawPolygon(head);
         }},
        {"pencil", [](QPainter &p, const Op &o) {
             p.save();
             p.translate(8, 8);
             p.rotate(-45);
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("orange", {}));
             p.drawRect(QRectF(-5, -2, 9, 4));
             p.setBrush(QColor(0xf0, 0xd8, 0xb0));
             p.drawPolygon(QPolygonF({QPointF(4, -2), QPointF(7.5, 0), QPointF(4, 2)}));
             p.setBrush(NamedColor("pink", {}));
             p.drawRect(QRectF(-7, -2, 2, 4));
             p.restore();
         }},
        {"clock", [](QPainter &p, const Op &o) {
             Circle(p, o.Color.isValid() ? o.Color : NamedColor("white", {}), QPointF(8, 8), 6.8);
             p.setPen(Stroke(kOutline, 1.4));
             p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
             p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
         }},
        {"bug", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 1.1));
             for (int i = 0; i < 3; ++i) {
                 const qreal y = 6 + i * 3;
                 p.drawLine(QPointF(1.5, y - 1), QPointF(14.5, y + 1));
             }
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("green", {}));
             p.drawEllipse(QRectF(4, 4, 8, 11));
             p.setBrush(kOutline);
             p.drawEllipse(QRectF(5.5, 1, 5, 4));
         }},
        {"terminal", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("black", {}));
             p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 1.5, 1.5);
             p.setPen(Stroke(NamedColor("green", {}).lighter(140), 1.4));
             p.drawPolyline(QPolygonF({QPointF(3, 5), QPointF(6, 8), QPointF(3, 11)}));
             p.drawLine(QPointF(7.5, 11), QPointF(12, 11));
         }},
        {"book", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("blue", {}));
             p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 1, 1);
             p.setBrush(NamedColor("paper", {}));
             p.drawRect(QRectF(4.5, 12, 9, 2.5));
         }},
        {"balloon", [](QPainter &p, const Op &o) {
             QPainterPath path;
             path.addRoundedRect(QRectF(0.5, 1.5, 15, 10), 3, 3);
             QPainterPath tail;
             tail.moveTo(4, 10);
             tail.lineTo(3, 15);
             tail.lineTo(8, 10);
             path = path.united(tail);
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("white", {}));
             p.drawPath(path);
         }},
        {"warning", [](QPainter &p, const Op &o) {
             QPainterPath path;
             path.moveTo(8, 0.8);
             path.lineTo(15.4, 14.5);
             path.lineTo(0.6, 14.5);
             path.closeSubpath();
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("yellow", {}));
             p.drawPath(path);
             p.setPen(Stroke(kOutline, 2));
             p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
             p.drawPoint(QPointF(8, 12.3));
         }},
        {"octagon", [](QPainter &p, const Op &o) {
             QPolygonF poly;
             for (int i = 0; i < 8; ++i) {
                 const qreal a = (i + 0.5) * M_PI / 4;
                 poly << QPointF(8 + 7.3 * std::cos(a), 8 + 7.3 * std::sin(a));
             }
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("red", {}));
             p.drawPolygon(poly);
         }},
        {"disk", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("black", {}));
             p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(4.5, 1.5, 7, 5));
             p.setBrush(NamedColor("grey", {}));
             p.drawRect(QRectF(4, 9.5, 8, 5));
         }},
        {"drive", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("grey", {}));
             p.drawRoundedRect(QRectF(0.5, 6.5, 15, 7), 1.5, 1.5);
             Circle(p, NamedColor("green", {}), QPointF(12.5, 10), 1);
         }},
        {"wrench", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 4));
             p.drawLine(QPointF(3, 13), QPointF(10, 6));
             p.setPen(Stroke(o.Color.isValid() ? o.Color : NamedColor("grey", {}), 2.2));
             p.drawLine(QPointF(3, 13), QPointF(10, 6));
             Circle(p, o.Color.isValid() ? o.Color : NamedColor("grey", {}), QPointF(11.5, 4.5), 3.5);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(11, 0.5, 5, 3.5));
         }},
        {"wand", [](QPainter &p, const Op &) {
             p.setPen(Stroke(kOutline, 3));
             p.drawLine(QPointF(2, 14), QPointF(10, 6));
             p.setPen(Stroke(NamedColor("purple", {}), 1.6));
             p.drawLine(QPointF(2, 14), QPointF(10, 6));
             p.setPen(Stroke(NamedColor("yellow", {}), 1.4));
             p.drawLine(QPointF(12.5, 1), QPointF(12.5, 6));
             p.drawLine(QPointF(10, 3.5), QPointF(15, 3.5));
         }},
        {"tube", [](QPainter &p, const Op &o) {
             p.save();
             p.translate(8, 8);
             p.rotate(-45);
             p.setPen(Outline());
             p.setBrush(NamedColor("grey", {}));
             p.drawRoundedRect(QRectF(-6.5, -3.5, 9, 7), 1.5, 1.5);
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("red", {}));
             p.drawRect(QRectF(2.5, -2, 4, 4));
             p.restore();
         }},
        {"can", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("grey", {}));
             p.drawRect(QRectF(3.5, 5.5, 9, 9.5));
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("blue", {}));
             p.drawEllipse(QRectF(3.5, 3.5, 9, 4));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(3.5, 0.5, 9, 8), 0, 180 * 16);
         }},
        {"brush", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(NamedColor("brown", {}), 2));
             p.drawLine(QPointF(14, 2), QPointF(8, 8));
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("red", {}));
             QPainterPath path;
             path.moveTo(7, 7);
             path.lineTo(9, 9);
             path.cubicTo(8, 13, 4, 15, 1, 15);
             path.cubicTo(2, 12, 3, 8, 7, 7);
             p.drawPath(path);
         }},
        {"clipboard", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("brown", {}));
             p.drawRoundedRect(QRectF(2.5, 1.5, 11, 14), 1, 1);
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("paper", {}));
             p.drawRect(QRectF(4, 3.5, 8, 10.5));
             p.setBrush(NamedColor("grey", {}));
             p.drawRect(QRectF(5.5, 0.5, 5, 2.5));
         }},
        {"user", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("blue", {});
             Circle(p, QColor(0xf3, 0xcf, 0xa8), QPointF(8, 5), 3.5);
             p.setPen(Outline());
             p.setBrush(c);
             p.drawChord(QRectF(2, 9, 12, 12), 0, 180 * 16);
         }},
        {"globe", [](QPainter &p, const Op &o) {
             Circle(p, o.Color.isValid() ? o.Color : NamedColor("sky", {}), QPointF(8, 8), 6.8);
             p.setPen(Stroke(kOutline, 0.8));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 3, 6.8);
             p.drawLine(QPointF(1.2, 8), QPointF(14.8, 8));
         }},
        {"flag", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 1.5));
             p.drawLine(QPointF(3, 1.5), QPointF(3, 15));
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("red", {}));
             p.drawPolygon(QPolygonF({QPointF(3.5, 2), QPointF(13.5, 5), QPointF(3.5, 9)}));
         }},
        {"brackets", [](QPainter &p, const Op &o) {
             Haloed(p, o.Color.isValid() ? o.Color : kOutline, 1.8, [&] {
                 p.drawPolyline(QPolygonF({QPointF(5.5, 1.5), QPointF(2.5, 1.5), QPointF(2.5, 14.5), QPointF(5.5, 14.5)}));
                 p.drawPolyline(QPolygonF({QPointF(10.5, 1.5), QPointF(13.5, 1.5), QPointF(13.5, 14.5), QPointF(10.5, 14.5)}));
             });
         }},
        {"tree", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("blue", {});
             p.setPen(Stroke(kOutline, 1));
             p.drawPolyline(QPolygonF({QPointF(3.5, 4), QPointF(3.5, 12), QPointF(8, 12)}));
             p.drawLine(QPointF(3.5, 7.5), QPointF(8, 7.5));
             p.setPen(Outline());
             p.setBrush(c);
             p.drawRect(QRectF(1, 0.5, 5, 4));
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(8.5, 5.5, 6, 4));
             p.drawRect(QRectF(8.5, 10, 6, 4));
         }},
        {"node", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 1.2));
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(4, 4), QPointF(12, 4));
             Circle(p, o.Color.isValid() ? o.Color : NamedColor("blue", {}), QPointF(4, 4), 3);
             Circle(p, NamedColor("white", {}), QPointF(12, 4), 2.5);
             Circle(p, NamedColor("white", {}), QPointF(12, 12), 2.5);
         }},
        {"toggle", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(3.5, 3.5, 9, 9));
             p.setPen(Stroke(o.Color.isValid() ? o.Color : kOutline, 1.4));
             p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
             if (o.Arg == QLatin1String("plus"))
                 p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
         }},
        {"table", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(0.5, 1.5, 15, 13));
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("sky", {}));
             p.drawRect(QRectF(0.5, 1.5, 15, 3.5));
             p.setPen(Stroke(NamedColor("grey", {}), 1));
             p.drawLine(QPointF(1, 8.5), QPointF(15, 8.5));
             p.drawLine(QPointF(1, 11.5), QPointF(15, 11.5));
             p.drawLine(QPointF(6.5, 5), QPointF(6.5, 14));
         }},
        {"chip", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 1.2));
             for (int i = 0; i < 4; ++i) {
                 const qreal t = 4 + i * 2.7;
                 p.drawLine(QPointF(t, 0.5), QPointF(t, 15.5));
                 p.drawLine(QPointF(0.5, t), QPointF(15.5, t));
             }
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("black", {}));
             p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1, 1);
         }},
        {"memory", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(NamedColor("yellow", {}).darker(130), 1.2));
             for (int i = 0; i < 6; ++i)
                 p.drawLine(QPointF(2.5 + i * 2.2, 11), QPointF(2.5 + i * 2.2, 14.5));
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("green", {}));
             p.drawRect(QRectF(0.5, 3.5, 15, 8));
             p.setBrush(NamedColor("black", {}));
             p.drawRect(QRectF(2.5, 5.5, 4, 4));
             p.drawRect(QRectF(9.5, 5.5, 4, 4));
         }},
        {"plug", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(kOutline, 1.6));
             p.drawLine(QPointF(6, 1), QPointF(6, 5));
             p.drawLine(QPointF(10, 1), QPointF(10, 5));
             p.drawLine(QPointF(8, 12), QPointF(8, 15.5));
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("grey", {}));
             p.drawRoundedRect(QRectF(3.5, 5, 9, 7), 2, 2);
         }},
        {"power", [](QPainter &p, const Op &o) {
             const QColor c = o.Color.isValid() ? o.Color : NamedColor("grey", {});
             Circle(p, c, QPointF(8, 8), 7);
             p.setPen(Stroke(Qt::white, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(4.2, 4.5, 7.6, 7.6), 120 * 16, 300 * 16);
             p.drawLine(QPointF(8, 3), QPointF(8, 7.5));
         }},
        {"pause", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("blue", {}));
             p.drawRect(QRectF(3.5, 2.5, 3.5, 11));
             p.drawRect(QRectF(9, 2.5, 3.5, 11));
         }},
        {"cursor", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("white", {}));
             p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(12, 10), QPointF(8, 10.5), QPointF(10.5, 15), QPointF(8.5, 15.5),
                                      QPointF(6.5, 11.5), QPointF(3, 14)}));
         }},
        {"rectsel", [](QPainter &p, const Op &) {
             Haloed(p, kOutline, 1, [&] {
                 p.drawRect(QRectF(4.5, 0.5, 11, 9));
                 p.drawLine(QPointF(4, 8), QPointF(4, 14));
                 p.drawLine(QPointF(1, 11), QPointF(7, 11));
             });
         }},
        {"hand", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : QColor(0xf3, 0xcf, 0xa8));
             p.drawRoundedRect(QRectF(0.5, 5.5, 8, 6), 2, 2);
             p.drawRoundedRect(QRectF(7.5, 4.5, 8, 6), 2, 2);
         }},
        {"omega", [](QPainter &p, const Op &o) { Glyph(p, QString(QChar(0x03A9)), o.Color.isValid() ? o.Color : kOutline, QRectF(0, 0, 16, 16)); }},
        {"report", [](QPainter &p, const Op &o) {
             Page(p, NamedColor("paper", {}), QRectF(2.5, 0.5, 11, 15));
             p.setPen(Qt::NoPen);
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("blue", {}));
             p.drawRect(QRectF(4.5, 9, 2, 4.5));
             p.drawRect(QRectF(7.5, 6, 2, 7.5));
             p.drawRect(QRectF(10.5, 8, 1.5, 5.5));
         }},
        {"bars", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("blue", {}));
             p.drawRect(QRectF(1.5, 8.5, 3.5, 6.5));
             p.drawRect(QRectF(6.5, 3.5, 3.5, 11.5));
             p.drawRect(QRectF(11.5, 6.5, 3.5, 8.5));
         }},
        {"rows", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("white", {}));
             for (int i = 0; i < 3; ++i)
                 p.drawRect(QRectF(1.5, 1.5 + i * 4.7, 13, 3.5));
         }},
        {"frame", [](QPainter &p, const Op &o) {
             Haloed(p, o.Color.isValid() ? o.Color : kOutline, 1.2, [&] { p.drawRect(QRectF(1, 1, 14, 14)); });
         }},
        {"progress", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(0.5, 5.5, 15, 6));
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("green", {}));
             p.drawRect(QRectF(0.5, 5.5, 9, 6));
         }},
        {"field", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(NamedColor("white", {}));
             p.drawRect(QRectF(0.5, 4.5, 15, 8));
             p.setPen(Stroke(o.Color.isValid() ? o.Color : kOutline, 1));
             p.drawLine(QPointF(3, 6.5), QPointF(3, 10.5));
         }},
        {"signal", [](QPainter &p, const Op &o) {
             p.setPen(Stroke(o.Color.isValid() ? o.Color : NamedColor("blue", {}), 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(0.5, 9), QPointF(3.5, 9), QPointF(5, 3), QPointF(8, 14), QPointF(10.5, 5),
                                       QPointF(12, 9), QPointF(15.5, 9)}));
         }},
        {"scale", [](QPainter &p, const Op &o) {
             p.save();
             p.translate(8, 8);
             p.rotate(DirAngle(o.Arg));
             Haloed(p, kOutline, 1.4, [&] {
                 p.drawLine(QPointF(-6.5, 0), QPointF(6.5, 0));
                 p.drawLine(QPointF(-6.5, -4), QPointF(-6.5, 4));
                 p.drawLine(QPointF(6.5, -4), QPointF(6.5, 4));
             });
             p.setPen(Stroke(o.Color.isValid() ? o.Color : NamedColor("blue", {}), 1.4));
             p.drawPolyline(QPolygonF({QPointF(-3, -2.5), QPointF(-5.5, 0), QPointF(-3, 2.5)}));
             p.drawPolyline(QPolygonF({QPointF(3, -2.5), QPointF(5.5, 0), QPointF(3, 2.5)}));
             p.restore();
         }},
        {"zone", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("sky", {}));
             p.drawRect(QRectF(0.5, 0.5, 10, 10));
             p.setPen(Stroke(kOutline, 1.4));
             p.drawLine(QPointF(9, 9), QPointF(15, 15));
             p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(15, 15), QPointF(11, 15)}));
         }},
        {"titlebarclose", [](QPainter &p, const Op &o) {
             Haloed(p, o.Color.isValid() ? o.Color : kOutline, 1.8, [&] {
                 p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
                 p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
             });
         }},
        {"counter", [](QPainter &p, const Op &o) {
             p.setPen(Outline());
             p.setBrush(o.Color.isValid() ? o.Color : NamedColor("red", {}));
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 5, 5);
             Glyph(p, o.Arg, Qt::white, QRectF(2, 3, 12, 10));
         }},
        {"logo", [](QPainter &p, const Op &) {
             // The maker's mark, a stylised "K" in a rounded square, and its
             // name beside it: the logo is twice as wide as high.
             const QColor blue(0x1f, 0x4e, 0x8c);
             p.setPen(Outline());
             p.setBrush(blue);
             p.drawRoundedRect(QRectF(0.5, 2.5, 11, 11), 2.5, 2.5);
             p.setPen(Stroke(Qt::white, 1.6));
             p.drawLine(QPointF(4, 5), QPointF(4, 11));
             p.drawLine(QPointF(8.8, 5), QPointF(4.4, 8));
             p.drawLine(QPointF(5.3, 7.6), QPointF(8.8, 11));
             // As text, not as an outline: Qt rasterises large outlines on
             // worker threads, which ThreadSanitizer builds of this tool report.
             const QString name = QStringLiteral("Korvel");
             const QRectF room(12.5, 3, 19, 10);
             QFont f(QStringLiteral("DejaVu Sans"));
             f.setBold(true);
             f.setPointSizeF(6);
             f.setPointSizeF(std::min(6.0, 6 * room.width() / QFontMetricsF(f).horizontalAdvance(name)));
             p.setFont(f);
             p.setPen(blue);
             p.drawText(room, Qt::AlignCenter, name);
         }},
    };
    return painters;
}

int IconSize(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("-(\\d+)(-[a-z-]+)?\\.png$"));
    const QRegularExpressionMatch m = re.match(name);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n == 11 || n == 12 || n == 13 || n == 17 || n == 24 || n == 32)
            return n;
    }
    return 16;
}

bool ParseOps(const QString &recipe, QList<Op> *ops, QList<bool> *badge, QString *error)
{
    const QStringList words = recipe.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        *error = QStringLiteral("empty recipe");
        return false;
    }
    for (const QString &word : words) {
        QStringList parts = word.split(QLatin1Char(':'));
        bool isBadge = false;
        if (parts.first() == QLatin1String("badge")) {
            isBadge = true;
            parts.removeFirst();
            if (parts.isEmpty()) {
                *error = QStringLiteral("badge without glyph");
                return false;
            }
        }
        Op op;
        op.Glyph = parts.value(0);
        if (!Painters().contains(op.Glyph)) {
            *error = QStringLiteral("unknown glyph \"%1\"").arg(op.Glyph);
            return false;
        }
        op.Color = NamedColor(parts.value(1), QColor());
        if (!parts.value(1).isEmpty() && !op.Color.isValid()) {
            *error = QStringLiteral("unknown colour \"%1\"").arg(parts.value(1));
            return false;
        }
        op.Arg = parts.mid(2).join(QLatin1Char(':'));
        ops->append(op);
        badge->append(isBadge);
    }
    return true;
}

// Icons are drawn on a grid of 16 units square; a logo is two such squares wide.
QImage Render(const QList<Op> &ops, const QList<bool> &badge, int size, int width)
{
    QImage image(width, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 16.0, size / 16.0);
    for (qsizetype i = 0; i < ops.size(); ++i) {
        p.save();
        if (badge[i]) {
            // Lower-right quarter over a light halo.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawEllipse(QPointF(12, 12), 4.6, 4.6);
            p.translate(7.5, 7.5);
            p.scale(0.55, 0.55);
        }
        Painters().value(ops[i].Glyph)(p, ops[i]);
        p.restore();
    }
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <icons.tsv> <output dir>\n", argv[0]);
        return 2;
    }
    const QString dataPath = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QFile data(dataPath);
    if (!data.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    if (!out.mkpath(QStringLiteral("Icons")) || !out.mkpath(QStringLiteral("Logos"))) {
        std::fprintf(stderr, "%s: cannot create the output folders\n", argv[2]);
        return 1;
    }
    QSet<QString> seen;
    QStringList qrcIcons;
    QStringList qrcLogos;
    int lineNo = 0;
    QTextStream in(&data);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        const auto fail = [&](const QString &why) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineNo, qPrintable(why));
            return 1;
        };
        if (cols.size() != 3)
            return fail(QStringLiteral("expected folder, name and recipe separated by tabs"));
        const QString folder = cols[0];
        const QString name = cols[1];
        if (folder != QLatin1String("Icons") && folder != QLatin1String("Logos"))
            return fail(QStringLiteral("unknown folder \"%1\"").arg(folder));
        if (!name.endsWith(QLatin1String(".png")) || seen.contains(folder + name))
            return fail(QStringLiteral("name \"%1\" is not a unique .png name").arg(name));
        seen.insert(folder + name);
        QList<Op> ops;
        QList<bool> badge;
        QString error;
        if (!ParseOps(cols[2], &ops, &badge, &error))
            return fail(error);
        // Logos are shown large (the About box): drawn at 128 pixels high, twice as wide.
        const bool logo = folder == QLatin1String("Logos");
        const int size = logo ? 128 : IconSize(name);
        const QImage image = Render(ops, badge, size, logo ? 2 * size : size);
        const QString path = out.filePath(folder + QLatin1Char('/') + name);
        if (!image.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
        (folder == QLatin1String("Icons") ? qrcIcons : qrcLogos).append(name);
    }
    QFile qrc(out.filePath(QStringLiteral("icons.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    QTextStream q(&qrc);
    q << "<!-- generated from data/icons.tsv by tools/icongen; do not edit -->\n<RCC>\n";
    for (const auto &[prefix, names] : {std::pair<QString, QStringList>{"Icons", qrcIcons}, {"Logos", qrcLogos}}) {
        q << "  <qresource prefix=\"/Resources/" << prefix << "\">\n";
        for (const QString &n : names)
            q << "    <file alias=\"" << n << "\">" << prefix << '/' << n << "</file>\n";
        q << "  </qresource>\n";
    }
    q << "</RCC>\n";
    return 0;
}
