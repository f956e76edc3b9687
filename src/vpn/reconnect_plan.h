#pragma once

#include <QString>
#include <QStringList>

// What to do while the tunnel the user wants is lost, second by second since the loss. The
// service has asked the lost server once more (a provoked handshake) before it called the
// tunnel lost, so, if the user allows switching, the next server of the list is tried at
// once, and the ones after it in turn, round and round, each given long enough for its
// first handshake. Without switching (not allowed, an own server, a list of one) the same
// server is tried again, twice (the loss may have been the path, not the server). Every step
// replaces the tunnel with the service's leak protection holding, so nothing goes out in the
// clear meanwhile.
class ReconnectPlan
{
public:
    struct Step {
        enum class Kind { wait, retrySame, switchTo };
        Kind kind = Kind::wait;
        QString node;  // the entry to start with ("host:port#n")
    };

    static constexpr int firstRetrySec = 2;
    static constexpr int secondRetrySec = 8;
    static constexpr int perServerSec = 15;
    // Still down this long: the user is told nothing gets through until it is back.
    static constexpr int blockedNoticeSec = 20;

    // lostNode is the entry the tunnel was lost on; rankedNodes the list in its order.
    ReconnectPlan(QString lostNode, QStringList rankedNodes, bool maySwitch);

    // Whether the plan leaves the lost server (at once).
    bool switches() const { return m_maySwitch && !m_others.isEmpty(); }
    // The step for this second; called once a second, in order, from 0 (the loss itself).
    Step at(int secondsSinceLost);

private:
    QString m_lostNode;
    QStringList m_others;  // the list after the lost entry, wrapping round, without it
    bool m_maySwitch;
    int m_switches = 0;
};
