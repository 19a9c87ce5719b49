// The GUI-thread timer that drains the target event queue.
#pragma once

#include <QTimer>

// Single-shot timer: a queued event starts it at once (0 ms); each tick
// delivers at most 10 events and, while events keep coming, restarts it at
// 1 ms, so a flood of device messages never blocks the GUI.
// Thread: GUI. Owner: the main window (its parent); it registers itself with
// the event queue on construction.
class CDeviceEventWorker : public QTimer {
    Q_OBJECT
public:
    static constexpr int EVENTS_PER_TICK = 10;

    explicit CDeviceEventWorker(QObject *parent = nullptr);
    ~CDeviceEventWorker() override;

    // One tick: the number of events delivered.
    int OnTick();

signals:
    // Emitted by any thread that queued an event: starts the timer on the GUI
    // thread (queued from other threads). The connection is made here, on the
    // GUI thread, so no call object crosses threads.
    void StartRequested();
};
