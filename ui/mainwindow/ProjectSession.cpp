// The main window's side of the project: opening files and projects, running event functions, the project's own commands.
#include "ProjectSession.h"

#include "MainWindow.h"

#include "core/OSPlugin.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {
const QString kFileNotFound = QStringLiteral("file not found");
} // namespace

CProjectSession::CProjectSession(CMainWindow &mainWindow)
    : QObject(&mainWindow)
    , m_main(mainWindow)
{
    CProject *project = CProject::GetInstance();
    connect(project, &CProject::Opened, this, &CProjectSession::OnProjectFileOpened);
    connect(project, &CProject::Closed, this, &CProjectSession::OnProjectFileClosed);
}

// --- Files and projects ----------------------------------------------------

int CProjectSession::OpenFile(const QString &path)
{
    if (path.isEmpty() || !IsExistingFile(path))
        return -1;
    if (IsProjectFile(path)) {
        // Relative paths would change their meaning with the current folder.
        OpenProject(QFileInfo(path).absoluteFilePath());
        return 0;
    }
    const int rc = m_main.OpenDataFile(path);
    if (rc >= 0)
        CProject::GetInstance()->SetDataFilePath(path);
    return rc;
}

void CProjectSession::OpenProject(const QString &path)
{
    if (!IsExistingFile(path))
        return;
    // The program of the project open so far goes with it.
    m_main.OpenDataFile(QString());
    CProject::GetInstance()->Open(path);
}

void CProjectSession::CreateProject(const QString &path, const QStringList &commands)
{
    CProject *project = CProject::GetInstance();
    m_main.OpenDataFile(QString());
    project->Close();
    project->Create(commands);
    if (!path.isEmpty())
        (void)project->SetFilePath(QFileInfo(path).absoluteFilePath());
    m_main.UpdateWindowTitle();
}

bool CProjectSession::SaveProject(const QString &path)
{
    const bool saved = CProject::GetInstance()->SetFilePath(path);
    m_main.UpdateWindowTitle();
    return saved;
}

void CProjectSession::OnProjectFileOpened(const QString &path)
{
    m_main.UpdateWindowTitle();
    if (VScript::HasError()) {
        // Neither OnProjectLoad nor anything else of the file is applied.
        LogError(QStringLiteral("Project file is not valid : ") + ScriptErrorWithFile());
        GuiAction::SetError(ACTION_FILE_OPEN, VScript::GetErrorText());
        return;
    }
    // Each project starts from the defaults of these session settings;
    // written directly, so no change is announced.
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, "main", SYSVAR_TEXT_SIZE);
    *SysVars[VAR_TRACE_SOURCE].Value = 0;
    LogInfo(QStringLiteral("Project file opened: ") + path);
    m_loadingProject = true;
    (void)ExecUserFunction(UF_ON_PROJECT_LOAD);   // its errors are reported
    m_loadingProject = false;
    // The layout the user left for this project wins over the script's.
    m_main.LoadProjectUserFile(CProject::GetUserFilePath(path));
}

void CProjectSession::OnProjectFileClosed(const QString &path)
{
    // Written while every window still exists.
    if (!path.isEmpty())
        (void)m_main.SaveProjectUserFile(CProject::GetUserFilePath(path));
    m_main.RemovePluginMenu();
    m_main.RemovePluginWindows();
    m_main.UpdateWindowTitle();
}

void CProjectSession::ShutDown()
{
    m_closing = true;
    CProject::GetInstance()->Close();
}

// --- Event functions ---------------------------------------------------------

int CProjectSession::ExecUserFunction(int id)
{
    const QString name = VScript::GetUserFunctionName(id);
    if (m_closing) {
        qWarning("%s", qPrintable(QStringLiteral("Not executing script function: ") + name
                                  + QStringLiteral(". Project is about to close")));
        return -1;
    }
    LogDebug(QStringLiteral("Executing script function: ") + name);
    const int rc = VScript::CallUserFunction(id);
    ReportProjectScriptError();
    return rc;
}

int CProjectSession::ExecScriptFunction(const QString &name)
{
    if (m_closing) {
        LogWarning(QStringLiteral("Not executing script function: ") + name + QStringLiteral(". Project is about to close"));
        return -1;
    }
    LogDebug(QStringLiteral("Executing script function: ") + name);
    const int rc = VScript::CallFunction(name, static_cast<int>(Util::Hash32(name)), 0, nullptr, nullptr);
    ReportProjectScriptError();
    return rc;
}

void CProjectSession::ReportProjectScriptError()
{
    if (VScript::HasError())
        LogError(QStringLiteral("Error in project file: ") + ScriptErrorWithFile());
}

QString CProjectSession::ScriptErrorWithFile()
{
    // The line alone does not say where when several projects are around.
    const QString path = VScript::GetFilePath();
    return VScript::GetErrorText() + (path.isEmpty() ? QString() : QStringLiteral(" in ") + path);
}

// --- Commands ------------------------------------------------------------------

