// The semihosting handler's operations on the simulated target: parameter blocks in target RAM, host files, console.
#include "device/SemiHost.h"

#include "device/SemiHostPath.h"
#include "foundation/CommandLine.h"
#include "platform/vexlo/Vexlo.h"
#include "platform/vexlo/VexloRegs.h"
#include "tests/device/SteppingTestUtil.h"
#include "tests/support/MissingTool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// Scratch RAM for parameter blocks and data, above the sample's data and below its stack.
constexpr U32 kScratch = 0x20010000;
// Bound that Put checks for the parameter blocks and data of one test.
constexpr U32 kScratchEnd = 0x2001C000;
// First address behind the RAM: a read that starts below it and runs on fails here.
constexpr U32 kRamEnd = 0x20020000;
// An address at which target reads fail, used for unreadable parameter blocks and strings.
constexpr U32 kUnmapped = 0x40000000;
constexpr U64 kPC = 0x08000100;

// A result of PerformOperation: its return value and the code for the target.
struct OpResult {
    // The two are independent: a declined SYS_REMOVE gives 0 here, as the request was dealt with,
    // and -1 as the code that the target sees.
    int rc;
    I32 code;
};

// The semihost sample on the simulated Cortex-M, halted at its entry, with the
// handler switched on, a root folder of its own and its texts recorded.
class SemiHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start returns an empty text on success and otherwise the reason, which goes into the
        // skip message. The handler belongs to the device, so the target has to be started before
        // it can be configured.
        const std::string why = m_target.Start(TestSupport::kSemihostCortexM);
        if (!why.empty())
            TAVIX_SKIP_MISSING() << why;
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.path() + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(m_root));
        Sh().SetRootPath(m_root);
        Sh().SetEnabled(true);
        // Direct: the texts are recorded in the order the handler emits them.
        QObject::connect(&Sh(), &CSemiHost::PrintDebug, &Sh(), [this](const QString &t) { m_debug += t; },
                         Qt::DirectConnection);
        QObject::connect(&Sh(), &CSemiHost::PrintError, &Sh(), [this](const QString &t) { m_errors << t; },
                         Qt::DirectConnection);
        // The signal carries the number of characters the target asked for, so a test can check
        // both that input was requested and how much.
        QObject::connect(&Sh(), &CSemiHost::InputRequestStarted, &Sh(), [this](U32 n) { m_inputRequests << n; },
                         Qt::DirectConnection);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp has given up early. With no program loaded it leaves
        // before it touches the device.
        if (m_target.Elf().Segments().empty())
            return;
        // The lambdas write to members that are destroyed before m_target, since members go in
        // reverse order of declaration. Sender and receiver are the handler itself, so this drops
        // just such connections, and it comes first so that switching off cannot reach them.
        QObject::disconnect(&Sh(), nullptr, &Sh(), nullptr);
        Sh().SetEnabled(false);
    }

    CSemiHost &Sh() { return m_target.Dev().SemiHost(); }

    // Places bytes in scratch RAM (word-aligned); their address.
    U32 Put(const QByteArray &bytes)
    {
        const U32 addr = m_next;
        // Rounds up to the next multiple of 4: 5 bytes at 0x20010000 move the next address to
        // 0x20010008, 4 bytes to 0x20010004. Nothing is ever given back, so an address stays valid
        // for the whole test.
        m_next = (m_next + U32(bytes.size()) + 3) & ~3u;
        EXPECT_LE(m_next, kScratchEnd);
        // VEXLOARM_WriteMem returns the number of bytes written, unlike VEXLOARM_ReadMem in Peek,
        // which returns 0 on success.
        EXPECT_EQ(bytes.size(), VEXLOARM_WriteMem(addr, U32(bytes.size()), bytes.constData()));
        return addr;
    }
    // The added byte is the terminating zero, which belongs to the data placed in the target.
    U32 Str(const char *text) { return Put(QByteArray(text, int(strlen(text)) + 1)); }
    U32 Block(std::initializer_list<U32> words)
    {
        QByteArray b;
        // Copies the word in the host's byte order, so the tests rely on host and target both
        // being little-endian.
        for (U32 w : words)
            b.append(reinterpret_cast<const char *>(&w), 4);
        return Put(b);
    }
    QByteArray Peek(U32 addr, U32 n)
    {
        QByteArray b(int(n), '\0');
        EXPECT_EQ(0, VEXLOARM_ReadMem(addr, n, b.data()));
        return b;
    }

    // Calls the handler directly, without the target executing a semihosting instruction. The code
    // comes back unsigned and is turned into a signed value, so that failures compare as -1.
    OpResult Op(U32 opcode, U64 param)
    {
        U32 code = 0;
        const int rc = Sh().PerformOperation(opcode, param, kPC, code);
        return {rc, I32(code)};
    }
    // The block holds the address of the name, the mode and the length without the terminating
    // zero. The name is placed in RAM first, as its address goes into the block.
    I32 Open(const char *name, U32 mode) { return Op(CSemiHost::SYS_OPEN, Block({Str(name), mode, U32(strlen(name))})).code; }
    I32 Close(I32 h) { return Op(CSemiHost::SYS_CLOSE, Block({U32(h)})).code; }
    // Returns the number of bytes that were not written, so 0 means complete success.
    I32 Write(I32 h, const QByteArray &data)
    {
        return Op(CSemiHost::SYS_WRITE, Block({U32(h), Put(data), U32(data.size())})).code;
    }
    // The code and the bytes that arrived in the target buffer.
    I32 Read(I32 h, U32 n, QByteArray *data)
    {
        // The buffer is zeroed first, so bytes that the read did not deliver come back as 0. The
        // returned code counts the bytes that were not read.
        const U32 buf = Put(QByteArray(int(n), '\0'));
        const I32 code = Op(CSemiHost::SYS_READ, Block({U32(h), buf, n})).code;
        *data = Peek(buf, n);
        return code;
    }
    I32 OneWord(U32 opcode, U32 word) { return Op(opcode, Block({word})).code; }
    I32 Errno() { return Op(CSemiHost::SYS_ERRNO, 0).code; }
    // Reads the file on the host, past the handler, to show what really reached the disk.
    QByteArray HostFile(const QString &name)
    {
        QFile f(m_root + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Forgets the recorded texts and input requests, not the scratch RAM, so addresses from before
    // remain usable.
    void Clear()
    {
        m_debug.clear();
        m_errors.clear();
        m_inputRequests.clear();
    }

    CSteppingTarget m_target;
    QTemporaryDir m_tmp;
    QString m_root;
    // Next free scratch address; it only grows and starts over with each test's new fixture.
    U32 m_next = kScratch;
    QString m_debug;
    QStringList m_errors;
    QList<U32> m_inputRequests;
};

TEST_F(SemiHostTest, ConsoleHandles)
{
    // The special name ":tt" gives the same console handle for reading and for writing, and
    // creates no file in the root.
    EXPECT_EQ(CSemiHost::CONSOLE_HANDLE, Open(":tt", 0));
    EXPECT_EQ(CSemiHost::CONSOLE_HANDLE, Open(":tt", 4));
    EXPECT_EQ(0, Write(CSemiHost::CONSOLE_HANDLE, "to tt "));
    // Handle 1 works as console output without having been opened. Both writes end up in one text,
    // in order.
    EXPECT_EQ(0, Write(1, "to one\n"));
    EXPECT_EQ("to tt to one\n", m_debug);
    EXPECT_EQ(1, OneWord(CSemiHost::SYS_ISTTY, U32(CSemiHost::CONSOLE_HANDLE)));
    EXPECT_EQ(1, OneWord(CSemiHost::SYS_ISTTY, 1));
    EXPECT_EQ(0, OneWord(CSemiHost::SYS_FLEN, U32(CSemiHost::CONSOLE_HANDLE)));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('|').toStdString();
    // The console is never in the file table: closing it fails like a bad handle.
    EXPECT_EQ(-1, Close(CSemiHost::CONSOLE_HANDLE));
    EXPECT_EQ(9, Errno());
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_CLOSE failed. Invalid file handle.")}, m_errors);
    const I32 f = Open("plain.txt", 4);
    // File handles are expected from 3 up, so they cannot be confused with the low numbers that
    // stand for the console.
    ASSERT_GE(f, 3);
    EXPECT_EQ(0, OneWord(CSemiHost::SYS_ISTTY, U32(f)));
    EXPECT_EQ(0, Close(f));
}

struct Write0Case {
    const char *name;
    QByteArray text;
    QString printed;
};

TEST_F(SemiHostTest, WriteCAndWrite0)
{
    // The parameter is the address of the character, not the character itself.
    EXPECT_EQ(0, Op(CSemiHost::SYS_WRITEC, Put("Z")).code);
    EXPECT_EQ("Z", m_debug);
    // A carriage return is added only where none stands before the line feed: "a\nb\r\nc\n" gains
    // two, for the first and the last line, and its middle line stays as it is.
    const Write0Case cases[] = {
        {"plain text", "hello", "hello"},
        {"line feeds get a carriage return", "a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
        {"a line feed that starts a chunk stays alone", "\nx", "\nx"},
        {"bytes above 127 pass unchanged", "\xe9t\xe9", QString::fromLatin1("\xe9t\xe9")},
    };
    for (const Write0Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // The zero is added explicitly, because the one that QByteArray keeps behind its data is
        // not part of size() and Put would not copy it.
        EXPECT_EQ(0, Op(CSemiHost::SYS_WRITE0, Put(c.text + '\0')).code);
        EXPECT_EQ(c.printed, m_debug);
        EXPECT_TRUE(m_errors.isEmpty());
    }
    // A string across a 4 KB page boundary is read in chunks and printed in order.
    Clear();
    QByteArray across;
    for (int i = 0; i < 300; i++)
        across += char('a' + i % 26);
    // Half of the 300 characters lie below the page boundary at 0x20012000 and half above. The 301
    // bytes written include the terminator. The address is far above what Put has handed out so
    // far, so nothing is overwritten.
    const U32 at = 0x20012000 - 150;
    ASSERT_EQ(301, VEXLOARM_WriteMem(at, 301, (across + '\0').constData()));
    Op(CSemiHost::SYS_WRITE0, at);
    EXPECT_EQ(QString::fromLatin1(across), m_debug);
}

TEST_F(SemiHostTest, Write0WithoutTerminator)
{
    // 5,000 characters: the first 4,096 in order, then the missing terminator.
    QByteArray text;
    // The running digits make a lost or swapped chunk visible. The terminator exists, but at
    // offset 5000, past the 4096 bytes that the handler searches.
    for (int i = 0; i < 5000; i++)
        text += char('0' + i % 10);
    Op(CSemiHost::SYS_WRITE0, Put(text + '\0'));
    EXPECT_EQ(QString::fromLatin1(text.left(4096)), m_debug);
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_WRITE0 failed. Could not find string terminating 0. 4096 bytes read.")},
              m_errors);
    // Running into the end of RAM: what could be read, then the failed reads.
    Clear();
    const QByteArray tail(200, 'x');
    // The text fills the last 200 bytes of RAM, so there is no room for a terminator and the next
    // read would leave the RAM.
    ASSERT_EQ(200, VEXLOARM_WriteMem(kRamEnd - 200, 200, tail.constData()));
    Op(CSemiHost::SYS_WRITE0, kRamEnd - 200);
    EXPECT_EQ(QString::fromLatin1(tail), m_debug);
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_WRITE0 failed. Could not find string terminating 0. 200 bytes read.")},
              m_errors);
    Clear();
    // Here not even the first byte can be read: nothing is printed and the message counts 0 bytes.
    Op(CSemiHost::SYS_WRITE0, kUnmapped);
    EXPECT_EQ(QString(), m_debug);
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_WRITE0 failed. Could not find string terminating 0. 0 bytes read.")},
              m_errors);
}

