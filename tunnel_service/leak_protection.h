#pragma once

#include "firewall_applier.h"
#include "firewall_rules.h"
#include "intent_file.h"
#include "resolv_conf.h"

#include <QString>
#include <QStringList>
#include <optional>

// Keeps the firewall in line with what the user wants: while the tunnel is wanted only the
// tunnel (and, if allowed, the local network) is open; after a disconnect the table goes,
// unless blocking without the tunnel is on. Every change is written to the intent file
// first and then applied as one nft transaction, so a service killed at any moment leaves
// a table that matches its last intent, and its next start applies that intent again.
// A change that changes nothing (the same switches again) costs no nft run.
class LeakProtection
{
public:
    // forwardedBypass: forwarded traffic (containers, virtual machines) is left alone
    // instead of being held to the same rules; the administrator's choice, off by default.
    // The holes are tied to this process's owner (FirewallOwnerOf::thisProcess). The applier
    // belongs to the caller and outlives this.
    LeakProtection(QString stateDir, FirewallApplier *applier, bool forwardedBypass = false);

    const Intent &intent() const { return m_intent; }

    // At start: reads the intent file and applies it (blocking if the tunnel was wanted, with
    // no device yet). Returns lines for the log; *applied tells whether the table matches.
    QStringList restoreAtStart(bool *applied = nullptr);

    // Each returns an error text, or an empty string once the table matches.
    QString setTunnelWanted(bool wanted);
    QString setSettings(bool allowLocalNetwork, bool blockWithoutTunnel);
    // A tunnel is being brought up: it is wanted from now on, and its device, endpoints and
    // DNS servers get their holes.
    QString openTunnel(const FirewallTunnel &tunnel);
    // Its device is gone (failed, or wireguard-go died); still wanted, so everything is blocked.
    QString tunnelGone();
    // The network's resolvers may have changed (a network manager rewrote resolv.conf):
    // the service's lookups may go to the new ones. Nothing to do when they are the same.
    QString followResolvers();

    // Whether the intent calls for a table in the kernel.
    bool wantsTable() const { return policy().mode != FirewallPolicy::Mode::open; }
    // Loads the table again although nothing changed here: another program removed it.
    QString putBack();

    // The policy the present intent and tunnel call for.
    FirewallPolicy policy() const;

    // For an administrator removing the service: the table, the intent file, the DNS backup.
    static QStringList resetAll(const QString &stateDir);

private:
    QString commit();
    QString apply(const FirewallPolicy &policy);

    FirewallApplier *m_applier;
    IntentFile m_file;
    ResolvConf m_resolvConf;  // read only: where the service's lookups go
    Intent m_intent;
    std::optional<Intent> m_saved;  // what the intent file holds, once written by this run
    std::optional<FirewallTunnel> m_tunnel;
    bool m_forwardedBypass = false;
    FirewallOwner m_owner;
    QString m_ownerNote;  // for the log: whom the holes are for, and why no cgroup
    QList<QHostAddress> m_lookupServers;
    std::optional<FirewallPolicy> m_applied;  // what the kernel holds, once loaded by this run
};
