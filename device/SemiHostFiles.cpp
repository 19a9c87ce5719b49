// The semihosting handler's file operations: open, close, read, write, seek, length, terminal test.
#include "device/SemiHost.h"

#include "device/SemiHostPath.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Longest name SYS_OPEN accepts, and the data limits of one read or write.
constexpr U32 kMaxNameLength = 255;
// SysWrite refuses lengths above its limit and SysRead lengths from its limit up, so 999999 bytes
// is the most that either moves in one request.
constexpr U32 kMaxWrite = 999999;
constexpr U32 kMaxRead = 1000000;
constexpr int kEBADF = 9;
} // namespace

// A return of -1 means that the block or the name could not be taken from the target. Later
// failures return 0 and leave result at the ~0u set by PerformOperation, with the cause in
// m_errno.
int CSemiHost::SysOpen(U64 addr, U32 &result)
{
    U32 words[3] = {};   // name address, mode, name length
    if (!ReadWords(addr, 3, words)) {
        emit PrintError(QStringLiteral("Command SYS_OPEN failed: target memory could not be read"));
        return -1;
    }
    if (words[2] >= kMaxNameLength) {
        emit PrintError(QStringLiteral("Command SYS_OPEN failed: max. file name size exceeded"));
        return -1;
    }
    QByteArray name(int(words[2]), '\0');
    if (!ReadBytes(words[0], words[2], reinterpret_cast<U8 *>(name.data()))) {
        emit PrintError(QStringLiteral("Command SYS_OPEN failed: target memory could not be read"));
        return -1;
    }
    // The console needs no host descriptor, so it can be opened even when the file limit is
    // reached.
    if (name == ":tt") {
        result = U32(CONSOLE_HANDLE);
        return 0;
    }
    // Checked before the open: an open that is then undone may have truncated the file.
    if (OpenFileCount() >= MAX_OPEN_FILES) {
        m_errno = EMFILE;
        emit PrintError(QStringLiteral("Command SYS_OPEN failed: the target holds %1 files open already: \"%2\"\n")
                            .arg(MAX_OPEN_FILES)
                            .arg(QString::fromLatin1(name)));
        return 0;
    }
    int sysErrno = 0;
    const int fd = SemiHostPath::OpenBeneath(RootPath(), name, words[1], &sysErrno);
    if (fd < 0) {
        // The system's own error number wins; without one, a bad mode gives EINVAL and another
        // refusal EACCES.
        m_errno = sysErrno ? sysErrno : (fd == SemiHostPath::OPEN_ERR_BAD_MODE ? EINVAL : EACCES);
        // A file that is not there is the program's ordinary question; a
        // refusal is the user's business and is shown.
        if (fd != SemiHostPath::OPEN_ERR_SYSTEM)
            emit PrintError(QStringLiteral("Command SYS_OPEN failed: %1: \"%2\"\n")
                                .arg(SemiHostPath::ErrorText(fd, sysErrno), QString::fromLatin1(name)));
        return 0;
    }
    // Taken only now: RootPath and OpenFileCount lock m_lock themselves, and one thread must not
    // lock this mutex twice.
    std::lock_guard<std::mutex> lock(m_lock);
    // Numbers are not reused: with 3 and 4 given out, closing 3 still makes the next file 5, so an
    // old handle does not reach a new file.
    const I32 handle = m_nextHandle++;
    m_files[handle] = fd;
    result = U32(handle);
    return 0;
}

int CSemiHost::SysClose(U64 addr, U32 &result)
{
    U32 handle = 0;
    if (!ReadWords(addr, 1, &handle)) {
        emit PrintError(QStringLiteral("Command SYS_CLOSE failed. target memory could not be read."));
        return -1;
    }
    // The entry leaves the table before the descriptor is closed, so CloseAll cannot close it a
    // second time, and the handle is gone even when the close fails.
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_files.find(I32(handle));
        if (it != m_files.end()) {
            fd = it->second;
            m_files.erase(it);
        }
    }
    if (fd < 0) {
        SetBadHandle();
        emit PrintError(QStringLiteral("Command SYS_CLOSE failed. Invalid file handle."));
        return 0;
    }
    if (::close(fd) != 0) {
        m_errno = errno;
        return 0;
    }
    result = 0;
    return 0;
}

int CSemiHost::TransferBlock(U64 addr, const char *unreadable, const char *badHandle, TRANSFER *t, U32 &result)
{
    U32 words[3] = {};   // handle, buffer, length
    if (!ReadWords(addr, 3, words)) {
        emit PrintError(QString::fromLatin1(unreadable));
        return -1;
    }
    t->handle = I32(words[0]);
    t->buffer = words[1];
    t->length = I32(words[2]);
    // The length is tested as a signed number and before the handle: 0, or 0x80000000 and above,
    // moves nothing and answers 0 even for a handle that is not open.
    if (t->length <= 0) {
        result = 0;
        return 0;
    }
    // An fd of -1 stands for the console and for an unknown handle alike, so the check below has
    // to ask IsConsole again.
    t->fd = IsConsole(t->handle) ? -1 : FileOf(t->handle);
    if (!IsConsole(t->handle) && t->fd < 0) {
        SetBadHandle();
        // SysRead passes null here: its bad handle shows only in the target's result and in
        // SYS_ERRNO.
        if (badHandle)
            emit PrintError(QString::fromLatin1(badHandle));
        return 0;
    }
    return 1;
}

