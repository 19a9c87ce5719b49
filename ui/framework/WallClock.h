// The wall clock of the user interface (milliseconds since the epoch), replaceable by tests.
#pragma once

#include <QtGlobal>

// Thread: GUI. Tooltip suppression and message-box time-outs read it, so
// tests advance time instead of waiting.
using WallClockFunc = qint64 (*)();
qint64 GetWallClockMs();
// Null restores the system clock.
void SetWallClock(WallClockFunc clock);
