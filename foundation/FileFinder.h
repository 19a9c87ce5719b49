// File path resolver: turns the paths that projects, program files and debug
// information name into paths that exist on this machine.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Expands path macros, applies the project's file aliases and path
// substitutes, tries root paths and well-known folders, searches the search
// paths and the default folders of each file kind, reports outcomes once on
// the console and counts resolved and unresolved source files. One instance
// per process (GetInstance), kept until exit; tests may make their own.
// Thread: GUI (its timer and signals live there; no locks).
class CFileFinder : public QObject
{
    Q_OBJECT

public:
    // What the resolver asks of the open project, registered by the project
    // (script/) when it exists. Empty hooks mean "no project".
    struct ProjectHooks {
        std::function<QString()> ProjectFilePath;  // CProject::GetFilePath
        std::function<QString()> DataFilePath;     // CProject::GetDataFilePath (program file)
    };
    static void SetProjectHooks(const ProjectHooks &hooks);

    explicit CFileFinder(QObject *parent = nullptr);
    static CFileFinder *GetInstance();

    // --- Configuration (the project script's commands) ---
    void AddRootPath(const QString &rootPath);
    void AddSearchPath(const QString &searchPath);
    void AddFileAlias(const QString &oldPath, const QString &newPath);
    void AddPathSubstitute(const QString &path, const QString &substitute);
    // Empties the whole configuration, the reported paths and the statistics.
    void Reset();
    void ClearResolutionStats();
    void ClearCache() { ClearResolutionStats(); }  // the command handlers' name

    // While off, outcomes of non-source files are not reported (quiet probing
    // of candidate files). On by default.
    void SetReportResults(bool on) { m_reportResults = on; }
    bool GetReportResults() const { return m_reportResults; }

    int GetResolvedSrcCount() const { return int(m_resolvedSrc.size()); }
    int GetUnresolvedSrcCount() const { return int(m_unresolvedSrc.size()); }

    // --- Resolution ---
    // The existing path of a file, or an empty text when it was not found.
    QString ResolveFilePath(const QString &path);
    // A plugin library by path or name: as given, then with this platform's
    // library extension, then with "Kalrix" for "kalrix". A bare name (no
    // folder, no macro) is looked for in the plugin folders only, so that a
    // project cannot load code from its own or the current folder by naming
    // it alone; a path that names its folder is resolved as given.
    QString ResolveLibraryPath(const QString &name);

    static QString ExpandMacros(const QString &path);
    // "$(InstallDir)" etc., case-sensitive; empty for an unknown name.
    static QString GetMacroValue(const QString &macro);

    // The debug information's name of a resolved file: the old path of the
    // first alias whose new path equals `path` (without case); else `path`.
    QString GetAliasOf(const QString &path) const;
    QString GetAliasName(const QString &path) const { return GetAliasOf(path); }

signals:
    void SrcFilePathResolved(QString OrigPath, QString ResolvedPath);
    void SrcFileResStatsChanged();

private slots:
    void OnDelayTimerTimeout();

private:
    enum class FileClass { Source, Svd, Plugin, Data, Doc };
    static FileClass ClassOf(const QString &path);
    QString ResolveByClass(const QString &path);

    QString ApplyFileAliases(const QString &path) const;
    QString ApplyPathSubstitutes(const QString &path) const;
    QString ResolveRelativePath(const QString &path, bool excludeCurrentDir);
    QString TestPath(const QString &base, const QString &relPath) const;
    QString FindInDirs(const QString &fileName, const QStringList &dirs);
    bool RecordResolution(const QString &requested, const QString &resolved);

    QString ResolveSourcePath(const QString &path);
    QString ResolveDataPath(const QString &path);
    QString ResolveDocPath(const QString &path);
    QString ResolveSvdPath(const QString &path);
    QString ResolveConfigPath(const QString &path);
    QString ResolvePluginPath(const QString &path);
    QString ResolveInFolders(const QString &path, const QStringList &before, const QStringList &after);
    QString ResolveLibraryCandidate(const QString &name, bool bareName);

    QTimer m_delayTimer;
    QMap<QString, QString> m_fileAliases;
    QMap<QString, QString> m_pathSubstitutes;
    QMap<QString, bool> m_reportedPaths;
    QStringList m_searchPaths;
    QStringList m_rootPaths;
    bool m_foundThroughProject = false;
    bool m_reportResults = true;
    QSet<QString> m_unresolvedSrc;
    QSet<QString> m_resolvedSrc;
    // Counts at the last statistics signal; kept across resets.
    qsizetype m_lastResolved = 0;
    qsizetype m_lastUnresolved = 0;
};
