#include "tunnel_session.h"

#include "endpoint_lookup.h"
#include "resolv_conf.h"
#include "system_command.h"
#include "tunnel_protocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHostInfo>
#include <csignal>
#include <net/if.h>
#include <sys/prctl.h>
#include <utility>

namespace {
// wireguard-go opens its socket and completes a first handshake within tens of
// milliseconds on a good link: poll briskly until then, so "connected" is reported promptly.
constexpr int socketPollMs = 5;
constexpr int socketWaitMs = 5000;
constexpr int handshakePollMs = 5;
constexpr int lateHandshakePollMs = 500;  // after the deadline, WireGuard retries every 5 s
constexpr int processStopMs = 3000;
// One UAPI read a second while data goes out (or a check is under way), one every three
// while the tunnel is idle: an idle tunnel has nothing to judge, and the watch's cost is
// these reads.
constexpr int healthPollMs = 1000;
constexpr int idleHealthPollMs = 3000;
// How long the system's resolver may take for a server's name before the service asks the
// network's resolvers itself.
constexpr int systemLookupMs = 5000;
// The fwmark of a split tunnel's packets ("VM"); a full tunnel uses its routing table's number.
constexpr quint32 splitTunnelMark = 0x564d;

// "192.0.2.1:51820" or "[2001:db8::1]:51820": what UAPI takes as an endpoint.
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

// A peer's endpoint written as an address: what UAPI takes. Empty when it has none or names a host.
QString literalEndpoint(const WgPeer &peer)
{
    const QHostAddress address = parseStrictAddress(peer.endpointHost);
    return address.isNull() ? QString() : endpointText(address, peer.endpointPort);
}

void stopNow(QProcess &process)
{
    if (!process.waitForFinished(processStopMs)) {
        process.kill();
        process.waitForFinished(processStopMs);
    }
}

// Lets a terminated wireguard-go finish exiting by itself, killed if it lingers. The
// application owns it meanwhile, so it is still stopped if the service exits first.
void reapInBackground(std::unique_ptr<QProcess> owned)
{
    QProcess *process = owned.release();
    process->setParent(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(processStopMs, process, [process] { process->kill(); });
}
}  // namespace

TunnelSession::TunnelSession(QString interfaceName, WgQuickConfig config, std::chrono::milliseconds handshakeTimeout,
                             QObject *parent)
    : QObject(parent)
    , m_interfaceName(std::move(interfaceName))
    , m_config(std::move(config))
    , m_handshakeTimeout(handshakeTimeout)
    , m_uapi(m_interfaceName)
    , m_network(m_interfaceName)
{
    m_socketPoll.setInterval(socketPollMs);
    connect(&m_socketPoll, &QTimer::timeout, this, &TunnelSession::waitForControlSocket);
    m_handshakePoll.setInterval(handshakePollMs);
    connect(&m_handshakePoll, &QTimer::timeout, this, &TunnelSession::pollHandshake);
    m_handshakeDeadline.setSingleShot(true);
    m_healthPoll.setInterval(healthPollMs);
    connect(&m_healthPoll, &QTimer::timeout, this, &TunnelSession::watchHealth);
    connect(&m_handshakeDeadline, &QTimer::timeout, this, [this] {
        // WireGuard keeps retrying by itself; a late handshake still reports connected.
        m_handshakePoll.setInterval(lateHandshakePollMs);
        if (m_stage == TunnelStage::connecting)
            report(TunnelStage::noConnection);
    });
}

TunnelSession::~TunnelSession()
{
    // The service may be exiting: wait, so that no wireguard-go outlives it.
    cleanUp(ProcessExit::awaited);
}

void TunnelSession::report(TunnelStage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    qInfo().noquote() << "tunnel" << m_interfaceName << "stage" << tunnelStageCode(stage);
    emit stageChanged(stage);
}

void TunnelSession::bringUp()
{
    report(TunnelStage::preparing);
    for (const QString &key : m_config.ignoredKeys)
        qInfo().noquote() << "ignoring" << key << "from the configuration: hooks and SaveConfig are never run";
    m_fullTunnelTable = NetworkSetup::chooseFullTunnelTable(m_config);
    m_fwmark = m_fullTunnelTable != 0 ? m_fullTunnelTable : splitTunnelMark;
    // Host names are looked up before routes change, so the lookup uses the normal network.
    QList<int> named;
    for (qsizetype peer = 0; peer < m_config.peers.size(); ++peer) {
        m_resolvedEndpoints << literalEndpoint(m_config.peers[peer]);
        if (hasHostName(m_config.peers[peer]))
            named << int(peer);
    }
    if (named.isEmpty())
        return startWireguard();
    m_lookupsBeforeStart = int(named.size());
    for (const int peer : std::as_const(named)) {
        lookUpWithSystem(peer, [this, peer](const QList<QHostAddress> &addresses) {
            if (m_finished)
                return;
            if (!addresses.isEmpty())
                return endpointFound(peer, addresses.constFirst());
            // The system's resolver got no answer. While the firewall blocks DNS (a reconnect,
            // or blocking without the tunnel) only the service's own questions get out.
            qInfo().noquote() << "tunnel" << m_interfaceName << "endpoint" << m_config.peers[peer].endpointHost
                              << "not found by the system's resolver: asking the network's resolvers directly";
            lookUpEndpoint(peer, [this, peer](const QList<QHostAddress> &found) {
                if (m_finished)
                    return;
                if (found.isEmpty())
                    return fail(
                        QStringLiteral("cannot resolve endpoint host %1").arg(m_config.peers[peer].endpointHost));
                endpointFound(peer, found.constFirst());
            });
        });
    }
}

void TunnelSession::lookUpWithSystem(int peer, std::function<void(const QList<QHostAddress> &)> then)
{
    auto *context = new QObject(this);  // gone with the session, and its lookup's answer with it
    auto waiting = std::make_shared<std::function<void(const QList<QHostAddress> &)>>(std::move(then));
    // Whichever comes first, the answer or the deadline, answers; the other finds nothing to do.
    const auto answer = [context, waiting](const QList<QHostAddress> &addresses) {
        const auto deliver = std::exchange(*waiting, nullptr);
        if (!deliver)
            return;
        context->deleteLater();
        deliver(addresses);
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

void TunnelSession::endpointFound(int peer, const QHostAddress &address)
{
    m_resolvedEndpoints[peer] = endpointText(address, m_config.peers[peer].endpointPort);
    if (--m_lookupsBeforeStart == 0)
        startWireguard();
}

void TunnelSession::startWireguard()
{
    if (m_openFirewall) {
        if (const QString e = m_openFirewall(firewallTunnel()); !e.isEmpty())
            return fail(e);
    }

    m_wireguard = std::make_unique<QProcess>();
    m_wireguard->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOG_LEVEL"), QStringLiteral("error"));
    m_wireguard->setProcessEnvironment(env);
    // If this service dies without cleaning up, wireguard-go goes too and takes its device with it.
    m_wireguard->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(m_wireguard.get(), &QProcess::finished, this, &TunnelSession::onProcessFinished);
    m_wireguard->start(QStringLiteral("wireguard-go"), {QStringLiteral("-f"), m_interfaceName});
    if (!m_wireguard->waitForStarted())
        return fail(QStringLiteral("cannot start wireguard-go: %1").arg(m_wireguard->errorString()));
    m_startup.start();
    m_socketPoll.start();
}

void TunnelSession::lookUpEndpoint(int peer, std::function<void(const QList<QHostAddress> &)> then)
{
    const QList<QHostAddress> resolvers = m_resolvConf ? m_resolvConf->networkServers() : QList<QHostAddress>();
    // The table lets the questions reach only the resolvers it was made with; a network change
    // may have brought others (no nft run when it did not). Before the device, bring-up's table stands.
    if (m_wireguard && m_openFirewall) {
        if (const QString e = m_openFirewall(firewallTunnel()); !e.isEmpty())
            qWarning().noquote() << "tunnel" << m_interfaceName << e;
    }
    auto *lookup = new EndpointLookup(m_config.peers[peer].endpointHost, resolvers, this);
    connect(lookup, &EndpointLookup::finished, this, [lookup, then = std::move(then)](const QList<QHostAddress> &a) {
        lookup->deleteLater();
        then(a);
    });
    lookup->start();
}

// A server known by name may have moved (dynamic DNS, or another view from a new network).
void TunnelSession::lookUpEndpointsAgain()
{
    for (qsizetype index = 0; index < m_config.peers.size(); ++index) {
        const int peer = int(index);
        if (!hasHostName(m_config.peers[peer]) || m_lookingUpAgain.contains(peer))
            continue;
        m_lookingUpAgain.insert(peer);
        lookUpEndpoint(peer, [this, peer](const QList<QHostAddress> &addresses) {
            m_lookingUpAgain.remove(peer);
            if (!m_finished && !addresses.isEmpty())
                moveEndpoint(peer, addresses);
        });
    }
}

void TunnelSession::moveEndpoint(int peer, const QList<QHostAddress> &addresses)
{
    const WgPeer &config = m_config.peers[peer];
    for (const QHostAddress &address : addresses) {
        if (endpointText(address, config.endpointPort) == m_resolvedEndpoints[peer])
            return;  // still among the answers: stays
    }
    const QString before = std::exchange(m_resolvedEndpoints[peer],
                                         endpointText(addresses.constFirst(), config.endpointPort));
    // The firewall's holes move first: the handshake to the new address must get out.
    if (m_openFirewall) {
        if (const QString e = m_openFirewall(firewallTunnel()); !e.isEmpty()) {
            qWarning().noquote() << "tunnel" << m_interfaceName << "endpoint" << config.endpointHost
                                 << "moved, but the firewall was not changed:" << e;
            m_resolvedEndpoints[peer] = before;
            return;
        }
    }
    qInfo().noquote() << "tunnel" << m_interfaceName << "endpoint" << config.endpointHost << "now resolves to"
                      << m_resolvedEndpoints[peer];
    // The watch provokes a handshake with the device's endpoints set anew.
    m_health.checkSoon();
    QTimer::singleShot(0, this, &TunnelSession::watchHealth);
}

FirewallTunnel TunnelSession::firewallTunnel() const
{
    FirewallTunnel tunnel{m_interfaceName, {}, m_fwmark, m_config.dnsServers};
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
    for (const QString &endpoint : m_resolvedEndpoints) {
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

// Without systemd-resolved, the configuration's servers go into /etc/resolv.conf.
QString TunnelSession::applyResolvConf()
{
    if (!m_resolvConf || m_config.dnsServers.isEmpty() || ResolvConf::resolvedIsRunning())
        return {};
    m_resolvConfReplaced = true;  // set first: a half-done replacement is still undone
    return m_resolvConf->replace(m_config.dnsServers, m_config.dnsSearchDomains);
}

void TunnelSession::waitForControlSocket()
{
    if (QFile::exists(m_uapi.socketPath()) && m_uapi.takesConnections()) {
        m_socketPoll.stop();
        configure();
    } else if (m_startup.elapsed() > socketWaitMs) {
        m_socketPoll.stop();
        fail(QStringLiteral("wireguard-go did not open its control socket"));
    }
}

void TunnelSession::configure()
{
    if (QString e = m_uapi.configure(m_config, m_resolvedEndpoints, m_fwmark); !e.isEmpty())
        return fail(e);
    if (QString e = m_network.apply(m_config, m_fullTunnelTable, m_fwmark); !e.isEmpty())
        return fail(e);
    if (QString e = applyResolvConf(); !e.isEmpty())
        return fail(e);
    report(TunnelStage::connecting);
    m_handshakeDeadline.start(m_handshakeTimeout);
    m_handshakePoll.setInterval(handshakePollMs);
    m_handshakePoll.start();
}

void TunnelSession::pollHandshake()
{
    const auto latest = m_uapi.latestHandshake();
    if (latest && *latest > 0 && m_stage != TunnelStage::connected) {
        m_handshakeDeadline.stop();
        m_handshakePoll.stop();  // nothing more to wait for
        // The keepalive that started the handshake has done its work; from now on the
        // configuration's own (often none) is in force.
        if (QString e = m_uapi.restoreConfiguredKeepalive(m_config); !e.isEmpty())
            return fail(e);
        m_upSince.start();
        report(TunnelStage::connected);
        m_healthPoll.start();
    }
}

// The device's counters since the tunnel came up, across provoked handshakes.
std::optional<DeviceFigures> TunnelSession::deviceTotals()
{
    auto device = m_uapi.figures();
    if (device) {
        device->rxBytes += m_countedBefore.rxBytes;
        device->txBytes += m_countedBefore.txBytes;
    }
    return device;
}

void TunnelSession::watchHealth()
{
    const auto device = deviceTotals();
    if (!device)
        return;  // wireguard-go going away is noticed by its exit
    const HealthWatch::Step step = m_health.add({m_upSince.elapsed(), QDateTime::currentSecsSinceEpoch(),
                                                 device->rxBytes, device->txBytes, device->lastHandshakeSec});
    const bool sending = device->txBytes != std::exchange(m_lastSentBytes, device->txBytes);
    m_healthPoll.setInterval(sending || m_health.isProbing() || m_health.isLost() ? healthPollMs : idleHealthPollMs);
    if (step.provokeHandshake) {
        m_countedBefore.rxBytes = device->rxBytes;
        m_countedBefore.txBytes = device->txBytes;
        qInfo().noquote() << "tunnel" << m_interfaceName << "health: handshake provoked";
        if (const QString e = m_uapi.provokeHandshake(m_config, m_resolvedEndpoints); !e.isEmpty())
            qWarning().noquote() << "tunnel" << m_interfaceName << "health:" << e;
    }
    if (step.restoreKeepalive) {
        if (const QString e = m_uapi.restoreConfiguredKeepalive(m_config); !e.isEmpty())
            qWarning().noquote() << "tunnel" << m_interfaceName << "health:" << e;
    }
    if (step.becameLost) {
        qInfo().noquote() << "tunnel" << m_interfaceName << "health: the server does not answer: lost";
        report(TunnelStage::reconnect);
        lookUpEndpointsAgain();
    }
    if (step.recovered) {
        qInfo().noquote() << "tunnel" << m_interfaceName << "health: the server answers again: recovered";
        report(TunnelStage::connected);
    }
}

void TunnelSession::checkHealthSoon(const QString &reason)
{
    if (!m_healthPoll.isActive())
        return;  // not up yet: the first handshake is being waited for anyway
    qInfo().noquote() << "tunnel" << m_interfaceName << "health: checking after" << reason;
    m_health.checkSoon();
    QTimer::singleShot(0, this, &TunnelSession::watchHealth);
    if (m_resolvConfReplaced) {
        if (const QString line = m_resolvConf->reassert(m_config.dnsServers, m_config.dnsSearchDomains);
            !line.isEmpty())
            qInfo().noquote() << line;
    }
    lookUpEndpointsAgain();  // after the reassert: the new network's resolvers are kept by then
}

QJsonObject TunnelSession::figures()
{
    if (m_finished || !m_upSince.isValid())
        return {};
    const auto device = deviceTotals();
    if (!device)
        return {};
    QJsonObject result{{TunnelProtocol::Status::upMs, m_upSince.elapsed()},
                       {TunnelProtocol::Status::rxBytes, device->rxBytes},
                       {TunnelProtocol::Status::txBytes, device->txBytes}};
    if (device->lastHandshakeSec > 0)
        result.insert(TunnelProtocol::Status::handshakeAgeSec,
                      std::max<qint64>(0, QDateTime::currentSecsSinceEpoch() - device->lastHandshakeSec));
    return result;
}

void TunnelSession::onProcessFinished()
{
    if (m_finished)
        return;
    qWarning().noquote() << "wireguard-go for" << m_interfaceName << "exited unexpectedly";
    cleanUp(ProcessExit::inBackground);
    report(TunnelStage::disconnected);
}

void TunnelSession::fail(const QString &message)
{
    qWarning().noquote() << "tunnel" << m_interfaceName << "failed:" << message;
    emit failed(message);
    cleanUp(ProcessExit::inBackground);
    report(TunnelStage::disconnected);
}

void TunnelSession::tearDown()
{
    if (m_finished)
        return;
    report(TunnelStage::disconnecting);
    cleanUp(ProcessExit::inBackground);
    report(TunnelStage::disconnected);
}

// A system call in this process's network namespace, not a command.
bool TunnelSession::deviceExists() const
{
    return if_nametoindex(m_interfaceName.toLocal8Bit().constData()) != 0;
}

void TunnelSession::cleanUp(ProcessExit exit)
{
    if (m_finished)
        return;
    m_finished = true;
    m_socketPoll.stop();
    m_handshakePoll.stop();
    m_handshakeDeadline.stop();
    m_healthPoll.stop();
    m_network.undo();
    if (m_resolvConfReplaced) {
        if (const QString line = m_resolvConf->restore(); !line.isEmpty())
            qInfo().noquote() << line;
        m_resolvConfReplaced = false;
    }
    // Taking the device down ends the tunnel at once: its routes go with it. wireguard-go
    // removes the device as it exits, which takes the kernel tens of milliseconds more;
    // nothing needs to wait for that (unless the service is exiting).
    if (deviceExists())
        runCommand(QStringLiteral("ip"),
                   {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("down"), QStringLiteral("dev"),
                    m_interfaceName});
    bool exiting = false;
    if (m_wireguard && m_wireguard->state() != QProcess::NotRunning) {
        m_wireguard->disconnect(this);
        m_wireguard->terminate();
        if (exit == ProcessExit::inBackground) {
            reapInBackground(std::move(m_wireguard));
            exiting = true;
        } else {
            stopNow(*m_wireguard);
        }
    }
    // Once wireguard-go is gone its device should be too; remove a leftover.
    if (!exiting && deviceExists())
        runCommand(QStringLiteral("ip"),
                   {QStringLiteral("link"), QStringLiteral("delete"), QStringLiteral("dev"), m_interfaceName});
    QFile::remove(m_uapi.socketPath());
}
