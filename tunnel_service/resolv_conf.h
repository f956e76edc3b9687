#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// DNS through the tunnel where no resolver manager (systemd-resolved) runs: /etc/resolv.conf
// is replaced while the tunnel is up. The original is first kept in the state folder
// (resolv.conf.backup), so it can be put back on stop, on a clean exit, and at the next
// start after a crash.
class ResolvConf
{
public:
    // resolvConfPath is /etc/resolv.conf except in tests of this class.
    explicit ResolvConf(QString stateDir, QString resolvConfPath = QStringLiteral("/etc/resolv.conf"));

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
    // there was nothing to restore.
    QString restore();
    bool hasBackup() const;

    // The resolvers of the network under the tunnel: the original file's while ours is in
    // place, else the file's own. The service asks them itself for a server's address.
    QList<QHostAddress> networkServers() const;
    // The "nameserver" addresses of a resolv.conf text, in order.
    static QList<QHostAddress> nameservers(const QByteArray &text);

private:
    QString m_path;
    QString m_backupPath;
};
