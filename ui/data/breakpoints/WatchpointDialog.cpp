// CWatchpointDialog: the form, its input checks and the record it describes.
#include "WatchpointDialog.h"

#include "debuginfo/ElfApi.h"
#include "expression/Expression.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SettingsStore.h"
#include "script/ScriptConst.h"
#include "ui/framework/Fonts.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Group path shared by RestoreSettings() and SaveSettings(); a key has to be the same in both or
// the field forgets its last input.
const QStringList kGroup = {QStringLiteral("AppData"), QStringLiteral("DataBreakpointDialog")};
// The key names are kept as stored by earlier versions, misspellings included:
// renaming them would lose every user's last input.
const QString kManual = QStringLiteral("Manual Data Location");
const QString kSymbol = QStringLiteral("Symbol Name");
const QString kIgnoreValue = QStringLiteral("Ingnore Value Conditon");
const QString kAddress = QStringLiteral("Address");
const QString kAddrMask = QStringLiteral("Address Mask");
const QString kAccessType = QStringLiteral("Access Condition");
const QString kAccessSize = QStringLiteral("Access Size");
const QString kValue = QStringLiteral("Value");
const QString kValueMask = QStringLiteral("Value Mask");

// Shown through GetDisplayText() and turned back into values by ScriptConst::ToValue() in
// GetWatchpoint(), so the list position of a type carries no meaning.
const char *const kAccessTypes[] = {"AT_READ_ONLY", "AT_WRITE_ONLY", "AT_READ_WRITE"};
// Here the position matters: OnComboBoxExpressionTextChanged() selects by index, with 0 for
// automatic, 1 for byte, 2 for half word and 3 for word.
const char *const kAccessSizes[] = {"AW_AUTO", "AW_BYTE", "AW_HALF_WORD", "AW_WORD"};

// A hexadecimal text of at most 32 bits (digit groups allowed); false otherwise.
bool ReadHex(const QString &text, U32 *value)
{
    // remove() changes the string in place, so it works on a copy of the caller's text.
    bool ok = false;
    const I64 v = Util::ParseInt(QString(text).remove(Util::DIGIT_SEPARATOR), 16, &ok);
    // Unlike the value reader of the command arguments, this refuses wider numbers: 100000000
    // fails here and is not cut to 0.
    if (!ok || v < 0 || v > 0xFFFFFFFFll)
        return false;
    *value = static_cast<U32>(v);
    return true;
}

// Selects an entry by its exact text. A text not in the list, such as an empty stored setting,
// falls back to the first entry.
void SelectText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

QFrame *NewFrame(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

} // namespace

// Suggestions for both mask boxes. The boxes are editable, so other masks can be typed; index 0,
// the zero mask, is what the constructor selects for the address.
const QStringList &CWatchpointDialog::MaskList()
{
    static const QStringList masks = {
        QStringLiteral("00000000"), QStringLiteral("000000FF"), QStringLiteral("0000FFFF"), QStringLiteral("00FFFFFF"),
        QStringLiteral("FFFFFFFF"), QStringLiteral("FFFFFF00"), QStringLiteral("FFFF0000"), QStringLiteral("FF000000"),
    };
    return masks;
}

// The order of the steps matters: widgets first, then lists and starting values, then the signals,
// then the stored settings. Starting values set after ConnectSignals() would run the slots, and
// with them the expression evaluation, for texts that RestoreSettings() replaces anyway.
CWatchpointDialog::CWatchpointDialog(QWidget *parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
    SetupUi();
    InitDialogAppearance(this);
    FillLists();
    editBoxAddress->setText(QStringLiteral("0"));
    comboBoxAddrMask->setCurrentIndex(0);
    editBoxValue->setText(QStringLiteral("0"));
    comboBoxValueMask->setEditText(QStringLiteral("0"));
    comboBoxExpression->setEditText(QStringLiteral("main"));
    radioButtonExpression->setChecked(true);
    // Matches the starting state: expression mode with the value ignored needs neither of these
    // frames.
    frameAddress->hide();
    frameValue->hide();
    // The four labels get one common width, the wider of the two address labels plus 25, so the
    // columns of the address and value frames line up.
    const int labelWidth = qMax(GetTextWidth(FONT_APP, labelAddress->text()), GetTextWidth(FONT_APP, labelAddrMask->text()))
                           + 25;
    for (QLabel *label : {labelAddress, labelAddrMask, labelValue, labelValueMask})
        label->setFixedWidth(labelWidth);
    QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();
    ConnectSignals();
    RestoreSettings();
    // Needed although the signals are connected: a restored value equal to the starting one emits
    // nothing, and the frames and the OK button would not be brought up to date.
    OnInputFieldTextChanged();
    adjustSize();
    // The smallest height, but a tenth more than the smallest width: 240 becomes 264.
    resize(minimumSizeHint());
    resize(int(width() * 1.1), minimumSizeHint().height());
    // The misspelt title is what users and their scripts know the dialog by.
    setWindowTitle(tr("Set Data Beakpoint"));
    groupBoxDataLocation->setEnabled(true);
}

