// The handlers of the target connection and trace configuration commands and of the two settings dialogs.
#include "ui/mainwindow/ConnectionCommands.h"

#include "ui/mainwindow/MainWindow.h"

#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Frequency.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/ScriptConst.h"
#include "ui/connection/DeviceSelectionDialog.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/connection/TraceSettingsDialog.h"
#include "ui/connection/VexloSettingsDialog.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/dialogs/MessageBoxes.h"


namespace {

// The probe samples the trace lines in steps of this many picoseconds.
constexpr int kDelayStepPs = 50;

// Quotes a text that contains a space, so that it reads as one value in an error message: 12 x
// becomes "12 x", while 12x and an empty text stay as they are.
QString DetailText(const QString &text)
{
    return text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

} // namespace

bool CConnectionCommands::ReadUnsigned(const QString &text, U32 *value)
{
    bool ok = false;
    // Base 0 lets the prefix choose the base: 0x10 reads as 16 and 010 as 8.
    const qulonglong v = text.trimmed().toULongLong(&ok, 0);
    // The text is read in 64 bits so that a number too large for U32 is refused instead of cut:
    // 4294967296 would otherwise become 0. On failure *value is left untouched.
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    *value = U32(v);
    return true;
}

// The main window is the QObject parent and deletes this object. Both references are kept for its
// whole life, so the device must outlive it too.
CConnectionCommands::CConnectionCommands(CMainWindow &mainWindow, CDevice &device)
    : QObject(&mainWindow), m_main(mainWindow), m_device(device)
{
}

int CConnectionCommands::ParseTIFSpeed(const QString &text)
{
    U32 kHz = 0;
    int speed;
    // A plain number is tried first, so 4000 means 4000 kHz and gives 4000000. The limit INT32_MAX
    // / 1000 is 2147483 kHz; a larger number gives -1, as its product would not fit an int. Text
    // with a unit fails ReadUnsigned and goes to ParseFrequencyText.
    if (ReadUnsigned(text, &kHz))
        speed = kHz <= U32(INT32_MAX / 1000) ? int(kHz * 1000) : -1;   // a plain number is kHz
    else
        speed = ParseFrequencyText(text);
    // The error value and the two special constants must leave before the rounding below, which
    // would turn them into ordinary speeds.
    if (speed < 0 || speed == FREQUENCY_AUTO || speed == FREQUENCY_ADAPTIVE)
        return speed;
    if (speed < 1000)
        return 1000;
    // Exactly half rounds down: 1500 has r = 500 and gives 1000, while 1501 gives 1501 - 501 +
    // 1000 = 2000. Plain numbers come here as multiples of 1000 and do not change.
    const int r = speed % 1000;
    return r > 500 ? speed - r + 1000 : speed - r;
}

// The connect mode is scheduled before the second argument is looked at, so a bad serial number is
// reported but does not undo the choice of interface.
void CConnectionCommands::OnSetHostIF()
{
    const int id = ACTION_PROJECT_SET_HOST_IF;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString hostIF = GuiAction::GetArgAt(id, 0), ident = GuiAction::GetArgAt(id, 1);
    const int v = ScriptConst::ToValue(hostIF);
    // An unknown name ends the command before a configuration job is scheduled.
    if (v == -1) {
        GuiAction::SetError(id, QStringLiteral("unknown host interface"), hostIF);
        return;
    }
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_CONNECT_MODE, v);
    if (v == HOST_IF_USB) {
        // Three cases meet here. An empty ident is valid and schedules serial 0 with the use flag
        // 0; a readable one schedules its number with the flag 1; an unreadable one schedules 0
        // and 0, which drops an earlier selection, and then sets the error.
        U32 serial = 0;
        const bool ok = ident.isEmpty() || ReadUnsigned(ident, &serial);
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_USB_SERIAL_NO, ok ? int(serial) : 0);
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_USE_SERIAL_NO, ok && !ident.isEmpty() ? 1 : 0);
        if (!ok)
            GuiAction::SetError(id, QStringLiteral("invalid parameter"), DetailText(ident));
    } else if (v == HOST_IF_IP) {
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_HOST_NAME, ident.toLatin1().constData());
    }
    // Reached after a refused serial number as well, so the action holds both arguments as given
    // in either case.
    GuiAction::SetArgs(id, hostIF, ident);
}

void CConnectionCommands::OnSetTargetIF()
{
    const int id = ACTION_PROJECT_SET_TARGET_IF;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString text = GuiAction::GetArg(id);
    const int v = ScriptConst::ToValue(text);
    if (v == -1) {
        GuiAction::SetError(id, QStringLiteral("unknown target interface"), text);
        return;
    }
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_TARGET_IF, v);
}

