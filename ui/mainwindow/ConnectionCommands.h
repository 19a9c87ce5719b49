// The handlers of the target connection and trace configuration commands and of the two settings dialogs.
#pragma once

#include "foundation/Types.h"

#include <QObject>

class CDevice;
class CMainWindow;

// Project.SetHostIF, SetTargetIF, SetTIFSpeed and SetJTAGConfig hand their
// values to the device as configuration jobs (used at the next connect; the
// speed at once while connected). Project.SetTraceSource and SetTracePortWidth
// go through Edit.SysVar and the main window's reaction to the variable;
// SetTraceTiming and ConfigSWO set the trace system variables and tell the
// device. Project.SetSemihosting, ConfigSemihosting, SetMBX and SetSWO switch
// or restart the terminal window's channels (only the variables and the
// device's switches when no terminal exists); Project.AddMBXSearchRange gives
// the device one more range to search for the mailbox. Tools.VexloSettings and Tools.TraceSettings run their dialogs;
// Project.SetDevice without a name runs the device selection dialog. The
// main window's handler slots run them. Thread: GUI. Owner: the main window.
class CConnectionCommands : public QObject {
    Q_OBJECT
public:
    CConnectionCommands(CMainWindow &mainWindow, CDevice &device);

    void OnSetHostIF();
    void OnSetTargetIF();
    // The probe script (an existing file) and the probe's log file (told when it cannot be made).
    void OnSetVexloScript();
    void OnSetVexloLogFile();
    // The allowed breakpoint implementation; every breakpoint is set again with it.
    void OnSetBPType();
    void OnSetTIFSpeed();
    void OnSetJTAGConfig();
    void OnSetTraceSource();
    void OnSetTracePortWidth();
    void OnSetTraceTiming();
    void OnConfigSWO();
    void OnSetSWO();
    void OnSetSemihosting();
    void OnConfigSemihosting();
    void OnSetMBX();
    void OnAddMBXSearchRange();
    void OnToolsVexloSettings();
    void OnToolsTraceSettings();
    // The device chosen in the device selection dialog; empty when cancelled.
    QString ChooseDevice();

    // Speeds other than auto and adaptive in whole kHz: below 1 kHz 1 kHz,
    // a remainder above 500 Hz rounds up; -1 for a text that does not read.
    static int ParseTIFSpeed(const QString &text);

private:
    // The command's one argument as the value of the system variable, through Edit.SysVar.
    void SetThroughSysVar(int CommandId, int VarId);
    // Unsigned with C prefixes; false when the text is no such number.
    static bool ReadUnsigned(const QString &text, U32 *value);
    // The SWO and CPU frequency texts into their variables; an unreadable text keeps the old value.
    static void StoreSWOFrequencies(const QString &swoText, const QString &cpuText);

    CMainWindow &m_main;
    CDevice &m_device;
};
