/*
 * Holds the user's intent and the present tunnel, and derives the whole firewall policy from the
 * two. Each setter changes that state and ends in commit(), which saves the intent and loads a
 * complete new table, so no step edits rules piecemeal. The intent's endpoints and mark outlive
 * the tunnel's device, which keeps their rules in place between tunnelGone() and the next
 * openTunnel().
 */
#include "leak_protection.h"

#include "firewall.h"
#include "resolv_conf.h"

#include <QDebug>

LeakProtection::LeakProtection(QString stateDir, bool forwardedBypass)
    : m_file(std::move(stateDir))
    , m_forwardedBypass(forwardedBypass)
{
}

FirewallPolicy LeakProtection::policy() const
{
    FirewallPolicy policy;
    policy.allowLocalNetwork = m_intent.allowLocalNetwork;
    policy.blockWithoutTunnel = m_intent.blockWithoutTunnel;
    policy.forwardedBypass = m_forwardedBypass;
    if (m_intent.tunnelWanted) {
        policy.mode = FirewallPolicy::Mode::tunnel;
        // The tunnel built below from the intent has no device and no DNS servers, and keeps
        // routesEverything at its default of true, so even a split tunnel locks everything down
        // while its device is away.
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
    // The file first: if the service dies between the two steps, the next start applies it.
    const QString saveError = m_file.save(m_intent);
    // A failed save is only logged, because blocking now matters more than the file; the returned
    // text speaks for the table alone.
    if (!saveError.isEmpty())
        qWarning().noquote() << saveError;
    return Firewall::apply(policy());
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
    // This also writes the file anew, so one that was rejected on loading is replaced by a
    // readable one that still says the tunnel is wanted.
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
    // Without this, a later setTunnelWanted(true) would bring back rules for the endpoints of the
    // previous tunnel.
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
    // A repeated report changes nothing, so neither the file nor the table is written again.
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
    // With the file gone, the next start finds a fresh install and does not put the blocking back.
    IntentFile(stateDir).remove();
    if (const QString restored = ResolvConf(stateDir).restore(); !restored.isEmpty())
        log << restored;
    return log;
}
