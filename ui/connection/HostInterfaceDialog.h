// CHostInterfaceDialog: "Host Interface Settings", how the host reaches the probe (USB or TCP/IP).
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;

// Edits the HostInterface section of the connection-settings text and gives
// it back as a fragment. OK is enabled only for input a project line can
// carry: a host name of letters, digits, '.', '-', ':' and '_' for TCP/IP,
// a decimal serial number when "Serial No." is checked. Thread: GUI. Owner:
// the probe settings dialog (one modal run).
class CHostInterfaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHostInterfaceDialog(QWidget *parent);

    void Init();
    void ConnectSignals();
    void SetSettings(const QString &text);
    // The HostInterface fragment, ending in a line break.
    QString GetSettings() const;
    bool IsInputValid() const;
    QString GetHostName() const;
    void UpdateControls();
    // 1 after OK, 0 after Cancel, Escape or closing.
    int GetResult() const { return m_result; }

    QRadioButton *radioButtonUSB = nullptr;
    QRadioButton *radioButtonIP = nullptr;
    QCheckBox *checkBoxUseSerialNo = nullptr;
    QLineEdit *lineEditSerialNo = nullptr;
    QLabel *labelHostName = nullptr;
    QLineEdit *lineEditHostName = nullptr;
    QFrame *frameUSB = nullptr;
    QFrame *frameIP = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnTextBoxSerialNoEdited();
    void OnTextBoxHostNameEdited();
    void OnCheckboxUseSerialNoClicked();
    void OnRadioButtonHostIFClicked();
    void OnAcceptButtonClicked();
    void OnRejectButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetupUi();

    int m_result = 0;
};
