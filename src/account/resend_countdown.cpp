/*
 * Drives a resend lock from a one-second ticker: start closes it, ticks count down, and the end
 * reopens it and refills the counter.
 */
#include "resend_countdown.h"

#include "ticker.h"

using namespace std::chrono_literals;

ResendCountdown::ResendCountdown(QObject *parent)
    : QObject(parent)
    , m_ticker(new Ticker(1s, this))
{
    connect(m_ticker, &Ticker::ticked, this, &ResendCountdown::tick);
}

bool ResendCountdown::isRunning() const
{
    return m_ticker->isActive();
}

void ResendCountdown::start()
{
    m_canSend = false;
    m_ticker->start();
    emit changed();
}

void ResendCountdown::cancel()
{
    m_ticker->stop();
}

// Zero lasts a full tick: from 2, ticks give 1, then 0, and the third reopens sending.
void ResendCountdown::tick()
{
    if (m_secondsLeft > 0) {
        --m_secondsLeft;
    } else {
        m_ticker->stop();
        m_canSend = true;
        m_secondsLeft = fullSeconds;
    }
    emit changed();
}
