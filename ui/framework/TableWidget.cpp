// CTableWidget: a QTableWidget with the program's grid colour and fixed item options.
#include "TableWidget.h"

#include "Colors.h"

#include <QStyleOptionViewItem>

CTableWidget::CTableWidget(QWidget *parent)
    : QTableWidget(parent)
{
    setStyleSheet(QStringLiteral("gridline-color:") + GetColor(COLOR_TABLE_GRID_LINES).darker(120).name());
}

void CTableWidget::initViewItemOption(QStyleOptionViewItem *option) const
{
    // A fresh option: none of the view's defaults (state bits, small icon
    // size, left-aligned text) reach the items.
    *option = QStyleOptionViewItem();
    option->palette = palette();
    option->font = font();
    option->fontMetrics = fontMetrics();
    option->direction = layoutDirection();
    option->styleObject = nullptr;
    option->displayAlignment = Qt::AlignRight;
    option->decorationAlignment = Qt::AlignLeft;
    option->textElideMode = Qt::ElideRight;
    option->decorationPosition = QStyleOptionViewItem::Right;
    option->decorationSize = QSize(20, 20);
    option->rect = QRect();
}
