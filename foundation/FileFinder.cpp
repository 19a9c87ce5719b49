// File path resolver: macros, aliases, substitutes, root and search paths,
// default folders by file kind, and the outcome reports and statistics.
#include "FileFinder.h"

#include "AppEnvironment.h"
#include "FileHelpers.h"
#include "Log.h"
#include "SrcLoc.h"
#include "UtilHelpers.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Finds the real file for a path that may hold macros, come from another machine or be relative.
// ResolveFilePath expands macros, applies aliases and then substitutes, and normalises the result;
// what does not exist as it stands goes to a resolver chosen by file kind, which tries the base
// folders and then search folders. RecordResolution notes the outcome, as statistics and a signal
// for source files and as a log message for others. The project and data file paths come from
// hooks that must be set before folders depending on them can be found. Changes to the
// configuration drop the statistics collected so far.
CFileFinder::ProjectHooks &Hooks()
{
    static CFileFinder::ProjectHooks hooks;
    return hooks;
}

QString ProjectFilePath()
{
    // An unset hook counts as no project.
    return Hooks().ProjectFilePath ? Hooks().ProjectFilePath() : QString();
}

QString DataFilePath()
{
    return Hooks().DataFilePath ? Hooks().DataFilePath() : QString();
}

// In expansion order.
const char *const kMacros[] = {
    "$(DocDir)", "$(PluginDir)", "$(ProjectDir)", "$(InstallDir)", "$(ExecutableDir)",
    "$(AppDir)", "$(AppBundleDir)", "$(ConfigDir)", "$(LibraryDir)",
};

void Debug(const QString &text)
{
    // Without noquote the paths would be printed in quotation marks with their special characters
    // escaped.
    qDebug().noquote() << text;
}

bool IsAbsoluteOrDrive(const QString &path)
{
    // The drive letter needs its own test, because on non-Windows systems QDir takes "C:/src" for
    // a relative path.
    return !GetDriveLetter(path).isEmpty() || !QDir::isRelativePath(path);
}

} // namespace

void CFileFinder::SetProjectHooks(const ProjectHooks &hooks)
{
    // Replaces the whole set; a hook left empty in the new set is switched off.
    Hooks() = hooks;
}

CFileFinder::CFileFinder(QObject *parent) : QObject(parent)
{
    // Single shot with a restart on every recorded source file: the statistics are compared once,
    // 500 ms after the last of a burst, instead of for each file.
    m_delayTimer.setSingleShot(true);
    m_delayTimer.setInterval(500);
    connect(&m_delayTimer, &QTimer::timeout, this, &CFileFinder::OnDelayTimerTimeout);
    Reset();
}

// Created by the first call, so the object and its timer belong to the thread that makes that
// call.
CFileFinder *CFileFinder::GetInstance()
{
    // Kept until exit on purpose: its timer must not outlive the application
    // object in a static destructor.
    static CFileFinder *instance = new CFileFinder();
    return instance;
}

// --- Configuration ---------------------------------------------------------

void CFileFinder::AddRootPath(const QString &rootPath)
{
    QString path = NormalizePath(ExpandMacros(rootPath));
    if (!IsAbsoluteOrDrive(path)) {
        // A relative root is looked up under the roots added before it, then the project, install,
        // data file and current folders, so the order of the calls matters. If nothing is found it
        // is stored as a relative path.
        const QString resolved = ResolveRelativePath(path, false);
        if (!resolved.isEmpty())
            path = resolved;
    }
    // Finding a root path through the project directory is no resolution.
    m_foundThroughProject = false;
    m_rootPaths.append(path);
    ClearResolutionStats();
}

void CFileFinder::AddSearchPath(const QString &searchPath)
{
    // Unlike a root path, a relative search path is kept relative and resolved at each lookup, so
    // roots added later still count for it.
    m_searchPaths.append(NormalizePath(ExpandMacros(searchPath)));
    ClearResolutionStats();
}

void CFileFinder::AddFileAlias(const QString &oldPath, const QString &newPath)
{
    // The old path is only macro-expanded, since ApplyFileAliases compares it both as written and
    // normalised. The new path is used as the result and is normalised here.
    m_fileAliases.insert(ExpandMacros(oldPath), NormalizePath(ExpandMacros(newPath)));
    ClearResolutionStats();
}

void CFileFinder::AddPathSubstitute(const QString &path, const QString &substitute)
{
    // Both sides are stored with forward slashes, because ApplyPathSubstitutes converts the path
    // in the same way before it searches for them.
    m_pathSubstitutes.insert(ToSlashPath(ExpandMacros(path)), ToSlashPath(ExpandMacros(substitute)));
    ClearResolutionStats();
}

