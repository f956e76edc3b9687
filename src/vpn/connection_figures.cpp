/*
 * Polls the tunnel's counters while active and turns them into the texts and rates that are shown.
 * setActive() runs the ticker, each tick calls poll(), and take() compares the new sample with the
 * previous one in m_figures before replacing it. The text methods format whatever sample was taken
 * last.
 */
#include "connection_figures.h"

#include <QLocale>
#include <QPointer>

#include "app_locale.h"
#include "messages.h"
#include "platform/tunnel_backend.h"
#include "ticker.h"

using namespace std::chrono_literals;

namespace {
QLocale figureLocale()
{
    return QLocale(AppLocale::instance()->name());
}

// Counts in steps of 1024 with one decimal, so 1536 bytes come out as 1.5 kB, written in the way
// of the program's language.
QString dataSize(double bytes)
{
    return figureLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString rate(double bytesPerSecond)
{
    return translated(QStringLiteral("figure_rate")).arg(dataSize(bytesPerSecond));
}
}  // namespace

ConnectionFigures::ConnectionFigures(TunnelBackend *tunnel, QObject *parent)
    : QObject(parent)
    , m_tunnel(tunnel)
    , m_ticker(new Ticker(1s, this))
{
    connect(m_ticker, &Ticker::ticked, this, [this] { poll(); });
}

void ConnectionFigures::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_ticker->stop();
        // Shown again later, the figures start afresh: a gap makes no rate.
        m_figures = {};
        m_health.reset();
        m_receiveRate = m_sendRate = 0;
        emit changed();
        return;
    }
    m_ticker->start();
    // Asks at once rather than waiting for the first tick.
    poll();
}

QCoro::Task<> ConnectionFigures::poll()
{
    // One request at a time: if the service takes longer than a second to answer, the ticks in
    // between are skipped.
    if (m_polling || !m_active)
        co_return;
    m_polling = true;
    const QPointer<ConnectionFigures> alive(this);
    TunnelFigures figures;
    try {
        figures = co_await m_tunnel->status();
    } catch (const TunnelError &) {
        // The service went away: its stage says so, and this stops us.
    }
    // The object may have been deleted during the wait, so this comes before any member is
    // touched.
    if (!alive)
        co_return;
    m_polling = false;
    // If it was switched off during the wait, a late answer must not bring back the figures
    // setActive() cleared.
    if (m_active)
        take(figures);
}

void ConnectionFigures::take(const TunnelFigures &figures)
{
    if (!figures.known) {
        m_figures = {};
        m_health.reset();
        emit changed();
        return;
    }
    // A restarted tunnel counts from the beginning again, so a lower counter or an uptime that has
    // not grown means there is no rate to work out. The strictly greater uptime also keeps the
    // divisor below from being zero.
    const bool sameTunnel = m_figures.known && figures.upMs > m_figures.upMs && figures.rxBytes >= m_figures.rxBytes
        && figures.txBytes >= m_figures.txBytes;
    if (sameTunnel) {
        // With uptime going from 5000 to 7000 ms and rxBytes from 1000 to 5000, this gives 2
        // seconds and 2000 bytes per second.
        const double seconds = double(figures.upMs - m_figures.upMs) / 1000.0;
        m_receiveRate = double(figures.rxBytes - m_figures.rxBytes) / seconds;
        m_sendRate = double(figures.txBytes - m_figures.txBytes) / seconds;
    } else {
        m_receiveRate = m_sendRate = 0;
    }
    m_figures = figures;
    m_health.add({figures.upMs, figures.rxBytes, figures.txBytes, figures.handshakeAgeSec});
    emit changed();
}

QString ConnectionFigures::duration() const
{
    // 3725999 ms is 3725 whole seconds and reads 1:02:05. Hours are neither padded nor wrapped at
    // a day: 90000 seconds read 25:00:00.
    const qint64 seconds = m_figures.upMs / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ConnectionFigures::received() const
{
    return dataSize(double(m_figures.rxBytes));
}

QString ConnectionFigures::sent() const
{
    return dataSize(double(m_figures.txBytes));
}

QString ConnectionFigures::receiveRate() const
{
    return rate(m_receiveRate);
}

QString ConnectionFigures::sendRate() const
{
    return rate(m_sendRate);
}

QString ConnectionFigures::handshakeAge() const
{
    // Tests whether there is an age, not its value: an age of 0 seconds is still shown.
    if (!m_figures.known || !m_figures.handshakeAgeSec)
        return {};
    return translated(QStringLiteral("figure_handshake_age")).arg(*m_figures.handshakeAgeSec);
}
