// Host files for the target's semihosting requests, confined to one root folder.
#include "device/SemiHostPath.h"

#include <QFile>
#include <QList>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace SemiHostPath {
namespace {

std::atomic<bool> s_forceWalk{false};

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            (void)::close(m_fd);   // nothing to do about a failed close of a path handle
        m_fd = fd;
    }

private:
    int m_fd;
};

// Splits the name into its components; an OPEN_RESULT when it is refused.
int SplitName(const QByteArray &name, QList<QByteArray> *parts)
{
    if (name.isEmpty() || name.contains('\0'))
        return OPEN_ERR_EMPTY;
    // Targets built on Windows write backslashes; on the host a backslash is
    // an ordinary character, so "..\x" would slip past a check on '/' alone.
    QByteArray n = name;
    n.replace('\\', '/');
    const bool drive = n.size() >= 2 && n[1] == ':'
                       && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'));
    if (n.startsWith('/') || drive)
        return OPEN_ERR_ABSOLUTE;
    for (const QByteArray &c : n.split('/')) {
        if (c == "..")
            return OPEN_ERR_PARENT;
        if (!c.isEmpty() && c != ".")
            parts->append(c);
    }
    return parts->isEmpty() ? OPEN_ERR_EMPTY : 0;
}

// The kernel resolves the whole path and refuses every step out of the root.
int OpenWithResolveBeneath(int rootFd, const QByteArray &rel, int flags, int *sysErrno)
{
    open_how how {};
    how.flags = uint64_t(flags);
    how.mode = (flags & O_CREAT) ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, rootFd, rel.constData(), &how, sizeof how);
    if (fd >= 0)
        return int(fd);
    *sysErrno = errno;
    return errno == EXDEV ? OPEN_ERR_OUTSIDE : OPEN_ERR_SYSTEM;
}

// Without openat2 (old kernels, sandboxes that filter it): one component at a
// time, refusing every symbolic link, so nothing can lead out of the root.
int OpenByWalking(int rootFd, const QList<QByteArray> &parts, int flags, int *sysErrno)
{
    Fd dir(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (dir.Get() < 0) {
        *sysErrno = errno;
        return OPEN_ERR_SYSTEM;
    }
    for (int i = 0; i + 1 < parts.size(); i++) {
        const int next = ::openat(dir.Get(), parts[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            *sysErrno = errno;
            return errno == ELOOP || errno == ENOTDIR ? OPEN_ERR_OUTSIDE : OPEN_ERR_SYSTEM;
        }
        dir.Reset(next);
    }
    const int fd = ::openat(dir.Get(), parts.last().constData(), flags | O_NOFOLLOW, 0666);
    if (fd < 0) {
        *sysErrno = errno;
        return errno == ELOOP ? OPEN_ERR_OUTSIDE : OPEN_ERR_SYSTEM;
    }
    return fd;
}

} // namespace

void UseComponentWalkForTest(bool on)
{
    s_forceWalk = on;
}

int ModeFlags(unsigned mode)
{
    switch (mode) {
    case 0: case 1: return O_RDONLY;
    case 2: case 3: return O_RDWR;
    case 4: case 5: return O_WRONLY | O_CREAT | O_TRUNC;
    case 6: case 7: return O_RDWR | O_CREAT | O_TRUNC;
    case 8: case 9: return O_WRONLY | O_CREAT | O_APPEND;
    case 10: case 11: return O_RDWR | O_CREAT | O_APPEND;
    default: return -1;
    }
}

int OpenBeneath(const QString &root, const QByteArray &name, unsigned mode, int *sysErrno)
{
    *sysErrno = 0;
    const int modeFlags = ModeFlags(mode);
    if (modeFlags < 0)
        return OPEN_ERR_BAD_MODE;
    QList<QByteArray> parts;
    if (const int rc = SplitName(name, &parts); rc != 0)
        return rc;
    if (root.isEmpty())
        return OPEN_ERR_NO_ROOT;
    Fd rootFd(::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.Get() < 0) {
        *sysErrno = errno;
        return OPEN_ERR_NO_ROOT;
    }
    // Opened without blocking, so a FIFO inside the root cannot stall the
    // device thread; the flag is cleared once the file is known to be regular.
    // Truncated only once the file is known to have no other name.
    const int flags = (modeFlags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    if (!s_forceWalk) {
        fd = OpenWithResolveBeneath(rootFd.Get(), parts.join('/'), flags, sysErrno);
        if (fd == OPEN_ERR_SYSTEM && *sysErrno == ENOSYS)
            fd = OpenByWalking(rootFd.Get(), parts, flags, sysErrno);
    } else {
        fd = OpenByWalking(rootFd.Get(), parts, flags, sysErrno);
    }
    if (fd < 0)
        return fd;
    Fd file(fd);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return OPEN_ERR_NOT_REGULAR;
    if ((modeFlags & O_ACCMODE) != O_RDONLY && st.st_nlink > 1)
        return OPEN_ERR_LINKED;
    if ((modeFlags & O_TRUNC) && ::ftruncate(file.Get(), 0) != 0) {
        *sysErrno = errno;
        return OPEN_ERR_SYSTEM;
    }
    if (::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        *sysErrno = errno;
        return OPEN_ERR_SYSTEM;
    }
    return file.Release();
}

QString ErrorText(int result, int sysErrno)
{
    switch (result) {
    case OPEN_ERR_BAD_MODE: return QStringLiteral("invalid open mode");
    case OPEN_ERR_EMPTY: return QStringLiteral("invalid file name");
    case OPEN_ERR_ABSOLUTE: return QStringLiteral("absolute paths are not allowed");
    case OPEN_ERR_PARENT: return QStringLiteral("the path leaves the semihosting root folder");
    case OPEN_ERR_OUTSIDE: return QStringLiteral("the path leads out of the semihosting root folder");
    case OPEN_ERR_NO_ROOT: return QStringLiteral("no usable semihosting root folder");
    case OPEN_ERR_NOT_REGULAR: return QStringLiteral("not a regular file");
    case OPEN_ERR_LINKED: return QStringLiteral("the file has more than one name (a hard link) and is not written");
    default: return QString::fromLocal8Bit(strerror(sysErrno));
    }
}

} // namespace SemiHostPath
