// File path resolver: macros, aliases, substitutes, root and search paths,
// default folders by kind, Windows paths, reports and statistics.
#include "foundation/FileFinder.h"

#include "foundation/AppEnvironment.h"
#include "foundation/Log.h"
#include "foundation/SrcLoc.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Normal and error lines go into one list in the order they arrive, so the tests can check the
// text and number of reports but not which of the two calls made them.
class RecordingConsole : public ILogConsole
{
public:
    void Print(const QString &text, quint32, int) override { lines.append(text); }
    void PrintError(const QString &text) override { lines.append(text); }
    QStringList lines;
};

// A temporary install folder and project folder, the resolver under test,
// and a console that records the outcome reports.
class FileFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path();
        // Default folders such as Config/CPU, Doc and Plugins are then looked up below the
        // temporary folder, where only files made by the test exist.
        SetInstallDirForTest(m_root + QStringLiteral("/install"));
        SetLogConsole(&m_console);
        // The first hook reads m_projectFile at the time of the call, so a test can open a
        // "project" halfway through by assigning the member.
        CFileFinder::SetProjectHooks({[this] { return m_projectFile; }, [] { return QString(); }});
    }
    // The console, the hooks and the install folder are global and outlive the fixture. They are
    // cleared here, while the members still exist, because the console pointer and the captured
    // this would otherwise dangle.
    void TearDown() override
    {
        SetLogConsole(nullptr);
        CFileFinder::SetProjectHooks({});
        SetInstallDirForTest(QString());
    }
    // Creates an empty file together with its parent folders. The canonical path is asked for only
    // after the open, since Qt returns an empty string for a file that does not exist; it also
    // resolves links in the temporary path, so it can be compared with what the resolver returns.
    QString Make(const QString &rel)
    {
        const QString path = m_root + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QFileInfo(path).canonicalFilePath();
    }
    // Despite the parameter's name, filter() keeps lines that contain the text anywhere, which the
    // search for "quiet.bin" relies on.
    QStringList Reports(const QString &prefix) const { return m_console.lines.filter(prefix); }

    QTemporaryDir m_tmp;
    QString m_root;
    // Empty means that no project is open.
    QString m_projectFile;
    RecordingConsole m_console;
    // Declared last and so destroyed first, while the console and the temporary folder are still
    // there.
    CFileFinder m_finder;
};

TEST_F(FileFinderTest, MacroExpansion)
{
    const QString install = GetInstallDir();
    EXPECT_EQ(install + QStringLiteral("/Config/x.svd"), CFileFinder::ExpandMacros(QStringLiteral("$(InstallDir)/Config/x.svd")));
    EXPECT_EQ(install + QStringLiteral("/Config/x.svd"), CFileFinder::ExpandMacros(QStringLiteral("$(installdir)/Config/x.svd")));
    // An unknown macro stays in the text as written instead of becoming empty.
    EXPECT_EQ(QStringLiteral("$(Nowhere)/a.c"), CFileFinder::ExpandMacros(QStringLiteral("$(Nowhere)/a.c")));
    // The macro is replaced by exactly what GetPluginsDir() returns, with no separator added
    // before "OS".
    EXPECT_EQ(GetPluginsDir() + QStringLiteral("OS"), CFileFinder::ExpandMacros(QStringLiteral("$(PluginDir)OS")));
    // Unlike ExpandMacros, the direct lookup wants the exact spelling, so the lower-case name that
    // was expanded above gives nothing here.
    EXPECT_EQ(QString(), CFileFinder::GetMacroValue(QStringLiteral("$(installdir)")));
    EXPECT_EQ(QString(), CFileFinder::GetMacroValue(QStringLiteral("$(ProjectDir)")));  // no project
    m_projectFile = Make(QStringLiteral("proj/board.vdebug"));
    // The value is the folder of the project file, without a slash at the end.
    EXPECT_EQ(QFileInfo(m_projectFile).path(), CFileFinder::GetMacroValue(QStringLiteral("$(ProjectDir)")));
}

