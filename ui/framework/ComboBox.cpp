// CComboBox: a frame around a combo box that keeps the icon of the current item.
#include "ComboBox.h"

#include <QComboBox>
#include <QHBoxLayout>

CComboBox::CComboBox(QWidget *parent)
    : QFrame(parent)
    , m_comboBox(new QComboBox(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_comboBox);
    connect(m_comboBox, &QComboBox::currentIndexChanged, this, &CComboBox::OnCurrentIndexChanged);
}

QStringList CComboBox::GetItemTexts(const QComboBox *box)
{
    QStringList texts;
    if (!box)
        return texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

void CComboBox::OnCurrentIndexChanged(int index)
{
    m_icon = m_comboBox->itemIcon(index).pixmap(16, 16, QIcon::Normal, QIcon::Off);
    update();
}