// The path goes through the finder's search first. When no file is found the command stops, and
// the script scheduled earlier stays in force.
void CConnectionCommands::OnSetVexloScript()
{
    const int id = ACTION_PROJECT_SET_VEXLO_SCRIPT;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString path = CFileFinder::GetInstance()->ResolveFilePath(GuiAction::GetArgAt(id, 0));
    if (!IsExistingFile(path)) {
        GuiAction::SetError(id, QStringLiteral("file not found ") + path);
        return;
    }
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_SCRIPT_FILE, path.toLocal8Bit().constData());
}

void CConnectionCommands::OnSetVexloLogFile()
{
    const int id = ACTION_PROJECT_SET_VEXLO_LOG_FILE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // Macros are expanded but no search is made, since the log may not exist yet and there would
    // be nothing to find.
    const QString path = CFileFinder::ExpandMacros(GuiAction::GetArgAt(id, 0));
    // Told, not refused: the probe library reports a log it cannot write itself.
    QString why;
    // An existing log is appended to; a new one is made in its folder.
    if (IsExistingFile(path) ? !IsFileAppendable(path, &why) : !IsFileWritable(path, &why))
        GuiAction::SetError(id, QStringLiteral("invalid filename %1 (%2)").arg(path, why));
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_LOG_FILE, path.toLocal8Bit().constData());
}

// Stores the type straight into the variable and then calls the main window's reaction itself,
// because the plain store tells nobody. The store comes first, so the reaction already finds the
// new value.
void CConnectionCommands::OnSetBPType()
{
    const int id = ACTION_PROJECT_SET_BP_TYPE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const int type = ScriptConst::ToValue(GuiAction::GetArg(id));
    if (type < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"));
        return;
    }
    *SysVars[VAR_BREAKPOINT_TYPE].Value = type;
    // The breakpoint window sets every breakpoint again with the new type.
    m_main.OnSysVarChanged(VAR_BREAKPOINT_TYPE, type);
}

void CConnectionCommands::OnSetTIFSpeed()
{
    const int id = ACTION_PROJECT_SET_TIF_SPEED;
    if (!GuiAction::CheckParamCount(id, 1))
        return;
    const QString text = GuiAction::GetArg(id);
    const int speed = ParseTIFSpeed(text);
    // A negative speed is the one sign of failure here, so FREQUENCY_AUTO and FREQUENCY_ADAPTIVE
    // must not be negative if they are to reach the device.
    if (speed < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid number"), text);
        return;
    }
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_SPEED, speed);
}

// The two arguments are handled independently: a refused first one sets the error, yet the second
// is still applied.
void CConnectionCommands::OnSetJTAGConfig()
{
    const int id = ACTION_PROJECT_SET_JTAG_CONFIG;
    if (!GuiAction::CheckParamCount(id, 2))
        return;
    const QString drPre = GuiAction::GetArgAt(id, 0), irLen = GuiAction::GetArgAt(id, 1);
    // Holds the value accepted last and decides the multiple targets flag at the end. With
    // arguments 1 and 4 it ends as 4 and the flag is 1; with 0 and 0 the flag is 0. If the second
    // is refused, the first decides; if both are, it stays 0.
    int last = 0;
    if (SysVar::SetValueText(SysVar::Get(VAR_TIF_SCAN_CHAIN_POS), drPre, false) < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), drPre);
    } else {
        // Read back from the variable, because SetValueText has turned the text into the number
        // there.
        last = *SysVars[VAR_TIF_SCAN_CHAIN_POS].Value;
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_DR_PRE, last);
    }
    if (SysVar::SetValueText(SysVar::Get(VAR_TIF_SCAN_CHAIN_LEN), irLen, false) < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), irLen);
    } else {
        last = *SysVars[VAR_TIF_SCAN_CHAIN_LEN].Value;
        (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_IR_PRE, last);
    }
    (void)m_device.ScheduleSetConfigParam(DEV_CONFIG_MULTIPLE_TARGETS, last != 0 ? 1 : 0);
}

void CConnectionCommands::OnSetTraceSource()
{
    SetThroughSysVar(ACTION_PROJECT_SET_TRACE_SOURCE, VAR_TRACE_SOURCE);
}

void CConnectionCommands::OnSetTracePortWidth()
{
    SetThroughSysVar(ACTION_PROJECT_SET_TRACE_PORT_WIDTH, VAR_TRACE_PORT_WIDTH);
}

// Borrows the Edit.SysVar action to set the variable, then moves a failure from that action to the
// command that was really called.
void CConnectionCommands::SetThroughSysVar(int CommandId, int VarId)
{
    if (!GuiAction::CheckParamCount(CommandId, 1))
        return;
    const QString value = GuiAction::GetArg(CommandId);
    // Edit.SysVar sets the variable and runs the main window's reaction to
    // it, as for a change from the system variables editor.
    GuiAction::Reset(ACTION_EDIT_SYS_VAR);
    // The reset just before drops an old error of the borrowed action, which the test below would
    // otherwise take for a refusal of this value.
    GuiAction::SetArgs(ACTION_EDIT_SYS_VAR, QString::fromLatin1(SysVars[VarId].Name), value);
    // A direct call, so the handler has returned by the time the error is tested.
    m_main.OnActionEditSysVarTriggered();
    // A refused value must not read as success to the project script or the console.
    if (!GuiAction::GetError(ACTION_EDIT_SYS_VAR).isEmpty()) {
        // Clears the borrowed action again, so the failure is left on CommandId alone.
        GuiAction::Reset(ACTION_EDIT_SYS_VAR);
        GuiAction::SetError(CommandId, QStringLiteral("invalid parameter"), value);
    }
}

