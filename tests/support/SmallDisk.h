// A real small disk in a test's own folder (a tmpfs mounted there), and the special files writers must refuse.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A way a small disk refuses a write, for tables of cases.
struct DISK_LIMIT {
    const char *name;
    qint64 freeBytes;     // -1: read-only
    const char *reason;   // the system's words for the refusal
};
// Full, one page free, three pages free, read-only.
extern const DISK_LIMIT kDiskLimits[4];

// A tmpfs of a few pages mounted on a fresh temporary folder for the test's
// scope, unmounted at the end. It can be filled up to a number of free bytes
// and remounted read-only, which holds for root too (a folder without write
// permission does not stop root). Mounting needs root: Mounted() is false
// otherwise, with Error() saying why. Thread: the test's.
class SmallDisk {
public:
    static constexpr qint64 kPage = 4096;

    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }
    const QString &Error() const { return m_error; }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString &name) const { return m_dir.filePath(name); }

    // A filler file takes all of the disk but `freeBytes` (rounded down to
    // whole pages); false when it could not.
    bool Fill(qint64 freeBytes);
    // The filler is gone: the disk has its room again.
    void Unfill();
    // Remounts the disk read-only or writable again.
    bool SetReadOnly(bool readOnly);
    // Filled or read-only as the limit says; Lift gives the room back.
    bool Impose(const DISK_LIMIT &limit);
    bool Lift();
    qint64 FreeBytes() const;
    // The names in the disk's folder, the filler left out.
    QStringList Entries() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// Guards a test against a writer that blocks on a named pipe: after the
// wait, the pipe is opened for reading (and drained), which releases a
// writer blocked in its open or its writes, so that the test goes on and
// fails instead of hanging. Blocked() tells whether that was needed.
// Thread: a watcher thread of its own; the test's for the rest.
class FifoWatch {
public:
    FifoWatch(const QString &fifo, int waitMs);
    ~FifoWatch();
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;
    bool Blocked() const;

private:
    struct State;
    State *m_state;
};

// A named pipe at the path (no reader); false when it could not be made.
bool MakeFifo(const QString &path);
// A character device node at the path like /dev/null (major 1, minor 3);
// needs root. False when it could not be made.
bool MakeNullDevice(const QString &path);
// The node at the path is still a named pipe / a character device.
bool IsFifo(const QString &path);
bool IsCharDevice(const QString &path);

} // namespace TestSupport