void CProjectSession::OnActionFileOpenTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_FILE_OPEN, 1))
        return;
    const QString given = GuiAction::GetArg(ACTION_FILE_OPEN);
    // A relative path is found next to the project, then where the resolver looks.
    const QString path = IsExistingFile(given) ? given : CFileFinder::GetInstance()->ResolveFilePath(given);
    if (path.isEmpty()) {
        GuiAction::SetError(ACTION_FILE_OPEN, kFileNotFound, Util::QuoteText(given));
        return;
    }
    if (OpenFile(path) < 0)
        GuiAction::SetError(ACTION_FILE_OPEN, QStringLiteral("could not open file"), Util::QuoteText(given));
}

void CProjectSession::OnActionFileSaveProjectAsTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_FILE_SAVE_PROJECT_AS, 0))
        return;
    QString path = GuiAction::GetArg(ACTION_FILE_SAVE_PROJECT_AS);
    if (path.isEmpty()) {
        path = CProject::GetInstance()->ShowSaveAsDialog();
        if (path.isEmpty()) {
            GuiAction::ClearArgs(ACTION_FILE_SAVE_PROJECT_AS);   // cancelled
            return;
        }
        GuiAction::SetArgs(ACTION_FILE_SAVE_PROJECT_AS, path);
    }
    if (!SaveProject(path))
        GuiAction::SetError(ACTION_FILE_SAVE_PROJECT_AS, QStringLiteral("could not save the project"));
    else
        GuiAction::SetResult(ACTION_FILE_SAVE_PROJECT_AS, 0);
}

void CProjectSession::OnActionProjectSetDeviceTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_PROJECT_SET_DEVICE, 0))
        return;
    QString name = GuiAction::GetArg(ACTION_PROJECT_SET_DEVICE);
    if (name.isEmpty()) {
        // No name: the user picks one; cancelling changes nothing.
        name = m_main.ChooseDevice();
        if (name.isEmpty())
            return;
        GuiAction::SetArgs(ACTION_PROJECT_SET_DEVICE, name);
    }
    if (m_main.SelectDevice(name) < 0)
        GuiAction::SetError(ACTION_PROJECT_SET_DEVICE, QStringLiteral("unknown device"), Util::QuoteText(name));
}

void CProjectSession::OnActionProjectAddSvdFileTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_PROJECT_ADD_SVD_FILE, -1))
        CProject::GetInstance()->AddSvdFile(GuiAction::GetArg(ACTION_PROJECT_ADD_SVD_FILE));
}

void CProjectSession::OnActionProjectSetCorePluginTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_PROJECT_SET_CORE_PLUGIN, -1))
        CProject::GetInstance()->SetCorePluginFilePath(GuiAction::GetArg(ACTION_PROJECT_SET_CORE_PLUGIN));
}

void CProjectSession::OnActionProjectSetOSPluginTriggered()
{
    const int id = ACTION_PROJECT_SET_OS_PLUGIN;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString given = GuiAction::GetArg(id);
    const QString path = IsExistingFile(given) ? given : CFileFinder::GetInstance()->ResolveFilePath(given);
    if (path.isEmpty()) {
        GuiAction::SetError(id, kFileNotFound, Util::QuoteText(given));
        return;
    }
    if (!OSPlugin::Load(path)) {
        GuiAction::SetError(id, QStringLiteral("could not load plugin"), OSPlugin::GetLastError());
        return;
    }
    m_main.CreatePluginWindows();
}

void CProjectSession::OnActionProjectSetConsoleLogFileTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_PROJECT_SET_CONSOLE_LOG_FILE, -1))
        return;
    QString path = GuiAction::GetArg(ACTION_PROJECT_SET_CONSOLE_LOG_FILE);
    // A relative path lies beside the project, wherever the program was started.
    const QString project = CProject::GetInstance()->GetFilePath();
    if (!path.isEmpty() && QFileInfo(path).isRelative() && !project.isEmpty())
        path = QFileInfo(project).dir().filePath(path);
    if (!CConsoleModel::_GetSingleton()->SetLogFile(path))
        GuiAction::SetError(ACTION_PROJECT_SET_CONSOLE_LOG_FILE, QStringLiteral("could not open file"), Util::QuoteText(path));
}

void CProjectSession::OnActionUtilLogTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_UTIL_LOG, -1))
        CConsoleModel::AddMessage(GuiAction::GetArg(ACTION_UTIL_LOG), CONSOLE_COLOR_SCRIPT, Qt::transparent, false);
}

void CProjectSession::OnActionScriptExecTriggered()
{
    if (!GuiAction::CheckParamCount(ACTION_SCRIPT_EXEC, -1))
        return;
    GuiAction::SetResult(ACTION_SCRIPT_EXEC, ExecScriptFunction(GuiAction::GetArg(ACTION_SCRIPT_EXEC)));
}

void CProjectSession::OnActionHelpCommandsTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_HELP_COMMANDS, -1))
        CConsoleModel::_GetSingleton()->PrintCommandHelp();
}
