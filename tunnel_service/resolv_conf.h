#pragma once

#include "safe_path.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// DNS through the tunnel where no resolver manager (systemd-resolved) runs: /etc/resolv.conf
// is replaced while the tunnel is up. The original is first kept in the state folder
// (resolv.conf.backup), so it can be put back on stop, on a clean exit, and at the next
// start after a crash. The file is reached only as SafePath allows (links resolved, every
// folder root's alone, never created): it may point where a user could otherwise choose
// what root reads or writes.
class ResolvConf
{
public:
    // resolvConfPath is /etc/resolv.conf, trust the default and resolvedServersPath
    // systemd-resolved's list of the servers it asks, except in tests.
    explicit ResolvConf(QString stateDir, QString resolvConfPath = QStringLiteral("/etc/resolv.conf"),
                        SafePath::Trust trust = {},
                        QString resolvedServersPath = QStringLiteral("/run/systemd/resolve/resolv.conf"));

    // Whether systemd-resolved manages DNS here (then resolvectl is used instead).
    static bool resolvedIsRunning();

    // The text that names these servers and search domains (values already validated).
    static QByteArray contents(const QList<QHostAddress> &servers, const QStringList &searchDomains);

    // Returns an error text, or an empty string once the file names these servers.
    QString replace(const QList<QHostAddress> &servers, const QStringList &searchDomains);
    // After a network change: if something else (a network manager, DHCP) rewrote the file
    // while ours was in place, what it wrote is the new original, kept as the backup, and
    // ours goes back. Returns a line for the log, or empty when the file was still ours.
    QString reassert(const QList<QHostAddress> &servers, const QStringList &searchDomains);
    // Puts the original back if a backup exists; returns a line for the log, or empty when
    // there was nothing to restore. Only into the file this run replaced (the same inode):
    // a file made anew meanwhile is someone else's and stays as it is.
    QString restore();
    bool hasBackup() const;

    // The resolvers of the network under the tunnel: the original file's while ours is in
    // place, else the file's own; where that names only systemd-resolved's stub, the servers
    // resolved asks (its stub's own questions carry no mark of the service's, so while the
    // firewall blocks they would never leave). The service asks them itself for a server's
    // address.
    QList<QHostAddress> networkServers() const;
    // The "nameserver" addresses of a resolv.conf text, in order.
    static QList<QHostAddress> nameservers(const QByteArray &text);
    // The file's text as it is now (for the diagnostics), or why it cannot be read.
    QString currentText() const;

private:
    SafePath::Opening open(SafePath::Access access) const;
    QByteArray backup() const;
    QList<QHostAddress> resolvedServers() const;

    QString m_path;
    QString m_backupPath;
    SafePath::Trust m_trust;
    QString m_resolvedServersPath;
    std::optional<SafePath::FileIdentity> m_replaced;  // the file this run wrote ours into
};
