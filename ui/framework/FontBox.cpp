// CFontBox: the group box in which the preferences dialog picks and resets fonts.
#include "FontBox.h"

#include "ChooserBoxForm.h"

#include "Fonts.h"
#include "Pixmaps.h"
#include "WidgetStyle.h"

#include "foundation/Format.h"
#include "script/GuiAction.h"

#include <QComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// Lets the user pick or reset the font of one kind at a time. SetFonts fills the combo box with
// kinds, and the selected item's kind decides which font the text, reset button and tooltip
// describe. Both buttons end in ApplyFont, which stores the font, refreshes the box and then runs
// the edit command. The fonts themselves live in the shared font state, so the box reads them anew
// at each refresh.
CFontBox::CFontBox(QWidget *parent)
    : QGroupBox(parent)
{
    // Comes first because the calls below use the widget pointers it sets; its placeholder item is
    // also added before the combo box is connected, so no slot runs for it.
    SetupUi();
    GuiAction::Link(this);
    SetWidgetBackgroundRole(editBoxFont, QPalette::Window);
    connect(buttonSelectFont, &QToolButton::clicked, this, &CFontBox::OnButtonSelectFontClicked);
    connect(buttonResetFont, &QToolButton::clicked, this, &CFontBox::OnButtonResetFontClicked);
    connect(comboBoxFont, &QComboBox::currentIndexChanged, this, &CFontBox::OnCurrentFontChanged);
}

void CFontBox::SetupUi()
{
    const CHOOSER_BOX_FORM f = BuildChooserBoxForm(this, QStringLiteral("Font"));
    verticalLayout = f.verticalLayout;
    frameOuter = f.frameOuter;
    horizontalLayout = f.horizontalLayout;
    comboBoxFont = f.comboBox;
    frameFontChooser = f.frameChooser;
    horizontalLayout_4 = f.horizontalLayout_4;
    editBoxFont = f.editBox;
    buttonSelectFont = f.buttonSelect;
    buttonResetFont = f.buttonReset;
    setWindowTitle(tr("Font Box"));
    setTitle(tr("Fonts"));
    setAutoFillBackground(true);
    resize(496, 68);
    // Carries no kind, so GetCurrentItemId gives -1 until SetFonts replaces it.
    comboBoxFont->addItem(tr("Text"));
    editBoxFont->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    editBoxFont->setText(QStringLiteral(" Courier New,  9pt,   Bold"));
    buttonSelectFont->setIcon(GetIcon(QStringLiteral("pencil.png")));
    buttonSelectFont->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttonResetFont->setText(tr("Reset"));
    buttonResetFont->setIcon(GetIcon(QStringLiteral("reset-11.png")));
    buttonResetFont->setIconSize(QSize(14, 14));
}

void CFontBox::SetFonts(const QList<int> &fontIds)
{
    {
        // The box reacts once, below, not to every item added.
        const QSignalBlocker block(comboBoxFont);
        comboBoxFont->clear();
        for (int id : fontIds)
            comboBoxFont->addItem(QLatin1Char(' ') + QString::fromLatin1(GetFontInfo(id).DisplayName), id);
    }
    // Room for whichever is taller: a line height of 15 and a combo hint of 22 give max(25, 24) =
    // 25 pixels.
    frameOuter->setFixedHeight(std::max(GetLineHeight(FONT_APP) + 10, comboBoxFont->sizeHint().height() + 2));
    UpdateFontInfo();
}

int CFontBox::GetCurrentItemId() const
{
    bool ok = false;
    const int id = comboBoxFont->currentData(Qt::UserRole).toInt(&ok);
    return ok ? id : -1;
}

void CFontBox::UpdateFontInfo()
{
    const bool hasItems = comboBoxFont->count() > 0;
    comboBoxFont->setEnabled(hasItems);
    frameFontChooser->setEnabled(hasItems);
    // Covers every item, since changing one kind can shift the default of another: FONT_ITEM_NAME,
    // for one, defaults to the font of FONT_APP.
    MarkChangedFonts();
    const int id = GetCurrentItemId();
    if (id < 0)
        return;
    editBoxFont->setText(QLatin1Char(' ') + FontToText(id));
    buttonResetFont->setEnabled(id < FONT_COUNT && FontsDiffer(GetFont(id), GetDefaultFont(id)));
    comboBoxFont->setToolTip(QString::fromLatin1(GetFontInfo(id).Description));
}

void CFontBox::MarkChangedFonts()
{
    for (int i = 0; i < comboBoxFont->count(); ++i) {
        QFont font = comboBoxFont->font();
        bool ok = false;
        const int id = comboBoxFont->itemData(i, Qt::UserRole).toInt(&ok);
        const bool changed = ok && id >= 0 && id < FONT_COUNT && FontsDiffer(GetFont(id), GetDefaultFont(id));
        // Sets both weights explicitly, so an item loses its bold once its font matches the
        // default again.
        font.setWeight(changed ? QFont::Bold : QFont::Normal);
        comboBoxFont->setItemData(i, font, Qt::FontRole);
    }
    comboBoxFont->update();
}

void CFontBox::OnButtonSelectFontClicked()
{
    const int id = GetCurrentItemId();
    if (id < 0)
        return;
    auto dialog = std::make_unique<QFontDialog>(GetFont(id), this);
    dialog->setObjectName(QStringLiteral("FontBoxFontDialog"));
    dialog->resize(dialog->width(), dialog->height() * 3 / 2);
    dialog->setModal(true);
    if (dialog->exec() == QDialog::Accepted)
        ApplyFont(id, dialog->selectedFont());
}

void CFontBox::OnButtonResetFontClicked()
{
    const int id = GetCurrentItemId();
    if (id < 0)
        return;
    ResetFont(id);
    // ResetFont drops only the session font. Passing the default through ApplyFont makes SetFont
    // find no difference and remove the saved preference too, which SaveFonts would otherwise
    // write again.
    ApplyFont(id, GetFont(id));
}

void CFontBox::OnCurrentFontChanged()
{
    UpdateFontInfo();
}

void CFontBox::ApplyFont(int fontId, const QFont &font)
{
    if (fontId >= 0)
        SetFont(fontId, font, true);
    UpdateFontInfo();
    // The doubled spaces collapse, so "Courier,  9pt,  Bold" is passed as "Courier, 9pt, Bold";
    // FontFromText trims each part and reads both forms alike.
    GuiAction::Perform(ACTION_EDIT_FONT, QString::fromLatin1(GetFontInfo(fontId).Identifier),
                       Util::QuoteText(FontToText(fontId).simplified()));
}