TEST_F(SemiHostTest, FileRoundTrip)
{
    I32 f = Open("data.txt", 4);
    ASSERT_GE(f, 3);
    EXPECT_EQ(0, Write(f, "hello world\n"));
    // The length already includes the 12 bytes just written, although the file is still open.
    EXPECT_EQ(12, OneWord(CSemiHost::SYS_FLEN, U32(f)));
    EXPECT_EQ(0, Close(f));
    EXPECT_EQ("hello world\n", HostFile(QStringLiteral("data.txt")));

    f = Open("data.txt", 1);
    ASSERT_GE(f, 3);
    QByteArray got;
    EXPECT_EQ(0, Read(f, 5, &got));
    EXPECT_EQ("hello", got);
    // Seeking to 6 in the 12 bytes leaves 6, so a read of 20 delivers "world\n" and reports 20 - 6
    // = 14 as missing.
    EXPECT_EQ(0, Op(CSemiHost::SYS_SEEK, Block({U32(f), 6})).code);
    EXPECT_EQ(14, Read(f, 20, &got));   // the bytes that were not read
    EXPECT_EQ("world\n", got.left(6));
    // At the end of the file nothing is delivered, so the whole count of 8 comes back. This is how
    // the target recognizes the end.
    EXPECT_EQ(8, Read(f, 8, &got));
    EXPECT_EQ(0, Close(f));
    EXPECT_EQ(-1, Close(f));            // a closed handle is gone
    // Of the two closes only the second left a message.
    EXPECT_TRUE(m_errors.size() == 1 && m_errors[0].contains(QStringLiteral("Invalid file handle")));

    // Reading modes do not create; the host's error number tells why.
    EXPECT_EQ(-1, Open("missing.txt", 0));
    EXPECT_EQ(ENOENT, Errno());
    EXPECT_EQ(-1, Open("missing.txt", 2));
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/missing.txt")));
    // The same name opens with mode 4, so the failures before came from the mode and not from the
    // name.
    const I32 created = Open("missing.txt", 4);
    EXPECT_GE(created, 3);
    EXPECT_EQ(0, Close(created));
    EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/missing.txt")));
}

