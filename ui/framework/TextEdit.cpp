// CTextEdit: a text edit that ignores Ctrl+wheel.
#include "TextEdit.h"

#include <QWheelEvent>

void CTextEdit::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}
