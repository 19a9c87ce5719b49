// SRC_FILE_INFO: the record of one source document, as the source window keeps it.
#include "ui/code/SourceFileInfo.h"

#include "ui/code/SourceCodeInfo.h"

#include "foundation/FileHelpers.h"

#include <QDir>
#include <QFileInfo>

// Turns a path into the key that identifies a document, and fills a new record with what is known
// before its text is read.
QString SRC_FILE_INFO::KeyOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() returns an empty string for a missing file, which selects the cleaned
    // absolute path.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

SRC_FILE_INFO SRC_FILE_INFO::FromFile(const QString &path)
{
    SRC_FILE_INFO info;
    info.Key = KeyOf(path);
    info.FilePath = path;
    info.FileName = GetFileName(path);
    info.FileExists = IsExistingFile(path);
    info.FileNo = SourceCodeInfo::Get().FileIndexOf(path);
    return info;
}
