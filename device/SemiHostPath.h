// Host files for the target's semihosting requests, confined to one root folder.
#pragma once

#include <QByteArray>
#include <QString>

// Opens the files a target program names in its SYS_OPEN requests. The name
// comes from target memory, so it is outside input: it must name a regular
// file inside the root folder. Absolute names, ".." components and symbolic
// links that lead out of the root are refused; a link that stays inside is
// followed. A hard link may lead anywhere on the same disk and cannot be told
// apart from the file it names, so a mode that writes refuses a file with
// more than one name (and truncates only after that check). Thread: any (no state). Owner: none (functions only).
namespace SemiHostPath {

// Results of OpenBeneath besides a descriptor (>= 0).
enum OPEN_RESULT : int {
    OPEN_ERR_BAD_MODE = -1,       // not an ARM semihosting open mode 0-11
    OPEN_ERR_EMPTY = -2,          // empty name, or a name with a NUL byte inside
    OPEN_ERR_ABSOLUTE = -3,       // "/x", "\x" or "C:x"
    OPEN_ERR_PARENT = -4,         // a ".." component
    OPEN_ERR_OUTSIDE = -5,        // a symbolic link leads out of the root
    OPEN_ERR_NO_ROOT = -6,        // the root folder is not set or cannot be opened
    OPEN_ERR_NOT_REGULAR = -7,    // a directory, device, FIFO or socket
    OPEN_ERR_SYSTEM = -8,         // the open failed: *sysErrno says why
    OPEN_ERR_LINKED = -9,         // a mode that writes, and the file has another name (a hard link)
};

// open(2) flags of an ARM semihosting mode: 0/1 "r", 2/3 "r+", 4/5 "w", 6/7
// "w+", 8/9 "a", 10/11 "a+" (read and write, writes at the end); -1 for other modes.
int ModeFlags(unsigned mode);

// Opens name (relative to root, '/' or '\' between components) with the
// mode. A descriptor (close-on-exec, blocking) or an OPEN_RESULT; *sysErrno
// receives the host error number of a failure (0 when the name was refused).
int OpenBeneath(const QString &root, const QByteArray &name, unsigned mode, int *sysErrno);

// Tests only: walk the path one component at a time, as when the kernel
// offers no openat2 (every symbolic link is then refused).
void UseComponentWalkForTest(bool on);

// The reason of a refusal or failure, for the user.
QString ErrorText(int result, int sysErrno);

} // namespace SemiHostPath
