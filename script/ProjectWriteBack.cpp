// The settings write-back: settings lines of dialogs and the command line rewritten inside OnProjectLoad on disk.
#include "script/Project.h"

#include "script/Command.h"
#include "script/GuiActionTable.h"
#include "script/ProjectText.h"
#include "script/VScript.h"

#include "foundation/FileHelpers.h"
#include "foundation/Log.h"

#include <QFileInfo>

namespace {

// Leads the log entry of each failed write; the reason passed to the host goes without it.
const QString kWriteFailed = QStringLiteral("Failed to write project settings: ");

// The names a statement of the command may carry: its own and its alias
// (Project.SetTIFScanChain for Project.SetJTAGConfig), so that a project
// written with the other name loses its old line as well.
QList<QByteArray> NamesOf(const QString &name)
{
    // The name itself comes first, then the table is scanned in both directions, so a command
    // finds its alias and an alias its command. The contains() checks keep a pair that turns up
    // again from being listed twice.
    QList<QByteArray> names{name.toUtf8()};
    for (int id = 0; id < GUI_ACTION_COUNT; ++id) {
        const QString command = GuiAction::GetCommandName(id);
        const QString alias = GuiAction::GetAliasName(id);
        if (command.isEmpty() || alias.isEmpty())
            continue;
        if (command == name && !names.contains(alias.toUtf8()))
            names << alias.toUtf8();
        else if (alias == name && !names.contains(command.toUtf8()))
            names << command.toUtf8();
    }
    return names;
}

// Texts in UTF-16 or UTF-32 do not keep ASCII as single bytes: the byte-wise
// edits would break them.
bool HasWideByteOrderMark(const QByteArray &bytes)
{
    // The UTF-32 big-endian mark needs its explicit length of 4, since as a plain C string it
    // would end at its first zero byte. The little-endian one, FF FE 00 00, is already caught by
    // the first test.
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

} // namespace

QStringList CProject::GetConnectionSettingsCommandNames()
{
    QStringList names;
    for (int id : {ACTION_PROJECT_SET_CORE_PLUGIN, ACTION_PROJECT_SET_DEVICE, ACTION_PROJECT_SET_HOST_IF,
                   ACTION_PROJECT_SET_TARGET_IF, ACTION_PROJECT_SET_TIF_SPEED, ACTION_PROJECT_SET_JTAG_CONFIG,
                   ACTION_TARGET_SET_ENDIANESS})
        names << GuiAction::GetCommandName(id);
    return names;
}

QStringList CProject::GetTraceSettingsCommandNames()
{
    QStringList names;
    for (int id : {ACTION_PROJECT_SET_TRACE_SOURCE, ACTION_PROJECT_SET_TRACE_TIMING, ACTION_PROJECT_SET_TRACE_PORT_WIDTH,
                   ACTION_PROJECT_CONFIG_SWO})
        names << GuiAction::GetCommandName(id);
    return names;
}

// Gives one name per line, in order, with repeats kept: WriteSettings makes one removal per entry,
// so two lines of one command can replace two old statements.
QStringList CProject::GetCommandNames(const QStringList &lines)
{
    QStringList names;
    for (const QString &line : lines)
        names << Command::GetFunctionName(line.trimmed());
    return names;
}

bool CProject::WriteConnectionSettings(const QString &path, const QStringList &lines)
{
    return WriteSettings(path, GetConnectionSettingsCommandNames(), lines, false);
}

bool CProject::WriteTraceSettings(const QString &path, const QStringList &lines)
{
    // The speed statement that serves as anchor here is not among the trace commands, so the
    // removal pass leaves it in place.
    return WriteSettings(path, GetTraceSettingsCommandNames(), lines, true);
}

bool CProject::WriteCommandSettings(const QString &path, const QStringList &lines)
{
    return WriteSettings(path, GetCommandNames(lines), lines, false);
}

bool CProject::Fail(const QString &reason, const QString &logPrefix)
{
    // Without a host the failure is only logged. The result is false in every case, so callers can
    // return this call directly.
    if (m_host)
        m_host->ShowProjectSaveError(reason);
    LogError(logPrefix + reason);
    return false;
}

// Edits a copy of the file in memory: old statements out, new lines in, then one write at the end.
// Every failure before that write leaves the file on disk as it was.
bool CProject::WriteSettings(const QString &path, const QStringList &removeNames, const QStringList &lines, bool traceAnchor)
{
    QString file = path;
    if (!IsExistingFile(file)) {
        const QString chosen = ShowSaveAsDialog();
        if (!chosen.isEmpty() && SetFilePath(chosen))
            file = chosen;
    }
    // Checked again because the dialog may have been cancelled or the chosen path refused, which
    // leaves the missing path in place.
    if (!IsExistingFile(file))
        return Fail(QStringLiteral("project file path not specified"), kWriteFailed);
    // Tested before reading, so an oversized file is never loaded; a file of exactly the limit
    // passes.
    if (QFileInfo(file).size() > VScript::MAX_PROJECT_FILE_SIZE)
        return Fail(QStringLiteral("file too large for a project file"), kWriteFailed);
    QByteArray bytes = ReadFileBytes(file);
    if (bytes.isEmpty() || HasWideByteOrderMark(bytes))
        return Fail(QStringLiteral("file contents could not be read"), kWriteFailed);

    const QByteArray function = VScript::GetUserFunctionName(UF_ON_PROJECT_LOAD).toUtf8();
    // Removal has to come before insertion: it takes the first matching statement, which could
    // otherwise be a line just inserted.
    for (const QString &name : removeNames) {
        if (!name.isEmpty())
            (void)ProjectText::RemoveCommandStatement(&bytes, function, NamesOf(name));   // none there: nothing to remove
    }
    const QByteArray anchor = GuiAction::GetCommandName(ACTION_PROJECT_SET_TIF_SPEED).toUtf8();
    const int rc = ProjectText::InsertLinesInFunctionBody(
        &bytes, function, lines, traceAnchor ? ProjectText::ANCHOR_COMMAND : ProjectText::ANCHOR_SETTINGS_COMMENT, anchor);
    if (rc == ProjectText::INSERT_NO_BODY_START || rc == ProjectText::INSERT_NO_BODY_END) {
        LogWarning(rc == ProjectText::INSERT_NO_BODY_START
                       ? QStringLiteral("Could not determine text position of function body start")
                       : QStringLiteral("Could not determine text position of function body end"));
        return Fail(QStringLiteral("invalid file format"), kWriteFailed);
    }
    // The only code left here is INSERT_BAD_LINE.
    if (rc != ProjectText::INSERT_OK)
        return Fail(QStringLiteral("invalid settings line"), kWriteFailed);
    if (!WriteFileBytes(file, bytes))
        return Fail(QStringLiteral("file could not be written: ") + file, kWriteFailed);
    return true;
}
