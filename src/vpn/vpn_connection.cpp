#include "vpn_connection.h"

#include <QPointer>
#include <QTimer>

#include "base/debug_log.h"
#include "connection_figures.h"
#include "connection_settings.h"
#include "endpoint_line.h"
#include "http/http_client.h"
#include "leak_protection_settings.h"
#include "messages.h"
#include "own_servers.h"
#include "platform/tunnel_backend.h"
#include "server_entry.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "ticker.h"

namespace {
const QString tunnelName = QStringLiteral("velmora_vpn");

// The failure line of a tunnel call: fixed text, the error, a line feed and where it
// happened. The configuration text is never part of it.
void logTunnelFailure(const QString &prefix, const std::exception &error, const char *where)
{
    debugLog(prefix + QString::fromUtf8(error.what()) + u'\n' + QStringLiteral("  at VpnConnection::")
             + QString::fromLatin1(where));
}

// The catalogue key that tells the user why a tunnel call failed.
QString failureKeyFor(TunnelError::Reason reason)
{
    switch (reason) {
    case TunnelError::Reason::serviceMissing:
    case TunnelError::Reason::connectionLost:
        return QStringLiteral("tunnel_service_missing");
    case TunnelError::Reason::notAllowed:
        return QStringLiteral("tunnel_not_allowed");
    case TunnelError::Reason::refused:
        return QStringLiteral("tunnel_config_refused");
    }
    return QStringLiteral("tunnel_service_missing");
}
}  // namespace

