// gdb on a program halted in QEMU: the reference debugger of the target tests.
#include "tests/support/GdbQemu.h"

#include <QElapsedTimer>
#include <QFile>

#include <string>

#include <arpa/inet.h>
#include <dirent.h>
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

bool CQemuGdbServer::Start(const QString &qemu, const QString &machine, const QString &elf, int &port,
                           const QStringList &extraArgs)
{
    // A port free when it was chosen can be taken before QEMU binds it: by
    // another test's QEMU that chose the same one, or as the local end of a
    // connection. QEMU then exits, and the listener seen may be the other
    // QEMU's, which goes away under our gdb ("Connection timed out"). Only a
    // listener of our own process counts; else another port is tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (attempt > 0)
            port = FreeLoopbackPort();
        if (port <= 0)
            return false;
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
        while (m_process.state() == QProcess::Running && !IsLoopbackPortListening(port, m_process.processId())) {
            if (clock.elapsed() > 60000)
                return false;
            // Waits as a sleep does, and sees QEMU's exit (without an event
            // loop the process's state would not change).
            (void)m_process.waitForFinished(20);
        }
        if (m_process.state() == QProcess::Running)
            return true;
        m_process.waitForFinished(5000);
    }
    return false;
}

namespace {

// The inode of the socket listening on the loopback port; 0 when none listens.
// "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode":
// 0100007F:PORT in hexadecimal, state 0A is LISTEN.
unsigned long ListeningInode(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (port <= 0 || !table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            return fields[9].toULong();
    }
    return 0;
}

} // namespace

bool IsLoopbackPortListening(int port, qint64 pid)
{
    const unsigned long inode = ListeningInode(port);
    if (inode == 0)
        return false;
    if (pid <= 0)
        return true;
    const std::string socket = "socket:[" + std::to_string(inode) + ']';
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (!dir)
        return false;
    bool own = false;
    while (const dirent *e = readdir(dir)) {
        char target[64];
        const ssize_t n = readlink((fds + '/' + e->d_name).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, size_t(n)) == socket) {
            own = true;
            break;
        }
    }
    closedir(dir);
    return own;
}

bool CQemuGdbServer::StartSampleBoard(const QString &qemu, bool arm, const QString &elf, int &port, const QStringList &extraArgs)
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
