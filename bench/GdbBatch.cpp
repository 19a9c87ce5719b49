/*
 * Runs a tool once and measures the wall time of its whole process, launch included; the gdb
 * variant only builds the arguments for that.
 */
#include "GdbBatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

double ProcessMs(const QString &tool, const QStringList &args)
{
    if (tool.isEmpty() || !QFile::exists(tool))
        return -1;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(tool, args);
    // The wait of up to 10 minutes also fails when the process could not be started.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double GdbBatchMs(const QString &gdb, const char *program, const QString &command)
{
    return ProcessMs(gdb, {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-ex"),
                           QStringLiteral("file %1").arg(QString::fromLocal8Bit(program)), QStringLiteral("-ex"),
                           command});
}
