// The sample session projects run headless by the program itself, their values checked against gdb on QEMU.
#include "tests/app/ScriptLog.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "tests/support/SampleFirmware.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using TestSupport::SampleFirmware;

// What one session produced: the values read after each label the project
// logs ("first halt", "stepped", ..), in the order it read them.
using SessionValues = TestSupport::ScriptValues;

QString ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

SessionValues ParseSession(const QString &log)
{
    return TestSupport::ParseScriptLog(log, QStringLiteral("Session: "));
}

// The same session in gdb on QEMU: the same stops, steps and write, with the
// same values printed after the same labels.
SessionValues GdbSession(const SampleFirmware &fw, const QString &elf, int line, QString *log)
{
    const bool arm = fw.arm;
    int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    const bool started = arm ? qemu.Start(QStringLiteral(QEMU_SYSTEM_ARM), QStringLiteral("netduinoplus2"), elf, port)
                             : qemu.Start(QStringLiteral(QEMU_SYSTEM_RISCV32), QStringLiteral("virt"), elf, port,
                                          {QStringLiteral("-bios"), QStringLiteral("none")});
    if (port <= 0 || !started)
        return {};
    const auto label = [](const char *name) { return QStringLiteral("echo @@%1\\n").arg(QLatin1String(name)); };
    QStringList c = {QStringLiteral("break session.c:%1").arg(line), QStringLiteral("continue"), label("first halt"),
                     QStringLiteral("p/x $pc"), QStringLiteral("p/x $sp"), QStringLiteral("p/x g_total"),
                     QStringLiteral("p/x g_ticks"), QStringLiteral("continue"), label("second halt"),
                     QStringLiteral("p/x $pc"), QStringLiteral("p/x g_total"), QStringLiteral("p/x g_ticks")};
    // The project's Debug.StepOver steps a line, as a user's F10 on the
    // source does: no window has the focus in a run without a user.
    for (int i = 0; i < 12; ++i)
        c << QStringLiteral("next") << label("stepped") << QStringLiteral("p/x $pc");
    c << QStringLiteral("set var g_ticks = 1000") << label("written") << QStringLiteral("p/x g_ticks")
      << QStringLiteral("continue") << label("third halt") << QStringLiteral("p/x $pc") << QStringLiteral("p/x g_total")
      << QStringLiteral("p/x g_ticks") << label("done");
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, c);
    static const QRegularExpression value(QStringLiteral("^\\$\\d+ = (0x[0-9a-f]+)"));
    SessionValues values;
    for (const QString &text : log->split(QLatin1Char('\n'))) {
        if (text.startsWith(QLatin1String("@@"))) {
            values.append({text.mid(2), {}});
            continue;
        }
        const QRegularExpressionMatch m = value.match(text);
        if (m.hasMatch() && !values.isEmpty())
            values.last().second.append(m.captured(1).toUInt(nullptr, 16));
    }
    return values;
}

// The entry address of a 32-bit little-endian ELF file, without the Thumb bit; 0 when unreadable.
quint32 ElfEntry(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = f.read(28);
    if (header.size() < 28 || !header.startsWith("\x7f" "ELF"))
        return 0;
    quint32 entry = 0;
    for (int i = 3; i >= 0; --i)
        entry = (entry << 8) | static_cast<quint8>(header[24 + i]);
    return entry & ~1u;
}

