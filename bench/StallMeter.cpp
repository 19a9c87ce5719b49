#include "StallMeter.h"

#include <algorithm>

CStallMeter::CStallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
}

void CStallMeter::Start()
{
    m_worst = 0;
    m_since.start();
    m_timer.start();
}

double CStallMeter::Stop()
{
    Tick();
    m_timer.stop();
    return m_worst;
}

void CStallMeter::Tick()
{
    m_worst = std::max(m_worst, double(m_since.nsecsElapsed()) / 1e6);
    m_since.restart();
}
