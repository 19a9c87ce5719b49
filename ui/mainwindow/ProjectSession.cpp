// The main window's side of the project: opening files and projects, running event functions, the project's own commands.
#include "ProjectSession.h"

#include "MainWindow.h"

#include "ui/code/SourceWindow.h"
#include "ui/data/registers/RegisterWindow.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/framework/Colors.h"
#include "ui/framework/Engine.h"
#include "ui/framework/WindowRoles.h"
#include "ui/mainwindow/WindowList.h"

#include "core/Core.h"
#include "core/OSPlugin.h"
#include "debuginfo/ElfApi.h"
#include "debuginfo/RegisterTree.h"
#include "device/Device.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/SysVar.h"
#include "script/ConsoleModel.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <algorithm>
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
    // Save As and Save All follow whether there is a project and whether it changed.
    connect(project, &CProject::ModifiedChanged, this, [this] { m_main.UpdateActions(); });
    qApp->installEventFilter(this);
}

CProjectSession::~CProjectSession()
{
    qApp->removeEventFilter(this);
}

bool CProjectSession::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape
        || !VScript::IsExecuting() || QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);
    if (!VScript::StopRunningFunction())
        return QObject::eventFilter(watched, event);
    LogWarning(QStringLiteral("Project function stopped by the user"));
    return true;
}

// --- Files and projects ----------------------------------------------------

namespace {

// The RTOS symbols a program of that system defines, and the hint logged
// while no RTOS plugin is loaded.
struct RtosHint {
    const char *Symbol;
    const char *Hint;
};
const RtosHint kRtosHints[] = {
    {"OS_Global",
     "The target application seems to be using Kalrix, but Kalrix-awareness is not enabled.\n"
     "To enable Kalrix-awareness in Tavix, add command 'Project.SetOSPlugin(\"kalrixPlugin\")' to the project file."},
    {"pxCurrentTCB",
     "The target application seems to be using FreeRTOS, but FreeRTOS-awareness is not enabled.\n"
     "To enable FreeRTOS-awareness in Tavix, add command 'Project.SetOSPlugin(\"FreeRTOSPlugin\")' to the project "
     "file."},
};

bool HasDocumentWithUnsavedChanges(const CSourceWindow *source)
{
    if (!source)
        return false;
    for (const QString &path : source->GetFilePaths())
        if (source->GetFile(path).HasUnsavedChanges)
            return true;
    return false;
}

} // namespace

int CProjectSession::OpenFile(const QString &path, QString *why)
{
    if (path.isEmpty() || !IsExistingFile(path))
        return -1;
    if (IsProjectFile(path)) {
        // A project that opens itself, or one that opens it back, would
        // reopen without end: no project opens while one loads.
        if (m_loadingProject) {
            LogError(QStringLiteral("Cannot open project %1 while project %2 loads")
                         .arg(Util::QuoteText(path), Util::QuoteText(CProject::GetInstance()->GetFilePath())));
            if (why)
                *why = QStringLiteral("a project cannot be opened while a project loads (OnProjectLoad runs)");
            return -1;
        }
        // Relative paths would change their meaning with the current folder.
        OpenProject(QFileInfo(path).absoluteFilePath());
        return 0;
    }
    const bool document = IsSourceFile(path) || (!IsDataFile(path) && !GetFileExtension(path).isEmpty());
    if (document) {
        CSourceWindow *source = m_main.GetSourceWindow();
        if (!source)
            return -1;
        source->Open(path, false, -1);
        return 0;
    }
    const int rc = m_main.OpenDataFile(path, why);
    return rc < 0 ? -1 : rc;
}

void CProjectSession::OpenProject(const QString &path)
{
    if (!IsExistingFile(path))
        return;
    // A file that would not load is reported before anything is closed: the
    // project, the program and the session open so far stay as they are.
    QString error;
    if (VScript::CheckFile(path, &error) != 0) {
        ReportInvalidProject(error, error + QStringLiteral(" in ") + path);
        // Someone who chose the file is told in front of them, not only in the console.
        if (CMainWindow::IsInteractive() && !NoUserToAsk())
            (void)m_main.ShowInvalidProjectFile(path, error);
        return;
    }
    if (!ConfirmStopDebugging() || m_main.SaveProjectIfModified() == ANSWER_CANCEL
        || CloseDocumentsWithUnsavedChanges() == ANSWER_CANCEL)
        return;
    // The old project's probe settings file is not handed to the probe as its
    // script file: it is no probe script, and the next connect would run it.
    // The program of the project open so far goes with it.
    (void)m_main.OpenDataFile(QString());
    CProject::GetInstance()->Open(path);
}

