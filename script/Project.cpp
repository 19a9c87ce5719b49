// The project: two-stage open, close, create, save, and the paths and keys derived from the project file.
#include "script/Project.h"

#include "script/Command.h"
#include "script/GuiActionTable.h"
#include "script/ProjectText.h"
#include "script/VScript.h"

#include "device/Device.h"
#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Frequency.h"
#include "foundation/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

namespace {

// Carries one project from opening to saving, with the script engine holding its text and path. An
// open runs in two stages joined by m_pendingOpenPath: Open arms a timer, then its timeout closes
// the old project and loads the new file once no script function runs. Paths, the directory and
// the state key are derived on request from the engine's current path, while the data file, plugin
// path and description files live here until Close drops them. Dialogs and the register window are
// reached through m_host, which is checked for null before each use.
const QString kSaveFailed = QStringLiteral("Failed to save project: ");

// Canonical project directories by lower-cased project path; never emptied.
QHash<QString, QString> &ProjectDirCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// The path with its file name's extension (from the last dot of the name,
// never of a folder) replaced by ext; ext appended when the name has none.
QString ReplaceExtension(const QString &path, const QString &ext)
{
    // Comparing the two positions keeps a dot in a folder from being cut: "C:/a.b/proj" has its
    // last slash at 6 and last dot at 4, so the extension is appended. With neither present both
    // are -1, which also appends.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? path.left(dot) : path;
    return base + QLatin1Char('.') + ext;
}

QString CommandLine(int actionId, const QStringList &args)
{
    return Command::FormatCommand(GuiAction::GetPrototype(actionId), args);
}

} // namespace

CProject *CProject::GetInstance()
{
    static CProject *project = new CProject;
    return project;
}

CProject::CProject()
    : m_openTimer(new QTimer(this))
{
    // One timeout per start: OnOpenTimeout has to start the timer again itself while a script
    // function is still running.
    m_openTimer->setSingleShot(true);
    m_openTimer->setInterval(10);
    connect(m_openTimer, &QTimer::timeout, this, &CProject::OnOpenTimeout);
}

void CProject::SetHost(IProjectHost *host)
{
    m_host = host;
}

void CProject::SetDevice(CDevice *device)
{
    m_device = device;
}

// Emits even when the value stays the same; opening an existing file signals false twice, once
// from Close and once from OpenFile.
void CProject::SetModified(bool modified)
{
    m_modified = modified;
    emit ModifiedChanged(modified);
}

void CProject::Open(const QString &path)
{
    VScript::SetClosing();
    // Listeners run before the new path is stored, so IsOpenPending still gives the earlier state
    // to them.
    emit AboutToOpen(path);
    m_pendingOpenPath = path;
    // Starting a running timer restarts its interval, so several quick calls end in one open, that
    // of the last path.
    m_openTimer->start();
}

void CProject::OnOpenTimeout()
{
    if (m_pendingOpenPath.isEmpty())
        return;
    if (VScript::IsExecuting()) {
        // The function below on the stack still uses the script: the open
        // waits for it to end rather than being dropped.
        m_openTimer->start();
        return;
    }
    // Matters when the slot is called directly while the timer still runs; after a real timeout
    // the single-shot timer has already stopped.
    m_openTimer->stop();
    // Cleared first: a project opened from the new project's OnProjectLoad
    // sets its own pending path, which must not be lost.
    const QString path = m_pendingOpenPath;
    m_pendingOpenPath.clear();
    OpenFile(path);
}

void CProject::OpenFile(const QString &path)
{
    if (IsExistingFile(path)) {
        // Must precede the load, because Close empties the script's file path and the lists
        // belonging to the project.
        Close();
        (void)VScript::LoadFile(path);   // its failure is reported through the script's error state
        m_loaded = true;
    } else {
        LogWarning(QStringLiteral("file not found"));
        m_loaded = false;
    }
    SetModified(false);
    emit Opened(path);
}

