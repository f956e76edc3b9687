#pragma once

#include <QString>
#include <QStringList>

// Counts, on the stand-in peer's side, what the lab's guest sends (as the tunnel tests' leak
// table does, for the guest): a counting nftables table in the peer's namespace sorts every
// packet arriving from the guest into "encrypted to the endpoint" (WireGuard), "through the
// tunnel" (what the peer decrypted) and "in the clear" (everything else on the link), DNS
// (port 53, UDP and TCP) apart. ARP is not IP and not counted.
class LabLeakCounter
{
public:
    struct Counts {
        qint64 encrypted = 0;
        qint64 tunnelDns = 0;
        qint64 tunnelOther = 0;
        qint64 clearDns = 0;
        qint64 clearOther = 0;
        QString describe() const;
    };

    // The peer's namespace, its link towards the guest and its tunnel device, the endpoints
    // it answers on ("address:port", the servers of the probe's pool).
    LabLeakCounter(QString peerNamespace, QString link, QString tunnel, QStringList endpoints);
    // Loads the table; an error text, empty on success.
    QString start();
    // From zero again.
    void reset();
    Counts read() const;
    // The clear packets' counters per kind (the table's own listing), for a failure message.
    QString clearDetails() const;

private:
    QString m_namespace;
    QString m_link;
    QString m_tunnel;
    QStringList m_endpoints;
};
