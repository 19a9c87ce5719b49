// Host files of semihosting requests: names confined to the root folder, open modes.
#include "device/SemiHostPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A root folder with a file, a subfolder, links leading in and out, a FIFO,
// and a folder beside the root that nothing may reach.
class SemiHostPathTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The parameter selects how names are resolved: true walks the path component by
        // component, false leaves the confinement to openat2. The switch belongs to the class, not
        // to an object, so it holds for later tests as well until TearDown puts it back.
        SemiHostPath::UseComponentWalkForTest(GetParam());
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path() + QStringLiteral("/root");
        // The two folders are siblings, so a name such as ../outside/secret.txt would really
        // arrive at a file if the parent step were let through.
        m_outside = m_tmp.path() + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(m_outside));
        Write(m_root + QStringLiteral("/data.txt"), "0123456789");
        Write(m_root + QStringLiteral("/sub/inner.txt"), "inner");
        Write(m_outside + QStringLiteral("/secret.txt"), "secret");
        ASSERT_TRUE(QFile::link(m_outside, m_root + QStringLiteral("/link_out")));
        ASSERT_TRUE(QFile::link(m_outside + QStringLiteral("/secret.txt"), m_root + QStringLiteral("/secret_link")));
        // A relative link stays inside; an absolute one is refused even when it
        // points inside, as it names the path from the file system's root.
        ASSERT_EQ(0, ::symlink("sub", QFile::encodeName(m_root + QStringLiteral("/link_in")).constData()));
        ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/sub"), m_root + QStringLiteral("/link_abs")));
        // A plain open of a FIFO for reading blocks until a writer appears, and none does here, so
        // a resolver that did so would hang the test.
        ASSERT_EQ(0, ::mkfifo(QFile::encodeName(m_root + QStringLiteral("/fifo")).constData(), 0600));
    }
    // Runs after a failed assertion too, so a walk run does not leave its setting behind for the
    // next test.
    void TearDown() override { SemiHostPath::UseComponentWalkForTest(false); }

    // The assertions return from this helper only, so a caller carries on after a failure.
    // WriteOnly truncates, which lets a test reset a file by writing it again.
    static void Write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(data.size(), f.write(data));
    }
    // The marker text keeps a file that cannot be opened apart from an empty one.
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The caller owns a descriptor of zero or above and must close it; anything below is an
    // OPEN_ERR_ code. The name ends at its first zero byte here, so a name with one inside has to
    // go to OpenBeneath directly.
    int Open(const char *name, unsigned mode, int *err = nullptr)
    {
        int e = 0;
        const int fd = SemiHostPath::OpenBeneath(m_root, QByteArray(name), mode, &e);
        if (err)
            *err = e;
        return fd;
    }

    QTemporaryDir m_tmp;
    QString m_root, m_outside;
};