TEST_F(SemiHostTest, AppendModesWriteAtTheEnd)
{
    I32 f = Open("log.txt", 4);
    Write(f, "one\n");
    Close(f);
    f = Open("log.txt", 8);   // "a"
    EXPECT_EQ(0, Write(f, "two\n"));
    Close(f);
    f = Open("log.txt", 10);  // "a+": reads where it seeks, writes at the end
    ASSERT_GE(f, 3);
    EXPECT_EQ(0, Op(CSemiHost::SYS_SEEK, Block({U32(f), 0})).code);
    QByteArray got;
    EXPECT_EQ(0, Read(f, 3, &got));
    EXPECT_EQ("one", got);
    // The read left the position at 3, yet the text must land behind the 8 bytes already there.
    // That makes 8 + 6 = 14 for the length below.
    EXPECT_EQ(0, Write(f, "three\n"));
    EXPECT_EQ(14, OneWord(CSemiHost::SYS_FLEN, U32(f)));
    Close(f);
    f = Open("log.txt", 11);  // "a+b"
    EXPECT_EQ(0, Write(f, "four\n"));
    Close(f);
    EXPECT_EQ("one\ntwo\nthree\nfour\n", HostFile(QStringLiteral("log.txt")));
}

// A name that SYS_OPEN must refuse, with the reason expected inside the error text.
struct RefusedOpen {
    const char *name;
    const char *path;
    U32 mode;
    const char *reason;
};

