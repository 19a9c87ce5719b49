// CMainWindow: the preferences and system variables dialogs and the commands that change a variable.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/SessionControl.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/dialogs/SysVarsEditor.h"
#include "ui/trace/DataGraphSettingsDialog.h"
#include "ui/framework/Engine.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "foundation/Log.h"
#include "ui/connection/TerminalWindow.h"
#include "ui/data/breakpoints/BreakpointWindow.h"

namespace {
// The variable an Edit.Preference argument names: an index 0..56 in any C
// notation, else a name (any case); null when none.
SYSVAR *FindPreference(const QString &text)
{
    bool ok = false;
    const I64 index = Util::ParseInt(text, 0, &ok);
    if (ok && index >= 0 && index < SYSVAR_COUNT)
        return SysVar::Get(int(index));
    for (int i = 0; i < SYSVAR_COUNT; ++i)
        if (text.compare(QLatin1String(SysVars[i].Name), Qt::CaseInsensitive) == 0)
            return SysVar::Get(i);
    return nullptr;
}

// The TIF speed's device configuration parameter.
constexpr int kConfigParamTifSpeed = 6;
} // namespace

void CMainWindow::OnActionToolsPreferencesTriggered()
{
    const int id = ACTION_TOOLS_PREFERENCES;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // A change of the application font closes the dialog: it is built again
    // in the new font, on the page the user was on.
    int result = 0;
    bool reopen = false;
    do {
        auto *dialog = new CPreferencesDialog(this);
        dialog->exec();
        result = dialog->GetResult();
        reopen = dialog->IsReopenRequested();
        delete dialog;
    } while (reopen);
    SYSVAR *reset = SysVar::Get(PREF_RESET_DIALOG_DNSA);
    if (result == 0)
        GuiAction::ClearArgs(id);
    else if (*reset->Value == 1)
        CMessageBox::ResetAllTimeouts();
    // The reset is a one-off request, never a lasting preference.
    SysVar::SetValue(reset, 0, true);
}

void CMainWindow::OnActionToolsSysVarsTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_TOOLS_SYS_VARS, -1))
        return;
    auto *editor = new CSysVarsEditor(this);
    editor->exec();
    delete editor;
}

void CMainWindow::OnActionToolsDataGraphSettingsTriggered()
{
    const int id = ACTION_TOOLS_DATA_GRAPH_SETTINGS;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // The dialog sets the interval itself, through Edit.SysVar.
    auto *dialog = new CDataGraphSettingsDialog(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        GuiAction::ClearArgs(id);
}

void CMainWindow::OnActionEditPreferenceTriggered()
{
    const int id = ACTION_EDIT_PREFERENCE;
    const QStringList args = GuiAction::GetArgs(id);
    if (args.size() < 2) {
        GuiAction::SetError(id, QStringLiteral("wrong parameter count"));
        return;
    }
    // A third argument: whether the value is also saved, and (when false)
    // that the console need not echo the command.
    bool isBool = false;
    const bool option = args.size() > 2 && Util::ParseBool(args[2], &isBool);
    const bool save = isBool && option;
    const bool rewrite = !(args.size() > 2 && isBool && !option);
    SYSVAR *entry = FindPreference(args[0]);
    if (!entry) {
        GuiAction::SetError(id, QStringLiteral("unknown preference"), Util::QuoteIfNeeded(args[0]));
        return;
    }
    bool ok = false;
    const int value = SysVar::TextToValue(entry, args[1], &ok);
    if (!ok || SysVar::SetValue(entry, value, save) < 0) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), Util::QuoteIfNeeded(args[1]));
        return;
    }
    (void)OnUserPreferenceChanged(SysVar::GetIndex(entry), value);
    if (rewrite)
        GuiAction::SetArgs(id, QString::fromLatin1(entry->Name), SysVar::GetValueText(entry));
    else
        GuiAction::ClearArgs(id);
}

void CMainWindow::OnActionEditSysVarTriggered()
{
    const int id = ACTION_EDIT_SYS_VAR;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    GuiAction::SetResult(id, 0);
    const QStringList args = GuiAction::GetArgs(id);
    SYSVAR *entry = SysVar::Find(args.value(0));
    if (!entry || !entry->Type || !entry->Type->FromText) {
        GuiAction::SetError(id, QStringLiteral("unknown system variable"), Util::QuoteIfNeeded(args.value(0)));
        return;
    }
    int value = 0;
    if (SysVar::IsString(entry)) {
        (void)SysVar::SetValueText(entry, args.value(1), false);
    } else {
        bool ok = false;
        value = SysVar::TextToValue(entry, args.value(1), &ok);
        if (!ok || SysVar::SetValue(entry, value, false) < 0) {
            GuiAction::SetError(id, QStringLiteral("invalid parameter"), Util::QuoteIfNeeded(args.value(1)));
            return;
        }
    }
    const int index = SysVar::GetIndex(entry);
    if (index >= 0 && index < VAR_TRACE_INIT_ON_ATTACH)
        OnSysVarChanged(index, value);
    GuiAction::SetArgs(id, QString::fromLatin1(entry->Name), SysVar::GetValueText(entry));
}