int CProjectSession::CreateProject(const QString &path, const QStringList &commands)
{
    // The modified project is offered for saving as when another is opened:
    // a new project must not drop the user's settings without a word.
    if (!ConfirmStopDebugging() || m_main.SaveProjectIfModified() == ANSWER_CANCEL
        || CloseDocumentsWithUnsavedChanges() == ANSWER_CANCEL)
        return ANSWER_CANCEL;
    CProject *project = CProject::GetInstance();
    project->Close();
    qstrncpy(SysVars[VAR_BREAK_AT_THIS_SYMBOL].Text, "main", SYSVAR_TEXT_SIZE);
    *SysVars[VAR_TRACE_SOURCE].Value = 0;
    (void)m_main.OpenDataFile(QString());
    project->Create(commands);
    if (!path.isEmpty())
        (void)SaveProject(QFileInfo(path).absoluteFilePath());
    LoadDefaultCpuSvdFile();
    m_main.UpdateWindowTitle();
    return 0;
}

bool CProjectSession::SaveProject(const QString &path)
{
    CProject *project = CProject::GetInstance();
    const QString oldPath = project->GetFilePath();
    const bool saved = project->SetFilePath(path);
    if (saved)
        m_main.UpdateRecentProjects(oldPath, project->GetFilePath());
    m_main.UpdateWindowTitle();
    return saved;
}

bool CProjectSession::ConfirmStopDebugging()
{
    if (!m_main.Engine().Device().IsConnected())
        return true;
    if (AskStopDebugging() != ANSWER_YES)
        return false;
    m_main.OnActionDebugStopTriggered();
    return true;
}

int CProjectSession::CloseDocumentsWithUnsavedChanges()
{
    CSourceWindow *source = m_main.GetSourceWindow();
    if (!HasDocumentWithUnsavedChanges(source))
        return 0;
    // Asks, saves on Yes (a failed save answers Cancel) and closes unless cancelled.
    return source->NotifyUserCloseAll();
}

int CProjectSession::CloseDocument(const QString &name)
{
    CSourceWindow *source = m_main.GetSourceWindow();
    return source ? source->NotifyUserClose(name) : 0;
}

bool CProjectSession::SaveDocument(const QString &name)
{
    CSourceWindow *source = m_main.GetSourceWindow();
    return source && source->Save(name);
}

bool CProjectSession::SaveAllDocuments()
{
    CSourceWindow *source = m_main.GetSourceWindow();
    return !source || source->SaveAll();
}

