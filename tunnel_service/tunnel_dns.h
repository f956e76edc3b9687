#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

class ResolvConf;

// The tunnel's resolvers. With systemd-resolved they are the device's, given with resolvectl;
// without it /etc/resolv.conf names them while the tunnel is up. The two halves run on
// different threads and share nothing: the resolvectl runs block, so they are the
// CommandWorker's (applyWithResolved, revertWithResolved); the file is the event loop's
// (the rest).
class TunnelDns
{
public:
    // resolvConf (may be null: left alone) belongs to the caller and outlives this.
    TunnelDns(QString device, QList<QHostAddress> servers, QStringList searchDomains, ResolvConf *resolvConf);

    // On the CommandWorker. Nothing to do without systemd-resolved.
    void applyWithResolved();
    void revertWithResolved();

    // On the event loop. Returns an error text, or empty once the file names the servers
    // (or nothing was to be done: systemd-resolved, or no servers).
    QString replaceResolvConf();
    // After a network change: ours back if something rewrote the file. A line for the log.
    QString reassertResolvConf();
    // The original back, if replaced. A line for the log.
    QString restoreResolvConf();

private:
    QString m_device;
    QList<QHostAddress> m_servers;
    QStringList m_searchDomains;
    ResolvConf *m_resolvConf;
    bool m_resolvedApplied = false;  // the worker's
    bool m_fileReplaced = false;     // the event loop's
};
