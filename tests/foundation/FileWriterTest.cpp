// The program's one file writer on a real small disk, over special files, and after a writer was killed.
#include "foundation/FileHelpers.h"
#include "foundation/FileWriter.h"
#include "tests/support/MissingTool.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 61);
    return bytes;
}

// A listening Unix socket at the path (a node a writer must not replace); its descriptor.
int MakeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    return ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 ? fd : -1;
}

} // namespace

// A named pipe, a device node, a socket or a folder at the path is refused
// with its kind named, before anything is opened (a pipe without a reader
// would block the open for ever), and stays what it was; nothing is left
// beside it. The check before a write says the same. A link to a regular
// file is written through and stays a link.
TEST(FileWriter, RefusesWhatIsNotARegularFile)
{
    if (geteuid() != 0)
        TAVIX_SKIP_MISSING() << "a device node can be made by root only";
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    const QString device = dir.filePath(QStringLiteral("null.bin"));
    const QString socket = dir.filePath(QStringLiteral("socket.txt"));
    const QString folder = dir.filePath(QStringLiteral("folder.vdebug"));
    const QString linkToFifo = dir.filePath(QStringLiteral("link-to-pipe.csv"));
    ASSERT_TRUE(MakeFifo(fifo));
    ASSERT_TRUE(MakeNullDevice(device));
    const int socketFd = MakeSocket(socket);
    ASSERT_GE(socketFd, 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    struct Case {
        const char *name;
        QString path;
        const char *reason;
    } const cases[] = {
        {"named pipe", fifo, "not a regular file (a named pipe)"},
        {"link to a named pipe", linkToFifo, "not a regular file (a named pipe)"},
        {"character device", device, "not a regular file (a character device)"},
        {"socket", socket, "not a regular file (a socket)"},
        {"folder", folder, "not a regular file (a folder)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FifoWatch watch(fifo, 5000);
        QString why;
        EXPECT_FALSE(WriteFileBytes(c.path, "must not arrive", &why));
        EXPECT_EQ(QString::fromLatin1(c.reason), why);
        why.clear();
        EXPECT_FALSE(IsFileWritable(c.path, &why));
        EXPECT_EQ(QString::fromLatin1(c.reason), why);
        EXPECT_FALSE(watch.Blocked()) << "the writer waited for a reader of the pipe";
    }
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_TRUE(IsCharDevice(device));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(before, QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
    ::close(socketFd);

    const QString real = dir.filePath(QStringLiteral("real.c"));
    const QString link = dir.filePath(QStringLiteral("link.c"));
    ASSERT_TRUE(WriteFileBytes(real, "old"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(WriteFileBytes(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QByteArray("new"), ReadFileBytes(real));
}

// On a disk that takes nothing more, or only a few pages, or is read-only,
// the old file stays byte for byte, the reason is the system's, and no
// temporary file is left; with room again the same write succeeds.
TEST(FileWriter, OnASmallDiskTheOldFileStaysWholeOrIsReplacedWhole)
{
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        TAVIX_SKIP_MISSING() << disk.Error().toStdString();
    const QString target = disk.FilePath(QStringLiteral("image.bin"));
    const QByteArray old = Pattern(10000, 'a');
    const QByteArray replacement = Pattern(30000, 'A');
    ASSERT_TRUE(WriteFileBytes(target, old));

    for (const DISK_LIMIT &limit : kDiskLimits) {
        SCOPED_TRACE(limit.name);
        ASSERT_TRUE(disk.Impose(limit));
        QString why;
        EXPECT_FALSE(WriteFileBytes(target, replacement, &why));
        EXPECT_EQ(QString::fromLatin1(limit.reason), why);
        // Pieces, as the exports write them.
        CFileWriter pieces(target);
        bool ok = pieces.Open();
        for (int i = 0; ok && i < 30; ++i)
            ok = pieces.Write(replacement.mid(i * 1000, 1000));
        EXPECT_FALSE(ok && pieces.Commit());
        EXPECT_EQ(QString::fromLatin1(limit.reason), pieces.ErrorText());
        EXPECT_EQ(old, ReadFileBytes(target));
        EXPECT_EQ(QStringList{QStringLiteral("image.bin")}, disk.Entries());
        ASSERT_TRUE(disk.Lift());
    }
    ASSERT_TRUE(WriteFileBytes(target, replacement));
    EXPECT_EQ(replacement, ReadFileBytes(target));
    EXPECT_EQ(QStringList{QStringLiteral("image.bin")}, disk.Entries());
}

// A writer killed while it writes leaves nothing beside the target; one
// killed after it named its temporary file leaves that file, which the next
// write of the target removes. A temporary file another writer still holds,
// and every file of another name, stay.
TEST(FileWriter, WhatAKilledWriterLeftGoesAtTheNextWrite)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("profile.csv"));
    ASSERT_TRUE(WriteFileBytes(target, "old"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFileWriter writer(target);
        if (writer.Open())
            (void)writer.Write(Pattern(200000, 'k'));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(QStringList{QStringLiteral("profile.csv")}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
    EXPECT_EQ(QByteArray("old"), ReadFileBytes(target));

    const QString prefix = CFileWriter::TempNamePrefix(QStringLiteral("profile.csv"));
    const QString stale = dir.filePath(prefix + QStringLiteral("Ab12Cd"));
    const QString held = dir.filePath(prefix + QStringLiteral("Xy34Zw"));
    const QStringList others = {QStringLiteral("profile.csv.backup"), prefix + QStringLiteral("notes"),
                                QStringLiteral("other.csv.tavix-tmp-Ab12Cd")};
    for (const QString &name : QStringList{stale, held})
        ASSERT_TRUE(WriteFileBytes(name, "left behind"));
    for (const QString &name : others)
        ASSERT_TRUE(WriteFileBytes(dir.filePath(name), "the user's"));
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, ::flock(holder, LOCK_EX));

    ASSERT_TRUE(WriteFileBytes(target, "new"));
    EXPECT_EQ(QByteArray("new"), ReadFileBytes(target));
    EXPECT_FALSE(QFile::exists(stale)) << "a temporary file nobody holds is removed";
    EXPECT_TRUE(QFile::exists(held)) << "one a writer holds stays";
    for (const QString &name : others)
        EXPECT_EQ(QByteArray("the user's"), ReadFileBytes(dir.filePath(name))) << name.toStdString();
    ::close(holder);
}
