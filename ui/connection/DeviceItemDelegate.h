// CDeviceItemDelegate: the editors of the device table's filter row.
#pragma once

#include <QItemDelegate>
#include <QTimer>

// A combo box of "*" and the distinct values for the Manufacturer and Core
// columns, a line edit for the others. A change becomes the column's filter
// 5 ms after the last keystroke, so typing does not re-filter per key.
// Thread: GUI. Owner: the table view (installed for row 0 only).
class CDeviceItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit CDeviceItemDelegate(QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The choices of a column's editor; empty for a plain text editor.
    QStringList GetColumnChoices(int column) const;

public slots:
    void OnFilterTextChanged();
    void OnEditorClosed(QWidget *pEditor);
    void UpdateFilter();

private:
    QTimer m_timer;
    QString m_pendingText = QStringLiteral("*");
    mutable int m_filterColumn = -1;
};
