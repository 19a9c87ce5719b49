// CTableView: a QTableView whose typing cell in the first row stays in edit mode.
#include "TableView.h"

#include <QComboBox>
#include <QMouseEvent>

CTableView::CTableView(QWidget *parent)
    : QTableView(parent)
{
    // Moves without a button pressed must reach mouseMoveEvent, or the
    // pointer would only change while dragging.
    setMouseTracking(true);
}

void CTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (model()) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool typing = index.isValid() && (index.flags() & Qt::ItemIsEditable)
                            && !qobject_cast<QComboBox *>(indexWidget(index));
        const Qt::CursorShape shape = typing ? Qt::IBeamCursor : Qt::ArrowCursor;
        // Set only on a change: every set would restart the platform's cursor.
        if (viewport()->cursor().shape() != shape)
            viewport()->setCursor(shape);
    }
    QAbstractItemView::mouseMoveEvent(event);
}

void CTableView::mousePressEvent(QMouseEvent *event)
{
    QAbstractItemView::mousePressEvent(event);
}

void CTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool hadFocus = editor && editor->hasFocus();
    if (hint != QAbstractItemDelegate::SubmitModelCache)
        QAbstractItemView::closeEditor(editor, hint);
    if (hadFocus && model())
        edit(model()->index(0, 1));
}