// Saves on every way out, so cancelled input is remembered too. The fields can still be read here
// because Qt deletes child widgets only after this body has run.
CWatchpointDialog::~CWatchpointDialog()
{
    SaveSettings();
}

// Builds the widgets and layouts without values, apart from the mask suggestions and the ignore
// box. The widgets have the dialog or one of its groups or frames as parent, which owns and
// deletes them.
void CWatchpointDialog::SetupUi()
{
    setObjectName(QStringLiteral("WatchpointDialog"));
    setWindowIcon(GetIcon(QStringLiteral("watchpoint-add.png")));
    resize(242, 481);
    auto *top = new QVBoxLayout(this);
    top->setSpacing(7);
    top->setContentsMargins(9, 10, 9, 8);
    const auto groupLayout = [](QGroupBox *box) {
        auto *l = new QVBoxLayout(box);
        l->setSpacing(7);
        l->setContentsMargins(11, 10, 11, 11);
        return l;
    };
    // Two columns of equal width: labels go into row 0 and their editors below them into row 1.
    const auto grid = [](QFrame *frame) {
        auto *g = new QGridLayout(frame);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(0);
        g->setVerticalSpacing(3);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
        return g;
    };
    const auto column = [](QFrame *frame) {
        auto *l = new QVBoxLayout(frame);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(3);
        return l;
    };

    groupBoxDataLocation = new QGroupBox(tr("Data Location"), this);
    groupBoxDataLocation->setObjectName(QStringLiteral("groupBoxDataLocation"));
    groupBoxDataLocation->setToolTip(tr("Data Location"));
    QVBoxLayout *location = groupLayout(groupBoxDataLocation);
    auto *radios = new QHBoxLayout;
    radioButtonExpression = new QRadioButton(tr("From Expression  "), groupBoxDataLocation);
    radioButtonExpression->setObjectName(QStringLiteral("radioButtonExpression"));
    radioButtonManual = new QRadioButton(tr("Manual"), groupBoxDataLocation);
    radioButtonManual->setObjectName(QStringLiteral("radioButtonManual"));
    radios->addWidget(radioButtonExpression);
    radios->addWidget(radioButtonManual);
    radios->addStretch(1);
    location->addLayout(radios);
    buttonGroup = new QButtonGroup(this);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    buttonGroup->addButton(radioButtonExpression);
    buttonGroup->addButton(radioButtonManual);
    // Exactly one of the two modes is on, so checking one button is enough to switch; the other
    // turns off by itself.
    buttonGroup->setExclusive(true);
    // Each mode has its own frame, so OnInputFieldTextChanged() can show or hide label and editor
    // together.
    frameExpression = NewFrame(groupBoxDataLocation, "frameExpression");
    QVBoxLayout *expr = column(frameExpression);
    labelExpression = new QLabel(tr("Expression:"), frameExpression);
    labelExpression->setObjectName(QStringLiteral("labelExpression"));
    comboBoxExpression = new QComboBox(frameExpression);
    comboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
    comboBoxExpression->setEditable(true);
    // Pressing Enter in the box must not add the typed text to the symbol list.
    comboBoxExpression->setInsertPolicy(QComboBox::NoInsert);
    expr->addWidget(labelExpression);
    expr->addWidget(comboBoxExpression);
    location->addWidget(frameExpression);
    frameAddress = NewFrame(groupBoxDataLocation, "frameAddress");
    QGridLayout *addr = grid(frameAddress);
    labelAddress = new QLabel(tr("Address:"), frameAddress);
    labelAddress->setObjectName(QStringLiteral("labelAddress"));
    labelAddrMask = new QLabel(tr("Mask:"), frameAddress);
    labelAddrMask->setObjectName(QStringLiteral("labelAddrMask"));
    editBoxAddress = new QLineEdit(frameAddress);
    editBoxAddress->setObjectName(QStringLiteral("editBoxAddress"));
    comboBoxAddrMask = new QComboBox(frameAddress);
    comboBoxAddrMask->setObjectName(QStringLiteral("comboBoxAddrMask"));
    comboBoxAddrMask->setEditable(true);
    comboBoxAddrMask->setInsertPolicy(QComboBox::NoInsert);
    comboBoxAddrMask->addItems(MaskList());
    addr->addWidget(labelAddress, 0, 0);
    addr->addWidget(labelAddrMask, 0, 1);
    addr->addWidget(editBoxAddress, 1, 0);
    addr->addWidget(comboBoxAddrMask, 1, 1);
    location->addWidget(frameAddress);
    top->addWidget(groupBoxDataLocation);

    groupBoxAccessCondition = new QGroupBox(tr("Access Condition"), this);
    groupBoxAccessCondition->setObjectName(QStringLiteral("groupBoxAccessCondition"));
    groupBoxAccessCondition->setToolTip(tr("Access Condition"));
    QVBoxLayout *access = groupLayout(groupBoxAccessCondition);
    // Not editable, so the current text is one of the names FillLists() puts in and converts back
    // to a value.
    comboBoxAccessType = new QComboBox(groupBoxAccessCondition);
    comboBoxAccessType->setObjectName(QStringLiteral("comboBoxAccessType"));
    access->addWidget(comboBoxAccessType);
    frameAccessSize = NewFrame(groupBoxAccessCondition, "frameAccessSize");
    QVBoxLayout *size = column(frameAccessSize);
    labelAccessSize = new QLabel(tr("Access Size:"), frameAccessSize);
    labelAccessSize->setObjectName(QStringLiteral("labelAccessSize"));
    comboBoxAccessSize = new QComboBox(frameAccessSize);
    comboBoxAccessSize->setObjectName(QStringLiteral("comboBoxAccessSize"));
    size->addWidget(labelAccessSize);
    size->addWidget(comboBoxAccessSize);
    access->addWidget(frameAccessSize);
    top->addWidget(groupBoxAccessCondition);

    groupBoxValueCondition = new QGroupBox(tr("Value Condition"), this);
    groupBoxValueCondition->setObjectName(QStringLiteral("groupBoxValueCondition"));
    groupBoxValueCondition->setToolTip(tr("Value Match Condition"));
    groupBoxValueCondition->setWhatsThis(tr("The breakpoint is only triggered when it's data matches the given value"));
    QVBoxLayout *value = groupLayout(groupBoxValueCondition);
    checkBoxIgnoreValue = new QCheckBox(tr("Ignored"), groupBoxValueCondition);
    checkBoxIgnoreValue->setObjectName(QStringLiteral("checkBoxIgnoreValue"));
    // Set before any signal is connected; the constructor hides the value frame to match.
    checkBoxIgnoreValue->setChecked(true);
    value->addWidget(checkBoxIgnoreValue);
    frameValue = NewFrame(groupBoxValueCondition, "frameValue");
    QGridLayout *vgrid = grid(frameValue);
    labelValue = new QLabel(tr("Value (hex):"), frameValue);
    labelValue->setObjectName(QStringLiteral("labelValue"));
    labelValueMask = new QLabel(tr("Mask (hex):"), frameValue);
    labelValueMask->setObjectName(QStringLiteral("labelValueMask"));
    editBoxValue = new QLineEdit(frameValue);
    editBoxValue->setObjectName(QStringLiteral("editBoxValue"));
    comboBoxValueMask = new QComboBox(frameValue);
    comboBoxValueMask->setObjectName(QStringLiteral("comboBoxValueMask"));
    comboBoxValueMask->setEditable(true);
    comboBoxValueMask->setInsertPolicy(QComboBox::NoInsert);
    comboBoxValueMask->addItems(MaskList());
    vgrid->addWidget(labelValue, 0, 0);
    vgrid->addWidget(labelValueMask, 0, 1);
    vgrid->addWidget(editBoxValue, 1, 0);
    vgrid->addWidget(comboBoxValueMask, 1, 1);
    value->addWidget(frameValue);
    top->addWidget(groupBoxValueCondition);

    top->addStretch(1);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    top->addWidget(buttonBox);
    // Accepting makes no check of its own. Incomplete input is held back by the OK button, which
    // OnInputFieldTextChanged() keeps disabled while GetWatchpoint() gives no record.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Fills the two access lists and offers the names of local and global variables as expressions. It
// runs before ConnectSignals(), so filling starts no evaluation.
void CWatchpointDialog::FillLists()
{
    comboBoxAccessType->clear();
    for (const char *name : kAccessTypes)
        comboBoxAccessType->addItem(ScriptConst::GetDisplayText(name));
    comboBoxAccessSize->clear();
    for (const char *name : kAccessSizes)
        comboBoxAccessSize->addItem(ScriptConst::GetDisplayText(name));
    QStringList names = ElfApi::GetSymNames(ElfApi::GetLocalVars(false));
    names += ElfApi::GetSymNames(ElfApi::GetGlobalVars());
    // Entries without a name are dropped. Duplicates go too, so a local and a global variable of
    // the same name appear once.
    names.removeAll(QString());
    Util::SortCaseInsensitive(names);
    names.removeDuplicates();
    comboBoxExpression->addItems(names);
    // Long symbol names would otherwise force a wide dialog. A third of the preferred width is
    // enough as a minimum: 600 gives 198.
    comboBoxExpression->setMinimumWidth(int(0.33 * comboBoxExpression->sizeHint().width()));
}

// Text edits lead to OnInputFieldTextChanged(), which checks the input again; changes of mode also
// lead to Relayout(), because the needed height changes.
void CWatchpointDialog::ConnectSignals()
{
    // A switch of mode toggles both buttons, one off and one on, so the slot runs twice. Both runs
    // read the current state and end in the same layout.
    connect(radioButtonExpression, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
    connect(radioButtonManual, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
    // clicked comes only from the user and adjusts the height. Code that sets the box has to call
    // Relayout() itself, as SetConditions() does.
    connect(checkBoxIgnoreValue, &QCheckBox::clicked, this, &CWatchpointDialog::OnCheckboxIgnoreValueClicked);
    // A state set by a caller (a preset) decides about OK too.
    connect(checkBoxIgnoreValue, &QCheckBox::toggled, this, &CWatchpointDialog::OnInputFieldTextChanged);
    // Qt calls slots in the order of connection, so the access size is adapted to the new
    // expression before the input is checked.
    connect(comboBoxExpression, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnComboBoxExpressionTextChanged);
    connect(comboBoxExpression, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(editBoxAddress, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(editBoxValue, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(comboBoxAddrMask, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(comboBoxValueMask, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    // The two lists are not editable: their choice arrives as an index change.
    connect(comboBoxAccessType, &QComboBox::currentIndexChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(comboBoxAccessSize, &QComboBox::currentIndexChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
}

// Runs with the signals connected, so each change already updates the dialog. The expression has
// to come before the access size: a new expression text can select a size of its own, which would
// overwrite the restored one.
void CWatchpointDialog::RestoreSettings()
{
    // Only manual mode needs an action, as the constructor has already selected expression mode.
    if (CSettingsStore::GetValue(kGroup, kManual, false).toBool())
        radioButtonManual->setChecked(true);
    const QString symbol = CSettingsStore::GetValue(kGroup, kSymbol).toString();
    // Only names in the current list come back. A stored text that is no longer listed, or was
    // typed freely, gives the first name.
    SelectText(comboBoxExpression, symbol);
    // With no names there is nothing to select, and the starting text would stay in the box.
    if (comboBoxExpression->count() == 0)
        comboBoxExpression->setEditText(QString());
    checkBoxIgnoreValue->setChecked(CSettingsStore::GetValue(kGroup, kIgnoreValue, true).toBool());
    editBoxAddress->setText(CSettingsStore::GetValue(kGroup, kAddress, QStringLiteral("0")).toString());
    editBoxValue->setText(CSettingsStore::GetValue(kGroup, kValue, QStringLiteral("0")).toString());
    // Set as text and not by selection, so a mask outside MaskList() is restored as well.
    comboBoxAddrMask->setEditText(CSettingsStore::GetValue(kGroup, kAddrMask, QStringLiteral("0")).toString());
    comboBoxValueMask->setEditText(CSettingsStore::GetValue(kGroup, kValueMask, QStringLiteral("FFFFFFFF")).toString());
    SelectText(comboBoxAccessType, CSettingsStore::GetValue(kGroup, kAccessType).toString());
    SelectText(comboBoxAccessSize, CSettingsStore::GetValue(kGroup, kAccessSize).toString());
}

// Stores what the fields show, including those of the hidden mode. The access lists are stored by
// display text, not by index, so reordering them keeps the choice, while renaming an entry loses
// it.
void CWatchpointDialog::SaveSettings()
{
    CSettingsStore::SetValue(kGroup, kManual, radioButtonManual->isChecked());
    CSettingsStore::SetValue(kGroup, kSymbol, comboBoxExpression->currentText());
    CSettingsStore::SetValue(kGroup, kIgnoreValue, checkBoxIgnoreValue->isChecked());
    CSettingsStore::SetValue(kGroup, kAddress, editBoxAddress->text());
    CSettingsStore::SetValue(kGroup, kAddrMask, comboBoxAddrMask->currentText());
    CSettingsStore::SetValue(kGroup, kAccessType, comboBoxAccessType->currentText());
    CSettingsStore::SetValue(kGroup, kAccessSize, comboBoxAccessSize->currentText());
    CSettingsStore::SetValue(kGroup, kValue, editBoxValue->text());
    CSettingsStore::SetValue(kGroup, kValueMask, comboBoxValueMask->currentText());
}

// The position is computed anew on every show, after the base class has handled the event.
void CWatchpointDialog::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    CenterOnParent(this);
}

// Fills the field only. The address counts in manual mode, so the caller also needs
// SetExpressionMode(false).
void CWatchpointDialog::SetAddress(U32 addr)
{
    editBoxAddress->setText(Util::FormatHex(addr, 8, false, false));
}

// A listed name is selected as an entry too, but the text is set in either case, so expressions
// that are not in the list are kept. A changed text that resolves also selects an access size, so
// call this before SetConditions() or the size given there is lost.
void CWatchpointDialog::SetExpression(const QString &text)
{
    const int i = comboBoxExpression->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        comboBoxExpression->setCurrentIndex(i);
    comboBoxExpression->setEditText(text);
}

void CWatchpointDialog::SetExpressionMode(bool on)
{
    (on ? radioButtonExpression : radioButtonManual)->setChecked(true);
    // Called directly because a button that was already checked emits no toggled signal.
    Relayout();
}

// Takes over everything but the location, which SetAddress() or SetExpression() sets. An access
// type or size that is not in the lists shows as the first entry.
void CWatchpointDialog::SetConditions(const WP &wp)
{
    comboBoxAddrMask->setEditText(Util::FormatHex(wp.AddrMask, 8, false, false));
    SelectText(comboBoxAccessType, ScriptConst::GetDisplayText(ScriptConst::GetAccessTypeName(wp.AccessType)));
    SelectText(comboBoxAccessSize, ScriptConst::GetDisplayText(ScriptConst::GetAccessWidthName(wp.AccessSize)));
    // The same pair that GetWatchpoint() writes for an ignored value. Other pairs, such as value 5
    // with the full mask, clear the box and show the value frame.
    const bool ignored = wp.ValueMask == 0xFFFFFFFF && wp.MatchValue == 0;
    checkBoxIgnoreValue->setChecked(ignored);
    editBoxValue->setText(Util::FormatHex(wp.MatchValue, 0, false, false));
    comboBoxValueMask->setEditText(Util::FormatHex(wp.ValueMask, 8, false, false));
    Relayout();
}

// Evaluates the expression box to the address and size of an object in memory. Returns 0 on
// success and -1 otherwise, in which case size and addr are not written.
int CWatchpointDialog::ResolveExpression(int &size, U32 &addr) const
{
    const QString text = comboBoxExpression->currentText();
    if (text.trimmed().isEmpty())
        return -1;
    CExpression expr(text);
    // The value need not be readable (the target may run, or be away): the
    // symbol's address and size are what count.
    const I32 rc = expr.Evaluate(CSrcLoc());
    // Only these results end the attempt. Others pass, even when the value could not be read, and
    // the checks below decide.
    if (rc == EXPR_EVAL_SYNTAX || rc == EXPR_EVAL_FAILED || rc == EXPR_EVAL_UNKNOWN)
        return -1;
    const CSymbol &sym = expr.GetResult();
    // A result with neither a name nor a type describes no object to watch.
    if (sym.GetName().isEmpty() && sym.GetTypeText().isEmpty())
        return -1;
    bool inMemory = false;
    const I64 a = sym.GetAddress(&inMemory);
    // The object must lie in memory within 32 bits. Address 0 is allowed here, unlike in
    // ResolveWPLocation().
    if (!inMemory || a < 0 || a > 0xFFFFFFFFll)
        return -1;
    size = static_cast<int>(sym.GetSize());
    addr = static_cast<U32>(a);
    return 0;
}

// Builds the record from the fields of the current mode and doubles as the input check. Failures
// return a default record, and OnInputFieldTextChanged() reads BP_STATE_UNKNOWN as "no record", so
// a successful path has to set another state.
WP CWatchpointDialog::GetWatchpoint() const
{
    WP wp;
    const WP invalid;
    if (radioButtonExpression->isChecked()) {
        // The size is needed only for the call. The access size comes from its list, where the
        // user may have overruled the suggestion.
        int size = 0;
        if (ResolveExpression(size, wp.Addr) < 0)
            return invalid;
        // An expression names one exact address, so the mask typed in manual mode is not used.
        wp.AddrMask = 0;
    } else {
        const QString text = editBoxAddress->text().trimmed();
        if (text.isEmpty() || !ReadHex(text, &wp.Addr) || !ReadHex(comboBoxAddrMask->currentText().trimmed(), &wp.AddrMask))
            return invalid;
    }
    const int access = ScriptConst::ToValue(comboBoxAccessType->currentText());
    if (access < 0 || access > 255)
        return invalid;
    wp.AccessType = access;
    // An unknown size becomes 0 and does not reject the input, while an unknown access type does.
    wp.AccessSize = qMax(0, ScriptConst::ToValue(comboBoxAccessSize->currentText()));
    if (checkBoxIgnoreValue->isChecked()) {
        // Full mask and value 0 stand for "ignored"; SetConditions() recognises this pair. What is
        // left in the hidden value fields is not read, so it cannot block OK.
        wp.MatchValue = 0;
        wp.ValueMask = 0xFFFFFFFF;
    } else if (!ReadHex(editBoxValue->text().trimmed(), &wp.MatchValue)
               || !ReadHex(comboBoxValueMask->currentText().trimmed(), &wp.ValueMask)) {
        return invalid;
    }
    wp.ErrorCode = 0;
    wp.IsValid = 1;
    // This state is what enables the OK button.
    wp.State = BP_STATE_ON;
    return wp;
}

// The common refresh behind all inputs: shows the frames that fit the mode and the ignore box,
// then enables OK only if the fields give a record. It evaluates the expression on each call, so
// it runs with every typed character.
void CWatchpointDialog::OnInputFieldTextChanged()
{
    frameAddress->setVisible(radioButtonManual->isChecked());
    frameExpression->setVisible(radioButtonExpression->isChecked());
    frameValue->setVisible(!checkBoxIgnoreValue->isChecked());
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(GetWatchpoint().State != BP_STATE_UNKNOWN);
}

void CWatchpointDialog::OnRadioGroupSelectionChanged()
{
    Relayout();
}

void CWatchpointDialog::OnCheckboxIgnoreValueClicked()
{
    Relayout();
}

// Refreshes the frames and fits the height to those now visible, keeping the width the user chose.
// Updates are off meanwhile, so the steps in between are not painted.
void CWatchpointDialog::Relayout()
{
    setUpdatesEnabled(false);
    OnInputFieldTextChanged();
    // Showing or hiding a frame only posts a layout request. It has to be processed before
    // minimumSizeHint() gives the new height. User input is held back so that no click or key
    // starts another change in the middle; other pending events still run.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    resize(width(), minimumSizeHint().height());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    setUpdatesEnabled(true);
}

// Suggests an access size that fits the object. A text that does not resolve, as while typing,
// leaves the choice alone.
void CWatchpointDialog::OnComboBoxExpressionTextChanged()
{
    int size = 0;
    U32 addr = 0;
    if (ResolveExpression(size, addr) < 0)
        return;
    // Up to 3 the size itself is the index into kAccessSizes: 1 is byte, 2 is half word, and 3
    // selects word, as does 4. An unknown size of 0 and anything else, such as a structure of 12
    // bytes, select automatic.
    if (size >= 0 && size <= 3)
        comboBoxAccessSize->setCurrentIndex(size);
    else
        comboBoxAccessSize->setCurrentIndex(size == 4 ? 3 : 0);
}
