#include "tunnel_endpoints.h"

#include "endpoint_lookup.h"
#include "resolv_conf.h"

#include <QDebug>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {
// How long the system's resolver may take for a server's name before the service asks the
// network's resolvers itself.
constexpr int systemLookupMs = 5000;

QString endpointText(const QHostAddress &address, int port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                             : address.toString();
    return host + u':' + QString::number(port);
}

bool hasHostName(const WgPeer &peer)
{
    return !peer.endpointHost.isEmpty() && parseStrictAddress(peer.endpointHost).isNull();
}

// A peer's endpoint written as an address. Empty when it has none or names a host.
QString literalEndpoint(const WgPeer &peer)
{
    const QHostAddress address = parseStrictAddress(peer.endpointHost);
    return address.isNull() ? QString() : endpointText(address, peer.endpointPort);
}
}  // namespace

TunnelEndpoints::TunnelEndpoints(QString device, WgQuickConfig config, quint32 fwmark, ResolvConf *resolvConf,
                                 FirewallOpener openFirewall, QObject *parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_config(std::move(config))
    , m_fwmark(fwmark)
    , m_resolvConf(resolvConf)
    , m_openFirewall(std::move(openFirewall))
{
    for (const WgPeer &peer : std::as_const(m_config.peers))
        m_resolved << literalEndpoint(peer);
}

void TunnelEndpoints::lookUp()
{
    QList<int> named;
    for (qsizetype peer = 0; peer < m_config.peers.size(); ++peer) {
        if (hasHostName(m_config.peers[peer]))
            named << int(peer);
    }
    m_stillLookingUp = int(named.size());
    if (named.isEmpty()) {
        emit found();
        return;
    }
    for (const int peer : std::as_const(named)) {
        lookUpWithSystem(peer, [this, peer](const QList<QHostAddress> &addresses) {
            if (!addresses.isEmpty())
                return foundOne(peer, addresses.constFirst());
            // The system's resolver got no answer. While the firewall blocks DNS (a reconnect,
            // or blocking without the tunnel) only the service's own questions get out.
            qInfo().noquote() << "tunnel" << m_device << "endpoint" << m_config.peers[peer].endpointHost
                              << "not found by the system's resolver: asking the network's resolvers directly";
            lookUpDirectly(peer, [this, peer](const QList<QHostAddress> &direct) {
                if (!direct.isEmpty())
                    return foundOne(peer, direct.constFirst());
                if (!std::exchange(m_failed, true))
                    emit notFound(
                        QStringLiteral("cannot resolve endpoint host %1").arg(m_config.peers[peer].endpointHost));
            });
        });
    }
}

void TunnelEndpoints::lookUpWithSystem(int peer, Answer then)
{
    auto *context = new QObject(this);  // gone with this, and its lookup's answer with it
    auto waiting = std::make_shared<Answer>(std::move(then));
    // Whichever comes first, the answer or the deadline, answers; the other finds nothing to do.
    const auto answer = [context, waiting](const QList<QHostAddress> &addresses) {
        const auto waited = std::exchange(*waiting, nullptr);
        if (!waited)
            return;
        context->deleteLater();
        waited(addresses);
    };
    const int lookup = QHostInfo::lookupHost(
        m_config.peers[peer].endpointHost, context, [answer](const QHostInfo &info) {
            answer(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        });
    QTimer::singleShot(systemLookupMs, context, [answer, lookup] {
        QHostInfo::abortHostLookup(lookup);
        answer({});
    });
}

void TunnelEndpoints::foundOne(int peer, const QHostAddress &address)
{
    m_resolved[peer] = endpointText(address, m_config.peers[peer].endpointPort);
    if (--m_stillLookingUp == 0 && !m_failed)
        emit found();
}

void TunnelEndpoints::lookUpDirectly(int peer, Answer then)
{
    const auto ask = [this, peer, then = std::move(then)] {
        const QList<QHostAddress> resolvers = m_resolvConf ? m_resolvConf->networkServers() : QList<QHostAddress>();
        auto *lookup = new EndpointLookup(m_config.peers[peer].endpointHost, resolvers, this);
        connect(lookup, &EndpointLookup::finished, this, [lookup, then](const QList<QHostAddress> &a) {
            lookup->deleteLater();
            then(a);
        });
        lookup->start();
    };
    // The table lets the questions reach only the resolvers it was made with; a network change
    // may have brought others (no nft run when it did not). The questions go once it has them.
    if (!m_deviceUp || !m_openFirewall)
        return ask();
    m_openFirewall(firewallTunnel(), [self = QPointer(this), ask](const QString &e) {
        if (!self)
            return;
        if (!e.isEmpty())
            qWarning().noquote() << "tunnel" << self->m_device << e;
        ask();
    });
}

void TunnelEndpoints::lookUpAgain()
{
    for (qsizetype index = 0; index < m_config.peers.size(); ++index) {
        const int peer = int(index);
        if (!hasHostName(m_config.peers[peer]) || m_lookingUpAgain.contains(peer))
            continue;
        m_lookingUpAgain.insert(peer);
        lookUpDirectly(peer, [this, peer](const QList<QHostAddress> &addresses) {
            m_lookingUpAgain.remove(peer);
            if (!addresses.isEmpty())
                move(peer, addresses);
        });
    }
}

void TunnelEndpoints::move(int peer, const QList<QHostAddress> &addresses)
{
    const WgPeer &config = m_config.peers[peer];
    for (const QHostAddress &address : addresses) {
        if (endpointText(address, config.endpointPort) == m_resolved[peer])
            return;  // still among the answers: stays
    }
    const QString before = std::exchange(m_resolved[peer], endpointText(addresses.constFirst(), config.endpointPort));
    const auto moved = [this, peer] {
        qInfo().noquote() << "tunnel" << m_device << "endpoint" << m_config.peers[peer].endpointHost
                          << "now resolves to" << m_resolved[peer];
        emit this->moved();
    };
    if (!m_openFirewall)
        return moved();
    // The firewall's holes move first: the handshake to the new address must get out.
    m_openFirewall(firewallTunnel(), [self = QPointer(this), peer, before, moved](const QString &e) {
        if (!self)
            return;
        if (e.isEmpty())
            return moved();
        qWarning().noquote() << "tunnel" << self->m_device << "endpoint" << self->m_config.peers[peer].endpointHost
                             << "moved, but the firewall was not changed:" << e;
        self->m_resolved[peer] = before;
    });
}

FirewallTunnel TunnelEndpoints::firewallTunnel() const
{
    FirewallTunnel tunnel{m_device, {}, m_fwmark, m_config.dnsServers};
    bool everything4 = false;
    bool everything6 = false;
    bool anyIPv6 = false;
    for (const WgPeer &peer : m_config.peers) {
        for (const IpPrefix &prefix : peer.allowedIps) {
            tunnel.routed << FirewallPrefix{prefix.address, prefix.length};
            anyIPv6 = anyIPv6 || prefix.isIPv6();
            if (prefix.isDefaultRoute())
                (prefix.isIPv6() ? everything6 : everything4) = true;
        }
    }
    // Everything: all of IPv4, and all of IPv6 or none of it (then IPv6 has no way out at all).
    tunnel.routesEverything = everything4 && (everything6 || !anyIPv6);
    // "192.0.2.1:51820" or "[2001:db8::1]:51820", as endpointText made them.
    for (const QString &endpoint : m_resolved) {
        if (endpoint.isEmpty())
            continue;
        const qsizetype colon = endpoint.lastIndexOf(u':');
        QString host = endpoint.left(colon);
        if (host.startsWith(u'['))
            host = host.mid(1, host.size() - 2);
        tunnel.endpoints << FirewallEndpoint{QHostAddress(host), quint16(endpoint.mid(colon + 1).toUInt())};
    }
    return tunnel;
}
