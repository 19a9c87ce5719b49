// CTargetInterfaceDialog: "Target Interface Settings", interface, speed and JTAG scan chain position.
#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Edits the TargetInterface section of the connection-settings text and
// gives it back as a fragment. While the target is connected (locked) the
// interface and the scan chain are fixed; the speed stays editable.
// Thread: GUI. Owner: the probe settings dialog (one modal run).
class CTargetInterfaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTargetInterfaceDialog(QWidget *parent);

    void Init();
    void ConnectSignals();
    void SetLocked(bool locked) { m_locked = locked; }
    void SetSettings(const QString &text);
    // The TargetInterface fragment, ending in a line break.
    QString GetSettings() const;
    // Hz of the speed list's current text.
    int GetSpeed() const;
    // 0 JTAG, 1 SWD.
    int GetTargetIF() const;
    void UpdateControls();
    void FillSpeedList();
    int GetResult() const { return m_result; }

    QGroupBox *groupBoxTargetIF = nullptr;
    QComboBox *comboBoxTargetIF = nullptr;
    QGroupBox *groupBoxSpeed = nullptr;
    QRadioButton *radioButtonSpeedAuto = nullptr;
    QRadioButton *radioButtonSpeedAdaptive = nullptr;
    QRadioButton *radioButtonSpeedManual = nullptr;
    QComboBox *comboBoxSpeed = nullptr;
    QFrame *frameSpeedAuto = nullptr;
    QFrame *frameSpeedAdaptive = nullptr;
    QFrame *frameSpeedManual = nullptr;
    QGroupBox *groupBoxMultipleTargets = nullptr;
    QLabel *labelDRPre = nullptr;
    QComboBox *comboBoxDRPre = nullptr;
    QLabel *labelIRPre = nullptr;
    QLineEdit *lineEditIRPre = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnComboBoxDRPreItemChanged();
    void OnTextBoxIRPreEdited();
    void OnRadioButtonSpeedClicked();
    void OnAcceptButtonClicked();
    void OnRejectButtonClicked();

protected:
    void showEvent(QShowEvent *pEvent) override;

private:
    void SetupUi();

    bool m_locked = false;
    int m_result = 0;
};
