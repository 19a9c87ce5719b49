// Resident memory of the test process, for tests of what a step leaves resident.
#pragma once

#include <QFile>
#include <QList>

#include <unistd.h>

namespace TestSupport {

// Resident memory of this process now, in KB; -1 when unknown.
inline long ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

} // namespace TestSupport
