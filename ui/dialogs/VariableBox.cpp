// CVariableBox: check boxes and a name/value pair of combo boxes for system variables.
#include "VariableBox.h"

#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include "foundation/Format.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A variable whose value the box can set through its type.
SYSVAR *EditableVariable(int varId)
{
    // Value holds what a change writes and FromText parses it. When either is absent the slots get
    // null and return before they store anything or perform an action.
    SYSVAR *entry = SysVar::Get(varId);
    if (!entry || !entry->Value || !entry->Type || !entry->Type->FromText)
        return nullptr;
    return entry;
}
} // namespace

// Leaves the box without variables; SetVariables supplies them. The check box frame stays hidden
// until there is a yes/no variable to show in it.
CVariableBox::CVariableBox(QWidget *parent)
    : QGroupBox(parent)
{
    SetupUi();
    GuiAction::Link(this);
    frameCheckboxes->hide();
    // The row fits both the font and the combo box: a line height of 16 and a size hint of 22 give
    // max(26, 24), which is 26.
    frameVariables->setFixedHeight(std::max(GetLineHeight(FONT_APP) + 10, comboBoxName->sizeHint().height() + 2));
    connect(buttonReset, &QToolButton::clicked, this, &CVariableBox::OnButtonResetClicked);
    connect(comboBoxName, &QComboBox::currentIndexChanged, this, &CVariableBox::OnItemSelected);
    connect(comboBoxValue, &QComboBox::currentIndexChanged, this, &CVariableBox::OnComboBoxValueTextChanged);
}

