#include "control_server.h"

#include "peer_credentials.h"
#include "protocol.h"
#include "tunnel_controller.h"

#include <QDebug>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <sys/stat.h>
#include <unistd.h>

ControlServer::ControlServer(TunnelController *controller, QSet<uid_t> allowedUids, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_allowedUids(std::move(allowedUids))
    , m_refused(refusalEvent())
{
    connect(&m_listener, &SocketListener::accepted, this, &ControlServer::onAccepted);
    m_serveTimer.setSingleShot(true);
    m_serveTimer.setInterval(0);
    connect(&m_serveTimer, &QTimer::timeout, this, &ControlServer::serveNext);
    connect(m_controller, &TunnelController::stageChanged, this,
            [this](TunnelStage stage) { broadcast(stageEvent(stage)); });
    connect(m_controller, &TunnelController::tunnelFailed, this,
            [this](TunnelProtocol::ErrorCode code, const QString &message) { broadcast(errorEvent(message, code)); });
    connect(m_controller, &TunnelController::firewallChanged, this, [this](bool allowLocal, bool block, bool restored) {
        broadcast(firewallEvent(allowLocal, block, restored));
    });
}

ControlServer::~ControlServer()
{
    // The sockets outlive this body (they are this object's children) and report their closing.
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
    // Only a stale socket is removed: a mistyped path must never cost a file.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode))
            return QStringLiteral("%1 exists and is not a socket; not replacing it").arg(path);
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            return QStringLiteral("cannot remove the stale socket %1").arg(path);
    }
    // Anyone may connect; the peer-uid check decides who may command.
    return m_listener.listen(path);
}

// Who may command is decided on the bare descriptor: a refused connection never becomes a
// socket object, which would read (and keep) whatever the client sends.
void ControlServer::onAccepted(int descriptor)
{
    const auto uid = peerUid(descriptor);
    if (!uid) {
        qWarning() << "refusing a connection: no peer credentials";
        ::close(descriptor);
        return;
    }
    if (!mayCommand(*uid, descriptor)) {
        logRefusal(*uid);
        // A refused client learns only that it is denied, never the tunnel's state.
        m_refused.refuse(descriptor);
        return;
    }
    if (m_clients.size() >= maxClients) {
        qWarning() << "refusing a connection of uid" << *uid << ": too many clients";
        ::close(descriptor);
        return;
    }
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        qWarning() << "refusing a connection of uid" << *uid << ":" << socket->errorString();
        ::close(descriptor);
        delete socket;
        return;
    }
    // Bounded: what a client sends beyond this stays in the kernel until it is read.
    socket->setReadBufferSize(maxPendingLines * readChunkBytes);
    auto *client = new Client{socket, *uid, {}, {}};
    m_clients.append(client);
    qInfo() << "client connected, uid" << *uid << "(allowed)";
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (Client *c = find(socket)) {
            m_clients.removeOne(c);
            delete c;
        }
        socket->deleteLater();
    });
    send(*client, stageEvent(m_controller->stage()));
}

void ControlServer::logRefusal(uid_t uid)
{
    if (!m_refusalWindow.isValid() || m_refusalWindow.hasExpired(refusalLogWindowMs)) {
        if (m_refusalsNotLogged > 0)
            qWarning() << "refused" << m_refusalsNotLogged << "more connections without logging them";
        m_refusalWindow.start();
        m_refusalsInWindow = 0;
        m_refusalsNotLogged = 0;
    }
    if (m_refusalsInWindow++ < refusalLogBurst)
        qWarning() << "refused a connection of uid" << uid << ": it may not control the tunnel";
    else
        ++m_refusalsNotLogged;
}

void ControlServer::onReadyRead(QLocalSocket *socket)
{
    Client *client = find(socket);
    if (!client)
        return;
    // Past the limit the rest waits in the socket (and the sender) until these are served.
    while (client->pending.size() < maxPendingLines && socket->bytesAvailable() > 0)
        client->pending += client->buffer.feed(socket->read(readChunkBytes));
    if (!client->pending.isEmpty())
        m_serveTimer.start();
}

// One line of the next client that has one, then back to the event loop (other clients'
// lines are read meanwhile) and on with the client after it.
void ControlServer::serveNext()
{
    for (qsizetype tried = 0; tried < m_clients.size(); ++tried) {
        m_nextClient %= m_clients.size();
        Client *client = m_clients[m_nextClient++];
        if (client->pending.isEmpty() || client->awaitingReply)
            continue;
        QLocalSocket *socket = client->socket;
        serve(*client, client->pending.takeFirst());
        // Served, it may have been dropped; if not, it may read on.
        if (Client *stillThere = find(socket);
            stillThere && stillThere->pending.size() < maxPendingLines && socket->bytesAvailable() > 0)
            onReadyRead(socket);
        break;
    }
    for (const Client *client : std::as_const(m_clients))
        if (!client->pending.isEmpty() && !client->awaitingReply)
            return m_serveTimer.start();
}

void ControlServer::serve(Client &client, const LineBuffer::Item &item)
{
    if (item.tooLong)
        send(
            client,
            errorReply(QJsonValue::Null, QStringLiteral("request longer than %1 bytes").arg(LineBuffer::maxLineBytes)));
    else if (!item.line.trimmed().isEmpty())
        handleLine(client, item.line);
}

void ControlServer::handleLine(Client &client, const QByteArray &line)
{
    const RequestParse parsed = parseRequestLine(line);
    if (!parsed.request) {
        send(client, errorReply(parsed.id, parsed.error));
        return;
    }
    // Handling may broadcast a stage, which may drop this very client: look it up again.
    QLocalSocket *socket = client.socket;
    client.awaitingReply = true;
    Request request = *parsed.request;
    request.peerUid = client.uid;
    // Guarded: a reply that comes late must not find another client's socket at the same address.
    m_controller->handle(request, [server = QPointer(this), socket = QPointer(socket)](const QByteArray &reply) {
        Client *stillThere = server && socket ? server->find(socket) : nullptr;
        if (!stillThere)
            return;
        stillThere->awaitingReply = false;
        if (!server->send(*stillThere, reply))
            return;
        if (stillThere->pending.size() < maxPendingLines && socket->bytesAvailable() > 0)
            server->onReadyRead(socket);
        else if (!stillThere->pending.isEmpty())
            server->m_serveTimer.start();
    });
}

bool ControlServer::send(Client &client, const QByteArray &line)
{
    client.socket->write(line);
    if (client.socket->bytesToWrite() <= maxUnsentBytes)
        return true;
    drop(&client, "it does not read its replies");
    return false;
}

void ControlServer::drop(Client *client, const char *reason)
{
    qWarning() << "dropping the client of uid" << client->uid << ":" << reason;
    QLocalSocket *socket = client->socket;
    m_clients.removeOne(client);
    delete client;
    socket->disconnect(this);
    socket->abort();  // discards what it holds unsent
    socket->deleteLater();
}

void ControlServer::broadcast(const QByteArray &line)
{
    // send may drop a client: walk a copy.
    const QList<Client *> clients = m_clients;
    for (Client *client : clients)
        if (m_clients.contains(client))
            send(*client, line);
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
