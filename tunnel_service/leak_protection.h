#pragma once

#include "firewall_rules.h"
#include "intent_file.h"

#include <QString>
#include <QStringList>
#include <optional>

// Keeps the firewall in line with what the user wants: while the tunnel is wanted only the
// tunnel (and, if allowed, the local network) is open; after a disconnect the table goes,
// unless blocking without the tunnel is on. Every change is written to the intent file
// first and then applied as one nft transaction, so a service killed at any moment leaves
// a table that matches its last intent, and its next start applies that intent again.
class LeakProtection
{
public:
    // forwardedBypass: forwarded traffic (containers, virtual machines) is left alone
    // instead of being held to the same rules; the administrator's choice, off by default.
    explicit LeakProtection(QString stateDir, bool forwardedBypass = false);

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

    // The policy the present intent and tunnel call for.
    FirewallPolicy policy() const;

    // For an administrator removing the service: the table, the intent file, the DNS backup.
    static QStringList resetAll(const QString &stateDir);

private:
    QString commit();

    IntentFile m_file;
    Intent m_intent;
    std::optional<FirewallTunnel> m_tunnel;
    bool m_forwardedBypass = false;
};
