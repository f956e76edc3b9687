/*
 * Starts a dbus-daemon, takes its address from the first line it prints and hands out named
 * connections, which the destructor closes before it stops the daemon.
 */
#include "private_bus.h"

PrivateBus::PrivateBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead()) {}
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Qt keeps connections by name, so without this a later bus that reuses a name would be handed
    // the old connection.
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    const_cast<QStringList &>(m_names).append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
