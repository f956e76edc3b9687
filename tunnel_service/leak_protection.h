#pragma once

#include "firewall_applier.h"
#include "firewall_rules.h"
#include "intent_file.h"
#include "resolv_conf.h"

#include <QString>
#include <QStringList>
#include <functional>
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

    // An error text, or an empty string once the table matches.
    using Done = FirewallApplier::Done;

    // At start: reads the intent file and applies it (blocking if the tunnel was wanted, with
    // no device yet). done gets lines for the log, and whether the table matches.
    void restoreAtStart(std::function<void(const QStringList &log, bool applied)> done);

    // Each changes the intent at once (intent() tells it), and the table follows: done, if
    // given, once it is loaded. Changes are loaded in the order they were made.
    void setTunnelWanted(bool wanted, Done done = {});
    void setSettings(bool allowLocalNetwork, bool blockWithoutTunnel, Done done = {});
    // A tunnel is being brought up: it is wanted from now on, and its device, endpoints and
    // DNS servers get their holes.
    void openTunnel(const FirewallTunnel &tunnel, Done done = {});
    // Its device is gone (failed, or wireguard-go died); still wanted, so everything is blocked.
    void tunnelGone(Done done = {});
    // The network's resolvers may have changed (a network manager rewrote resolv.conf):
    // the service's lookups may go to the new ones. Nothing to do when they are the same.
    void followResolvers(Done done = {});
    // The users' split tunnels changed (a choice, an app started or gone): the table lets
    // out what they send outside the tunnel. Nothing to do when it is the same.
    void setSplit(const FirewallSplit &split, Done done = {});

    // Whether the intent calls for a table in the kernel.
    bool wantsTable() const { return policy().mode != FirewallPolicy::Mode::open; }
    // Loads the table again although nothing changed here: another program removed it.
    void putBack(Done done = {});
    // Whether loads are under way: the kernel's table is about to change.
    bool loading() const { return m_loading > 0; }
    // Whether the table is in the kernel right now, once the loads under way are done.
    void checkPresent(std::function<void(bool present)> done) { m_applier->checkPresent(std::move(done)); }

    // The policy the present intent and tunnel call for.
    FirewallPolicy policy() const;

    // For an administrator removing the service: the table, the intent file, the DNS backup.
    static QStringList resetAll(const QString &stateDir);

private:
    void commit(Done done);
    void apply(const FirewallPolicy &policy, Done done);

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
    FirewallSplit m_split;
    // The last policy given to the applier, unless its load failed: what the kernel holds
    // once the loads under way are done.
    std::optional<FirewallPolicy> m_requested;
    int m_loading = 0;  // loads under way
};
