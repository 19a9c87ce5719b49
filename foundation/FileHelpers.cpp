// Path helpers and file kinds.
#include "FileHelpers.h"

#include "Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstring>

const char *const FILE_PATTERNS_PROJECT = "*.vdebug";
const char *const FILE_PATTERNS_DATA = "*.bin *.mot *.srec *.hex *.elf *.out *.axf";
const char *const FILE_PATTERNS_ELF = "*.elf *.out *.axf";
const char *const FILE_PATTERNS_HEX = "*.mot *.srec *.hex";
const char *const FILE_PATTERNS_SOURCE = "*.h *.c *.hpp *.cpp *.s";
const char *const FILE_PATTERNS_SVD = "*.svd *.xml";
const char *const FILE_PATTERNS_DOC = "*.txt *.pdf *.html";
const char *const FILE_PATTERNS_LIBRARY = "*.dll *.so *.dylib";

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

QString GetDriveLetter(const QString &path)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !path.at(colon - 1).isLetter())
        return QString();
    return path.mid(colon - 1, 1);
}

bool IsRelativePath(const QString &path)
{
    return GetDriveLetter(path).isEmpty() && QDir::isRelativePath(path);
}

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool IsFileWritable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile() && info.isWritable();
    // NewOnly: never truncate a file that appeared in the meantime.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QDateTime GetFileLastModified(const QString &path)
{
    return IsExistingFile(path) ? QFileInfo(path).lastModified() : QDateTime();
}

QByteArray ReadFileBytes(const QString &path, qint64 limit)
{
    // Regular files only: a device or pipe could deliver bytes without end.
    if (!IsExistingFile(path))
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return limit > 0 ? file.read(limit) : file.readAll();
}

QString ReadTextFile(const QString &path)
{
    const QByteArray bytes = ReadFileBytes(path);
    // Without a byte-order mark the stream would decode UTF-8 as well: the
    // direct decoder does the same several times faster (Find All reads
    // whole source trees).
    const bool bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE");
    if (!bom)
        return Util::ConvertLineEndings(QString::fromUtf8(bytes), EOL_FORMAT_UNIX);
    QTextStream stream(bytes);
    return Util::ConvertLineEndings(stream.readAll(), EOL_FORMAT_UNIX);
}

bool WriteTextFile(const QString &path, const QString &text, bool convertToCrLf, QString *error)
{
    return WriteFileBytes(path, (convertToCrLf ? Util::ConvertLineEndings(text, EOL_FORMAT_WIN) : text).toUtf8(), error);
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    CFileWriter writer(path);
    const bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (!ok && error)
        *error = writer.ErrorText();
    return ok;
}

CFileWriter::CFileWriter(const QString &path) : m_file(new QSaveFile(path))
{
}

CFileWriter::~CFileWriter()
{
    if (m_file->isOpen())
        m_file->cancelWriting();
    delete m_file;
}

// Qt reports a failed flush as "Unknown error": the system's own reason is
// taken from errno, cleared before each call.
QString CFileWriter::SystemReason() const
{
    const int err = errno;
    return err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : m_file->errorString();
}

bool CFileWriter::Fail(const QString &reason)
{
    // The first reason counts: cancelling replaces Qt's text by "Writing
    // canceled by application", which says nothing about the cause.
    if (m_error.isEmpty())
        m_error = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    if (m_file->isOpen())
        m_file->cancelWriting();
    return false;
}

bool CFileWriter::Open()
{
    if (m_file->fileName().isEmpty())
        return Fail(QStringLiteral("no file name"));
    errno = 0;
    if (!m_file->open(QIODevice::WriteOnly))
        return Fail(SystemReason());
    return true;
}

bool CFileWriter::Write(const QByteArray &bytes)
{
    if (!m_error.isEmpty() || !m_file->isOpen())
        return Fail(QStringLiteral("the file is not open"));
    errno = 0;
    if (m_file->write(bytes) != bytes.size())
        return Fail(SystemReason());
    return true;
}

