// CDataGraphSettingsDialog: "Data Graph Settings", the common sampling interval of all data graph expressions.
#pragma once

#include "foundation/Types.h"
#include "ui/framework/Dialog.h"

#include <QList>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

// Shows the sampling rate VAR_HSS_SPEED as the interval between two samples
// and sets it, as a rate in hertz, through Edit.SysVar on OK. Only intervals
// whose rate the variable offers are listed; a typed interval that gives no
// offered rate is refused in the dialog, which then stays open.
// Thread: GUI. Owner: the Tools.DataGraphSettings handler, for one modal run.
class CDataGraphSettingsDialog : public CDialog {
    Q_OBJECT
public:
    explicit CDataGraphSettingsDialog(QWidget *parent = nullptr);

    // An offered rate's interval text ("1 s", "500 ms", "100 us"; "max" for 0).
    static QString IntervalText(I64 hz);
    // The rate a typed interval stands for; false with the reason when it is
    // no time or gives a rate that the variable does not offer.
    static bool ParseInterval(const QString &text, I64 *hz, QString *error);
    QString GetErrorText() const;

    // Form objects, named as in the form.
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *groupBoxSamplingInterval = nullptr;
    QComboBox *comboBoxSamplingInterval = nullptr;
    QLabel *labelError = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnAccepted();
    void OnComboBoxSamplingIntervalTextChanged();

private:
    void SetupUi();
    void ShowError(const QString &text);
};
