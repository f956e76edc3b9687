#include "tunnel_driver.h"

#include "leak_protection.h"
#include "network_setup.h"
#include "tunnel_dns.h"
#include "tunnel_endpoints.h"
#include "tunnel_watch.h"

#include <QDebug>
#include <QPointer>

namespace {
// The fwmark of a split tunnel's packets ("VM"); a full tunnel uses its routing table's number.
constexpr quint32 splitTunnelMark = 0x564d;
}  // namespace

// One tunnel's parts, from `begin` to `tornDown`. The CommandWorker's jobs use network,
// dns and the plane's blocking calls; the parts go only once the jobs given for them ran.
struct TunnelDriver::Tunnel {
    QString device;
    WgQuickConfig config;
    quint32 fullTunnelTable = 0;
    quint32 fwmark = 0;
    std::unique_ptr<TunnelEndpoints> endpoints;
    std::unique_ptr<DataPlane> plane;
    bool planeUp = false;  // it may be before the firewall is open
    std::shared_ptr<NetworkSetup> network;
    std::shared_ptr<TunnelDns> dns;
    std::unique_ptr<TunnelWatch> watch;
};

TunnelDriver::TunnelDriver(std::chrono::milliseconds handshakeTimeout, LeakProtection *leakProtection,
                           ResolvConf *resolvConf, DataPlaneChoice plane, QObject *parent)
    : QObject(parent)
    , m_handshakeTimeout(handshakeTimeout)
    , m_leakProtection(leakProtection)
    , m_resolvConf(resolvConf)
    , m_plane(std::move(plane))
{
}

TunnelDriver::~TunnelDriver()
{
    // The service may be exiting: wait, so that nothing of the tunnel outlives it.
    tearDownNow();
}

void TunnelDriver::start(QString device, WgQuickConfig config)
{
    m_next = Next{std::move(device), std::move(config)};
    feed({TunnelEventKind::started, {}});
}

void TunnelDriver::stop()
{
    m_next.reset();
    feed({TunnelEventKind::stopped, {}});
}

void TunnelDriver::checkSoon(const QString &reason)
{
    m_checkReason = reason;
    feed({TunnelEventKind::networkChanged, {}});
}

void TunnelDriver::shutDown()
{
    feed({TunnelEventKind::shutDown, {}});
}

QJsonObject TunnelDriver::figures()
{
    return m_tunnel && m_tunnel->watch && stage() == TunnelStage::connected ? m_tunnel->watch->figures()
                                                                            : QJsonObject();
}

void TunnelDriver::feed(const TunnelEvent &event)
{
    // An action's outcome may come while the actions before it are still being carried out:
    // it waits its turn, so each transition starts from the state the last one left.
    m_queue << event;
    if (std::exchange(m_feeding, true))
        return;
    while (!m_queue.isEmpty()) {
        const TunnelEvent next = m_queue.takeFirst();
        const Transition transition = TunnelMachine::next(m_state, next);
        m_state = transition.state;
        if (const TunnelStage stage = TunnelMachine::stageOf(m_state); stage != m_shown) {
            m_shown = stage;
            qInfo().noquote() << "tunnel" << (m_tunnel ? m_tunnel->device : QString()) << "stage"
                              << tunnelStageCode(stage);
            emit stageChanged(stage);
        }
        for (const TunnelAction &action : transition.actions) {
            if (action.kind == TunnelActionKind::reportFailure) {
                qWarning().noquote() << "tunnel" << (m_tunnel ? m_tunnel->device : QString())
                                     << "failed:" << action.error;
                emit failed(action.errorCode, action.error);
            } else {
                carryOut(action);
            }
        }
    }
    m_feeding = false;
}

std::function<void()> TunnelDriver::eventOfThisTunnel(TunnelEventKind kind)
{
    return [this, kind, generation = m_generation] {
        if (generation == m_generation)
            feed({kind, {}});
    };
}

