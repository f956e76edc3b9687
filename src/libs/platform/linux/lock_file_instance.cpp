#include "platform/linux/lock_file_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

#include "base/debug_log.h"

namespace {
const QString lockName = QStringLiteral("velmora-vpn.lock");
const QString socketName = QStringLiteral("velmora-vpn.sock");
const QByteArray acknowledgement = "ok\n";

// The runtime folder may be shared by nobody else, but the kernel's word on who connected is
// the one that counts: only this user's own processes may raise the window.
bool peerIsThisUser(const QLocalSocket *socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && length == sizeof credentials && credentials.uid == ::getuid();
}
}  // namespace

LockFileInstance::LockFileInstance(QObject *parent, QString folder)
    : SingleInstance(parent)
    , m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : std::move(folder))
{
    connect(&m_server, &QLocalServer::newConnection, this, &LockFileInstance::onNewConnection);
}

LockFileInstance::~LockFileInstance()
{
    // The socket goes first: a start that finds the lock free must not find a dead socket.
    m_server.close();
}

QString LockFileInstance::socketPath() const
{
    return QDir(m_folder).filePath(socketName);
}

SingleInstance::Outcome LockFileInstance::claim(const QJsonObject &request)
{
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(lockName));
    // Never stale by age (a copy may run for weeks); stale only when its process is gone,
    // which QLockFile checks by the process id and name it recorded.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();  // without it, later starts cannot hand over and say so; this copy runs on
        return Outcome::running;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        debugLog(QStringLiteral("cannot create the instance lock in ") + m_folder);
        return Outcome::unguarded;
    }
    m_lock.reset();
    return handOver(request) ? Outcome::handedOver : Outcome::failed;
}

bool LockFileInstance::listen()
{
    // Holding the lock, any socket file here is left from a copy that was killed.
    QLocalServer::removeServer(socketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(socketPath())) {
        debugLog(QStringLiteral("cannot listen for later starts: ") + m_server.errorString());
        return false;
    }
    return true;
}

bool LockFileInstance::handOver(const QJsonObject &request)
{
    // The running copy may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(5000);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(500))
            break;
        if (deadline.hasExpired()) {
            debugLog(QStringLiteral("another copy holds the lock but does not answer on ") + socketPath());
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    return answer == acknowledgement;
}

void LockFileInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        // A start hands its request over at once; a connection that says nothing is dropped.
        QTimer::singleShot(5000, socket, &QLocalSocket::abort);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                if (buffer->size() > maxRequestSize)
                    socket->abort();
                return;
            }
            const QJsonDocument document = QJsonDocument::fromJson(buffer->left(end));
            if (!document.isObject()) {
                socket->abort();
                return;
            }
            // One request a connection: anything after it is not read.
            QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            socket->write(acknowledgement);
            socket->disconnectFromServer();
            emit requested(document.object());
        });
    }
}

SingleInstance *SingleInstance::create(QObject *parent)
{
    return new LockFileInstance(parent);
}