TEST_F(FileFinderTest, AliasMatchesNormalisedWindowsPath)
{
    const QString target = Make(QStringLiteral("work/main.c"));
    // The alias is stored with forward slashes and asked for with backslashes, so it matches only
    // if both are brought to one form first.
    m_finder.AddFileAlias(QStringLiteral("C:/build/src/main.c"), target);
    QSignalSpy spy(&m_finder, &CFileFinder::SrcFilePathResolved);
    EXPECT_EQ(target, m_finder.ResolveFilePath(QStringLiteral("C:\\build\\src\\main.c")));
    ASSERT_EQ(1, spy.count());
    // The signal carries the path as the caller wrote it, not the normalised form.
    EXPECT_EQ(QStringLiteral("C:\\build\\src\\main.c"), spy.at(0).at(0).toString());
    // The reverse lookup ignores case, and a path that has no alias comes back unchanged.
    EXPECT_EQ(QStringLiteral("C:/build/src/main.c"), m_finder.GetAliasOf(target.toUpper()));
    EXPECT_EQ(QStringLiteral("/x"), m_finder.GetAliasOf(QStringLiteral("/x")));
    // Source files are signalled, never reported on the console.
    EXPECT_TRUE(m_console.lines.isEmpty());
    EXPECT_EQ(1, m_finder.GetResolvedSrcCount());
}

TEST_F(FileFinderTest, SubstituteAppliesWithoutCase)
{
    const QString target = Make(QStringLiteral("src/app/main.c"));
    // Only the leading part is compared without case and replaced: "/home/ci/app/main.c" becomes
    // the temporary folder's "/src/" plus "app/main.c", and the rest keeps its spelling.
    m_finder.AddPathSubstitute(QStringLiteral("/HOME/CI/"), m_root + QStringLiteral("/src/"));
    EXPECT_EQ(target, m_finder.ResolveFilePath(QStringLiteral("/home/ci/app/main.c")));
}

TEST_F(FileFinderTest, WindowsDebugPathFoundByNameInSearchFolders)
{
    const QString target = Make(QStringLiteral("checkout/src/main.c"));
    // Nothing is configured yet, so this request must fail. The same request succeeds below, which
    // shows that a failure is not remembered past a change of the search paths.
    EXPECT_EQ(QString(), m_finder.ResolveFilePath(QStringLiteral("C:\\work\\src\\main.c")));
    EXPECT_EQ(1, m_finder.GetUnresolvedSrcCount());
    m_finder.AddSearchPath(m_root + QStringLiteral("/checkout/src"));
    EXPECT_EQ(0, m_finder.GetUnresolvedSrcCount());  // configuration change clears the statistics
    EXPECT_EQ(target, m_finder.ResolveFilePath(QStringLiteral("C:\\work\\src\\main.c")));
    // The folder part of the Windows path does not have to exist or match in case; the name main.c
    // is what is found in the search folder.
    EXPECT_EQ(target, m_finder.ResolveFilePath(QStringLiteral("c:/WORK/src/main.c")));
}

TEST_F(FileFinderTest, RootPathBeforeProjectAndReportedOnce)
{
    // The project folder and the second root both hold app.hex, so the result shows which one
    // wins. The first root holds only x.txt, so the search also has to go on after a root without
    // the file.
    m_projectFile = Make(QStringLiteral("proj/board.vdebug"));
    Make(QStringLiteral("proj/app.hex"));
    Make(QStringLiteral("first/x.txt"));
    const QString second = Make(QStringLiteral("second/app.hex"));
    m_finder.AddRootPath(m_root + QStringLiteral("/first"));
    m_finder.AddRootPath(m_root + QStringLiteral("/second"));
    EXPECT_EQ(second, m_finder.ResolveFilePath(QStringLiteral("app.hex")));
    // The second request gives the same path but adds no second report.
    EXPECT_EQ(second, m_finder.ResolveFilePath(QStringLiteral("app.hex")));
    const QStringList reports = Reports(QStringLiteral("File path resolved"));
    ASSERT_EQ(1, reports.size());
    EXPECT_EQ(QStringLiteral("File path resolved: \"app.hex\" was found at \"%1\"").arg(second), reports.at(0));

    // Found only through the project folder: not reported.
    const QString onlyProject = Make(QStringLiteral("proj/data.bin"));
    EXPECT_EQ(onlyProject, m_finder.ResolveFilePath(QStringLiteral("data.bin")));
    EXPECT_EQ(1, Reports(QStringLiteral("File path resolved")).size());
}