void TunnelDriver::feedResult(TunnelEventKind success, const QString &error, TunnelProtocol::ErrorCode code)
{
    feed(error.isEmpty() ? TunnelEvent{success, {}} : TunnelEvent{TunnelEventKind::stepFailed, error, code});
}

void TunnelDriver::carryOut(const TunnelAction &action)
{
    switch (action.kind) {
    case TunnelActionKind::begin:
        return begin();
    case TunnelActionKind::lookUpEndpoints:
        return lookUpEndpoints();
    case TunnelActionKind::openFirewall:
        // The holes for this tunnel open before the data plane sends its first packet; the
        // plane and the split tunnel's routing table are made meanwhile (see startPlaneEarly).
        startPlaneEarly();
        chooseRoutingTable();
        return m_leakProtection->openTunnel(holesForThisPlane(m_tunnel->endpoints->firewallTunnel()),
                                            [this, generation = m_generation](const QString &error) {
                                                if (generation == m_generation)
                                                    feedResult(TunnelEventKind::firewallOpened, error,
                                                               TunnelProtocol::ErrorCode::firewallFailed);
                                            });
    case TunnelActionKind::startPlane:
        return startPlane();
    case TunnelActionKind::configurePlane:
        return feedResult(
            TunnelEventKind::planeConfigured,
            m_tunnel->plane->configure(m_tunnel->config, m_tunnel->endpoints->resolved(), m_tunnel->fwmark));
    case TunnelActionKind::applyNetwork:
        return applyNetwork();
    case TunnelActionKind::applyDns:
        return applyDns();
    case TunnelActionKind::watchHandshake:
        return watchHandshake();
    case TunnelActionKind::restoreKeepalive:
        // The keepalive that started the handshake has done its work; from now on the
        // configuration's own (often none) is in force.
        return feedResult(TunnelEventKind::keepaliveRestored,
                          m_tunnel->plane->restoreConfiguredKeepalive(m_tunnel->config));
    case TunnelActionKind::watchHealth:
        return m_tunnel->watch->watchHealth();
    case TunnelActionKind::checkHealth:
        qInfo().noquote() << "tunnel" << m_tunnel->device << "health: checking after" << m_checkReason;
        m_tunnel->watch->checkSoon();
        if (const QString line = m_tunnel->dns->reassertResolvConf(); !line.isEmpty())
            qInfo().noquote() << line;
        return m_tunnel->endpoints->lookUpAgain();  // after the reassert: the new network's resolvers are kept by then
    case TunnelActionKind::lookUpEndpointsAgain:
        return m_tunnel->endpoints->lookUpAgain();
    case TunnelActionKind::reportFailure:
        return;  // feed() tells the clients
    case TunnelActionKind::tearDown:
        return tearDown();
    case TunnelActionKind::tearDownNow:
        return tearDownNow();
    case TunnelActionKind::firewallForNoTunnel:
        return m_leakProtection->setTunnelWanted(false, [driver = QPointer(this)](const QString &e) {
            if (e.isEmpty())
                return;
            qWarning().noquote() << e;
            if (driver)
                emit driver->failed(TunnelProtocol::ErrorCode::firewallFailed, e);
        });
    case TunnelActionKind::firewallForTunnelGone:
        return m_leakProtection->tunnelGone([](const QString &e) {
            if (!e.isEmpty())
                qWarning().noquote() << e;
        });
    }
}

void TunnelDriver::begin()
{
    ++m_generation;
    auto tunnel = std::make_unique<Tunnel>();
    tunnel->device = m_next->device;
    tunnel->config = std::move(m_next->config);
    m_next.reset();
    for (const QString &key : std::as_const(tunnel->config.ignoredKeys))
        qInfo().noquote() << "ignoring" << key << "from the configuration: hooks and SaveConfig are never run";
    tunnel->network = std::make_shared<NetworkSetup>(tunnel->device);
    tunnel->dns = std::make_shared<TunnelDns>(tunnel->device, tunnel->config.dnsServers,
                                              tunnel->config.dnsSearchDomains, m_resolvConf);
    m_tunnel = std::move(tunnel);
}

