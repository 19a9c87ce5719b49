// The handlers of the file commands (File.*): new project, open, recent files, load, close, save, save all, project save-as.
#include "ui/mainwindow/FileCommands.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ProjectSession.h"

#include "ui/code/SourceWindow.h"
#include "ui/dialogs/MessageBoxes.h"

#include "foundation/FileFinder.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "script/Project.h"
#include "script/VScript.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Runs the file commands: each handler takes its arguments from GuiAction, asks for what is
// missing, checks it and then calls the main window, the project session or the source window. The
// outcome goes back to GuiAction under the same id, as an error, as the final arguments or as
// withdrawn arguments after a cancel. Recent-file entries are passed on to the open command, so
// they get the same checks. Save All falls back on Save Project As when the project has no file
// yet.
const QString kFileNotFound = QStringLiteral("file not found");
const QString kFileNotOpen = QStringLiteral("file is not open");
const QString kInvalidProjectName = QStringLiteral("invalid project filename");

// Results of File.SaveProjectAs; a script reads them.
enum SAVE_AS_RESULT { SAVE_AS_SAVED = 1, SAVE_AS_REFUSED = 2 };

QString StandardFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // A project function that names no file: nobody can choose one.
    if (NoUserToAsk()) {
        // The empty path returned here looks like a cancelled dialog, so the callers withdraw
        // their command without a case of their own.
        LogUnattendedQuestion(caption, QStringLiteral("no file name given"), QStringLiteral("Cancel"));
        return QString();
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

// One pointer for the whole program, used by both Open and Load. It is never null, so the handlers
// call it without a test.
CFileCommands::FILE_DIALOG g_fileDialog = &StandardFileDialog;

} // namespace

CFileCommands::CFileCommands(CMainWindow &mainWindow)
    : QObject(&mainWindow)
    , m_main(mainWindow)
{
}

void CFileCommands::SetFileDialog(FILE_DIALOG dialog)
{
    g_fileDialog = dialog ? dialog : &StandardFileDialog;
}

// A path that exists as given wins over the resolver, which is asked only for a path that is not
// empty.
QString CFileCommands::ResolveExistingFile(const QString &path)
{
    if (IsExistingFile(path))
        return path;
    const QString resolved = path.isEmpty() ? QString() : CFileFinder::GetInstance()->ResolveFilePath(path);
    // The resolver may name a folder of that name: only a file can be opened.
    return IsExistingFile(resolved) ? resolved : QString();
}

// May be null; the handlers that use it test for that and then leave the documents alone.
CSourceWindow *CFileCommands::SourceWindow() const
{
    return m_main.GetSourceWindow();
}

void CFileCommands::OnNewProject()
{
    const int id = ACTION_FILE_NEW_PROJECT;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    CProjectSession *session = m_main.ProjectSession();
    // The questions run in this order and stop at the first refusal. The project is closed only
    // after all of them have passed.
    if (!session->ConfirmStopDebugging() || m_main.SaveProjectIfModified() == ANSWER_CANCEL
        || session->CloseDocumentsWithUnsavedChanges() == ANSWER_CANCEL) {
        GuiAction::ClearArgs(id);
        return;
    }
    CProject::GetInstance()->Close();
    // The closed project's text must not stay loaded: a later Save As would
    // write it as the new project's.
    (void)VScript::LoadText(VScript::CreateProjectText(QStringList()));
    (void)m_main.OpenDataFile(QString());
    // Title and actions come last, so that they show the state after the project and program are
    // gone.
    m_main.UpdateWindowTitle();
    m_main.UpdateActions();
}

void CFileCommands::OnOpen()
{
    const int id = ACTION_FILE_OPEN;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    QString path = GuiAction::GetArg(id);
    if (path.isEmpty()) {
        // Only an opening through the dialog is marked here; a path given as an argument is not.
        m_main.MarkOpeningUserInitiated();
        path = g_fileDialog(&m_main, tr("Open File"), m_main.GetDefaultDirOpen(), GetOpenFileFilter());
        if (path.isEmpty()) {
            GuiAction::ClearArgs(id);
            return;
        }
        // Open and Load share this folder, so the next dialog of either starts where this file
        // was.
        m_main.SetDefaultDirOpen(QFileInfo(path).absolutePath());
        GuiAction::SetArgs(id, path);
    }
    const QString resolved = ResolveExistingFile(path);
    if (resolved.isEmpty()) {
        // The message names the path as it was given, since the resolved one is empty here.
        GuiAction::SetError(id, kFileNotFound, path);
        return;
    }
    QString why;
    // The result is 1 when the user declined and negative on failure; other values count as
    // opened.
    const int rc = m_main.ProjectSession()->OpenFile(resolved, &why);
    if (rc == 1) {
        // The user said No: nothing was opened, and the console shows no command.
        GuiAction::ClearArgs(id);
        return;
    }
    // An error already set while opening is kept, as it may say more than the general text.
    if (rc < 0 && GuiAction::GetError(id).isEmpty())
        GuiAction::SetError(id, why.isEmpty() ? QStringLiteral("could not open file") : why, path);
    if (GuiAction::GetError(id).isEmpty())
        GuiAction::SetArgs(id, resolved);
}

