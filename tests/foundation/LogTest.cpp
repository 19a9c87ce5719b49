// The log sink: routing by flags, prefixes, text cleaning, batching, and the
// faults it must survive (unopened log file, messages raised inside the sink).
#include "foundation/CommandLine.h"
#include "foundation/Log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

// Stores what the sink sends to the console as "tag|text" strings in arrival order, so one list
// comparison checks channel, colour and text.
class RecordingConsole : public ILogConsole {
public:
    void Print(const QString &text, quint32 colour, int) override
    {
        // The two-argument arg() fills both places in one pass, so a "%1" inside the text stays as
        // it is. A colour that is neither constant becomes "?", which no expected line contains.
        lines << QStringLiteral("%1|%2").arg(colour == LOG_COLOUR_DEFAULT ? "default" : colour == LOG_COLOUR_PROBE ? "blue" : "?", text);
        // Runs while the sink's call to Print is still on the stack. With the Qt handler
        // installed, the warning re-enters the sink on the same thread.
        if (warnInside)
            qWarning("warning raised while printing");
    }
    void PrintError(const QString &text) override { lines << QStringLiteral("error|") + text; }
    QStringList lines;
    bool warnInside = false;
};

// The sink's options, console, output stream and message handler belong to the whole process, so
// the fixture saves or replaces them around each test to keep one test's settings out of the next.
class LogSink : public testing::Test {
protected:
    void SetUp() override
    {
        saved = CmdLineOptions;
        LogResetForTest();
        ResetLogFilePathForTest();
        out = std::tmpfile();
        LogSetStdoutForTest(out);
        SetLogConsole(&console);
    }
    void TearDown() override
    {
        // Console and stream are detached before fclose() and before the fixture's members die;
        // otherwise the sink would keep pointers to a closed stream and a destroyed object.
        SetLogConsole(nullptr);
        LogSetStdoutForTest(nullptr);
        std::fclose(out);
        LogResetForTest();
        CmdLineOptions = saved;
        ResetLogFilePathForTest();
        qInstallMessageHandler(nullptr);
    }
    // Configures debug output and, when interval is given, a log file.
    void Configure(bool debug, const char *interval)
    {
        CmdLineOptions.Debug = debug;
        if (interval) {
            logPath = dir.path() + QStringLiteral("/app.log");
            CmdLineOptions.LogFile = logPath;
            CmdLineOptions.LogInterval = QString::fromLatin1(interval);
            // A fatal assertion leaves Configure only; the calling test is marked failed but goes
            // on.
            ASSERT_TRUE(OpenLogFile(0, GetLogFilePath()));
        }
    }
    QString Stdout()
    {
        // Flushing makes buffered text readable, and rewinding makes the change from writing to
        // reading that C requires on a shared stream.
        std::fflush(out);
        std::rewind(out);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
            all.append(buf, static_cast<qsizetype>(n));
        // Puts the position back at the end, so the sink's next line is appended to the captured
        // text.
        std::fseek(out, 0, SEEK_END);
        return QString::fromUtf8(all);
    }
    // Reads what is on disk, so lines still held in the batch are absent until written. The
    // "<missing>" marker tells a file that cannot be opened from an empty one.
    QString LogFileText()
    {
        QFile f(logPath);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        return QString::fromUtf8(f.readAll());
    }

    CMDLINE_OPTIONS saved;
    FILE *out = nullptr;
    RecordingConsole console;
    QTemporaryDir dir;
    QString logPath;
};

// For standard output and the file, null and "" compare alike; for the console, null means that it
// must not be called at all.
struct RouteCase {
    const char *name;
    MSG_INFO_FLAGS flags;
    const char *text;
    const char *stdoutLine;  // null: nothing
    const char *fileLine;    // null: nothing
    const char *consoleLine; // null: nothing
};

// Taken together, the rows show the bits at work: 0x01, 0x02 and 0x04 choose the info, warning and
// error prefixes, 0x08 sends to standard output, 0x10 to the file, 0x20 to the console and 0x40 to
// all three. So 0x1D is 0x10 + 0x08 + 0x04 + 0x01, where info beats error.
const RouteCase kRoutes[] = {
    {"info everywhere", 0x441, "hello", " i  Hello\n", " i  Hello\n", "default|Hello"},
    {"warning to stdout and file", 0x41A, "careful", "[W] Careful\n", "[W] Careful\n", nullptr},
    {"error everywhere, error colour", 0x444, "broken", "[E] Broken\n", "[E] Broken\n", "error|Broken"},
    {"debug line to file only", 0x411, "detail", nullptr, " i  Detail\n", nullptr},
    {"probe message in blue with prefix", 0x241, "connected", " i  Vexlo: connected\n", " i  Vexlo: connected\n",
     "blue|Vexlo: connected"},
    {"probe text already named", 0x242, "Vexlo says hi", "[W] Vexlo says hi\n", "[W] Vexlo says hi\n",
     "blue|Vexlo says hi"},
    {"elf module prefix", 0x11A, "bad section", "[W] ElfLib: bad section\n", "[W] ElfLib: bad section\n", nullptr},
    {"elf text already named", 0x11A, "ElfLib: x", "[W] ElfLib: x\n", "[W] ElfLib: x\n", nullptr},
    {"trailing blanks and line ends removed", 0x19, "done \r\n \n", " i  Done\n", " i  Done\n", nullptr},
    {"leading blank keeps case", 0x19, " lower", " i   lower\n", " i   lower\n", nullptr},
    {"info wins over error for the prefix", 0x1D, "mixed", " i  Mixed\n", " i  Mixed\n", nullptr},
    {"only blanks: empty stdout line, no file line", 0x19, " \n ", "\n", "", nullptr},
    {"console only", 0x21, "console", nullptr, "", "default|Console"},
};

} // namespace

