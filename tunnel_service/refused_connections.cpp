#include "refused_connections.h"

#include <sys/socket.h>
#include <unistd.h>

RefusedConnections::RefusedConnections(QByteArray refusal, QObject *parent)
    : QObject(parent)
    , m_refusal(std::move(refusal))
{
    m_closing.setSingleShot(true);
    connect(&m_closing, &QTimer::timeout, this, &RefusedConnections::closeExpired);
}

RefusedConnections::~RefusedConnections()
{
    for (const Lingering &connection : m_lingering)
        ::close(connection.descriptor);
}

void RefusedConnections::refuse(int descriptor)
{
    // Whatever does not fit is lost (it never happens to one short line on a new socket);
    // the client then sees its connection end, which is a refusal too.
    (void)::send(descriptor, m_refusal.constData(), size_t(m_refusal.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    // The client reads the end right after the refusal instead of waiting for the close.
    ::shutdown(descriptor, SHUT_WR);
    if (m_lingering.size() >= size_t(maxLingering)) {
        ::close(descriptor);
        return;
    }
    m_lingering.push_back({descriptor, QDeadlineTimer(lingerMs)});
    if (!m_closing.isActive())
        m_closing.start(lingerMs);
}

void RefusedConnections::closeExpired()
{
    while (!m_lingering.empty() && m_lingering.front().until.hasExpired()) {
        ::close(m_lingering.front().descriptor);
        m_lingering.pop_front();
    }
    if (!m_lingering.empty())
        m_closing.start(int(qMax<qint64>(1, m_lingering.front().until.remainingTime())));
}