TEST_F(SemiHostTest, OpenIsConfinedToTheRootFolder)
{
    const QString outside = m_tmp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The link exists inside the root, so only following it shows that the path leads out.
    ASSERT_TRUE(QFile::link(outside, m_root + QStringLiteral("/link_out")));
    const RefusedOpen cases[] = {
        {"absolute path", "/tmp/tavix_sh_escape.txt", 4, "absolute paths are not allowed"},
        {"parent folder", "../outside/escape.txt", 4, "the path leaves the semihosting root folder"},
        {"parent behind a folder", "a/../../outside/escape.txt", 6, "the path leaves the semihosting root folder"},
        {"link out of the root", "link_out/escape.txt", 8, "the path leads out of the semihosting root folder"},
    };
    for (const RefusedOpen &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        EXPECT_EQ(-1, Open(c.path, c.mode));
        // Stops the test if there is no message, since the next check reads the first entry.
        ASSERT_EQ(1, m_errors.size());
        // The message quotes the name as the target passed it, not a resolved host path.
        EXPECT_EQ(QStringLiteral("Command SYS_OPEN failed: %1: \"%2\"\n").arg(QLatin1String(c.reason), QLatin1String(c.path)),
                  m_errors[0]);
    }
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/tavix_sh_escape.txt")));
    // Without a root nothing opens.
    Sh().SetRootPath(QString());
    Clear();
    EXPECT_EQ(-1, Open("data.txt", 4));
    EXPECT_EQ(1, m_errors.size());
}

TEST_F(SemiHostTest, OpenLimitsAndUnreadableBlocks)
{
    // 255 characters are already too many. The name is otherwise harmless, so the message can only
    // come from its length.
    const QByteArray longName(255, 'n');
    EXPECT_EQ(-1, Op(CSemiHost::SYS_OPEN, Block({Str(longName.constData()), 4, 255})).code);
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_OPEN failed: max. file name size exceeded")}, m_errors);
    Clear();
    // An unreadable parameter block fails the operation itself, so the return value is checked.
    // Below, the block is readable and only the name's address is not, and the code for the target
    // is checked.
    EXPECT_EQ(-1, Op(CSemiHost::SYS_OPEN, kUnmapped).rc);
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_OPEN failed: target memory could not be read")}, m_errors);
    Clear();
    EXPECT_EQ(-1, Op(CSemiHost::SYS_OPEN, Block({kUnmapped, 0, 4})).code);
    EXPECT_EQ(QStringList {QStringLiteral("Command SYS_OPEN failed: target memory could not be read")}, m_errors);
    Clear();
    // 11 is the highest mode. The target learns of a bad one through the error number, as with a
    // failed host call.
    EXPECT_EQ(-1, Open("data.txt", 12));
    EXPECT_EQ(EINVAL, Errno());
}

// An operation on a handle that was never opened, or with a length past the limits.
struct HandleCase {
    const char *name;
    // An empty word list makes the test pass an unmapped address instead of a block.
    U32 opcode;
    std::vector<U32> words;   // U32(-2) stands for a scratch buffer
    I32 code;
    int errnoAfter;           // 0: not checked
    const char *text;         // error or debug text; null none
};

