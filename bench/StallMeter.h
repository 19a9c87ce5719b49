// The longest stall of the GUI event loop: the longest gap between the ticks of a 1 ms timer.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Thread: GUI. Owner: the benchmark.
class CStallMeter {
public:
    CStallMeter();
    void Start();
    // The longest gap since Start, in ms.
    double Stop();
    // The monotonic clock (CLOCK_MONOTONIC, in s) at the longest gap's end: lines it up with a profiler's samples.
    double WorstEnd() const { return m_worstEnd; }

private:
    void Tick();

    QTimer m_timer;
    QElapsedTimer m_since;
    double m_worst = 0;
    double m_worstEnd = 0;
};