void CConnectionCommands::OnSetTraceTiming()
{
    const int id = ACTION_PROJECT_SET_TRACE_TIMING;
    if (!GuiAction::CheckParamCount(id, 4))
        return;
    int delays[4];
    // All four arguments are read before the first is applied, so a bad last one leaves the
    // variables and the device unchanged.
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        delays[i] = GuiAction::GetArgAt(id, i).trimmed().toInt(&ok, 10);
        if (!ok) {
            GuiAction::SetError(id, QStringLiteral("invalid parameter"));
            return;
        }
    }
    // The index is added to VAR_TRACE_PORT_DELAY_0, so the four delay variables must have
    // consecutive ids in pin order.
    for (int i = 0; i < 4; ++i) {
        delays[i] -= delays[i] % kDelayStepPs;   // C++ truncates toward 0: -120 gives -100
        *SysVars[VAR_TRACE_PORT_DELAY_0 + i].Value = delays[i];
        (void)m_device.SetTraceTiming(i, delays[i]);   // pins 0-3 are always valid; kept for the next trace start
    }
    // A probe already connected samples with the new delays at once.
    if (m_device.IsConnected())
        (void)m_device.ScheduleTraceSampleAdjust(delays);
}

void CConnectionCommands::OnConfigSWO()
{
    const int id = ACTION_PROJECT_CONFIG_SWO;
    if (!GuiAction::CheckParamCount(id, 2))
        return;
    // Stored before the restart, so that the new frequencies are in the variables when the
    // terminal starts SWO again. Without a terminal they simply stay there.
    StoreSWOFrequencies(GuiAction::GetArgAt(id, 0), GuiAction::GetArgAt(id, 1));
    if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
        terminal->RestartSWO();
}

void CConnectionCommands::StoreSWOFrequencies(const QString &swoText, const QString &cpuText)
{
    const int swo = ParseFrequencyText(swoText);
    const int cpu = ParseFrequencyText(cpuText);
    // The two texts are judged separately, so one that does not read does not hold back the other.
    // Zero counts as readable and is stored.
    if (swo >= 0)
        *SysVars[VAR_SWO_SPEED].Value = swo;
    if (cpu >= 0)
        *SysVars[VAR_SWO_CPU_SPEED].Value = cpu;
}

QString CConnectionCommands::ChooseDevice()
{
    // The dialog call needs this text, but it is not used afterwards: the caller gets the device
    // name alone.
    QString settings;
    const bool bigEndian = m_device.GetConfig().Endian == ENDIAN_BIG;
    const DEVICE_SELECTION choice = CDeviceSelectionDialog::SelectDevice(m_device, settings, bigEndian, QString());
    return choice.Accepted ? choice.DeviceName : QString();
}

void CConnectionCommands::OnToolsVexloSettings()
{
    const int id = ACTION_TOOLS_VEXLO_SETTINGS;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // The callback captures this and is handed to a dialog that lives on the stack, so it is not
    // needed beyond this method.
    CVexloSettingsDialog dialog(&m_main, m_device, [this](U32 coreId) { return m_main.LoadCorePlugin(coreId, true); });
    dialog.exec();
    // The outcome is taken from the dialog's own result, not from exec. A result without
    // connection settings is treated like a cancel.
    if (dialog.GetResult() != 0 && !dialog.GetConnectionSettings().isEmpty()) {
        // The device or its core may have changed: its register set too.
        if (CRegisterWindow *registers = CRegisterWindow::GetInstance())
            registers->Init();
    } else {
        GuiAction::ClearArgs(id);
    }
}

void CConnectionCommands::OnToolsTraceSettings()
{
    const int id = ACTION_TOOLS_TRACE_SETTINGS;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    CTraceSettingsDialog dialog(&m_main, m_device);
    if (dialog.exec() != QDialog::Accepted) {
        // A cancel leaves here, before the project file is written or a command is run.
        GuiAction::ClearArgs(id);
        return;
    }
    // The question is asked only after a change, as && stops at an unmodified dialog. The file
    // gets the list from GetCommands(false), the session below the one from GetCommands(true).
    if (dialog.IsModified() && AskSaveTraceSettings() == ANSWER_YES)
        (void)CProject::GetInstance()->WriteTraceSettings(CProject::GetInstance()->GetFilePath(), dialog.GetCommands(false));
    // The session changes even when the project file keeps its lines.
    for (const QString &command : dialog.GetCommands(true))
        (void)CConsoleModel::_GetSingleton()->ExecuteCommand(command);   // errors are printed in the console
}