void CProjectSession::OnProjectFileOpened(const QString &path)
{
    m_main.UpdateRecentProjects(QString(), path);
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
    if (VScript::HasError()) {
        // Neither OnProjectLoad nor anything else of the file is applied.
        ReportInvalidProject(VScript::GetErrorText(), ScriptErrorWithFile());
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
    LoadDefaultCpuSvdFile();
    CheckCorePluginLoaded();
    ShowRtosAwarenessHint();
    // The layout the user left for this project wins over the script's.
    m_main.LoadProjectUserFile(CProject::GetUserFilePath(path));
}

void CProjectSession::OnProjectFileClosed(const QString &path)
{
    m_main.ClearInstTraceData();
    if (CWindow *timeline = m_main.FindToolWindow(TOOL_WINDOW_TIMELINE))
        timeline->Clear();
    // Written while every window still exists.
    if (!path.isEmpty())
        (void)m_main.SaveProjectUserFile(CProject::GetUserFilePath(path));
    if (CWindow *usage = m_main.FindToolWindow(TOOL_WINDOW_MEMORY_USAGE))
        usage->Clear();
    m_main.RemovePluginMenu();
    m_main.RemovePluginWindows();
    if (OSPlugin::IsLoaded())
        (void)OSPlugin::Unload(OSPlugin::GetFilePath());
    m_main.UpdateActions();
    m_main.UpdateWindowTitle();
}

void CProjectSession::ReportInvalidProject(const QString &error, const QString &logText)
{
    LogError(QStringLiteral("Project file is not valid : ") + logText);
    GuiAction::SetError(ACTION_FILE_OPEN, error);
    if (CWindow *console = m_main.GetToolWindow(TOOL_WINDOW_CONSOLE))
        m_main.Windows().RaiseWindow(console);
}

void CProjectSession::LoadDefaultCpuSvdFile()
{
    CRegisterWindow *registers = CRegisterWindow::GetInstance();
    if (registers && registers->HasCpuSvdFile())
        return;
    const QString file = registers ? registers->GetCpuSVDFileForCore(int(m_main.SelectedCoreId())) : QString();
    if (file.isEmpty()) {
        CConsoleModel::Print(QStringLiteral("Project Warning: no CPU register set description file specified and "
                                            "could not determine default."),
                             GetColor(COLOR_LOGGING_ERROR));
        return;
    }
    CConsoleModel::Print(QStringLiteral("No CPU register set description file specified, loading default: ") + file);
    GuiAction::SetArgs(ACTION_PROJECT_ADD_SVD_FILE, file);
    (void)GuiAction::Trigger(ACTION_PROJECT_ADD_SVD_FILE);
}

void CProjectSession::CheckCorePluginLoaded()
{
    if (m_main.SelectedCoreId() < 1 || Core::IsPluginReady())
        return;
    // Without a user (tests, scripted runs) the notice goes to the log: a box would wait forever.
    if (CMainWindow::IsInteractive())
        (void)ShowCorePluginMissingBox();
    else
        LogWarning(QStringLiteral("The MCU core support plugin of the selected device is not loaded"));
}

void CProjectSession::ShowRtosAwarenessHint()
{
    if (OSPlugin::IsLoaded())
        return;
    for (const RtosHint &row : kRtosHints)
        if (!ElfApi::FindSymsByName(QLatin1String(row.Symbol), true, false, false, true, false).isEmpty())
            LogInfo(QString::fromUtf8(row.Hint));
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
    const int id = ACTION_PROJECT_ADD_SVD_FILE;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString path = CFileFinder::GetInstance()->ResolveFilePath(GuiAction::GetArg(id));
    if (path.isEmpty()) {
        GuiAction::SetError(id, kFileNotFound);
        return;
    }
    if (!HasFileExtension(path, QStringLiteral("*.svd *.xml"))) {
        GuiAction::SetError(id, QStringLiteral("invalid parameter"));
        return;
    }
    // Checked before it joins the project: the register window would only
    // repeat the file's error at every load, and the caller read success.
    switch (CRegisterTree::CheckFile(path)) {
    case SVD_READ_OK:
        break;
    case SVD_READ_OTHER_KIND:
        GuiAction::SetError(id, QStringLiteral("not a register description file"), Util::QuoteText(path));
        return;
    default:
        GuiAction::SetError(id, QStringLiteral("invalid file format"), Util::QuoteText(path));
        return;
    }
    CProject::GetInstance()->AddSvdFile(path);
}

void CProjectSession::OnActionProjectSetCorePluginTriggered()
{
    const int id = ACTION_PROJECT_SET_CORE_PLUGIN;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString given = GuiAction::GetArg(id);
    const QString path = CFileFinder::GetInstance()->ResolveLibraryPath(given);
    if (path.isEmpty()) {
        GuiAction::SetError(id, kFileNotFound, Util::QuoteText(given));
        return;
    }
    CProject *project = CProject::GetInstance();
    const bool samePath = project->GetCorePluginFilePath() == path;
    if (samePath && Core::IsPluginReady())
        return;   // that plugin already serves the device: no reload
    if (!samePath)
        project->SetCorePluginFilePath(path);
    // Without a device the path waits for one to be selected.
    if (const U32 coreId = m_main.SelectedCoreId(); coreId && m_main.LoadCorePlugin(coreId, false) < 0)
        GuiAction::SetError(id, QStringLiteral("could not load the core support plugin"), Util::QuoteText(path));
}

void CProjectSession::OnActionProjectSetOSPluginTriggered()
{
    const int id = ACTION_PROJECT_SET_OS_PLUGIN;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    const QString given = GuiAction::GetArg(id);
    const QString path = IsExistingFile(given) ? given : CFileFinder::GetInstance()->ResolveLibraryPath(given);
    if (path.isEmpty()) {
        GuiAction::SetError(id, kFileNotFound, Util::QuoteText(given));
        return;
    }
    if (!OSPlugin::Load(path)) {
        GuiAction::SetError(id, OSPlugin::GetLastError());
        return;
    }
    (void)LogInfo(QStringLiteral("RTOS awareness plugin loaded: ") + path);
    m_main.CreatePluginWindows();
}

bool CProjectSession::IsSessionFile(const QString &Path) const
{
    // By identity, so that a hard link or a symbolic link to a session file
    // is that file too.
    const CProject *project = CProject::GetInstance();
    QStringList open = {project->GetFilePath(), project->GetDataFilePath()};
    open += project->GetSvdFiles();
    if (const CSourceWindow *source = m_main.GetSourceWindow())
        open += source->GetFilePaths();
    return std::any_of(open.cbegin(), open.cend(), [&Path](const QString &p) { return IsSameFile(p, Path); });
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
    // A log starts afresh, which would wipe a file the session works on.
    if (IsSessionFile(path)) {
        GuiAction::SetError(ACTION_PROJECT_SET_CONSOLE_LOG_FILE,
                            QStringLiteral("the file is open in this session and is not overwritten by the log"),
                            Util::QuoteText(path));
        return;
    }
    QString why;
    if (!CConsoleModel::_GetSingleton()->SetLogFile(path, &why))
        GuiAction::SetError(ACTION_PROJECT_SET_CONSOLE_LOG_FILE,
                            QStringLiteral("could not open file %1: %2").arg(Util::QuoteText(path), why));
}

void CProjectSession::OnActionUtilLogTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_UTIL_LOG, -1))
        CConsoleModel::AddMessage(GuiAction::GetArg(ACTION_UTIL_LOG), CONSOLE_COLOR_SCRIPT, Qt::transparent, false);
}

