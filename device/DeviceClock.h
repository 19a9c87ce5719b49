// The clock of the device engine's polling intervals and job time-outs.
#pragma once

#include "foundation/Types.h"

// Milliseconds of a monotonic clock. Tests install their own to advance time
// without sleeping. Thread: any (implementations must be thread-safe).
class IDeviceClock {
public:
    virtual ~IDeviceClock() = default;
    virtual U64 NowMs() = 0;
};

// The steady clock of the process; one shared instance.
IDeviceClock *GetSteadyDeviceClock();
