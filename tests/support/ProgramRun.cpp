// The built program run as a process of its own for the tests that start it as a user does.
#include "tests/support/ProgramRun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>

namespace TestSupport {

// Starts the built program in an environment pointed at the test's own folder and follows it from
// outside through its log file, its merged output and its process state. Start comes first; the
// waits then poll the log or the process state, run the event loop between looks and move new
// output into m_output, which Output hands out in full. The environment keeps the caller's
// variables, such as the display, and replaces three.
QProcessEnvironment ProgramEnvironment(const QString &platform, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Set besides HOME, because a value inherited from the user's session would take precedence
    // over the .config folder under HOME.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

ProgramRun::ProgramRun(const QString &executable, const QString &home, const QString &logPath)
    : m_executable(executable)
    , m_logPath(logPath)
{
    m_process.setProcessEnvironment(ProgramEnvironment(QStringLiteral("xcb"), home));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool ProgramRun::Start(QStringList args)
{
    args << QStringLiteral("-logfile") << m_logPath << QStringLiteral("-loginterval") << QStringLiteral("1");
    m_process.start(m_executable, args);
    return m_process.waitForStarted(30000);
}

QString ProgramRun::Log() const
{
    QFile file(m_logPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProgramRun::WaitForLog(const QStringList &markers, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QString log = Log();
        // The log is read afresh on each turn and before the process state is looked at, so
        // markers written just before the program ended still count.
        if (std::all_of(markers.begin(), markers.end(), [&](const QString &m) { return log.contains(m); }))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_output += m_process.readAll();
        QTest::qWait(100);
    }
    return false;
}

int ProgramRun::WaitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Events of the test's own windows go on while the program ends.
    while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_output += m_process.readAll();
        QTest::qWait(50);
    }
    if (m_process.state() != QProcess::NotRunning)
        return -1;
    m_output += m_process.readAll();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// Waits without running the test's event loop, for up to a minute. A program that dies of the
// signal instead of handling it counts as crashed and gives -1.
int ProgramRun::Terminate()
{
    m_process.terminate();
    if (!m_process.waitForFinished(60000))
        return -1;
    m_output += m_process.readAll();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QByteArray ProgramRun::Output()
{
    m_output += m_process.readAll();
    return m_output;
}

QString ProgramRun::EndText() const
{
    if (m_process.state() != QProcess::NotRunning)
        return QStringLiteral("still running");
    if (m_process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QStringLiteral("exit code %1").arg(m_process.exitCode());
}

} // namespace TestSupport
