#include "refused_crowd.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the forked child only system calls are used: the parent has other threads. The junk
// buffer and the descriptor list are made before the fork.
[[noreturn]] void crowd(const sockaddr_un &address, uid_t uid, const RefusedCrowd::Shape &shape, const char *junk,
                        int *connections, std::atomic<qint64> *made)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0)
        ::_exit(3);
    for (;;) {
        for (int i = 0; i < shape.connectionsAtOnce; ++i) {
            int &fd = connections[i];
            if (fd < 0) {
                fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (fd < 0)
                    continue;
                if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                    ::close(fd);
                    fd = -1;
                    continue;
                }
                ++*made;
            }
            if (::send(fd, junk, size_t(shape.junkBytes), MSG_NOSIGNAL) < 0 && errno != EAGAIN) {
                ::close(fd);  // closed by the service
                fd = -1;
            }
        }
        for (int i = 0; i < shape.connectionsAtOnce && !shape.holdOpen; ++i) {
            if (connections[i] >= 0)
                ::close(connections[i]);
            connections[i] = -1;
        }
        if (shape.pauseMs > 0)
            ::usleep(useconds_t(shape.pauseMs) * 1000);
    }
}

// A counter the children write and this process reads.
std::atomic<qint64> *sharedCounter()
{
    static_assert(std::atomic<qint64>::is_always_lock_free, "shared between processes");
    void *memory = ::mmap(nullptr, sizeof(std::atomic<qint64>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1,
                          0);
    if (memory == MAP_FAILED)
        qFatal("cannot map a shared counter");
    return new (memory) std::atomic<qint64>(0);
}

}  // namespace

RefusedCrowd::RefusedCrowd(QString socketPath, uid_t uid, Shape shape)
    : m_socketPath(std::move(socketPath))
    , m_uid(uid)
    , m_shape(shape)
    , m_made(sharedCounter())
{
}

RefusedCrowd::~RefusedCrowd()
{
    stop();
    ::munmap(m_made, sizeof(std::atomic<qint64>));
}

void RefusedCrowd::start()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_socketPath);
    std::memcpy(address.sun_path, path.constData(), size_t(qMin<qsizetype>(path.size(), sizeof address.sun_path - 1)));
    QByteArray junk(m_shape.junkBytes, 'j');
    junk.back() = '\n';
    std::vector<int> connections(size_t(m_shape.connectionsAtOnce), -1);
    for (int i = 0; i < m_shape.processes; ++i) {
        const pid_t child = ::fork();
        if (child == 0)
            crowd(address, m_uid, m_shape, junk.constData(), connections.data(), m_made);
        if (child > 0)
            m_children.push_back(child);
    }
}

void RefusedCrowd::stop()
{
    for (const pid_t child : m_children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    m_children.clear();
}