int CSemiHost::SysWrite(U64 addr, U32 &result)
{
    TRANSFER t;
    const int go = TransferBlock(addr, "Command SYS_WRITE failed. target memory could not be read.",
                                 "Command SYS_WRITE failed. Invalid file handle.", &t, result);
    if (go <= 0)
        return go;
    const I32 handle = t.handle, length = t.length;
    const int fd = t.fd;
    if (U32(length) > kMaxWrite) {
        emit PrintError(QStringLiteral("Command SYS_WRITE failed. data limit exceeded."));
        return 0;
    }
    std::vector<U8> data(static_cast<size_t>(length));
    if (!ReadBytes(t.buffer, U32(length), data.data())) {
        emit PrintError(QStringLiteral("Command SYS_WRITE failed. target memory could not be read."));
        result = U32(length);   // nothing written
        return 0;
    }
    if (IsConsole(handle)) {
        emit PrintDebug(QString::fromLatin1(reinterpret_cast<const char *>(data.data()), length));
        result = 0;
        return 0;
    }
    size_t written = 0;
    // A write may take fewer bytes than offered, so the loop goes on from there, and a call
    // interrupted by a signal is repeated. If 600 of 1000 bytes are out when an error comes, the
    // target gets 400.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = errno;
            break;
        }
        written += size_t(n);
    }
    result = U32(data.size() - written);   // the bytes not written
    return 0;
}

int CSemiHost::SysRead(U64 addr, U32 &result)
{
    TRANSFER t;
    const int go = TransferBlock(addr, "Semihosting Command SYS_READ failed. could not read target memory.", nullptr,
                                 &t, result);
    if (go <= 0)
        return go;
    const I32 handle = t.handle, length = t.length;
    const int fd = t.fd;
    if (U32(length) >= kMaxRead) {
        emit PrintError(QStringLiteral("Command SYS_READ failed. data size exceeds limit."));
        return 0;
    }
    if (IsConsole(handle)) {
        // Nothing is read from the host here; SetInputText later writes the text to this buffer,
        // and the request stays pending until then.
        StartInput(t.buffer, length);
        return SH_PENDING;
    }
    std::vector<U8> data(static_cast<size_t>(length));
    size_t got = 0;
    // Reads on until the length is reached, the file ends or an error comes. With 100 bytes asked
    // and 30 left, the target gets 30 bytes and the answer 70; at the end of the file the answer
    // is the full 100.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_errno = errno;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // With got at 0 WriteBytes succeeds without touching the target. Bytes read before an error
    // are still delivered.
    if (!WriteBytes(t.buffer, U32(got), data.data())) {
        emit PrintError(QStringLiteral("Command SYS_READ failed. could not write target memory."));
        return 0;
    }
    result = U32(length) - U32(got);   // the bytes not read
    return 0;
}

int CSemiHost::SysIsTty(U64 addr, U32 &result)
{
    U32 handle = 0;
    if (!ReadWords(addr, 1, &handle)) {
        emit PrintError(QStringLiteral("Command SysIsTty failed. target memory could not be read."));
        return -1;
    }
    // A handle that is not the console gives 0, whether it is open or not.
    result = IsConsole(I32(handle)) ? 1 : 0;
    return 0;
}

int CSemiHost::SysSeek(U64 addr, U32 &result)
{
    U32 words[2] = {};   // handle, position
    if (!ReadWords(addr, 2, words)) {
        emit PrintDebug(QStringLiteral("Command SYS_SEEK failed. Target memory could not be read."));
        return -1;
    }
    // The console is not in the table, so a seek on it ends as a bad handle.
    const int fd = FileOf(I32(words[0]));
    if (fd < 0) {
        SetBadHandle();
        emit PrintError(QStringLiteral("Command SYS_SEEK failed. Invalid file handle."));
        return 0;
    }
    // The position counts from the start of the file. lseek accepts one past the end; the file
    // does not grow until something is written there.
    if (::lseek(fd, off_t(words[1]), SEEK_SET) < 0) {
        m_errno = errno;
        emit PrintError(QStringLiteral("Command SYS_SEEK failed. Could not seek position."));
        return 0;
    }
    result = 0;
    return 0;
}

int CSemiHost::SysFlen(U64 addr, U32 &result)
{
    U32 handle = 0;
    if (!ReadWords(addr, 1, &handle)) {
        emit PrintDebug(QStringLiteral("Command SYS_FLEN failed. Target memory could not be read."));
        return -1;
    }
    // Has to come before FileOf, which gives -1 for the console.
    if (IsConsole(I32(handle))) {
        result = 0;
        return 0;
    }
    const int fd = FileOf(I32(handle));
    if (fd < 0) {
        SetBadHandle();
        emit PrintDebug(QStringLiteral("Command SYS_FLEN failed. Invalid file handle."));
        return 0;
    }
    struct stat st {};
    // fstat leaves the file position alone, so asking for the length between two reads does not
    // disturb them.
    if (::fstat(fd, &st) != 0) {
        m_errno = errno;
        return 0;
    }
    result = U32(st.st_size);
    return 0;
}
