// A project run by the program headless, and what it read: the values of
// its script calls after each label it logged, from the program's log file.
#pragma once

#include <QList>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace TestSupport {

// Starts the program offscreen with the arguments, its home and settings in
// the folder (no user's settings reach the run), working there; false when
// it did not start.
inline bool StartHeadless(QProcess &tavix, const QString &folder, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    tavix.setProcessEnvironment(env);
    tavix.setWorkingDirectory(folder);
    tavix.setProcessChannelMode(QProcess::MergedChannels);
    tavix.start(QStringLiteral(TAVIX_EXECUTABLE), args);
    return tavix.waitForStarted(30000);
}

// Label by label, in the order the script read them.
using ScriptValues = QList<QPair<QString, QList<quint32>>>;

// The script calls written to the log file: "Script call Target.GetReg(PC)
// returned 134218026 (0x0800012A)". A label is a Util.Log call whose text
// starts with prefix (the label is the rest); the register and memory reads
// after it are its values.
inline ScriptValues ParseScriptLog(const QString &log, const QString &prefix)
{
    static const QRegularExpression call(
        QStringLiteral("Script call ([\\w.]+)\\((.*)\\) returned -?\\d+ \\(0x([0-9A-F]{8})\\)"));
    ScriptValues values;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        const QString command = m.captured(1);
        if (command == QLatin1String("Util.Log") && m.captured(2).startsWith(prefix)) {
            values.append({m.captured(2).mid(prefix.size()), {}});
        } else if (!values.isEmpty()
                   && (command == QLatin1String("Target.GetReg") || command == QLatin1String("Target.ReadU32"))) {
            values.last().second.append(m.captured(3).toUInt(nullptr, 16));
        }
    }
    return values;
}

} // namespace TestSupport
