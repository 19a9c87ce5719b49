/*
 * Drives one gdb process through its standard input and output. Run wraps a command in a Python
 * script that prints a line marked "@@", and ReadReport waits for that line, leaving later bytes
 * in m_pending for the next call. Start must succeed before Run, since it imports the time module
 * the scripts use and turns off the questions and paging that would hold up the answers.
 */
#include "GdbSession.h"

#include <QFileInfo>

CGdbSession::~CGdbSession()
{
    if (m_gdb.state() == QProcess::NotRunning)
        return;
    m_gdb.write("kill\nquit\n");
    m_gdb.closeWriteChannel();
    // gdb gets 5 s to quit by itself before it is killed.
    if (!m_gdb.waitForFinished(5000)) {
        m_gdb.kill();
        m_gdb.waitForFinished(5000);
    }
}

bool CGdbSession::Start(const QString &gdb, const QStringList &args)
{
    if (gdb.isEmpty() || !QFileInfo(gdb).isExecutable())
        return false;
    // Error output joins standard output, so ReadReport sees both in one stream.
    m_gdb.setProcessChannelMode(QProcess::MergedChannels);
    m_gdb.start(gdb, QStringList {QStringLiteral("-nx"), QStringLiteral("-q")} + args);
    if (!m_gdb.waitForStarted(30000))
        return false;
    m_gdb.write("set confirm off\nset pagination off\nset width 0\nset height 0\npython import time\n"
                "python print('@@ready')\n");
    QByteArray report;
    return ReadReport(&report, nullptr) && report == "ready";
}

bool CGdbSession::ReadReport(QByteArray *report, QByteArray *before)
{
    for (;;) {
        const int nl = m_pending.indexOf('\n');
        if (nl < 0) {
            // The 10 minutes apply to each wait for more output, not to the whole report.
            if (!m_gdb.waitForReadyRead(600000))
                return false;
            m_pending += m_gdb.readAll();
            continue;
        }
        const QByteArray line = m_pending.left(nl);
        m_pending.remove(0, nl + 1);
        // gdb's prompts ("(gdb) ", ">") come before the report on its line.
        if (const int at = line.indexOf("@@"); at >= 0) {
            *report = line.mid(at + 2);
            return true;
        }
        if (before)
            *before += line + '\n';
    }
}

double CGdbSession::Run(const QString &command, QString *text)
{
    QByteArray quoted = command.toUtf8();
    // Backslashes are doubled first; otherwise those added before the quotes would be doubled too.
    // The command p 'a' becomes p \'a\'.
    quoted.replace('\\', "\\\\").replace('\'', "\\'");
    QByteArray script = "python\n"
                        "try:\n"
                        "    __t = time.monotonic()\n"
                        "    __s = gdb.execute('" + quoted + "', to_string=True)\n"
                        "    __ms = (time.monotonic() - __t) * 1000.0\n";
    // Printed after __ms is taken, so passing the text on does not count in the command's time.
    if (text)
        script += "    print(__s)\n";
    // A report must fit on one line, so line breaks in an error message become spaces.
    script += "    print('@@ok %.6f' % __ms)\n"
              "except Exception as e:\n"
              "    print('@@error %s' % str(e).replace('\\n', ' '))\n"
              "end\n";
    m_gdb.write(script);
    QByteArray report, printed;
    if (!ReadReport(&report, text ? &printed : nullptr)) {
        m_error = QStringLiteral("gdb did not answer");
        return -1;
    }
    if (text)
        *text = QString::fromUtf8(printed);
    if (!report.startsWith("ok ")) {
        m_error = QString::fromUtf8(report);
        return -1;
    }
    // Skips "ok ": the report "ok 1.250000" gives 1.25.
    return report.mid(3).toDouble();
}

QString GdbPathOrEmpty(const char *configured)
{
    const QString path = QString::fromLocal8Bit(configured);
    return !path.isEmpty() && QFileInfo(path).isExecutable() ? path : QString();
}
