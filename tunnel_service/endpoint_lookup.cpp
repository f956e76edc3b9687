/*
 * Resolves one host by asking up to three servers for IPv4 and IPv6 addresses over marked UDP
 * sockets. Questions still unanswered are sent again each second until a result or the deadline.
 * Replies pass from read() to take(), which prefers IPv4, and every outcome ends in finish(),
 * which emits the signal once.
 */
#include "endpoint_lookup.h"

#include "firewall_rules.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <sys/socket.h>
#include <utility>

namespace {
constexpr quint16 dnsPort = 53;
constexpr int retryMs = 1000;
// The first few: a resolv.conf lists at most three that count.
constexpr qsizetype maxServers = 3;

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    // Tolerant, so that an IPv4 address equals its IPv4-mapped IPv6 form.
    return a.isEqual(b, QHostAddress::TolerantConversion);
}
}  // namespace

// The random ids are kept across repeats, so a late reply to an earlier question still counts.
EndpointLookup::EndpointLookup(QString host, QList<QHostAddress> servers, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_servers(servers.mid(0, maxServers))
    , m_idA(quint16(QRandomGenerator::system()->generate()))
    , m_idAaaa(quint16(QRandomGenerator::system()->generate()))
{
    // Single shot, because ask() starts it again itself after each round.
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &EndpointLookup::ask);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    // If the IPv4 answer never came, IPv6 addresses already received are still used; without them
    // the list is empty.
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(m_addresses6); });
}

void EndpointLookup::start()
{
    // This emits finished() before start() returns, so receivers must be connected beforehand.
    if (m_servers.isEmpty())
        return finish({});  // nobody to ask (the system's resolver had its turn)
    for (const QHostAddress &server : std::as_const(m_servers)) {
        auto *socket = new QUdpSocket(this);
        const bool v4 = server.protocol() == QAbstractSocket::IPv4Protocol;
        const int mark = int(FirewallRules::lookupMark);
        // bind() has to come first: it creates the descriptor that setsockopt() needs. Port 0 lets
        // the system choose a free one.
        if (!socket->bind(v4 ? QHostAddress::AnyIPv4 : QHostAddress::AnyIPv6, 0)
            || ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_MARK, &mark, sizeof mark) != 0) {
            // Unmarked, the question would be refused anyway; this server is left out.
            qWarning().noquote() << "endpoint lookup: no marked socket for" << server.toString();
            delete socket;
            socket = nullptr;
        } else {
            connect(socket, &QUdpSocket::readyRead, this, [this, socket, server] { read(socket, server); });
        }
        // A null is stored too, so that index i means the same server in both lists.
        m_sockets << socket;
    }
    // Started before ask(), which may finish at once and must then find the timer running to stop
    // it.
    m_deadline.start();
    ask();
}

void EndpointLookup::ask()
{
    using DnsMessage::RecordType;
    const QByteArray questionA = DnsMessage::query(m_idA, m_host, RecordType::a);
    const QByteArray questionAaaa = DnsMessage::query(m_idAaaa, m_host, RecordType::aaaa);
    if (questionA.isEmpty())
        return finish({});  // not a host name: nothing to ask
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        if (!m_sockets[i])
            continue;
        if (!m_answeredA)
            m_sockets[i]->writeDatagram(questionA, m_servers[i], dnsPort);
        if (!m_answeredAaaa)
            m_sockets[i]->writeDatagram(questionAaaa, m_servers[i], dnsPort);
    }
    if (!m_done)
        m_retry.start();
}

void EndpointLookup::read(QUdpSocket *socket, const QHostAddress &server)
{
    using DnsMessage::RecordType;
    while (socket->hasPendingDatagrams() && !m_done) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // Only the server asked, from its DNS port: anything else is somebody's guess.
        if (!sameAddress(datagram.senderAddress(), server) || datagram.senderPort() != dnsPort)
            continue;
        const QByteArray bytes = datagram.data();
        // An invalid reply is ignored rather than ending the lookup, so one server's error leaves
        // the others their chance.
        if (const auto reply = DnsMessage::readReply(bytes, m_idA, m_host, RecordType::a); reply.valid)
            take(reply, RecordType::a);
        else if (const auto reply6 = DnsMessage::readReply(bytes, m_idAaaa, m_host, RecordType::aaaa); reply6.valid)
            take(reply6, RecordType::aaaa);
    }
}

// An IPv6 answer that arrives first waits for the IPv4 one. If IPv4 then comes back empty, the
// kept IPv6 addresses are the result. Only the first valid IPv6 answer is kept.
void EndpointLookup::take(const DnsMessage::Reply &reply, DnsMessage::RecordType type)
{
    if (type == DnsMessage::RecordType::a) {
        m_answeredA = true;
        // IPv4 first: most networks under a laptop have it, fewer have IPv6 that works.
        if (!reply.addresses.isEmpty())
            return finish(reply.addresses);
    } else if (!m_answeredAaaa) {
        m_answeredAaaa = true;
        m_addresses6 = reply.addresses;
    }
    if (m_answeredA && m_answeredAaaa)
        finish(m_addresses6);
}

void EndpointLookup::finish(const QList<QHostAddress> &addresses)
{
    // The deadline and a reply can both lead here; only the first call gets through.
    if (std::exchange(m_done, true))
        return;
    m_retry.stop();
    m_deadline.stop();
    // read() still tests m_done after this, so a receiver must use deleteLater(), not delete.
    emit finished(addresses);
}