TEST_F(SemiHostTest, BadHandlesAndLimits)
{
    // A marker for the table, which is written before the buffer's address is known; the loop puts
    // the address in its place.
    const U32 kBuf = U32(-2);
    // A count of 0 succeeds without a look at the handle: writing nothing to handle 77 gives 0,
    // and reading nothing from handle 1 does not wait for input. A count of 1000000 is refused
    // even on a console handle.
    const HandleCase cases[] = {
        {"close", CSemiHost::SYS_CLOSE, {77}, -1, 9, "Command SYS_CLOSE failed. Invalid file handle."},
        {"seek", CSemiHost::SYS_SEEK, {77, 0}, -1, 9, "Command SYS_SEEK failed. Invalid file handle."},
        {"length", CSemiHost::SYS_FLEN, {77}, -1, 9, "Command SYS_FLEN failed. Invalid file handle."},
        {"write", CSemiHost::SYS_WRITE, {77, kBuf, 4}, -1, 9, "Command SYS_WRITE failed. Invalid file handle."},
        {"read", CSemiHost::SYS_READ, {77, kBuf, 4}, -1, 9, nullptr},
        {"write of nothing", CSemiHost::SYS_WRITE, {77, kBuf, 0}, 0, 0, nullptr},
        {"read of nothing", CSemiHost::SYS_READ, {1, kBuf, 0}, 0, 0, nullptr},
        {"write past the limit", CSemiHost::SYS_WRITE, {1, kBuf, 1000000}, -1, 0,
         "Command SYS_WRITE failed. data limit exceeded."},
        {"read past the limit", CSemiHost::SYS_READ, {1, kBuf, 1000000}, -1, 0,
         "Command SYS_READ failed. data size exceeds limit."},
        {"unreadable close block", CSemiHost::SYS_CLOSE, {}, -1, 0,
         "Command SYS_CLOSE failed. target memory could not be read."},
        {"unreadable terminal block", CSemiHost::SYS_ISTTY, {}, -1, 0,
         "Command SysIsTty failed. target memory could not be read."},
        {"unreadable seek block", CSemiHost::SYS_SEEK, {}, -1, 0,
         "Command SYS_SEEK failed. Target memory could not be read."},
        {"unreadable length block", CSemiHost::SYS_FLEN, {}, -1, 0,
         "Command SYS_FLEN failed. Target memory could not be read."},
    };
    const U32 buf = Put(QByteArray(16, 'b'));
    for (const HandleCase &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // Stays in place for the rows without words, whose block is meant to be unreadable.
        U64 param = kUnmapped;
        if (!c.words.empty()) {
            QByteArray b;
            for (U32 w : c.words) {
                const U32 v = w == kBuf ? buf : w;
                b.append(reinterpret_cast<const char *>(&v), 4);
            }
            param = Put(b);
        }
        EXPECT_EQ(c.code, Op(c.opcode, param).code);
        // Checked only where the row names a number, as the other rows make no statement about
        // what SYS_ERRNO returns.
        if (c.errnoAfter) {
            EXPECT_EQ(c.errnoAfter, Errno());
        }
        // Some messages come through PrintError and others through PrintDebug. Joining them checks
        // the text and also that there is no second one, without fixing the channel.
        const QString all = m_errors.join(QString()) + m_debug;
        EXPECT_EQ(c.text ? QString::fromLatin1(c.text) : QString(), all);
    }
}

// An operation that never does its work, with the exact text and the signal through which it is
// reported. Two nulls mean that it fails silently.
struct DeclinedCase {
    U32 opcode;
    int rc;
    const char *error;   // PrintError text, or null
    const char *debug;   // PrintDebug text, or null
};