TEST_F(LogSink, RoutesByFlags)
{
    // The interval is far larger than the text of the rows, so the file changes only at
    // LogFlush().
    Configure(true, "1000000");
    for (const RouteCase &c : kRoutes) {
        SCOPED_TRACE(c.name);
        const QString before = Stdout();
        // The comma operator flushes first, so the measured length covers the earlier rows and
        // mid() below leaves just this row's output.
        const QString fileBefore = (LogFlush(), LogFileText());
        console.lines.clear();
        EXPECT_EQ(0, LogMsg(c.text, c.flags));
        LogFlush();
        EXPECT_EQ(QString::fromUtf8(c.stdoutLine ? c.stdoutLine : ""), Stdout().mid(before.size()));
        EXPECT_EQ(QString::fromUtf8(c.fileLine ? c.fileLine : ""), LogFileText().mid(fileBefore.size()));
        EXPECT_EQ(c.consoleLine ? QStringList{QString::fromUtf8(c.consoleLine)} : QStringList(), console.lines);
    }
}

TEST_F(LogSink, EmptyTextRefused)
{
    Configure(true, nullptr);
    EXPECT_EQ(-1, LogMsg(nullptr, 0x441));
    EXPECT_EQ(-1, LogMsg("", 0x441));
    EXPECT_TRUE(Stdout().isEmpty());
}

TEST_F(LogSink, WrappersWithoutDebugOrLogFile)
{
    Configure(false, nullptr);
    // With neither debug output nor a log file, debug and warning lines have nowhere to go and
    // return -1; info and error still reach the console.
    EXPECT_EQ(-1, LogDebug(QStringLiteral("d")));
    EXPECT_EQ(-1, LogWarning(QStringLiteral("w")));
    EXPECT_EQ(0, LogInfo(QStringLiteral("i")));
    EXPECT_EQ(0, LogError(QStringLiteral("e")));
    EXPECT_EQ((QStringList{QStringLiteral("default|I"), QStringLiteral("error|E")}), console.lines);
    EXPECT_TRUE(Stdout().isEmpty()) << "nothing reaches standard output without the debug option";
}

TEST_F(LogSink, ElfModuleMessagesWithoutOutputBitsReachTheLog)
{
    // The ELF module reports its failure reasons with the plain warning flag.
    Configure(false, "1");
    // The flags carry a level but no output bit, yet an open log file must receive the line.
    LogElfLibMsg("not an elf file.", MSG_WARNING);
    LogElfLibMsg("Elf parse took 3:000 ms", MSG_INFO);
    LogFlush();
    EXPECT_EQ(QStringLiteral("[W] ElfLib: not an elf file.\n i  Elf parse took 3:000 ms\n"), LogFileText());
    EXPECT_EQ(0, LogCallback("Failed to load library at /x.so", MSG_WARNING));
}

TEST_F(LogSink, CallbacksSilentWhenNoOutputActive)
{
    Configure(false, nullptr);
    EXPECT_EQ(-1, LogCallback("x", 0x1A));
    LogElfLibMsg("x", MSG_WARNING);
    EXPECT_TRUE(console.lines.isEmpty());
}

TEST_F(LogSink, BatchWrittenWhenFullAndNothingLostOrReordered)
{
    // One byte is the whole batch size, so a single line fills it. The check precedes adding a
    // line, so the file runs one line behind: "first" is written when "second" arrives.
    Configure(false, "1");
    LogMsg("first", 0x11);
    EXPECT_EQ(QString(), LogFileText()) << "the first line waits in the batch";
    LogMsg("second", 0x11);
    EXPECT_EQ(QStringLiteral(" i  First\n"), LogFileText()) << "the line that finds the batch full goes to the next batch";
    LogMsg("third", 0x11);
    EXPECT_EQ(QStringLiteral(" i  First\n i  Second\n"), LogFileText());
    LogFlush();
    EXPECT_EQ(QStringLiteral(" i  First\n i  Second\n i  Third\n"), LogFileText());
}

