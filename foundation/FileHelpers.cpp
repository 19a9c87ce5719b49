// Path helpers and file kinds.
#include "FileHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString ToSlashPath(const QString &path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (s.contains(QLatin1String("//")))
        s.replace(QLatin1String("//"), QLatin1String("/"));
    return s;
}

QString NormalizePath(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(ToSlashPath(path));
}

QString GetFileName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString GetFileExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString GetCanonicalDirPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).canonicalPath();
}

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool HasFileExtension(const QString &path, const QString &patterns)
{
    const QString ext = GetFileExtension(path).toLower();
    const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString p : list) {
        p.remove(QLatin1String("*."));
        if (p == ext)
            return true;
    }
    return false;
}
