#include "GdbBatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

double GdbBatchMs(const QString &gdb, const char *program, const QString &command)
{
    if (gdb.isEmpty() || !QFile::exists(gdb))
        return -1;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(gdb, {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-ex"),
                  QStringLiteral("file %1").arg(QString::fromLocal8Bit(program)), QStringLiteral("-ex"), command});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}