struct RefusalCase {
    const char *name;
    const char *path;
    unsigned mode;
    int result;   // the walk refuses every link, openat2 only those that leave
    int walkResult;
};
// Rows with mode 4 would create or truncate a file if the name got through, and the checks after
// the loop look for just that. The name "//./" counts as absolute rather than empty, because it
// starts with a separator.
const RefusalCase kRefusals[] = {
    {"absolute path", "/etc/passwd", 0, SemiHostPath::OPEN_ERR_ABSOLUTE, SemiHostPath::OPEN_ERR_ABSOLUTE},
    {"absolute path for writing", "/tmp/sh_escape.txt", 4, SemiHostPath::OPEN_ERR_ABSOLUTE,
     SemiHostPath::OPEN_ERR_ABSOLUTE},
    {"backslash absolute", "\\tmp\\x.txt", 4, SemiHostPath::OPEN_ERR_ABSOLUTE, SemiHostPath::OPEN_ERR_ABSOLUTE},
    {"drive letter", "C:x.txt", 4, SemiHostPath::OPEN_ERR_ABSOLUTE, SemiHostPath::OPEN_ERR_ABSOLUTE},
    {"parent", "../outside/secret.txt", 0, SemiHostPath::OPEN_ERR_PARENT, SemiHostPath::OPEN_ERR_PARENT},
    {"parent after a folder", "sub/../../outside/x.txt", 4, SemiHostPath::OPEN_ERR_PARENT,
     SemiHostPath::OPEN_ERR_PARENT},
    {"parent inside the root is refused too", "sub/../data.txt", 0, SemiHostPath::OPEN_ERR_PARENT,
     SemiHostPath::OPEN_ERR_PARENT},
    {"parent with backslashes", "sub\\..\\..\\x.txt", 4, SemiHostPath::OPEN_ERR_PARENT, SemiHostPath::OPEN_ERR_PARENT},
    {"folder link leading out", "link_out/secret.txt", 0, SemiHostPath::OPEN_ERR_OUTSIDE,
     SemiHostPath::OPEN_ERR_OUTSIDE},
    {"new file through a folder link out", "link_out/new.txt", 4, SemiHostPath::OPEN_ERR_OUTSIDE,
     SemiHostPath::OPEN_ERR_OUTSIDE},
    {"file link leading out", "secret_link", 2, SemiHostPath::OPEN_ERR_OUTSIDE, SemiHostPath::OPEN_ERR_OUTSIDE},
    {"truncating a file link leading out", "secret_link", 4, SemiHostPath::OPEN_ERR_OUTSIDE,
     SemiHostPath::OPEN_ERR_OUTSIDE},
    {"absolute link pointing inside", "link_abs/inner.txt", 0, SemiHostPath::OPEN_ERR_OUTSIDE,
     SemiHostPath::OPEN_ERR_OUTSIDE},
    {"FIFO (would block)", "fifo", 0, SemiHostPath::OPEN_ERR_NOT_REGULAR, SemiHostPath::OPEN_ERR_NOT_REGULAR},
    {"folder", "sub", 0, SemiHostPath::OPEN_ERR_NOT_REGULAR, SemiHostPath::OPEN_ERR_NOT_REGULAR},
    {"empty name", "", 0, SemiHostPath::OPEN_ERR_EMPTY, SemiHostPath::OPEN_ERR_EMPTY},
    {"only separators", "//./", 0, SemiHostPath::OPEN_ERR_ABSOLUTE, SemiHostPath::OPEN_ERR_ABSOLUTE},
    {"mode past a+b", "data.txt", 12, SemiHostPath::OPEN_ERR_BAD_MODE, SemiHostPath::OPEN_ERR_BAD_MODE},
};

TEST_P(SemiHostPathTest, RefusesNamesThatLeaveTheRoot)
{
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        const int fd = Open(c.path, c.mode);
        EXPECT_EQ(GetParam() ? c.walkResult : c.result, fd);
        // A name that opens against expectation has already failed the check above; closing it
        // keeps the descriptor from leaking into the next rows.
        if (fd >= 0)
            ::close(fd);
    }
    // Nothing outside was created, truncated or changed.
    EXPECT_EQ(QStringList {QStringLiteral("secret.txt")}, QDir(m_outside).entryList(QDir::Files));
    // Catches a truncation through secret_link with mode 4, which the list of file names alone
    // would not show.
    EXPECT_EQ("secret", Read(m_outside + QStringLiteral("/secret.txt")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/sh_escape.txt")));
}

TEST_P(SemiHostPathTest, NameWithNulInsideIsRefused)
{
    int err = 0;
    // The explicit length of 13 counts 8 characters of data.txt, the zero byte and 4 characters
    // after it. Without it the name would be cut to data.txt, which exists and would open.
    EXPECT_EQ(SemiHostPath::OPEN_ERR_EMPTY,
              SemiHostPath::OpenBeneath(m_root, QByteArray("data.txt\0../x", 13), 0, &err));
}

TEST_P(SemiHostPathTest, LinkThatStaysInsideIsFollowedUnlessLinksCannotBeChecked)
{
    // link_in is the relative link to sub, so this name leads to sub/inner.txt.
    const int fd = Open("link_in/inner.txt", 0);
    if (GetParam()) {
        // Without the kernel's confinement every link is refused.
        EXPECT_EQ(SemiHostPath::OPEN_ERR_OUTSIDE, fd);
        return;
    }
    ASSERT_GE(fd, 0);
    // Eight zeroed bytes leave a terminator behind the five that are read, as the string
    // comparison needs.
    char buf[8] = {};
    EXPECT_EQ(5, ::read(fd, buf, sizeof buf));
    EXPECT_STREQ("inner", buf);
    ::close(fd);
}

TEST_P(SemiHostPathTest, MissingRootOrMissingFile)
{
    int err = 0;
    // A null root and a root folder that does not exist give the same code. The host's error
    // number is checked only for the second, where a system call has something to report.
    EXPECT_EQ(SemiHostPath::OPEN_ERR_NO_ROOT, SemiHostPath::OpenBeneath(QString(), "data.txt", 0, &err));
    EXPECT_EQ(SemiHostPath::OPEN_ERR_NO_ROOT,
              SemiHostPath::OpenBeneath(m_root + QStringLiteral("/nope"), "data.txt", 0, &err));
    EXPECT_EQ(ENOENT, err);
    // These four modes open existing files only, so the name must still be missing after the loop.
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(SemiHostPath::OPEN_ERR_SYSTEM, Open("missing.txt", mode, &err));
        EXPECT_EQ(ENOENT, err);
    }
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/missing.txt")));
}