void CFileFinder::Reset()
{
    // Clears everything configured and also the list of reported paths, so messages already given
    // can appear again. The project hooks stay.
    m_searchPaths.clear();
    m_fileAliases.clear();
    m_pathSubstitutes.clear();
    m_rootPaths.clear();
    m_reportedPaths.clear();
    m_foundThroughProject = false;
    m_reportResults = true;
    ClearResolutionStats();
}

void CFileFinder::ClearResolutionStats()
{
    m_resolvedSrc.clear();
    m_unresolvedSrc.clear();
}

// --- Macros and aliases -----------------------------------------------------

QString CFileFinder::GetMacroValue(const QString &macro)
{
    // Names are compared exactly here; the caller ignores case by passing the spelling from the
    // macro table. An unknown macro gives an empty text.
    if (macro == QLatin1String("$(DocDir)"))
        return GetDocDir();
    if (macro == QLatin1String("$(PluginDir)"))
        return GetPluginsDir();
    if (macro == QLatin1String("$(ProjectDir)"))
        return GetCanonicalDirPath(ProjectFilePath());
    // Both names give the install folder; the folder of the executable itself belongs to
    // $(AppBundleDir).
    if (macro == QLatin1String("$(InstallDir)") || macro == QLatin1String("$(ExecutableDir)"))
        return GetInstallDir();
    if (macro == QLatin1String("$(AppDir)"))
        return GetCanonicalDirPath(DataFilePath());
    if (macro == QLatin1String("$(AppBundleDir)"))
        return GetExecutableDir();
    if (macro == QLatin1String("$(ConfigDir)"))
        return GetConfigDir();
    if (macro == QLatin1String("$(LibraryDir)"))
        return GetLibDir();
    return QString();
}

QString CFileFinder::ExpandMacros(const QString &path)
{
    if (!path.contains(QLatin1Char('$')))
        return path;
    QString result = path;
    // A single pass in table order. A macro whose value is empty is simply removed, and unknown
    // $(...) texts stay in place.
    for (const char *macro : kMacros) {
        const QLatin1String name(macro);
        if (result.contains(name, Qt::CaseInsensitive))
            result.replace(name, GetMacroValue(name), Qt::CaseInsensitive);
    }
    if (result != path)
        Debug(QStringLiteral("FileFinder: expanded ") + path + QStringLiteral(" to ") + result);
    return result;
}

QString CFileFinder::ApplyFileAliases(const QString &path) const
{
    // An empty result means that no alias applies; the caller then keeps its path.
    if (m_fileAliases.isEmpty())
        return QString();
    Debug(QStringLiteral("Applying file aliases to ") + path);
    const QString normalized = NormalizePath(path);
    for (auto it = m_fileAliases.cbegin(); it != m_fileAliases.cend(); ++it) {
        // The whole path must match, without regard to case. The first match is returned and is
        // not looked up again, so aliases do not chain.
        if (it.key().compare(path, Qt::CaseInsensitive) == 0
            || NormalizePath(it.key()).compare(normalized, Qt::CaseInsensitive) == 0) {
            Debug(QStringLiteral("mapped ") + path + QStringLiteral(" to ") + it.value());
            return it.value();
        }
    }
    return QString();
}

QString CFileFinder::ApplyPathSubstitutes(const QString &path) const
{
    if (m_pathSubstitutes.isEmpty())
        return QString();
    Debug(QStringLiteral("Applying path substitutes in : ") + path);
    QString q = path;
    // Works on a copy with forward slashes. With "c:/build" mapped to "/work", "C:\build\a.c"
    // becomes "/work/a.c".
    q.replace(QLatin1Char('\\'), QLatin1Char('/'));
    bool applied = false;
    for (auto it = m_pathSubstitutes.cbegin(); it != m_pathSubstitutes.cend(); ++it) {
        // An empty key is contained in every text, and replacing it would insert the substitute
        // between the characters.
        if (it.key().isEmpty() || !q.contains(it.key(), Qt::CaseInsensitive))
            continue;
        // The key may match anywhere in the path, and each substitute works on the result of the
        // ones before it.
        q.replace(it.key(), it.value(), Qt::CaseInsensitive);
        Debug(QStringLiteral("Path substituted: ") + it.key() + QStringLiteral(" -> ") + it.value());
        applied = true;
    }
    // When nothing matched, the path goes back as it came, with its backslashes.
    return applied ? q : path;
}

