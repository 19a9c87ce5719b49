// Small painting and input routines of the table, tree, code and graph windows.
#include "Painting.h"

#include "Colors.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLinearGradient>
#include <QPainter>
#include <QWheelEvent>

namespace {
// Paints small parts of cells and tree branches, writes shortcut texts and passes wheel input on
// to another object. The painting functions keep nothing between calls, and those that take a
// painter put back the state they change. The two wheel functions share this sum:
// ForwardWheelEvent adds small deltas to it until they make a step, whatever the target or
// direction, and ResetWheelForwarding clears what is left.
int g_wheelSum = 0;

// As an int, -1 has the bits 0xFFFFFFFF, so that value never reaches ResolveColorValue. A negative
// defaultId selects the base colour instead of a table colour.
QColor ColorOrDefault(int argb, int defaultId)
{
    if (argb == -1)
        return defaultId >= 0 ? GetColor(defaultId) : GetBaseColor();
    return ResolveColorValue(static_cast<U32>(argb));
}
} // namespace

QBrush GetProgressBarBrush(int offset, int width, float fraction, int progressColor, int remainingColor,
                           int baseColor)
{
    const QColor progress = ColorOrDefault(progressColor, COLOR_PROGRESS_BAR_PROGRESS);
    const QColor remaining = ColorOrDefault(remainingColor, COLOR_PROGRESS_BAR_REMAINING);
    const QColor base = ColorOrDefault(baseColor, -1);
    float start = 0;
    float end = 0;
    // A width below 1 would divide by zero or turn the fractions round, so both edges stay 0.
    // Otherwise offset 20, width 100 and fraction 0.5 give start 0.2 and end (20 + 80 * 0.5) / 100
    // = 0.6.
    if (width >= 1) {
        start = static_cast<float>(offset) / static_cast<float>(width);
        end = (static_cast<float>(offset) + static_cast<float>(width - offset) * fraction) / static_cast<float>(width);
    }
    // The gradient runs from x = 0, not from a cell's left edge, so the caller has to bring the
    // painter's or the brush's origin to the cell.
    QLinearGradient gradient(0, 0, width, 0);
    // Stops 0.0001 apart give hard edges between the slices.
    gradient.setColorAt(0, base);
    gradient.setColorAt(start + 0.0001, base);
    gradient.setColorAt(start + 0.0002, progress);
    // Close to full, the stops after end would no longer fit: at fraction 1, end is 1 and end +
    // 0.0004 lies outside the 0 to 1 that QGradient accepts.
    if (fraction > 0.99f) {
        gradient.setColorAt(0.9998, progress);
        gradient.setColorAt(0.9999, base);
    } else {
        gradient.setColorAt(end + 0.0003, progress);
        gradient.setColorAt(end + 0.0004, remaining);
        gradient.setColorAt(0.9998, base);
        gradient.setColorAt(0.9999, base);
    }
    return QBrush(gradient);
}

void DrawExpandBox(const QRect &rect, QPainter *painter, bool expanded)
{
    if (!painter)
        return;
    painter->save();
    painter->setPen(QColor(0x99, 0x99, 0x99));
    painter->setBrush(Qt::white);
    painter->drawRect(rect);
    painter->setPen(QColor(0x22, 0x22, 0x22));
    painter->setBrush(Qt::NoBrush);
    // QRect::bottom() is top + height - 1, but the drawn outline reaches one pixel further. With
    // top 10 and height 9 the outline spans 10 to 19 and the bar lies at (10 + 18) / 2 + 1 = 15.
    const int y = (rect.top() + rect.bottom()) / 2 + (rect.top() > 0 ? 1 : 0);
    painter->drawLine(rect.left() + 2, y, rect.right() - 1, y);
    if (!expanded) {
        const int x = (rect.left() + rect.right()) / 2 + 1;
        painter->drawLine(x, rect.top() + 2, x, rect.bottom() - 1);
    }
    painter->restore();
}

void DrawGroupedNumber(U64 value, QPainter *painter, const QRect &rect, int charWidth, bool bold)
{
    if (!painter)
        return;
    const QFont oldFont = painter->font();
    if ((oldFont.weight() > QFont::Normal) != bold) {
        QFont f = oldFont;
        f.setBold(bold);
        painter->setFont(f);
    }
    int groups = 1;
    for (U64 v = value; v >= 1000; v /= 1000)
        ++groups;
    // Groups are drawn from the right, starting just past the right edge. With charWidth 8,
    // 1234567 puts "567" 24 pixels left of the edge, "234" at 24 + 4 + 24 = 52 and "1" at 52 + 4 +
    // 8 = 64.
    QRect r = rect.translated(rect.width(), 0);
    U64 rest = value;  // integer division keeps every digit of 64-bit counts
    for (int i = 0; i < groups; ++i) {
        const unsigned group = static_cast<unsigned>(rest % 1000);
        rest /= 1000;
        // Only the leading group goes without zeros; 1005 would otherwise read "1 5" instead of "1
        // 005".
        const QString text = i == groups - 1 ? QString::number(group)
                                             : QStringLiteral("%1").arg(group, 3, 10, QLatin1Char('0'));
        r.translate(-static_cast<int>(text.size()) * charWidth, 0);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        r.translate(-(charWidth / 2), 0);
    }
    painter->setFont(oldFont);
}

QString GetShortcutText(int key, int modifiers)
{
    QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    // Prefixes go in front, so the one tested last, Ctrl, ends up first.
    if (modifiers & Qt::AltModifier)
        text.prepend(QStringLiteral("Alt+"));
    if (modifiers & Qt::ShiftModifier)
        text.prepend(QStringLiteral("Shift+"));
    if (modifiers & Qt::ControlModifier)
        text.prepend(QStringLiteral("Ctrl+"));
    return text;
}

void ForwardWheelEvent(QWheelEvent *event, QObject *target)
{
    if (!event || !target)
        return;
    // A diagonal movement counts as vertical, and its x part is dropped.
    const bool horizontal = event->angleDelta().y() == 0 && event->angleDelta().x() != 0;
    const int delta = horizontal ? event->angleDelta().x() : event->angleDelta().y();
    // A full notch passes unchanged; only smaller (or negative) deltas are
    // collected into single steps.
    if (delta >= 120) {
        QCoreApplication::sendEvent(target, event);
        return;
    }
    // Opposite movements cancel out here. Three deltas of 10 reach 30 and give one step; the 5
    // above the threshold are lost in the reset. A single -120 also gives just one step.
    g_wheelSum += delta;
    int step = 0;
    if (g_wheelSum > 25)
        step = 1;
    else if (g_wheelSum < -25)
        step = -1;
    else
        return;
    g_wheelSum = 0;
    const QPoint angle = horizontal ? QPoint(step, 0) : QPoint(0, step);
    // The new event carries an angle of 1 or -1, not 120, so a target that divides by 120 gets 0.
    // It can live on the stack because sendEvent returns after delivery.
    QWheelEvent stepEvent(event->position(), event->globalPosition(), QPoint(), angle, event->buttons(),
                          event->modifiers(), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &stepEvent);
}

void ResetWheelForwarding()
{
    g_wheelSum = 0;
}
