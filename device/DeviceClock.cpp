// The steady clock of the device engine.
#include "device/DeviceClock.h"

#include <chrono>

namespace {
class CSteadyClock : public IDeviceClock {
public:
    U64 NowMs() override
    {
        using namespace std::chrono;
        return U64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};
} // namespace

IDeviceClock *GetSteadyDeviceClock()
{
    static CSteadyClock clock;
    return &clock;
}
