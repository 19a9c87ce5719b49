// Path helpers and file kinds.
#include "FileHelpers.h"

#include "Format.h"
#include "platform/FileTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Stateless helpers that rewrite path texts, read and write whole files and sort files into kinds
// by extension. The pattern lists feed the kind tests through HasFileExtension, and some of them
// also build the file-dialog filters, so a changed list can change both. Reading goes through
// ReadFileBytes, which turns away anything but a regular file, and writing through CFileWriter,
// which replaces the target only at its commit. Failures come back as empty or false values, with
// a reason where the function offers one.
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
    // One pass is not enough: it turns "a///b" into "a//b", and only the next gives "a/b". A
    // leading "//" shrinks to "/" as well.
    while (s.contains(QLatin1String("//")))
        s.replace(QLatin1String("//"), QLatin1String("/"));
    return s;
}

QString NormalizePath(const QString &path)
{
    if (path.isEmpty())
        return path;
    // Backslashes must go first, because cleanPath does not take them as separators on this
    // platform: "a\..\b" becomes "a/../b" and then "b".
    return QDir::cleanPath(ToSlashPath(path));
}

QString GetFileName(const QString &path)
{
    // A missing separator counts as -1, so the later of the two wins: "a/b\c" gives 1 and 3, and
    // the name is "c". A path that ends in a separator gives an empty name.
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
    // The letter may stand anywhere before the first colon: "C:/x" and "/C:/x" both give "C".
    if (colon <= 0 || !path.at(colon - 1).isLetter())
        return QString();
    return path.mid(colon - 1, 1);
}

bool IsRelativePath(const QString &path)
{
    // The drive letter is tested first because the platform's own rule would call "C:/x" relative.
    return GetDriveLetter(path).isEmpty() && QDir::isRelativePath(path);
}

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool IsFileWritable(const QString &path, QString *reason)
{
    // Stores the reason only when the caller wants one, and returns false so that a failing exit
    // is a single return.
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no file name"));
    // The writer refuses what it must not replace, and makes a new file in
    // the target's folder: that much is tried, the target never touched.
    CFileWriter probe(path);
    if (!probe.Open())
        return refuse(probe.ErrorText());
    // Open has made a temporary file in the target's folder; this discards it without a commit.
    probe.Cancel();
    return true;
}

bool IsFileAppendable(const QString &path, QString *reason)
{
    std::string why;
    // Without O_CREAT these flags do not ask for a missing file to be made.
    const int fd = Platform::OpenRegularFile(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND, &why);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, "", 0) == 0;
        // Taken before the close, which may overwrite errno.
        if (!ok)
            why = std::strerror(errno);
        ::close(fd);
    }
    if (!ok && reason)
        *reason = QString::fromStdString(why);
    return ok;
}

bool IsSameFile(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both values must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
    // A file shorter than the limit gives fewer bytes, so callers that need a full header must
    // check the size.
    return limit > 0 ? file.read(limit) : file.readAll();
}

QString ReadTextFile(const QString &path)
{
    const QByteArray bytes = ReadFileBytes(path);
    // Without a byte-order mark the stream would decode UTF-8 as well: the
    // direct decoder does the same several times faster (Find All reads
    // whole source trees).
    const bool bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE");
    // Bytes that are not valid UTF-8 become replacement characters, so writing the text back need
    // not restore the original bytes.
    if (!bom)
        return Util::ConvertLineEndings(QString::fromUtf8(bytes), EOL_FORMAT_UNIX);
    QTextStream stream(bytes);
    return Util::ConvertLineEndings(stream.readAll(), EOL_FORMAT_UNIX);
}

bool WriteTextFile(const QString &path, const QString &text, bool convertToCrLf, QString *error)
{
    // No byte-order mark is added: a UTF-16 file read by ReadTextFile and written back here
    // becomes plain UTF-8.
    return WriteFileBytes(path, (convertToCrLf ? Util::ConvertLineEndings(text, EOL_FORMAT_WIN) : text).toUtf8(), error);
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    CFileWriter writer(path);
    // The chain stops at the first failure, so Commit runs only after all bytes were accepted, and
    // a failed write leaves the old file in place.
    const bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (!ok && error)
        *error = writer.ErrorText();
    return ok;
}

bool HasFileExtension(const QString &path, const QString &patterns)
{
    // Only the path's extension is lowered, so the patterns must already be lower case: "MAIN.C"
    // gives "c" and matches "*.c". The comparison is exact, so "h" does not match "*.hpp".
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
// This kind includes the extensions of the hex and ELF lists and "bin", so code that tells them
// apart must test the narrower kinds first.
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

bool HasElfIdentification(const QString &path)
{
    const QByteArray head = ReadFileBytes(path, 16);
    // The literal is split because "E" is a hex digit and would otherwise be read as part of the
    // \x escape. The size test rejects files too short for the 16 identification bytes.
    return head.size() >= 16 && head.startsWith("\x7f" "ELF");
}

bool IsElfFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The extension alone decides here; the file is not opened and need not exist.
    if (HasFileExtension(path, QLatin1String(FILE_PATTERNS_ELF)))
        return true;
    if (!GetFileExtension(path).isEmpty())
        return false;
    // 32-bit class, little-endian, version 1, System V ABI, ABI version 0.
    static const char ident[12] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0};
    // All 12 bytes must match, so a 64-bit file, with 2 as its fifth byte, fails here although
    // HasElfIdentification accepts it. A shorter file yields fewer bytes and compares unequal.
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
    // The table keys are lower case and have no dot, so "ELF" is found but ".elf" is not.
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
    // IsLibraryFile is wider than this: it also accepts "dll" and "dylib".
    return QStringLiteral("so");
}

QString GetOpenFileFilter()
{
    // Qt separates filters by ";;" and takes blank-separated patterns in the parentheses, so the
    // lists go in unchanged.
    return QStringLiteral("All Files (*);;Source Files (") + QLatin1String(FILE_PATTERNS_SOURCE)
        + QStringLiteral(");;Data Files (") + QLatin1String(FILE_PATTERNS_DATA)
        + QStringLiteral(");;Project Files (") + QLatin1String(FILE_PATTERNS_PROJECT) + QStringLiteral(");;");
}

QString GetLoadFileFilter()
{
    QString patterns = QLatin1String(FILE_PATTERNS_DATA);
    // The blank is part of the removed text, so "*.bin" must not be the last entry of the data
    // list, or it would stay in the filter.
    patterns.remove(QLatin1String("*.bin "));
    return QStringLiteral("Data Files (") + patterns + QLatin1Char(')');
}

QString GetProjectFileFilter()
{
    return QStringLiteral("Project Files (") + QLatin1String(FILE_PATTERNS_PROJECT) + QLatin1Char(')');
}
