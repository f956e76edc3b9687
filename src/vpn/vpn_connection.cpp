#include "vpn_connection.h"

#include <QCoroFuture>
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
#include "server_entries.h"
#include "split_tunnel_settings.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "stored_choice.h"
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

}  // namespace

VpnConnection::VpnConnection(TunnelBackend *backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_ownServers(new OwnServers(nullptr, this))
    , m_figures(new ConnectionFigures(backend, this))
    , m_leakProtection(new LeakProtectionSettings(backend, this))
    , m_settings(new ConnectionSettings(this))
    , m_splitTunnel(new SplitTunnelSettings(backend, this))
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
        setWanted(true);
}

QCoro::Task<> VpnConnection::initialize()
{
    try {
        auto initializing = m_backend->initialize(tunnelName);
        co_await std::move(initializing);
        debugLog(QStringLiteral("initialize success"));
        if (m_failure == ConnectionFailure::otherVersion)
            setFailure(ConnectionFailure::none);  // the service of the program's version is back
    } catch (const TunnelError &error) {
        logTunnelFailure(QStringLiteral("failed to initialize: "), error, "initialize");
        // An upgrade half done: said at once, not at the next connect.
        if (error.reason() == TunnelError::Reason::otherVersion)
            setFailure(ConnectionFailure::otherVersion, error.detail());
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
    setWanted(true);
    m_resumePending = false;  // the user decides now
    setFailure(ConnectionFailure::none);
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
    setWanted(false);
    m_resumePending = false;
    stop();
}

QCoro::Task<VpnConnection::StartResult> VpnConnection::start()
{
    auto *store = PreferenceStore::instance();
    // An own server deleted meanwhile counts as none chosen.
    const QString server = m_intent.server;
    const bool own = ServerEntry(server).isOwn();
    const QString configuration = own ? configurationFor(server) : store->readText(PrefKey::configKey);
    if (StoredChoice::chosenEntry().isEmpty() || (own && configuration.isEmpty())) {
        emit notice(translated(QStringLiteral("select_node_first")));
        co_return StartResult::noServerChosen;
    }
    // Deleted while the service was asked (its client closes then and the call fails):
    // nothing left to show the failure on.
    const QPointer<VpnConnection> alive(this);
    // The service has the user's split tunnel before the tunnel comes up (it may have
    // been reinstalled since it was last told).
    auto splitting = m_splitTunnel->tellService();
    co_await std::move(splitting);
    if (!alive)
        co_return StartResult::failed;
    try {
        auto starting = m_backend->start(server, configuration);
        co_await std::move(starting);
        co_return StartResult::taken;
    } catch (const TunnelError &error) {
        logTunnelFailure(QStringLiteral("failed to start "), error, "start");
        if (!alive)
            co_return StartResult::failed;
        // Shown at once; the button works as before, so the user can try again.
        setWanted(false);
        setFailure(failureFor(error), error.detail());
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
    const QString entry = StoredChoice::chosenEntry();
    if (entry.isEmpty())
        co_return;
    StoredChoice::pointEndpointAt(entry);
    if (m_stage == TunnelStage::connected)
        restartOnChosen();
}

QCoro::Task<bool> VpnConnection::choose(QString entry)
{
    const QPointer<VpnConnection> alive(this);
    QFuture<bool> stored = StoredChoice::storeChosen(entry);
    co_await stored;
    if (!alive)
        co_return false;
    setChosenServer(entry);
    if (isRescuing()) {
        rescueOn(entry);
        co_return true;
    }
    if (m_stage != TunnelStage::connected)
        co_return false;
    restartOnChosen();
    co_return true;
}

// Stop now, start on the chosen server a second later.
void VpnConnection::restartOnChosen()
{
    // Moved, not ended: wanted, even after an error the service reported meanwhile.
    setWanted(true);
    stop();
    // Each call schedules its own restart; the stage is not looked at again, but a
    // disconnect the user asked for meanwhile is: the restart must not undo it.
    QTimer::singleShot(1000, this, [this] {
        if (m_intent.up)
            start();
    });
}

void VpnConnection::forgetServer(const QString &entry)
{
    if (entry.isEmpty() || entry != m_intent.server)
        return;
    if (m_stage != TunnelStage::disconnected)
        disconnectByUser();  // its tunnel goes with it, and is not brought back
    else
        setWanted(false);
    StoredChoice::storeChosen(QString());
    setChosenServer(QString());
}

QCoro::Task<> VpnConnection::storeServerList(QStringList lines)
{
    QFuture<bool> stored = StoredChoice::storeProbed(lines);
    co_await stored;
}

void VpnConnection::restoreChosenServer()
{
    setChosenServer(StoredChoice::chosenEntry());
}

void VpnConnection::takeNewConfiguration()
{
    restoreChosenServer();
    if (ServerEntry(m_intent.server).isOwn())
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
        setWanted(true);  // also when an earlier run of the program brought it up
        setFailure(ConnectionFailure::none);
        endRescue();
    } else if (stage == TunnelStage::reconnect && m_intent.up && !isRescuing()) {
        beginRescue();
    } else if (stage == TunnelStage::noConnection && serviceThere && m_intent.up && !isRescuing()) {
        // The service is there, so this is the tunnel's own: no handshake within the bound.
        setFailure(ConnectionFailure::noAnswer);
    }
    if (m_resumePending && serviceThere) {
        m_resumePending = false;
        // A restarted service has no tunnel: bring it back as the user left it.
        if (stage == TunnelStage::disconnected && m_intent.up) {
            debugLog(QStringLiteral("tunnel service is back: reconnecting"));
            start();
        }
    }
}

void VpnConnection::onServiceAvailable(bool available)
{
    if (available) {
        if (m_failure == ConnectionFailure::serviceMissing)
            setFailure(ConnectionFailure::none);
        // The service that returns may be an upgraded one: it is asked its version again.
        if (std::exchange(m_askVersionOnReturn, false))
            initialize();
        return;
    }
    m_askVersionOnReturn = true;
    cancelRescue();  // without a service nothing can be tried; its return is handled below
    // Only a service lost while the tunnel was wanted brings it back when it returns; a
    // service first reached by a connect in progress must not start a second one.
    m_resumePending = m_intent.up;
    if (m_intent.up)
        setFailure(ConnectionFailure::serviceMissing);
}

void VpnConnection::onServiceError(const QString &message, TunnelProtocol::ErrorCode code)
{
    debugLog(QStringLiteral("tunnel service: ") + message);
    setWanted(false);
    setFailure(failureFor(code), message);
}

void VpnConnection::setFailure(ConnectionFailure failure, const QString &detail)
{
    if (failure == m_failure && detail == m_failureDetail)
        return;
    m_failure = failure;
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

void VpnConnection::setChosenServer(const QString &entry)
{
    if (entry == m_intent.server)
        return;
    m_intent.server = entry;
    emit currentNodeChanged();
}

// The service lost the tunnel the user wants, and asked the server once more before it said
// so: where switching is allowed the next server is tried at once, and the user told which.
// From then on, once a second, the plan says whether to try again and with which server.
// The service keeps blocking meanwhile.
void VpnConnection::beginRescue()
{
    debugLog(QStringLiteral("connection lost: bringing it back"));
    planRescueFrom(m_intent.server);
    m_rescueTicker->start();
    if (!m_plan->switches()) {
        emit connectionEvent(Event::lost, labelFor(m_intent.server));
        return;
    }
    const ReconnectPlan::Step step = m_plan->at(0);
    takeStep(step);
    emit connectionEvent(Event::trying, labelFor(step.node));
}

// The user chose another server while a lost tunnel is being brought back: the attempts
// begin again from the chosen one, at once.
void VpnConnection::rescueOn(const QString &entry)
{
    debugLog(QStringLiteral("connection lost: the user chose server ") + labelFor(entry));
    planRescueFrom(entry);
    m_rescueTicker->start();
    startOn(entry);
}

void VpnConnection::planRescueFrom(const QString &entry)
{
    // An own server is tried again, never left for the provider's: the user chose it.
    const bool own = ServerEntry(entry).isOwn();
    m_plan.emplace(entry, own ? QStringList() : StoredChoice::rankedEntries(),
                   m_settings->switchServersWhenLost() && !own);
    m_secondsLost = 0;
    m_attemptNode = entry;
    setNote(QStringLiteral("tunnel_lost_reconnecting"));
}

void VpnConnection::rescueStep()
{
    if (!m_plan || !m_intent.up)
        return cancelRescue();
    const ReconnectPlan::Step step = m_plan->at(++m_secondsLost);
    if (m_secondsLost == ReconnectPlan::blockedNoticeSec)
        emit connectionEvent(Event::blocked, {});  // the service's firewall holds meanwhile
    takeStep(step);
}

void VpnConnection::takeStep(const ReconnectPlan::Step &step)
{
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
    if (m_attemptNode.isEmpty() || m_attemptNode == m_intent.server) {
        debugLog(QStringLiteral("connection lost: back on the same server"));
        setNote({});
        emit connectionEvent(Event::reconnected, labelFor(m_intent.server));
        return;
    }
    // The server that answered becomes the chosen one, as if the user had chosen it.
    StoredChoice::storeChosen(m_attemptNode);
    setChosenServer(m_attemptNode);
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
    if (ServerEntry(entry).isOwn()) {
        const auto own = m_ownServers->forEntry(entry);
        return own ? own->config : QString();
    }
    return withEndpointOf(PreferenceStore::instance()->readText(PrefKey::configKey), entry);
}

QString VpnConnection::configurationInUse() const
{
    return configurationFor(m_intent.server.isEmpty() ? StoredChoice::chosenEntry() : m_intent.server);
}

QString VpnConnection::labelFor(const QString &entry) const
{
    if (ServerEntry(entry).isOwn()) {
        const auto own = m_ownServers->forEntry(entry);
        return own ? own->name : QString();
    }
    return ServerEntry(entry).label();
}

void VpnConnection::setNote(const QString &key, const QString &server)
{
    if (key == m_noteKey && server == m_noteServer)
        return;
    m_noteKey = key;
    m_noteServer = server;
    emit noteChanged();
}