TEST_F(SemiHostTest, DeclinedAndUnsupportedOperations)
{
    // A real file for SYS_REMOVE and SYS_RENAME to aim at, so its survival at the end means
    // something.
    QFile keep(m_root + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The message shows the opcode in decimal, so 0x99 appears as 153 and 0x20 as 32.
    const DeclinedCase cases[] = {
        {CSemiHost::SYS_TMPNAM, 0, "Command SYS_TMPNAM failed: declined for security reasons.", nullptr},
        {CSemiHost::SYS_REMOVE, 0,
         "Command SYS_REMOVE failed: target tries to remove file. Declined for security reasons.", nullptr},
        {CSemiHost::SYS_RENAME, 0,
         "Command SYS_RENAME failed: target tries to rename file. Declined for security reasons.", nullptr},
        {CSemiHost::SYS_SYSTEM, 0,
         "Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. Declined for "
         "security reasons.",
         nullptr},
        {CSemiHost::SYS_ELAPSED, 0, "Command SYS_ELAPSED failed: command is not supported.", nullptr},
        {CSemiHost::SYS_TICKFREQ, 0, nullptr, "Command SYS_TICKFREQ failed: command not supported."},
        {0x99, CSemiHost::SH_UNSUPPORTED, "Unsupported semihosting opcode 153.\n\n", nullptr},
        {0x20, CSemiHost::SH_UNSUPPORTED, "Unsupported semihosting opcode 32.\n\n", nullptr},
        {CSemiHost::SYS_RESERVED_23, CSemiHost::SH_UNSUPPORTED, nullptr, nullptr},
    };
    const U32 name = Str("keep.txt");
    for (const DeclinedCase &c : cases) {
        SCOPED_TRACE(c.opcode);
        Clear();
        // One block serves all rows: name and length for a removal, and the same pair again as the
        // new name for a rename. The length 8 is that of keep.txt without its zero.
        const OpResult r = Op(c.opcode, Block({name, 8, name, 8}));
        EXPECT_EQ(c.rc, r.rc);
        EXPECT_EQ(-1, r.code);
        EXPECT_EQ(c.error ? QStringList {QString::fromLatin1(c.error)} : QStringList(), m_errors);
        EXPECT_EQ(c.debug ? QString::fromLatin1(c.debug) : QString(), m_debug);
    }
    EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/keep.txt")));
    char text[16];
    EXPECT_EQ(0, CSemiHost::PrintOperationName(CSemiHost::SYS_OPEN, text, sizeof text));
    EXPECT_STREQ("SYS_OPEN", text);
    // An unknown opcode returns -1 but still leaves a printable "?" in the buffer.
    EXPECT_EQ(-1, CSemiHost::PrintOperationName(0x77, text, sizeof text));
    EXPECT_STREQ("?", text);
    // With a size of 0 there is no room even for a terminator, so a known opcode fails too.
    EXPECT_EQ(-1, CSemiHost::PrintOperationName(CSemiHost::SYS_OPEN, text, 0));
}

TEST_F(SemiHostTest, ClockTimeAndInformation)
{
    const I32 c1 = Op(CSemiHost::SYS_CLOCK, 0).code;
    // 30 ms are 3 centiseconds; the check below asks for 2 and so leaves room for rounding.
    usleep(30000);
    const I32 c2 = Op(CSemiHost::SYS_CLOCK, 0).code;
    // Centiseconds since the target started (its last reset, moments ago).
    EXPECT_GE(c1, 0);
    // 6000 centiseconds are one minute, a wide bound that still catches a clock counting from some
    // other start.
    EXPECT_LT(c1, 6000);
    EXPECT_GE(c2 - c1, 2);
    const I64 now = QDateTime::currentSecsSinceEpoch();
    // The code goes through U32 first, so that a time above the signed 32-bit range would not turn
    // negative. Two seconds of difference allow for the clock ticking on between the two readings.
    EXPECT_LE(std::abs(I64(U32(Op(CSemiHost::SYS_TIME, 0).code)) - now), 2);
    EXPECT_EQ(0, Op(CSemiHost::SYS_ISERROR, Block({U32(-1)})).code);

    // The block holds a pointer to four words for the result. They are filled with 0x55
    // beforehand, so the zeros found afterwards must have been written by the handler.
    const U32 heap = Put(QByteArray(16, '\x55'));
    EXPECT_EQ(0, Op(CSemiHost::SYS_HEAPINFO, Block({heap})).code);
    EXPECT_EQ(QByteArray(16, '\0'), Peek(heap, 16));

    const QByteArray cmdline = GetCommandLineText().toLocal8Bit();
    const U32 buf = Put(QByteArray(512, '\x55'));
    const U32 block = Block({buf, 512});
    EXPECT_EQ(0, Op(CSemiHost::SYS_GET_CMDLINE, block).code);
    EXPECT_EQ(cmdline + '\0', Peek(buf, U32(cmdline.size()) + 1));
    // The handler replaces the buffer size in the block's second word, at offset 4, with the
    // length of the text, not counting the terminator.
    EXPECT_EQ(QByteArray::number(cmdline.size()), QByteArray::number(*reinterpret_cast<const U32 *>(Peek(block + 4, 4).constData())));
    // A small buffer gets as much as fits, terminated.
    const U32 small = Put(QByteArray(8, '\x55'));
    const U32 smallBlock = Block({small, 4});
    EXPECT_EQ(0, Op(CSemiHost::SYS_GET_CMDLINE, smallBlock).code);
    // A size of 4 leaves room for 3 characters and the zero. The 4 bytes behind must keep their
    // 0x55, which shows that the handler respects the size given and not the memory behind it.
    EXPECT_EQ(cmdline.left(3) + '\0' + QByteArray(4, '\x55'), Peek(small, 8));
    EXPECT_EQ(-1, Op(CSemiHost::SYS_GET_CMDLINE, kUnmapped).code);
}

TEST_F(SemiHostTest, ExitReasons)
{
    // For this operation the parameter is the reason itself and not the address of a block.
    EXPECT_EQ(0, Op(CSemiHost::SYS_EXIT, CSemiHost::EXIT_APPLICATION).rc);
    EXPECT_EQ("Target application exited normally.\n", m_debug);
    Clear();
    EXPECT_EQ(0, Op(CSemiHost::SYS_EXIT, CSemiHost::EXIT_RUNTIME_ERROR).rc);
    EXPECT_EQ("Target application exited with error.\n", m_debug);
    Clear();
    // An unknown status keeps the request open: the target stays halted.
    EXPECT_EQ(CSemiHost::SH_PENDING, Op(CSemiHost::SYS_EXIT, 0x2ABCD).rc);
    EXPECT_EQ("Target application exited with unknown status (0x2ABCD).\n", m_debug);
}

TEST_F(SemiHostTest, SwitchedOffRefusesEverything)
{
    Sh().SetEnabled(false);
    // The return value differs from that of an unsupported or failed operation, and the text must
    // not be printed.
    EXPECT_EQ(CSemiHost::SH_DISABLED, Op(CSemiHost::SYS_WRITE0, Str("x")).rc);
    EXPECT_TRUE(m_debug.isEmpty());
}

// A console read waiting for the terminal's input line, answered through the device job.
struct InputCase {
    const char *name;
    U32 asked;
    const char *typed;
    QByteArray arrives;   // the buffer afterwards
    U32 code;             // what the target receives in r0
};

TEST_F(SemiHostTest, ConsoleInputArrivesThroughTheDevice)
{
    const InputCase cases[] = {
        {"a line as long as the buffer", 3, "xyz", "xyz", 0},
        {"a longer line is cut", 10, "abcdefghijkl", "abcdefghij", 0},
        // Delivered as it is: the target learns how many bytes did not come.
        {"a shorter line", 10, "abcd", QByteArray("abcd") + QByteArray(6, '.'), 6},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // The dots mark the bytes that no input has overwritten.
        const U32 buf = Put(QByteArray(int(c.asked), '.'));
        const OpResult r = Op(CSemiHost::SYS_READ, Block({U32(CSemiHost::CONSOLE_HANDLE), buf, c.asked}));
        ASSERT_EQ(CSemiHost::SH_PENDING, r.rc);
        // The request announces the size of the target's buffer, 3 or 10 here, whatever is typed
        // later.
        EXPECT_EQ(QList<U32> {c.asked}, m_inputRequests);
        EXPECT_TRUE(Sh().IsInputInProgress());
        EXPECT_EQ(I32(c.asked), Sh().InputCount());
        // Cleared before the job is scheduled; otherwise the wait below could be satisfied by the
        // line of the previous case.
        m_target.Rec().Clear();
        ASSERT_EQ(0, m_target.Dev().ScheduleSetSHInputText(c.typed));
        // The input reaches the target as a memory write, so its completion is the sign to wait
        // for.
        ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceWriteMemDone"));
        EXPECT_FALSE(Sh().IsInputInProgress());
        EXPECT_EQ(c.arrives, Peek(buf, c.asked));
        // r0 receives the number of bytes that did not come: 10 asked and 4 typed give 6. The 12
        // characters of the longer line are cut to 10, so nothing is missing and r0 is 0.
        EXPECT_EQ(c.code, U32(m_target.ReadReg(VEXLO_ARM_R0)));
    }
}

TEST_F(SemiHostTest, ConsoleCharacterAndRefusedInput)
{
    // Nothing awaited: the text changes nothing and the job fails.
    m_target.Rec().Clear();
    ASSERT_EQ(0, m_target.Dev().ScheduleSetSHInputText("q"));
    // Waits for the common beginning of the success and the failure line, so either ends the wait;
    // the check that follows tells them apart.
    ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceSetSHInputText"));
    EXPECT_TRUE(m_target.Rec().lines.last().startsWith(QStringLiteral("OnDeviceSetSHInputTextFailed")));

    // The first text is a single byte above 127. The second is longer than the one character
    // awaited, and only its 'x' may arrive.
    for (const char *typed : {"\xe9", "xyz"}) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(CSemiHost::SH_PENDING, Op(CSemiHost::SYS_READC, 0).rc);
        EXPECT_EQ(1, Sh().InputCount());
        // No text: no job data, the read keeps waiting.
        EXPECT_EQ(-1, m_target.Dev().ScheduleSetSHInputText(""));
        EXPECT_TRUE(Sh().IsInputInProgress());
        m_target.Rec().Clear();
        ASSERT_EQ(0, m_target.Dev().ScheduleSetSHInputText(typed));
        // A single character goes to a register and not to a buffer, so the job reports its own
        // completion here instead of a memory write.
        ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceSetSHInputTextDone"));
        // The character code, also above 127.
        EXPECT_EQ(U8(typed[0]), U32(m_target.ReadReg(VEXLO_ARM_R0)));
        EXPECT_FALSE(Sh().IsInputInProgress());
    }
}

