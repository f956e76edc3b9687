#include "platform/linux/tunnel_client.h"

#include "base/app_settings.h"

#include "base/signal_wait.h"
#include "tunnel/service_message.h"
#include "tunnel_protocol.h"

#include <QCoro/QCoroLocalSocket>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>

#include <chrono>
#include <sys/socket.h>

using namespace std::chrono_literals;
using namespace TunnelProtocol;

namespace {
constexpr auto retryInterval = 2s;
constexpr auto connectTimeout = 2s;
constexpr auto replyTimeout = 30s;
constexpr qsizetype maxLineBytes = 1024 * 1024;
const QString deniedText = QStringLiteral(
    "permission denied: the tunnel service does not take commands from this user");
}  // namespace

TunnelClient::TunnelClient(QString socketPath, uid_t serviceUid, QObject *parent)
    : TunnelBackend(parent)
    , m_socketPath(std::move(socketPath))
    , m_serviceUid(serviceUid)
    , m_socket(new QLocalSocket(this))
{
    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &TunnelClient::connectToService);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_retry.stop();
        m_buffer.clear();  // the service now tells us its current stage
        m_denied = false;
        m_serviceVersion.reset();  // it may be another service now, after an upgrade
        verifyListener();
        if (m_listenerVerified)
            setAvailable(true);
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &TunnelClient::onReadyRead);
    // Covers both a failed connect and a lost connection; errorOccurred comes before the state is final.
    connect(m_socket, &QLocalSocket::stateChanged, this, [this](QLocalSocket::LocalSocketState state) {
        if (state == QLocalSocket::UnconnectedState)
            onConnectionLost();
    });
    connectToService();
}

TunnelClient::~TunnelClient()
{
    m_socket->disconnect(this);
}

void TunnelClient::verifyListener()
{
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = ::getsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
        && length == sizeof peer;
    m_listenerVerified = known && peer.uid == m_serviceUid;
    if (m_listenerVerified) {
        m_listenerProblem.clear();
        return;
    }
    m_listenerProblem = known ? QStringLiteral("the process listening at %1 is not the tunnel service: it runs as uid "
                                               "%2, not %3")
                                    .arg(m_socketPath)
                                    .arg(peer.uid)
                                    .arg(m_serviceUid)
                              : QStringLiteral("cannot tell who listens at %1").arg(m_socketPath);
    m_socket->abort();
}

void TunnelClient::connectToService()
{
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        return;
    m_listenerProblem.clear();  // the next listener is judged afresh
    m_socket->connectToServer(m_socketPath);
}

void TunnelClient::onConnectionLost()
{
    m_listenerVerified = false;
    // Calls still waiting will get no reply now. The service closes a refused user's
    // connection right after saying so; that user's stage stays what "denied" showed.
    const QString reason = m_denied ? deniedText : QStringLiteral("lost the connection to the tunnel service");
    const QSet<int> waiting = m_inFlight;
    for (int id : waiting) {
        m_settled.insert(id, reason);
        (m_denied ? m_deniedCalls : m_lost).insert(id);
        emit callSettled(id);
    }
    // Unavailable first: whoever sees the stage can tell a lost service from a lost peer.
    setAvailable(false);
    if (!m_denied)
        setStage(TunnelStage::noConnection);
    if (!m_retry.isActive())
        m_retry.start();
}

void TunnelClient::onReadyRead()
{
    m_buffer += m_socket->readAll();
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        handleMessage(ServiceMessage::read(line));
    }
    if (m_buffer.size() > maxLineBytes)
        m_buffer.clear();  // not something our service sends
}

