#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>

// A periodic timer for the program's clocks (the resend countdown, the mailbox poll).
// It ticks on a QTimer, so it wakes the program only while started. Tests take over the
// clock of every ticker at once and move it on by hand, so that a minute passes at once:
//
//     Ticker::useManualClock(true);
//     Ticker::advance(61s);   // every due tick fires, in time order
class Ticker : public QObject
{
    Q_OBJECT

public:
    Ticker(std::chrono::milliseconds interval, QObject *parent);
    ~Ticker() override;

    void start();
    void stop();
    bool isActive() const { return m_active; }

    static void useManualClock(bool manual);
    static void advance(std::chrono::milliseconds by);
    // The time on the tickers' clock (the manual one under test), for rules that count
    // time between events, such as "at most once a minute".
    static std::chrono::milliseconds now();

signals:
    void ticked();

private:
    std::chrono::milliseconds m_interval;
    QTimer m_timer;
    bool m_active = false;
    std::chrono::milliseconds m_nextDue{0};  // on the manual clock
};
