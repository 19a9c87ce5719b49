// CDataGraphSettingsDialog: "Data Graph Settings", the common sampling interval of all data graph expressions.
#include "ui/trace/DataGraphSettingsDialog.h"

#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/framework/Pixmaps.h"
#include "ui/framework/WidgetStyle.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Converts a rate in hertz to interval text and back, around one editable combo box. The
// constructor builds the form, lists the offered rates, shows the current one and connects the
// signals last. OK passes the text through ParseInterval and the resulting rate to the system
// variable command; if either refuses, the reason appears in labelError and the dialog stays open
// until a later attempt succeeds or it is cancelled. IntervalText and ParseInterval must stay
// inverse to each other, because a listed text is parsed again on OK.
const SYSVAR *Speed() { return SysVar::Get(VAR_HSS_SPEED); }

// The offered rates, shortest interval first ("max" before all).
QList<I64> OfferedRates()
{
    QList<I64> rates = SysVar::GetSelectionValues(Speed());
    // Descending rates give ascending intervals, but 0 means "max" and would then sort last, so it
    // is put first by hand: 1, 1000, 0, 10 becomes 0, 1000, 10, 1. Two zeros compare as "not
    // less", which std::sort requires.
    std::sort(rates.begin(), rates.end(), [](I64 a, I64 b) { return a == 0 ? b != 0 : b != 0 && a > b; });
    return rates;
}

} // namespace

CDataGraphSettingsDialog::CDataGraphSettingsDialog(QWidget *parent) : CDialog(parent)
{
    SetupUi();
    GuiAction::Link(this);
    InitDialogAppearance(this);
    for (I64 hz : OfferedRates())
        comboBoxSamplingInterval->addItem(IntervalText(hz));
    const QString current = IntervalText(*SysVars[VAR_HSS_SPEED].Value);
    // A current rate that is not listed still appears, as edit text instead of a selected entry.
    // OK then tests it like typed text.
    const int i = comboBoxSamplingInterval->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        comboBoxSamplingInterval->setCurrentIndex(i);
    else
        comboBoxSamplingInterval->setEditText(current);
    connect(comboBoxSamplingInterval, &QComboBox::editTextChanged, this,
            &CDataGraphSettingsDialog::OnComboBoxSamplingIntervalTextChanged);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &CDataGraphSettingsDialog::OnAccepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The hidden error label takes no room in the layout, so this trims the height to the visible
    // parts and keeps the width.
    resize(width(), minimumSizeHint().height());
}

void CDataGraphSettingsDialog::SetupUi()
{
    setObjectName(QStringLiteral("DataGraphSettingsDialog"));
    setWindowTitle(QStringLiteral("Data Graph Settings"));
    setWindowIcon(GetIcon(QStringLiteral("gear--pencil.png")));
    resize(206, 120);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(7, 9, 7, 7);
    groupBoxSamplingInterval = new QGroupBox(QStringLiteral("Sampling Interval"), this);
    groupBoxSamplingInterval->setObjectName(QStringLiteral("groupBoxSamplingInterval"));
    const QString tip = QStringLiteral("Common sampling interval used to sample all symbols");
    groupBoxSamplingInterval->setStatusTip(tip);
    groupBoxSamplingInterval->setWhatsThis(tip);
    auto *groupLayout = new QVBoxLayout(groupBoxSamplingInterval);
    comboBoxSamplingInterval = new QComboBox(groupBoxSamplingInterval);
    comboBoxSamplingInterval->setObjectName(QStringLiteral("comboBoxSamplingInterval"));
    comboBoxSamplingInterval->setEditable(true);
    comboBoxSamplingInterval->setInsertPolicy(QComboBox::NoInsert);
    groupLayout->addWidget(comboBoxSamplingInterval);
    // Why OK did not close the dialog; hidden until then.
    labelError = new QLabel(groupBoxSamplingInterval);
    labelError->setObjectName(QStringLiteral("labelError"));
    labelError->setWordWrap(true);
    labelError->hide();
    groupLayout->addWidget(labelError);
    verticalLayout->addWidget(groupBoxSamplingInterval);
    verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(buttonBox);
}

// Works in whole microseconds and drops the remainder: 2 Hz is 500000 us, shown as "500 ms", while
// 3 Hz is cut to 333333 us.
QString CDataGraphSettingsDialog::IntervalText(I64 hz)
{
    if (hz <= 0)
        return QStringLiteral("max");
    // "1s", "500ms", "100us" with a blank before the unit.
    QString text = Util::FormatTime(U64(1000000 / hz), true);
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit())
        digits++;
    return text.insert(digits, QLatin1Char(' '));
}

// Writes hz on success and error on failure, and leaves the other one untouched; either pointer
// may be null.
bool CDataGraphSettingsDialog::ParseInterval(const QString &text, I64 *hz, QString *error)
{
    const QString t = text.trimmed();
    I64 rate = -1;
    if (t.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0) {
        rate = 0;
    } else {
        bool ok = false;
        const U64 us = Util::ParseTime(t, &ok);
        // Refusing 0 here also keeps the remainder and the division below from dividing by zero.
        if (!ok || us == 0) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a sampling interval: enter a number followed by s, ms or us")
                             .arg(t);
            return false;
        }
        // Only a whole rate that the probe is offered can be set.
        if (1000000 % us == 0)
            rate = I64(1000000 / us);
        // The rate is still -1 when the interval does not divide one second: 300 ms is 300000 us
        // and leaves 100000, so it is refused. 500 ms leaves nothing and gives 2 Hz, which passes
        // if the variable offers it.
        if (rate < 0 || !SysVar::GetSelectionValues(Speed()).contains(rate)) {
            if (error)
                *error = QStringLiteral("A sampling interval of %1 is not supported: choose one of the listed intervals")
                             .arg(t);
            return false;
        }
    }
    if (hz)
        *hz = rate;
    return true;
}

// isHidden tells whether the label itself was hidden, so a reason is also returned while the
// dialog is not on screen.
QString CDataGraphSettingsDialog::GetErrorText() const { return labelError->isHidden() ? QString() : labelError->text(); }

void CDataGraphSettingsDialog::ShowError(const QString &text)
{
    labelError->setText(text);
    labelError->show();
}

void CDataGraphSettingsDialog::OnAccepted()
{
    I64 hz = 0;
    QString error;
    if (!ParseInterval(comboBoxSamplingInterval->currentText(), &hz, &error)) {
        ShowError(error);
        return;
    }
    // The variable goes by name and the rate as decimal text. A negative result means the command
    // failed, and its own error text completes the message.
    if (GuiAction::Perform(ACTION_EDIT_SYS_VAR, QStringLiteral("VAR_HSS_SPEED"), QString::number(hz)) < 0) {
        ShowError(QStringLiteral("The sampling interval cannot be set: ") + GuiAction::GetError(ACTION_EDIT_SYS_VAR));
        return;
    }
    accept();
}

// A refusal concerns the text that was there: it goes once the text changes.
void CDataGraphSettingsDialog::OnComboBoxSamplingIntervalTextChanged() { labelError->hide(); }