// What each ARM mode does to a file holding "0123456789" after writing "ab"
// at the position the open leaves (after reading one byte where it can).
struct ModeCase {
    unsigned mode;
    bool canRead;
    const char *after;   // the file afterwards; null: the write fails
};
// In modes 2 and 3 the read of one byte moves the position to 1, so "ab" replaces the characters 1
// and 2. Modes 4 to 7 truncate on opening, which leaves "ab" alone.
const ModeCase kModes[] = {
    {0, true, nullptr},          {1, true, nullptr},
    {2, true, "0ab3456789"},     {3, true, "0ab3456789"},
    {4, false, "ab"},            {5, false, "ab"},
    {6, true, "ab"},             {7, true, "ab"},
    // "a" and "a+" write at the end whatever the position (the read moved it).
    {8, false, "0123456789ab"},  {9, false, "0123456789ab"},
    {10, true, "0123456789ab"},  {11, true, "0123456789ab"},
};

TEST_P(SemiHostPathTest, ModesFollowTheCLibraryMeaning)
{
    for (const ModeCase &c : kModes) {
        SCOPED_TRACE(c.mode);
        // Written afresh for each mode, since the previous one may have changed or emptied the
        // file.
        Write(m_root + QStringLiteral("/mode.txt"), "0123456789");
        const int fd = Open("mode.txt", c.mode);
        ASSERT_GE(fd, 0);
        char b = 0;
        const ssize_t n = ::read(fd, &b, 1);
        // Only modes 0 to 3 are sure to read the '0'. Modes 6 and 7 have just emptied the file,
        // and for 10 and 11 the result of the read is left unchecked.
        if (c.canRead && c.mode < 6) {
            EXPECT_EQ(1, n);
            EXPECT_EQ('0', b);
        } else if (!c.canRead) {
            EXPECT_EQ(-1, n);
        }
        const ssize_t w = ::write(fd, "ab", 2);
        ::close(fd);
        if (c.after) {
            EXPECT_EQ(2, w);
            EXPECT_EQ(QByteArray(c.after), Read(m_root + QStringLiteral("/mode.txt")));
        } else {
            EXPECT_EQ(-1, w);
            EXPECT_EQ("0123456789", Read(m_root + QStringLiteral("/mode.txt")));
        }
    }
}

TEST_P(SemiHostPathTest, WriteModesCreateFilesInsideTheRoot)
{
    for (unsigned mode : {4u, 7u, 8u, 11u}) {
        SCOPED_TRACE(mode);
        // The mode in the name gives each pass a file that does not exist yet, so the open has to
        // create it.
        const QString name = QStringLiteral("sub/new%1.txt").arg(mode);
        const int fd = Open(name.toLatin1().constData(), mode);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);   // blocking again once known to be a file
        ::close(fd);
        EXPECT_TRUE(QFile::exists(m_root + QLatin1Char('/') + name));
    }
}

// A hard link inside the root may name a file outside it: no mode that
// writes opens it (nor truncates it on the way), reading still works.
TEST_P(SemiHostPathTest, HardLinkedFileIsNotWritten)
{
    // Path resolution cannot notice a hard link, as no step of the name leaves the root. Only the
    // file's link count, now 2, gives it away.
    ASSERT_EQ(0, ::link(QFile::encodeName(m_outside + QStringLiteral("/secret.txt")).constData(),
                        QFile::encodeName(m_root + QStringLiteral("/hard.txt")).constData()));
    for (unsigned mode = 2; mode <= 11; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(SemiHostPath::OPEN_ERR_LINKED, Open("hard.txt", mode));
    }
    // Modes 4 to 7 would empty the file, so the intact text shows that the refusal comes before
    // any truncation.
    EXPECT_EQ("secret", Read(m_outside + QStringLiteral("/secret.txt")));
    const int fd = Open("hard.txt", 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(QStringLiteral("the file has more than one name (a hard link) and is not written"),
              SemiHostPath::ErrorText(SemiHostPath::OPEN_ERR_LINKED, 0));
}

// Runs each test of the fixture twice, once per resolver.
INSTANTIATE_TEST_SUITE_P(Resolution, SemiHostPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             // The name becomes part of the test's name, where googletest accepts
                             // no spaces or punctuation.
                             return p.param ? std::string("ComponentWalk") : std::string("KernelBeneath");
                         });

} // namespace
