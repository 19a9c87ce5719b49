// CTraceSettingsDialog: "Trace Settings", trace source, trace port width and timing, SWO clocks.
#pragma once

#include "device/DeviceEventListener.h"
#include "ui/framework/Dialog.h"

class CDevice;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// Changes nothing itself: it compares its choices with the system variables
// and gives the project commands that apply them (GetCommands). While open
// it asks the device for the SWO speeds that fit a CPU clock and for a
// measured core clock. Re-initialised from the variables on every show.
// Thread: GUI. Owner: the handler of Tools.TraceSettings (one modal run).
class CTraceSettingsDialog : public CDialog, public CDeviceEventListener {
    Q_OBJECT
public:
    CTraceSettingsDialog(QWidget *parent, CDevice &device);

    bool IsModified();
    // The command texts in order; with onlyChanged only those that differ
    // from the current values.
    QStringList GetCommands(bool onlyChanged);
    // "+2.05 ns", "-4.95 ns", "0.00 ns".
    static QString FormatDelay(int ps);
    // ps of the line's delay: 2000 while timings are not overridden.
    int GetDelay(int line) const;
    int GetCPUClock() const;
    int GetSWOSpeed() const;
    void SetCPUClock(U32 hz);
    void SetSWOSpeed(U32 hz);
    void FillSWOSpeeds(const QList<U32> &speeds);
    void InitFromSysVars();
    void UpdateControls();
    bool TimingsDiffer() const;
    static bool IsTimingOverridden();

    void OnDeviceGetCompatibleSWOSpeedsDone(U32 cpuClock, U32 count, const U32 *speeds) override;
    void OnDeviceMeasureCoreSpeedDone(U32 hz) override;

    QComboBox *comboBoxTraceSource = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *pageTracePort = nullptr;
    QWidget *pageSWO = nullptr;
    QComboBox *comboBoxTracePortWidth = nullptr;
    QCheckBox *checkBoxOverrideTimings = nullptr;
    QFrame *frameTraceTiming = nullptr;
    QCheckBox *checkBoxIdenticalDelays = nullptr;
    QFrame *frameDelay[4] = {};
    QComboBox *comboBoxDelay[4] = {};
    QCheckBox *checkBoxAutoSelectCpuClock = nullptr;
    QSpinBox *spinBoxCpuClock = nullptr;
    QCheckBox *checkBoxAutoSelectSWOClock = nullptr;
    QComboBox *comboBoxSWOClock = nullptr;
    QGroupBox *groupBoxTraceExceptions = nullptr;
    QGroupBox *groupBoxPCSampling = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

public slots:
    void OnComboBoxTraceSourceIndexChanged(int index);
    void OnComboBoxTracePortWidthIndexChanged(int index);
    void OnComboBoxDelayValueChanged(int index);
    void OnCheckBoxIdenticalDelaysClicked();
    void OnCheckBoxOverrideTimingsClicked();
    void OnSpinBoxCPUClockValueChanged();
    void OnActionAutoSelectCpuSpeedTriggered(int state);
    void OnActionAutoSelectSWOSpeedTriggered(int state);
    void OnButtonOkClicked();
    void OnButtonCancelClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetupUi();
    int ChosenWidth() const;

    CDevice &m_device;
};
