// The project: the one project file of the process, what is known about it while it is open, and its settings write-back.
#pragma once

#include "core/CoreProject.h"
#include "foundation/Types.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

class CDevice;
class QTimer;

// What the project needs of the user interface and the register window; the
// main window implements it and the engine installs it. Without a host the
// user is never asked and nothing is shown. Thread: GUI.
class IProjectHost {
public:
    virtual ~IProjectHost() = default;
    // The "Save Project as..." file dialog starting at startPath; empty when cancelled.
    virtual QString AskSaveProjectPath(const QString &startPath) = 0;
    // The box "Project settings could not be saved: <reason>".
    virtual void ShowProjectSaveError(const QString &reason) = 0;
    // The register window reloads the project's register description files.
    virtual void ReinitRegisterWindow() {}
    // Whether the register window holds a CPU register description, and the
    // default description file of the connected core (empty when none).
    virtual bool HasCpuSvdFile() { return true; }
    virtual QString GetDefaultCpuSvdFile() { return QString(); }
    // Asks for a file (the core support plugin the project names cannot be
    // found); false when cancelled.
    virtual bool PromptForFile(const QString &title, const QString &message, const QString &icon, QString *path)
    {
        (void)title, (void)message, (void)icon, (void)path;
        return false;
    }
};

// The process-wide project. Its text, path and interpreter belong to the
// script engine (VScript); the project holds the program file, the register
// description files, the core plugin path and the loaded and modified flags.
// Projects open in two stages: Open marks the script as closing and arms a
// 10 ms timer, whose run opens the file once no script function executes.
// Saves go through a temporary file and report failure; a failed save keeps
// the modified flag. The core support plugin loader reads and sets the
// project's plugin file through it. Thread: GUI. Owner: itself (GetInstance), lives until exit.
class CProject : public QObject, public ICoreProject {
    Q_OBJECT
public:
    static CProject *GetInstance();

    // Set-up by the engine: the dialogs' host and the device whose
    // configuration GetSettingsCommands describes (null: none).
    void SetHost(IProjectHost *host);
    void SetDevice(CDevice *device);

    // Lifecycle -------------------------------------------------------------

    // First stage of an open: the script is told to close, AboutToOpen is
    // emitted and the open timer armed; a later Open replaces the path.
    void Open(const QString &path);
    // The open itself (the timer's): a missing file leaves the project as it
    // is but clears the loaded flag.
    void OpenFile(const QString &path);
    void Close();
    // A new project whose OnProjectLoad holds the command lines, loaded and
    // run; the project file path is whatever the caller set beforehand.
    void Create(const QStringList &commands);
    // Saves the project under the path and makes it the project's path.
    // False when it could not be written: the reason was shown, the old file
    // and the modified flag are unchanged.
    bool SetFilePath(const QString &path);
    bool IsLoaded() const { return m_loaded; }
    bool IsModified() const { return m_modified; }
    // Whether an Open waits for its timer (or for a running script function).
    bool IsOpenPending() const { return !m_pendingOpenPath.isEmpty(); }

    // What is known -----------------------------------------------------------

    // The current connection settings as command lines.
    QStringList GetSettingsCommands();
    QString GetFilePath() const;
    // <project path without its extension>.vdebug.user, next to the project;
    // empty for an empty path.
    static QString GetUserFilePath(const QString &projectPath);
    // <project path without its extension>.vexlo when that file exists; else empty.
    QString GetVexloSettingsFilePath() const;
    // The canonical directory of the project file; empty without one.
    QString GetProjectDir();
    // A key stable across runs for per-project view states of table windows.
    U32 GetStateKey() const;
    QString GetDataFilePath() const { return m_dataFilePath; }
    void SetDataFilePath(const QString &path);
    QDateTime GetDataFileTime() const { return m_dataFileTime; }
    QString GetCorePluginFilePath() const { return m_corePluginPath; }
    void SetCorePluginFilePath(const QString &path) { m_corePluginPath = path; }
    // What the core support plugin loader asks of the project.
    std::string GetCorePluginPath() override;
    void SetCorePluginPath(const std::string &path) override;
    bool PromptForFile(const char *title, const char *message, const char *icon, std::string *path) override;
    QStringList GetSvdFiles() const { return m_svdFiles; }
    void AddSvdFile(const QString &path);
    void ClearSvdFiles();
    QStringList GetErrors();
    // Whether the text stands in code inside OnProjectLoad of the file on disk.
    bool ContainsCommand(const QString &text);
    QString ShowSaveAsDialog();

    // Settings write-back ------------------------------------------------------

    // Each rewrites the settings lines of OnProjectLoad in the project file on
    // disk: older statements of the same commands are removed, the new lines
    // inserted. True when the file was written; false after the reason was
    // shown and logged, the file then unchanged.
    bool WriteConnectionSettings(const QString &path, const QStringList &lines);
    bool WriteTraceSettings(const QString &path, const QStringList &lines);
    bool WriteCommandSettings(const QString &path, const QStringList &lines);

    static QStringList GetConnectionSettingsCommandNames();
    static QStringList GetTraceSettingsCommandNames();
    static QStringList GetCommandNames(const QStringList &lines);

signals:
    void ModifiedChanged(bool Modified);
    void AboutToOpen(QString FilePath);
    void Opened(QString FilePath);
    void Closed(QString FilePath);

public slots:
    void OnOpenTimeout();

private:
    CProject();
    void SetModified(bool modified);
    bool WriteSettings(const QString &path, const QStringList &removeNames, const QStringList &lines, bool traceAnchor);
    // Shows the reason to the user, logs it behind logPrefix; false.
    bool Fail(const QString &reason, const QString &logPrefix);

    QTimer *m_openTimer = nullptr;
    bool m_loaded = false;
    bool m_modified = false;
    QString m_pendingOpenPath;
    QStringList m_svdFiles;
    QString m_dataFilePath;
    QString m_corePluginPath;
    QDateTime m_dataFileTime;
    IProjectHost *m_host = nullptr;
    CDevice *m_device = nullptr;
};
