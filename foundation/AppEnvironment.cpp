// Names, version and fixed directories of the application itself.
#include "AppEnvironment.h"

#include "FileHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#ifndef TAVIX_VERSION_MAJOR
// Only the major number is tested, so a build that defines it has to define the minor and revision
// as well. With these zeros the version text is "V0.00", as revision 0 adds no letter.
#define TAVIX_VERSION_MAJOR 0
#define TAVIX_VERSION_MINOR 0
#define TAVIX_VERSION_REVISION 0
#endif

namespace {

// Filled by the first GetInstallDir call; empty means not determined yet.
QString g_installDir;
bool g_installDirBusy = false;

QString ProgramFilePath()
{
    // Qt knows the program path only once the application object exists; earlier calls resolve the
    // /proc link of the running process instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString SubDir(const QString &parent, const char *name)
{
    QString s = parent;
    // The separator is added only when missing, so "/opt/x" and "/opt/x/" both give
    // "/opt/x/Config/" for "Config".
    if (!s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s + QLatin1String(name) + QLatin1Char('/');
}

} // namespace

QString GetCompanyName()
{
    return QStringLiteral("Korvel");
}

QString GetProductTitle(bool withVersion, bool withSubtitle)
{
    QString s = QStringLiteral("Tavix");
    if (withSubtitle)
        s += QStringLiteral(" - The Vexlo Debugger");
    if (withVersion)
        s += QLatin1Char(' ') + GetVersionText();
    return s;
}

QString GetRevisionText(int n)
{
    if (n < 1)
        return QString();
    if (n <= 26)
        return QString(QChar('a' + n - 1));
    // 27 gives "z01" and 125 gives "z99"; larger numbers stay at "z99".
    n = std::min(n, 125);
    return QStringLiteral("z%1").arg(n - 26, 2, 10, QLatin1Char('0'));
}

QString GetVersionText()
{
    // Major 1, minor 5, revision 2 gives "V1.05b".
    return QStringLiteral("V%1.%2").arg(TAVIX_VERSION_MAJOR).arg(TAVIX_VERSION_MINOR, 2, 10, QLatin1Char('0'))
           + GetRevisionText(TAVIX_VERSION_REVISION);
}

QString GetProgramFileDate()
{
    const QDateTime born = QFileInfo(ProgramFilePath()).birthTime();
    if (!born.isValid())
        return QString();
    return born.toString(Qt::ISODate).left(10);
}

QString GetInstallDir()
{
    // A call made while the first computation runs (for example a log line
    // from inside it) gets an empty text instead of recursing.
    if (g_installDirBusy)
        return QString();
    if (g_installDir.isEmpty()) {
        g_installDirBusy = true;
        QString dir = QFileInfo(ProgramFilePath()).canonicalPath();
        // The size check keeps a lone "/" for a program in the root directory.
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        g_installDir = dir;
        g_installDirBusy = false;
    }
    return g_installDir;
}

void SetInstallDirForTest(const QString &dir)
{
    // An empty text makes the next GetInstallDir call determine the directory again.
    g_installDir = dir;
}

QString GetExecutableDir()
{
    return GetInstallDir();
}

QString GetCurrentDir()
{
    return QDir::currentPath();
}

QString GetConfigDir() { return SubDir(GetInstallDir(), "Config"); }
QString GetLibDir() { return SubDir(GetInstallDir(), "Lib"); }
QString GetDocDir() { return SubDir(GetInstallDir(), "Doc"); }
QString GetPluginsDir() { return SubDir(GetInstallDir(), "Plugins"); }
QString GetPeripheralsDir() { return SubDir(GetConfigDir(), "Peripherals"); }

QString GetDefaultDir(const QString &path)
{
    // An existing file opens in its own directory; otherwise the extension alone decides.
    if (IsExistingFile(path)) {
        const QString dir = GetCanonicalDirPath(path);
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return dir;
    }
    if (HasFileExtension(path, QStringLiteral("*.svd *.xml")))
        return GetPeripheralsDir();
    if (HasFileExtension(path, QStringLiteral("*.txt *.pdf *.html")))
        return GetDocDir();
    if (HasFileExtension(path, QStringLiteral("*.dll *.so *.dylib")))
        return GetPluginsDir();
    // Unlike the fixed directories above, this one comes without a trailing "/".
    return GetInstallDir();
}
