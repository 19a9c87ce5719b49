// The wall clock of the user interface, replaceable by tests.
#include "WallClock.h"

#include <QDateTime>

namespace {
WallClockFunc g_clock = nullptr;
}

qint64 GetWallClockMs()
{
    return g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch();
}

void SetWallClock(WallClockFunc clock)
{
    g_clock = clock;
}
