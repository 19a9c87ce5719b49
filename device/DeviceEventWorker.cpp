// The GUI-thread timer that drains the target event queue.
#include "device/DeviceEventWorker.h"

#include "device/DeviceEventQueue.h"

CDeviceEventWorker::CDeviceEventWorker(QObject *parent)
    : QTimer(parent)
{
    setSingleShot(true);
    setInterval(1);
    connect(this, &QTimer::timeout, this, [this] { (void)OnTick(); });
    // A new event is delivered at the event loop's next pass: a halt waits for
    // no timer. Only the restart after a tick that delivered keeps the 1 ms
    // pace, so a flood of device messages still leaves the GUI its turns.
    connect(this, &CDeviceEventWorker::StartRequested, this, [this] { start(0); });
    DEVEVENT_SetWorker(this);
}

CDeviceEventWorker::~CDeviceEventWorker()
{
    DEVEVENT_SetWorker(nullptr);
}

int CDeviceEventWorker::OnTick()
{
    const int n = DEVEVENT_ProcessPending(EVENTS_PER_TICK);
    if (n > 0)
        start(1);
    return n;
}
