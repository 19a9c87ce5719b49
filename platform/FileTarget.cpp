// What a path names before a writer touches it, and opening a file for writing without ever blocking.
#include "platform/FileTarget.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

const char *KindName(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "neither a file nor a folder";
}

int Refuse(std::string *reason, const std::string &text)
{
    if (reason)
        *reason = text;
    return FILE_TARGET_REFUSED;
}

int RefuseKind(std::string *reason, mode_t mode)
{
    return Refuse(reason, std::string("not a regular file (") + KindName(mode) + ")");
}

} // namespace

int ExamineFileTarget(const char *path, std::string *reason)
{
    if (!path || !*path)
        return Refuse(reason, "no file name");
    struct stat st {};
    if (::stat(path, &st) != 0) {
        // Nothing there, or a link to nothing: a writer creates it.
        if (errno == ENOENT)
            return FILE_TARGET_NONE;
        return Refuse(reason, std::strerror(errno));
    }
    return S_ISREG(st.st_mode) ? int(FILE_TARGET_REGULAR) : RefuseKind(reason, st.st_mode);
}

int OpenRegularFile(const char *path, int flags, std::string *reason)
{
    // A look first, so that a device node is not even opened (opening some
    // has effects of its own); the check of the descriptor below closes the
    // gap to a node made in the meantime.
    if (ExamineFileTarget(path, reason) == FILE_TARGET_REFUSED)
        return -1;
    const bool truncate = (flags & O_TRUNC) != 0;
    // Non-blocking: a named pipe without a reader fails at once (ENXIO)
    // instead of waiting for one.
    const int fd = ::open(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        Refuse(reason, err == ENXIO ? std::string("not a regular file (a named pipe)") : std::strerror(err));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Refuse(reason, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        RefuseKind(reason, st.st_mode);
        ::close(fd);
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1 || (truncate && ::ftruncate(fd, 0) != 0)) {
        Refuse(reason, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace Platform
