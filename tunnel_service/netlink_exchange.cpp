/*
 * Sends one netlink request and gathers its whole answer on the calling thread, blocking until the
 * answer ends, something fails or time runs out. run() opens and prepares a Socket, sends the
 * bytes of a NetlinkMessage, then hands each datagram from the kernel to a NetlinkReplies, which
 * decides whether to read on. The socket and the receive buffer are locals of run(), so returning
 * closes the one and wipes the other. Only the sequence counter outlives a call.
 */
#include "netlink_exchange.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/netlink.h>
#include <memory>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
// Room for the largest datagram the kernel sends (a dump's part is at most 32 KiB).
constexpr std::size_t receiveSize = 64 * 1024;

// Reads errno, so it has to come straight after the call that failed, before another call can
// change it.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

class Socket
{
public:
    explicit Socket(int protocol)
        : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol))
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, by then perhaps another file's.
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// A buffer for replies, which may hold keys (a device's dump has them): wiped as it goes.
struct ReceiveBuffer {
    std::unique_ptr<char[]> bytes = std::make_unique<char[]>(receiveSize);
    std::size_t used = 0;
    // The body runs before the members are destroyed, so the bytes are still allocated when they
    // are wiped.
    ~ReceiveBuffer() { wipeBytes(bytes.get(), used); }
};

// An empty result means the socket is ready. The last option's result is not looked at:
// NetlinkReplies reads only the code at the start of an error, so it can do without it.
QString prepare(const Socket &socket)
{
    if (socket.fd() < 0)
        return systemError("cannot open a netlink socket");
    // nl_pid stays 0, which lets the kernel pick a distinct address for each socket, so several
    // can be open at once.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(socket.fd(), reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return systemError("cannot bind a netlink socket");
    // 3000 ms becomes 3 s and 0 µs; the remainder is split off because tv_usec has to stay below a
    // million.
    timeval limit{NetlinkExchange::answerLimitMs / 1000, (NetlinkExchange::answerLimitMs % 1000) * 1000};
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return systemError("cannot set a netlink socket's time limit");
    // Errors come with only their header, not the whole request echoed (with its keys).
    const int on = 1;
    ::setsockopt(socket.fd(), SOL_NETLINK, NETLINK_CAP_ACK, &on, sizeof on);
    return {};
}
}  // namespace

quint32 NetlinkExchange::nextSequence()
{
    static std::atomic<quint32> last{0};
    return ++last;
}

NetlinkExchange::Outcome NetlinkExchange::run(int protocol, const NetlinkMessage &message, bool dump,
                                              const NetlinkReplies::OnMessage &onMessage)
{
    const QByteArrayView request = message.bytes();
    // A message that overflowed gives empty bytes, so it is refused before a socket is opened.
    if (request.isEmpty())
        return {QStringLiteral("the request to the kernel is too large"), 0};
    const Socket socket(protocol);
    if (QString error = prepare(socket); !error.isEmpty())
        return {error, 0};
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), request.data(), std::size_t(request.size()), 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel)
        != request.size())
        return {systemError("cannot send to the kernel"), 0};

    // Without a handler each message is accepted and dropped, and only how the answer ends decides
    // the outcome.
    NetlinkReplies replies(
        message.sequence(), dump, onMessage ? onMessage : [](quint16, QByteArrayView) { return true; });
    ReceiveBuffer buffer;
    // Each read waits at most the limit, and so does the whole answer: datagrams of others
    // cannot keep it waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerLimitMs);
    for (;;) {
        // Checked only between reads: one begun just before the deadline may still wait its own 3
        // s, so the two limits together allow nearly 6 s.
        if (std::chrono::steady_clock::now() > deadline)
            return {QStringLiteral("no answer from the kernel within %1 ms").arg(answerLimitMs), 0};
        sockaddr_nl from{};
        iovec part{buffer.bytes.get(), receiveSize};
        msghdr header{};
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(socket.fd(), &header, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return {QStringLiteral("no answer from the kernel within %1 ms").arg(answerLimitMs), 0};
            return {systemError("cannot read the kernel's answer"), 0};
        }
        // Keeps the longest length so far: after datagrams of 20000 and 36 bytes, 20000 are wiped.
        // It comes before the checks below so that a datagram they turn away is wiped too.
        buffer.used = std::max(buffer.used, std::size_t(received));
        if (from.nl_pid != 0)
            continue;  // another process's datagram, not the kernel's
        if (header.msg_flags & MSG_TRUNC)
            return {QStringLiteral("an answer from the kernel larger than %1 bytes").arg(receiveSize), 0};
        switch (replies.read(QByteArrayView(buffer.bytes.get(), received))) {
        case NetlinkReplies::Progress::needMore:
            continue;
        case NetlinkReplies::Progress::done:
            return {};
        case NetlinkReplies::Progress::failed:
            return {replies.error(), replies.errorNumber()};
        }
    }
}