// A cancel is reported only for a request that waits: every start, step and
// continue asks for one, and nothing else is a cancel worth a notice.
TEST_F(SemiHostTest, CancelReportsOnlyAWaitingRequest)
{
    int canceled = 0;
    // The lambda refers to a local variable. TearDown drops the connection before it switches the
    // handler off, so no signal from there arrives after the variable is gone.
    QObject::connect(&Sh(), &CSemiHost::OperationCanceled, &Sh(), [&] { ++canceled; }, Qt::DirectConnection);
    Sh().CancelOperation();
    EXPECT_EQ(0, canceled) << "nothing pending";
    // The size of 5 includes the terminating zero, so the operation completes and leaves nothing
    // waiting.
    ASSERT_EQ(CSemiHost::SH_DONE, Op(CSemiHost::SYS_WRITE0, Put(QByteArray("done\0", 5))).rc);
    Sh().CancelOperation();
    EXPECT_EQ(0, canceled) << "a completed request";
    ASSERT_EQ(CSemiHost::SH_PENDING, Op(CSemiHost::SYS_READC, 0).rc);
    Sh().CancelOperation();
    EXPECT_EQ(1, canceled) << "a waiting read";
    EXPECT_FALSE(Sh().IsInputInProgress());
    // The first cancel has ended the request, so a second one must not report it again.
    Sh().CancelOperation();
    EXPECT_EQ(1, canceled) << "dropped already";
}

