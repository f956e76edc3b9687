#pragma once

#include "dns_message.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QUdpSocket;

// Looks a server's host name up with the service's own DNS questions, for when the system's
// resolver cannot get out: while a tunnel is wanted the firewall blocks every program's DNS
// outside it, and a dead tunnel answers nothing. The questions go to the network's own
// resolvers on sockets carrying lookupMark, which the firewall lets through and the routing
// keeps outside the tunnel. The mark alone opens nothing (CAP_NET_RAW may set one): the
// firewall also asks for the service's own sockets (FirewallOwner) and these resolvers.
class EndpointLookup : public QObject
{
    Q_OBJECT
public:
    EndpointLookup(QString host, QList<QHostAddress> servers, QObject *parent = nullptr);

    // Asks every server at once (again after a second, UDP being UDP). Finishes with the IPv4
    // addresses of the first answer that has any, else with the IPv6 ones, else empty after
    // timeoutMs.
    void start();
    static constexpr int timeoutMs = 3000;

    QString host() const { return m_host; }

signals:
    void finished(const QList<QHostAddress> &addresses);

private:
    void ask();
    void read(QUdpSocket *socket, const QHostAddress &server);
    void take(const DnsMessage::Reply &reply, DnsMessage::RecordType type);
    void finish(const QList<QHostAddress> &addresses);

    QString m_host;
    QList<QHostAddress> m_servers;
    QList<QUdpSocket *> m_sockets;  // one per server, same order
    quint16 m_idA;
    quint16 m_idAaaa;
    bool m_answeredA = false;
    bool m_answeredAaaa = false;
    QList<QHostAddress> m_addresses6;  // kept until the IPv4 answer is in
    QTimer m_retry;
    QTimer m_deadline;
    bool m_done = false;
};
