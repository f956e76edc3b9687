/*
 * Holds the namespace, the peer and the service of a tunnel test and passes each step's error text
 * on. The client namespace must come before the peer, and before the service if that is to run
 * inside it.
 */
#include "tunnel_rig.h"

#include <QCoreApplication>

// Relies on m_folder being declared before m_socketPath, so the folder exists when the default
// path is built.
TunnelRig::TunnelRig(QString socketPath)
    : m_socketPath(socketPath.isEmpty() ? m_folder.filePath(QStringLiteral("tunnel.sock")) : std::move(socketPath))
{
}

TunnelRig::~TunnelRig()
{
    // Reset while its namespace still exists: destroying the client first would kill the service
    // with SIGKILL instead of letting it exit.
    m_service.reset();
    m_peer.reset();
    m_client.reset();
}

QString TunnelRig::createClient(const QString &prefix)
{
    m_client = std::make_unique<TestNetns>(prefix);
    return m_client->isValid() ? QString() : QStringLiteral("cannot make the network namespace ") + m_client->name();
}

QString TunnelRig::addPeer(const QString &prefix, const QString &allowedIps)
{
    if (!m_client)
        return QStringLiteral("the peer needs the client namespace first");
    m_peer = std::make_unique<StandinPeer>(QStringLiteral("%1-%2").arg(prefix).arg(QCoreApplication::applicationPid()),
                                           m_client->name(), allowedIps);
    return m_peer->isValid() ? QString() : QStringLiteral("the stand-in peer failed: ") + m_peer->error();
}

QString TunnelRig::startService(const QStringList &allowedUids, const QStringList &extraArguments)
{
    // The object is kept between starts because it owns the state folder and the log.
    if (!m_service) {
        m_service = std::make_unique<ServiceProcess>(m_socketPath);
        if (!m_serviceProgram.isEmpty())
            m_service->setProgram(m_serviceProgram);
    }
    return m_service->start(allowedUids, m_client ? m_client->name() : QString(), extraArguments);
}

void TunnelRig::removeService()
{
    m_service.reset();
}

QString TunnelRig::peerEndpoint() const
{
    // A last line "Endpoint = host:51820" gives "host:51820".
    return m_peer ? m_peer->clientConfig().section(u'\n', -1).section(u'=', 1).trimmed() : QString();
}
