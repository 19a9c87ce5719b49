// CTableView: the table of dialogs whose first row holds a cell the user types into (the device selection).
#pragma once

#include <QTableView>

// The cell at row 0, column 1 keeps its editor while the user works in it:
// an editor closed with the focus still inside (Return, Tab) is opened again
// at once. The mouse pointer is the text cursor over editable cells (those
// without a combo box) and the arrow elsewhere. Thread: GUI. Owner: its dialog.
class CTableView : public QTableView {
    Q_OBJECT
public:
    explicit CTableView(QWidget *parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};