void CFileCommands::OnOpenRecentProgram(QObject *pSender)
{
    const int id = ACTION_FILE_OPEN_RECENT;
    // A menu entry carries its path; the command (or its own action) an index.
    const auto *entry = qobject_cast<const QAction *>(pSender);
    // The command's own action is excluded, because its argument is an index and not a path in the
    // action's data.
    if (entry && entry != GuiAction::GetAction(id) && entry->data().isValid()) {
        // Needed here because OnOpen gets a path from the entry and so does not set the mark
        // itself.
        m_main.MarkOpeningUserInitiated();
        (void)GuiAction::Perform(ACTION_FILE_OPEN, entry->data().toString());
        return;
    }
    bool ok = false;
    // The index counts from zero: "2" opens the third program. Empty text, "abc" or "-1" do not
    // convert and lead to the file dialog below.
    const uint index = GuiAction::GetArg(id).trimmed().toUInt(&ok, 10);
    if (ok) {
        // An index past the list does nothing, silently, as an empty menu would.
        const QStringList programs = m_main.GetRecentPrograms();
        if (index < uint(programs.size()))
            (void)GuiAction::Perform(ACTION_FILE_OPEN, programs.at(int(index)));
        return;
    }
    (void)GuiAction::Perform(ACTION_FILE_OPEN, QString());   // its file dialog
}

void CFileCommands::OnOpenRecentProject(QObject *pSender)
{
    // A sender that is not an action does nothing. An entry without data gives an empty path, for
    // which OnOpen shows its dialog.
    if (const auto *entry = qobject_cast<const QAction *>(pSender))
        (void)GuiAction::Perform(ACTION_FILE_OPEN, entry->data().toString());
}

void CFileCommands::OnLoad()
{
    const int id = ACTION_FILE_LOAD;
    QString path = GuiAction::GetArgAt(id, 0);
    // Read before the dialog, so that storing the chosen path as the argument cannot lose the
    // address.
    const QString addressText = GuiAction::GetArgAt(id, 1).trimmed();
    if (path.isEmpty()) {
        path = g_fileDialog(&m_main, tr("Load File"), m_main.GetDefaultDirOpen(), GetLoadFileFilter());
        if (path.isEmpty()) {
            GuiAction::ClearArgs(id);
            return;
        }
        m_main.SetDefaultDirOpen(QFileInfo(path).absolutePath());
        GuiAction::SetArgs(id, path);
    }
    const QString resolved = ResolveExistingFile(path);
    if (resolved.isEmpty()) {
        GuiAction::SetError(id, kFileNotFound, path);
        return;
    }
    bool ok = false;
    const qulonglong value = addressText.toULongLong(&ok, 0);   // 0x hexadecimal, leading 0 octal, else decimal
    // Target addresses are 32 bits: a larger number would wrap to another place.
    ok = ok && value <= 0xFFFFFFFFull;
    // A raw binary holds no load address, so it needs a valid one. For other files a missing or
    // bad address is no error: 0x100000000 is one past the limit, is refused for a .bin file and
    // becomes -1 for the rest.
    if (GetFileExtension(resolved).toLower() == QLatin1String("bin") && !ok) {
        GuiAction::SetError(id, QStringLiteral("Invalid Address Parameter"), addressText);
        return;
    }
    // The request is made before the file is opened, so that it is in place when the opening looks
    // for it; -1 stands for no address.
    m_main.RequestDownloadOnOpening(ok ? I64(value) : -1);
    QString why;
    if (m_main.OpenDataFile(resolved, &why) < 0 && GuiAction::GetError(id).isEmpty())
        GuiAction::SetError(id, why.isEmpty() ? QStringLiteral("could not open file") : why, path);
    if (GuiAction::GetError(id).isEmpty())
        GuiAction::SetArgs(id, resolved);
}

void CFileCommands::OnClose()
{
    const int id = ACTION_FILE_CLOSE;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    CSourceWindow *source = SourceWindow();
    if (!source)
        return;
    // Without an argument the active document is meant.
    QString name = GuiAction::GetArg(id);
    if (name.isEmpty())
        name = source->GetActiveFile().FilePath;
    if (name.isEmpty()) {
        GuiAction::ClearArgs(id);   // no document: nothing to say
        return;
    }
    if (!source->IsOpen(name)) {
        GuiAction::SetError(id, kFileNotOpen, name);
        return;
    }
    // Cancel keeps the document and withdraws the command. Otherwise the name is stored, quoted
    // where needed, so that it still reads as one argument.
    if (m_main.ProjectSession()->CloseDocument(name) == ANSWER_CANCEL)
        GuiAction::ClearArgs(id);
    else
        GuiAction::SetArgs(id, Util::QuoteIfNeeded(name));
}

