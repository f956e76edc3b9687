#pragma once

#include <QtGlobal>
#include <optional>

// The quick sign of a server that stopped answering, read from the device's counters: data
// went out and nothing at all has come back since, for longer than an answer takes. Any
// received byte (data, a keepalive, a handshake) clears it. A lone keepalive is no data: a
// healthy server does not answer one, so the configured keepalive alone never raises it.
class UnansweredSends
{
public:
    // WireGuard's keepalive is an empty data message: a 16-byte header and a 16-byte tag.
    // Anything else that goes out (the smallest IP packet makes 64 bytes) is more.
    static constexpr qint64 keepaliveBytes = 32;

    // Totals since the tunnel came up, with when they were read.
    void add(qint64 atMs, qint64 rxBytes, qint64 txBytes)
    {
        // A counter that went down belongs to a new tunnel: start over from this sample.
        if (m_rxBytes && (rxBytes < *m_rxBytes || txBytes < m_txBytes))
            reset();
        const bool first = !m_rxBytes;
        const bool received = !first && rxBytes > *m_rxBytes;
        m_sending = !first && txBytes - m_txBytes > keepaliveBytes;
        m_rxBytes = rxBytes;
        m_txBytes = txBytes;
        if (first || received)
            m_firstUnansweredAtMs.reset();
        else if (m_sending && !m_firstUnansweredAtMs)
            m_firstUnansweredAtMs = atMs;
    }
    void reset() { *this = UnansweredSends(); }

    // Data went out in the latest sample.
    bool sending() const { return m_sending; }
    // Data went out after the last answer and nothing came back yet.
    bool pending() const { return m_firstUnansweredAtMs.has_value(); }
    // How long the oldest unanswered data has had (at least) to be answered.
    qint64 unansweredForMs(qint64 atMs) const { return m_firstUnansweredAtMs ? atMs - *m_firstUnansweredAtMs : 0; }

private:
    std::optional<qint64> m_rxBytes;  // none before the first sample
    qint64 m_txBytes = 0;
    bool m_sending = false;
    // The first sample that showed data going out after the last one that showed an answer.
    std::optional<qint64> m_firstUnansweredAtMs;
};