void CProject::Close()
{
    // Read before the path is emptied below, since the Closed signal has to carry the old one.
    const QString path = VScript::GetFilePath();
    VScript::SetClosing();
    VScript::SetFilePath(QString());
    CFileFinder::GetInstance()->Reset();
    m_dataFilePath.clear();
    m_dataFileTime = QDateTime();
    m_corePluginPath.clear();
    ClearSvdFiles();
    SetModified(false);
    m_loaded = true;
    emit Closed(path);
}

void CProject::Create(const QStringList &commands)
{
    // Zero means the text loaded; OnProjectLoad is called only then.
    if (VScript::LoadText(VScript::CreateProjectText(commands)) == 0)
        (void)VScript::CallUserFunction(UF_ON_PROJECT_LOAD);   // reported through the script's error state
    SetModified(true);
}

bool CProject::SetFilePath(const QString &path)
{
    // Text is generated from the current settings only when the script has none; an existing text
    // is saved as it stands.
    if (VScript::GetText().isEmpty() && VScript::LoadText(VScript::CreateProjectText(GetSettingsCommands())) != 0)
        return Fail(QStringLiteral("project text could not be created: ") + VScript::GetErrorText(), kSaveFailed);
    if (VScript::SaveAs(path) != 0)
        return Fail(QStringLiteral("file could not be written: ") + path, kSaveFailed);
    SetModified(false);
    return true;
}

QStringList CProject::GetSettingsCommands()
{
    QStringList lines;
    if (m_device) {
        const DEVICE_CONFIG config = m_device->GetConfig();
        lines << CommandLine(ACTION_PROJECT_SET_DEVICE, {QString::fromStdString(config.DeviceName)});
        // Another mode gives an empty text, yet the line is still written, with an empty first
        // argument. Mode 2 gives "IP" and an empty second argument.
        const QString host = config.ConnectMode == 1 ? QStringLiteral("USB")
                             : config.ConnectMode == 2 ? QStringLiteral("IP")
                                                       : QString();
        lines << CommandLine(ACTION_PROJECT_SET_HOST_IF, {host, QString()});
        const QString target = config.TargetIF == 0 ? QStringLiteral("JTAG")
                               : config.TargetIF == 1 ? QStringLiteral("SWD")
                                                      : QString();
        lines << CommandLine(ACTION_PROJECT_SET_TARGET_IF, {target});
        // Adaptive clocking replaces the configured speed, which is then ignored.
        const int hz = config.UseAdaptive ? FREQUENCY_ADAPTIVE : static_cast<int>(config.Speed);
        lines << CommandLine(ACTION_PROJECT_SET_TIF_SPEED, {QString::fromLatin1(GetFrequencyText(hz, true))});
    }
    for (const QString &svd : std::as_const(m_svdFiles))
        lines << CommandLine(ACTION_PROJECT_ADD_SVD_FILE, {svd});
    if (!m_dataFilePath.isEmpty())
        lines << CommandLine(ACTION_FILE_OPEN, {m_dataFilePath});
    return lines;
}

QString CProject::GetFilePath() const
{
    return VScript::GetFilePath();
}

QString CProject::GetUserFilePath(const QString &projectPath)
{
    if (projectPath.isEmpty())
        return QString();
    return ReplaceExtension(projectPath, QStringLiteral("vdebug.user"));
}

QString CProject::GetVexloSettingsFilePath() const
{
    const QString project = GetFilePath();
    if (project.isEmpty())
        return QString();
    const QString path = ReplaceExtension(project, QStringLiteral("vexlo"));
    // A project file that itself ends in ".vexlo" maps to its own path and is not taken for a
    // settings file.
    return path != project && IsExistingFile(path) ? path : QString();
}

QString CProject::GetProjectDir()
{
    const QString project = GetFilePath();
    if (project.isEmpty())
        return QString();
    const QString key = project.toLower();
    auto it = ProjectDirCache().constFind(key);
    if (it != ProjectDirCache().constEnd())
        return *it;
    const QString dir = GetCanonicalDirPath(project);
    // Kept until the process exits, so the directory is resolved once per project path.
    ProjectDirCache().insert(key, dir);
    return dir;
}

