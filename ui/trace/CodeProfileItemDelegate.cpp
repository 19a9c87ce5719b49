// CCodeProfileItemDelegate: the two-coloured line texts of the code profile.
#include "ui/trace/CodeProfileItemDelegate.h"

#include "ui/framework/Colors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int kTextMargin = 4;
}

CCodeProfileItemDelegate::CCodeProfileItemDelegate(QAbstractItemView *pView)
    : CItemDelegate(pView)
{
}

void CCodeProfileItemDelegate::drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                           const QString &text) const
{
    if (option.palette.color(QPalette::Text) == LineMarkerColor())
        DrawSplitText(painter, option, rect, text);
    else
        CItemDelegate::drawDisplay(painter, option, rect, text);
}

void CCodeProfileItemDelegate::DrawSplitText(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QRect &rect, const QString &text) const
{
    const int blank = text.left(10).indexOf(QLatin1Char(' '));
    if (blank < 0) {
        QStyleOptionViewItem plain(option);
        plain.palette.setColor(QPalette::Text, GetTextColor(true));
        CItemDelegate::drawDisplay(painter, plain, rect, text);
        return;
    }
    const QFontMetrics fm(option.font);
    const struct {
        int Start;
        int Length;
        QColor Color;
    } spans[2] = {{0, blank, ShadeColor(GetTextColor(true), 120)}, {blank, int(text.size()) - blank, GetTextColor(true)}};
    painter->save();
    for (const auto &span : spans) {
        QRect r = rect;
        r.setLeft(rect.left() + kTextMargin + fm.horizontalAdvance(text.left(span.Start)));
        int align = Qt::AlignLeft | Qt::AlignVCenter;
        if (option.displayAlignment & Qt::AlignRight) {
            align = Qt::AlignRight | Qt::AlignVCenter;
            r.setRight(r.right() - kTextMargin);
        }
        painter->setPen(span.Color);
        painter->setFont(option.font);
        QApplication::style()->drawItemText(painter, r, align, option.palette, true, text.mid(span.Start, span.Length),
                                            QPalette::NoRole);
    }
    painter->restore();
}