// A program that opens without closing cannot use up the debugger's file
// descriptors: past the bound an open fails with EMFILE and touches nothing.
TEST_F(SemiHostTest, OpenFilesAreBounded)
{
    std::vector<I32> handles;
    for (size_t i = 0; i < CSemiHost::MAX_OPEN_FILES; ++i) {
        // Each open of the same name takes a handle of its own, so one file is enough to reach the
        // bound. Mode 8 appends and needs no existing file.
        handles.push_back(Open("many.txt", 8));
        ASSERT_GE(handles.back(), 3) << i;
    }
    QFile kept(m_root + QStringLiteral("/kept.txt"));
    // Written directly on the host, because the target has no handle left to do it with.
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    ASSERT_EQ(4, kept.write("kept"));
    kept.close();
    Clear();
    // Mode 4 would empty the file, so its content proves that the bound is checked before the host
    // file is opened.
    EXPECT_EQ(-1, Open("kept.txt", 4));
    EXPECT_EQ(EMFILE, Errno());
    EXPECT_EQ("kept", HostFile(QStringLiteral("kept.txt"))) << "the refused open truncated nothing";
    ASSERT_EQ(1, m_errors.size());
    EXPECT_EQ(QStringLiteral("Command SYS_OPEN failed: the target holds 64 files open already: \"kept.txt\"\n"),
              m_errors[0]);
    // A closed file makes room again.
    EXPECT_EQ(0, Close(handles.back()));
    const I32 again = Open("kept.txt", 0);
    EXPECT_GE(again, 3);
    EXPECT_EQ(0, Close(again));
    // This handle was closed above to make room, and closing it again in the loop would fail.
    handles.pop_back();
    for (I32 h : handles)
        EXPECT_EQ(0, Close(h));
}

// A reset ends the program that asked: its console read no longer waits,
// and input typed afterwards goes nowhere.
TEST_F(SemiHostTest, AResetDropsAWaitingReadAndTheFiles)
{
    const I32 f = Open("kept.txt", 4);
    ASSERT_GE(f, 3);
    const U32 buf = Put(QByteArray(8, '.'));
    // The read has to be waiting before the reset, or the checks after it would pass without
    // proving anything.
    ASSERT_EQ(CSemiHost::SH_PENDING, Op(CSemiHost::SYS_READ, Block({U32(CSemiHost::CONSOLE_HANDLE), buf, 8})).rc);
    m_target.Rec().Clear();
    ASSERT_EQ(0, m_target.Dev().ScheduleReset(RM_RESET_HALT));
    // The reset runs as a job of the device, so its effect on the handler can be checked only
    // after this line has come.
    ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceResetDone"));
    EXPECT_FALSE(Sh().IsInputInProgress());
    // Scheduling succeeds, as the job itself is valid; it fails when it runs and finds no read
    // waiting.
    ASSERT_EQ(0, m_target.Dev().ScheduleSetSHInputText("late"));
    ASSERT_TRUE(DeviceTest::WaitForLine(m_target.Rec(), "OnDeviceSetSHInputText"));
    EXPECT_TRUE(m_target.Rec().lines.last().startsWith(QStringLiteral("OnDeviceSetSHInputTextFailed")));
    // The untouched dots show that the late input was not written to the buffer of the dropped
    // read.
    EXPECT_EQ(QByteArray(8, '.'), Peek(buf, 8));
    EXPECT_EQ(-1, Close(f)) << "the file went with the program";
}

// Uses no fixture, as the device must exist without a target being started.
TEST(SemiHostDevice, NotConnected)
{
    std::unique_ptr<CDevice> dev = CDevice::Create();
    // Switched on first, so that the refusal is due to the lacking connection and not reported as
    // SH_DISABLED.
    dev->SemiHost().SetEnabled(true);
    U32 code = 0;
    EXPECT_EQ(CSemiHost::SH_NOT_CONNECTED, dev->SemiHost().PerformOperation(CSemiHost::SYS_TIME, 0, 0, code));
    EXPECT_EQ(-1, dev->SemiHost().SetInputText("x"));
}

} // namespace
