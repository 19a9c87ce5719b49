// The GUI-thread timer that drains the target event queue.
#include "device/DeviceEventWorker.h"

#include "device/DeviceEventQueue.h"

CDeviceEventWorker::CDeviceEventWorker(QObject *parent)
    : QTimer(parent)
{
    setSingleShot(true);
    setInterval(1);
    connect(this, &QTimer::timeout, this, [this] { (void)OnTick(); });
    connect(this, &CDeviceEventWorker::StartRequested, this, qOverload<>(&QTimer::start));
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
        start();
    return n;
}
