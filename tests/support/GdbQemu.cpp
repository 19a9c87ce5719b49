// gdb on a program halted in QEMU: the reference debugger of the target tests.
#include "tests/support/GdbQemu.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

int FreeLoopbackPort()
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

CQemuGdbServer::~CQemuGdbServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool CQemuGdbServer::Start(const QString &qemu, const QString &machine, const QString &elf, int port,
                           const QStringList &extraArgs)
{
    m_process.start(qemu, QStringList {QStringLiteral("-M"), machine, QStringLiteral("-kernel"), elf, QStringLiteral("-S"),
                                       QStringLiteral("-gdb"), QStringLiteral("tcp:127.0.0.1:%1").arg(port),
                                       QStringLiteral("-nographic"), QStringLiteral("-monitor"), QStringLiteral("none"),
                                       QStringLiteral("-serial"), QStringLiteral("none")}
                              + extraArgs);
    if (!m_process.waitForStarted(30000))
        return false;
    // A started process is not a listening server yet: on a loaded machine
    // gdb would otherwise find the port closed and read nothing.
    QElapsedTimer clock;
    clock.start();
    while (!IsLoopbackPortListening(port)) {
        if (m_process.state() != QProcess::Running || clock.elapsed() > 60000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool IsLoopbackPortListening(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (port <= 0 || !table.open(QIODevice::ReadOnly))
        return false;
    // "sl local_address rem_address st ...": 0100007F:PORT in hexadecimal, state 0A is LISTEN.
    const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

bool CQemuGdbServer::StartSampleBoard(const QString &qemu, bool arm, const QString &elf, int port, const QStringList &extraArgs)
{
    if (arm)
        return Start(qemu, QStringLiteral("netduinoplus2"), elf, port, extraArgs);
    return Start(qemu, QStringLiteral("virt"), elf, port, QStringList {QStringLiteral("-bios"), QStringLiteral("none")} + extraArgs);
}

QString RunGdbBatch(const QString &gdb, const QString &elf, int port, const QStringList &commands, int timeoutMs)
{
    QStringList args = {QStringLiteral("-batch"), QStringLiteral("-nx"), elf};
    // A loaded machine can keep QEMU from answering within gdb's 2 s; a packet
    // that times out makes a breakpoint condition fail, and gdb then stops
    // where the program would not.
    for (const QString &c : {QStringLiteral("set pagination off"), QStringLiteral("set confirm off"),
                             QStringLiteral("set remotetimeout 60"),
                             QStringLiteral("target remote 127.0.0.1:%1").arg(port)})
        args << QStringLiteral("-ex") << c;
    for (const QString &c : commands)
        args << QStringLiteral("-ex") << c;
    args << QStringLiteral("-ex") << QStringLiteral("kill");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gdb, args);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace TestSupport
