/*
 * Puts load on a service socket from two sides at once: a forked child that switches to the
 * refused uid, and a thread that keeps the process's own uid. start() launches both and stop()
 * ends both, the thread through m_stopping and the child by a signal. The thread reports through
 * atomics, so a test can read the counters while the load runs.
 */
#include "hostile_load.h"

#include "raw_connection.h"

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In the forked child only system calls are used: the parent has other threads.
[[noreturn]] void refusedCrowd(const sockaddr_un &address, uid_t uid)
{
    // The group changes first: once setuid has given up root, setgid would be refused.
    if (::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0)
        ::_exit(3);
    static char junk[4096];
    std::memset(junk, 'j', sizeof junk);
    junk[sizeof junk - 1] = '\n';
    int crowd[100];
    for (;;) {
        // All hundred sockets stay open until the loop below closes them, so they press on the
        // service together. MSG_NOSIGNAL keeps a connection the service has closed from killing
        // the child with SIGPIPE.
        for (int &fd : crowd) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                (void)::send(fd, junk, sizeof junk, MSG_NOSIGNAL);
        }
        for (int fd : crowd)
            if (fd >= 0)
                ::close(fd);
        ::usleep(50000);
    }
}

}  // namespace

HostileLoad::HostileLoad(QString socketPath, uid_t refusedUid)
    : m_socketPath(std::move(socketPath))
    , m_refusedUid(refusedUid)
{
}

HostileLoad::~HostileLoad()
{
    stop();
}

void HostileLoad::start()
{
    // The address is filled in before the fork, so the child has nothing to allocate or convert.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_socketPath);
    std::memcpy(address.sun_path, path.constData(), size_t(qMin<qsizetype>(path.size(), sizeof address.sun_path - 1)));
    m_refusedChild = ::fork();
    if (m_refusedChild == 0)
        refusedCrowd(address, m_refusedUid);
    m_thread = std::thread([this] { runAllowedClients(); });
}

void HostileLoad::stop()
{
    m_stopping = true;
    // The thread looks at the flag only between steps, so the join may wait for a write in
    // progress. A second call finds nothing to do, which lets the destructor repeat it.
    if (m_thread.joinable())
        m_thread.join();
    if (m_refusedChild > 0) {
        ::kill(m_refusedChild, SIGKILL);
        ::waitpid(m_refusedChild, nullptr, 0);
        m_refusedChild = -1;
    }
}

void HostileLoad::runAllowedClients()
{
    const uid_t own = ::geteuid();
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 10; ++i)
        silent.push_back(std::make_unique<RawConnection>(m_socketPath, own));
    RawConnection slow(m_socketPath, own);
    const QByteArray slowLine = "{\"id\":7,\"method\":\"stop\"}\n";
    qsizetype slowSent = 0;
    auto nextSlowByte = std::chrono::steady_clock::now();

    QByteArray flood;
    // Each request is 28 bytes, so the block ends at 9363 whole lines, 262164 bytes; 64 rounds of
    // it come to about 16 MiB per connection.
    while (flood.size() < 256 * 1024)
        flood += "{\"id\":1,\"method\":\"nothing\"}\n";
    // Holds no newline, so the service sees a line that does not end.
    const QByteArray bigLine(100 * 1024 * 1024, 'a');

    while (!m_stopping) {
        if (std::chrono::steady_clock::now() >= nextSlowByte && slowSent < slowLine.size()) {
            slow.write(slowLine.mid(slowSent, 1), 1000);
            ++slowSent;
            // Counts from the planned time, not from now: after a slow round the overdue bytes
            // follow one per round. The 25 bytes take at least 24 seconds.
            nextSlowByte += std::chrono::seconds(1);
        }
        if (!m_bigLineSent) {
            RawConnection big(m_socketPath, own);
            big.write(bigLine, 5000);
            m_bigLineSent = true;
        }
        // Requests sent without reading a reply, until the service drops the connection.
        RawConnection flooder(m_socketPath, own);
        for (int round = 0; round < 64 && !m_stopping; ++round)
            if (flooder.write(flood, 500) < flood.size())
                break;
        if (flooder.readUntilClosed(200))
            ++m_floodsDropped;
    }
}
