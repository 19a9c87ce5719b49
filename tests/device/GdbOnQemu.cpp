// gdb-multiarch driving qemu-system-arm over its gdb port: the reference for the stepping tests and benchmark.
#include "tests/device/GdbOnQemu.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that was free a moment ago.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// QEMU, always killed at the end of the test.
struct Qemu {
    QProcess process;
    ~Qemu()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

bool HaveGdbOnQemu()
{
    return QFileInfo(QStringLiteral(QEMU_SYSTEM_ARM)).isExecutable()
        && QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable();
}

QStringList GdbReports(const std::string &elf, U32 startAddr, const QStringList &commands, const QString &report,
                       QString *log, int timeoutMs)
{
    const int port = FreePort();
    if (port <= 0) {
        *log = QStringLiteral("no free loopback port");
        return {};
    }
    Qemu qemu;
    qemu.process.start(QStringLiteral(QEMU_SYSTEM_ARM),
                       {QStringLiteral("-M"), QStringLiteral("netduinoplus2"), QStringLiteral("-kernel"),
                        QString::fromStdString(elf), QStringLiteral("-S"), QStringLiteral("-gdb"),
                        QStringLiteral("tcp:127.0.0.1:%1").arg(port), QStringLiteral("-nographic"),
                        QStringLiteral("-monitor"), QStringLiteral("none"), QStringLiteral("-serial"),
                        QStringLiteral("none")});
    if (!qemu.process.waitForStarted(10000)) {
        *log = QStringLiteral("qemu-system-arm did not start");
        return {};
    }
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx"), QString::fromStdString(elf)};
    for (const QString &c : {QStringLiteral("set pagination off"), QStringLiteral("set confirm off"),
                             QStringLiteral("target remote 127.0.0.1:%1").arg(port),
                             QStringLiteral("break *0x%1").arg(startAddr, 0, 16), QStringLiteral("continue"),
                             QStringLiteral("delete"), report})
        args << QStringLiteral("-ex") << c;
    for (const QString &c : commands)
        args << QStringLiteral("-ex") << c << QStringLiteral("-ex") << report;
    args << QStringLiteral("-ex") << QStringLiteral("kill");
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral(GDB_MULTIARCH), args);
    if (!gdb.waitForFinished(timeoutMs))
        gdb.kill();
    *log = QString::fromLocal8Bit(gdb.readAll());
    QStringList reports;
    static const QRegularExpression re(QStringLiteral("^@@ (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(*log); it.hasNext();)
        reports << it.next().captured(1).trimmed();
    return reports;
}

