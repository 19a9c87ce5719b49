// The handlers of the target connection and trace configuration commands and of the two settings dialogs.
#pragma once

#include <QObject>

class CDevice;
class CMainWindow;

// Project.SetHostIF, SetTargetIF, SetTIFSpeed and SetJTAGConfig hand their
// values to the device as configuration jobs (used at the next connect; the
// speed at once while connected). Project.SetTraceSource, SetTracePortWidth,
// SetTraceTiming and ConfigSWO set the trace system variables and tell the
// device. Tools.VexloSettings and Tools.TraceSettings run their dialogs;
// Project.SetDevice without a name runs the device selection dialog. The
// main window's handler slots run them. Thread: GUI. Owner: the main window.
class CConnectionCommands : public QObject {
    Q_OBJECT
public:
    CConnectionCommands(CMainWindow &mainWindow, CDevice &device);

    void OnSetHostIF();
    void OnSetTargetIF();
    void OnSetTIFSpeed();
    void OnSetJTAGConfig();
    void OnSetTraceSource();
    void OnSetTracePortWidth();
    void OnSetTraceTiming();
    void OnConfigSWO();
    void OnToolsVexloSettings();
    void OnToolsTraceSettings();
    // The device chosen in the device selection dialog; empty when cancelled.
    QString ChooseDevice();

    // Speeds other than auto and adaptive in whole kHz: below 1 kHz 1 kHz,
    // a remainder above 500 Hz rounds up; -1 for a text that does not read.
    static int ParseTIFSpeed(const QString &text);

private:
    CMainWindow &m_main;
    CDevice &m_device;
};
