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
    return exchange(request, 5000) == acknowledgement ? Outcome::handedOver : Outcome::failed;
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

std::optional<QByteArray> LockFileInstance::exchange(const QJsonObject &request, int timeoutMs)
{
    // The running copy may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer connectDeadline(qMin(timeoutMs, 5000));
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(500))
            break;
        if (connectDeadline.hasExpired()) {
            debugLog(QStringLiteral("another copy holds the lock but does not answer on ") + socketPath());
            return std::nullopt;
        }
        QThread::msleep(50);
    }
    // Whatever answers here hears what this user asks, so it must be this user's own copy.
    if (!peerIsThisUser(&socket)) {
        debugLog(QStringLiteral("the copy on %1 is not this user's: nothing handed over").arg(socketPath()));
        return std::nullopt;
    }
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= maxRequestSize
           && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    if (!answer.contains('\n'))
        return std::nullopt;
    return answer.left(answer.indexOf('\n') + 1);
}

SingleInstance::Answer LockFileInstance::ask(const QJsonObject &command, int timeoutMs)
{
    QLockFile lock(QDir(m_folder).filePath(lockName));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError)
        return {Answer::Kind::noCopy, {}};  // (released as it goes: the command line only looked)
    const std::optional<QByteArray> answer = exchange(command, timeoutMs);
    const QJsonDocument reply = QJsonDocument::fromJson(answer.value_or(QByteArray()));
    if (!reply.isObject())
        return {Answer::Kind::failed, {}};
    return {Answer::Kind::answered, reply.object()};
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
        auto *silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, &QLocalSocket::abort);
        silence->start(5000);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, silence] {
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
            silence->stop();
            if (document.object().contains(QStringLiteral("command")) && m_commandHandler) {
                answerCommand(socket, document.object());
                return;
            }
            socket->write(acknowledgement);
            socket->disconnectFromServer();
            emit requested(document.object());
        });
    }
}

QCoro::Task<> LockFileInstance::answerCommand(QLocalSocket *socket, QJsonObject command)
{
    const QPointer<QLocalSocket> alive(socket);
    auto working = m_commandHandler(std::move(command));
    const QJsonObject reply = co_await std::move(working);
    if (!alive)
        co_return;  // the command line gave up waiting
    alive->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    alive->disconnectFromServer();
}

SingleInstance *SingleInstance::create(QObject *parent)
{
    return new LockFileInstance(parent);
}
