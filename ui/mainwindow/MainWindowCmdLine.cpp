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

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The project text without its comments; strings stay as written.
QString WithoutComments(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == QLatin1Char('"')) {
            const qsizetype from = i;
            for (++i; i < text.size() && text[i] != QLatin1Char('"'); ++i)
                if (text[i] == QLatin1Char('\\'))
                    ++i;
            out += text.mid(from, i - from + 1);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < text.size() && text[i] != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

// The plain text argument of the first call of the command in the project, comments left out; empty when none.
QString FirstTextArgument(const QString &text, const QString &command)
{
    const QRegularExpression call(QStringLiteral(R"re(\b%1\s*\(\s*"([^"\\$]+)"\s*\))re")
                                      .arg(QRegularExpression::escape(command)));
    const QRegularExpressionMatch match = call.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The file the project's first File.Open names, found as the command finds
// it (the current folder, then the project's), and the device of its first
// Project.SetDevice; empty when there is none or the file does not exist. A
// guess: the project's own run decides.
QString ProgramOfProject(const QString &projectPath, QString *device)
{
    const QString text = WithoutComments(QString::fromUtf8(ReadFileBytes(projectPath, 1 << 20)));
    *device = FirstTextArgument(text, QStringLiteral("Project.SetDevice"));
    const QString named = FirstTextArgument(text, QStringLiteral("File.Open"));
    if (named.isEmpty())
        return QString();
    if (IsExistingFile(named))
        return named;
    const QString beside = QFileInfo(projectPath).absoluteDir().filePath(named);
    return QFileInfo(named).isRelative() && IsExistingFile(beside) ? beside : QString();
}

} // namespace

QString CMainWindow::ProgramNamedOnCommandLine(QString *device)
{
    return ProgramNamedBy(GetCommandLineArgs(), CmdLineOptions, device);
}

QString CMainWindow::ProgramNamedBy(const QStringList &args, const CMDLINE_OPTIONS &options, QString *device)
{
    device->clear();
    if (!args.isEmpty() && GetFileExtension(args.first()) == QLatin1String("vdebug"))
        return IsExistingFile(args.first()) ? ProgramOfProject(args.first(), device) : QString();
    *device = options.Device;
    return IsElfFile(options.DataFile) ? options.DataFile : QString();
}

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
