// The main window's side of the project: opening files and projects, running event functions, the project's own commands.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class CMainWindow;

// Opens files by kind (a project through the project model, a program into
// the program database), runs OnProjectLoad once a project has opened and
// the other event functions on request, reports project script errors, and
// handles the commands a project's OnProjectLoad needs to set up a session:
// Project.SetDevice, Project.AddSvdFile,
// Project.SetCorePlugin, Project.SetOSPlugin, Project.SetConsoleLogFile, Util.Log, Script.Exec and
// Help.Commands; the main window's handler slots of those actions run them.
// The command handlers of the whole session replace these handlers one by
// one. Thread: GUI. Owner: the main window.
class CProjectSession : public QObject {
    Q_OBJECT
public:
    explicit CProjectSession(CMainWindow &mainWindow);
    ~CProjectSession() override;

    // A file by its kind: a project, a source document, or a program file
    // (also a file without an extension). 0; 1 when the user declined to
    // open the program (its core, a binary's load address); negative when it
    // does not exist or could not be opened (*why, when given, says why where
    // it is known: the words of File.Open's error).
    int OpenFile(const QString &path, QString *why = nullptr);
    // After the questions (stop the session, save the project, unsaved
    // documents) the program is closed and the project model opens the file;
    // a cancelled question changes nothing.
    void OpenProject(const QString &path);
    // Closes the open project and makes a new one whose OnProjectLoad holds
    // the commands; with a path it is saved there (a failure was shown). 2
    // when the user cancelled a question, else 0.
    int CreateProject(const QString &path, const QStringList &commands);
    // Saves the project under the path, which replaces the old one among the
    // recent projects; false after a reported failure.
    bool SaveProject(const QString &path);
    // While connected: asks to stop the session and stops it on Yes. False
    // when the user declined.
    bool ConfirmStopDebugging();
    // The source documents with unsaved changes: asked about and closed; 2
    // when the user cancelled, else 0 (also without such documents).
    int CloseDocumentsWithUnsavedChanges();
    // One document, asked about when it has unsaved changes; 2 when cancelled.
    int CloseDocument(const QString &name);
    // False when the document is not open or could not be written (the user was told why).
    bool SaveDocument(const QString &name);
    // False when any document with unsaved changes could not be written.
    bool SaveAllDocuments();
    // A CPU register description for the device's core when the project names none.
    void LoadDefaultCpuSvdFile();
    // The missing-plugin box when the device's core is known but no core support plugin loaded.
    void CheckCorePluginLoaded();
    // Logs a hint for each known RTOS the program uses while no RTOS plugin is loaded.
    void ShowRtosAwarenessHint();
    // Runs a project event function (or a script function by name); its
    // result, -1 while the program closes. Errors are reported.
    int ExecUserFunction(int id);
    int ExecScriptFunction(const QString &name);
    void ReportProjectScriptError();
    // Set while OnProjectLoad runs.
    bool IsLoadingProject() const { return m_loadingProject; }
    // From here on no event function runs; the project is closed.
    void ShutDown();

    // The command handlers: each reads its arguments from its action and
    // reports a failure as the action's error text.
    void OnActionProjectSetDeviceTriggered();
    void OnActionProjectAddSvdFileTriggered();
    void OnActionProjectSetCorePluginTriggered();
    // Loads the RTOS plugin (relative paths next to the project) and makes its windows.
    void OnActionProjectSetOSPluginTriggered();
    void OnActionProjectSetConsoleLogFileTriggered();
    void OnActionUtilLogTriggered();
    void OnActionScriptExecTriggered();
    void OnActionHelpCommandsTriggered();

protected:
    // Esc stops a running project function (one that pauses keeps the GUI
    // going), unless a dialog has the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void OnProjectFileOpened(const QString &path);
    void OnProjectFileClosed(const QString &path);

private:
    // Logged, set as File.Open's message, the console raised.
    void ReportInvalidProject(const QString &error, const QString &logText);
    // The script engine's error text, and the project file it stands in.
    static QString ScriptErrorWithFile();
    // The path names the open project, its program or description files, or
    // a document of the source window (links resolved).
    bool IsSessionFile(const QString &Path) const;

    CMainWindow &m_main;
    bool m_loadingProject = false;
    bool m_closing = false;
};
