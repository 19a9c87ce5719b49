// CVexloSettingsDialog: "Vexlo Settings", the probe's information and the target connection summaries with their sub-dialogs.
#pragma once

#include "ui/connection/ConnectionXml.h"
#include "ui/framework/Dialog.h"

#include <functional>

class CDevice;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Shows the connected probe's model, serial number and library version and
// one-line summaries of the target device, target interface and host
// interface, each with a "..." button for its sub-dialog. An accepted
// sub-dialog takes effect at once through the Project.* commands; Save
// writes the same commands into the project file. Thread: GUI. Owner: the
// handler of Tools.VexloSettings (one modal run).
class CVexloSettingsDialog : public CDialog {
    Q_OBJECT
public:
    // Loads the core support plugin for a chosen device's core id (the main
    // window's LoadCorePlugin, asking the user when needed).
    using CorePluginLoader = std::function<int(U32 coreId)>;

    CVexloSettingsDialog(QWidget *parent, CDevice &device, CorePluginLoader loadCorePlugin = CorePluginLoader());

    // 1 after Save or Close, 0 otherwise (Escape, the window closed).
    int GetResult() const override { return m_result; }
    QString GetConnectionSettings() const { return m_settings; }

    // true when the two texts differ in anything the commands carry.
    static bool CompareConnectionSettings(const QString &a, const QString &b);
    // Splices a sub-dialog's fragment into the text (refusing empty ones).
    bool ReplaceSection(const QString &fragment);
    void UpdateTexts();
    // Action ids with their arguments stored, in the order they run.
    QList<int> GetTargetDeviceSettings();
    QList<int> GetHostInterfaceSettings();
    QList<int> GetTargetInterfaceSettings();
    QStringList GetSaveLines();
    QString GetDeviceText() const;
    QString GetTargetInterfaceText() const;
    QString GetHostInterfaceText() const;
    // The process-wide "settings differ from the device's" mark; tests reset it.
    static bool IsModified();
    static void ResetModified();

    QGroupBox *frameVexloInfo = nullptr;
    QLabel *labelModel = nullptr;
    QLabel *labelSerialNo = nullptr;
    QLabel *labelDLLVersion = nullptr;
    QLabel *labelTargetDevice = nullptr;
    QLabel *labelTargetInterface = nullptr;
    QLabel *labelHostInterface = nullptr;
    QFrame *frameTargetDevice = nullptr;
    QFrame *frameHostInterface = nullptr;
    QFrame *frameTargetInterface = nullptr;
    QLineEdit *editBoxTargetDevice = nullptr;
    QLineEdit *editBoxTargetInterface = nullptr;
    QLineEdit *editBoxHostInterface = nullptr;
    QToolButton *buttonSelectDevice = nullptr;
    QToolButton *buttonSelectTargetIF = nullptr;
    QToolButton *buttonSelectHostIF = nullptr;
    QFrame *line = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnButtonSelectDeviceClicked();
    void OnButtonSelectTargetInterfaceClicked();
    void OnButtonSelectHostInterfaceClicked();
    void OnButtonSaveClicked();
    void OnButtonCloseClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetupUi();
    void ConnectSignals();
    // After an accepted sub-dialog: the modified mark, then the commands.
    void ApplyChange(const QList<int> &actions);

    CDevice &m_device;
    CorePluginLoader m_loadCorePlugin;
    int m_result = 0;
    bool m_locked = false;
    QString m_settings;
};
