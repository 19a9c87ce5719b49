// CDeviceSelectionDialog: "Target Device Settings", the choice of target device, endianness and core.
#pragma once

#include "ui/framework/TableView.h"

#include <QDialog>
#include <QString>

class CDevice;
class CDeviceDataModel;
class CDeviceDataProxyModel;
class QComboBox;
class QDialogButtonBox;
class QLabel;

// The dialog's answer.
struct DEVICE_SELECTION {
    quint8 Accepted = 0;
    quint8 BigEndian = 0;
    int CoreIndex = 0;
    int CoreId = 0;
    int DeviceIndex = 0;      // -1: accepted without a device
    QString DeviceName;
};

// Lists the probe library's devices whose core the program supports, with
// per-column filters; a click picks a device, a double click or OK accepts
// it. Always run through SelectDevice. Thread: GUI. Owner: SelectDevice
// (one modal run).
class CDeviceSelectionDialog : public QDialog {
    Q_OBJECT
public:
    // Fills the list from the device's probe library, applies the settings
    // text (a TargetDevice fragment or a whole settings text) or else the
    // big-endian default, preselects the named device, runs the dialog.
    // When accepted and the settings text was not empty, the text becomes
    // the new TargetDevice fragment.
    static DEVICE_SELECTION SelectDevice(CDevice &device, QString &settings, bool bigEndianDefault,
                                         const QString &deviceName);

    explicit CDeviceSelectionDialog(QWidget *parent);

    // The TargetDevice fragment: five lines, no final line break.
    QString GetSettings() const;
    void SetSettings(const QString &text);
    void PreselectDevice(const QString &name);
    void SetCurrentDevice(int device);
    void ScrollToDevice(int device);
    int GetSelectedDevice() const;
    QString GetDeviceName(int device) const;
    const DEVICE_SELECTION &GetResult() const { return m_result; }
    void SetFont(const QFont &font);
    CDeviceDataModel *Model() const { return m_model; }
    CDeviceDataProxyModel *Proxy() const { return m_proxy; }

    // The form "DeviceSelectionDialog".
    QLabel *labelSelectedDeviceText = nullptr;
    QLabel *labelSelectedDevice = nullptr;
    QComboBox *comboBoxEndian = nullptr;
    QComboBox *comboBoxSelectedCore = nullptr;
    CTableView *tableView = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnButtonAcceptClicked();
    void OnButtonRejectClicked();
    void OnTableDoubleClicked(QPoint Pos, int Button);
    void OnTableClicked(QPoint Pos, int Button);
    void OnTableSelectionChanged(const QModelIndex &current, const QModelIndex &previous);
    void OnLabelSelectedDeviceClicked();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetupUi();
    void Accept();

    bool m_clicked = false;
    CDeviceDataProxyModel *m_proxy = nullptr;
    CDeviceDataModel *m_model = nullptr;
    DEVICE_SELECTION m_result;
};