TEST_F(LogSink, BadIntervalMeans512Bytes)
{
    for (const char *interval : {"0", "-3", "lots"}) {
        SCOPED_TRACE(interval);
        // The rounds share one path, so the previous round's state must go first. The upper bound
        // also needs OpenLogFile() to start the file anew.
        LogResetForTest();
        ResetLogFilePathForTest();
        Configure(false, interval);
        for (int i = 0; i < 40; ++i)
            LogMsg("0123456789", 0x11);  // 15 bytes a line: 600 in all
        // At 15 bytes a line, 35 lines make 525 bytes and fill the batch; the 36th sends them out,
        // and the last five lines, 75 bytes, stay in memory.
        const qsizetype written = LogFileText().size();
        EXPECT_GE(written, 512);
        EXPECT_LT(written, 600) << "one batch of at least 512 bytes, the rest still held";
    }
}

TEST_F(LogSink, LongMessageIsCut)
{
    Configure(true, nullptr);
    const QByteArray huge(5000, 'a');
    EXPECT_EQ(0, LogMsg(huge.constData(), 0x09));
    const QString line = Stdout();
    // 2048 characters, no prefix (it would not fit), upper-case first letter.
    EXPECT_EQ(2048 + 1, line.size());
    EXPECT_TRUE(line.startsWith(QLatin1Char('A')));
}

TEST_F(LogSink, UnopenedLogFileIsNeverWritten)
{
    // Set by hand because Configure() asserts that the file opens, and this one cannot: its
    // directory does not exist.
    CmdLineOptions.LogFile = dir.path() + QStringLiteral("/missing-dir/app.log");
    CmdLineOptions.LogInterval = QStringLiteral("1");
    InstallLogQtMessageHandler();
    EXPECT_FALSE(OpenLogFile(0, GetLogFilePath()));
    // Each write would make QFile warn from inside the sink.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, LogMsg("line", 0x11));
    LogFlush();
    EXPECT_FALSE(QFile::exists(CmdLineOptions.LogFile));
}

TEST_F(LogSink, MessageRaisedInsideTheSinkDoesNotDeadlock)
{
    Configure(true, "1");
    InstallLogQtMessageHandler();
    // Printing now raises a warning inside the sink. A non-recursive lock held across the print
    // would hang the next call.
    console.warnInside = true;
    EXPECT_EQ(0, LogInfo(QStringLiteral("outer")));
    // The sink is usable afterwards from the same thread.
    console.warnInside = false;
    EXPECT_EQ(0, LogInfo(QStringLiteral("after")));
    EXPECT_TRUE(Stdout().contains(QStringLiteral(" i  After\n")));
}

TEST_F(LogSink, QtMessagesMappedToLevels)
{
    Configure(true, nullptr);
    InstallLogQtMessageHandler();
    qDebug("from qt");
    qWarning("qt warns");
    qCritical("qt fails");
    // Qt's debug level becomes info and critical becomes error; of the three messages, only the
    // critical one also reaches the console.
    EXPECT_EQ(QStringLiteral(" i  From qt\n[W] Qt warns\n[E] Qt fails\n"), Stdout());
    EXPECT_EQ(QStringList{QStringLiteral("error|Qt fails")}, console.lines);
}

TEST_F(LogSink, TwoThreadsKeepLinesWhole)
{
    // A line takes 21 bytes, so four lines (84) fill the 64-byte batch, which is written out
    // repeatedly while both threads add to it.
    Configure(false, "64");
    auto writer = [](const char *text) {
        for (int i = 0; i < 500; ++i)
            LogMsg(text, 0x11);
    };
    std::thread a(writer, "aaaaaaaaaaaaaaaa");
    std::thread b(writer, "bbbbbbbbbbbbbbbb");
    a.join();
    b.join();
    LogFlush();
    const QStringList lines = LogFileText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(1000, lines.size());
    for (const QString &l : lines)
        ASSERT_TRUE(l == QStringLiteral(" i  Aaaaaaaaaaaaaaaa") || l == QStringLiteral(" i  Bbbbbbbbbbbbbbbb")) << l.toStdString();
}

// A session that writes past the file's bound of 16,000,000 bytes loses no
// line: the full file moves aside whole to "<name>.1" and the newest lines,
// those that say how the session ended, follow in the file of the old name.
TEST_F(LogSink, FullLogFileMovesAsideWithoutLosingALine)
{
    Configure(false, "65536");
    // The number put in front makes each line unique, so a lost, doubled or swapped line shows at
    // its index. It also starts the text with a digit, which upper-casing leaves alone.
    const QByteArray filler(100, 'x');
    constexpr int kLines = 170000;   // about 18.5 MB with the prefixes
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(0, LogMsg((QByteArray::number(i) + filler).constData(), 0x11));
    LogFlush();
    QFile aside(logPath + QStringLiteral(".1"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the full file was not moved aside";
    // The moved file holds the older lines, so it comes first; joined, the two must count up from
    // 0 without a gap.
    const QByteArray all = aside.readAll() + LogFileText().toUtf8();
    EXPECT_LE(aside.size(), 16000000 + 65536 + 200) << "the moved file holds at most its bound and one batch";
    const QList<QByteArray> lines = all.split('\n');
    ASSERT_EQ(kLines + 1, lines.size());   // the last newline leaves an empty piece
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(" i  " + QByteArray::number(i) + filler, lines[i]) << "line " << i;
}
