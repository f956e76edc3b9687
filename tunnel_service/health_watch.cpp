#include "health_watch.h"

#include <algorithm>

HealthWatch::Step HealthWatch::add(const Sample &sample)
{
    Step step;
    std::optional<qint64> handshakeAge;
    if (sample.lastHandshakeSec > 0)
        handshakeAge = std::max<qint64>(0, sample.nowSec - sample.lastHandshakeSec);
    m_health.add({sample.atMs, sample.rxBytes, sample.txBytes, handshakeAge});

    const auto provoke = [&] {
        m_checkRequested = false;
        m_probeStartedAtMs = sample.atMs;
        m_provokedAtSec = sample.nowSec;
        step.provokeHandshake = true;
    };

    switch (m_state) {
    case State::watching:
        if (m_checkRequested || m_health.isUnstable()) {
            m_state = State::probing;
            provoke();
        }
        break;
    case State::probing:
    case State::lost:
        if (answered(sample)) {
            step.recovered = m_state == State::lost;
            step.restoreKeepalive = true;
            m_state = State::watching;
            m_health.reset();  // judged afresh from the answer on
        } else if (m_checkRequested) {
            provoke();  // a new network: the earlier attempt went out the old way
        } else if (m_state == State::probing && sample.atMs - m_probeStartedAtMs >= answerBoundMs) {
            m_state = State::lost;
            step.becameLost = true;
        }
        break;
    }
    return step;
}

// A handshake newer than the provoking second: the peer answered. (Provoking starts the
// peers' sessions afresh, so the device reports no handshake at all until then.)
bool HealthWatch::answered(const Sample &sample) const
{
    return sample.lastHandshakeSec > 0 && sample.lastHandshakeSec >= m_provokedAtSec;
}