VpnConnection::VpnConnection(TunnelBackend *backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_figures(new ConnectionFigures(backend, this))
    , m_leakProtection(new LeakProtectionSettings(backend, this))
    , m_settings(new ConnectionSettings(this))
    , m_ownServers(new OwnServers(nullptr, this))
    , m_rescueTicker(new Ticker(std::chrono::seconds(1), this))
{
    connect(this, &VpnConnection::stageChanged, this, &VpnConnection::updateFiguresActive);
    connect(m_rescueTicker, &Ticker::ticked, this, &VpnConnection::rescueStep);
}

void VpnConnection::follow()
{
    if (std::exchange(m_following, true))
        return;
    connect(m_backend, &TunnelBackend::stageChanged, this, &VpnConnection::onTunnelStage);
    connect(m_backend, &TunnelBackend::serviceAvailableChanged, this, &VpnConnection::onServiceAvailable);
    // A start the service took can still fail while the tunnel comes up; it says so here.
    connect(m_backend, &TunnelBackend::serviceError, this, &VpnConnection::onServiceError);
    setStage(m_backend->stage());
    // Found up before the program followed it: an earlier run brought it up, and the user
    // wants it as they left it.
    if (m_stage == TunnelStage::connected)
        m_wanted = true;
}

QCoro::Task<> VpnConnection::initialize()
{
    try {
        auto initializing = m_backend->initialize(tunnelName);
        co_await std::move(initializing);
        debugLog(QStringLiteral("initialize success"));
    } catch (const std::exception &error) {
        logTunnelFailure(QStringLiteral("failed to initialize: "), error, "initialize");
    }
}

void VpnConnection::toggle()
{
    toggleConnection();
}

QCoro::Task<> VpnConnection::toggleConnection()
{
    if (m_stage == TunnelStage::connected) {
        disconnectByUser();
        co_return;
    }
    cancelRescue();  // the user decides now
    m_wanted = true;
    m_resumePending = false;  // the user decides now
    setFailure({});
    // Any other stage, connecting included, asks for a start.
    const QPointer<VpnConnection> alive(this);
    auto starting = start();
    const StartResult result = co_await std::move(starting);
    if (result == StartResult::failed && alive)
        start();  // one more try, not awaited
}

void VpnConnection::disconnectByUser()
{
    cancelRescue();
    m_wanted = false;
    m_resumePending = false;
    stop();
}

QCoro::Task<VpnConnection::StartResult> VpnConnection::start()
{
    auto *store = PreferenceStore::instance();
    // An own server deleted meanwhile counts as none chosen.
    const bool own = OwnServers::isOwnEntry(m_currentNode);
    const QString configuration = own ? configurationFor(m_currentNode) : store->readText(PrefKey::configKey);
    if (store->readText(PrefKey::currentNode).isEmpty() || (own && configuration.isEmpty())) {
        showSuccess(translated(QStringLiteral("select_node_first")));
        co_return StartResult::noServerChosen;
    }
    // Deleted while the service was asked (its client closes then and the call fails):
    // nothing left to show the failure on.
    const QPointer<VpnConnection> alive(this);
    try {
        auto starting = m_backend->start(m_currentNode, configuration);
        co_await std::move(starting);
        co_return StartResult::taken;
    } catch (const TunnelError &error) {
        logTunnelFailure(QStringLiteral("failed to start "), error, "start");
        if (!alive)
            co_return StartResult::failed;
        // Shown at once; the button works as before, so the user can try again.
        m_wanted = false;
        setFailure(failureKeyFor(error.reason()), error.detail());
        co_return StartResult::failed;
    } catch (const std::exception &error) {
        logTunnelFailure(QStringLiteral("failed to start "), error, "start");
        co_return StartResult::failed;
    }
}

QCoro::Task<> VpnConnection::stop()
{
    try {
        auto stopping = m_backend->stop();
        co_await std::move(stopping);
    } catch (const std::exception &error) {
        logTunnelFailure(QStringLiteral("Failed to disconnect "), error, "stop");
    }
}

QCoro::Task<> VpnConnection::remakeConfig()
{
    auto *store = PreferenceStore::instance();
    const QString entry = store->readText(PrefKey::currentNode);
    if (entry.isEmpty())
        co_return;
    // An own server brings its own configuration: the provider's stays as it is.
    if (!OwnServers::isOwnEntry(entry))
        store->writeText(PrefKey::configKey, withEndpointOf(store->readText(PrefKey::configKey), entry));

    if (m_stage == TunnelStage::connected) {
        stop();
        // Each call schedules its own restart; the stage is not looked at again, but a
        // disconnect the user asked for meanwhile is: the restart must not undo it.
        QTimer::singleShot(1000, this, [this] {
            if (m_wanted)
                start();
        });
    }
}

void VpnConnection::takeNewConfiguration()
{
    setCurrentNode(PreferenceStore::instance()->readText(PrefKey::currentNode));
    if (OwnServers::isOwnEntry(m_currentNode))
        return;  // the provider's new document does not concern a tunnel to an own server
    remakeConfig();
}

void VpnConnection::setFiguresInSight(bool inSight)
{
    m_figuresInSight = inSight;
    updateFiguresActive();
}

void VpnConnection::updateFiguresActive()
{
    m_figures->setActive(m_stage == TunnelStage::connected && m_figuresInSight);
}

void VpnConnection::onTunnelStage(TunnelStage stage)
{
    setStage(stage);
    const bool serviceThere = m_backend->serviceAvailable();
    if (stage == TunnelStage::connected) {
        m_wanted = true;  // also when an earlier run of the program brought it up
        setFailure({});
        endRescue();
    } else if (stage == TunnelStage::reconnect && m_wanted && !isRescuing()) {
        beginRescue();
    } else if (stage == TunnelStage::noConnection && serviceThere && m_wanted && !isRescuing()) {
        // The service is there, so this is the tunnel's own: no handshake within the bound.
        setFailure(QStringLiteral("tunnel_no_answer"));
    }
    if (m_resumePending && serviceThere) {
        m_resumePending = false;
        // A restarted service has no tunnel: bring it back as the user left it.
        if (stage == TunnelStage::disconnected && m_wanted) {
            debugLog(QStringLiteral("tunnel service is back: reconnecting"));
            start();
        }
    }
}

void VpnConnection::onServiceAvailable(bool available)
{
    if (available) {
        if (m_failureKey == u"tunnel_service_missing")
            setFailure({});
        return;
    }
    cancelRescue();  // without a service nothing can be tried; its return is handled below
    // Only a service lost while the tunnel was wanted brings it back when it returns; a
    // service first reached by a connect in progress must not start a second one.
    m_resumePending = m_wanted;
    if (m_wanted)
        setFailure(QStringLiteral("tunnel_service_missing"));
}

void VpnConnection::onServiceError(const QString &message)
{
    debugLog(QStringLiteral("tunnel service: ") + message);
    m_wanted = false;
    setFailure(QStringLiteral("tunnel_config_refused"), message);
}

void VpnConnection::setFailure(const QString &key, const QString &detail)
{
    if (key == m_failureKey && detail == m_failureDetail)
        return;
    m_failureKey = key;
    m_failureDetail = detail;
    emit failureChanged();
}

void VpnConnection::setStage(TunnelStage stage)
{
    if (stage == m_stage)
        return;
    m_stage = stage;
    // Connections made before the tunnel changed would go the old way.
    if ((stage == TunnelStage::connected || stage == TunnelStage::disconnected) && HttpClient::instance())
        HttpClient::instance()->forgetConnections();
    emit stageChanged();
}

void VpnConnection::setCurrentNode(const QString &node)
{
    if (node == m_currentNode)
        return;
    m_currentNode = node;
    emit currentNodeChanged();
}

// The service lost the tunnel the user wants: from now on, once a second, the plan says
// whether to try again and with which server. The service keeps blocking meanwhile.
void VpnConnection::beginRescue()
{
    auto *store = PreferenceStore::instance();
    const QStringList lines = store->readList(PrefKey::serverList);
    const QStringList ranked = lines.size() == ServerEntries::listSize ? ServerEntries::tagged(lines) : QStringList();
    // An own server is tried again, never left for the provider's: the user chose it.
    const bool own = OwnServers::isOwnEntry(m_currentNode);
    m_plan.emplace(m_currentNode, own ? QStringList() : ranked, m_settings->switchServersWhenLost() && !own);
    m_secondsLost = 0;
    m_attemptNode = m_currentNode;
    debugLog(QStringLiteral("connection lost: bringing it back"));
    setNote(QStringLiteral("tunnel_lost_reconnecting"));
    emit connectionEvent(Event::lost, labelFor(m_currentNode));
    m_rescueTicker->start();
}

void VpnConnection::rescueStep()
{
    if (!m_plan || !m_wanted)
        return cancelRescue();
    const ReconnectPlan::Step step = m_plan->at(++m_secondsLost);
    if (m_secondsLost == ReconnectPlan::switchAfterSec)
        emit connectionEvent(Event::blocked, {});  // the service's firewall holds meanwhile
    if (step.kind == ReconnectPlan::Step::Kind::wait)
        return;
    m_attemptNode = step.node;
    if (step.kind == ReconnectPlan::Step::Kind::switchTo) {
        debugLog(QStringLiteral("connection lost: trying server ") + labelFor(step.node));
        setNote(QStringLiteral("tunnel_trying_server"), labelFor(step.node));
    }
    startOn(step.node);
}

// Connected again: on the lost server, or on another one, which becomes the chosen server.
void VpnConnection::endRescue()
{
    if (!m_plan)
        return;
    m_plan.reset();
    m_rescueTicker->stop();
    if (m_attemptNode.isEmpty() || m_attemptNode == m_currentNode) {
        debugLog(QStringLiteral("connection lost: back on the same server"));
        setNote({});
        emit connectionEvent(Event::reconnected, labelFor(m_currentNode));
        return;
    }
    auto *store = PreferenceStore::instance();
    store->writeText(PrefKey::currentNode, m_attemptNode);
    store->writeText(PrefKey::configKey, withEndpointOf(store->readText(PrefKey::configKey), m_attemptNode));
    setCurrentNode(m_attemptNode);
    const QString label = labelFor(m_attemptNode);
    debugLog(QStringLiteral("connection lost: switched to server ") + label);
    setNote(QStringLiteral("tunnel_switched_server"), label);
    emit connectionEvent(Event::switched, label);
}

void VpnConnection::cancelRescue()
{
    m_plan.reset();
    m_rescueTicker->stop();
    setNote({});
}

// A start with this entry's endpoint in the stored configuration; the choice is stored only
// once it has connected (endRescue).
QCoro::Task<> VpnConnection::startOn(QString node)
{
    const QString configuration = configurationFor(node);
    try {
        auto starting = m_backend->start(node, configuration);
        co_await std::move(starting);
    } catch (const std::exception &error) {
        // The next step of the plan tries again.
        logTunnelFailure(QStringLiteral("failed to start "), error, "startOn");
    }
}

QString VpnConnection::configurationFor(const QString &entry) const
{
    if (OwnServers::isOwnEntry(entry)) {
        const auto own = m_ownServers->forEntry(entry);
        return own ? own->config : QString();
    }
    return withEndpointOf(PreferenceStore::instance()->readText(PrefKey::configKey), entry);
}

QString VpnConnection::labelFor(const QString &entry) const
{
    if (OwnServers::isOwnEntry(entry)) {
        const auto own = m_ownServers->forEntry(entry);
        return own ? own->name : QString();
    }
    return ServerEntries::label(entry);
}

void VpnConnection::setNote(const QString &key, const QString &server)
{
    if (key == m_noteKey && server == m_noteServer)
        return;
    m_noteKey = key;
    m_noteServer = server;
    emit noteChanged();
}
