/*
 * Speaks to a Unix stream socket directly and reads a process's figures from /proc. The
 * constructor connects under the chosen effective uid and leaves m_fd at -1 when that fails, which
 * turns the later calls into no-ops. Once connected the socket is non-blocking, so write and
 * readUntilClosed pace themselves with poll and a deadline. Incoming bytes gather in m_received
 * only while readUntilClosed runs.
 */
#include "raw_connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

RawConnection::RawConnection(const QString &socketPath, uid_t uid)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The strict bound leaves room for the terminating zero that the zeroed address supplies: in a
    // 108-byte sun_path the longest path is 107 bytes.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const uid_t own = ::geteuid();
    if (uid != own && ::seteuid(uid) != 0)
        return;
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A blocking connect, bounded: a crowd of clients can fill the service's backlog of
    // pending connections faster than it accepts them (a slower build of it above all), and
    // a real client then waits for its turn instead of failing.
    const timeval connectBound{5, 0};
    const bool connected = m_fd >= 0
        && ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &connectBound, sizeof connectBound) == 0
        && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK) == 0;
    // The effective uid holds for the whole process, so it is restored after a failed connect too;
    // whatever ran next would otherwise act as the other user.
    if (uid != own && ::seteuid(own) != 0)
        qFatal("cannot return to uid %u", unsigned(own));
    if (!connected && m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 RawConnection::write(const QByteArray &bytes, int timeoutMs)
{
    qint64 written = 0;
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && written < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            deadline.setRemainingTime(timeoutMs);  // the time-out is for a service that stopped reading
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;  // closed by the service
        // Reached when the send buffer is full or a signal interrupted the call. One wait lasts a
        // second at most: 2500 ms are spent as 1000, 1000 and 500.
        pollfd wait{m_fd, POLLOUT, 0};
        if (deadline.hasExpired() || ::poll(&wait, 1, int(qMin<qint64>(deadline.remainingTime(), 1000))) < 0)
            break;
    }
    return written;
}

bool RawConnection::readUntilClosed(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    char chunk[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_received.append(chunk, n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;  // end of stream, or reset by the service
        pollfd wait{m_fd, POLLIN, 0};
        if (deadline.hasExpired() || ::poll(&wait, 1, int(qMax<qint64>(1, deadline.remainingTime()))) < 0)
            return false;
    }
    return false;
}

qint64 peakMemoryKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   5120 kB" loses its six-character label, is trimmed to "5120 kB" and
    // gives 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int openDescriptors(qint64 pid)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // The entries are links, many of them to sockets and pipes; without QDir::System those would
    // not be counted.
    return descriptors.exists() ? int(descriptors.entryList(QDir::Files | QDir::System).size()) : -1;
}