U32 CProject::GetStateKey() const
{
    const U32 p = Util::Hash32(m_dataFilePath.toLower());
    const U32 j = Util::Hash32(GetFilePath().toLower());
    // Unsigned arithmetic wraps on overflow. The factor makes the two hashes' roles differ: p=1,
    // j=5 gives 714*31+5 = 22139, swapped they give 22259. Changing a constant or the lower-casing
    // changes the keys of existing projects.
    return (p + 713u) * 31u + j;
}

void CProject::SetDataFilePath(const QString &path)
{
    m_dataFilePath = path;
    // The time is taken once, here; later writes to the file do not update it.
    m_dataFileTime = path.isEmpty() ? QDateTime() : GetFileLastModified(path);
}

void CProject::AddSvdFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Duplicates are kept. The append comes before the host call, so the reload sees the new file.
    m_svdFiles.append(path);
    if (m_host)
        m_host->ReinitRegisterWindow();
}

void CProject::ClearSvdFiles()
{
    m_svdFiles.clear();
    if (m_host)
        m_host->ReinitRegisterWindow();
}

QStringList CProject::GetErrors()
{
    QStringList errors;
    // Reported only when the register window has no CPU description and the core has no default
    // either; without a host the check is skipped.
    if (m_host && !m_host->HasCpuSvdFile() && m_host->GetDefaultCpuSvdFile().isEmpty())
        errors << QStringLiteral("CPU register set description file not found (specify with 'Project.AddSvdFile') - "
                                 "debugging w/o core registers.");
    for (const QString &svd : std::as_const(m_svdFiles)) {
        // Description files are looked up through the file finder, whereas the data file below is
        // checked at its exact path.
        if (!svd.isEmpty() && CFileFinder::GetInstance()->ResolveFilePath(svd).isEmpty())
            errors << QStringLiteral("file not found: ") + svd;
    }
    if (!m_dataFilePath.isEmpty() && !IsExistingFile(m_dataFilePath))
        errors << QStringLiteral("file not found: ") + m_dataFilePath;
    return errors;
}

bool CProject::ContainsCommand(const QString &text)
{
    const QString path = GetFilePath();
    if (!IsExistingFile(path) || QFileInfo(path).size() > VScript::MAX_PROJECT_FILE_SIZE)
        return false;
    const QByteArray bytes = ReadFileBytes(path);
    const QByteArray name = VScript::GetUserFunctionName(UF_ON_PROJECT_LOAD).toUtf8();
    const qsizetype s = ProjectText::FindFunctionBodyStart(bytes, name);
    // A missing function gives s = -1, for which this returns -1 too, so one test below covers
    // both.
    const qsizetype e = ProjectText::FindFunctionBodyEnd(bytes, s);
    // Each byte of the match must be code, so a text that includes a quoted argument is never
    // found; an empty text gives false.
    return s >= 0 && e >= 0 && ProjectText::FindInFunctionBody(bytes, s, e, text.toUtf8()) >= 0;
}

std::string CProject::GetCorePluginPath()
{
    return m_corePluginPath.toLocal8Bit().toStdString();
}

void CProject::SetCorePluginPath(const std::string &path)
{
    m_corePluginPath = QString::fromLocal8Bit(path.c_str());
}

bool CProject::PromptForFile(const char *title, const char *message, const char *icon, std::string *path)
{
    QString chosen;
    // On cancel or without a host, the caller's string stays untouched. Texts come in as UTF-8,
    // but the path goes out in the local 8-bit encoding.
    if (!m_host || !m_host->PromptForFile(QString::fromUtf8(title), QString::fromUtf8(message), QString::fromUtf8(icon), &chosen))
        return false;
    *path = chosen.toLocal8Bit().toStdString();
    return true;
}

QString CProject::ShowSaveAsDialog()
{
    if (!m_host)
        return QString();
    const QString current = GetFilePath();
    return m_host->AskSaveProjectPath(current.isEmpty() ? QDir::homePath() : current);
}