void TunnelClient::handleMessage(const ServiceMessage &message)
{
    switch (message.kind) {
    case ServiceMessage::Kind::stage:
        // Only a refused connection is told "denied"; every reply on it is a refusal.
        m_denied = m_denied || message.denied;
        setStage(message.stage);
        return;
    case ServiceMessage::Kind::error:
        emit serviceError(message.text, message.errorCode);
        return;
    case ServiceMessage::Kind::firewall:
        emit firewallChanged(message.allowLocalNetwork, message.blockWithoutTunnel);
        return;
    case ServiceMessage::Kind::reply:
        if (!m_inFlight.contains(message.id))
            return;
        m_settled.insert(message.id, message.text);
        m_errorCodes.insert(message.id, message.errorCode);
        if (!message.status.isEmpty())
            m_statuses.insert(message.id, message.status);
        emit callSettled(message.id);
        return;
    case ServiceMessage::Kind::ignored:
        return;
    }
}

void TunnelClient::setAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    emit serviceAvailableChanged(available);
}

void TunnelClient::setStage(TunnelStage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    emit stageChanged(stage);
}

QCoro::Task<void> TunnelClient::initialize(QString name)
{
    m_tunnelName = name;
    QJsonObject arguments;
    arguments.insert(Argument::localizedDescription, name);
    arguments.insert(Argument::win32ServiceName, name);
    auto asking = call(Method::initialize, arguments);
    const QJsonObject answer = co_await std::move(asking);
    // A service from before versions names none.
    m_serviceVersion = answer.value(Initialize::protocolVersion).toInt(0);
    auto checking = requireOurVersion(Method::initialize);
    co_await std::move(checking);
}

QCoro::Task<void> TunnelClient::requireOurVersion(QString method)
{
    if (!m_serviceVersion && !m_tunnelName.isEmpty()) {
        try {
            auto asking = initialize(m_tunnelName);  // throws on another version itself
            co_await std::move(asking);
        } catch (const TunnelError &error) {
            throw TunnelError(error.reason(), method, error.detail(), error.code());
        }
        co_return;
    }
    if (m_serviceVersion && *m_serviceVersion != TunnelProtocol::version)
        throw TunnelError(TunnelError::Reason::otherVersion, method,
                          QStringLiteral("the tunnel service speaks version %1 of the control channel, this "
                                         "program version %2")
                              .arg(*m_serviceVersion)
                              .arg(TunnelProtocol::version));
}

QCoro::Task<void> TunnelClient::start(QString serverAddress, QString wgQuickConfig)
{
    // A configuration is not sent to a service that may read it otherwise.
    auto checking = requireOurVersion(Method::start);
    co_await std::move(checking);
    QJsonObject arguments;
    arguments.insert(Argument::serverAddress, serverAddress);
    arguments.insert(Argument::wgQuickConfig, wgQuickConfig);
    arguments.insert(Argument::providerBundleIdentifier, QString::fromLatin1(providerBundleIdentifier));
    co_await call(Method::start, arguments);
}

QCoro::Task<void> TunnelClient::stop()
{
    co_await call(Method::stop, QJsonObject());
}

QCoro::Task<TunnelFigures> TunnelClient::status()
{
    auto asking = call(Method::status, QJsonObject());
    const QJsonObject status = co_await std::move(asking);
    // The service tells its leak-protection switches with its status: a change made while
    // this program was not connected reaches it here.
    const QJsonValue allowLocalNetwork = status.value(Argument::allowLocalNetwork);
    const QJsonValue blockWithoutTunnel = status.value(Argument::blockWithoutTunnel);
    if (allowLocalNetwork.isBool() && blockWithoutTunnel.isBool())
        emit firewallChanged(allowLocalNetwork.toBool(), blockWithoutTunnel.toBool());
    const QJsonObject split = status.value(Status::splitTunnel).toObject();
    if (const QJsonValue caught = split.value(Status::caught); caught.isDouble() && caught.toDouble() >= 0)
        emit splitTunnelReported(split.value(Status::splitMode).toString(), caught.toInt());
    co_return TunnelFigures::fromStatus(status);
}

QCoro::Task<QJsonObject> TunnelClient::diagnostics()
{
    auto asking = call(Method::diagnostics, QJsonObject());
    co_return co_await std::move(asking);
}

QCoro::Task<void> TunnelClient::setFirewall(bool allowLocalNetwork, bool blockWithoutTunnel)
{
    const QJsonObject arguments{{Argument::allowLocalNetwork, allowLocalNetwork},
                                {Argument::blockWithoutTunnel, blockWithoutTunnel}};
    co_await call(Method::firewall, arguments);
}