QString Describe(const SessionValues &values)
{
    QStringList lines;
    for (const auto &v : values) {
        QStringList numbers;
        for (quint32 n : v.second)
            numbers << QStringLiteral("0x%1").arg(n, 0, 16);
        lines << v.first + QStringLiteral(": ") + numbers.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

class ScriptSessionGdb : public testing::TestWithParam<SampleFirmware> {};

// `tavix session_<core>.vdebug`, headless: the project connects (download
// and reset), resets again, sets a breakpoint, runs, steps, writes and reads
// through script calls alone; every value it read equals what gdb reads from the same
// program halted at the same places in QEMU.
TEST_P(ScriptSessionGdb, TheProjectAloneDrivesASessionThatReadsWhatGdbReads)
{
    const SampleFirmware fw = GetParam();
    const QString core = fw.arm ? QStringLiteral("cortexm") : QStringLiteral("rv32");
    const QString samples = QStringLiteral(TAVIX_SAMPLES_DIR);
    const QString projectName = QStringLiteral("session_%1.vdebug").arg(core);
    const QString elfName = QLatin1String(fw.file) + QStringLiteral(".elf");
    if (!QFile::exists(samples + QLatin1Char('/') + projectName) || !QFile::exists(samples + QLatin1Char('/') + elfName))
        TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
    const QString qemu = fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
    if (!QFileInfo(qemu).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
        TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";

    // The project's breakpoint line is the firmware's marked line.
    int line = 0;
    {
        const QStringList source = ReadFile(QStringLiteral(TAVIX_SOURCE_DIR "/samples/session/session.c")).split(QLatin1Char('\n'));
        for (int i = 0; i < source.size() && !line; ++i)
            line = source[i].contains(QLatin1String("stop: tick")) ? i + 1 : 0;
    }
    ASSERT_GT(line, 0);
    const QString projectText = ReadFile(samples + QLatin1Char('/') + projectName);
    EXPECT_TRUE(projectText.contains(QStringLiteral("Break.SetOnSrc (\"session.c:%1\")").arg(line)))
        << "the project stops at the marked line";

    // The project and its program in a folder of their own, where its console log goes.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(samples + QLatin1Char('/') + projectName, dir.filePath(projectName)));
    ASSERT_TRUE(QFile::copy(samples + QLatin1Char('/') + elfName, dir.filePath(elfName)));
    const QString consoleLog = dir.filePath(QStringLiteral("session_%1.log").arg(core));
    const QString logFile = dir.filePath(QStringLiteral("tavix.log"));
    QProcess tavix;
    ASSERT_TRUE(TestSupport::StartHeadless(tavix, dir.path(), {dir.filePath(projectName), QStringLiteral("-logfile"), logFile}));
    QElapsedTimer clock;
    clock.start();
    QString transcript;
    while (clock.elapsed() < 300000 && tavix.state() == QProcess::Running) {
        transcript = ReadFile(consoleLog);
        if (transcript.contains(QLatin1String("Session: done")) || transcript.contains(QLatin1String("failed")))
            break;
        tavix.waitForReadyRead(200);
        (void)tavix.readAll();
    }
    tavix.terminate();
    ASSERT_TRUE(tavix.waitForFinished(30000));
    EXPECT_EQ(0, tavix.exitCode());
    ASSERT_TRUE(transcript.contains(QLatin1String("Session: done"))) << transcript.toStdString();
    EXPECT_FALSE(transcript.contains(QLatin1String("failed"))) << transcript.toStdString();
    EXPECT_FALSE(transcript.contains(QLatin1String("did not halt"))) << transcript.toStdString();

    const QString ourLog = ReadFile(logFile);
    const SessionValues ours = ParseSession(ourLog);
    // What went wrong inside the program, should the values differ.
    QStringList problems;
    for (const QString &text : ourLog.split(QLatin1Char('\n')))
        if (text.contains(QLatin1String("Timeout")) || text.contains(QLatin1String("timed out"))
            || text.contains(QLatin1String("did not")))
            problems << text;
    QString gdbLog;
    const SessionValues gdb = GdbSession(fw, dir.filePath(elfName), line, &gdbLog);
    ASSERT_FALSE(gdb.isEmpty()) << gdbLog.toStdString();
    // After its own reset the project put the PC on the program's entry.
    const auto reset = std::find_if(ours.begin(), ours.end(), [](const auto &v) { return v.first == QLatin1String("reset"); });
    ASSERT_NE(ours.end(), reset) << Describe(ours).toStdString();
    EXPECT_EQ(QList<quint32>{ElfEntry(dir.filePath(elfName))}, reset->second);
    // While connecting and running the session polls for the halt; the rest
    // pairs up with gdb label by label.
    SessionValues compared = ours;
    compared.removeIf([](const auto &v) {
        return v.first == QLatin1String("connecting") || v.first == QLatin1String("running")
               || v.first == QLatin1String("reset");
    });
    EXPECT_EQ(Describe(gdb).toStdString(), Describe(compared).toStdString())
        << "ours:\n" << problems.join(QLatin1Char('\n')).toStdString() << "\ngdb:\n" << gdbLog.toStdString();
    // The session saw the write and the counter's passes, not cached values.
    ASSERT_EQ(gdb.size(), compared.size());
    const auto at = [&](const char *label) {
        for (const auto &v : compared)
            if (v.first == QLatin1String(label))
                return v.second;
        return QList<quint32>();
    };
    EXPECT_EQ(QList<quint32>{1000}, at("written"));
    EXPECT_EQ(12, std::count_if(compared.begin(), compared.end(),
                                [](const auto &v) { return v.first == QLatin1String("stepped"); }));
}

INSTANTIATE_TEST_SUITE_P(Cores, ScriptSessionGdb, testing::ValuesIn(TestSupport::kSessionFirmware),
                         [](const testing::TestParamInfo<SampleFirmware> &info) {
                             return std::string(info.param.arm ? "CortexM" : "RV32");
                         });

} // namespace