void TunnelDriver::lookUpEndpoints()
{
    // The routing table a full tunnel takes: chosen from the tables in use, by `ip`.
    m_worker.run<quint32>(
        this, [config = m_tunnel->config] { return NetworkSetup::chooseFullTunnelTable(config); },
        [this, generation = m_generation](const quint32 &table) {
            if (generation != m_generation || m_state.phase != TunnelPhase::lookingUp)
                return;
            Tunnel &tunnel = *m_tunnel;
            tunnel.fullTunnelTable = table;
            tunnel.fwmark = table != 0 ? table : splitTunnelMark;
            tunnel.endpoints = std::make_unique<TunnelEndpoints>(
                tunnel.device, tunnel.config, tunnel.fwmark, m_resolvConf,
                [this](const FirewallTunnel &firewallTunnel, const LeakProtection::Done &done) {
                    m_leakProtection->openTunnel(holesForThisPlane(firewallTunnel), done);
                });
            connect(tunnel.endpoints.get(), &TunnelEndpoints::found, this,
                    eventOfThisTunnel(TunnelEventKind::endpointsFound));
            connect(tunnel.endpoints.get(), &TunnelEndpoints::notFound, this, [this](const QString &error) {
                feed({TunnelEventKind::stepFailed, error});
            });
            // The watch provokes a handshake with the device's endpoints set anew.
            connect(tunnel.endpoints.get(), &TunnelEndpoints::moved, this, [this] {
                if (m_tunnel && m_tunnel->watch)
                    m_tunnel->watch->checkSoon();
            });
            tunnel.endpoints->lookUp();
        });
}

// Started while nft opens the holes, which takes as long: the plane sends nothing before it
// is configured, and that waits for the holes (startPlane, once the firewall is open).
void TunnelDriver::startPlaneEarly()
{
    m_tunnel->plane = m_plane.make(m_tunnel->device);
    DataPlane *plane = m_tunnel->plane.get();
    connect(plane, &DataPlane::up, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_tunnel->planeUp = true;
        if (m_state.phase == TunnelPhase::startingPlane)
            feed({TunnelEventKind::planeUp, {}});
    });
    // Whatever makes the device failed to (wireguard-go missing, the kernel refusing one).
    connect(plane, &DataPlane::failed, this, [this](const QString &error) {
        feed({TunnelEventKind::stepFailed, error, TunnelProtocol::ErrorCode::wireguardMissing});
    });
    connect(plane, &DataPlane::died, this, eventOfThisTunnel(TunnelEventKind::planeDied));
    plane->start();
}

void TunnelDriver::startPlane()
{
    m_tunnel->endpoints->setDeviceUp();
    if (m_tunnel->planeUp)
        feed({TunnelEventKind::planeUp, {}});
}

// A split tunnel's table, looked for while nft runs (a full tunnel's was chosen before: its
// number is the firewall's mark), so that the routes need no run of `ip` of their own for it.
void TunnelDriver::chooseRoutingTable()
{
    if (m_tunnel->fullTunnelTable != 0)
        return;
    m_worker.run<bool>(
        this,
        [network = m_tunnel->network] {
            network->chooseSplitTunnelTable();
            return true;
        },
        [](const bool &) {});
}

FirewallTunnel TunnelDriver::holesForThisPlane(FirewallTunnel tunnel) const
{
    tunnel.sentByKernel = m_plane.sentByKernel;
    return tunnel;
}