QCoro::Task<void> TunnelClient::setSplitTunnel(QString mode, QStringList apps)
{
    const QJsonObject arguments{{Argument::mode, mode}, {Argument::apps, QJsonArray::fromStringList(apps)}};
    co_await call(Method::splitTunnel, arguments);
}

QCoro::Task<QJsonObject> TunnelClient::leakCheck()
{
    auto asking = call(Method::leakCheck, QJsonObject());
    const QJsonObject status = co_await std::move(asking);
    co_return status.value(Status::leakCheck).toObject();
}

QCoro::Task<QJsonObject> TunnelClient::call(QString method, QJsonObject arguments)
{
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        connectToService();
        // A missing socket file fails at once; only a pending connect is worth waiting for.
        const bool connected = m_socket->state() != QLocalSocket::UnconnectedState
            && co_await qCoro(m_socket).waitForConnected(connectTimeout);
        if (!connected && m_listenerProblem.isEmpty())
            throw TunnelError(TunnelError::Reason::serviceMissing, method,
                              QStringLiteral("the tunnel service is not running or not reachable at %1 (%2)")
                                  .arg(m_socketPath, m_socket->errorString()));
    }
    // The service can refuse this user and close before this call looks again: the refusal,
    // not the closed connection, is what the user must hear.
    if (m_denied && m_socket->state() != QLocalSocket::ConnectedState)
        throw TunnelError(TunnelError::Reason::notAllowed, method, deniedText, TunnelProtocol::ErrorCode::notAllowed);
    // An impostor on the socket is, to the user, no tunnel service at all.
    if (!m_listenerVerified || m_socket->state() != QLocalSocket::ConnectedState)
        throw TunnelError(m_listenerProblem.isEmpty() ? TunnelError::Reason::connectionLost
                                                      : TunnelError::Reason::serviceMissing,
                          method,
                          m_listenerProblem.isEmpty() ? QStringLiteral("lost the connection to the tunnel service")
                                                      : m_listenerProblem);
    const int id = ++m_nextId;
    m_inFlight.insert(id);
    QJsonObject request;
    request.insert(Field::id, id);
    request.insert(Field::method, method);
    request.insert(Field::arguments, arguments);
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');

    // A client deleted while the call waits (its owner went) still resumes the call once:
    // from then on the call must not touch the client.
    const QPointer<TunnelClient> alive(this);
    while (!m_settled.contains(id)) {
        // Any call's reply wakes every waiting call; each checks whether it is its own.
        SignalWait settled(this, &TunnelClient::callSettled, replyTimeout);
        const bool fired = co_await settled;
        if (!alive)
            throw TunnelError(TunnelError::Reason::connectionLost, method,
                              QStringLiteral("the tunnel client was closed"));
        if (!fired && !m_settled.contains(id)) {
            m_inFlight.remove(id);
            throw TunnelError(TunnelError::Reason::connectionLost, method,
                              QStringLiteral("the tunnel service did not answer"));
        }
    }
    m_inFlight.remove(id);
    const bool lost = m_lost.remove(id);
    const bool denied = m_deniedCalls.remove(id) || m_denied;
    const QString error = m_settled.take(id);
    const QJsonObject status = m_statuses.take(id);
    const TunnelProtocol::ErrorCode code = m_errorCodes.take(id);
    if (error.isEmpty())
        co_return status;
    if (lost)
        throw TunnelError(TunnelError::Reason::connectionLost, method, error);
    if (denied)
        throw TunnelError(TunnelError::Reason::notAllowed, method, error, TunnelProtocol::ErrorCode::notAllowed);
    throw TunnelError(TunnelError::Reason::refused, method, error, code);
}

TunnelBackend *TunnelBackend::create(QObject *parent)
{
    auto *client = new TunnelClient(AppSettings::instance().tunnelSocket(),
                                    uid_t(AppSettings::instance().tunnelServiceUid()));
    client->setParent(parent);
    return client;
}
