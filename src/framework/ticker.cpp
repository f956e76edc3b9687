/*
 * Each ticker runs on its QTimer in normal use, or on a shared manual time that only advance
 * moves. Live tickers sit in one list, kept current by constructor and destructor. Choose the
 * manual clock before calling start, because start decides there whether the QTimer runs.
 */
#include "ticker.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

namespace {
bool manualClock = false;
std::chrono::milliseconds manualNow{0};
QList<Ticker *> tickers;  // every ticker alive, for the manual clock
}  // namespace

Ticker::Ticker(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
    , m_interval(interval)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &Ticker::ticked);
    tickers.append(this);
}

Ticker::~Ticker()
{
    tickers.removeOne(this);
}

void Ticker::start()
{
    m_active = true;
    m_nextDue = manualNow + m_interval;
    if (!manualClock)
        m_timer.start();
}

void Ticker::stop()
{
    m_active = false;
    m_timer.stop();
}

void Ticker::useManualClock(bool manual)
{
    manualClock = manual;
}

std::chrono::milliseconds Ticker::now()
{
    if (manualClock)
        return manualNow;
    static const QElapsedTimer sinceStart = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return std::chrono::milliseconds(sinceStart.elapsed());
}

void Ticker::advance(std::chrono::milliseconds by)
{
    const auto until = manualNow + by;
    for (;;) {
        // The search restarts after each tick. Tickers of 2 s and 3 s started at 0 and advanced 6
        // s tick at 2, 3, 4, 6 and 6.
        QPointer<Ticker> next;
        for (Ticker *ticker : std::as_const(tickers))
            if (ticker->m_active && ticker->m_nextDue <= until && (!next || ticker->m_nextDue < next->m_nextDue))
                next = ticker;
        if (!next)
            break;
        manualNow = next->m_nextDue;
        // Set before the signal, since a slot may delete this ticker.
        next->m_nextDue += next->m_interval;
        emit next->ticked();  // may stop or delete tickers
    }
    manualNow = until;
}
