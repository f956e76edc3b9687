#pragma once

#include "connection_health.h"
#include "unanswered_sends.h"

#include <QtGlobal>
#include <optional>

// Watches a connected tunnel from its device's counters and tells an idle tunnel from a dead
// one. While the counters look healthy it does nothing but read them. When data went out and
// nothing came back for longer than an answer takes (UnansweredSends), when the slower signs
// of the page's rule show (ConnectionHealth: keys no longer renewed while sending), or when
// the network changed under the tunnel, it has a handshake provoked and waits a bounded time
// for the answer: an answer means the tunnel is fine (or has recovered), none means it is
// lost. A lost tunnel keeps being watched, and the first handshake after that means it has
// recovered. Nothing is provoked while nothing is sent: an idle tunnel costs the server no
// packet beyond the configured keepalive.
//
// It keeps no timers: the caller feeds it samples with the time they were taken, as often as
// nextSampleInMs() asks, and carries out what each sample calls for, so that tests move the
// clock by hand.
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

    // Data unanswered this long is looked into: longer than a round trip on a usable path,
    // and a question too many costs only a handshake.
    static constexpr qint64 unansweredMs = 500;
    // The server is asked once more before it counts as lost: a handshake, provoked again
    // after quickRetryMs (the first may have been dropped on the way, by a short outage),
    // and answered within quickBoundMs of the first, or lost. A handshake is one round trip.
    static constexpr qint64 quickRetryMs = 750;
    static constexpr qint64 quickBoundMs = 1500;
    // After a network change or a wake-up the new path may need a moment (addresses,
    // neighbours): WireGuard sends a handshake again every 5 s when one is not answered, two tries.
    static constexpr qint64 answerBoundMs = 11000;
    // A server that answered the check although data went unanswered (a one-way stream) is
    // not asked again by the quick sign for this long: at most one handshake every 5 s.
    static constexpr qint64 quietAfterAnswerMs = 5000;
    // How often the counters are read: briskly while data goes out or a check is under way,
    // so that silence is seen within the bounds above; once a second otherwise, so that the
    // first unanswered packet of an idle tunnel is seen within a second.
    static constexpr qint64 briskSampleMs = 250;
    static constexpr qint64 idleSampleMs = 1000;

    Step add(const Sample &sample);
    // The network under the tunnel changed, or the machine woke up: provoke at the next sample.
    void checkSoon() { m_checkRequested = true; }
    qint64 nextSampleInMs() const;

private:
    enum class State { watching, probing, lost };
    enum class Probe { quick, afterNetworkChange };
    bool answered(const Sample &sample) const;
    bool looksDead(const Sample &sample) const;

    ConnectionHealth m_health;
    std::optional<qint64> m_healthFedAtMs;
    UnansweredSends m_unanswered;
    State m_state = State::watching;
    Probe m_probe = Probe::quick;
    bool m_checkRequested = false;
    bool m_askedAgain = false;  // the quick check's second handshake
    qint64 m_probeStartedAtMs = 0;
    qint64 m_provokedAtSec = 0;
    qint64 m_quietUntilMs = 0;
};