bool CFileWriter::Commit()
{
    if (!m_error.isEmpty() || !m_file->isOpen())
        return Fail(QStringLiteral("the file is not open"));
    errno = 0;
    if (!m_file->flush())
        return Fail(SystemReason());
    errno = 0;
    if (!m_file->commit())
        return Fail(SystemReason());
    return true;
}

void CFileWriter::Cancel()
{
    if (m_file->isOpen())
        m_file->cancelWriting();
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

bool IsProjectFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_PROJECT)); }
bool IsDataFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_DATA)); }
bool IsHexFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_HEX)); }
bool IsSourceFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_SOURCE)); }
bool IsSvdFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_SVD)); }
bool IsDocFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_DOC)); }
bool IsLibraryFile(const QString &path) { return HasFileExtension(path, QLatin1String(FILE_PATTERNS_LIBRARY)); }

bool IsBinFile(const QString &path)
{
    return GetFileExtension(path).toLower() == QLatin1String("bin");
}

bool IsElfFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (HasFileExtension(path, QLatin1String(FILE_PATTERNS_ELF)))
        return true;
    if (!GetFileExtension(path).isEmpty())
        return false;
    // 32-bit class, little-endian, version 1, System V ABI, ABI version 0.
    static const char ident[12] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0};
    return ReadFileBytes(path, 12) == QByteArray(ident, sizeof ident);
}

QString GetFileTypeName(const QString &extension)
{
    struct TypeName { const char *ext; const char *name; };
    static const TypeName names[] = {
        {"elf", "Executable and Linkable Format File"}, {"out", "Executable and Linkable Format File"},
        {"axf", "Executable and Linkable Format File"}, {"bin", "Binary Data FIle"},
        {"mot", "Motorola S-Record File"},  {"hex", "Intel Hexadecimal File"},
        {"srec", "S-Record File"},          {"h", "C Header File"},
        {"c", "C Source File"},             {"s", "Assembly Script"},
        {"hpp", "C++ Header File"},         {"cpp", "C++ Source File"},
        {"svd", "System View Descr. File"}, {"xml", "Xml File"},
        {"vexlo", "Vexlo Script file"},
    };
    const QString ext = extension.toLower();
    for (const TypeName &n : names)
        if (ext == QLatin1String(n.ext))
            return QString::fromLatin1(n.name);
    return QString();
}

int GetSourceLanguage(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == QLatin1String("c") || ext == QLatin1String("h"))
        return SRC_LANGUAGE_C;
    if (ext == QLatin1String("cpp") || ext == QLatin1String("hpp"))
        return SRC_LANGUAGE_CPP;
    if (ext == QLatin1String("s"))
        return SRC_LANGUAGE_ASM_S;
    if (ext == QLatin1String("asm"))
        return SRC_LANGUAGE_ASM;
    return SRC_LANGUAGE_UNKNOWN;
}

QString GetLibraryExtension()
{
    return QStringLiteral("so");
}

QString GetOpenFileFilter()
{
    return QStringLiteral("All Files (*);;Source Files (") + QLatin1String(FILE_PATTERNS_SOURCE)
        + QStringLiteral(");;Data Files (") + QLatin1String(FILE_PATTERNS_DATA)
        + QStringLiteral(");;Project Files (") + QLatin1String(FILE_PATTERNS_PROJECT) + QStringLiteral(");;");
}

QString GetLoadFileFilter()
{
    QString patterns = QLatin1String(FILE_PATTERNS_DATA);
    patterns.remove(QLatin1String("*.bin "));
    return QStringLiteral("Data Files (") + patterns + QLatin1Char(')');
}

QString GetProjectFileFilter()
{
    return QStringLiteral("Project Files (") + QLatin1String(FILE_PATTERNS_PROJECT) + QLatin1Char(')');
}