int CMainWindow::OnUserPreferenceChanged(int PrefID, int Value)
{
    const QList<CWindow *> windows = GetWindowList();
    for (CWindow *window : windows) {
        if (!window)
            continue;
        window->SetPreference(PrefID, Value);
        window->Repaint();
    }
    return int(windows.size());
}

namespace {

// The last probe library version (6.14a) without the trace port width setting.
constexpr U32 kLastLibWithoutPortWidth = 61401;

} // namespace

void CMainWindow::OnSysVarChanged(int VarID, int Value)
{
    CDevice &device = m_engine.Device();
    switch (VarID) {
    case VAR_RESET_MODE:
        (void)OnSysVarResetModeChanged(VarID, Value);
        break;
    case VAR_CONNECT_MODE:
        (void)OnSysVarConnectModeChanged(VarID, Value);
        break;
    case VAR_TIF_SPEED:
        (void)device.ScheduleSetConfigParam(kConfigParamTifSpeed, Value);
        break;
    case VAR_BREAK_AT_THIS_SYMBOL: {
        if (!ElfApi::GetProgramFile())
            break;
        const QString text = SysVar::GetValueText(SysVar::Get(VarID));
        if (m_sessionControl && m_sessionControl->ApplyBreakAtSymbol(text) < 0)
            GuiAction::SetError(ACTION_EDIT_SYS_VAR, QStringLiteral("unknown symbol"));
        break;
    }
    case VAR_SEMIHOSTING_ENABLED:
        if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
            terminal->SetCaptureSemihosting(Value != 0);
        break;
    case VAR_MBX_ENABLED:
        if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
            terminal->SetCaptureMBX(Value != 0);
        break;
    case VAR_SWO_CPU_SPEED:
    case VAR_SWO_SPEED:
        if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
            terminal->RestartSWO();
        break;
    case VAR_BREAKPOINT_TYPE:
        if (CBreakpointWindow *breakpoints = CBreakpointWindow::Existing())
            breakpoints->Book().SetAllBPTypes(Value);
        break;
    case VAR_TRACE_SOURCE:
        device.SetTraceSource(Value);
        // The terminal captures SWO exactly while SWO is the trace source.
        if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
            terminal->SetCaptureSWO(Value == TRACE_SOURCE_SWO);
        (void)UpdateInstTraceEnable();
        break;
    case VAR_HSS_SPEED:
        // The data graph shows the rate and restarts its sampling at it.
        (void)OnUserPreferenceChanged(VarID, Value);
        break;
    case VAR_TRACE_PORT_WIDTH:
        // Libraries before 6.14b cannot set the width; a newer one gets it when the trace starts.
        if (device.GetVexloLibVersion() <= kLastLibWithoutPortWidth) {
            (void)LogMsg("Configuration of the trace port width is not supported by this version of the Vexlo "
                         "library. Please update to version 6.14b or later.",
                         MSG_ERROR | MSG_OUT_CONSOLE);
            if (const I32 *fallback = SysVars[VAR_TRACE_PORT_WIDTH].Default)
                (void)SysVar::SetValue(SysVar::Get(VarID), *fallback, false);
        }
        (void)device.SetTracePortWidth(*SysVars[VAR_TRACE_PORT_WIDTH].Value);   // the variable holds only widths the device takes
        break;
    case VAR_TRACE_PORT_DELAY_0:
    case VAR_TRACE_PORT_DELAY_1:
    case VAR_TRACE_PORT_DELAY_2:
    case VAR_TRACE_PORT_DELAY_3: {
        // The probe samples in steps of 50 ps; a remainder moves toward 0.
        if (Value % 50 != 0)
            (void)SysVar::SetValue(SysVar::Get(VarID), Value - Value % 50, false);
        if (device.IsConnected()) {
            int timing[4];
            for (int i = 0; i < 4; ++i)
                timing[i] = *SysVars[VAR_TRACE_PORT_DELAY_0 + i].Value;
            (void)device.ScheduleTraceSampleAdjust(timing);
        }
        break;
    }
    default:
        break;
    }
}
