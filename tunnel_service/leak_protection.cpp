#include "leak_protection.h"

#include "firewall.h"
#include "firewall_owner.h"

#include <QDebug>

LeakProtection::LeakProtection(QString stateDir, FirewallApplier *applier, bool forwardedBypass)
    : m_applier(applier)
    , m_file(stateDir)
    , m_resolvConf(stateDir)
    , m_forwardedBypass(forwardedBypass)
{
    QString why;
    m_owner = FirewallOwnerOf::thisProcess(&why);
    m_ownerNote = m_owner.cgroup.isEmpty()
        ? QStringLiteral("firewall holes: for root's sockets (no cgroup of its own: %1)").arg(why)
        : QStringLiteral("firewall holes: for root's sockets in the cgroup %1").arg(m_owner.cgroup);
}

FirewallPolicy LeakProtection::policy() const
{
    FirewallPolicy policy;
    policy.allowLocalNetwork = m_intent.allowLocalNetwork;
    policy.blockWithoutTunnel = m_intent.blockWithoutTunnel;
    policy.forwardedBypass = m_forwardedBypass;
    policy.owner = m_owner;
    policy.lookupServers = m_lookupServers;
    if (m_intent.tunnelWanted) {
        policy.mode = FirewallPolicy::Mode::tunnel;
        policy.tunnel = m_tunnel;
        // Without a device (gone, or not yet back after a restart) the endpoints keep their rules.
        if (!policy.tunnel && !m_intent.endpoints.isEmpty())
            policy.tunnel = FirewallTunnel{{}, m_intent.endpoints, m_intent.mark, {}};
    } else if (m_intent.blockWithoutTunnel) {
        policy.mode = FirewallPolicy::Mode::lockdown;
    }
    return policy;
}

QString LeakProtection::commit()
{
    // Read at every change: the resolvers the service's lookups ask now.
    m_lookupServers = m_resolvConf.networkServers();
    // The file first: if the service dies between the two steps, the next start applies it.
    if (m_saved != m_intent) {
        const QString saveError = m_file.save(m_intent);
        if (!saveError.isEmpty())
            qWarning().noquote() << saveError;
        m_saved = saveError.isEmpty() ? std::optional(m_intent) : std::nullopt;
    }
    const FirewallPolicy next = policy();
    return m_applied == next ? QString() : apply(next);
}

QString LeakProtection::apply(const FirewallPolicy &policy)
{
    const QString error = m_applier->apply(policy);
    // A failed load leaves the kernel's table unknown: the next change loads it again.
    m_applied = error.isEmpty() ? std::optional(policy) : std::nullopt;
    return error;
}

QString LeakProtection::followResolvers()
{
    return commit();
}

QString LeakProtection::putBack()
{
    return apply(policy());
}

QStringList LeakProtection::restoreAtStart(bool *applied)
{
    m_intent = m_file.load();
    m_tunnel.reset();
    QStringList log;
    log << QStringLiteral("intent: tunnel %1, local network %2, blocking without tunnel %3")
               .arg(m_intent.tunnelWanted ? QStringLiteral("wanted") : QStringLiteral("not wanted"),
                    m_intent.allowLocalNetwork ? QStringLiteral("allowed") : QStringLiteral("blocked"),
                    m_intent.blockWithoutTunnel ? QStringLiteral("on") : QStringLiteral("off"));
    if (m_forwardedBypass)
        log << QStringLiteral("forwarded traffic bypasses the firewall (--let-forwarded-bypass)");
    log << m_ownerNote;
    const QString error = commit();
    if (!error.isEmpty())
        log << error;
    if (applied)
        *applied = error.isEmpty();
    return log;
}

QString LeakProtection::setTunnelWanted(bool wanted)
{
    m_intent.tunnelWanted = wanted;
    if (!wanted) {
        m_tunnel.reset();
        m_intent.endpoints.clear();
        m_intent.mark = 0;
    }
    return commit();
}

QString LeakProtection::setSettings(bool allowLocalNetwork, bool blockWithoutTunnel)
{
    m_intent.allowLocalNetwork = allowLocalNetwork;
    m_intent.blockWithoutTunnel = blockWithoutTunnel;
    return commit();
}

QString LeakProtection::openTunnel(const FirewallTunnel &tunnel)
{
    m_intent.tunnelWanted = true;
    m_intent.endpoints = tunnel.endpoints;
    m_intent.mark = tunnel.mark;
    m_tunnel = tunnel;
    return commit();
}

QString LeakProtection::tunnelGone()
{
    if (!m_tunnel)
        return {};
    m_tunnel.reset();
    return commit();
}

QStringList LeakProtection::resetAll(const QString &stateDir)
{
    QStringList log;
    const QString error = Firewall::remove();
    log << (error.isEmpty() ? QStringLiteral("removed the firewall table inet %1").arg(FirewallRules::tableName)
                            : error);
    IntentFile(stateDir).remove();
    if (const QString restored = ResolvConf(stateDir).restore(); !restored.isEmpty())
        log << restored;
    return log;
}
