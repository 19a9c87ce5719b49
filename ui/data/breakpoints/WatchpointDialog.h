// CWatchpointDialog: the dialog that describes one data breakpoint (location, access, value condition).
#pragma once

#include "device/DeviceTypes.h"
#include "ui/framework/Dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Collects and checks the input of one data breakpoint and turns it into a
// WP record; it sets nothing itself (the data breakpoints window runs the
// command). OK stays disabled while the input describes no data breakpoint.
// The last input is kept under "AppData/DataBreakpointDialog" whether the
// dialog was accepted or not. Thread: GUI. Owner: its creator, for one run.
class CWatchpointDialog : public CDialog {
    Q_OBJECT
public:
    // The form's mask lists, in order.
    static const QStringList &MaskList();

    explicit CWatchpointDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Stores the input.
    ~CWatchpointDialog() override;

    // Presets of the caller: the address field (8 digits, no prefix) and the expression.
    void SetAddress(U32 addr);
    void SetExpression(const QString &text);
    // Presets every field but the location from the record: address mask,
    // access type and size, value and value mask (value ignored when the
    // mask is all ones and the value 0). An edit starts from the row's own values.
    void SetConditions(const WP &wp);
    // Expression mode (true) or manual address mode.
    void SetExpressionMode(bool on);
    // The record the input describes; the default record (State
    // BP_STATE_UNKNOWN) when it describes none.
    WP GetWatchpoint() const;
    // The expression's byte size and memory address; 0 on success, -1 otherwise.
    int ResolveExpression(int &size, U32 &addr) const;

    // Form objects, named as in the form "WatchpointDialog".
    QGroupBox *groupBoxDataLocation = nullptr;
    QRadioButton *radioButtonExpression = nullptr;
    QRadioButton *radioButtonManual = nullptr;
    QButtonGroup *buttonGroup = nullptr;
    QFrame *frameExpression = nullptr;
    QLabel *labelExpression = nullptr;
    QComboBox *comboBoxExpression = nullptr;
    QFrame *frameAddress = nullptr;
    QLabel *labelAddress = nullptr;
    QLabel *labelAddrMask = nullptr;
    QLineEdit *editBoxAddress = nullptr;
    QComboBox *comboBoxAddrMask = nullptr;
    QGroupBox *groupBoxAccessCondition = nullptr;
    QComboBox *comboBoxAccessType = nullptr;
    QFrame *frameAccessSize = nullptr;
    QLabel *labelAccessSize = nullptr;
    QComboBox *comboBoxAccessSize = nullptr;
    QGroupBox *groupBoxValueCondition = nullptr;
    QCheckBox *checkBoxIgnoreValue = nullptr;
    QFrame *frameValue = nullptr;
    QLabel *labelValue = nullptr;
    QLabel *labelValueMask = nullptr;
    QLineEdit *editBoxValue = nullptr;
    QComboBox *comboBoxValueMask = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void OnRadioGroupSelectionChanged();
    void OnCheckboxIgnoreValueClicked();
    void OnComboBoxExpressionTextChanged();
    void OnInputFieldTextChanged();

private:
    void SetupUi();
    void FillLists();
    void ConnectSignals();
    void RestoreSettings();
    void SaveSettings();
    // Hides and shows the frames and shrinks the dialog to its new height.
    void Relayout();
};
