// gdb's backtrace, locals and arguments at stops of a sample program, run on QEMU.
#include "tests/app/GdbBacktrace.h"

#include "tests/support/GdbQemu.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace GdbBacktrace {

namespace {

// Frames from number 12 on come only from "bt": they get their function and line, but their sp
// stays 0 and their vars stay empty.
constexpr int kMaxFrames = 12;

// The commands that print one stop's stack between markers ParseStops reads.
QStringList StackCommands(int stop)
{
    // The doubled backslash hands gdb a literal \n, which its echo turns into a line end, so each
    // marker stands on a line of its own.
    QStringList commands = {QStringLiteral("echo @@BT %1\\n").arg(stop), QStringLiteral("bt")};
    // The blocks are asked for whatever the depth: a stack of 3 frames still gets blocks 3 to 11,
    // and ParseStops drops what they print because no such frame was stored.
    for (int k = 0; k < kMaxFrames; ++k)
        commands << QStringLiteral("echo @@FRAME %1\\n").arg(k) << QStringLiteral("frame %1").arg(k)
                 << QStringLiteral("printf \"@@SP %#x\\n\", $sp") << QStringLiteral("info locals")
                 << QStringLiteral("info args");
    return commands;
}

// Reads the log line by line as a small state machine: "@@BT" opens a new stack, the "#n" lines
// after it add frames, and "@@FRAME n" directs the following lines to the stored frame n. Text
// before the first "@@BT" is ignored.
std::vector<GdbStack> ParseStops(const QString &log)
{
    std::vector<GdbStack> stops;
    // Matches only frames with a source position. One without it, say #2, is not stored, and the
    // number check below then drops #3 and all later ones too.
    static const QRegularExpression bt(QStringLiteral("^#(\\d+)\\s+(?:0x([0-9a-f]+) in )?(\\w+) \\(.*\\) at \\S+:(\\d+)$"));
    static const QRegularExpression entry(QStringLiteral("^#(\\d+)\\s+<signal handler called>$"));
    static const QRegularExpression var(QStringLiteral("^(\\w+) = (.*)$"));
    static const QRegularExpression sp(QStringLiteral("^@@SP (0x[0-9a-f]+)$"));
    bool inBt = false;
    int frame = -1;
    for (const QString &text : log.split(QLatin1Char('\n'))) {
        if (text.startsWith(QLatin1String("@@BT "))) {
            stops.emplace_back();
            inBt = true;
            frame = -1;
            continue;
        }
        if (stops.empty())
            continue;
        GdbStack &frames = stops.back();
        if (text.startsWith(QLatin1String("@@FRAME "))) {
            // The "frame n" command prints a "#n" line again; with inBt off it is not taken for
            // part of the backtrace.
            inBt = false;
            frame = text.mid(8).toInt();
        } else if (inBt) {
            const QRegularExpressionMatch m = bt.match(text);
            const QRegularExpressionMatch e = entry.match(text);
            // Requiring gdb's number to equal the count so far keeps the vector index equal to the
            // frame number, which the "@@FRAME" blocks rely on.
            if (m.hasMatch() && m.captured(1).toInt() == int(frames.size())) {
                frames.push_back({m.capturedLength(2) > 0, m.captured(2).toULongLong(nullptr, 16), m.captured(3),
                                  m.captured(4).toInt(), 0, {}, {}});
                // In "f (a=a@entry=5, b=2)" the back-reference picks out a and leaves b.
                static const QRegularExpression fromEntry(QStringLiteral("(\\w+)=\\1@entry="));
                for (auto it = fromEntry.globalMatch(text); it.hasNext();)
                    frames.back().fromEntry << it.next().captured(1);
            } else if (e.hasMatch() && e.captured(1).toInt() == int(frames.size())) {
                // Stored as a frame of its own so that the numbers of the interrupted code's
                // frames still match.
                frames.push_back({false, 0, QStringLiteral("<signal handler called>"), 0, 0, {}, {}});
            }
        } else if (frame >= 0 && frame < int(frames.size())) {
            if (const QRegularExpressionMatch m = sp.match(text); m.hasMatch())
                frames[size_t(frame)].sp = m.captured(1).toULongLong(nullptr, 16);
            else if (const QRegularExpressionMatch v = var.match(text); v.hasMatch())
                frames[size_t(frame)].vars.insert(v.captured(1), v.captured(2));
        }
    }
    return stops;
}

} // namespace

QString QemuOf(const TestSupport::SampleFirmware &fw)
{
    return fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
}

bool Available(const TestSupport::SampleFirmware &fw)
{
    return QFileInfo(QemuOf(fw)).isExecutable() && QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable();
}

std::vector<GdbStack> RunStops(const TestSupport::SampleFirmware &fw, const QString &elf,
                               const QList<QStringList> &stops, QString *log, bool timerDriven)
{
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    const QStringList icount = {QStringLiteral("-icount"), QStringLiteral("shift=0")};
    // A failure here returns before gdb runs and leaves *log untouched.
    if (port <= 0 || !qemu.StartSampleBoard(QemuOf(fw), fw.arm, elf, port, timerDriven ? icount : QStringList()))
        return {};
    QStringList commands;
    for (int i = 0; i < stops.size(); ++i)
        commands << stops[i] << StackCommands(i);
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
    return ParseStops(*log);
}

GdbStack Run(const TestSupport::SampleFirmware &fw, const QString &elf, int line, QString *log)
{
    // The whole stack, as the unwinder shows it: gdb stops at main unless told otherwise.
    const std::vector<GdbStack> stops = RunStops(
        fw, elf,
        {{QStringLiteral("set backtrace past-main on"), QStringLiteral("break callstack.c:%1").arg(line),
          QStringLiteral("continue")}},
        log);
    // Empty when the session gave no stack, hence the check before back() below.
    GdbStack frames = stops.empty() ? GdbStack() : stops.front();
    // Past main gdb takes the link register's reset value (all ones), which
    // optimised start-up code hands on to its callee, for an exception
    // return; no exception entered there, and the stack ends.
    if (!frames.empty() && frames.back().IsExceptionEntry())
        frames.pop_back();
    return frames;
}

QList<int> LinesAt(const QString &elf, U64 addr)
{
    QProcess gdb;
    // gdb reads a compile unit's table when something asks of it: the address first.
    gdb.start(QStringLiteral(GDB_MULTIARCH),
              {QStringLiteral("-batch"), QStringLiteral("-nx"), elf, QStringLiteral("-ex"),
               QStringLiteral("info line *0x%1").arg(addr, 0, 16), QStringLiteral("-ex"), QStringLiteral("maint info line-table")});
    // Also false when gdb could not be started; otherwise it waits at most 60 seconds.
    if (!gdb.waitForFinished(60000))
        return {};
    // "INDEX LINE ADDRESS IS-STMT ...": END rows close a sequence and start no line.
    static const QRegularExpression row(QStringLiteral("^\\d+\\s+(\\d+)\\s+(0x[0-9a-f]+)\\b"));
    // Highest row address seen so far that is not above addr; the rows need not come sorted.
    U64 best = 0;
    QList<int> lines;
    for (const QString &text : QString::fromLocal8Bit(gdb.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(text);
        const U64 at = m.hasMatch() ? m.captured(2).toULongLong(nullptr, 16) : ~0ull;
        if (at > addr || at < best)
            continue;
        if (at > best)
            lines.clear();
        best = at;
        // The table can repeat a line at one address; it is listed once.
        if (!lines.contains(m.captured(1).toInt()))
            lines << m.captured(1).toInt();
    }
    return lines;
}

} // namespace GdbBacktrace
