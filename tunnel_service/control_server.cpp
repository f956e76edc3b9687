#include "control_server.h"

#include "peer_credentials.h"
#include "protocol.h"
#include "tunnel_controller.h"

#include <QDebug>
#include <QLocalSocket>
#include <QPointer>

ControlServer::ControlServer(TunnelController *controller, QSet<uid_t> allowedUids, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_allowedUids(std::move(allowedUids))
{
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
    connect(m_controller, &TunnelController::stageChanged, this,
            [this](TunnelStage stage) { broadcast(stageEvent(stage)); });
    connect(m_controller, &TunnelController::tunnelFailed, this,
            [this](const QString &message) { broadcast(errorEvent(message)); });
}

ControlServer::~ControlServer()
{
    // The sockets outlive this body (they belong to m_server) and report their closing.
    for (Client *client : std::as_const(m_clients))
        client->socket->disconnect(this);
    qDeleteAll(m_clients);
    m_clients.clear();
}

QString ControlServer::listen(const QString &path)
{
    // A socket file that nobody answers on is left over from an earlier run; one that
    // answers belongs to a running service, which must not be displaced.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500))
        return QStringLiteral("another service is already listening on %1").arg(path);
    QLocalServer::removeServer(path);
    // Anyone may connect; the peer-uid check decides who may command.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!m_server.listen(path))
        return QStringLiteral("cannot listen on %1: %2").arg(path, m_server.errorString());
    return {};
}

void ControlServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        const auto uid = peerUid(int(socket->socketDescriptor()));
        if (!uid || m_clients.size() >= maxClients) {
            qWarning() << "refusing a connection:" << (uid ? "too many clients" : "no peer credentials");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new Client{socket, *uid, mayCommand(*uid, int(socket->socketDescriptor())), {}};
        m_clients.append(client);
        qInfo() << "client connected, uid" << *uid << (client->allowed ? "(allowed)" : "(not allowed)");
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (Client *c = find(socket)) {
                m_clients.removeOne(c);
                delete c;
            }
            socket->deleteLater();
        });
        // A refused client learns only that it is denied, never the tunnel's state.
        socket->write(stageEvent(client->allowed ? m_controller->stage() : TunnelStage::denied));
    }
}

void ControlServer::onReadyRead(QLocalSocket *socket)
{
    Client *client = find(socket);
    if (!client)
        return;
    const QList<LineBuffer::Item> items = client->buffer.feed(socket->readAll());
    for (const LineBuffer::Item &item : items) {
        // The client may be gone after a command if it disconnected meanwhile.
        if (!find(socket))
            return;
        if (item.tooLong)
            socket->write(errorReply(QJsonValue::Null,
                                     QStringLiteral("request longer than %1 bytes").arg(LineBuffer::maxLineBytes)));
        else if (!item.line.trimmed().isEmpty())
            handleLine(*client, item.line);
    }
}

void ControlServer::handleLine(Client &client, const QByteArray &line)
{
    const RequestParse parsed = parseRequestLine(line);
    if (!parsed.request) {
        client.socket->write(errorReply(parsed.id, parsed.error));
        return;
    }
    if (!client.allowed) {
        qWarning() << "refused" << parsed.request->method.left(32) << "from uid" << client.uid;
        client.socket->write(errorReply(
            parsed.id, QStringLiteral("permission denied: uid %1 may not control the tunnel").arg(client.uid)));
        return;
    }
    client.socket->write(m_controller->handle(*parsed.request));
}

void ControlServer::broadcast(const QByteArray &line)
{
    for (Client *client : std::as_const(m_clients))
        if (client->allowed)
            client->socket->write(line);
}

void ControlServer::flush()
{
    // Waiting for writes runs socket events, which may remove clients: walk a guarded copy.
    QList<QPointer<QLocalSocket>> sockets;
    for (Client *client : std::as_const(m_clients))
        sockets << client->socket;
    for (const QPointer<QLocalSocket> &socket : sockets) {
        if (socket && socket->state() == QLocalSocket::ConnectedState && socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(500);
    }
}

bool ControlServer::mayCommand(uid_t uid, int socketDescriptor) const
{
    if (m_allowedUids.contains(uid))
        return true;
    if (m_allowedGroups.isEmpty())
        return false;
    const auto groups = peerGroups(socketDescriptor);
    if (!groups)
        return false;
    for (const gid_t group : *groups)
        if (m_allowedGroups.contains(group))
            return true;
    return false;
}

ControlServer::Client *ControlServer::find(QLocalSocket *socket)
{
    for (Client *client : std::as_const(m_clients))
        if (client->socket == socket)
            return client;
    return nullptr;
}
