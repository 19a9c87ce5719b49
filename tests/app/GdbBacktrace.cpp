// gdb's backtrace, locals and arguments at a line of the call stack sample, run on QEMU.
#include "tests/app/GdbBacktrace.h"

#include "tests/support/GdbQemu.h"

#include <QRegularExpression>

namespace GdbBacktrace {

namespace {

constexpr int kMaxFrames = 12;

} // namespace

QString QemuOf(const TestSupport::SampleFirmware &fw)
{
    return fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
}

std::vector<GdbFrame> Run(const TestSupport::SampleFirmware &fw, const QString &elf, int line, QString *log)
{
    const int port = TestSupport::FreeLoopbackPort();
    TestSupport::CQemuGdbServer qemu;
    if (port <= 0 || !qemu.StartSampleBoard(QemuOf(fw), fw.arm, elf, port))
        return {};
    // The whole stack, as the unwinder shows it: gdb stops at main unless told otherwise.
    QStringList commands = {QStringLiteral("set backtrace past-main on"),
                            QStringLiteral("break callstack.c:%1").arg(line), QStringLiteral("continue"),
                            QStringLiteral("echo @@BT\\n"), QStringLiteral("bt")};
    for (int k = 0; k < kMaxFrames; ++k)
        commands << QStringLiteral("echo @@FRAME %1\\n").arg(k) << QStringLiteral("frame %1").arg(k)
                 << QStringLiteral("info locals") << QStringLiteral("info args");
    *log = TestSupport::RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);

    std::vector<GdbFrame> frames;
    static const QRegularExpression bt(QStringLiteral("^#(\\d+)\\s+(?:0x([0-9a-f]+) in )?(\\w+) \\(.*\\) at \\S+:(\\d+)$"));
    static const QRegularExpression var(QStringLiteral("^(\\w+) = (.*)$"));
    int section = -1;   // -2 in the backtrace, k in frame k
    for (const QString &text : log->split(QLatin1Char('\n'))) {
        if (text == QLatin1String("@@BT")) {
            section = -2;
        } else if (text.startsWith(QLatin1String("@@FRAME "))) {
            section = text.mid(8).toInt();
        } else if (section == -2) {
            const QRegularExpressionMatch m = bt.match(text);
            if (m.hasMatch() && m.captured(1).toInt() == int(frames.size())) {
                frames.push_back({m.capturedLength(2) > 0, m.captured(2).toULongLong(nullptr, 16), m.captured(3),
                                  m.captured(4).toInt(), {}, {}});
                static const QRegularExpression entry(QStringLiteral("(\\w+)=\\1@entry="));
                for (auto it = entry.globalMatch(text); it.hasNext();)
                    frames.back().fromEntry << it.next().captured(1);
            }
        } else if (section >= 0 && section < int(frames.size())) {
            const QRegularExpressionMatch m = var.match(text);
            if (m.hasMatch())
                frames[size_t(section)].vars.insert(m.captured(1), m.captured(2));
        }
    }
    return frames;
}

} // namespace GdbBacktrace
