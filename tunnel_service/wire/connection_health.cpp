/*
 * Each sample is compared with the one before it, growth in either counter is noted with its time,
 * and the verdict is then worked out afresh, so it clears by itself once the signs are gone. The
 * first sample only sets the baseline.
 */
#include "connection_health.h"

#include <algorithm>

void ConnectionHealth::reset()
{
    *this = ConnectionHealth();
}

void ConnectionHealth::add(const Sample &sample)
{
    // A counter that went down belongs to a new tunnel: start over from this sample.
    if (m_previous
        && (sample.atMs < m_previous->atMs || sample.rxBytes < m_previous->rxBytes
            || sample.txBytes < m_previous->txBytes))
        reset();
    if (!m_previous) {
        m_previous = sample;
        m_lastReceiveAtMs = sample.atMs;
        return;
    }
    if (sample.rxBytes > m_previous->rxBytes)
        m_lastReceiveAtMs = sample.atMs;
    if (sample.txBytes > m_previous->txBytes)
        m_sendTimes.push_back(sample.atMs);
    // The longer window (30 s) is kept because silent() and stale() share the list.
    const qint64 keepSince = sample.atMs - std::max(sendWindowMs, recentSendMs);
    while (!m_sendTimes.empty() && m_sendTimes.front() < keepSince)
        m_sendTimes.pop_front();
    m_previous = sample;
    m_unstable = silent(sample) || stale(sample);
}

bool ConnectionHealth::silent(const Sample &now) const
{
    if (now.atMs - m_lastReceiveAtMs < silenceMs)
        return false;
    // Only sends after the last answer count: those are the ones left unanswered.
    const qint64 since = std::max(m_lastReceiveAtMs + 1, now.atMs - sendWindowMs);
    const auto unanswered = std::count_if(m_sendTimes.begin(), m_sendTimes.end(),
                                          [since](qint64 at) { return at >= since; });
    return unanswered >= minSendsUnanswered;
}

bool ConnectionHealth::stale(const Sample &now) const
{
    if (!now.handshakeAgeSec || *now.handshakeAgeSec <= staleHandshakeSec)
        return false;
    return !m_sendTimes.empty() && m_sendTimes.back() >= now.atMs - recentSendMs;
}
