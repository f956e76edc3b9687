#include "health_watch.h"

#include <algorithm>

HealthWatch::Step HealthWatch::add(const Sample &sample)
{
    Step step;
    std::optional<qint64> handshakeAge;
    if (sample.lastHandshakeSec > 0)
        handshakeAge = std::max<qint64>(0, sample.nowSec - sample.lastHandshakeSec);
    // The page's rule counts sends in samples a second apart: fed no faster, it means the same.
    if (!m_healthFedAtMs || sample.atMs - *m_healthFedAtMs >= idleSampleMs) {
        m_health.add({sample.atMs, sample.rxBytes, sample.txBytes, handshakeAge});
        m_healthFedAtMs = sample.atMs;
    }
    m_unanswered.add(sample.atMs, sample.rxBytes, sample.txBytes);

    const auto provoke = [&] {
        m_provokedAtSec = sample.nowSec;
        step.provokeHandshake = true;
    };
    const auto startProbe = [&](Probe probe) {
        m_state = State::probing;
        m_probe = probe;
        m_askedAgain = false;
        m_probeStartedAtMs = sample.atMs;
        provoke();
    };
    const bool networkChanged = std::exchange(m_checkRequested, false);

    switch (m_state) {
    case State::watching:
        if (networkChanged)
            startProbe(Probe::afterNetworkChange);
        else if (looksDead(sample))
            startProbe(Probe::quick);
        break;
    case State::probing:
    case State::lost: {
        const qint64 probingFor = sample.atMs - m_probeStartedAtMs;
        if (answered(sample)) {
            step.recovered = m_state == State::lost;
            step.restoreKeepalive = true;
            if (m_state == State::probing && m_probe == Probe::quick)
                m_quietUntilMs = sample.atMs + quietAfterAnswerMs;
            m_state = State::watching;
            m_health.reset();  // judged afresh from the answer on
            m_healthFedAtMs.reset();
            m_unanswered.reset();
        } else if (networkChanged) {
            // A new network: the earlier attempt went out the old way.
            if (m_state == State::lost)
                provoke();
            else
                startProbe(Probe::afterNetworkChange);
        } else if (m_state == State::probing
                   && probingFor >= (m_probe == Probe::quick ? quickBoundMs : answerBoundMs)) {
            m_state = State::lost;
            step.becameLost = true;
        } else if (m_state == State::probing && m_probe == Probe::quick && !m_askedAgain
                   && probingFor >= quickRetryMs) {
            m_askedAgain = true;
            provoke();
        }
        break;
    }
    }
    return step;
}

qint64 HealthWatch::nextSampleInMs() const
{
    const bool brisk = m_state == State::probing || m_unanswered.sending() || m_unanswered.pending();
    return brisk ? briskSampleMs : idleSampleMs;
}

bool HealthWatch::looksDead(const Sample &sample) const
{
    const bool unanswered = m_unanswered.unansweredForMs(sample.atMs) >= unansweredMs;
    return (unanswered && sample.atMs >= m_quietUntilMs) || m_health.isUnstable();
}

// A handshake newer than the provoking second: the peer answered. (Provoking starts the
// peers' sessions afresh, so the device reports no handshake at all until then.)
bool HealthWatch::answered(const Sample &sample) const
{
    return sample.lastHandshakeSec > 0 && sample.lastHandshakeSec >= m_provokedAtSec;
}
