// The device's run states: which moves are allowed, and the one place that makes them.
#include "device/DeviceState_p.h"

#include "foundation/Log.h"

#include <QString>

namespace DeviceStates {

//                      connect
//   DISCONNECTED ------------------> RUNNING <-----------------------------+
//        ^                           |  ^  ^                               |
//        | disconnect (any state)    |  |  | continue, or the probe       |
//        |                   poll:   |  |  | reports a running target     |
//        |                   halted  v  |  |                              |
//        |                 HALT_SEQUENCE --+---> HALTED <--- reset (from   |
//        |                       |     unmet         ^       any connected |
//        |                       |     condition     |       state but     |
//        |   semihosting trap,   v                   |       lost)         |
//        |   step goes on   RESUME_PENDING ----------+-----------> --------+
//        |                                  reset        continue job
//   any connected state --invalid halt status--> CONNECTION_LOST --connect--> RUNNING
bool IsAllowedTransition(DEVICE_STATES from, DEVICE_STATES to)
{
    if (from < 0 || from >= DEVICE_NUM_STATES || to < 0 || to >= DEVICE_NUM_STATES)
        return false;
    if (to == DEVICE_STATE_DISCONNECTED)
        return true;   // a disconnect, or a connect that failed, ends every state
    switch (from) {
    case DEVICE_STATE_DISCONNECTED:
        return to == DEVICE_STATE_RUNNING;
    case DEVICE_STATE_RUNNING:
        return to == DEVICE_STATE_RUNNING || to == DEVICE_STATE_HALT_SEQUENCE || to == DEVICE_STATE_HALTED
               || to == DEVICE_STATE_CONNECTION_LOST;
    case DEVICE_STATE_HALT_SEQUENCE:
        return to == DEVICE_STATE_RUNNING || to == DEVICE_STATE_RESUME_PENDING || to == DEVICE_STATE_HALTED
               || to == DEVICE_STATE_CONNECTION_LOST;
    case DEVICE_STATE_RESUME_PENDING:
        return to == DEVICE_STATE_RUNNING || to == DEVICE_STATE_HALTED || to == DEVICE_STATE_CONNECTION_LOST;
    case DEVICE_STATE_HALTED:
        return to == DEVICE_STATE_RUNNING || to == DEVICE_STATE_HALTED || to == DEVICE_STATE_CONNECTION_LOST;
    case DEVICE_STATE_CONNECTION_LOST:
        return to == DEVICE_STATE_RUNNING;   // a new connect on the same probe
    default:
        return false;
    }
}

const char *GetStateName(DEVICE_STATES state)
{
    static const char *const kNames[DEVICE_NUM_STATES] = {
        "Disconnected", "Running", "Halt sequence", "Resume pending", "Halted", "Connection lost",
    };
    return state >= 0 && state < DEVICE_NUM_STATES ? kNames[state] : "Unknown";
}

} // namespace DeviceStates

void CDeviceState::SetRunState(DEVICE_STATES to)
{
    const DEVICE_STATES from = RunState();
    // A soft check: the move is made either way, so a missed case shows in
    // the log instead of leaving the device in a state nobody can leave.
    if (!DeviceStates::IsAllowedTransition(from, to))
        LogWarning(QStringLiteral("Device state: unexpected move from %1 to %2")
                       .arg(QLatin1String(DeviceStates::GetStateName(from)), QLatin1String(DeviceStates::GetStateName(to))));
    runState.store(U8(to), std::memory_order_release);
}
