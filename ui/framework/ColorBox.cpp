// CColorBox: the group box in which the preferences dialog picks and resets colours.
#include "ColorBox.h"

#include "ChooserBoxForm.h"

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

// Lets the user pick a colour from a list, then choose a new value or reset it. Both buttons end
// in ApplyColor, which stores the colour, refreshes the box through UpdateState and then runs the
// edit command. The box keeps no colours itself: the items carry ids, and the values are read from
// the shared colour tables. Init must come before the connects, since it creates the widgets they
// refer to.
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
    const CHOOSER_BOX_FORM f = BuildChooserBoxForm(this, QStringLiteral("Color"));
    verticalLayout = f.verticalLayout;
    frameOuter = f.frameOuter;
    horizontalLayout = f.horizontalLayout;
    comboBoxColor = f.comboBox;
    frameColorChooser = f.frameChooser;
    horizontalLayout_4 = f.horizontalLayout_4;
    editBoxColor = f.editBox;
    buttonSelectColor = f.buttonSelect;
    buttonResetColor = f.buttonReset;
    setWindowTitle(tr("Color Box"));
    setTitle(tr("Colors"));
    resize(391, 68);
    frameColorChooser->setAutoFillBackground(true);
    editBoxColor->setAutoFillBackground(true);
    buttonSelectColor->setIcon(GetIcon(QStringLiteral("paint-tube-13.png")));
    buttonResetColor->setIcon(GetIcon(QStringLiteral("reset-11.png")));
}

void CColorBox::Init()
{
    SetupUi();
    GuiAction::Link(this);
    // The taller need wins: a line height of 16 and a combo box hint of 20 give max(26, 22) = 26
    // pixels.
    frameOuter->setFixedHeight(std::max(GetLineHeight(FONT_APP) + 10, comboBoxColor->sizeHint().height() + 2));
}

void CColorBox::SetColors(const QList<int> &colorIds)
{
    // Clearing and filling would emit currentIndexChanged and run UpdateState on a half-filled
    // list, so signals are held back and UpdateState is called once at the end.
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
    // Without a current item the data is an invalid QVariant, whose conversion fails and gives -1.
    bool ok = false;
    const int id = comboBoxColor->currentData(Qt::UserRole).toInt(&ok);
    return ok ? id : -1;
}

void CColorBox::UpdateState()
{
    const bool hasItems = comboBoxColor->count() > 0;
    comboBoxColor->setEnabled(hasItems);
    frameColorChooser->setEnabled(hasItems);
    // With no items the id below is -1, so this is the only background set in that case.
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
        // The flag is set either way, so an item loses its bold type once its colour is back at
        // the default.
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
    // The id was read before the dialog opened, so the result goes to the colour the dialog was
    // started for.
    if (dialog->exec() == QDialog::Accepted)
        ApplyColor(id, dialog->selectedColor());
}

void CColorBox::OnButtonResetColorClicked()
{
    const int id = GetCurrentItemId();
    if (id < 0)
        return;
    ResetColor(id);
    // The tables already hold the default here; ApplyColor adds the refresh and the command that
    // tells the rest of the program.
    ApplyColor(id, GetColor(id));
}

void CColorBox::OnCurrentColorChanged()
{
    UpdateState();
}

void CColorBox::ApplyColor(int colorId, const QColor &color)
{
    // The preference has to be written here, because the command stores its value for the session
    // only. rgb() drops transparency, so the stored colour is opaque.
    if (colorId >= 0 && colorId < COLOR_COUNT)
        SetColorValue(colorId, color.rgb(), true);
    UpdateState();
    GuiAction::Perform(ACTION_EDIT_COLOR, QString::fromLatin1(GetColorInfo(colorId).Identifier), color.name());
}
