// CConnectionCommands: the terminal channel commands — semihosting, mailbox and SWO switches of a project.
#include "ui/mainwindow/ConnectionCommands.h"

#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "device/SemiHost.h"
#include "foundation/Parse.h"
#include "foundation/SysVar.h"
#include "script/GuiAction.h"
#include "ui/connection/TerminalWindow.h"

#include <QDebug>

// Hands the switch to the terminal window when there is one. Without one, it sets the device's
// semihosting and the system variable directly.
void CConnectionCommands::OnSetSemihosting()
{
    const int id = ACTION_PROJECT_SET_SEMIHOSTING;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    bool ok = false;
    // The trailing test of ok forces off after a failed parse, whatever ParseBool returned.
    const bool on = Util::ParseBool(GuiAction::GetArgAt(id, 0).trimmed(), &ok) && ok;
    if (!ok)
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), GuiAction::GetArgAt(id, 0));
    // An unreadable word switches semihosting off, as "off" would.
    if (CTerminalWindow *terminal = CTerminalWindow::GetInstance()) {
        terminal->SetCaptureSemihosting(on);
    } else {
        m_device.SemiHost().SetEnabled(on);
        *SysVars[VAR_SEMIHOSTING_ENABLED].Value = on ? 1 : 0;
    }
}

// The argument goes to the terminal window as it stands. Without that window the command ends with
// no effect and no error.
void CConnectionCommands::OnConfigSemihosting()
{
    const int id = ACTION_PROJECT_CONFIG_SEMIHOSTING;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
        terminal->ConfigSemihosting(GuiAction::GetArgAt(id, 0));
}

// Unlike the semihosting switch, an unreadable word ends the command here before the terminal,
// device or variable is touched.
void CConnectionCommands::OnSetMBX()
{
    const int id = ACTION_PROJECT_SET_MBX;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    bool ok = false;
    const bool on = Util::ParseBool(GuiAction::GetArgAt(id, 0).trimmed(), &ok);
    if (!ok) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), GuiAction::GetArgAt(id, 0));
        return;
    }
    if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
        terminal->SetCaptureMBX(on);
    else
        m_device.SetMBXEnabled(on);
    // Through SetValue: its change mark tells the terminal that the project chose.
    (void)SysVar::SetValue(SysVar::Get(VAR_MBX_ENABLED), on ? 1 : 0, false);
}

// Both arguments are parsed before the device is called, so a bad size leaves no range added.
void CConnectionCommands::OnAddMBXSearchRange()
{
    const int id = ACTION_PROJECT_ADD_MBX_SEARCH_RANGE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    U32 addr = 0, size = 0;
    if (!ReadUnsigned(GuiAction::GetArgAt(id, 0), &addr)) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), GuiAction::GetArgAt(id, 0));
        return;
    }
    if (!ReadUnsigned(GuiAction::GetArgAt(id, 1), &size)) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"), GuiAction::GetArgAt(id, 1));
        return;
    }
    // A negative result is only logged as a warning. No error is set on the command.
    if (m_device.AddMBXSearchRange(addr, size) < 0)
        qWarning().noquote() << QStringLiteral("Could not add MBX search range. Buffer full.");
}

void CConnectionCommands::OnSetSWO()
{
    const int id = ACTION_PROJECT_SET_SWO;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const bool on = Util::ParseBool(GuiAction::GetArgAt(id, 0).trimmed());   // an unreadable word reads as off
    const int current = *SysVars[VAR_TRACE_SOURCE].Value;
    // Off clears the trace source only if it is SWO. With another source active, wanted equals
    // current and that source stays selected.
    const int wanted = on ? TRACE_SOURCE_SWO : (current == TRACE_SOURCE_SWO ? TRACE_SOURCE_NONE : current);
    // Stored before the source changes or SWO restarts, and also when the switch is off.
    StoreSWOFrequencies(GuiAction::GetArgAt(id, 1), GuiAction::GetArgAt(id, 2));
    if (wanted != current) {
        // The handler called next takes its arguments from GuiAction, so the new source is placed
        // there first, as text.
        GuiAction::SetArgs(ACTION_PROJECT_SET_TRACE_SOURCE,
                           SysVar::GetValueText(SysVar::Get(VAR_TRACE_SOURCE), wanted));
        OnSetTraceSource();
    } else if (wanted == TRACE_SOURCE_SWO) {
        // SWO was already the source, so no source change follows. The restart comes after the
        // frequencies are stored.
        if (CTerminalWindow *terminal = CTerminalWindow::GetInstance())
            terminal->RestartSWO();
    }
}
