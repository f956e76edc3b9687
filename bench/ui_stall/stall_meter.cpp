/*
 * Keeps the longest gap between successive ticks, with start() as the first mark.
 */
#include "stall_meter.h"

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
}

void StallMeter::start()
{
    m_longestNs = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

void StallMeter::stop()
{
    tick();  // a stall running right up to now counts too
    m_timer.stop();
}

void StallMeter::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    // Ticks at 1, 2 and 52 ms leave 50 ms here.
    m_longestNs = qMax(m_longestNs, now - m_lastNs);
    m_lastNs = now;
}
