/*
 * Turns the ranked list into a rotation that starts just after the lost server, then hands out its
 * steps by the second.
 */
#include "reconnect_plan.h"

ReconnectPlan::ReconnectPlan(QString lostNode, QStringList rankedNodes, bool maySwitch)
    : m_lostNode(std::move(lostNode))
    , m_maySwitch(maySwitch)
{
    // An entry not in the list gives -1, so the walk starts at index 0; lost at 2 of 4 visits 3,
    // 0, 1, 2.
    const qsizetype lost = rankedNodes.indexOf(m_lostNode);
    for (qsizetype i = 1; i <= rankedNodes.size(); ++i) {
        const QString &node = rankedNodes.at((lost + i) % rankedNodes.size());
        if (node != m_lostNode && !node.isEmpty())
            m_others << node;
    }
}

ReconnectPlan::Step ReconnectPlan::at(int secondsSinceLost)
{
    if (!switches()) {
        if (secondsSinceLost == firstRetrySec || secondsSinceLost == secondRetrySec)
            return {Step::Kind::retrySame, m_lostNode};
        return {};
    }
    if (secondsSinceLost % perServerSec != 0)
        return {};
    return {Step::Kind::switchTo, m_others.at(m_switches++ % m_others.size())};
}