// Creates the empty form. Both frames have to exist before SetVariables runs, as it fills
// checkboxLayout and comboBoxName.
void CVariableBox::SetupUi()
{
    setObjectName(QStringLiteral("VariableBox"));
    setTitle(tr("Options"));
    setFlat(true);
    setAutoFillBackground(true);
    resize(355, 106);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(7);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    frameCheckboxes = new QFrame(this);
    frameCheckboxes->setObjectName(QStringLiteral("frameCheckboxes"));
    checkboxLayout = new QVBoxLayout(frameCheckboxes);
    checkboxLayout->setObjectName(QStringLiteral("checkboxLayout"));
    checkboxLayout->setSpacing(7);
    checkboxLayout->setContentsMargins(0, 0, 0, 11);
    verticalLayout->addWidget(frameCheckboxes);
    frameVariables = new QFrame(this);
    frameVariables->setObjectName(QStringLiteral("frameVariables"));
    horizontalLayout = new QHBoxLayout(frameVariables);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    comboBoxName = new QComboBox(frameVariables);
    comboBoxName->setObjectName(QStringLiteral("comboBoxName"));
    // Stretch 6 here against 3 for the value box shares the free width about two to one, for
    // example 200 and 100 of 300.
    horizontalLayout->addWidget(comboBoxName, 6);
    horizontalLayout->addItem(new QSpacerItem(7, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    comboBoxValue = new QComboBox(frameVariables);
    comboBoxValue->setObjectName(QStringLiteral("comboBoxValue"));
    horizontalLayout->addWidget(comboBoxValue, 3);
    frameValueChooser = new QFrame(frameVariables);
    frameValueChooser->setObjectName(QStringLiteral("frameValueChooser"));
    frameValueChooser->setFrameShape(QFrame::StyledPanel);
    frameValueChooser->setFrameShadow(QFrame::Sunken);
    frameValueChooser->setLineWidth(1);
    auto *chooserLayout = new QHBoxLayout(frameValueChooser);
    chooserLayout->setSpacing(0);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    buttonReset = new QToolButton(frameValueChooser);
    buttonReset->setObjectName(QStringLiteral("buttonReset"));
    buttonReset->setIcon(GetIcon(QStringLiteral("reset-11.png")));
    buttonReset->setIconSize(QSize(14, 14));
    buttonReset->setText(QStringLiteral("..."));
    chooserLayout->addWidget(buttonReset);
    horizontalLayout->addWidget(frameValueChooser);
    verticalLayout->addWidget(frameVariables);
}

// Replaces the former contents. Ids without a variable are dropped, and the others keep their
// given order within the two groups.
void CVariableBox::SetVariables(const QList<int> &varIds)
{
    QList<int> yesNo;
    QList<int> others;
    for (int id : varIds) {
        const SYSVAR *entry = SysVar::Get(id);
        if (!entry)
            continue;
        (SysVar::IsBoolean(entry) ? yesNo : others).append(id);
    }
    // Disabling updates on a widget also disables them on its children. comboBoxValue therefore
    // reports updates as disabled until the end, and OnComboBoxValueTextChanged applies nothing
    // during the fill.
    setUpdatesEnabled(false);
    ClearLayout(checkboxLayout);
    // The keys are pointers to the former check boxes, so the map has to be emptied together with
    // the layout.
    m_checkBoxes.clear();
    for (int id : yesNo) {
        const SYSVAR *entry = SysVar::Get(id);
        auto *box = new QCheckBox(QString::fromUtf8(entry->Label), frameCheckboxes);
        box->setObjectName(QString::fromLatin1(entry->Name));
        // Set before the signal is connected, so showing the initial state stores nothing. A
        // variable without a value shows as unchecked.
        box->setChecked(entry->Value && *entry->Value != 0);
        m_checkBoxes.insert(box, id);
        checkboxLayout->addWidget(box);
        connect(box, &QCheckBox::stateChanged, this, &CVariableBox::OnCheckBoxStateChanged);
    }
    frameCheckboxes->adjustSize();
    frameCheckboxes->setVisible(checkboxLayout->count() > 0);
    {
        // Filling chooses items; none of them is a change of the user's.
        const QSignalBlocker block(comboBoxName);
        comboBoxName->clear();
        for (int id : others)
            comboBoxName->addItem(QLatin1Char(' ') + QString::fromUtf8(SysVar::Get(id)->Label), id);
    }
    frameVariables->setVisible(comboBoxName->count() > 0);
    // The blocked signals told nobody about the new current item, so the value box is brought up
    // to date by hand.
    OnItemSelected();
    setUpdatesEnabled(true);
}

// An empty name box yields an invalid QVariant, for which toInt reports failure. The flag is
// needed because a failed conversion returns 0, which could also be an id.
int CVariableBox::GetCurrentVariable() const
{
    bool ok = false;
    const int id = comboBoxName->currentData(Qt::UserRole).toInt(&ok);
    return ok ? id : -1;
}

// Compares the values, not the pointers. A variable without a value or a default keeps the button
// disabled.
void CVariableBox::UpdateResetButton(int varId)
{
    const SYSVAR *entry = SysVar::Get(varId);
    buttonReset->setEnabled(entry && entry->Value && entry->Default && *entry->Value != *entry->Default);
}

// Rebuilds the value box for the chosen variable. Clearing, adding and choosing items all raise
// currentIndexChanged; the disabled updates are the guard that OnComboBoxValueTextChanged tests,
// so without them merely looking at a variable would store a value.
void CVariableBox::OnItemSelected()
{
    const int id = GetCurrentVariable();
    const SYSVAR *entry = SysVar::Get(id);
    if (!entry)
        return;
    const bool selection = SysVar::IsSelection(entry);
    // While the box fills the value list, its choices apply nothing.
    comboBoxValue->setUpdatesEnabled(false);
    comboBoxValue->clear();
    // Leaving the editable state deletes the line edit, and entering it creates a new one. The
    // line edit can therefore be connected only after this call.
    comboBoxValue->setEditable(!selection);
    if (selection) {
        comboBoxValue->addItems(SysVar::GetSelectionLabels(entry));
        const QString current = SysVar::GetValueText(entry);
        for (int i = 0; i < comboBoxValue->count(); ++i)
            if (comboBoxValue->itemText(i) == current)
                comboBoxValue->setCurrentIndex(i);
    } else {
        // Going from one typed variable to the next keeps the same line edit. The unique
        // connection prevents a second one, which would apply each edit twice.
        connect(comboBoxValue->lineEdit(), &QLineEdit::editingFinished, this, &CVariableBox::OnComboBoxValueTextChanged,
                Qt::UniqueConnection);
        // setText does not raise editingFinished, so showing the value does not apply it.
        comboBoxValue->lineEdit()->setText(SysVar::GetValueText(entry));
    }
    comboBoxValue->setUpdatesEnabled(true);
    comboBoxName->setToolTip(QString::fromUtf8(entry->Description));
    UpdateResetButton(id);
}

// Serves both forms of the value box: currentIndexChanged of the label list and editingFinished of
// the text field. The reset button's slot also calls it directly.
void CVariableBox::OnComboBoxValueTextChanged()
{
    if (!comboBoxValue->updatesEnabled())
        return;
    const int id = GetCurrentVariable();
    SYSVAR *entry = EditableVariable(id);
    if (!entry)
        return;
    const bool editable = comboBoxValue->isEditable();
    const QString text = editable ? comboBoxValue->lineEdit()->text().trimmed() : comboBoxValue->currentText();
    // The command's argument keeps a text with blanks together; the type
    // itself reads the bare text.
    const QString valueText = text.contains(QLatin1Char(' ')) ? Util::QuoteText(text) : text;
    // The byte array is a temporary, so the pointer is valid only during this call.
    entry->Type->FromText(entry, false, text.toUtf8().constData());
    // Typed text is passed on as it is; text from a list only when it is one of the variable's
    // labels.
    if (editable || SysVar::GetSelectionLabels(entry).contains(text))
        SysVar::SetValueText(entry, text, true);
    UpdateResetButton(id);
    // Gets the quoted form: a text such as a b contains a blank and is quoted here, while the two
    // calls above took it bare.
    GuiAction::Perform(ACTION_EDIT_PREFERENCE, QString::fromLatin1(entry->Name), valueText);
}

// One slot serves all check boxes, so it finds the variable through sender() and the map. Called
// directly, without a signal, it has no sender and does nothing.
void CVariableBox::OnCheckBoxStateChanged(int State)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box || !m_checkBoxes.contains(box))
        return;
    SYSVAR *entry = EditableVariable(m_checkBoxes.value(box));
    if (!entry)
        return;
    // Anything but unchecked counts as on: the variable gets 1 and the action "yes", otherwise 0
    // and "no".
    const bool on = State != Qt::Unchecked;
    SysVar::SetValue(entry, on ? 1 : 0, true);
    GuiAction::Perform(ACTION_EDIT_PREFERENCE, QString::fromLatin1(entry->Name),
                       on ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Puts the default's text into the value box and lets OnComboBoxValueTextChanged store it, so a
// reset takes the same path as a choice by hand.
void CVariableBox::OnButtonResetClicked()
{
    SYSVAR *entry = EditableVariable(GetCurrentVariable());
    if (!entry || !entry->Default || !comboBoxValue->updatesEnabled())
        return;
    const QString text = SysVar::GetValueText(entry, *entry->Default);
    // Gives -1 when the default's text is not in the list. With a label list the reset then does
    // nothing.
    const int index = comboBoxValue->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0 && !comboBoxValue->isEditable()) {
        // Choosing the current index again raises no signal, so the slot is called directly. This
        // happens when the value matches no label: the list then rests on index 0, which may be
        // the default's label.
        if (index == comboBoxValue->currentIndex())
            OnComboBoxValueTextChanged();
        else
            comboBoxValue->setCurrentIndex(index);
    } else if (comboBoxValue->isEditable()) {
        // setText raises no editingFinished, so the new text has to be applied by the call that
        // follows.
        comboBoxValue->lineEdit()->setText(text);
        OnComboBoxValueTextChanged();
    }
}
