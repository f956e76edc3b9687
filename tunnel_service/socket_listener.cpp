#include "socket_listener.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

SocketListener::SocketListener(QObject *parent)
    : QObject(parent)
{
    m_resting.setSingleShot(true);
    connect(&m_resting, &QTimer::timeout, this, [this] {
        if (m_descriptor < 0)
            return listenAgain("it could not be made again");
        m_notifier->setEnabled(true);  // fires at once when connections wait
    });
}

SocketListener::~SocketListener()
{
    closeSocket();
}

QString SocketListener::listen(const QString &path)
{
    m_path = path;
    return bindAndListen();
}

QString SocketListener::bindAndListen()
{
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return QStringLiteral("cannot listen on %1: the path is too long").arg(m_path);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return QStringLiteral("cannot listen on %1: %2").arg(m_path, systemError(errno));
    // bind() makes the file with the process's umask (the unit's is 0077); anyone may
    // connect, as the peer's credentials decide per connection. The parent folder is root's,
    // so nobody can swap the file between the two calls; nobody can connect before listen().
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(descriptor);
        return QStringLiteral("cannot listen on %1: %2").arg(m_path, systemError(error));
    }
    struct stat status {};
    if (::chmod(path.constData(), 0666) != 0 || ::lstat(path.constData(), &status) != 0
        || ::listen(descriptor, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(path.constData());  // the file bind() just made
        return QStringLiteral("cannot listen on %1: %2").arg(m_path, systemError(error));
    }
    m_descriptor = descriptor;
    m_inode = status.st_ino;
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SocketListener::acceptWaiting);
    return {};
}

void SocketListener::acceptWaiting()
{
    for (int taken = 0; taken < acceptsPerTurn; ++taken) {
        const int descriptor = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            emit accepted(descriptor);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;  // that connection is gone; the next may wait
        case EAGAIN: {
            // Nothing waits, or the socket was shut down under us (then it hangs up and would
            // wake this loop for ever).
            pollfd state{m_descriptor, POLLIN, 0};
            if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR)))
                listenAgain("it was shut down");
            return;
        }
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return rest(errno);
        default:
            return listenAgain(std::strerror(errno));
        }
    }
}

// The connections wait in the kernel's queue meanwhile; none is lost for this.
void SocketListener::rest(int error)
{
    complain(QStringLiteral("cannot take a connection on %1: %2; trying again in %3 ms")
                 .arg(m_path, systemError(error))
                 .arg(restMs));
    m_notifier->setEnabled(false);
    m_resting.start(restMs);
}

void SocketListener::listenAgain(const char *why)
{
    complain(QStringLiteral("the socket %1 stopped taking connections (%2): listening again")
                 .arg(m_path, QString::fromLocal8Bit(why)));
    closeSocket();
    if (const QString error = bindAndListen(); !error.isEmpty()) {
        complain(error);
        m_resting.start(restMs);
    }
}

void SocketListener::closeSocket()
{
    m_resting.stop();
    if (m_notifier) {
        // Deleted later: this may run while it reports.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    m_descriptor = -1;
    // Only the file this listener made: whatever is there now may be someone else's.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_ino == m_inode)
        ::unlink(path.constData());
}

// At most one line a window: a crowd at the door must not fill the log either.
void SocketListener::complain(const QString &text)
{
    if (m_lastComplaint.isValid() && !m_lastComplaint.hasExpired(complaintWindowMs))
        return;
    m_lastComplaint.start();
    qWarning().noquote() << text;
}
