#pragma once

#include "connection_health.h"

#include <QtGlobal>

// Watches a connected tunnel from its device's counters, sampled about once a second, and
// tells an idle tunnel from a dead one. While the counters look healthy it does nothing
// but read them. When they look unstable (the page's rule: data going out unanswered, or
// keys no longer renewed while sending), or when the network changed under the tunnel,
// it has a handshake provoked and waits a bounded time for the answer: an answer means
// the tunnel is fine (or has recovered), none means it is lost. A lost tunnel keeps being
// watched, and the first handshake after that means it has recovered.
//
// It keeps no timers: the caller feeds it samples with the time they were taken, and
// carries out what each sample calls for, so that tests move the clock by hand.
class HealthWatch
{
public:
    struct Sample {
        qint64 atMs = 0;     // a clock that never goes backwards (the tunnel's up time)
        qint64 nowSec = 0;   // wall-clock seconds since the epoch, as the device reports
        qint64 rxBytes = 0;  // totals since the tunnel came up
        qint64 txBytes = 0;
        qint64 lastHandshakeSec = 0;  // newest handshake, seconds since the epoch; 0 = none
    };

    // What the caller must do after a sample. Provoking starts a fresh handshake with
    // every peer (any answer afterwards shows as a newer handshake time); once it is
    // answered the peers' own keepalive goes back in force.
    struct Step {
        bool provokeHandshake = false;
        bool restoreKeepalive = false;
        bool becameLost = false;
        bool recovered = false;
    };

    // WireGuard sends a handshake again every 5 s when one is not answered: two tries.
    static constexpr qint64 answerBoundMs = 11000;

    Step add(const Sample &sample);
    // The network under the tunnel changed, or the machine woke up: provoke at the next sample.
    void checkSoon() { m_checkRequested = true; }

    bool isLost() const { return m_state == State::lost; }
    bool isProbing() const { return m_state == State::probing; }

private:
    enum class State { watching, probing, lost };
    bool answered(const Sample &sample) const;

    ConnectionHealth m_health;
    State m_state = State::watching;
    bool m_checkRequested = false;
    qint64 m_probeStartedAtMs = 0;
    qint64 m_provokedAtSec = 0;
};
