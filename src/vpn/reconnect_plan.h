#pragma once

#include <QString>
#include <QStringList>

// What to do while the tunnel the user wants is lost, second by second since the loss:
// the same server again, twice (the loss may have been the path, not the server), then, if
// the user allows switching, the next servers of the list in turn, round and round, each
// given long enough for its first handshake. Every step replaces the tunnel with the
// service's leak protection holding, so nothing goes out in the clear meanwhile.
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
    static constexpr int switchAfterSec = 20;
    static constexpr int perServerSec = 15;

    // lostNode is the entry the tunnel was lost on; rankedNodes the list in its order.
    ReconnectPlan(QString lostNode, QStringList rankedNodes, bool maySwitch);

    // The step for this second; called once a second, in order, from 1.
    Step at(int secondsSinceLost);

private:
    QString m_lostNode;
    QStringList m_others;  // the list after the lost entry, wrapping round, without it
    bool m_maySwitch;
    int m_switches = 0;
};
