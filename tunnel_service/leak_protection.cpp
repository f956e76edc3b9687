/*
 * Gathers the saved intent, the present tunnel, the lookup servers and the split into one
 * FirewallPolicy and hands it to the applier. The setters first change these members and then call
 * commit, which rereads the resolvers, saves the intent and compares the new policy with the last
 * one requested. Only apply talks to the applier, and its callback keeps m_requested and m_loading
 * in step with the outcome.
 */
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
    policy.split = m_split;
    // A wanted tunnel takes precedence over blockWithoutTunnel, which selects lockdown only when
    // no tunnel is wanted; with neither set, the mode keeps its default.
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

void LeakProtection::commit(Done done)
{
    // Read at every change: the resolvers the service's lookups ask now.
    m_lookupServers = m_resolvConf.networkServers();
    // The file first: if the service dies between the two steps, the next start applies it.
    if (m_saved != m_intent) {
        const QString saveError = m_file.save(m_intent);
        if (!saveError.isEmpty())
            qWarning().noquote() << saveError;
        // After a failed save m_saved is empty and so differs from any intent: the next commit
        // writes again even if nothing changed. The policy is still applied.
        m_saved = saveError.isEmpty() ? std::optional(m_intent) : std::nullopt;
    }
    const FirewallPolicy next = policy();
    // The same again costs no nft run, unless a load of it is still under way (it may fail).
    if (m_requested == next && m_loading == 0) {
        // Here done runs before commit returns, so a caller must be ready for its callback during
        // the call itself.
        if (done)
            done({});
        return;
    }
    apply(next, std::move(done));
}

void LeakProtection::apply(const FirewallPolicy &policy, Done done)
{
    // Set before the load ends, so that later changes compare with the newest request. If policy A
    // fails after B was requested, m_requested holds B and stays.
    m_requested = policy;
    ++m_loading;
    // The callback uses this object, which must therefore outlive the loads under way.
    m_applier->apply(policy, [this, policy, done = std::move(done)](const QString &error) {
        --m_loading;
        // A failed load leaves the kernel's table unknown: the next change loads it again.
        if (!error.isEmpty() && m_requested == policy)
            m_requested.reset();
        if (done)
            done(error);
    });
}

void LeakProtection::followResolvers(Done done)
{
    commit(std::move(done));
}

void LeakProtection::setSplit(const FirewallSplit &split, Done done)
{
    m_split = split;
    commit(std::move(done));
}

void LeakProtection::putBack(Done done)
{
    // Skips commit, whose comparison would find the policy unchanged and load nothing.
    apply(policy(), std::move(done));
}

void LeakProtection::restoreAtStart(std::function<void(const QStringList &, bool)> done)
{
    // m_saved is still empty at start, so the commit below writes the file once even when the
    // intent is as loaded.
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
    commit([log, done = std::move(done)](const QString &error) mutable {
        if (!error.isEmpty())
            log << error;
        done(log, error.isEmpty());
    });
}

void LeakProtection::setTunnelWanted(bool wanted, Done done)
{
    m_intent.tunnelWanted = wanted;
    if (!wanted) {
        m_tunnel.reset();
        // Kept endpoints would get their rules back through policy() at the next
        // setTunnelWanted(true), before any openTunnel.
        m_intent.endpoints.clear();
        m_intent.mark = 0;
    }
    commit(std::move(done));
}

void LeakProtection::setSettings(bool allowLocalNetwork, bool blockWithoutTunnel, Done done)
{
    m_intent.allowLocalNetwork = allowLocalNetwork;
    m_intent.blockWithoutTunnel = blockWithoutTunnel;
    commit(std::move(done));
}

void LeakProtection::openTunnel(const FirewallTunnel &tunnel, Done done)
{
    m_intent.tunnelWanted = true;
    // Endpoints and mark go into the intent as well, since policy() rebuilds their rules from
    // there once m_tunnel is empty.
    m_intent.endpoints = tunnel.endpoints;
    m_intent.mark = tunnel.mark;
    m_tunnel = tunnel;
    commit(std::move(done));
}

void LeakProtection::tunnelGone(Done done)
{
    if (!m_tunnel) {
        if (done)
            done({});
        return;
    }
    // The intent keeps its endpoints and mark, so the server stays reachable for a new attempt.
    m_tunnel.reset();
    commit(std::move(done));
}

QStringList LeakProtection::resetAll(const QString &stateDir)
{
    QStringList log;
    // A failure here only adds its text to the log; the remaining steps still run.
    const QString error = Firewall::remove();
    log << (error.isEmpty() ? QStringLiteral("removed the firewall table inet %1").arg(FirewallRules::tableName)
                            : error);
    IntentFile(stateDir).remove();
    if (const QString restored = ResolvConf(stateDir).restore(); !restored.isEmpty())
        log << restored;
    return log;
}
