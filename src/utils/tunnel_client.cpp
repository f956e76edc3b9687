/*
 * Sends commands to the tunnel service as lines of JSON over a local socket and pairs each reply
 * with its call by id. call() puts its id in m_inFlight, writes the request and suspends.
 * onReadyRead() cuts the incoming bytes into lines, and handleMessage() files a reply's error text
 * in m_settled and emits callSettled to wake the waiting calls. A lost connection settles the open
 * calls the same way, with an error text, and starts the retry timer.
 */
#include "tunnel_client.h"

#include "service_message.h"
#include "signal_wait.h"

#include <QCoro/QCoroLocalSocket>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto retryInterval = 2s;
constexpr auto connectTimeout = 2s;
// Limits one wait in call(): a wake-up by another call's reply starts a new wait of this length.
constexpr auto replyTimeout = 30s;
constexpr qsizetype maxLineBytes = 1024 * 1024;
}  // namespace

TunnelClient::TunnelClient(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_socket(new QLocalSocket(this))
{
    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &TunnelClient::connectToService);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_retry.stop();
        // Half a line left over from the previous connection would otherwise be glued to the first
        // line of this one.
        m_buffer.clear();  // the service now tells us its current stage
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
    // The socket is a child, so it is destroyed in ~QObject, after this class's members. Its
    // closing must not run the handlers above on members that are gone.
    m_socket->disconnect(this);
}

void TunnelClient::connectToService()
{
    // Both the timer and call() come here, so an attempt under way or an open connection is left
    // alone.
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        m_socket->connectToServer(m_socketPath);
}

void TunnelClient::onConnectionLost()
{
    // Calls still waiting will get no reply now.
    const QSet<int> waiting = m_inFlight;
    // The loop runs over a copy, because a call woken by callSettled takes its own id out of
    // m_inFlight.
    for (int id : waiting) {
        m_settled.insert(id, QStringLiteral("lost the connection to the tunnel service"));
        emit callSettled(id);
    }
    setStage(TunnelStage::noConnection);
    // A failed retry ends here too; the timer that is already running keeps its pace.
    if (!m_retry.isActive())
        m_retry.start();
}

void TunnelClient::onReadyRead()
{
    m_buffer += m_socket->readAll();
    qsizetype newline;
    // One read may hold part of a line or several. If `{"id":1` arrives first, nothing is handled;
    // once `,"ok":true}` and a newline follow, the whole line is handled and any bytes after it
    // stay for the next read.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        handleMessage(ServiceMessage::read(line));
    }
    // Only an unfinished line is measured here, since the complete ones have already been taken
    // out.
    if (m_buffer.size() > maxLineBytes)
        m_buffer.clear();  // not something our service sends
}

void TunnelClient::handleMessage(const ServiceMessage &message)
{
    switch (message.kind) {
    case ServiceMessage::Kind::stage:
        setStage(message.stage);
        return;
    case ServiceMessage::Kind::error:
        emit serviceError(message.text);
        return;
    case ServiceMessage::Kind::reply:
        // A reply that comes after its call timed out finds no id here. Filing it would leave an
        // entry in m_settled that no call takes out.
        if (!m_inFlight.contains(message.id))
            return;
        // Filed before the signal, because a woken call looks for its id in m_settled.
        m_settled.insert(message.id, message.text);
        emit callSettled(message.id);
        return;
    case ServiceMessage::Kind::ignored:
        return;
    }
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
    QJsonObject arguments;
    arguments.insert(QStringLiteral("localizedDescription"), name);
    arguments.insert(QStringLiteral("win32ServiceName"), name);
    co_await call(QStringLiteral("initialize"), arguments);
}

QCoro::Task<void> TunnelClient::start(QString serverAddress, QString wgQuickConfig)
{
    QJsonObject arguments;
    arguments.insert(QStringLiteral("serverAddress"), serverAddress);
    arguments.insert(QStringLiteral("wgQuickConfig"), wgQuickConfig);
    arguments.insert(QStringLiteral("providerBundleIdentifier"), QString::fromLatin1(providerBundleIdentifier));
    co_await call(QStringLiteral("start"), arguments);
}

QCoro::Task<void> TunnelClient::stop()
{
    co_await call(QStringLiteral("stop"), QJsonObject());
}

QCoro::Task<void> TunnelClient::call(QString method, QJsonObject arguments)
{
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        connectToService();
        // A missing socket file fails at once; only a pending connect is worth waiting for.
        const bool connected = m_socket->state() != QLocalSocket::UnconnectedState
            && co_await qCoro(m_socket).waitForConnected(connectTimeout);
        if (!connected)
            throw TunnelError(QStringLiteral("%1: the tunnel service is not running or not reachable at %2 (%3)")
                                  .arg(method, m_socketPath, m_socket->errorString())
                                  .toStdString());
    }
    // Ids start at 1, as ServiceMessage::read() accepts no id below that.
    const int id = ++m_nextId;
    // Registered before the request goes out: handleMessage() drops replies to ids it does not
    // find here, and onConnectionLost() settles only these.
    m_inFlight.insert(id);
    QJsonObject request;
    request.insert(QStringLiteral("id"), id);
    request.insert(QStringLiteral("method"), method);
    request.insert(QStringLiteral("arguments"), arguments);
    // The newline ends the request. Line breaks inside wgQuickConfig are escaped by the JSON
    // writer, so they cannot split it.
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');

    // A client deleted while the call waits (its owner went) still resumes the call once:
    // from then on the call must not touch the client.
    const QPointer<TunnelClient> alive(this);
    while (!m_settled.contains(id)) {
        // Any call's reply wakes every waiting call; each checks whether it is its own.
        SignalWait settled(this, &TunnelClient::callSettled, replyTimeout);
        const bool fired = co_await settled;
        if (!alive)
            throw TunnelError(QStringLiteral("%1: the tunnel client was closed").arg(method).toStdString());
        // A reply filed just as the wait ran out still counts: the loop then ends normally.
        if (!fired && !m_settled.contains(id)) {
            m_inFlight.remove(id);
            throw TunnelError(QStringLiteral("%1: the tunnel service did not answer").arg(method).toStdString());
        }
    }
    m_inFlight.remove(id);
    // Taking the entry out keeps m_settled from growing. Empty text means success, which holds
    // because read() gives every refusal a reason.
    const QString error = m_settled.take(id);
    if (!error.isEmpty())
        throw TunnelError(QStringLiteral("%1: %2").arg(method, error).toStdString());
}
