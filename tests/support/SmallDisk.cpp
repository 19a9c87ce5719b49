// A real small disk in a test's own folder (a tmpfs mounted there), and the special files writers must refuse.
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// Gives a test a file system that really runs out of room or refuses writes, plus helpers for
// pipes and device nodes. The constructor mounts a tmpfs over its own temporary folder; Impose
// then writes a filler file until the wanted room is left, or remounts read-only, and Lift undoes
// both. FifoWatch stands apart: its thread opens a pipe for reading unless its owner is destroyed
// before the wait ends.
const char kFiller[] = ".filler";

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link is judged itself and not its target. A path that cannot be read
// gives 0, which matches no file type, so IsFifo and IsCharDevice answer false.
mode_t ModeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

const DISK_LIMIT kDiskLimits[4] = {
    {"full", 0, "No space left on device"},
    {"one page free", SmallDisk::kPage, "No space left on device"},
    {"three pages free", 3 * SmallDisk::kPage, "No space left on device"},
    {"read-only", -1, "Read-only file system"},
};

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tavix-test", Native(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_error = QStringLiteral("a tmpfs cannot be mounted (%1): the test needs root").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // Detached: a file a failed test left open does not keep it mounted.
    if (m_mounted)
        (void)::umount2(Native(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::Fill(qint64 freeBytes)
{
    Unfill();
    const int fd = ::open(Native(FilePath(QLatin1String(kFiller))).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray page(int(kPage), 'f');
    bool ok = true;
    // Stops before a page that would leave less than freeBytes. With 20480 bytes free and 4096
    // wanted, four pages are written and 4096 stay free.
    while (ok && FreeBytes() - kPage >= freeBytes)
        ok = ::write(fd, page.constData(), size_t(page.size())) == page.size();
    ::close(fd);
    return FreeBytes() < freeBytes + kPage;
}

void SmallDisk::Unfill()
{
    (void)::unlink(Native(FilePath(QLatin1String(kFiller))).constData());
}

bool SmallDisk::SetReadOnly(bool readOnly)
{
    // The remount changes the mounted disk in place, so its files stay. Going read-only fails
    // while a file on it is open for writing.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tavix-test", Native(m_dir.path()).constData(), "tmpfs", flags, nullptr) == 0;
}

bool SmallDisk::Impose(const DISK_LIMIT &limit)
{
    return limit.freeBytes < 0 ? SetReadOnly(true) : Fill(limit.freeBytes);
}

bool SmallDisk::Lift()
{
    // Writable first: the filler cannot be unlinked on a read-only disk.
    const bool writable = SetReadOnly(false);
    Unfill();
    return writable;
}

qint64 SmallDisk::FreeBytes() const
{
    struct statvfs vfs {};
    if (::statvfs(Native(m_dir.path()).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

QStringList SmallDisk::Entries() const
{
    // QDir::System is what lists pipes and device nodes, and Hidden what lists dot files.
    QStringList names = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QLatin1String(kFiller));
    return names;
}

struct FifoWatch::State {
    QByteArray path;
    int waitMs = 0;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> blocked{false};
    std::thread thread;
};

FifoWatch::FifoWatch(const QString &fifo, int waitMs) : m_state(new State)
{
    m_state->path = Native(fifo);
    m_state->waitMs = waitMs;
    State *st = m_state;
    // Started last, because the thread reads path and waitMs without the lock.
    st->thread = std::thread([st] {
        std::unique_lock<std::mutex> lock(st->lock);
        if (st->done.wait_for(lock, std::chrono::milliseconds(st->waitMs), [st] { return st->finished; }))
            return;
        // Released so that the destructor can take the lock while the pipe is drained.
        lock.unlock();
        // Whoever waits on the pipe has a reader now; what it wrote is dropped.
        const int fd = ::open(st->path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        st->blocked = true;
        char sink[4096];
        // About two seconds of draining: 200 rounds with 10 ms pauses. An empty pipe or one
        // without a writer only ends the inner loop, so later writes are still taken.
        for (int rounds = 0; rounds < 200; ++rounds) {
            while (::read(fd, sink, sizeof sink) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
}

FifoWatch::~FifoWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->finished = true;
    }
    // The thread uses the State, so it is joined before the delete; during a drain the join waits
    // for its end.
    m_state->done.notify_all();
    m_state->thread.join();
    delete m_state;
}

bool FifoWatch::Blocked() const
{
    return m_state->blocked;
}

bool MakeFifo(const QString &path)
{
    return ::mkfifo(Native(path).constData(), 0644) == 0;
}

bool MakeNullDevice(const QString &path)
{
    return ::mknod(Native(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool IsFifo(const QString &path)
{
    return S_ISFIFO(ModeOf(path));
}

bool IsCharDevice(const QString &path)
{
    return S_ISCHR(ModeOf(path));
}

} // namespace TestSupport
