// CColorBox: the group box in which the preferences dialog picks and resets colours.
#include "ColorBox.h"

#include "Colors.h"
#include "Fonts.h"
#include "Pixmaps.h"
#include "WidgetStyle.h"

#include "script/GuiAction.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

CColorBox::CColorBox(QWidget *parent)
    : QGroupBox(parent)
{
    Init();
    connect(buttonSelectColor, &QToolButton::clicked, this, &CColorBox::OnButtonSelectColorClicked);
    connect(buttonResetColor, &QToolButton::clicked, this, &CColorBox::OnButtonResetColorClicked);
    connect(comboBoxColor, &QComboBox::currentIndexChanged, this, &CColorBox::OnCurrentColorChanged);
}

void CColorBox::SetupUi()
{
    setObjectName(QStringLiteral("ColorBox"));
    setWindowTitle(tr("Color Box"));
    setTitle(tr("Colors"));
    setFlat(true);
    resize(391, 68);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(7);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    frameOuter = new QFrame(this);
    frameOuter->setObjectName(QStringLiteral("frameOuter"));
    frameOuter->setFrameShape(QFrame::NoFrame);
    verticalLayout->addWidget(frameOuter);
    horizontalLayout = new QHBoxLayout(frameOuter);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(7);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    comboBoxColor = new QComboBox(frameOuter);
    comboBoxColor->setObjectName(QStringLiteral("comboBoxColor"));
    horizontalLayout->addWidget(comboBoxColor);
    frameColorChooser = new QFrame(frameOuter);
    frameColorChooser->setObjectName(QStringLiteral("frameColorChooser"));
    frameColorChooser->setFrameShape(QFrame::StyledPanel);
    frameColorChooser->setFrameShadow(QFrame::Sunken);
    frameColorChooser->setLineWidth(1);
    frameColorChooser->setAutoFillBackground(true);
    horizontalLayout->addWidget(frameColorChooser);
    horizontalLayout_4 = new QHBoxLayout(frameColorChooser);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    editBoxColor = new QLineEdit(frameColorChooser);
    editBoxColor->setObjectName(QStringLiteral("editBoxColor"));
    editBoxColor->setReadOnly(true);
    editBoxColor->setFrame(false);
    editBoxColor->setAutoFillBackground(true);
    horizontalLayout_4->addWidget(editBoxColor);
    buttonSelectColor = new QToolButton(frameColorChooser);
    buttonSelectColor->setObjectName(QStringLiteral("buttonSelectColor"));
    buttonSelectColor->setIcon(GetIcon(QStringLiteral("paint-tube-13.png")));
    buttonSelectColor->setText(QStringLiteral("..."));
    buttonSelectColor->setToolTip(tr("Choose via Dialog"));
    horizontalLayout_4->addWidget(buttonSelectColor);
    buttonResetColor = new QToolButton(frameColorChooser);
    buttonResetColor->setObjectName(QStringLiteral("buttonResetColor"));
    buttonResetColor->setIcon(GetIcon(QStringLiteral("reset-11.png")));
    buttonResetColor->setText(QStringLiteral("..."));
    horizontalLayout_4->addWidget(buttonResetColor);
}

void CColorBox::Init()
{
    SetupUi();
    GuiAction::Link(this);
    frameOuter->setFixedHeight(std::max(GetLineHeight(FONT_APP) + 10, comboBoxColor->sizeHint().height() + 2));
}

void CColorBox::SetColors(const QList<int> &colorIds)
{
    const QSignalBlocker block(comboBoxColor);
    comboBoxColor->clear();
    QMap<QString, int> byName;
    for (int id : colorIds)
        byName.insert(QString::fromLatin1(GetColorInfo(id).DisplayName), id);
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        comboBoxColor->addItem(it.key(), it.value());
    UpdateState();
}

int CColorBox::GetCurrentItemId() const
{
    bool ok = false;
    const int id = comboBoxColor->currentData(Qt::UserRole).toInt(&ok);
    return ok ? id : -1;
}

void CColorBox::UpdateState()
{
    const bool hasItems = comboBoxColor->count() > 0;
    comboBoxColor->setEnabled(hasItems);
    frameColorChooser->setEnabled(hasItems);
    if (!hasItems)
        SetWidgetBackgroundRole(editBoxColor, QPalette::Window);
    UpdateItemFonts();
    const int id = GetCurrentItemId();
    if (id >= 0) {
        buttonResetColor->setEnabled(IsColorChanged(id));
        comboBoxColor->setToolTip(QString::fromLatin1(GetColorInfo(id).Description));
        SetWidgetBackground(editBoxColor, GetColor(id));
    }
}

void CColorBox::UpdateItemFonts()
{
    for (int i = 0; i < comboBoxColor->count(); ++i) {
        QFont font = comboBoxColor->font();
        bool ok = false;
        const int id = comboBoxColor->itemData(i, Qt::UserRole).toInt(&ok);
        font.setBold(ok && id >= 0 && id < COLOR_COUNT && IsColorChanged(id));
        comboBoxColor->setItemData(i, font, Qt::FontRole);
    }
    comboBoxColor->update();
}

void CColorBox::OnButtonSelectColorClicked()
{
    const int id = GetCurrentItemId();
    if (id < 0)
        return;
    auto dialog = std::make_unique<QColorDialog>(GetColor(id), this);
    dialog->setObjectName(QStringLiteral("ColorBoxColorDialog"));
    dialog->setWindowIcon(GetIcon(QStringLiteral("paint-can-medium.png")));
    if (dialog->exec() == QDialog::Accepted)
        ApplyColor(id, dialog->selectedColor());
}

void CColorBox::OnButtonResetColorClicked()
{
    const int id = GetCurrentItemId();
    if (id < 0)
        return;
    ResetColor(id);
    ApplyColor(id, GetColor(id));
}

void CColorBox::OnCurrentColorChanged()
{
    UpdateState();
}

void CColorBox::ApplyColor(int colorId, const QColor &color)
{
    if (colorId >= 0 && colorId < COLOR_COUNT)
        SetColorValue(colorId, color.rgb(), true);
    UpdateState();
    GuiAction::Perform(ACTION_EDIT_COLOR, QString::fromLatin1(GetColorInfo(colorId).Identifier), color.name());
}
