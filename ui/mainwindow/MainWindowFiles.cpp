// CMainWindow: the slots of the file commands and the question that saves a modified project.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/FileCommands.h"
#include "ui/mainwindow/ProjectSession.h"

#include "ui/dialogs/MessageBoxes.h"

#include "core/Core.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"
#include "script/Project.h"

// Passes the file commands' slots on to m_fileCommands and settles what happens to a modified
// project before it is left. SaveProjectIfModified gives ANSWER_NO for an unmodified project, and
// ANSWER_YES only once a save has succeeded. A failed save becomes ANSWER_CANCEL, so a caller that
// stops on it does not lose the changes.
int CMainWindow::SaveProjectIfModified()
{
    CProject *project = CProject::GetInstance();
    if (!project->IsModified())
        return ANSWER_NO;
    const int answer = AskSaveProjectChanges();
    if (answer != ANSWER_YES)
        return answer;
    const QString path = project->GetFilePath();
    // A project whose file has since been deleted or moved fails this test too, and goes through
    // Save As like one never saved.
    if (IsExistingFile(path))
        return m_projectSession->SaveProject(path) ? ANSWER_YES : ANSWER_CANCEL;
    // A project never saved asks for its name; cancelling that cancels all.
    GuiAction::SetArgs(ACTION_FILE_SAVE_PROJECT_AS, QString());
    // The call returns no outcome here; it is read from the action's result, where only 1 counts
    // as saved.
    m_fileCommands->OnSaveProjectAs();
    return GuiAction::GetResult(ACTION_FILE_SAVE_PROJECT_AS) == 1 ? ANSWER_YES : ANSWER_CANCEL;
}

void CMainWindow::OnActionFileNewProjectTriggered()
{
    m_fileCommands->OnNewProject();
}

void CMainWindow::OnActionFileOpenTriggered()
{
    m_fileCommands->OnOpen();
}

void CMainWindow::OnActionFileOpenRecentProgramTriggered()
{
    // QObject::sender() is valid only while a slot runs from a signal, so the triggering action is
    // fetched here and handed on.
    m_fileCommands->OnOpenRecentProgram(sender());
}

void CMainWindow::OnActionFileOpenRecentProjectTriggered()
{
    m_fileCommands->OnOpenRecentProject(sender());
}

void CMainWindow::OnActionFileLoadTriggered()
{
    m_fileCommands->OnLoad();
}

void CMainWindow::OnActionFileCloseTriggered()
{
    m_fileCommands->OnClose();
}

void CMainWindow::OnActionFileCloseAllTriggered()
{
    // The three Close All slots share one handler and differ only in the action ID they pass.
    m_fileCommands->OnCloseAll(ACTION_FILE_CLOSE_ALL);
}

void CMainWindow::OnActionFileCloseAllButThisTriggered()
{
    m_fileCommands->OnCloseAll(ACTION_FILE_CLOSE_ALL_BUT_THIS);
}

void CMainWindow::OnActionFileCloseAllUneditedTriggered()
{
    m_fileCommands->OnCloseAll(ACTION_FILE_CLOSE_ALL_UNEDITED);
}

void CMainWindow::OnActionFileSaveTriggered()
{
    m_fileCommands->OnSave();
}

void CMainWindow::OnActionFileSaveProjAsTriggered()
{
    m_fileCommands->OnSaveProjectAs();
}

void CMainWindow::OnActionFileSaveAllTriggered()
{
    m_fileCommands->OnSaveAll();
}
