#pragma once

#include <QtGlobal>
#include <deque>
#include <optional>

// Judges from the tunnel's counters, sampled about once a second, whether the connection
// is unstable. Two signs, both only while traffic is going out (an idle tunnel without
// keepalive has neither fresh handshakes nor answers, and is fine):
//  - silent: data keeps going out (the sent counter grew in at least `minSendsUnanswered`
//    samples within `sendWindowMs`) and nothing has come back for `silenceMs`;
//  - stale: the newest handshake is older than `staleHandshakeSec` (WireGuard drops its
//    keys after 180 s) although data went out within `recentSendMs`: the rekey fails.
// Times are the tunnel's own up time in milliseconds, so they never go backwards.
class ConnectionHealth
{
public:
    struct Sample {
        qint64 atMs = 0;
        qint64 rxBytes = 0;
        qint64 txBytes = 0;
        std::optional<qint64> handshakeAgeSec;
    };

    static constexpr qint64 silenceMs = 5000;
    static constexpr qint64 sendWindowMs = 10000;
    static constexpr int minSendsUnanswered = 3;
    static constexpr qint64 staleHandshakeSec = 180;
    static constexpr qint64 recentSendMs = 30000;

    void add(const Sample &sample);
    void reset();
    bool isUnstable() const { return m_unstable; }

private:
    bool silent(const Sample &now) const;
    bool stale(const Sample &now) const;

    std::optional<Sample> m_previous;
    qint64 m_lastReceiveAtMs = 0;    // when the received counter last grew (or sampling began)
    std::deque<qint64> m_sendTimes;  // samples in which the sent counter grew, newest last
    bool m_unstable = false;
};
