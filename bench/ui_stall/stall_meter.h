#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the thread's event loop is kept from running: a 1 ms timer notes
// the time between its ticks; the longest gap is the longest stall a frame would see.
class StallMeter : public QObject
{
public:
    StallMeter();

    void start();
    void stop();
    double longestGapMs() const { return m_longestNs / 1e6; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};