QString CFileFinder::GetAliasOf(const QString &path) const
{
    // The reverse of ApplyFileAliases: finds the old path that maps to the given one. Without a
    // match the path itself is returned, so the result can be used without a test.
    for (auto it = m_fileAliases.cbegin(); it != m_fileAliases.cend(); ++it) {
        if (it.value().compare(path, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return path;
}

// --- Searching ---------------------------------------------------------------

QString CFileFinder::TestPath(const QString &base, const QString &relPath) const
{
    // An empty base, such as an unknown project folder, would otherwise turn "a.c" into "/a.c" at
    // the file-system root.
    if (base.isEmpty())
        return QString();
    // One slash on either side is enough. If both sides have one, the double slash is removed by
    // cleanPath below.
    const bool joined = base.endsWith(QLatin1Char('/')) || relPath.startsWith(QLatin1Char('/'));
    const QString candidate = joined ? base + relPath : base + QLatin1Char('/') + relPath;
    Debug(QStringLiteral("Testing ") + candidate);
    // Accepts folders as well as files, which relative root and search folders rely on.
    return QFileInfo::exists(candidate) ? QDir::cleanPath(candidate) : QString();
}

QString CFileFinder::ResolveRelativePath(const QString &path, bool excludeCurrentDir)
{
    // Roots come first, in the order they were added, so a configured root wins over the project
    // folder.
    for (const QString &root : std::as_const(m_rootPaths)) {
        const QString hit = TestPath(root, path);
        if (!hit.isEmpty())
            return hit;
    }
    QString hit = TestPath(GetCanonicalDirPath(ProjectFilePath()), path);
    if (!hit.isEmpty()) {
        // Tells RecordResolution to log no message: a file found beside the project is the
        // expected case.
        m_foundThroughProject = true;
        return hit;
    }
    QStringList bases = {GetInstallDir(), GetCanonicalDirPath(DataFilePath())};
    // The file resolvers leave the current folder out; it is tried only when a folder is being
    // resolved.
    if (!excludeCurrentDir)
        bases.append(GetCurrentDir());
    for (const QString &base : std::as_const(bases)) {
        hit = TestPath(base, path);
        if (!hit.isEmpty())
            return hit;
    }
    return QString();
}

QString CFileFinder::FindInDirs(const QString &fileName, const QStringList &dirs)
{
    if (dirs.isEmpty())
        return QString();
    Debug(QStringLiteral("Looking for ") + fileName + QStringLiteral(" in search directories."));
    // The first folder holding the file wins, so the order of the list is the priority.
    for (const QString &d : dirs) {
        QString dir = d;
        if (!IsAbsoluteOrDrive(dir)) {
            dir = ResolveRelativePath(dir, false);
            // An unresolved relative folder must not become the file-system root.
            if (dir.isEmpty())
                continue;
        }
        const QString candidate = NormalizePath(dir + QLatin1Char('/') + fileName);
        if (IsExistingFile(candidate)) {
            Debug(QStringLiteral("Found ") + fileName + QStringLiteral(" in ") + candidate);
            return candidate;
        }
    }
    return QString();
}

// --- Resolvers by file kind ----------------------------------------------------

CFileFinder::FileClass CFileFinder::ClassOf(const QString &path)
{
    // By the file name's extension, so a dotted folder name does not count.
    const QString name = GetFileName(path);
    // The tests run from specific to general, and the first hit decides.
    if (HasFileExtension(name, QLatin1String(FILE_PATTERNS_SOURCE)))
        return FileClass::Source;
    if (HasFileExtension(name, QLatin1String(FILE_PATTERNS_SVD)))
        return FileClass::Svd;
    const QString ext = GetFileExtension(name).toLower();
    // A name without an extension is treated as a library, so that plugins can be named without
    // one.
    if (ext.isEmpty() || QLatin1String(FILE_PATTERNS_LIBRARY).contains(ext))
        return FileClass::Plugin;
    // Project files are looked for in the same places as data files.
    if (HasFileExtension(name, QLatin1String(FILE_PATTERNS_DATA)) || HasFileExtension(name, QLatin1String(FILE_PATTERNS_PROJECT)))
        return FileClass::Data;
    if (HasFileExtension(name, QLatin1String(FILE_PATTERNS_DOC)))
        return FileClass::Doc;
    // Unknown extensions are treated as source files, whose lookup also asks the source file
    // database.
    return FileClass::Source;
}

QString CFileFinder::ResolveByClass(const QString &path)
{
    switch (ClassOf(path)) {
    case FileClass::Source: return ResolveSourcePath(path);
    case FileClass::Svd: return ResolveSvdPath(path);
    case FileClass::Plugin: return ResolvePluginPath(path);
    case FileClass::Data: return ResolveDataPath(path);
    case FileClass::Doc: return ResolveDocPath(path);
    }
    return QString();
}

QString CFileFinder::ResolveSourcePath(const QString &path)
{
    Debug(QStringLiteral("Resolving source file path: ") + path);
    QString result = path;
    if (IsRelativePath(path)) {
        // The current folder is left out, so the result does not depend on where the program was
        // started.
        result = ResolveRelativePath(path, true);
        if (result.isEmpty()) {
            const SrcLocServices &db = GetSrcLocServices();
            // Both services must be set, as the path is turned into a file index and the index
            // back into the database's path for it.
            if (db.FileIndexOf && db.FilePathOf)
                result = db.FilePathOf(db.FileIndexOf(path));
            if (result.isEmpty())
                result = path;
        }
    }
    if (!IsExistingFile(result))
        result = FindInDirs(GetFileName(path), m_searchPaths);
    return result;
}

QString CFileFinder::ResolveInFolders(const QString &path, const QStringList &before, const QStringList &after)
{
    // Common part of the non-source resolvers: the path itself under the base folders, then its
    // bare file name in `before`, the configured search paths and `after`. The two lists thus
    // decide whether a kind's own folders win over the user's.
    QString result;
    if (IsRelativePath(path))
        result = ResolveRelativePath(path, true);
    if (result.isEmpty())
        result = path;
    if (IsExistingFile(result))
        return result;
    return FindInDirs(GetFileName(path), before + m_searchPaths + after);
}

QString CFileFinder::ResolveDataPath(const QString &path)
{
    // Data files have no folders of their own, so only the configured search paths are searched.
    return ResolveInFolders(path, {}, {});
}

QString CFileFinder::ResolveDocPath(const QString &path)
{
    // The documentation folders come last, so a document in a search path is preferred to the
    // installed one.
    return ResolveInFolders(path, {}, {ExpandMacros(QStringLiteral("$(DocDir)")), GetInstallDir() + QStringLiteral("/Doc")});
}

QString CFileFinder::ResolveSvdPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Only a dot of the file name starts the extension.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // For "dev/chip.xml" the dot is at 8 and the slash at 3, so the base is "dev/chip". For
    // "a.b/chip" the dot at 1 lies before the slash at 3 and the path is kept whole.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString base = dot > slash ? path.left(dot) : path;
    // The given extension is replaced, so a request for an .xml file also tries .svd first.
    const QString found = ResolveConfigPath(base + QStringLiteral(".svd"));
    return found.isEmpty() ? ResolveConfigPath(base + QStringLiteral(".xml")) : found;
}

QString CFileFinder::ResolveConfigPath(const QString &path)
{
    const QString config = GetConfigDir();
    // The subfolder names are appended without a separator, so this relies on GetConfigDir ending
    // with a slash. These folders are searched before the user's search paths.
    return ResolveInFolders(path, {config, config + QStringLiteral("CPU"), config + QStringLiteral("Peripherals")}, {});
}

QString CFileFinder::ResolvePluginPath(const QString &path)
{
    const QString plugins = GetPluginsDir();
    // As for the configuration folders, the plugin folder must end with a slash for the two
    // subfolders to be right.
    return ResolveInFolders(path, {plugins, plugins + QStringLiteral("OS"), plugins + QStringLiteral("Core")}, {});
}

// --- Main resolution ---------------------------------------------------------

QString CFileFinder::ResolveFilePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    Debug(QStringLiteral("Starting to resolve: ") + path);
    QString p = path;
    // The order matters: aliases and substitutes were stored with their macros expanded, so the
    // path must be expanded before it is compared with them. Substitutes then also apply to the
    // target of an alias.
    const QString expanded = ExpandMacros(p);
    if (!expanded.isEmpty())
        p = expanded;
    const QString aliased = ApplyFileAliases(p);
    if (!aliased.isEmpty())
        p = aliased;
    const QString substituted = ApplyPathSubstitutes(p);
    if (!substituted.isEmpty())
        p = substituted;
    const QString n = NormalizePath(p);

    QString result;
    if (IsAbsoluteOrDrive(n)) {
        // Both the normalised path and the path before normalising must be missing before the
        // folders of the build machine are given up.
        if (!GetDriveLetter(n).isEmpty() && !IsExistingFile(n) && !IsExistingFile(p)) {
            // A Windows path of the build machine never exists here: look for
            // its file name where its kind is looked for (search paths, ...).
            result = ResolveByClass(n);
            RecordResolution(path, result);
        } else if (RecordResolution(path, n)) {
            result = n;
        } else if (IsExistingFile(p)) {
            result = p;
        }
    } else {
        // An existing path is used as it is; the folders are searched only for the rest.
        result = IsExistingFile(n) ? n : ResolveByClass(n);
        RecordResolution(path, result);
    }
    // Cleared only after RecordResolution has read it. Left set, it would suppress the message for
    // the next file, found elsewhere.
    m_foundThroughProject = false;
    return result;
}

bool CFileFinder::RecordResolution(const QString &requested, const QString &resolved)
{
    // An empty `resolved` stands for a failed search. The answer is returned to the caller
    // whatever is logged.
    const bool found = IsExistingFile(resolved);
    if (IsSourceFile(requested)) {
        if (found) {
            // Resolved files are kept by their final path and unresolved ones by the requested
            // path, so two requests leading to the same file count once.
            m_resolvedSrc.insert(resolved);
            emit SrcFilePathResolved(requested, resolved);
        } else {
            m_unresolvedSrc.insert(requested);
        }
        // Starting a running timer restarts it, which moves the comparison to the end of a burst.
        m_delayTimer.start();
        return found;
    }
    const MSG_INFO_FLAGS flags = MSG_INFO | MSG_OUT_CONSOLE | MSG_SRC_APP;
    if (found) {
        // Nothing to tell when the path was right already or the file lay in the project folder.
        if (resolved == requested || m_foundThroughProject)
            return found;
        // Each requested path is logged once until Reset. The list is shared with the branch for
        // missing files, so a path reported as missing is not announced again when it is found
        // later.
        if (!m_reportedPaths.contains(requested) && m_reportResults) {
            LogMsg(UTIL_Format("File path resolved: \"%s\" was found at \"%s\"", requested.toUtf8().constData(),
                               resolved.toUtf8().constData()),
                   flags);
        }
        m_reportedPaths.insert(requested, true);
    } else if (!m_reportedPaths.contains(requested) && m_reportResults) {
        LogMsg(UTIL_Format("File not found: %s", requested.toUtf8().constData()), flags);
        m_reportedPaths.insert(requested, true);
    }
    return found;
}

// --- Libraries -----------------------------------------------------------------

QString CFileFinder::ResolveLibraryCandidate(const QString &name, bool bareName)
{
    // A name with a folder or macro takes the full resolution. A bare name is looked for only in
    // the plugin folders, without aliases, substitutes or search paths.
    if (!bareName)
        return ResolveFilePath(name);
    const QString plugins = GetPluginsDir();
    const QString found = FindInDirs(name, {plugins, plugins + QStringLiteral("OS"), plugins + QStringLiteral("Core")});
    // Also called with an empty result, so that a missing library is reported.
    RecordResolution(name, found);
    return found;
}

QString CFileFinder::ResolveLibraryPath(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // Bare means no slash of either kind and no macro.
    const bool bareName = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                          && !name.contains(QLatin1Char('$'));
    QString r = ResolveLibraryCandidate(name, bareName);
    if (!r.isEmpty())
        return r;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Second attempt with the platform's library extension. Where that is "so", both "core.dll"
    // and "core" become "core.so". A dot at position 0 is part of the name and is not cut.
    const QString withExt = (dot > 0 ? name.left(dot) : name) + QLatin1Char('.') + GetLibraryExtension();
    r = ResolveLibraryCandidate(withExt, bareName);
    // Tries the capitalised spelling, for file systems that distinguish case. The recursion ends
    // there, because the test is case-sensitive and the new name no longer contains the lower-case
    // form.
    if (r.isEmpty() && name.contains(QLatin1String("kalrix")))
        return ResolveLibraryPath(QString(name).replace(QLatin1String("kalrix"), QLatin1String("Kalrix")));
    return r;
}

void CFileFinder::OnDelayTimerTimeout()
{
    // Only the two counts are compared with those of the previous timeout, so a burst that leaves
    // both unchanged sends no signal.
    if (m_unresolvedSrc.size() != m_lastUnresolved || m_resolvedSrc.size() != m_lastResolved)
        emit SrcFileResStatsChanged();
    m_lastUnresolved = m_unresolvedSrc.size();
    m_lastResolved = m_resolvedSrc.size();
}
