// CProjectWizard: the New Project Wizard, three pages from which a new project's command lines are made.
#pragma once

#include "ui/framework/Dialog.h"

#include "device/DeviceEventListener.h"
#include "foundation/Types.h"

#include <QStringList>

class CDevice;
class CMainWindow;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Page 0 the target device (and an optional peripherals description), page
// 1 target interface, speed, host interface and its option, page 2 an
// optional program file. Finish asks the device engine for the device's
// core; its answer (a device event) builds the command lines, which go out
// with Finished before the wizard closes accepted. Escape and Enter do not
// close it; Cancel closes it rejected. The values entered are kept in the
// settings and offered again, whichever way the wizard closes.
// Thread: GUI. Owner: the File.NewProjectWizard handler, which deletes it.
class CProjectWizard : public CDialog, public CDeviceEventListener {
    Q_OBJECT
public:
    enum PAGE : int { PAGE_TARGET = 0, PAGE_CONNECTION = 1, PAGE_DATA_FILE = 2 };

    CProjectWizard(CMainWindow &mainWindow, CDevice &device);
    // Writes the values entered as the next defaults.
    ~CProjectWizard() override;

    // The device name without a parenthesised suffix such as "(Big Endian)".
    QString GetDeviceName() const;
    // The program path as typed, normalised; empty when none.
    QString GetDataFilePath() const;
    // The core the device engine reported at Finish; 0 before or when unknown.
    U32 GetCoreId() const { return m_coreId; }
    // Waiting for the device engine's answer after Finish.
    bool IsFinishing() const { return m_finishing; }

    QLabel *labelTitle = nullptr;
    QLabel *labelSubTitle = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QLineEdit *editBoxTargetDevice = nullptr;
    QToolButton *buttonSelectDevice = nullptr;
    QLineEdit *editBoxTargetPeripherals = nullptr;
    QToolButton *buttonSelectPeripherals = nullptr;
    QComboBox *comboBoxTargetInterface = nullptr;
    QComboBox *comboBoxTIFSpeed = nullptr;
    QComboBox *comboBoxHostInterface = nullptr;
    QLabel *labelHostOption = nullptr;
    QLineEdit *editBoxHostOption = nullptr;
    QLineEdit *editBoxDataFile = nullptr;
    QToolButton *buttonSelectDataFile = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QPushButton *buttonBack = nullptr;
    QPushButton *buttonNext = nullptr;
    QPushButton *buttonCancel = nullptr;

signals:
    void Finished(QStringList &CommandList);

public slots:
    void ValidatePageTargetSettings();
    void ValidatePageConnectionSettings() {}
    void ValidatePageDataFile() {}
    void finish(const char *sDeviceName, U32 VexloCoreID);
    // Enter and Escape never end the wizard by themselves.
    void accept() override {}
    void reject() override {}
    void OnCurrentPageChanged(int NewPage);
    void OnButtonSelectDevicePressed();
    void OnButtonSelectDataFilePressed();
    void OnButtonSelectPeripheralsPressed();
    void OnComboBoxHostInterfaceItemChanged();
    void OnButtonNextPressed();
    void OnButtonBackPressed();
    void OnButtonFinishPressed();
    void OnButtonCancelPressed();

    void OnDeviceGetDeviceInfoDone(const char *sDeviceName, U32 VexloCoreID) override;
    void OnDeviceGetDeviceInfoFailed(const char *sDeviceName) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetupUi();
    void ReadRecentValues();
    void WriteRecentValues();
    // A file dialog for one of the two file fields.
    void SelectFile(QLineEdit *edit, const QString &filter, const QString &defaultPattern);
    // Ends the modal run with the result, the wizard hidden.
    void End(int result);

    CMainWindow &m_main;
    CDevice &m_device;
    U32 m_coreId = 0;
    bool m_finishing = false;
};
