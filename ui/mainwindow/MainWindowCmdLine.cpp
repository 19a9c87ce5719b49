// CMainWindow: a project made from the command line's device, interface and program options.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/ProjectSession.h"

#include "ui/data/registers/RegisterWindow.h"
#include "ui/framework/Engine.h"

#include "core/Core.h"
#include "device/Device.h"
#include "foundation/CommandLine.h"
#include "foundation/FileHelpers.h"
#include "foundation/Parse.h"
#include "script/GuiAction.h"
#include "script/Project.h"

void CMainWindow::AppendCommand(int ActionID, const QString &Value, const QString &Second, QStringList &Commands)
{
    if (!Value.isEmpty()) {
        if (Second.isNull())
            GuiAction::SetArgs(ActionID, Value);
        else
            GuiAction::SetArgs(ActionID, Value, Second);
        Commands << GuiAction::GetCommandText(ActionID);
    }
    // The arguments would otherwise enable the action as a selection does.
    GuiAction::Reset(ActionID);
}

void CMainWindow::AppendSvdFileCommands(const QString &Device, QStringList &Commands)
{
    U32 coreId = 0;
    if (Device.isEmpty() || m_engine.Device().GetDeviceInfo(Device.toLatin1().constData(), &coreId) < 0 || !coreId)
        return;
    // The core's plugin names its files: it serves the core from now on, as
    // the project's Project.SetDevice would make it do.
    if (!Core::IsPluginReady() || CorePlugin::GetCurrentCoreId() != coreId)
        (void)LoadCorePlugin(coreId, false);
    CRegisterWindow *registers = CRegisterWindow::_GetSingleton();
    AppendCommand(ACTION_PROJECT_ADD_SVD_FILE, registers->GetCpuSVDFileForCore(int(coreId)), QString(), Commands);
    AppendCommand(ACTION_PROJECT_ADD_SVD_FILE, registers->GetPeriphSVDFileForCore(int(coreId)), QString(), Commands);
}

void CMainWindow::AppendJTAGConfigCommand(const QString &Text, QStringList &Commands)
{
    const QStringList parts = Text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    // The command takes two numbers; any other text would be written into
    // the project script as code.
    bool preOk = false;
    bool lenOk = false;
    (void)Util::ParseInt(parts[0].trimmed(), 0, &preOk);
    (void)Util::ParseInt(parts[1].trimmed(), 0, &lenOk);
    if (!preOk || !lenOk)
        return;
    AppendCommand(ACTION_PROJECT_SET_JTAG_CONFIG, parts[0].trimmed(), parts[1].trimmed(), Commands);
}

bool CMainWindow::CreateProjectFromCmdLine()
{
    CMDLINE_OPTIONS options = CmdLineOptions;
    if (options.Device.isEmpty() || options.HostIF.isEmpty() || options.TargetIF.isEmpty())
        return false;
    // Project.SetHostIF always gets two arguments.
    if (options.HostIFOption.isNull())
        options.HostIFOption = QLatin1String("");
    QStringList commands;
    AppendCommand(ACTION_PROJECT_SET_DEVICE, options.Device, QString(), commands);
    AppendCommand(ACTION_PROJECT_SET_HOST_IF, options.HostIF, options.HostIFOption, commands);
    AppendCommand(ACTION_PROJECT_SET_TARGET_IF, options.TargetIF, QString(), commands);
    AppendCommand(ACTION_PROJECT_SET_TIF_SPEED, options.Speed, QString(), commands);
    AppendCommand(ACTION_PROJECT_SET_VEXLO_SCRIPT, options.VexloScriptFile, QString(), commands);
    AppendJTAGConfigCommand(options.JTAGConfig, commands);
    AppendSvdFileCommands(options.Device, commands);
    AppendCommand(ACTION_FILE_OPEN, options.DataFile, QString(), commands);
    commands.removeAll(QString());
    if (!options.Project.isEmpty() && IsExistingFile(options.Project)) {
        // A failed write was shown; the project opens as it stands.
        (void)CProject::GetInstance()->WriteCommandSettings(options.Project, commands);
        m_projectSession->OpenProject(options.Project);
    } else {
        (void)m_projectSession->CreateProject(options.Project, commands);
    }
    return true;
}

void CMainWindow::ApplyCmdLine()
{
    (void)CreateProjectFromCmdLine();
}
