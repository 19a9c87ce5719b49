// CComboBox: a frame around a combo box that keeps the icon of the current item.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QStringList>

class QComboBox;

// Thread: GUI. Owner: its parent.
class CComboBox : public QFrame {
    Q_OBJECT
public:
    explicit CComboBox(QWidget *parent = nullptr);
    QComboBox *GetComboBox() const { return m_comboBox; }
    const QPixmap &GetCurrentIcon() const { return m_icon; }
    // Every item text in order; empty for a null box.
    static QStringList GetItemTexts(const QComboBox *box);

private slots:
    void OnCurrentIndexChanged(int index);

private:
    QComboBox *m_comboBox = nullptr;
    QPixmap m_icon;
};
