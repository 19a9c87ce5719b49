/*
 * Measures how long the event loop leaves a 1 ms timer waiting: each tick compares the time since
 * the previous one with the worst so far.
 */
#include "StallMeter.h"

#include <algorithm>

#include <time.h>

CStallMeter::CStallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

void CStallMeter::Start()
{
    m_worst = 0;
    m_worstEnd = 0;
    m_since.start();
    m_timer.start();
}

double CStallMeter::Stop()
{
    // Counts the gap still open, so a stall that lasts until Stop is not missed.
    Tick();
    m_timer.stop();
    return m_worst;
}

void CStallMeter::Tick()
{
    const double gap = double(m_since.nsecsElapsed()) / 1e6;
    if (gap > m_worst) {
        m_worst = gap;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        m_worstEnd = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    m_since.restart();
}
