#include "hostile_load.h"

#include "raw_connection.h"

#include <QByteArray>
#include <chrono>
#include <memory>
#include <unistd.h>
#include <vector>

HostileLoad::HostileLoad(QString socketPath, uid_t refusedUid)
    : m_socketPath(std::move(socketPath))
    , m_refusedCrowd(m_socketPath, refusedUid, RefusedCrowd::Shape{})
{
}

HostileLoad::~HostileLoad()
{
    stop();
}

void HostileLoad::start()
{
    m_refusedCrowd.start();
    m_thread = std::thread([this] { runAllowedClients(); });
}

void HostileLoad::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    m_refusedCrowd.stop();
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
