/*
 * Turns what arrives on a multicast netlink socket into callbacks from the event loop. The
 * constructor binds the socket and has a notifier call readMessages(), which drains it:
 * m_onMessage for each message, then m_onAllRead once. When the setup fails, m_socket is -1 and
 * there is no notifier, so neither callback runs.
 */
#include "netlink_listener.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

NetlinkListener::NetlinkListener(int protocol, unsigned groups, const QString &purpose, OnMessage onMessage,
                                 OnAllRead onAllRead, QObject *parent)
    : QObject(parent)
    , m_onMessage(std::move(onMessage))
    , m_onAllRead(std::move(onAllRead))
{
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    // If socket() fails, bind() is skipped and errno still tells why. The text is made before
    // close(), which could change errno.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        m_error = QStringLiteral("cannot follow %1: %2").arg(purpose, QString::fromLocal8Bit(std::strerror(errno)));
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkListener::readMessages);
}

NetlinkListener::~NetlinkListener()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

void NetlinkListener::setReceiveBuffer(int bytes)
{
    if (m_socket >= 0)
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void NetlinkListener::readMessages()
{
    // Messages are read in place through an nlmsghdr pointer, hence the alignment. The reference
    // m_onMessage gets is good only during that call, as the next recv() overwrites the buffer.
    alignas(nlmsghdr) char buffer[65536];
    bool lost = false;
    for (;;) {
        const ssize_t received = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (received < 0) {
            // ENOBUFS: messages were dropped because we were slow; reading goes on.
            lost = lost || errno == ENOBUFS;
            if (errno == EINTR || errno == ENOBUFS)
                continue;
            break;  // EAGAIN: all read
        }
        int length = int(received);
        for (auto *message = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length))
            m_onMessage(*message);
    }
    m_onAllRead(lost);
}