void CFileCommands::OnCloseAll(int actionId)
{
    if (!GuiAction::CheckParamCount(actionId, -1))
        return;
    CSourceWindow *source = SourceWindow();
    if (!source)
        return;
    if (actionId == ACTION_FILE_CLOSE_ALL_UNEDITED) {
        source->CloseAllUneditedDocuments();   // asks nothing: what has changes stays
        return;
    }
    // Asked before either closing call below, so a Cancel keeps both from running.
    if (m_main.ProjectSession()->CloseDocumentsWithUnsavedChanges() == ANSWER_CANCEL) {
        GuiAction::ClearArgs(actionId);
        return;
    }
    if (actionId == ACTION_FILE_CLOSE_ALL_BUT_THIS)
        source->CloseAllButThis();
    else
        source->CloseAll();
}

void CFileCommands::OnSave()
{
    const int id = ACTION_FILE_SAVE;
    CSourceWindow *source = SourceWindow();
    if (!source)
        return;
    QString name = GuiAction::GetArg(id);
    if (name.isEmpty())
        name = source->GetActiveFile().FilePath;
    // -1 means that no tab shows the file; only an open document can be saved.
    if (source->GetTabNumber(name) == -1) {
        GuiAction::SetError(id, kFileNotOpen, name);
        return;
    }
    if (!m_main.ProjectSession()->SaveDocument(name)) {
        GuiAction::SetError(id, QStringLiteral("could not save file"), name);
        return;
    }
    GuiAction::SetArgs(id, Util::QuoteIfNeeded(name));
}

// Past the parameter check, every way out sets a result, so a script can tell a saved project from
// a refused or cancelled one.
void CFileCommands::OnSaveProjectAs()
{
    const int id = ACTION_FILE_SAVE_PROJECT_AS;
    if (!GuiAction::CheckParamCount(id, 0))
        return;
    QString name = GuiAction::GetArg(id);
    if (name.isEmpty()) {
        name = CProject::GetInstance()->ShowSaveAsDialog();
        if (name.isEmpty()) {
            GuiAction::SetResult(id, SAVE_AS_REFUSED);
            GuiAction::ClearArgs(id);
            return;
        }
    }
    // "demo" becomes "demo.vdebug", while "demo.txt" keeps its extension and is refused by the
    // next check.
    if (GetFileExtension(name).isEmpty())
        name += QStringLiteral(".vdebug");
    if (!HasFileExtension(name, QStringLiteral("*.vdebug"))) {
        GuiAction::SetError(id, kInvalidProjectName, name);
        GuiAction::SetResult(id, SAVE_AS_REFUSED);
        return;
    }
    // The location must take a file: checked without leaving one behind,
    // and only a regular file (or none) is replaced.
    QString why;
    if (!IsFileWritable(name, &why)) {
        // The reason is built into the text, after the name and in brackets, because the check
        // supplies its own explanation.
        GuiAction::SetError(id, QStringLiteral("%1 %2 (%3)").arg(kInvalidProjectName, name, why));
        GuiAction::SetResult(id, SAVE_AS_REFUSED);
        return;
    }
    // The folder is remembered before saving, so it stays the default even if the save fails.
    m_main.SetDefaultDirSave(QFileInfo(name).absolutePath());
    GuiAction::SetArgs(id, name);
    if (!m_main.ProjectSession()->SaveProject(name)) {
        // The project model showed why; a script must not read success.
        GuiAction::SetError(id, QStringLiteral("could not save the project"), name);
        GuiAction::SetResult(id, SAVE_AS_REFUSED);
        return;
    }
    GuiAction::SetResult(id, SAVE_AS_SAVED);
}

void CFileCommands::OnSaveAll()
{
    const int id = ACTION_FILE_SAVE_ALL;
    if (!GuiAction::CheckParamCount(id, -1))
        return;
    // A project without an existing file goes through Save Project As, whose errors and result are
    // filed under that command's id and not under this one. Cancelling there does not stop the
    // documents from being saved below.
    const QString project = CProject::GetInstance()->GetFilePath();
    if (IsExistingFile(project))
        (void)m_main.ProjectSession()->SaveProject(project);
    else
        OnSaveProjectAs();
    if (SourceWindow() && !m_main.ProjectSession()->SaveAllDocuments())
        GuiAction::SetError(id, QStringLiteral("could not save file"));
}