TEST_F(FileFinderTest, MissingFileReportedOnceUntilReset)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QString(), m_finder.ResolveFilePath(QStringLiteral("missing.elf")));
    // The full list is compared, so three failed requests must leave exactly one line.
    EXPECT_EQ(QStringList{QStringLiteral("File not found: missing.elf")}, Reports(QStringLiteral("File not found")));
    m_finder.Reset();
    m_finder.ResolveFilePath(QStringLiteral("missing.elf"));
    // The recorded lines are not cleared by Reset, so the count is the old report plus the new
    // one.
    EXPECT_EQ(2, Reports(QStringLiteral("File not found")).size());

    m_finder.SetReportResults(false);
    m_finder.ResolveFilePath(QStringLiteral("quiet.bin"));
    EXPECT_TRUE(Reports(QStringLiteral("quiet.bin")).isEmpty());
    // An empty path gives an empty result.
    EXPECT_EQ(QString(), m_finder.ResolveFilePath(QString()));
}

TEST_F(FileFinderTest, SvdFoundAsSvdInCpuFolder)
{
    const QString svd = Make(QStringLiteral("install/Config/CPU/board.svd"));
    // The request names board.xml, but only board.svd exists: the extension is changed for the
    // lookup in the CPU folder.
    EXPECT_EQ(svd, m_finder.ResolveFilePath(QStringLiteral("board.xml")));
    const QString doc = Make(QStringLiteral("install/Doc/manual.pdf"));
    EXPECT_EQ(doc, m_finder.ResolveFilePath(QStringLiteral("manual.pdf")));
}

TEST_F(FileFinderTest, LibraryNamesResolvedInPluginFolders)
{
    // The plugins lie in different subfolders, OS and Core, and the bare names below do not say
    // which.
    const QString os = Make(QStringLiteral("install/Plugins/OS/RTOSPlugin.so"));
    const QString kalrix = Make(QStringLiteral("install/Plugins/Core/CorePluginKalrix.so"));
    EXPECT_EQ(os, m_finder.ResolveLibraryPath(QStringLiteral("RTOSPlugin")));
    // A name with another platform's extension leads to the same .so file.
    EXPECT_EQ(os, m_finder.ResolveLibraryPath(QStringLiteral("RTOSPlugin.dll")));
    // The request differs from the file name in the case of one letter, the k, and is still found.
    EXPECT_EQ(kalrix, m_finder.ResolveLibraryPath(QStringLiteral("CorePluginkalrix")));
    EXPECT_EQ(os, m_finder.ResolveLibraryPath(QStringLiteral("$(PluginDir)/OS/RTOSPlugin.so")));

    // A bare name is not taken from the project folder; a path that names
    // its folder is.
    m_projectFile = Make(QStringLiteral("proj/board.vdebug"));
    const QString local = Make(QStringLiteral("proj/Evil.so"));
    EXPECT_EQ(QString(), m_finder.ResolveLibraryPath(QStringLiteral("Evil.so")));
    EXPECT_EQ(local, m_finder.ResolveLibraryPath(QStringLiteral("$(ProjectDir)/Evil.so")));
}

TEST_F(FileFinderTest, SourceFromDatabaseAndStatisticsSignal)
{
    const QString real = Make(QStringLiteral("tree/lib/uart.c"));
    SrcLocServices db;
    db.FileIndexOf = [](const QString &p) { return CSrcLoc::FileIndexOfPath(p); };
    // Only the index of uart.c leads to a path; other indexes give an empty string, so gone.c
    // stays unresolved. The path is captured by value, so the function does not depend on the
    // local variable.
    db.FilePathOf = [real](U32 index) {
        return index == CSrcLoc::FileIndexOfPath(QStringLiteral("uart.c")) ? real : QString();
    };
    SetSrcLocServices(db);
    QSignalSpy stats(&m_finder, &CFileFinder::SrcFileResStatsChanged);
    EXPECT_EQ(real, m_finder.ResolveFilePath(QStringLiteral("uart.c")));
    EXPECT_EQ(QString(), m_finder.ResolveFilePath(QStringLiteral("gone.c")));
    // The services are global, so they are emptied again before other tests run.
    SetSrcLocServices(SrcLocServices());
    EXPECT_EQ(1, m_finder.GetResolvedSrcCount());
    EXPECT_EQ(1, m_finder.GetUnresolvedSrcCount());
    // wait() counts only signals that arrive while it runs, so the signal must come later from the
    // event loop, not from within ResolveFilePath. Two changed counts, one resolved and one
    // unresolved, are folded into one signal.
    EXPECT_TRUE(stats.wait(2000));
    EXPECT_EQ(1, stats.count());
}

} // namespace
