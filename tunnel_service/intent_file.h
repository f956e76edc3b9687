#pragma once

#include "firewall_rules.h"

#include <QString>

// What the service means to enforce, kept on disk so that a service killed while the
// tunnel is wanted can put the blocking back at its next start.
struct Intent {
    bool tunnelWanted = false;
    bool allowLocalNetwork = true;    // "Allow local network", on by default
    bool blockWithoutTunnel = false;  // "Block connections without VPN", off by default
    // The wanted tunnel's endpoints and fwmark: after a crash, unmarked packets to them stay
    // refused even where the local network is allowed.
    QList<FirewallEndpoint> endpoints;
    quint32 mark = 0;

    bool operator==(const Intent &) const = default;
};

// The file `intent.json` in the service's state folder, rewritten (atomically) on every change.
class IntentFile
{
public:
    explicit IntentFile(QString stateDir);

    // A missing file is a fresh install: the defaults. A file that cannot be read or
    // understood counts as "tunnel wanted", so that doubt blocks rather than leaks.
    Intent load() const;
    // Returns an error text, or an empty string once the file is on disk.
    QString save(const Intent &intent) const;
    void remove() const;
    QString path() const { return m_path; }

private:
    QString m_path;
};