// Takes the function's name and up to seven numbers after it, so no count
// check. Refusals go to the log, each as the command followed by its reason.
void CProjectSession::OnActionScriptExecTriggered()
{
    const int id = ACTION_SCRIPT_EXEC;
    const QString command = GuiAction::GetCommandText(id);
    LogInfo(command);
    const QStringList args = GuiAction::GetArgs(id);
    if (args.isEmpty() || args.first().isEmpty()) {
        LogError(QStringLiteral("Script.Exec: no function name given"));
        GuiAction::SetResult(id, -1);
        return;
    }
    const QString name = args.first();
    I64 params[VScript::MAX_PARAMS] = {};
    const int count = std::min<int>(int(args.size()) - 1, VScript::MAX_PARAMS);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const I64 value = args[i + 1].trimmed().toLongLong(&ok, 10);
        params[i] = ok ? value : 0;
    }
    const QString failed = QString(command).replace(QLatin1Char(';'), QLatin1Char(':'));
    const QString example = QStringLiteral("\"Script.Exec(<funcname> [,<para1>, <para2>,...])\"");
    const QString unknown = QStringLiteral(" first parameter not a function name or function unknown. "
                                           "Compare with valid command syntax: ") + example;
    // A failed call must not read as the result of the call before it.
    GuiAction::SetResult(id, -1);
    if (m_closing) {
        LogWarning(QStringLiteral("Not executing script function: ") + name + QStringLiteral(". Project is about to close"));
        LogError(failed + unknown);
        return;
    }
    LogDebug(QStringLiteral("Executing script function: ") + name);
    I64 value = 0;
    const int rc = VScript::CallFunction(name, static_cast<int>(Util::Hash32(name)), count, params, &value);
    if (rc >= 0) {
        GuiAction::SetResult(id, qint64(U32(value)));
        LogInfo(QStringLiteral("Script function \"") + name + QStringLiteral("\" executed"));
        return;
    }
    if (rc == VSCRIPT_UNKNOWN_FUNCTION)
        LogError(failed + unknown);
    else
        LogError(failed + QLatin1Char(' ') + VScript::GetErrorText() + QStringLiteral(". Check for valid command syntax: ") + example);
}

void CProjectSession::OnActionHelpCommandsTriggered()
{
    if (GuiAction::CheckParamCount(ACTION_HELP_COMMANDS, -1))
        CConsoleModel::_GetSingleton()->PrintCommandHelp();
}
