// The handlers of the file commands (File.*): new project, open, recent files, load, close, save, save all, project save-as.
#pragma once

#include <QObject>
#include <QString>

class CMainWindow;
class CSourceWindow;

// Decides what to ask, checks the file and reports; the opening and saving
// themselves are the main window's (program files), the project session's
// (projects) and the source window's (documents). A cancelled question or
// file dialog withdraws the command's arguments, so that the console
// neither echoes it nor prints a message. The main window's handler slots
// run them. Thread: GUI. Owner: the main window (its parent).
class CFileCommands : public QObject {
    Q_OBJECT
public:
    explicit CFileCommands(CMainWindow &mainWindow);

    // The file dialogs of Open and Load: the chosen path, empty when
    // cancelled. Tests replace it (null restores the standard dialog).
    typedef QString (*FILE_DIALOG)(QWidget *parent, const QString &caption, const QString &dir,
                                   const QString &filter);
    static void SetFileDialog(FILE_DIALOG dialog);

    void OnNewProject();
    void OnOpen();
    // By index (File.OpenRecent), else the recent-program menu entry that sent it.
    void OnOpenRecentProgram(QObject *pSender);
    void OnOpenRecentProject(QObject *pSender);
    void OnLoad();
    void OnClose();
    // File.CloseAll, File.CloseAllButThis and the close of all unedited documents.
    void OnCloseAll(int actionId);
    void OnSave();
    void OnSaveProjectAs();
    void OnSaveAll();

private:
    // The path when it names an existing regular file, else what the path
    // resolver finds; empty when neither.
    static QString ResolveExistingFile(const QString &path);
    CSourceWindow *SourceWindow() const;

    CMainWindow &m_main;
};