void TunnelDriver::applyNetwork()
{
    m_worker.run<QString>(
        this,
        [network = m_tunnel->network, config = m_tunnel->config, table = m_tunnel->fullTunnelTable,
         mark = m_tunnel->fwmark] { return network->apply(config, table, mark); },
        [this, generation = m_generation](const QString &error) {
            if (generation == m_generation)
                feedResult(TunnelEventKind::networkApplied, error);
        });
}

void TunnelDriver::applyDns()
{
    m_worker.run<bool>(
        this,
        [dns = m_tunnel->dns] {
            dns->applyWithResolved();
            return true;
        },
        [this, generation = m_generation](const bool &) {
            // Without systemd-resolved, the configuration's servers go into /etc/resolv.conf.
            if (generation == m_generation && m_state.phase == TunnelPhase::settingUpDns)
                feedResult(TunnelEventKind::dnsApplied, m_tunnel->dns->replaceResolvConf(),
                           TunnelProtocol::ErrorCode::dnsFailed);
        });
}

void TunnelDriver::watchHandshake()
{
    Tunnel &tunnel = *m_tunnel;
    tunnel.watch = std::make_unique<TunnelWatch>(tunnel.device, tunnel.config, tunnel.plane.get(),
                                                 tunnel.endpoints.get(), m_handshakeTimeout);
    TunnelWatch *watch = tunnel.watch.get();
    connect(watch, &TunnelWatch::handshakeSeen, this, eventOfThisTunnel(TunnelEventKind::handshakeSeen));
    connect(watch, &TunnelWatch::boundPassed, this, eventOfThisTunnel(TunnelEventKind::handshakeBoundPassed));
    connect(watch, &TunnelWatch::lost, this, eventOfThisTunnel(TunnelEventKind::healthLost));
    connect(watch, &TunnelWatch::recovered, this, eventOfThisTunnel(TunnelEventKind::healthRecovered));
    watch->watchHandshake();
}

// Each change taken back, newest first, on the worker; then what drives the device stops,
// and tornDown follows. The firewall is the machine's to set afterwards.
void TunnelDriver::tearDown()
{
    const int generation = ++m_generation;  // from now on nothing of this tunnel is news
    Tunnel &tunnel = *m_tunnel;
    if (tunnel.watch)
        tunnel.watch->stop();
    const DataPlane *plane = tunnel.plane.get();
    // Taking the device down ends the tunnel at once: its routes go with it.
    m_worker.run<bool>(
        this,
        [network = tunnel.network, dns = tunnel.dns, plane] {
            dns->revertWithResolved();
            network->undo();
            if (plane)
                plane->takeDown();
            return true;
        },
        [this, generation](const bool &) {
            if (generation != m_generation)
                return;  // taken down at once meanwhile: the service is exiting
            if (const QString line = m_tunnel->dns->restoreResolvConf(); !line.isEmpty())
                qInfo().noquote() << line;
            if (!m_tunnel->plane || !m_tunnel->plane->stop(DataPlane::Stop::inBackground))
                return tornDown();
            m_worker.run<bool>(
                this,
                [plane = m_tunnel->plane.get()] {
                    plane->removeLeftover();
                    return true;
                },
                [this, generation](const bool &) {
                    if (generation == m_generation)
                        tornDown();
                });
        });
}

void TunnelDriver::tornDown()
{
    m_tunnel.reset();
    feed({TunnelEventKind::tornDown, {}});
}

void TunnelDriver::tearDownNow()
{
    m_worker.waitForIdle();  // a tear-down under way finishes first
    if (!m_tunnel)
        return;
    ++m_generation;
    if (m_tunnel->watch)
        m_tunnel->watch->stop();
    m_tunnel->dns->revertWithResolved();
    m_tunnel->network->undo();
    if (const QString line = m_tunnel->dns->restoreResolvConf(); !line.isEmpty())
        qInfo().noquote() << line;
    if (m_tunnel->plane) {
        m_tunnel->plane->takeDown();
        m_tunnel->plane->stop(DataPlane::Stop::awaited);
    }
    m_tunnel.reset();
}
