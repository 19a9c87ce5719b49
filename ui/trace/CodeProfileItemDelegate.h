// CCodeProfileItemDelegate: draws the code profile's source line texts with the line number shaded.
#pragma once

#include "ui/framework/ItemDelegate.h"

// The model marks line texts with a foreground colour that is never painted;
// such a text is drawn in two spans, the line number and colon shaded, the
// source text in the normal colour. Everything else is the base delegate's.
// Thread: GUI. Owner: its view.
class CCodeProfileItemDelegate : public CItemDelegate {
    Q_OBJECT
public:
    explicit CCodeProfileItemDelegate(QAbstractItemView *pView);

    static QColor LineMarkerColor() { return QColor(0, 0, 1); }

protected:
    void drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                     const QString &text) const override;
    virtual void DrawSplitText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                               const QString &text) const;
};
