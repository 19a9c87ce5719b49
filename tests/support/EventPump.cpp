// Waiting in a test for what the device engine reports, without sleeping blindly.
#include "tests/support/EventPump.h"

#include "device/DeviceEventQueue.h"
#include "tests/support/DatabaseServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <climits>
#include <thread>

namespace TestSupport {

bool PumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The predicate is tested before the time, so a condition met during a long last pass
        // still counts as success, even past timeoutMs.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        DEVEVENT_ProcessPending(INT_MAX);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A new event restarts the quiet clock but not PumpUntil's deadline, so quietMs has to fit within
// timeoutMs.
bool PumpUntilQuiet(int quietMs, int timeoutMs)
{
    QElapsedTimer quiet;
    quiet.start();
    U64 seen = DEVEVENT_GetInsertedCount();
    return PumpUntil([&] {
        const U64 inserted = DEVEVENT_GetInsertedCount();
        // An unchanged insert count is not enough: with 5 inserted and 4 popped, one event still
        // waits for delivery, and the quiet time starts over.
        if (inserted != seen || DEVEVENT_GetPoppedCount() != inserted) {
            seen = inserted;
            quiet.restart();
        }
        return quiet.elapsed() >= quietMs;
    }, timeoutMs);
}

} // namespace TestSupport
