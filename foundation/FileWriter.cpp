// The one way the program writes a file: whole or not at all, and only over a regular file.
#include "foundation/FileWriter.h"

#include "platform/FileTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pieces are collected up to this size before they go to the system: some
// writers hand over one line at a time.
constexpr qsizetype kBufferBytes = 64 * 1024;
constexpr int kRandomChars = 6;
constexpr int kNameAttempts = 100;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QString RandomChars()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < kRandomChars; ++i)
        text += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return text;
}

// Removes this program's temporary files of the target that no writer holds
// locked: a writer killed between its write and its rename left them.
void RemoveStaleTemps(const QString &folder, const QString &fileName)
{
    const QByteArray prefix = Native(CFileWriter::TempNamePrefix(fileName));
    DIR *dir = ::opendir(Native(folder).constData());
    if (!dir)
        return;   // the writer's own open reports what is wrong with the folder
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strlen(name) != size_t(prefix.size()) + kRandomChars
            || std::strncmp(name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            (void)::unlinkat(dirFd, name, 0);   // a failure leaves it for the next write
        ::close(fd);
    }
    ::closedir(dir);
}

// Hands all bytes to the system; false with errno set when it takes no more.
bool WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

CFileWriter::CFileWriter(const QString &path) : m_path(path)
{
}

CFileWriter::~CFileWriter()
{
    Discard();
}

QString CFileWriter::TempNamePrefix(const QString &fileName)
{
    return fileName + QStringLiteral(".tavix-tmp-");
}

bool CFileWriter::Fail(const QString &reason)
{
    // The first reason counts: what follows a failure says nothing about its cause.
    if (m_error.isEmpty())
        m_error = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    Discard();
    return false;
}

bool CFileWriter::FailWithErrno()
{
    return Fail(QString::fromLocal8Bit(std::strerror(errno)));
}

void CFileWriter::Discard()
{
    m_buffer.clear();
    if (!m_tempPath.isEmpty())
        (void)::unlink(Native(m_tempPath).constData());   // gone already is fine
    m_tempPath.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_unnamed = false;
}

bool CFileWriter::Open()
{
    if (m_path.isEmpty())
        return Fail(QStringLiteral("no file name"));
    std::string why;
    const int kind = Platform::ExamineFileTarget(Native(m_path).constData(), &why);
    if (kind == Platform::FILE_TARGET_REFUSED)
        return Fail(QString::fromLocal8Bit(why.c_str()));
    // A link stays a link: the file it names is replaced.
    const QFileInfo given(m_path);
    if (given.isSymLink())
        m_target = kind == Platform::FILE_TARGET_REGULAR ? given.canonicalFilePath() : given.symLinkTarget();
    else
        m_target = given.absoluteFilePath();
    const QFileInfo target(m_target);
    RemoveStaleTemps(target.absolutePath(), target.fileName());
    struct stat st {};
    const bool replacing = kind == Platform::FILE_TARGET_REGULAR && ::stat(Native(m_target).constData(), &st) == 0;
    return CreateTemp(target.absolutePath(), replacing ? int(st.st_mode & 07777) : 0666, replacing);
}

bool CFileWriter::CreateTemp(const QString &folder, int mode, bool copyMode)
{
    // While it is written, a file that replaces another is readable by its
    // owner alone; it gets the old file's permissions before the rename.
    const int createMode = copyMode ? 0600 : mode;
#ifdef O_TMPFILE
    // Unnamed, it vanishes with a killed writer. It is named at the commit
    // through /proc, without which it cannot be.
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_fd = ::open(Native(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (m_fd >= 0)
            m_unnamed = true;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FailWithErrno();
    }
#endif
    if (m_fd < 0 && !CreateNamedTemp(createMode))
        return false;
    // Held until the rename: the next writer of the target removes only
    // temporary files nobody holds. The file is new, so the lock is free.
    (void)::flock(m_fd, LOCK_EX);
    if (copyMode && ::fchmod(m_fd, mode_t(mode)) != 0)
        return FailWithErrno();
    return true;
}

bool CFileWriter::TryTempNames(const std::function<bool(const QByteArray &name)> &make)
{
    const QFileInfo target(m_target);
    const QString prefix = target.absolutePath() + QLatin1Char('/') + TempNamePrefix(target.fileName());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = prefix + RandomChars();
        if (make(Native(candidate))) {
            m_tempPath = candidate;
            return true;
        }
        if (errno != EEXIST)
            return FailWithErrno();
    }
    return Fail(QStringLiteral("no free name for a temporary file"));
}

bool CFileWriter::CreateNamedTemp(int mode)
{
    return TryTempNames([this, mode](const QByteArray &name) {
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return m_fd >= 0;
    });
}

bool CFileWriter::NameUnnamedTemp()
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (!TryTempNames([&self](const QByteArray &name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        }))
        return false;
    m_unnamed = false;
    return true;
}

bool CFileWriter::FlushBuffer()
{
    if (!m_buffer.isEmpty() && !WriteAll(m_fd, m_buffer.constData(), m_buffer.size()))
        return FailWithErrno();
    m_buffer.clear();
    return true;
}

bool CFileWriter::Write(const QByteArray &bytes)
{
    if (!m_error.isEmpty() || m_fd < 0)
        return Fail(QStringLiteral("the file is not open"));
    if (m_buffer.size() + bytes.size() < kBufferBytes) {
        m_buffer += bytes;
        return true;
    }
    if (!FlushBuffer())
        return false;
    if (!WriteAll(m_fd, bytes.constData(), bytes.size()))
        return FailWithErrno();
    return true;
}

bool CFileWriter::Commit()
{
    if (!m_error.isEmpty() || m_fd < 0)
        return Fail(QStringLiteral("the file is not open"));
    if (!FlushBuffer())
        return false;
    // A full disk or a lost network share may show only here.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return FailWithErrno();
    if (m_unnamed && !NameUnnamedTemp())
        return false;
    // A special file made at the path meanwhile is not replaced either.
    std::string why;
    if (Platform::ExamineFileTarget(Native(m_target).constData(), &why) == Platform::FILE_TARGET_REFUSED)
        return Fail(QString::fromLocal8Bit(why.c_str()));
    if (::rename(Native(m_tempPath).constData(), Native(m_target).constData()) != 0)
        return FailWithErrno();
    m_tempPath.clear();
    // Written and flushed: the close has nothing left to report.
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void CFileWriter::Cancel()
{
    Discard();
}
